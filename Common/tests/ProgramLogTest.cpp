/*
 * Exercises the program log through its free functions and globals: file names, clean-up, line
 * formats, size limit, redirection, settings and time texts. The log state belongs to the whole
 * process, so the fixture resets it around each test, fixes the clock and hands out a new file
 * prefix. A test that writes calls CreateLogFileName first, which sets the name and the stamp,
 * then sets the switches by hand, writes and reads the file back. The switches come second because
 * CreateLogFileName itself reads the time stamp setting and would overwrite them.
 */
#include "Common/log/ProgramLog.h"

#include "Common/tests/CommonTestUtil.h"
#include "platform/CodePage.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "platform/TempFolder.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <sys/stat.h>

namespace {

using commontest::localTime;
using commontest::readFile;

// Every test gets the log state of a fresh process and a clock at 13 Dec 2026 11:13:04, and a
// prefix of its own so that the clean-up of one test never sees another's logs.
class ProgramLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        commontest::resetLogState();
        setClock(localTime(2026, 12, 13, 11, 13, 4));
        // gtest builds a new fixture object for each test, so only a static counter goes on from
        // LogTest1 to LogTest2; a member would give each test the same prefix.
        static int counter = 0;
        m_prefix = QStringLiteral("LogTest%1").arg(++counter);
    }
    void TearDown() override
    {
        // The reset on the way out keeps a test outside this fixture, run later in the same
        // process, from inheriting the file name or the switches.
        commontest::resetLogState();
        commontest::removeLogsOfPrefix(m_prefix);
    }
    void setClock(std::time_t t)
    {
        // The lambda holds its own copy of t, so the time stands still until the next setClock,
        // however long the test takes.
        SetProgramLogClock([t] { return t; });
    }
    // Puts the expected path together from its parts, without looking at g_szLogFile, so that it
    // can be compared with what the log set: prefix LogTest1 and stamp 1213_111304 give
    // LogTest1-1213_111304.log in the log folder.
    QString logPath(const QString& stamp, const QString& extension = QStringLiteral("log")) const
    {
        return GetLogFolder() + u'/' + m_prefix + u'-' + stamp + u'.' + extension;
    }
    QStringList logsOfPrefix() const
    {
        // The dash after the prefix keeps LogTest1 from matching the files of LogTest10. Folders
        // are left out, and the order by name lets a test compare whole lists.
        QStringList names = QDir(GetLogFolder()).entryList({m_prefix + QStringLiteral("-*")}, QDir::Files, QDir::Name);
        return names;
    }

    // As a member it exists from before SetUp until after TearDown, so it covers the registry
    // access of the whole test.
    testsupport::TempRegistry m_registry;
    QString m_prefix;
};

} // namespace

TEST_F(ProgramLogTest, LogFolderIsPrivateInTheTemporaryFolder)
{
    const QString folder = GetLogFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(folder, plat::privateTempFolder() + QStringLiteral("/zandrel_log"));
    struct stat st;
    // An assertion that ends the test, because st is not initialised if stat fails.
    ASSERT_EQ(::stat(plat::encodePath(folder).constData(), &st), 0);
    // The mask cuts the file type out of st_mode. What remains must be full access for the owner
    // and none for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ProgramLogTest, NameAndStampComeFromTheStartTime)
{
    // Before any set-up the stamp is the current time alone.
    EXPECT_EQ(GetLogTimeStamp(false), QStringLiteral("111304"));

    // The stamp is month and day, an underscore, then the time, without the year: 13 Dec 11:13:04
    // gives 1213_111304.
    const QString name = CreateLogFileName(m_prefix, QStringLiteral("log"), true);
    EXPECT_EQ(name, logPath(QStringLiteral("1213_111304")));
    EXPECT_EQ(g_szLogFile, name);
    EXPECT_EQ(g_szLogStamp, QStringLiteral("1213_111304"));
    EXPECT_EQ(GetLogTimeStamp(false), QStringLiteral("1213_111304"));
    // The argument true asks for the same stamp without its underscore.
    EXPECT_EQ(GetLogTimeStamp(true), QStringLiteral("1213111304"));
    // The file comes into being with the first line, not at set-up.
    EXPECT_FALSE(QFileInfo::exists(name));
}

TEST_F(ProgramLogTest, EmptyPrefixOrExtensionChangesNothing)
{
    // A name set beforehand makes a stray change visible: both refused calls must return an empty
    // text and leave this name and the empty stamp as they were.
    SetLogFileName(QStringLiteral("/somewhere/current.log"));
    EXPECT_TRUE(CreateLogFileName(QString(), QStringLiteral("log")).isEmpty());
    EXPECT_TRUE(CreateLogFileName(m_prefix, QString()).isEmpty());
    EXPECT_EQ(g_szLogFile, QStringLiteral("/somewhere/current.log"));
    EXPECT_TRUE(g_szLogStamp.isEmpty());
}

TEST_F(ProgramLogTest, CleanupKeepsTheThreeNewestLogsOfTheProgram)
{
    struct Case {
        const char* why;
        QStringList stamps;          // earlier logs, oldest first (their times rise in this order)
        // By name and not by age, since logsOfPrefix sorts that way: the new year row lists 0101
        // before 1231 although it is the newer log.
        QStringList expectedLeft;    // sorted by name
    };
    const Case cases[] = {
        {"five logs: the two oldest go",
         {"1208_090000", "1209_090000", "1210_090000", "1211_090000", "1212_090000"},
         {"1210_090000", "1211_090000", "1212_090000"}},
        {"three logs: none goes", {"1210_090000", "1211_090000", "1212_090000"},
         {"1210_090000", "1211_090000", "1212_090000"}},
        {"across the new year the January logs are the newest, though their names sort lower",
         {"1229_090000", "1230_090000", "1231_090000", "0101_090000", "0102_090000"},
         {"0101_090000", "0102_090000", "1231_090000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TreeBuilder tree(GetLogFolder());
        // The file times start at 1 Dec 2025 whatever the stamps say and rise by 86400 seconds,
        // one day, per log. Five logs thus get 1 to 5 Dec, and only this order decides which three
        // stay.
        qint64 when = localTime(2025, 12, 1, 9, 0, 0);
        for (const QString& stamp : c.stamps) {
            const QString name = m_prefix + u'-' + stamp + QStringLiteral(".log");
            tree.file(name, "line\n").mtime(name, when);
            when += 86400;
        }
        // Another program's logs, a folder with a log's name and a side file are never touched.
        tree.file(QStringLiteral("Other-1201_000000.log")).mtime(QStringLiteral("Other-1201_000000.log"), 1);
        // The folder's name fits the pattern of a log, so a clean-up that went by names alone
        // would count it or try to remove it.
        tree.folder(m_prefix + QStringLiteral("-0101_000000.log"));
        tree.file(m_prefix + QStringLiteral("-1201_000000_PDF.txt"));

        CleanupOldLogFiles(m_prefix, QStringLiteral("log"));

        QStringList left;
        // Skips the prefix and its dash and takes the 11 characters of a stamp such as
        // 1210_090000. The test for .log leaves out the side file, which shares the prefix.
        for (const QString& name : logsOfPrefix())
            if (name.endsWith(QStringLiteral(".log")))
                left << name.mid(m_prefix.size() + 1, 11);
        EXPECT_EQ(left, c.expectedLeft);
        // Its file time of 1, one second into 1970, makes this the oldest log in the folder, so it
        // would be the first to go if the prefix were ignored.
        EXPECT_TRUE(QFileInfo::exists(GetLogFolder() + QStringLiteral("/Other-1201_000000.log")));
        EXPECT_TRUE(QFileInfo(GetLogFolder() + u'/' + m_prefix + QStringLiteral("-0101_000000.log")).isDir());
        EXPECT_TRUE(QFileInfo::exists(GetLogFolder() + u'/' + m_prefix + QStringLiteral("-1201_000000_PDF.txt")));

        // The rows share one prefix, so leftovers would count as logs in the next row. The folder
        // needs a removal of its own because logsOfPrefix lists files only.
        QDir(GetLogFolder() + u'/' + m_prefix + QStringLiteral("-0101_000000.log")).removeRecursively();
        for (const QString& name : logsOfPrefix())
            QFile::remove(GetLogFolder() + u'/' + name);
        QFile::remove(GetLogFolder() + QStringLiteral("/Other-1201_000000.log"));
    }
}

TEST_F(ProgramLogTest, CleanupOrdersTimesFarFromNow)
{
    // Times whose count of nanoseconds does not fit in 64 bits (past 2262, before 1677) order
    // like any other.
    struct Case {
        const char* why;
        qint64 times[4];   // of the logs 1201, 1202, 1203, 1204
        const char* dropped;
    };
    // 10000000000 seconds are 10^19 nanoseconds, above the signed 64-bit limit of about 9.22 *
    // 10^18. Wrapped round, the count would be negative, and the newest log would be dropped as
    // the oldest instead of 1201.
    const Case cases[] = {
        {"one log far in the future is the newest", {1000000000, 1000086400, 10000000000, 1000172800}, "1201_090000"},
        {"one log far in the past is the oldest", {1000000000, -10000000000, 1000086400, 1000172800}, "1202_090000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TreeBuilder tree(GetLogFolder());
        const char* stamps[] = {"1201_090000", "1202_090000", "1203_090000", "1204_090000"};
        QStringList expected;
        for (int i = 0; i < 4; ++i) {
            const QString name = m_prefix + u'-' + QLatin1String(stamps[i]) + QStringLiteral(".log");
            tree.file(name, "x\n").mtime(name, c.times[i]);
            // The stamps rise in name order, so the list built here is already in the order that
            // logsOfPrefix returns.
            if (qstrcmp(stamps[i], c.dropped) != 0)
                expected << name;
        }
        CleanupOldLogFiles(m_prefix, QStringLiteral("log"));
        EXPECT_EQ(logsOfPrefix(), expected);
        for (const QString& name : logsOfPrefix())
            QFile::remove(GetLogFolder() + u'/' + name);
    }
}

TEST_F(ProgramLogTest, AfterARunAtMostFourLogsRemain)
{
    testsupport::TreeBuilder tree(GetLogFolder());
    qint64 when = localTime(2026, 12, 1, 9, 0, 0);
    for (const char* stamp : {"1201_090000", "1202_090000", "1203_090000", "1204_090000", "1205_090000"}) {
        const QString name = m_prefix + u'-' + QLatin1String(stamp) + QStringLiteral(".log");
        // The time is raised before it is used, so the logs date from 2 to 6 Dec, all earlier than
        // the fixed clock.
        tree.file(name, "x\n").mtime(name, when += 86400);
    }
    CreateLogFileName(m_prefix, QStringLiteral("log"), true);
    g_bLogEnabled = true;
    // The clean-up leaves three earlier logs, and this line brings the run's own file into being
    // as the fourth.
    LogPrintf("started");
    EXPECT_EQ(logsOfPrefix(), (QStringList{m_prefix + QStringLiteral("-1203_090000.log"),
                                           m_prefix + QStringLiteral("-1204_090000.log"),
                                           m_prefix + QStringLiteral("-1205_090000.log"),
                                           m_prefix + QStringLiteral("-1213_111304.log")}));
}

TEST_F(ProgramLogTest, LineFormats)
{
    struct Case {
        const char* why;
        // A line gets its stamp only if both this setting and the argument of the call are on; the
        // rows turn each of them off in turn.
        bool timestampSetting;
        bool withTimestamp;
        QString text;
        QByteArray expected;
    };
    const Case cases[] = {
        {"stamped line", true, true, QStringLiteral("Entering RescanFileList()..."),
         "[12/13/26 11:13:04] Entering RescanFileList()...\n"},
        {"empty stamped line: the date and time alone", true, true, QString(), "[12/13/26 11:13:04]\n"},
        {"stamps off: the text alone", false, true, QStringLiteral("plain"), "plain\n"},
        {"stamps off, empty text: an empty line", false, true, QString(), "\n"},
        {"a line written without stamp", true, false, QStringLiteral("no stamp"), "no stamp\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString name = CreateLogFileName(m_prefix, QStringLiteral("log"), true);
        // The clock does not move, so each row gets the same file name. Without the removal the
        // file would still hold the lines of the rows before.
        QFile::remove(name);
        g_bLogEnabled = true;
        g_bLogTimestamp = c.timestampSetting;
        WriteLogLine(c.text, c.withTimestamp);
        EXPECT_EQ(readFile(name), c.expected);
    }
}

TEST_F(ProgramLogTest, LogPrintfFormatsAndReturnsTheText)
{
    const QString name = CreateLogFileName(m_prefix, QStringLiteral("log"), true);
    g_bLogEnabled = true;
    g_bLogTimestamp = false;
    // The returned text has no line end; the file gets the same text with one.
    EXPECT_EQ(LogPrintf("%s copied %d file(s) of %I64d bytes", QStringLiteral("/a b/c"), 3, qint64(5) << 32),
              QStringLiteral("/a b/c copied 3 file(s) of 21474836480 bytes"));
    EXPECT_EQ(readFile(name), "/a b/c copied 3 file(s) of 21474836480 bytes\n");
}

TEST_F(ProgramLogTest, WithLoggingOffNothingIsWritten)
{
    const QString name = CreateLogFileName(m_prefix, QStringLiteral("log"), true);
    // Ends the test if logging is on from the start, as the missing file below would then prove
    // nothing. The texts are still formatted and returned while logging is off.
    ASSERT_FALSE(g_bLogEnabled);
    EXPECT_EQ(LogPrintf("value %d", 7), QStringLiteral("value 7"));
    EXPECT_EQ(LogError(ENOENT, "x"), QStringLiteral("x\tErrorCode: [2]=No such file or directory"));
    EXPECT_FALSE(QFileInfo::exists(name));
}

TEST_F(ProgramLogTest, ErrorLines)
{
    const QString name = CreateLogFileName(m_prefix, QStringLiteral("log"), true);
    g_bLogEnabled = true;
    g_bLogTimestamp = false;
    // Error code 0 ends the line with ": OK". Any other code in these tests adds a tab, the number
    // and the system's text for it, as EACCES does with 13.
    EXPECT_EQ(LogError(0, "MoveDirectory: Deleting directory (%s)", QStringLiteral("/t/a")),
              QStringLiteral("MoveDirectory: Deleting directory (/t/a): OK"));
    EXPECT_EQ(LogError(EACCES, "%s", QStringLiteral("/t/b")),
              QStringLiteral("/t/b\tErrorCode: [13]=Permission denied"));
    EXPECT_EQ(readFile(name), "MoveDirectory: Deleting directory (/t/a): OK\n/t/b\tErrorCode: [13]=Permission denied\n");
}

TEST_F(ProgramLogTest, SizeLimitStartsTheFileAfresh)
{
    struct Case {
        const char* why;
        int existingBytes;
        QByteArray expectedStart;
    };
    // The size is compared before the write, so a log may end up above the limit: 99 bytes and the
    // 4 of the new line make 103, and only the line after that would start afresh.
    const Case cases[] = {
        {"a log of exactly the limit is replaced by the next line", 100, "new\n"},
        {"a log one byte short of the limit gets the line appended", 99, QByteArray(99, 'x') + "new\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString name = CreateLogFileName(m_prefix, QStringLiteral("log"), true);
        // The builder already works inside the log folder, so it takes the bare file name and not
        // the whole path.
        testsupport::TreeBuilder(GetLogFolder()).file(QFileInfo(name).fileName(), QByteArray(c.existingBytes, 'x'));
        g_bLogEnabled = true;
        g_bLogTimestamp = false;
        g_nLogMaxSize = 100;
        LogPrintf("new");
        EXPECT_EQ(readFile(name), c.expectedStart);
    }
}

TEST_F(ProgramLogTest, RedirectionAndRestore)
{
    const QString main = CreateLogFileName(m_prefix, QStringLiteral("log"), true);
    // Logging is off before the switch, so the restore has to bring back "off" after the side log
    // has turned it on.
    g_bLogEnabled = false;

    // The side log takes the stamp of the main log with the suffix added, so the files of one run
    // stay together by name.
    const QString side = SwitchLogFile(false, QStringLiteral("PDF"), QStringLiteral("txt"));
    EXPECT_EQ(side, logPath(QStringLiteral("1213_111304_PDF"), QStringLiteral("txt")));
    EXPECT_EQ(g_szLogFile, side);
    EXPECT_TRUE(g_bLogEnabled);
    EXPECT_TRUE(SwitchLogFile(true, QStringLiteral("alt"), QStringLiteral("log")).isEmpty());
    EXPECT_EQ(g_szLogFile, main);
    EXPECT_FALSE(g_bLogEnabled);

    // The user switches logging on between two jobs: the second restore keeps that.
    g_bLogEnabled = true;
    SwitchLogFile(false, QStringLiteral("timer"), QStringLiteral("txt"));
    EXPECT_EQ(g_szLogFile, logPath(QStringLiteral("1213_111304_timer"), QStringLiteral("txt")));
    // The state must be saved anew at each redirection: the "off" kept from the first one would
    // fail the check below.
    SwitchLogFile(true, QStringLiteral("alt"), QStringLiteral("log"));
    EXPECT_EQ(g_szLogFile, main);
    EXPECT_TRUE(g_bLogEnabled);
}

TEST_F(ProgramLogTest, SwitchesComeFromTheProgramSettings)
{
    // The prefix is part of the key, so each program has switches of its own.
    const QString key = QStringLiteral("Software\\Varrick\\") + m_prefix + QStringLiteral("\\Settings");
    struct Case {
        const char* why;
        // Empty means that the registry value does not exist, which is different from a value of
        // 0.
        std::optional<plat::RegValue> value;
        bool expected;
    };
    const Case enabledCases[] = {
        {"no value: logging stays off", std::nullopt, false},
        {"LogEnabled 1", plat::RegValue::fromDWord(1), true},
        {"LogEnabled 0", plat::RegValue::fromDWord(0), false},
        {"any non-zero value", plat::RegValue::fromDWord(2), true},
        {"a text is no switch", plat::RegValue::fromString(QStringLiteral("1")), false},
    };
    for (const Case& c : enabledCases) {
        SCOPED_TRACE(c.why);
        // The value of the row before would still be there, and a row without a value needs it
        // gone.
        plat::Registry::deleteValue(plat::RegRoot::CurrentUser, key, QStringLiteral("LogEnabled"));
        if (c.value)
            plat::Registry::setValue(plat::RegRoot::CurrentUser, key, QStringLiteral("LogEnabled"), *c.value);
        // The call both returns the switch and stores it in the global, so both are checked.
        EXPECT_EQ(ReadLogEnabledSetting(m_prefix), c.expected);
        EXPECT_EQ(g_bLogEnabled, c.expected);
    }
    // This switch is stricter than LogEnabled: there 2 turns logging on, here only 1 counts.
    const Case stampCases[] = {
        {"no value: time stamps off", std::nullopt, false},
        {"LogTimestamp 1", plat::RegValue::fromDWord(1), true},
        {"LogTimestamp 2 is not 1", plat::RegValue::fromDWord(2), false},
    };
    for (const Case& c : stampCases) {
        SCOPED_TRACE(c.why);
        plat::Registry::deleteValue(plat::RegRoot::CurrentUser, key, QStringLiteral("LogTimestamp"));
        if (c.value)
            plat::Registry::setValue(plat::RegRoot::CurrentUser, key, QStringLiteral("LogTimestamp"), *c.value);
        // Starting from the opposite value, the check passes only if the call really writes the
        // switch.
        g_bLogTimestamp = !c.expected;
        CreateLogFileName(m_prefix, QStringLiteral("log"));   // reads the setting
        EXPECT_EQ(g_bLogTimestamp, c.expected);
    }
}

TEST_F(ProgramLogTest, LogFileNameAccessors)
{
    EXPECT_TRUE(GetLogFileName().isNull());
    SetLogFileName(QStringLiteral("/x/a.log"));
    EXPECT_EQ(GetCurrentLogFileName(), QStringLiteral("/x/a.log"));
    // An empty name is ignored and the one set before stays.
    CopyLogFileName(QString());
    EXPECT_EQ(GetLogFileName(), QStringLiteral("/x/a.log"));

    const QString name = CreateLogFileName(m_prefix, QStringLiteral("log"), true);
    g_bLogEnabled = true;
    LogPrintf("x");
    // The file has to exist first, or its absence after DeleteLogFile would say nothing. The
    // deletion also clears the name.
    ASSERT_TRUE(QFileInfo::exists(name));
    DeleteLogFile();
    EXPECT_FALSE(QFileInfo::exists(name));
    EXPECT_TRUE(GetLogFileName().isNull());
}

TEST_F(ProgramLogTest, CurrentTimeTexts)
{
    struct Case {
        const char* why;
        std::time_t when;
        int style;
        QString expected;
    };
    // Style 0 counts twelve hours, so 15 becomes 03 PM while 0 and 12 both print as 12, told apart
    // by AM and PM. Styles 1 and 2 keep 15.
    const Case cases[] = {
        {"style 0 in the afternoon", localTime(2026, 12, 13, 15, 4, 5), 0, QStringLiteral("Sun Dec 13, 2026 03:04:05 PM")},
        {"five past noon is PM with 12", localTime(2026, 12, 13, 12, 5, 0), 0, QStringLiteral("Sun Dec 13, 2026 12:05:00 PM")},
        {"five past midnight is AM with 12", localTime(2026, 12, 13, 0, 5, 0), 0, QStringLiteral("Sun Dec 13, 2026 12:05:00 AM")},
        {"13:00 is 01 PM", localTime(2026, 12, 13, 13, 0, 0), 0, QStringLiteral("Sun Dec 13, 2026 01:00:00 PM")},
        {"a one-digit day is padded with a blank", localTime(2026, 1, 2, 9, 0, 0), 0, QStringLiteral("Fri Jan  2, 2026 09:00:00 AM")},
        {"style 1", localTime(2026, 12, 13, 15, 4, 5), 1, QStringLiteral("Sun Dec 13 15:04:05 2026")},
        {"style 2", localTime(2026, 12, 13, 15, 4, 5), 2, QStringLiteral("12/13/2026 15:04:05")},
        {"other styles give nothing", localTime(2026, 12, 13, 15, 4, 5), 3, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        setClock(c.when);
        EXPECT_EQ(GetCurrentTimeText(c.style), c.expected);
    }
}

TEST_F(ProgramLogTest, TimeStamps)
{
    // Month, day, hour, minute and second all have one digit and all differ, so a lost zero or two
    // swapped parts would show.
    setClock(localTime(2026, 3, 2, 9, 5, 7));
    struct Case {
        bool date, fourDigitYear, time, seconds, yearFirst;
        const char* expected;
    };
    // The year follows the day, 03022026, unless it is asked for first, 20260302. The underscore
    // stands only between a date and a time, so either one alone has none.
    const Case cases[] = {
        {true, false, true, true, false, "0302_090507"},
        {true, true, true, true, false, "03022026_090507"},
        {true, true, true, false, true, "20260302_0905"},
        {true, true, false, false, true, "20260302"},
        {false, false, true, true, false, "090507"},
        {false, false, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(MakeTimeStamp(c.date, c.fourDigitYear, c.time, c.seconds, c.yearFirst), QLatin1String(c.expected));
    }
}

TEST_F(ProgramLogTest, LinesAreWrittenInTheAnsiCodePage)
{
    // In code page 1252 the accented e is the single byte e9, while the Chinese character has no
    // code there and becomes a question mark.
    plat::setSystemAnsiCodePage(1252);
    const QString name = CreateLogFileName(m_prefix, QStringLiteral("log"), true);
    g_bLogEnabled = true;
    g_bLogTimestamp = false;
    LogPrintf("%s", QStringLiteral(u"caf\u00e9 \u4e2d"));
    // Only the write needs 1252, so the code page goes back to 0 at once and does not stay set for
    // later tests.
    plat::setSystemAnsiCodePage(0);
    EXPECT_EQ(readFile(name), QByteArray("caf\xe9 ?\n"));
}
