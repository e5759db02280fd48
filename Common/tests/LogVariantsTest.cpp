/*
 * Checks the variants of the log writer: those that force or drop the stamp for one call, those
 * that write only under the full log, the narrow ones that put their bytes into the file
 * unconverted, and the error line. Most checks are table rows that set the global switches, call
 * one writer and compare both the returned text and the whole file. The file is removed before
 * each row, so it holds that row's output alone. Since the writers share the switches, the rows
 * also check that the stamp setting is the same after the call.
 */
#include "Common/log/LogVariants.h"

#include "Common/tests/CommonTestUtil.h"
#include "testsupport/TempDir.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// Every test logs into a file of its own with logging on, stamps on, full log off and a clock
// at 7 Jan 2027 09:05:03.
class LogVariantsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::time_t t = commontest::localTime(2027, 1, 7, 9, 5, 3);
        // Captured by value, as the clock outlives this function.
        SetProgramLogClock([t] { return t; });
        g_szLogFile = m_dir.file(QStringLiteral("test.log"));
        g_bLogEnabled = true;
        g_bLogTimestamp = true;
        g_bFullLog = false;
        g_nLogMaxSize = 0;
    }
    void TearDown() override
    {
        commontest::resetLogState();
    }
    // Reads whatever g_szLogFile names at the moment, so a test that clears the name has to put it
    // back before calling this.
    QByteArray log() const { return commontest::readFile(g_szLogFile); }

    // Destroyed after TearDown, when the log state has already been reset.
    testsupport::TempDir m_dir;
};

// Has no space after it, because an empty line is the stamp alone; rows with text add the space.
constexpr char kStamp[] = "[01/07/27 09:05:03]";

} // namespace

TEST_F(LogVariantsTest, WideWritersForceOrDropTheStamp)
{
    struct Case {
        bool stampsOn;
        bool fullLog;
        // A callable and not a result: the call has to wait until the loop has set the row's
        // switches.
        std::function<QString()> write;
        QString result;
        QByteArray line;
        const char* why;
    };
    const QByteArray stamp(kStamp);
    const Case cases[] = {
        {false, false, [] { return LogPrintfStamped("n=%d", 5); }, QStringLiteral("n=5"), stamp + " n=5\n",
         "stamped although stamps are off"},
        {true, false, [] { return LogPrintfNoStamp("%s", QStringLiteral("plain")); }, QStringLiteral("plain"), "plain\n",
         "no stamp although stamps are on"},
        {true, false, [] { return LogPrintfIfEnabled("x%d", 1); }, QString(), "",
         "full log off: nothing formatted, nothing written"},
        {true, true, [] { return LogPrintfIfEnabled("x%d", 1); }, QStringLiteral("x1"), stamp + " x1\n",
         "full log on: like LogPrintf"},
        {false, true, [] { return LogPrintfIfEnabled("x%d", 2); }, QStringLiteral("x2"), "x2\n",
         "and it keeps the stamp setting"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A row that writes nothing leaves no file at all, which reads back as empty bytes.
        QFile::remove(g_szLogFile);
        g_bLogTimestamp = c.stampsOn;
        g_bFullLog = c.fullLog;
        EXPECT_EQ(c.write(), c.result);
        EXPECT_EQ(log(), c.line);
        EXPECT_EQ(g_bLogTimestamp, c.stampsOn) << "the stamp setting is given back";
    }
}

TEST_F(LogVariantsTest, FullLogNeedsTheLogSwitchToo)
{
    g_bFullLog = true;
    g_bLogEnabled = false;
    EXPECT_EQ(LogPrintfIfEnabled("x"), QString());
    EXPECT_EQ(LogPrintfAIfEnabled("x"), QString());
    g_bLogEnabled = true;
    EXPECT_EQ(LogPrintfAIfEnabled("%s-%d", "a", 3), QStringLiteral("a-3"));
    // Comparing the whole file also proves that the two calls made with logging off left no line.
    EXPECT_EQ(log(), QByteArray(kStamp) + " a-3\n");
}

TEST_F(LogVariantsTest, NarrowWritersWriteTheirBytesAsTheyAre)
{
    struct Case {
        bool stampsOn;
        std::function<QString()> write;
        QString result;
        QByteArray line;
        const char* why;
    };
    const QByteArray stamp(kStamp);
    // The "%05.1f" row: 2.25 is exact in binary, so the tie rounds to the even digit, 2.2, and is
    // filled with zeros to five characters, 002.2. In the last row the two bytes c3 a9 stay in the
    // file but become the single character U+00E9 in the result.
    const Case cases[] = {
        {true, [] { return LogPrintfA("%s=%d", "n", 42); }, QStringLiteral("n=42"), stamp + " n=42\n", "stamped"},
        {false, [] { return LogPrintfA("plain"); }, QStringLiteral("plain"), "plain\n", "stamps off"},
        {false, [] { return LogPrintfAStamped("forced"); }, QStringLiteral("forced"), stamp + " forced\n",
         "stamp forced for one call"},
        {true, [] { return LogPrintfANoStamp("%05.1f", 2.25); }, QStringLiteral("002.2"), "002.2\n", "never stamped"},
        {true, [] { return LogEmptyLineA(); }, QString(), stamp + "\n", "empty line: the stamp alone"},
        {false, [] { return LogEmptyLineA(); }, QString(), "\n", "empty line without stamps"},
        {true, [] { return LogPrintfA("%s", "caf\xc3\xa9"); }, QStringLiteral("caf\u00e9"), stamp + " caf\xc3\xa9\n",
         "bytes unconverted in the file, widened in the result"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QFile::remove(g_szLogFile);
        g_bLogTimestamp = c.stampsOn;
        EXPECT_EQ(c.write(), c.result);
        EXPECT_EQ(log(), c.line);
        EXPECT_EQ(g_bLogTimestamp, c.stampsOn);
    }
}

TEST_F(LogVariantsTest, NarrowErrorLineCarriesTheSystemText)
{
    const QString line = LogErrorA(ENOENT, "Opening %s", "a.txt");
    // The system text comes from strerror in the same process, so the check holds in other locales
    // too. The 2 is the value of ENOENT.
    const QByteArray expected = QByteArray("Opening a.txt\tErrorCode: [2]=") + std::strerror(ENOENT);
    EXPECT_EQ(line, QString::fromLocal8Bit(expected));
    EXPECT_EQ(log(), QByteArray(kStamp) + ' ' + expected + '\n') << "one line end, the system text's own removed";

    QFile::remove(g_szLogFile);
    // Code 0 takes the other form: the message with ": OK" and no number or system text.
    EXPECT_EQ(LogErrorA(0, "Saving"), QStringLiteral("Saving: OK"));
    EXPECT_EQ(log(), QByteArray(kStamp) + " Saving: OK\n");
}

TEST_F(LogVariantsTest, NarrowLinesIgnoreTheSizeLimitAndNeedALog)
{
    // The first line alone takes 34 bytes (19 for the stamp, a space, 13 characters, the line
    // end), so the second would be missing if the limit of 10 applied.
    g_nLogMaxSize = 10;
    LogPrintfA("0123456789abc");
    LogPrintfA("second");
    EXPECT_EQ(log(), QByteArray(kStamp) + " 0123456789abc\n" + kStamp + " second\n");

    // Kept because log() reads through the global name, which is cleared below to try a write
    // without a log.
    const QString file = g_szLogFile;
    g_bLogEnabled = false;
    EXPECT_EQ(LogPrintfA("off"), QStringLiteral("off")) << "the text comes back even when nothing is written";
    g_bLogEnabled = true;
    g_szLogFile.clear();
    LogPrintfA("nowhere");
    g_szLogFile = file;
    EXPECT_FALSE(log().contains("off"));
    EXPECT_FALSE(log().contains("nowhere"));
}
