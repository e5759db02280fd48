// Every file a run writes, for every format and every operation, with a link planted at its
// name beforehand (to a file outside, or to a name outside that does not exist): nothing is
// written through the link, nothing is created outside, and the run reports the failure.
#include "rondavy/core/RcsEngine.h"
#include "rondavy/core/tests/RcsTestUtil.h"

#include "platform/PathEncoding.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/PartFileLookAlikes.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace rcstest;

constexpr std::uint32_t kLinkDialog = RcsOptEvenQuotesOk | RcsOptResxUtf8Copy;

struct Operation {
    const char* name;
    std::uint32_t options;
};

const Operation kOperations[] = {
    {"format", RcsOptCheckFormat},
    {"missing", RcsOptMissingIds},
    {"values", RcsOptStringValues},
    {"merge", RcsOptMerge | RcsOptRcs1Extras},
    {"extract", RcsOptExtract | RcsOptRcs1Extras},
    {"display", RcsOptSideBySide},
};

const char* const kFormats[] = {"rc", "mc", "mtx", "resx", "ini"};

/// A run of one operation on the golden pair of one format in folder; the names of the files
/// it writes are those in the folder afterwards that were not there before.
struct OneRun {
    QString folder;
    QString ext;
    std::uint32_t options;

    QString target() const { return folder + QStringLiteral("/de.") + ext; }
    QString reference() const { return folder + QStringLiteral("/en.") + ext; }
    QString output() const { return folder + QStringLiteral("/out.") + ext; }

    void writeInputs() const
    {
        const QString golden = QStringLiteral(RONDAVY_GOLDEN_DIR);
        testsupport::writeFile(target(), testsupport::readFile(golden + QStringLiteral("/de.") + ext));
        testsupport::writeFile(reference(), testsupport::readFile(golden + QStringLiteral("/en.") + ext));
    }
    int operator()() const
    {
        const std::uint32_t all = options | kLinkDialog;
        return (all & (RcsOptMerge | RcsOptExtract))
                   ? MergeResourceFiles(reference(), target(), QStringLiteral(";"), QStringLiteral("="), output(), all)
                   : CompareResourceFiles(target(), reference(), QStringLiteral(";"), QStringLiteral("="),
                                          QStringLiteral("%"), QString(), output(), all);
    }
};

QStringList Files(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

TEST(OutputLinkTest, NoOutputOfAnyRunIsWrittenThroughALinkAndEveryRefusalFailsTheRun)
{
    FixedClock clock;
    testsupport::DialogAnswers answers;
    int checked = 0;
    for (const char* format : kFormats) {
        for (const Operation& operation : kOperations) {
            SCOPED_TRACE(testing::Message() << format << " " << operation.name);
            // Which files the run writes.
            testsupport::TempDir scratch;
            OneRun run{scratch.path(), QString::fromLatin1(format), operation.options};
            run.writeInputs();
            const QStringList inputs = Files(scratch.path());
            const int clean = run();
            ASSERT_TRUE(clean == 0 || clean == 1) << clean;
            QStringList outputs = Files(scratch.path());
            for (const QString& input : inputs)
                outputs.removeAll(input);
            ASSERT_FALSE(outputs.isEmpty());

            for (const QString& output : outputs) {
                for (const bool dangling : {false, true}) {
                    SCOPED_TRACE(testing::Message() << qPrintable(output) << (dangling ? " (link to nothing)" : ""));
                    testsupport::TempDir dir;
                    QDir().mkpath(dir.file(QStringLiteral("run")));
                    QDir().mkpath(dir.file(QStringLiteral("outside")));
                    const QString victim = dir.file(QStringLiteral("outside/victim"));
                    testsupport::writeFile(victim, "keep");
                    const QString nowhere = dir.file(QStringLiteral("outside/nowhere"));
                    OneRun planted{dir.file(QStringLiteral("run")), run.ext, run.options};
                    planted.writeInputs();
                    const QByteArray target = testsupport::readFile(planted.target());
                    const QByteArray reference = testsupport::readFile(planted.reference());
                    ASSERT_EQ(::symlink(plat::encodePath(dangling ? nowhere : victim).constData(),
                                        plat::encodePath(planted.folder + u'/' + output).constData()),
                              0);
                    EXPECT_EQ(planted(), 10);
                    EXPECT_EQ(testsupport::readFile(victim), QByteArray("keep"));
                    EXPECT_FALSE(QFile::exists(nowhere));
                    EXPECT_EQ(testsupport::readFile(planted.target()), target);
                    EXPECT_EQ(testsupport::readFile(planted.reference()), reference);
                    ++checked;
                }
            }
        }
    }
    EXPECT_GE(checked, 60);
    EXPECT_EQ(answers.unusedAnswers(), 0);
}


TEST(OutputLinkTest, EveryRunLeavesTheUsersFilesNamedLikeTemporaryFiles)
{
    // The outputs and the "_utf8" copy are written beside a user's files that merely have the
    // names of the suite's temporary files: they stay; only what a killed writer left goes.
    FixedClock clock;
    testsupport::DialogAnswers answers;
    for (const char* format : kFormats) {
        for (const Operation& operation : kOperations) {
            SCOPED_TRACE(testing::Message() << format << " " << operation.name);
            testsupport::TempDir dir;
            OneRun run{dir.path(), QString::fromLatin1(format), operation.options};
            run.writeInputs();
            const testsupport::PartFileLookAlikes lookAlikes(dir.path());
            const int result = run();
            EXPECT_TRUE(result == 0 || result == 1) << result;
            lookAlikes.ExpectOnlyTheKilledWritersGone();
        }
    }
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

} // namespace
