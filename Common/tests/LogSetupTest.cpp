/*
 * Checks how the program log is set up: how its file names are built, how a fixed or a stamped log
 * starts and ends, and how old logs are swept. The log functions work on global state (file name,
 * stamp, switches, clock), so the fixture resets that state around each test and pins the clock,
 * which lets names and lines be compared as exact strings. Files are written into the real log
 * folder under a prefix that belongs to the test, then read back as bytes. Logging is off after a
 * reset, so a test that expects output turns it on first.
 */
#include "Common/log/LogSetup.h"

#include "Common/log/LogVariants.h"
#include "Common/log/ProgramLog.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "Common/tests/CommonTestUtil.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>

namespace {

using commontest::readFile;

// One full line of the banner and of the end mark, without its line end; the tests add '\n' where
// they compare runs of bytes.
const QByteArray kRule(80, '=');

// Fresh log state, a clock at 7 Jan 2027 09:05:03, a registry and a prefix of each test's own.
class LogSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests of one process share the log globals, so leftovers are cleared before this test's
        // clock goes in.
        commontest::resetLogState();
        const std::time_t t = commontest::localTime(2027, 1, 7, 9, 5, 3);
        // The time is captured by value because the clock is asked long after SetUp has returned.
        SetProgramLogClock([t] { return t; });
        // Lives as long as the process: the first test gets SetupTest1, the next SetupTest2, so
        // they share neither log files nor settings keys.
        static int counter = 0;
        m_prefix = QStringLiteral("SetupTest%1").arg(++counter);
    }
    void TearDown() override
    {
        // The state goes first, so the log no longer names a file of this prefix when those files
        // are removed.
        commontest::resetLogState();
        commontest::removeLogsOfPrefix(m_prefix);
    }
    // The results are compared as strings, so this relies on GetLogFolder returning no trailing
    // slash.
    QString inLogFolder(const QString& name) const { return GetLogFolder() + u'/' + name; }
    // Call it before the log is started, because starting is what reads the setting. A failed
    // ASSERT leaves only this helper, and the test itself goes on.
    void setLogTimestampValue(quint32 value)
    {
        const plat::RegValue v = plat::RegValue::fromDWord(value);
        ASSERT_EQ(plat::Registry::setValue(plat::RegRoot::CurrentUser,
                                           QStringLiteral("Software\\Varrick\\") + m_prefix + QStringLiteral("\\Settings"),
                                           QStringLiteral("LogTimestamp"), v),
                  plat::RegOk);
    }

    testsupport::TempRegistry m_registry;
    // Serves both as the log name's prefix and as the program's key in the registry, which is how
    // a started log finds the value set above.
    QString m_prefix;
};

} // namespace

TEST_F(LogSetupTest, NamesComeFromTheLocalTime)
{
    g_szLogFile = QStringLiteral("/kept.log");
    // Month and day, then the time: 7 January 09:05:03 becomes 0107_090503. The year is not part
    // of the name.
    EXPECT_EQ(MakeLogFileName(QStringLiteral("P"), QStringLiteral("log")), inLogFolder(QStringLiteral("P-0107_090503.log")));
    EXPECT_EQ(g_szLogStamp, QStringLiteral("0107_090503"));
    EXPECT_EQ(g_szLogFile, QStringLiteral("/kept.log")) << "the log file is not changed";

    // A marker value, so that a call which wrongly cleared or renewed the stamp would show.
    g_szLogStamp = QStringLiteral("old");
    EXPECT_EQ(MakeLogFileName(QString(), QStringLiteral("log")), QString());
    EXPECT_EQ(MakeLogFileName(QStringLiteral("P"), QString()), QString());
    EXPECT_EQ(g_szLogStamp, QStringLiteral("old")) << "an empty prefix or extension changes nothing";
}

TEST_F(LogSetupTest, NumberedNamesCountUpWithinOneSecond)
{
    // The folder is escaped because it may hold characters with a meaning in a pattern. Three
    // digits are the minimum width, so a number above 999 still matches.
    const QRegularExpression form(QRegularExpression::escape(inLogFolder(QStringLiteral("P-0107_090503_")))
                                  + QStringLiteral("(\\d{3,})\\.txt"));
    const QString first = MakeNumberedLogFileName(QStringLiteral("P"), QStringLiteral("txt"));
    const QRegularExpressionMatch match = form.match(first);
    ASSERT_TRUE(match.hasMatch()) << first.toStdString();
    // The number need not start at a known value here, so the first one is read from its name and
    // the later ones are expected relative to it: after 007 come 008 and 009.
    const int n = match.captured(1).toInt();
    // Placed between two good calls on purpose: had the refused call used up a number, the next
    // name would carry n + 2.
    EXPECT_EQ(MakeNumberedLogFileName(QString(), QStringLiteral("txt")), QString()) << "no name, no number used";
    EXPECT_EQ(MakeNumberedLogFileName(QStringLiteral("P"), QStringLiteral("txt")),
              inLogFolder(QStringLiteral("P-0107_090503_%1.txt").arg(n + 1, 3, 10, QChar(u'0'))));
    EXPECT_EQ(MakeNumberedLogFileName(QStringLiteral("P"), QStringLiteral("txt")),
              inLogFolder(QStringLiteral("P-0107_090503_%1.txt").arg(n + 2, 3, 10, QChar(u'0'))));
    EXPECT_TRUE(g_szLogFile.isEmpty());
    EXPECT_TRUE(g_szLogStamp.isEmpty()) << "numbered names leave the run's stamp alone";
}

TEST_F(LogSetupTest, FixedLogStartsWithTheBannerAndAppends)
{
    g_bLogEnabled = true;
    // The version belongs to the whole application and is read while the log starts, so it is set
    // just around that call. Clearing it also prepares the second start below, which expects N/A.
    QCoreApplication::setApplicationVersion(QStringLiteral("4.2.1"));
    const QString path = StartFixedLog(m_prefix);
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(path, inLogFolder(m_prefix + QStringLiteral(".log")));
    EXPECT_EQ(g_szLogFile, path);
    EXPECT_FALSE(g_bLogTimestamp) << "the program's LogTimestamp setting (missing: off) is read";

    const QList<QByteArray> lines = readFile(path).split('\n');
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines.first(), kRule);
    // The banner's lines carry the stamp although the setting just read is off.
    const QByteArray stamp = "[01/07/27 09:05:03]";
    const qsizetype begin = lines.indexOf(stamp + " BEGIN...");
    // indexOf gives -1 when the line is missing; this stops the test before lines[begin - 1] is
    // used with such an index.
    ASSERT_GT(begin, 0);
    EXPECT_EQ(lines[begin - 1], kRule) << "the system block ends with the rule";
    EXPECT_EQ(lines[begin + 1], stamp) << "then an empty stamped line";
    const QList<QByteArray> block = lines.mid(1, begin - 2);
    const QByteArray info = block.join('\n');
    EXPECT_TRUE(info.contains("\tCOMPUTERNAME:\t"));
    EXPECT_TRUE(info.contains("\tUSERNAME:\t"));
    EXPECT_TRUE(info.contains("\tOS:\t\t"));
    EXPECT_TRUE(info.contains("\tMODULEDIR:\t" + plat::encodePath(QCoreApplication::applicationDirPath()) + "/\n"));
    EXPECT_TRUE(info.endsWith("\tMODULEVERSION:\t4.2.1"));
    EXPECT_FALSE(info.contains("WINDIR")) << "no Windows folder to name";
    for (const QByteArray& line : block)
        EXPECT_TRUE(line.startsWith('\t')) << "system lines carry no stamp: " << line.constData();

    // A second start appends; the banner shows N/A for a program without a version.
    const qsizetype before = readFile(path).size();
    StartFixedLog(m_prefix);
    const QByteArray all = readFile(path);
    EXPECT_GT(all.size(), before);
    EXPECT_TRUE(all.mid(before).contains("\tMODULEVERSION:\tN/A\n"));
}

TEST_F(LogSetupTest, RestartedFixedLogStartsEmpty)
{
    g_bLogEnabled = true;
    // Must precede the restart, which copies the setting into g_bLogTimestamp.
    setLogTimestampValue(1);
    // Puts an earlier run's log under the very name the restart will use.
    testsupport::TreeBuilder(GetLogFolder()).file(m_prefix + QStringLiteral(".log"), "old run\n");
    const QString path = RestartFixedLog(m_prefix);
    EXPECT_EQ(path, inLogFolder(m_prefix + QStringLiteral(".log")));
    EXPECT_EQ(g_szLogFile, path);
    EXPECT_TRUE(g_bLogTimestamp);
    const QByteArray content = readFile(path);
    EXPECT_FALSE(content.contains("old run"));
    EXPECT_TRUE(content.startsWith(kRule + '\n'));
    struct stat st;
    ASSERT_EQ(::stat(plat::encodePath(path).constData(), &st), 0);
    // The file was there before the restart, so the private mode has to hold for a reused name and
    // not just for a new file. The mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "logs name the user's paths: private";
}

TEST_F(LogSetupTest, WithLoggingOffTheFixedLogIsNamedButNotWritten)
{
    // Logging is still off from the reset. The name is set all the same, but no file may appear.
    const QString path = StartFixedLog(m_prefix);
    EXPECT_EQ(g_szLogFile, path);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(LogSetupTest, CloseLogWritesTheEndMarkOnce)
{
    EXPECT_EQ(CloseLog(), 0) << "no log named: nothing";

    g_bLogEnabled = true;
    const QString path = inLogFolder(m_prefix + QStringLiteral(".log"));
    g_szLogFile = path;
    EXPECT_EQ(CloseLog(), 0);
    // Nothing was logged before, so the file holds the end mark alone: an empty stamped line, the
    // stamped END and the bare rule.
    EXPECT_EQ(readFile(path), "[01/07/27 09:05:03]\n[01/07/27 09:05:03] END...\n" + kRule + '\n');
    EXPECT_TRUE(g_szLogFile.isEmpty());
    // Closing cleared the name, so neither a second close nor a later LogPrintf has a file to
    // write to, and the bytes stay the same.
    EXPECT_EQ(CloseLog(), 0);
    LogPrintf("dropped");
    EXPECT_EQ(readFile(path), "[01/07/27 09:05:03]\n[01/07/27 09:05:03] END...\n" + kRule + '\n');
}

TEST_F(LogSetupTest, EmptyLinesFollowTheSwitches)
{
    g_bLogEnabled = true;
    g_szLogFile = inLogFolder(m_prefix + QStringLiteral(".log"));
    g_bLogTimestamp = false;
    LogEmptyLine();
    LogEmptyLineIfEnabled();   // full log off
    g_bFullLog = true;
    LogEmptyLineIfEnabled();
    g_bFullLog = false;
    // Three calls but two lines: the middle call came while the full log was off. With stamps off
    // an empty line is a bare line end.
    EXPECT_EQ(readFile(g_szLogFile), "\n\n");
}

TEST_F(LogSetupTest, SweepsOfOldLogs)
{
    testsupport::TreeBuilder logs(GetLogFolder());
    const QStringList mine = {m_prefix + QStringLiteral("-0101_000001.log"), m_prefix + QStringLiteral("-0101_000002.log"),
                              m_prefix + QStringLiteral("-0101_000003.log"), m_prefix + QStringLiteral("-0101_000004.log"),
                              m_prefix + QStringLiteral("-0101_000005.log")};
    // Times one second apart make the age order certain; index 0 is the oldest.
    for (int i = 0; i < mine.size(); ++i)
        logs.file(mine[i], "x").mtime(mine[i], 1700000000 + i);
    // Near misses that the sweeps have to leave: another extension, a longer prefix that begins
    // with this one, and a folder whose name fits.
    logs.file(m_prefix + QStringLiteral("-0101_000001.txt"), "other extension");
    logs.file(m_prefix + QStringLiteral("X-0101_000001.log"), "other prefix");
    logs.folder(m_prefix + QStringLiteral("-folder.log"));

    CleanupOldLogs(m_prefix);
    for (int i = 0; i < mine.size(); ++i)
        EXPECT_EQ(QFileInfo::exists(inLogFolder(mine[i])), i >= 2) << "the three newest stay: " << i;

    DeleteAllLogFiles(m_prefix, QStringLiteral("log"));
    for (const QString& name : mine)
        EXPECT_FALSE(QFileInfo::exists(inLogFolder(name))) << "the newest go too";
    EXPECT_TRUE(QFileInfo::exists(inLogFolder(m_prefix + QStringLiteral("-0101_000001.txt"))));
    EXPECT_TRUE(QFileInfo::exists(inLogFolder(m_prefix + QStringLiteral("X-0101_000001.log"))));
    EXPECT_TRUE(QFileInfo(inLogFolder(m_prefix + QStringLiteral("-folder.log"))).isDir()) << "never a folder";

    // An empty extension matches nothing; it is no wildcard, so the .txt file is still there.
    DeleteAllLogFiles(m_prefix, QString());
    EXPECT_TRUE(QFileInfo::exists(inLogFolder(m_prefix + QStringLiteral("-0101_000001.txt"))));
    // The sweeps leave folders alone, so the test removes its own.
    QDir(inLogFolder(m_prefix + QStringLiteral("-folder.log"))).removeRecursively();
}

TEST_F(LogSetupTest, StartLogIsTheStampedLogWithTheBanner)
{
    g_bLogEnabled = true;
    setLogTimestampValue(1);
    const QString path = StartLog(m_prefix);
    EXPECT_EQ(path, inLogFolder(m_prefix + QStringLiteral("-0107_090503.log")));
    EXPECT_EQ(g_szLogStamp, QStringLiteral("0107_090503"));
    const QByteArray content = readFile(path);
    EXPECT_TRUE(content.startsWith(kRule + "\n\tCOMPUTERNAME:\t"));
    // The opening bracket part is left out here: it is enough that a stamp stands before BEGIN.
    EXPECT_TRUE(content.contains("] BEGIN...\n"));
}
