/*
 * Checks the conversions from the smallest step upwards: UTF-8 lengths and single characters, then
 * runs of bytes, then ConvertText over pairs of encodings. An encoding travels as a number: 0 is
 * 8-bit text, 1 UCS-2 LE, 2 UCS-2 BE and 3 UTF-8, and the tables pass code page 0 beside the last
 * three. Besides the text, the checks follow the lossy flag, which tells that a character had to
 * be replaced. The ANSI code page is state shared by the whole process, so the fixture resets it
 * after each test.
 */
#include "textfile/CharConversion.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace {

class CharConversionTest : public ::testing::Test {
protected:
    // Runs even when an assertion ended the test early. Without it, a page such as 1253 set by one
    // test would decide what the special code pages mean in the next.
    void TearDown() override { plat::setSystemAnsiCodePage(0); }
};

// Checks with EXPECT_TRUE because gtest's ASSERT macros work in void functions only. The bytes are
// returned by value, so they outlive the local buffer.
QByteArray convert(int fromEncoding, int fromCodePage, const QByteArray& bytes, int toEncoding, int toCodePage,
                   bool* lossy = nullptr)
{
    ConversionBuffer buffer(4);
    EXPECT_TRUE(ConvertText(fromEncoding, fromCodePage, bytes.constData(), bytes.size(), toEncoding, toCodePage,
                            buffer, lossy));
    return buffer.bytes();
}

TEST_F(CharConversionTest, Utf8SequenceLengthOfLeadBytes)
{
    // The rows are the two ends of each range of lead bytes. 0x80 to 0xBF are continuation bytes
    // and start nothing, hence -1, as do 0xFE and 0xFF. The length comes from the bit pattern
    // alone: 0xC0 gives 2 although it can only begin an overlong form, and the old five- and
    // six-byte forms still have a length.
    const struct {
        unsigned char lead;
        int length;
    } cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, -1}, {0xBF, -1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},
                 {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFD, 6},
                 {0xFE, -1}, {0xFF, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(Utf8SequenceLength(c.lead), c.length) << std::hex << int(c.lead);
}

TEST_F(CharConversionTest, Utf8EncodedLengthOfCodePoints)
{
    // Neighbouring rows are the last value of one length and the first of the next. Two bytes
    // carry 5 + 6 = 11 bits, so 0x7FF still fits and 0x800 needs three. Six bytes end at 31 bits,
    // which makes 0x80000000 impossible to encode.
    const struct {
        std::uint32_t codePoint;
        int length;
    } cases[] = {{0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3}, {0x10000, 4},
                 {0x1FFFFF, 4}, {0x200000, 5}, {0x3FFFFFF, 5}, {0x4000000, 6}, {0x7FFFFFFF, 6},
                 {0x80000000, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(Utf8EncodedLength(c.codePoint), c.length) << std::hex << c.codePoint;
}

TEST_F(CharConversionTest, Utf8DecodeAndEncode)
{
    // A lone continuation byte is no error here: 0x85 comes back as its own value.
    const struct {
        QByteArray bytes;
        std::uint32_t codePoint;
    } decodes[] = {{"A", 0x41}, {"\xC3\xA9", 0xE9}, {"\xE2\x82\xAC", 0x20AC}, {"\x85", 0x85},
                   {"\xF0\x9F\x98\x80", 0x1F600}};
    for (const auto& c : decodes)
        EXPECT_EQ(Utf8Decode(reinterpret_cast<const unsigned char*>(c.bytes.constData())), c.codePoint);

    // The input is one UTF-16 unit, so half of a surrogate pair is encoded like any other unit.
    // 0xD83D splits into the bits 1101, 100000 and 111101, which give ED A0 BD.
    const struct {
        char16_t unit;
        QByteArray bytes;
    } encodes[] = {{u'A', "A"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0xD83D, "\xED\xA0\xBD"}};
    for (const auto& c : encodes) {
        unsigned char out[4] = {};
        // The call moves p past what it wrote, while out stays at the start, so p - out must equal
        // the returned length.
        unsigned char* p = out;
        EXPECT_EQ(Utf8EncodeAdvance(c.unit, p), c.bytes.size());
        EXPECT_EQ(p - out, c.bytes.size());
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), c.bytes.size()), c.bytes);
    }
}

TEST_F(CharConversionTest, Ucs2ToUtf8CountsAndStaysInsideItsOutput)
{
    const char16_t euro[] = {u'A', 0x20AC};
    EXPECT_EQ(CountUtf8BytesOfUcs2(euro, 2), 4);
    const char16_t pair[] = {0xD83D, 0xDE00};
    EXPECT_EQ(CountUtf8BytesOfUcs2(pair, 2), 6);   // each half on its own

    const QString text = QString::fromUtf8("abcdefgh\xC3\xA9\xE2\x82\xAC");   // 8 + 2 + 3 bytes
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    // Without an output the call just counts: 8 + 2 + 3 = 13 bytes.
    EXPECT_EQ(Ucs2ToUtf8Bytes(units, text.size(), nullptr, 0), 13);
    // The euro sign takes bytes 10 to 12 and the accented letter bytes 8 and 9. Rooms 12, 11 and 9
    // therefore end inside a character, and the part that fits is still written, so the result
    // equals the room each time. The '#' filling shows that nothing lands beyond it.
    for (qint64 room : {13, 12, 11, 10, 9, 3}) {
        SCOPED_TRACE(room);
        QByteArray out(16, '#');
        const qint64 written = Ucs2ToUtf8Bytes(units, text.size(), reinterpret_cast<unsigned char*>(out.data()), room);
        EXPECT_EQ(written, room);
        EXPECT_EQ(out.left(written), text.toUtf8().left(room));
        EXPECT_EQ(out.mid(room), QByteArray(16 - room, '#'));
    }
}

TEST_F(CharConversionTest, SingleCharacters)
{
    bool lossy = false;
    EXPECT_EQ(CodePointToString(0x20AC, lossy), QString(QChar(0x20AC)));
    EXPECT_FALSE(lossy);
    // A code point above U+FFFF becomes "?" and is reported as lossy; it is not turned into a
    // surrogate pair.
    EXPECT_EQ(CodePointToString(0x1F600, lossy), QStringLiteral("?"));
    EXPECT_TRUE(lossy);

    EXPECT_EQ(ByteToWideChar('a', 1252), u'a');
    EXPECT_EQ(ByteToWideChar(0x80, 1252), char16_t(0x20AC));
    EXPECT_EQ(ByteToWideChar(0x81, 1252), char16_t(0x81));   // undefined in 1252: kept as is
    // The flag is still true from the code point above. It must be cleared, or the next check
    // would pass even if ByteToWideChar never set it.
    lossy = false;
    EXPECT_EQ(ByteToWideChar(0xE9, plat::kCpUtf8, &lossy), u'?');
    EXPECT_TRUE(lossy);

    // The same two bytes read three ways: low byte first gives 0x2041, high byte first 0x4120, and
    // 8-bit text uses the first byte alone.
    const unsigned char bytes[] = {0x41, 0x20};
    EXPECT_EQ(GetCharAt(bytes, kEncodingUcs2LE, 0), char16_t(0x2041));
    EXPECT_EQ(GetCharAt(bytes, kEncodingUcs2BE, 0), char16_t(0x4120));
    EXPECT_EQ(GetCharAt(bytes, kEncoding8Bit, 1252), u'A');
}

TEST_F(CharConversionTest, MultiByteToString)
{
    bool lossy = false;
    EXPECT_EQ(MultiByteToString("", 0, 1252, &lossy), QString());   // not "?"
    EXPECT_EQ(MultiByteToString("\xC0\xE0", 2, 1251, &lossy), QString::fromUtf8("\xD0\x90\xD0\xB0"));
    EXPECT_FALSE(lossy);
    // A code page that cannot be used gives one "?" for the whole input, not one for each of the
    // three bytes.
    EXPECT_EQ(MultiByteToString("abc", 3, 99999, &lossy), QStringLiteral("?"));
    EXPECT_TRUE(lossy);
}

TEST_F(CharConversionTest, EncodingMarks)
{
    const struct {
        int encoding;
        QByteArray mark;
    } cases[] = {{0, {}}, {1, "\xFF\xFE"}, {2, "\xFE\xFF"}, {3, "\xEF\xBB\xBF"}, {9, {}}};
    for (const auto& c : cases) {
        unsigned char out[3] = {};
        EXPECT_EQ(PutEncodingMark(out, c.encoding), c.mark.size());
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), c.mark.size()), c.mark);
    }
}

TEST_F(CharConversionTest, SpecialCodePagesResolveToTheAnsiCodePage)
{
    plat::setSystemAnsiCodePage(1253);
    for (int special : {0, 1, 3})
        EXPECT_EQ(ResolveCodePage(special), 1253) << special;
    EXPECT_EQ(ResolveCodePage(1252), 1252);
    // Both sides are resolved before they are compared: 0 becomes 1253 and so equals 1253, and 3
    // and 0 both end at 1253.
    EXPECT_TRUE(IsSameCodePage(0, 1253));
    EXPECT_TRUE(IsSameCodePage(3, 0));
    EXPECT_FALSE(IsSameCodePage(0, 1252));
}

TEST_F(CharConversionTest, ConvertTextBetweenEncodings)
{
    const QByteArray euroLE("\xAC\x20", 2);
    // Rows with a NUL byte give QByteArray a length, since a plain literal would end at the NUL.
    // The copy between equal code pages keeps 0x81, which 1252 leaves undefined, and is not lossy
    // because no character is looked up.
    const struct {
        const char* why;
        int from, fromCp;
        QByteArray bytes;
        int to, toCp;
        QByteArray expected;
        bool lossy;
    } cases[] = {
        {"LE to BE swaps", 1, 0, QByteArray("A\0", 2), 2, 0, QByteArray("\0A", 2), false},
        {"BE to LE swaps", 2, 0, QByteArray("\0A\x20\xAC", 4), 1, 0, QByteArray("A\0", 2) + euroLE, false},
        {"same 8-bit code page copies", 0, 1252, "\x81\x80", 0, 1252, "\x81\x80", false},
        {"LE to 1252", 1, 0, euroLE, 0, 1252, "\x80", false},
        {"LE to a code page that lacks the character", 1, 0, euroLE, 0, 28591, "?", true},
        {"LE to UTF-8", 1, 0, euroLE, 3, 0, "\xE2\x82\xAC", false},
        {"UTF-8 to LE", 3, 0, "\xE2\x82\xAC", 1, 0, euroLE, false},
        {"1252 to LE", 0, 1252, "\x80", 1, 0, euroLE, false},
        {"1251 to UTF-8 through UCS-2", 0, 1251, "\xC0", 3, 0, "\xD0\x90", false},
        {"UTF-8 to 1252 through UCS-2", 3, 0, "\xC3\xA9", 0, 1252, "\xE9", false},
        {"1252 to 1251 through UCS-2", 0, 1252, "\xE9", 0, 1251, "?", true},
        {"BE to UTF-8 through UCS-2", 2, 0, "\x20\xAC", 3, 0, "\xE2\x82\xAC", false},
        {"UTF-8 to BE through UCS-2", 3, 0, "\xE2\x82\xAC", 2, 0, "\x20\xAC", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        bool lossy = false;
        EXPECT_EQ(convert(c.from, c.fromCp, c.bytes, c.to, c.toCp, &lossy), c.expected);
        EXPECT_EQ(lossy, c.lossy);
    }
}

TEST_F(CharConversionTest, ConvertTextRefusesUnknownEncodings)
{
    // An unknown number is refused on the source side as well as on the target side.
    ConversionBuffer buffer;
    EXPECT_FALSE(ConvertText(9, 0, "a", 1, 3, 0, buffer));
    EXPECT_FALSE(ConvertText(3, 0, "a", 1, -1, 0, buffer));
}

TEST_F(CharConversionTest, BufferGrowsToExactlyTheSizeNeeded)
{
    ConversionBuffer buffer(128);
    EXPECT_EQ(buffer.capacity(), 128);
    // 300 bytes become 600 in UCS-2. Doubling from 128 would pass 600 and stop at 1024, so a
    // capacity of 600 shows growth to the exact need.
    const QByteArray text(300, 'x');
    ASSERT_TRUE(ConvertText(0, 1252, text.constData(), text.size(), 1, 0, buffer));
    EXPECT_EQ(buffer.used(), 600);
    EXPECT_EQ(buffer.capacity(), 600);
    ASSERT_TRUE(ConvertText(0, 1252, "ab", 2, 1, 0, buffer));
    EXPECT_EQ(buffer.used(), 4);
    EXPECT_EQ(buffer.capacity(), 600);   // reused, not shrunk
}

} // namespace
