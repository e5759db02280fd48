// The Unicode-to-hex conversion: every encoding and prefix, both ways.
#include "brisnal/core/UnicodeHexConversion.h"

#include "testsupport/ScopedAnsiCodePage.h"

#include <gtest/gtest.h>

namespace brisnal {
namespace {

// Leaves operation at its default, which the last test expects to be text to hex; a caller that
// goes through Convert for the other direction must set it.
ConversionSettings Settings(int encodingType, int unicodeType, int prefix, bool preserveEnglish = false)
{
    ConversionSettings settings;
    settings.encodingType = encodingType;
    settings.unicodeType = unicodeType;
    settings.prefix = prefix;
    settings.preserveEnglish = preserveEnglish;
    return settings;
}

// U+D55C is one UTF-16 unit but three UTF-8 bytes (ED 95 9C), so the expected strings show whether
// a prefix is written per unit or per byte.
const QString kHangul = QString::fromUtf16(u"A\uD55C");            // the letter A and U+D55C
// The euro sign tells the code page from Unicode: it must come out as 80, not as 20AC.
const QString kWestern = QString::fromUtf16(u"A\u00E9\u20AC");     // A, e acute and the euro sign (0x80 in 1252)

struct BothWaysCase {
    int encodingType, unicodeType, prefix;
    QString text;
    QString hex;
};

// Each row is converted to hex and back with the same settings. The rows without a prefix have no
// separators, so reading them back depends on the fixed group width: four digits for UTF-16, three
// for UTF-8, two for a single code page byte. Big endian swaps the bytes of each unit, so 0041
// becomes 4100 and D55C becomes 5CD5.
TEST(UnicodeHexConversionTest, EveryEncodingAndPrefixBothWays)
{
    // The kEncodingCodePage rows hold only under 1252, where E9 and 80 are single bytes.
    testsupport::ScopedAnsiCodePage page(1252);
    const BothWaysCase cases[] = {
        {kEncodingUnicode, kUtf16LE, kPrefixBackslashU, kHangul, "\\u0041\\uD55C"},
        {kEncodingUnicode, kUtf16LE, kPrefix0x, kHangul, "0x00410xD55C"},
        {kEncodingUnicode, kUtf16LE, kPrefixNone, kHangul, "0041D55C"},
        {kEncodingUnicode, kUtf8, kPrefixBackslashU, kHangul, "\\u041\\u0ED\\u095\\u09C"},
        {kEncodingUnicode, kUtf8, kPrefix0x, kHangul, "0x0410x0ED0x0950x09C"},
        {kEncodingUnicode, kUtf8, kPrefixNone, kHangul, "0410ED09509C"},
        {kEncodingUnicode, kUtf16BE, kPrefixBackslashU, kHangul, "\\u4100\\u5CD5"},
        {kEncodingUnicode, kUtf16BE, kPrefix0x, kHangul, "0x41000x5CD5"},
        {kEncodingUnicode, kUtf16BE, kPrefixNone, kHangul, "41005CD5"},
        {kEncodingCodePage, kUtf16LE, kPrefixBackslashU, kWestern, "\\u41\\uE9\\u80"},
        {kEncodingCodePage, kUtf16LE, kPrefix0x, kWestern, "0x410xE90x80"},
        {kEncodingCodePage, kUtf16LE, kPrefixNone, kWestern, "41E980"},
    };
    for (const BothWaysCase& c : cases) {
        const ConversionSettings settings = Settings(c.encodingType, c.unicodeType, c.prefix);
        EXPECT_EQ(TextToHex(c.text, settings), c.hex) << qPrintable(c.hex);
        EXPECT_EQ(HexToText(c.hex, settings), c.text) << qPrintable(c.hex);
    }
}

// Kept characters are written as they are, without a prefix, and the limit is checked on both
// sides: U+0080 stays while U+0081 is converted. Only text to hex is checked here.
TEST(UnicodeHexConversionTest, OnlyNonEnglishCharactersConverted)
{
    const struct {
        int unicodeType;
        QString text, hex;
    } cases[] = {
        {kUtf16LE, kHangul, "A\\uD55C"},
        {kUtf8, kHangul, "A\\u0ED\\u095\\u09C"},
        {kUtf16BE, kHangul, "A\\u5CD5"},
        {kUtf16LE, QString::fromUtf16(u"\u0080\u0081"), QString::fromUtf16(u"\u0080") + "\\u0081"}, // 128 itself stays
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextToHex(c.text, Settings(kEncodingUnicode, c.unicodeType, kPrefixBackslashU, true)), c.hex);
}

TEST(UnicodeHexConversionTest, HexToTextEdgeCases)
{
    testsupport::ScopedAnsiCodePage page(1252);
    // The prefix is removed first and the rest is cut into groups by position. "0x00410X0042"
    // becomes "00410X0042", then 0041, 0X00 and 42; the middle group stops at X and gives zero,
    // hence A, a null character and B. In UTF-8, 141 is 321, and 321 modulo 256 is 65, the letter
    // A. One invalid byte empties the whole result: 0410FF loses its valid A too.
    const struct {
        const char* why;
        ConversionSettings settings;
        QString hex;
        QString text;
    } cases[] = {
        {"0x0041 gives A", Settings(kEncodingUnicode, kUtf16LE, kPrefix0x), "0x0041", "A"},
        {"seven digits: the last group is shorter", Settings(kEncodingUnicode, kUtf16LE, kPrefix0x), "0041004",
         QString::fromUtf16(u"A\u0004")},
        {"code page: one pair of pairs", Settings(kEncodingCodePage, kUtf16LE, kPrefixNone), "4142", "AB"},
        {"code page: 80 alone", Settings(kEncodingCodePage, kUtf16LE, kPrefixNone), "80", QString::fromUtf16(u"\u20AC")},
        {"lower-case digits", Settings(kEncodingUnicode, kUtf16LE, kPrefixNone), "00e9", QString::fromUtf16(u"\u00E9")},
        {"the prefix goes only as written", Settings(kEncodingUnicode, kUtf16LE, kPrefix0x), "0x00410X0042",
         QString::fromUtf16(u"A") + QChar(0) + "B"},
        {"\\U is not the prefix \\u", Settings(kEncodingUnicode, kUtf16LE, kPrefixBackslashU), "\\u0041\\U0042",
         QString::fromUtf16(u"A") + QChar(0) + QChar(0x42)},
        {"UTF-8 that is not valid gives nothing", Settings(kEncodingUnicode, kUtf8, kPrefixNone), "0410FF", ""},
        {"UTF-8 numbers above 255 are taken modulo 256", Settings(kEncodingUnicode, kUtf8, kPrefixNone), "141",
         "A"},
        {"a group is read up to its first non-digit", Settings(kEncodingUnicode, kUtf16LE, kPrefixNone), "4G00",
         QString::fromUtf16(u"\u0004")},
        {"an empty input gives an empty output", Settings(kEncodingUnicode, kUtf16LE, kPrefixNone), "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToText(c.hex, c.settings), c.text) << c.why;
}

TEST(UnicodeHexConversionTest, ALoneSurrogateInUtf8IsTheReplacementCharacter)
{
    // The surrogate becomes U+FFFD, whose bytes EF BF BD are written as three digits each, so this
    // input can't be recovered from its hex.
    EXPECT_EQ(TextToHex(QString(QChar(0xD800)), Settings(kEncodingUnicode, kUtf8, kPrefixNone)), "0EF0BF0BD");
}

TEST(UnicodeHexConversionTest, ACharacterOfSeveralBytesInTheCodePageComesBackWhole)
{
    // Where the ANSI code page is UTF-8, as in a UTF-8 locale, a character takes up to three
    // bytes; its bytes are decoded together.
    testsupport::ScopedAnsiCodePage page(65001);
    // The prefix stands once per character here, not once per byte as with kUtf8: U+D55C gives
    // 0xED959C.
    const ConversionSettings settings = Settings(kEncodingCodePage, kUtf16LE, kPrefix0x);
    EXPECT_EQ(TextToHex(kHangul, settings), "0x410xED959C");
    EXPECT_EQ(HexToText("0x410xED959C", settings), kHangul);
}

TEST(UnicodeHexConversionTest, ConvertFollowsTheOperationAndLabelsFollowTheEncoding)
{
    ConversionSettings settings = Settings(kEncodingUnicode, kUtf16LE, kPrefixNone);
    EXPECT_EQ(Convert("A", settings), "0041");
    // Only the operation changes, so the same settings must undo the conversion above.
    settings.operation = kHexToText;
    EXPECT_EQ(Convert("0041", settings), "A");

    EXPECT_EQ(HexLabelText(Settings(kEncodingUnicode, kUtf16LE, 0)), "Hex String (Unicode) - UTF16 / UCS2LE");
    EXPECT_EQ(HexLabelText(Settings(kEncodingUnicode, kUtf8, 0)), "Hex String (Unicode) - UTF8 (3 digits per unit)");
    EXPECT_EQ(HexLabelText(Settings(kEncodingUnicode, kUtf16BE, 0)),
              "Hex String (Unicode) - Unicode big endian, aka UCS2BE");
    // The code page encoding decides the label even though a Unicode type is set.
    EXPECT_EQ(HexLabelText(Settings(kEncodingCodePage, kUtf8, 0)), "Hex String - Current Codepage");
    // A Unicode type outside the known ones falls back to the code page label.
    EXPECT_EQ(HexLabelText(Settings(kEncodingUnicode, 7, 0)), "Hex String - Current Codepage");
}

} // namespace
} // namespace brisnal
