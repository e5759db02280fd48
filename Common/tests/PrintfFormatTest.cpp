/*
 * Checks the printf-style formatter one conversion at a time. Each row of a table calls
 * FormatText, or FormatString in the last one, and a single loop then compares the stored results
 * with the expected texts. The arguments keep their own C++ types on the way in, so the rows can
 * pair a conversion with a missing, mismatched or out-of-range argument as well as with a fitting
 * one.
 */
#include "Common/feedback/Messages.h"
#include "Common/text/PrintfFormat.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(PrintfFormatTest, ConversionsTakeTheArgumentsOwnTypes)
{
    struct Case {
        QString got;
        // UTF-8 bytes, which lets the wide-string row spell its two characters as c3 a9 and e4 b8
        // ad.
        const char* expected;
        const char* why;
    };
    // 5 << 32 is 5 * 4294967296 = 21474836480, so the row fails if the value is cut to 32 bits.
    const Case cases[] = {
        {FormatText("%s\tErrorCode: [%ld]=%s", QStringLiteral("/a"), -2L, "x"), "/a\tErrorCode: [-2]=x", "log error line"},
        {FormatText("%I64d bytes", qint64(5) << 32), "21474836480 bytes", "Microsoft 64-bit modifier"},
        {FormatText("%.2f MB", 1.5), "1.50 MB", "precision of a double"},
        {FormatText("%.2d%.2d_%.2d", 3, 2, 9), "0302_09", "precision pads integers"},
        {FormatText("%u.%u.%u.%u", 1u, 2u, 3u, 4u), "1.2.3.4", "unsigned"},
        {FormatText("[%5s|%-5s]", "ab", "cd"), "[   ab|cd   ]", "string width, both alignments"},
        {FormatText("%.3s", QStringLiteral("abcdef")), "abc", "string precision"},
        {FormatText("%.10s, %.4d", QStringLiteral("Sun Dec 13 15:04:05 2026"), 2026), "Sun Dec 13, 2026", "time text"},
        {FormatText("%05d|%x|%X|%o", 42, 255, 255, 8), "00042|ff|FF|10", "flags and bases"},
        {FormatText("100%% %c", 'x'), "100% x", "percent and character"},
        {FormatText("%*d|%-*d|", 4, 7, 3, 1), "   7|1  |", "width from the arguments"},
        {FormatText("%s and %d", "one"), "one and ", "a missing argument prints nothing"},
        {FormatText("%d", QStringLiteral("text")), "text", "a text for a number prints the text"},
        {FormatText("%lS", QStringLiteral(u"\u00e9\u4e2d")), "\xc3\xa9\xe4\xb8\xad", "wide string"},
        {FormatText("tail %"), "tail %", "an unfinished conversion stays"},
        {FormatText("%n"), "%n", "%n writes nothing anywhere"},
        {FormatText("%d|%u|%d", 1e300, -2.5, std::nan("")), "9223372036854775807|0|0",
         "a double for an integer conversion stops at the type's limits"},
        {FormatString(QStringLiteral("%s=%.2f"), "x", 2.5), "x=2.50", "FormatString is the same formatter"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, QString::fromUtf8(c.expected)) << c.why;
}
