// The search program's profile: the defaults written at the first start, the histories, the
// move of the older key, the forgotten backup-folder answer, and the file criteria as the
// dialog keeps them and the search uses them.
#include "pellusk/app/PelluskSettings.h"

#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/text/FileTextFormat.h"
#include "platform/FileInfo.h"
#include "platform/Registry.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

namespace pellusk {
namespace {

using plat::RegRoot;

// Each test works on a temporary registry. The member is built before SetUp runs and destroyed
// after TearDown, so both cache resets happen while it exists and no value cached by one test is
// seen by the next. The organization and application names are global to the process and are not
// put back.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
        QCoreApplication::setApplicationName(QStringLiteral("Pellusk"));
        plat::Registry::resetCache();
    }
    void TearDown() override { plat::Registry::resetCache(); }
    testsupport::TempRegistry registry;
};

TEST_F(SettingsTest, TheFirstStartWritesEveryValueWithItsDefault)
{
    // One call both reads the options and stores them, so the test looks first at the returned
    // values and then at what the registry holds.
    const SearchOptions options = SearchOptions::LoadAndWriteBack();
    EXPECT_EQ(options.strRecursionLevel, "all");
    EXPECT_TRUE(options.bRecursive && options.bBackupBeforeReplace && options.bSkipBinaryFiles && options.bIncludeDirnames);
    EXPECT_FALSE(options.bMatchWholeWords || options.bMatchCase || options.bRegularExpression || options.bExclImmedOnly);
    EXPECT_FALSE(options.bEnablePerforceMenu) << "no Perforce installed";
    const struct {
        const char* section;
        const char* name;
        QString stored;
    } values[] = {
        {"SearchStringOperation", "RecursionLevel", "all"},   {"SearchStringOperation", "Recursive", "1"},
        {"SearchStringOperation", "MatchWholeWords", "0"},    {"SearchStringOperation", "MatchCase", "0"},
        {"SearchStringOperation", "RegularExpression", "0"},  {"SearchStringOperation", "BackupBeforeReplace", "1"},
        {"SearchStringOperation", "SkipBinaryFiles", "1"},    {"SearchStringOperation", "IncludeDirnames", "1"},
        {"SearchStringOperation", "SkipFileExtensions", kDefaultSkipExtensions},
        {"SearchStringOperation", "ExclImmedOnly", "0"},      {"Settings", "EnablePerforceMenu", "0"},
    };
    // The stop on a missing value matters, as the text below is built from what the query filled
    // in.
    for (const auto& v : values) {
        plat::RegValue value;
        ASSERT_EQ(plat::Registry::queryValue(RegRoot::CurrentUser, ProfileSectionPath(QLatin1String(v.section)),
                                             QLatin1String(v.name), value),
                  plat::RegOk)
            << v.name;
        // Numbers and texts share one column of expected strings: a switch stored as the number 1
        // is compared as "1", a text as it is.
        const QString text = value.type == plat::RegType::DWord ? QString::number(value.number) : value.text;
        EXPECT_EQ(text, v.stored) << v.name;
    }
}

// The star is replaced in the returned options and in the stored value too. The Perforce menu
// depends on the key under LocalMachine: with it the menu is on, while the test of the first
// start, which creates no such key, expects it off.
TEST_F(SettingsTest, AStoredStarLevelReadsAsAllAndPerforceStaysWhenInstalled)
{
    WriteProfileString(kOptionsSection, QStringLiteral("RecursionLevel"), QStringLiteral("*"));
    plat::Registry::createKey(RegRoot::LocalMachine, QStringLiteral("Software\\Perforce"));
    const SearchOptions options = SearchOptions::LoadAndWriteBack();
    EXPECT_EQ(options.strRecursionLevel, "all");
    EXPECT_EQ(GetProfileString(kOptionsSection, QStringLiteral("RecursionLevel")), "all");
    EXPECT_TRUE(options.bEnablePerforceMenu);
    // "all" maps to 999, a depth limit in the same number form as a typed level such as "3".
    EXPECT_EQ(RecursionLevelNumber(QStringLiteral("all")), 999);
    EXPECT_EQ(RecursionLevelNumber(QStringLiteral("3")), 3);
}

// Duplicates are found without regard to case, and the newer spelling wins. After "/a" and "/b"
// the empty entry is ignored, "/A" replaces "/a" and moves to the front, and "/c" goes before it:
// "/c", "/A", "/b".
TEST_F(SettingsTest, HistoriesAreNewestFirstWithoutDuplicatesOrEmptyEntries)
{
    for (const char* entry : {"/a", "/b", "", "/A", "/c"})
        SaveHistory(History::Folder, QLatin1String(entry));
    EXPECT_EQ(LoadHistory(History::Folder), QStringList({"/c", "/A", "/b"}));
    // 25 different entries exceed the limit of 20. The front must be the last one saved, "24", so
    // the limit drops older entries and not new ones.
    for (int i = 0; i < 25; ++i)
        SaveHistory(History::Search, QString::number(i));
    const QStringList search = LoadHistory(History::Search);
    EXPECT_EQ(search.size(), 20);
    EXPECT_EQ(search.front(), "24");
}

// With no history the entry is an empty string. Only the newest entry counts, so "old" does not
// appear. Splitting " .git ; build;; " at the semicolons gives four pieces; blanks around them are
// trimmed and the two that end up empty are dropped.
TEST_F(SettingsTest, TheNewestExclusionEntrySplitsIntoNames)
{
    EXPECT_EQ(GetLatestExclusionEntry(), "");
    SaveHistory(History::FolderException, QStringLiteral("old"));
    SaveHistory(History::FolderException, QStringLiteral(" .git ; build;; "));
    EXPECT_EQ(SplitExclusionEntry(GetLatestExclusionEntry()), QStringList({".git", "build"}));
}

// The result tells whether there was anything to move. After the move the whole older key is gone,
// not just its section, and the value is read with a default of 0, so the 1 can only come from the
// moved value.
TEST_F(SettingsTest, TheOlderKeyMovesToTheProgramsKey)
{
    EXPECT_FALSE(MigrateLegacySettings()) << "nothing to move";
    const QString legacy = QStringLiteral("SOFTWARE\\Varrick\\Search\\SearchStringOperation");
    plat::Registry::setValue(RegRoot::CurrentUser, legacy, QStringLiteral("MatchCase"), plat::RegValue::fromDWord(1));
    EXPECT_TRUE(MigrateLegacySettings());
    EXPECT_FALSE(plat::Registry::keyExists(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\Varrick\\Search")));
    EXPECT_EQ(GetProfileInt(kOptionsSection, QStringLiteral("MatchCase"), 0), 1);
}

// Answers are stored under the code sum of their question's identifier, written as a decimal
// number. Both answers hold the same value, so only the name can decide which one is removed.
TEST_F(SettingsTest, OnlyTheBackupFolderAnswerIsForgotten)
{
    const QString boxes = ProfileSectionPath(QStringLiteral("MessageBoxes"));
    const QString backup = QString::number(GetStringCodeSum(QStringLiteral("Ask_keep_backupdir")));
    const QString other = QString::number(GetStringCodeSum(QStringLiteral("DeleteDirs")));
    plat::Registry::setValue(RegRoot::CurrentUser, boxes, backup, plat::RegValue::fromDWord(6));
    plat::Registry::setValue(RegRoot::CurrentUser, boxes, other, plat::RegValue::fromDWord(6));
    ForgetBackupFolderAnswer();
    plat::RegValue value;
    EXPECT_NE(plat::Registry::queryValue(RegRoot::CurrentUser, boxes, backup, value), plat::RegOk);
    EXPECT_EQ(plat::Registry::queryValue(RegRoot::CurrentUser, boxes, other, value), plat::RegOk);
}

// Fields left out keep their defaults, which mean any date and any size. The year is written once
// when both dates share it, and so is the unit: 2 and 9 with the same unit give "2 - 9 KB", while
// different units give "2 KB - 1 MB". A maximum of -1 leaves only the lower bound, a minimum of 0
// only the upper.
TEST(CriteriaTest, SummaryTexts)
{
    const QDate may1(2024, 5, 1), may3(2024, 5, 3), jan2(2025, 1, 2);
    const struct {
        CriteriaChoice c;
        QString summary;
    } cases[] = {
        {{}, "(Date: Any, Size: Any)"},
        {{.nDateMode = 1, .stFrom = may1}, "(Date: 'Today' 5/1/2024, Size: Any)"},
        {{.nDateMode = 2, .stFrom = may1, .stTo = may3}, "(Date: 5/1 - 5/3/2024, Size: Any)"},
        {{.nDateMode = 2, .stFrom = may1, .stTo = jan2}, "(Date: 5/1/2024 - 1/2/2025, Size: Any)"},
        {{.nSizeMode = 1, .nMinSize = 2, .nMaxSize = -1, .nMinSizeUnit = 1}, "(Date: Any, Size: > 2 KB)"},
        {{.nSizeMode = 1, .nMinSize = 0, .nMaxSize = 5, .nMaxSizeUnit = 2}, "(Date: Any, Size: < 5 MB)"},
        {{.nSizeMode = 1, .nMinSize = 2, .nMaxSize = 9, .nMinSizeUnit = 1, .nMaxSizeUnit = 1}, "(Date: Any, Size: 2 - 9 KB)"},
        {{.nSizeMode = 1, .nMinSize = 2, .nMaxSize = 1, .nMinSizeUnit = 1, .nMaxSizeUnit = 2},
         "(Date: Any, Size: 2 KB - 1 MB)"},
        {{.nAttributeMode = 1}, "(Date: Any, Size: Any, Attrib: Readonly)"},
        {{.nAttributeMode = 2}, "(Date: Any, Size: Any, Attrib: Non-Readonly)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCriteriaSummary(c.c), c.summary);
}

// A range from 0 without a maximum would let every size through and is reported as such. The same
// day at both ends is accepted, since the range includes both days. The last case has a maximum of
// 0 but passes because the size mode is off.
TEST(CriteriaTest, ChecksBeforeStoring)
{
    const struct {
        CriteriaChoice c;
        CriteriaCheck check;
    } cases[] = {
        {{.nSizeMode = 1, .nMinSize = 1, .nMaxSize = 0}, CriteriaCheck::MaxSizeZero},
        {{.nSizeMode = 1, .nMinSize = 0, .nMaxSize = -1}, CriteriaCheck::RangeIsAnySize},
        {{.nDateMode = 2, .stFrom = QDate(2024, 5, 3), .stTo = QDate(2024, 5, 1)}, CriteriaCheck::DatesReversed},
        {{.nDateMode = 2, .stFrom = QDate(2024, 5, 1), .stTo = QDate(2024, 5, 1)}, CriteriaCheck::Ok},
        {{.nSizeMode = 0, .nMaxSize = 0}, CriteriaCheck::Ok},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckCriteria(c.c), c.check);
}

TEST(CriteriaTest, TheSearchGetsBytesAndLocalDayBounds)
{
    // The two units differ on purpose: 2 KB is 2 * 1024 = 2048 bytes and 1 MB is 1024 * 1024 =
    // 1048576, so the minimum is below the maximum although 2 is above 1.
    CriteriaChoice c{.nDateMode = 2, .stFrom = QDate(2024, 5, 1), .stTo = QDate(2024, 5, 3), .nSizeMode = 1,
                     .nMinSize = 2, .nMaxSize = 1, .nMinSizeUnit = 1, .nMaxSizeUnit = 2};
    const FileCriteria f = c.ToFileCriteria();
    EXPECT_EQ(f.nMinSizeBytes, 2048);
    EXPECT_EQ(f.nMaxSizeBytes, 1048576);
    // The bounds are local clock times whose digits are stored as if they were UTC. Building the
    // expected value with Qt::UTC keeps the machine's time zone from shifting it.
    const auto localTime = [](int day, int h, int m, int s, int ms) {
        return plat::dateTimeToFileTime(QDateTime(QDate(2024, 5, day), QTime(h, m, s, ms), Qt::UTC));
    };
    EXPECT_EQ(f.ftFrom, localTime(1, 0, 0, 0, 0));
    EXPECT_EQ(f.ftTo, localTime(3, 23, 59, 59, 999));
    // Both size limits are inclusive: 2048 and 1048576 are kept, one byte less or more is not.
    for (const auto& [size, kept] : {std::pair{2047, false}, {2048, true}, {1048576, true}, {1048577, false}}) {
        CriteriaEntry entry;
        entry.size = size;
        // Noon of the middle day lies 36 hours from either date bound, so no time zone can push
        // the entry out of the range and only its size decides.
        entry.modified = plat::dateTimeToFileTime(QDateTime(QDate(2024, 5, 2), QTime(12, 0)));
        EXPECT_EQ(MatchesFileCriteria(f, entry), kept) << size;
    }
    // The mark for no maximum is exactly -1 after the conversion, whatever negative number the
    // choice held.
    c.nMaxSize = -5;
    EXPECT_EQ(c.ToFileCriteria().nMaxSizeBytes, -1) << "a negative maximum means none";
}

} // namespace
} // namespace pellusk
