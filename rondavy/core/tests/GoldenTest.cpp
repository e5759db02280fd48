// Whole outputs of realistic reference and translation pairs, byte for byte against files that
// were checked by eye once: the compare reports, merges, extracts and processed files of every
// format. RONDAVY_UPDATE_GOLDEN=1 writes the expected files anew (then look at the diff).
#include "rondavy/core/RcsEngine.h"
#include "rondavy/core/tests/RcsTestUtil.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

namespace {

using namespace rcstest;

// Runs the engine on a stored pair of inputs once per table row and compares what it writes with
// stored files. A row's extension picks the de and en inputs, which are copied into a temporary
// folder so the run works on copies. Its option bits then choose between a merge or extract and a
// compare. The main output and the two processed files named after it are read back, freed of the
// temporary path, and either checked or stored as the new expectation.
struct GoldenCase {
    const char* name;
    const char* extension;
    std::uint32_t options;   // the dialog's 0xC00 is added
};

// Added to the options of every row when the test runs, so the table lists only what tells the
// rows apart.
constexpr std::uint32_t kGoldenDialog = RcsOptEvenQuotesOk | RcsOptResxUtf8Copy;

// A row's name is both the test's name and the stem of its expected files, so it must be unique
// and hold only letters, digits and underscores.
const GoldenCase kCases[] = {
    {"rc_format", "rc", RcsOptCheckFormat},
    {"rc_missing", "rc", RcsOptMissingIds},
    {"rc_values", "rc", RcsOptStringValues},
    {"rc_merge", "rc", RcsOptMerge | RcsOptRcs1Extras},
    {"rc_merge_plain", "rc", RcsOptMerge},
    {"rc_extract", "rc", RcsOptExtract | RcsOptRcs1Extras},
    {"rc_display", "rc", RcsOptSideBySide},
    {"mc_format", "mc", RcsOptCheckFormat},
    {"mc_missing", "mc", RcsOptMissingIds},
    {"mc_merge", "mc", RcsOptMerge | RcsOptRcs1Extras},
    {"mc_extract", "mc", RcsOptExtract | RcsOptRcs1Extras},
    {"mc_display", "mc", RcsOptSideBySide},
    {"mtx_format", "mtx", RcsOptCheckFormat},
    {"mtx_values", "mtx", RcsOptStringValues},
    {"mtx_merge", "mtx", RcsOptMerge},
    {"mtx_extract", "mtx", RcsOptExtract | RcsOptRcs1Extras},
    {"mtx_display", "mtx", RcsOptSideBySide},
    {"resx_format", "resx", RcsOptCheckFormat},
    {"resx_missing", "resx", RcsOptMissingIds},
    {"resx_merge", "resx", RcsOptMerge | RcsOptRcs1Extras},
    {"resx_extract", "resx", RcsOptExtract | RcsOptRcs1Extras},
    {"resx_display", "resx", RcsOptSideBySide},
    {"ini_format", "ini", RcsOptCheckFormat},
    {"ini_values", "ini", RcsOptStringValues},
    {"ini_merge", "ini", RcsOptMerge | RcsOptRcs1Extras},
    {"ini_extract", "ini", RcsOptExtract | RcsOptRcs1Extras},
    {"ini_display", "ini", RcsOptSideBySide},
};

QString GoldenDir()
{
    // The macro must expand to a string literal, because QStringLiteral works on literals alone.
    return QStringLiteral(RONDAVY_GOLDEN_DIR);
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, OutputsMatchTheCheckedFiles)
{
    const GoldenCase& c = GetParam();
    FixedClock clock;
    testsupport::DialogAnswers answers;
    // The RESX pair differs in nothing of its header; no box is expected.
    testsupport::TempDir dir;
    const QString ext = QString::fromLatin1(c.extension);
    const QString target = dir.file(QStringLiteral("de.") + ext);
    const QString reference = dir.file(QStringLiteral("en.") + ext);
    const QByteArray targetBytes = testsupport::readFile(GoldenDir() + QStringLiteral("/de.") + ext);
    const QByteArray referenceBytes = testsupport::readFile(GoldenDir() + QStringLiteral("/en.") + ext);
    ASSERT_FALSE(targetBytes.isEmpty());
    testsupport::writeFile(target, targetBytes);
    testsupport::writeFile(reference, referenceBytes);
    const QString output = dir.file(QStringLiteral("out.") + ext);

    const std::uint32_t options = c.options | kGoldenDialog;
    // The two calls take their files in opposite order: merge and extract want the reference
    // first, compare wants the target first. For example, rc_merge goes to MergeResourceFiles and
    // rc_format to CompareResourceFiles.
    const int result = (options & (RcsOptMerge | RcsOptExtract))
                           ? MergeResourceFiles(reference, target, QStringLiteral(";"), QStringLiteral("="), output, options)
                           : CompareResourceFiles(target, reference, QStringLiteral(";"), QStringLiteral("="),
                                                  QStringLiteral("%"), QString(), output, options);
    // A wrong result does not end the test, so the output files are still compared, or rewritten
    // in an update run.
    EXPECT_EQ(result, 1) << c.name;

    // Inputs are never written.
    EXPECT_EQ(testsupport::readFile(target), targetBytes);
    EXPECT_EQ(testsupport::readFile(reference), referenceBytes);

    const bool update = qEnvironmentVariableIsSet("RONDAVY_UPDATE_GOLDEN");
    const QString expectedDir = GoldenDir() + QStringLiteral("/expected/");
    const struct {
        QString produced;
        const char* suffix;
    } outputs[] = {{output, ".out"}, {GetProcessedFileName1(output), "_1.out"}, {GetProcessedFileName2(output), "_2.out"}};
    for (const auto& o : outputs) {
        const QString expectedPath = expectedDir + QString::fromLatin1(c.name) + QString::fromLatin1(o.suffix);
        QByteArray produced = testsupport::readFile(o.produced);
        // The temporary folder may differ on each run, so its path is replaced before both storing
        // and comparing; expected files therefore hold <DIR> in its place.
        produced.replace(dir.path().toUtf8(), "<DIR>");
        if (update) {
            QDir().mkpath(expectedDir);
            // An empty output gets no expected file, and an old one is removed. The comparison
            // below then depends on readFile giving empty bytes for a path that does not exist.
            if (produced.isEmpty())
                QFile::remove(expectedPath);
            else
                testsupport::writeFile(expectedPath, produced);
            continue;
        }
        const QByteArray expected = testsupport::readFile(expectedPath);
        EXPECT_EQ(produced, expected) << c.name << o.suffix;
    }
}

// The row's name replaces the numeric index, giving for example
// Formats/GoldenTest.OutputsMatchTheCheckedFiles/rc_format.
INSTANTIATE_TEST_SUITE_P(Formats, GoldenTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

} // namespace
