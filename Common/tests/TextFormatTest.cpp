// Texts, numbers, size texts and time conversions.
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/TextFormat.h"
#include "Common/tests/CommonTestUtil.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using commontest::ScopedLog;

// Commas and blanks go first, then the leading integer is read and multiplied by the unit in steps
// of 1024. For "1.5K" that integer is 1, so the result is 1024, not 1536. 99999999999T would be
// about 1.1e23, beyond the 64-bit limit of about 9.2e18, and stops at LLONG_MAX instead of
// wrapping round.
TEST(ParseSizeTextTest, UnitsSeparatorsAndLeadingNumber)
{
    struct {
        const char16_t* text;
        std::int64_t expected;
        const char* why;
    } cases[] = {
        {u"1,024", 1024, "commas are removed"},
        {u"2 KB", 2048, "blanks removed, two-letter unit"},
        {u"3m", 3145728, "one-letter unit, any case"},
        {u"1T", 1099511627776LL, "terabyte needs 64 bits"},
        {u"1TB", 1099511627776LL, "two-letter terabyte"},
        {u"5gb", 5368709120LL, "gigabytes beyond 32 bits"},
        {u"1.5K", 1024, "only the leading integer counts"},
        {u"12X", 12, "an unknown unit leaves the number"},
        {u"", 0, "empty text"},
        {u"K", 0, "a lone letter"},
        {u"7", 7, "a lone digit"},
        {u"-2K", -2048, "a sign is read"},
        {u"99999999999T", LLONG_MAX, "beyond 64 bits the count stays at its limit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // fromUtf16 without a length reads up to the terminating zero, which a u"" literal has.
        EXPECT_EQ(ParseSizeText(QString::fromUtf16(c.text)), c.expected);
    }
}

TEST(TextHelpers, HexDigitsBlanksAndTokens)
{
    // A count of 0 means no limit: digits are read until the text ends or something else than a
    // hex digit appears.
    EXPECT_EQ(ParseHexNumber("ff", 0), 255);
    EXPECT_EQ(ParseHexNumber("1234", 2), 0x12) << "count limits the digits read";
    EXPECT_EQ(ParseHexNumber("8Z0", 0), 8) << "stops at the first non-digit";
    EXPECT_EQ(ParseHexNumber(nullptr, 0), 0);
    // The 300 leading zeros add nothing to the value, so the result is right only if the last two
    // of the 302 digits are reached.
    QByteArray longText(300, '0');
    longText.append("1f");
    EXPECT_EQ(ParseHexNumber(longText.constData(), 0), 0x1f) << "no fixed buffer cuts a long text";

    EXPECT_EQ(AnsiToWideAlloc("abc"), QStringLiteral("abc"));
    // A null pointer gives a null string, not just an empty one, so the caller can still tell the
    // two apart.
    EXPECT_TRUE(AnsiToWideAlloc(nullptr).isNull());
    EXPECT_EQ(IntToText(-42), QStringLiteral("-42"));

    // An empty text passes as all digits. A caller that wants a number has to check for empty text
    // as well.
    EXPECT_TRUE(IsAllDigits(QString()));
    EXPECT_TRUE(IsAllDigits(QStringLiteral("0123")));
    EXPECT_FALSE(IsAllDigits(QStringLiteral("12a")));
    EXPECT_TRUE(IsBlankText(QString()));
    EXPECT_TRUE(IsBlankText(QStringLiteral(" \t\r\n\v\f")));
    EXPECT_FALSE(IsBlankText(QStringLiteral(" x ")));

    QString t = QStringLiteral(" \t x y \n");
    TrimSpaces(t);
    EXPECT_EQ(t, QStringLiteral("x y"));
    t = QStringLiteral("  \t ");
    TrimLeftSpaces(t);
    EXPECT_EQ(t, QString());
    t = QStringLiteral(" a ");
    TrimRightSpaces(t);
    EXPECT_EQ(t, QStringLiteral(" a"));

    // Pieces that are empty or blank are passed over from the end: behind the last semicolon there
    // are two blanks, so the token is "c", trimmed.
    EXPECT_EQ(GetLastToken(QStringLiteral("a; b ;; c ;  "), QStringLiteral(";")), QStringLiteral("c"));
    EXPECT_EQ(GetLastToken(QStringLiteral(";;"), QStringLiteral(";")), QString());

    QStringList dst{QStringLiteral("a")};
    // The result is the number of strings added, 2, and not the new size of the list, 3.
    EXPECT_EQ(AppendStringArray(dst, {QStringLiteral("b"), QStringLiteral("c")}), 2);
    EXPECT_EQ(dst, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(TextHelpers, PaddingAndInsertBeforeDot)
{
    EXPECT_EQ(PadToWidth(QStringLiteral("ab"), 5), QStringLiteral("ab   "));
    EXPECT_EQ(PadTextRight(QStringLiteral("ab"), u'.', 5), QStringLiteral("ab..."));
    EXPECT_EQ(PadTextLeft(QStringLiteral("ab"), u'0', 5), QStringLiteral("000ab"));
    EXPECT_EQ(PadTextLeft(QStringLiteral("abc"), u'0', 3), QStringLiteral("abc")) << "as long as the width: no fill";
    EXPECT_EQ(PadTextLeft(QStringLiteral("abcdef"), u'*', 3), QStringLiteral("*abcdef"))
        << "longer than the width: one fill character, the whole text";
    EXPECT_EQ(PadTextRight(QString(), u'-', 400).size(), 400) << "no 259-character cap";

    // The insertion goes before the last dot of the file name. Without such a dot it goes to the
    // end, and a dot in a folder name, as in "dir.d/name", does not count.
    struct {
        const char16_t* name;
        const char16_t* expected;
    } cases[] = {
        {u"a.txt", u"a_1.txt"},
        {u"a.b.txt", u"a.b_1.txt"},
        {u"README", u"README_1"},
        {u"dir.d/name", u"dir.d/name_1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsertBeforeLastDot(QString::fromUtf16(c.name), QStringLiteral("_1")), QString::fromUtf16(c.expected));
}

// Outgoing text gets a CR before an LF that lacks one; incoming text loses the CR of a CR LF pair.
// A CR without an LF after it is no line end for either direction and stays, as the last character
// of the third text shows.
TEST(LineEnds, ExternalAndInternal)
{
    EXPECT_EQ(ConvertToExternalCR(QStringLiteral("a\r\nb\nc\r\n")), QStringLiteral("a\r\nb\r\nc\r\n"))
        << "mixed line ends become CR LF without a doubled CR";
    EXPECT_EQ(ConvertToExternalCR(QStringLiteral("a\rb")), QStringLiteral("a\rb")) << "a lone CR stays";
    EXPECT_EQ(ConvertToInternalCR(QStringLiteral("a\r\nb\r\n\r")), QStringLiteral("a\nb\n\r"));
    EXPECT_EQ(ConvertToInternalCR(QStringLiteral("a\nb")), QStringLiteral("a\nb"));
}

TEST(LineEnds, HugeTextIsLeftAndLogged)
{
    testsupport::TempDir dir;
    ScopedLog log(dir.file(QStringLiteral("test.log")));
    QString huge(10000001, u'x');
    // A CR LF pair is put in so that a conversion to internal line ends would shorten the text.
    // For the external direction the pair is already in its final form, so there the warning in
    // the log is the evidence.
    huge[5] = u'\r';
    huge[6] = u'\n';
    EXPECT_EQ(ConvertToInternalCR(huge), huge);
    EXPECT_EQ(ConvertToExternalCR(huge), huge);
    const QString text = log.text();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "ConvertToInternalCR:: WARNING: Due to huge size of string (10000001 bytes), convesion won't be done...")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ConvertToExternalCR:: WARNING: Due to huge size of string (10000001")));
}

// A tab fills up to the next multiple of the tab size, counted from the start of the line. With
// size 4, "ab" stands at column 2 and gets two blanks, "abcd" stands at column 4 and gets four. In
// "a\t\tb" the first tab adds three and the second four.
TEST(TabExpansion, TabsGoToTheNextStop)
{
    struct {
        const char16_t* text;
        int tab;
        const char16_t* expected;
        const char* why;
    } cases[] = {
        {u"ab\tc", 4, u"ab  c", "to the next stop, nothing added at the end"},
        {u"abcd\te", 4, u"abcd    e", "a piece that fills the stop gets a whole stop"},
        {u"\t\tx", 4, u"        x", "leading tabs keep the indentation"},
        {u"a\t\tb", 4, u"a       b", "a run of tabs is a run of stops"},
        {u"abc", 4, u"abc", "a text without tabs is unchanged"},
        {u"x\t\ny\tz", 4, u"x   \ny   z", "each line counts its columns from 0"},
        {u"a\tb", 0, u"a b", "a tab size below 1 counts as 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QString t = QString::fromUtf16(c.text);
        ReplaceTabBySpaces(t, c.tab);
        EXPECT_EQ(t, QString::fromUtf16(c.expected));
    }
}

TEST(TabExpansion, EmptyTextIsLogged)
{
    testsupport::TempDir dir;
    ScopedLog log(dir.file(QStringLiteral("tab.log")));
    QString t;
    // Empty text is left as it is but reported in the log, so the log has to be set up before the
    // call.
    ReplaceTabBySpaces(t, 4);
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Can't proceed ReplaceTabBySpaces() due to empty filename ()...")));
}

// The result is -1, 0 or 1. Missing parts count as 0, which explains both the first row and the
// third: 1.2.0 is below 1.2.3, while 6.1.0 equals 6.1.0. Compared as texts, "1.10" would come
// before "1.9"; as numbers, 10 is above 9.
TEST(VersionCompare, PartsCompareAsNumbers)
{
    struct {
        const char16_t* a;
        const char16_t* b;
        int expected;
        const char* why;
    } cases[] = {
        {u"1.2", u"1.2.3", -1, "a version with fewer parts is older than one that goes on"},
        {u"1.2.3", u"1.2", 1, "and the other way round"},
        {u"6.1", u"6.1.0", 0, "a missing part counts as 0"},
        {u"1.10", u"1.9", 1, "numbers, not texts"},
        {u"2,0,1", u"2.0.1", 0, "commas separate like dots"},
        {u" 3 . 4 ", u"3.4", 0, "blanks around parts are trimmed"},
        {u"1..2", u"1.2", 0, "runs of separators count as one"},
        {u"1.x.5", u"1.0.5", 0, "a part without digits is 0, not the number before it"},
        {u"", u"", 0, "two empty texts"},
        {u"0.1", u"", 1, "anything above nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(CompareVersionStrings(QString::fromUtf16(c.a), QString::fromUtf16(c.b)), c.expected);
    }
}

// The size is divided by 1024 until its digits with commas and sign fit; the suffix is added
// afterwards and not counted. 123456789 has 11 characters with commas; for a maximum of 8 one
// division gives "120,563" with 7, and " K" makes it 9. The division drops the fraction towards
// zero: -1234567 becomes -1,205, not -1,206.
TEST(SizeTexts, FitToLength)
{
    EXPECT_EQ(FitSizeTextToLength(123456789, 8), QStringLiteral("120,563 K")) << "the suffix may pass the maximum";
    EXPECT_EQ(FitSizeTextToLength(123456789, 11), QStringLiteral("123,456,789"));
    EXPECT_EQ(FitSizeTextToLength(999, 3), QStringLiteral("999"));
    EXPECT_EQ(FitSizeTextToLength(-1234567, 10), QStringLiteral("-1,234,567")) << "the sign stays in front";
    EXPECT_EQ(FitSizeTextToLength(-1234567, 9), QStringLiteral("-1,205 K"));
    EXPECT_EQ(FitSizeTextToLength(5LL << 40, 1), QStringLiteral("5 T")) << "after four divisions the text is taken";
}

TEST(SizeTexts, SizeOfAFileOrAGivenCount)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.sizedFile(QStringLiteral("f.bin"), 1536);
    // A size of -1 asks for the file to be measured. Its 1536 bytes are 1.5 KB, but kilobytes are
    // shown whole and cut off, whereas megabytes and gigabytes have two decimals.
    EXPECT_EQ(GetSizeText(tree.path(QStringLiteral("f.bin")), -1), QStringLiteral("1 KB"));
    EXPECT_EQ(GetSizeText(QString(), 1572864), QStringLiteral("1.50 MB"));
    EXPECT_EQ(GetSizeText(QString(), 1023), QStringLiteral("1023 bytes"));
    EXPECT_EQ(GetSizeText(QString(), 6LL << 30), QStringLiteral("6.00 GB")) << "64-bit sizes";
}

TEST(TimeConversions, EpochSecondsAndCalendarFields)
{
    // The seconds from 1601-01-01, where Windows file times begin, to 1970-01-01, where Unix time
    // begins: 134774 days of 86400 seconds.
    EXPECT_EQ(GetEpochSeconds(), 11644473600LL);

    SYSTEMTIME st;
    ASSERT_TRUE(SecondsToSystemTime(0, st));
    EXPECT_EQ(st.wYear, 1970);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wDayOfWeek, 4) << "a Thursday";
    EXPECT_EQ(st.wHour + st.wMinute + st.wSecond + st.wMilliseconds, 0);
    // Starts at -1 because the expected result is 0 and must be seen to be written.
    std::int64_t seconds = -1;
    ASSERT_TRUE(SystemTimeToSeconds(st, seconds));
    EXPECT_EQ(seconds, 0);

    // 3661 seconds are one hour, one minute and one second. The sum is far above 2147483647, the
    // largest signed 32-bit count.
    const std::int64_t after2038 = 4102444800LL + 3661;   // 2100-01-01 01:01:01
    ASSERT_TRUE(SecondsToSystemTime(after2038, st));
    EXPECT_EQ(st.wYear, 2100);
    EXPECT_EQ(st.wHour, 1);
    EXPECT_EQ(st.wMinute, 1);
    EXPECT_EQ(st.wSecond, 1);
    ASSERT_TRUE(SystemTimeToSeconds(st, seconds));
    EXPECT_EQ(seconds, after2038) << "times after 2038 keep 64 bits";

    // Even in a leap year February ends on the 29th. The date is refused, and the 77 shows that
    // the output stays untouched on failure.
    SYSTEMTIME bad;
    bad.wYear = 2024;
    bad.wMonth = 2;
    bad.wDay = 30;
    seconds = 77;
    EXPECT_FALSE(SystemTimeToSeconds(bad, seconds));
    EXPECT_EQ(seconds, 77);
    EXPECT_FALSE(SecondsToSystemTime(-GetEpochSeconds() - 1, st)) << "before 1601";

    // File times count in units of 100 nanoseconds, so 3 seconds become 3 * 10000000. The first
    // argument is overwritten with the result too: a caller that still needs the seconds must keep
    // a copy, and a second call with the same variable would multiply again. No offset between
    // 1601 and 1970 is added.
    std::int64_t value = 3;
    plat::FileTime ft = 0;
    EXPECT_EQ(SecondsToFileTime(value, ft), 30000000);
    EXPECT_EQ(value, 30000000);
    EXPECT_EQ(ft, 30000000);
}

} // namespace
