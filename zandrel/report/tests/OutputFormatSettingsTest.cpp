/*
 * Checks the stored report settings and what is derived from them. The fixture tests write profile
 * entries, load or save a settings object, and then compare both its members and the raw stored
 * values, since loading may itself write to the profile. The last two tests need no profile: they
 * start from a newly built settings object, change a few members and compare the sample text or
 * the report columns.
 */
#include "zandrel/report/OutputFormatSettings.h"

#include "Common/registry/AppProfile.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include <gtest/gtest.h>

namespace {

const QString kSection = QStringLiteral("OutputFormat");
const char* const kSwitches[] = {"VersionColumn", "VersionLabel", "TimeColumn", "TimeLabel", "hhmmss",
                                 "SizeColumn",    "SizeLabel",    "bBytesLabel", "bDiffStatLabel"};
// Returned for an entry that does not exist. No test expects this number, so a missing entry
// cannot pass for a stored 0 or 1.
constexpr int kAbsent = -12345;

int Stored(const char* name)
{
    return GetProfileInt(kSection, QLatin1String(name), kAbsent);
}

class OutputFormatSettingsTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture object for each test, so this is constructed before the test
    // body and destroyed after it.
    testsupport::TempRegistry registry;
};

TEST_F(OutputFormatSettingsTest, FirstUseTurnsEverythingOnAndStoresEveryValue)
{
    OutputFormatSettings settings;
    // Set to values other than the expected defaults, so that the checks at the end show that
    // LoadSettings overwrites members as well as storing entries.
    settings.VersionColumn = 0;
    settings.OutputEncoding = 2;
    settings.LoadSettings();
    for (const char* name : kSwitches)
        EXPECT_EQ(Stored(name), 1) << name;
    for (const char* name : {"OutputDiffOption", "OutputEncoding", "FilenameOption"})
        EXPECT_EQ(Stored(name), 0) << name;
    // The default text tells an entry stored as an empty string from one that was never written.
    for (const char* name : {"OutputPath", "OutputFile"})
        EXPECT_EQ(GetProfileString(kSection, QLatin1String(name), QStringLiteral("<absent>")), QString()) << name;
    EXPECT_EQ(settings.VersionColumn, 1);
    EXPECT_EQ(settings.OutputEncoding, 0);
    EXPECT_EQ(settings.OutputFile, QString());
}

TEST_F(OutputFormatSettingsTest, StoredValuesAreNormalisedOnLoad)
{
    // 2 and -1 are both non-zero but not 1. They load as 0, and the load also writes the 0 back to
    // the profile.
    WriteProfileInt(kSection, QStringLiteral("TimeLabel"), 2);
    WriteProfileInt(kSection, QStringLiteral("hhmmss"), 0);
    WriteProfileInt(kSection, QStringLiteral("SizeColumn"), -1);
    // 7 lies outside the encodings 0 to 3. Unlike a switch it stays in the profile after loading;
    // ClampedEncoding answers TE_ANSI for it, and only SaveSettings replaces the stored value with
    // 0.
    WriteProfileInt(kSection, QStringLiteral("OutputEncoding"), 7);
    WriteProfileInt(kSection, QStringLiteral("OutputDiffOption"), 5);
    OutputFormatSettings settings;
    settings.LoadSettings();
    EXPECT_EQ(settings.TimeLabel, 0) << "only exactly 1 is on";
    EXPECT_EQ(Stored("TimeLabel"), 0);
    EXPECT_EQ(settings.hhmmss, 0);
    EXPECT_EQ(settings.SizeColumn, 0);
    EXPECT_EQ(Stored("SizeColumn"), 0);
    EXPECT_EQ(settings.OutputDiffOption, 5);
    EXPECT_EQ(Stored("OutputEncoding"), 7) << "kept until saved";
    EXPECT_EQ(settings.ClampedEncoding(), TE_ANSI);
    settings.SaveSettings();
    EXPECT_EQ(Stored("OutputEncoding"), 0);
}

TEST_F(OutputFormatSettingsTest, AnOutputFileOutsideAnExistingFolderIsForgotten)
{
    testsupport::TempDir dir;
    // The stored OutputFile is the same in each row and r.txt is never created, so only the folder
    // in OutputPath decides: an existing one, one never made, and an empty path. OutputPath itself
    // loads unchanged in all three.
    struct Case {
        QString path;
        bool kept;
    } const cases[] = {
        {dir.path(), true},
        {dir.file(QStringLiteral("gone")), false},
        {QString(), false},
    };
    for (const Case& c : cases) {
        WriteProfileString(kSection, QStringLiteral("OutputPath"), c.path);
        WriteProfileString(kSection, QStringLiteral("OutputFile"), dir.file(QStringLiteral("r.txt")));
        OutputFormatSettings settings;
        settings.LoadSettings();
        EXPECT_EQ(settings.OutputPath, c.path);
        EXPECT_EQ(settings.OutputFile, c.kept ? dir.file(QStringLiteral("r.txt")) : QString()) << qPrintable(c.path);
    }
}

TEST_F(OutputFormatSettingsTest, SaveWritesTheMembers)
{
    // Saves without loading first, so a member left alone shows its built-in default: SizeColumn
    // is stored as 1 although only SizeLabel was changed.
    OutputFormatSettings settings;
    settings.SizeLabel = 0;
    settings.OutputDiffOption = 7;
    settings.OutputEncoding = 3;
    settings.FilenameOption = 2;
    settings.OutputPath = QStringLiteral("/some/where");
    settings.OutputFile = QStringLiteral("/some/where/r.txt");
    settings.SaveSettings();
    EXPECT_EQ(Stored("SizeLabel"), 0);
    EXPECT_EQ(Stored("SizeColumn"), 1);
    EXPECT_EQ(Stored("OutputDiffOption"), 7);
    EXPECT_EQ(Stored("OutputEncoding"), 3);
    EXPECT_EQ(Stored("FilenameOption"), 2);
    EXPECT_EQ(GetProfileString(kSection, QStringLiteral("OutputFile")), QStringLiteral("/some/where/r.txt"));
    EXPECT_EQ(GetProfileString(kSection, QStringLiteral("OutputPath")), QStringLiteral("/some/where"));
}

TEST(OutputFormatSample, FollowsTheFileNameLayoutAndTheColumns)
{
    // Each row gives the file-name layout, a change to the default settings and the expected text.
    // A label that is off leaves the bare value, while a column that is off leaves its tab behind:
    // with all three off, three tabs still follow the file name.
    struct Case {
        int names;
        std::function<void(OutputFormatSettings&)> change;
        QString sample;
    } const cases[] = {
        {0, [](OutputFormatSettings&) {},
         " MyFolder/.\n\t./MyFile.ext\tVersion: 1.2.3\tTime: 01/01/190012:34\tSize: 123,456 bytes\n ..."},
        {1, [](OutputFormatSettings&) {},
         " MyFolder\n\tMyFile.ext\tVersion: 1.2.3\tTime: 01/01/190012:34\tSize: 123,456 bytes\n ..."},
        {2, [](OutputFormatSettings&) {},
         " /MyFolder/MyFile.ext\t\tVersion: 1.2.3\tTime: 01/01/190012:34\tSize: 123,456 bytes\n ..."},
        {1, [](OutputFormatSettings& s) { s.VersionLabel = s.TimeLabel = s.SizeLabel = s.bBytesLabel = 0; },
         " MyFolder\n\tMyFile.ext\t1.2.3\t01/01/190012:34\t123,456\n ..."},
        {1, [](OutputFormatSettings& s) { s.hhmmss = 0; },
         " MyFolder\n\tMyFile.ext\tVersion: 1.2.3\tTime: 01/01/1900\tSize: 123,456 bytes\n ..."},
        {1, [](OutputFormatSettings& s) { s.VersionColumn = s.TimeColumn = s.SizeColumn = 0; },
         " MyFolder\n\tMyFile.ext\t\t\t\n ..."},
        // The layout, the encoding and the status column are not in the sample.
        {1,
         [](OutputFormatSettings& s) {
             s.OutputDiffOption = 7;
             s.OutputEncoding = 2;
             s.bDiffStatLabel = 0;
         },
         " MyFolder\n\tMyFile.ext\tVersion: 1.2.3\tTime: 01/01/190012:34\tSize: 123,456 bytes\n ..."},
    };
    for (const Case& c : cases) {
        OutputFormatSettings settings;
        // Set before the row's change runs, so a change could override the layout; none here does.
        settings.FilenameOption = c.names;
        c.change(settings);
        EXPECT_EQ(settings.BuildSample(), c.sample);
    }
}

TEST(OutputFormatColumns, LabelsOnlyWhereTheirSwitchesAreOn)
{
    OutputFormatSettings settings;
    ReportColumns columns = settings.Columns();
    EXPECT_EQ(columns.versionLabel, QStringLiteral("Version: "));
    EXPECT_EQ(columns.timeLabel, QStringLiteral("Time: "));
    EXPECT_EQ(columns.sizeLabel, QStringLiteral("Size: "));
    EXPECT_EQ(columns.bytesLabel, QStringLiteral(" bytes"));
    // Labels and columns are switched separately. Version loses its label but stays a column; time
    // stops being a column yet keeps its label text, so a reader of ReportColumns must test the
    // column flag and not the label.
    settings.VersionLabel = settings.bBytesLabel = 0;
    settings.TimeColumn = 0;
    settings.hhmmss = 0;
    settings.bDiffStatLabel = 0;
    columns = settings.Columns();
    EXPECT_EQ(columns.versionLabel, QString());
    EXPECT_EQ(columns.bytesLabel, QString());
    EXPECT_EQ(columns.timeLabel, QStringLiteral("Time: "));
    EXPECT_FALSE(columns.time);
    EXPECT_TRUE(columns.version);
    EXPECT_FALSE(columns.hhmmss);
    EXPECT_FALSE(columns.diffStatus);
}

} // namespace
