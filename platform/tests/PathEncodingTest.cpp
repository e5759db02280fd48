/*
 * Checks that a file name made of arbitrary bytes survives the way into a QString and back.
 * decodePath must turn valid UTF-8 into ordinary characters and every byte outside a valid
 * sequence into one lone low surrogate, 0xDC00 plus the byte; encodePath must reverse that
 * exactly. Tables fix chosen cases in both directions, while exhaustive and random byte strings go
 * through expectRoundTrip, which uses escapedBytes to tell escapes from other lone surrogates. The
 * last tests cover the display form, file URLs and program arguments, with expected values stated
 * through the same mapping.
 */
#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A text of UTF-16 code codeUnits, for writing escapes and surrogates as they are.
QString codeUnits(std::initializer_list<char16_t> list)
{
    // Each unit is appended unchecked, so a lone 0xD800 goes in as it stands; QString::fromUtf8
    // would never yield one.
    QString text;
    for (char16_t u : list)
        text.append(QChar(u));
    return text;
}

// Counts the escaped bytes of a decoded text; -1 when it holds another lone surrogate.
int escapedBytes(const QString& text)
{
    int escapes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high and a low surrogate together are one character beyond the BMP, so both units are
        // passed over. Without this the low half could count as an escape: U+10080 is 0xD800
        // 0xDC80, and its second unit lies in the escape range.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // Bytes below 0x80 are ASCII and never need an escape, so the range starts at 0xDC80; byte
        // 0xFE gives 0xDCFE.
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            ++escapes;
        else if (c.isSurrogate())
            return -1;
    }
    return escapes;
}

// A failed ASSERT leaves only this helper, not the calling test, so the loops go on with their
// next byte string. The bytes are reported in hex because they may not be printable.
void expectRoundTrip(const QByteArray& bytes)
{
    const QString text = plat::decodePath(bytes);
    ASSERT_EQ(plat::encodePath(text), bytes) << bytes.toHex().constData();
    ASSERT_GE(escapedBytes(text), 0) << "every unit is a whole character or an escaped byte: " << bytes.toHex().constData();
}

} // namespace

TEST(PathEncoding, TextAndBytesOfValidNamesMapBothWays)
{
    struct Case {
        QString text;
        QByteArray bytes;
        const char* why;
    };
    // A hex escape in a C++ literal takes in every hex digit after it: "\xa9j" works only because
    // j is not one. The byte literals also end at their first zero byte, so a row with a NUL would
    // need an explicit length.
    const Case cases[] = {
        {QString(), QByteArray(), "empty"},
        {QStringLiteral("/tmp/a b/c.txt"), "/tmp/a b/c.txt", "ASCII with a blank"},
        {QString::fromUtf8("/d\xc3\xa9j\xc3\xa0/\xe2\x82\xac"), "/d\xc3\xa9j\xc3\xa0/\xe2\x82\xac", "UTF-8 of two and three bytes"},
        {QString::fromUtf8("\xf0\x9f\x98\x80.txt"), "\xf0\x9f\x98\x80.txt", "a character beyond the BMP (a surrogate pair)"},
        {codeUnits({u'q', 0xFFFD}), "q\xef\xbf\xbd", "a real U+FFFD is a character like any other"},
        {codeUnits({0xDBFF, 0xDFFF}), "\xf4\x8f\xbf\xbf", "the last code point, U+10FFFF"},
        {codeUnits({0xD7FF, 0xE000}), "\xed\x9f\xbf\xee\x80\x80", "the characters on either side of the surrogates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(plat::encodePath(c.text), c.bytes);
        EXPECT_EQ(plat::decodePath(c.bytes), c.text);
    }
}

// A broken sequence gives as many escapes as it has bytes, so F0 80 80 AF becomes four units.
// Decoding must pick up again at the very next byte: in E2 E2 82 AC the first E2 becomes 0xDCE2
// and the remaining three bytes still form U+20AC.
TEST(PathEncoding, BytesThatAreNotValidUtf8DecodeOneByOneToEscapes)
{
    struct Case {
        QByteArray bytes;
        QString text;
        const char* why;
    };
    // Overlong forms must not be decoded as the character they spell. If C0 AF came out as '/',
    // encodePath would write the single byte 2F and the name would no longer be the same.
    const Case cases[] = {
        {"q\xfe", codeUnits({u'q', 0xDCFE}), "a byte that never occurs in UTF-8"},
        {"a\xe9", codeUnits({u'a', 0xDCE9}), "a Latin-1 letter"},
        {"a\xe8", codeUnits({u'a', 0xDCE8}), "another one: a different text"},
        {"\x80", codeUnits({0xDC80}), "a lone continuation byte"},
        {"\xff", codeUnits({0xDCFF}), "the highest byte"},
        {"\xc0\xaf", codeUnits({0xDCC0, 0xDCAF}), "an overlong form of '/'"},
        {"\xc1\xbf", codeUnits({0xDCC1, 0xDCBF}), "an overlong two-byte form"},
        {"\xe0\x80\xaf", codeUnits({0xDCE0, 0xDC80, 0xDCAF}), "an overlong three-byte form"},
        {"\xf0\x80\x80\xaf", codeUnits({0xDCF0, 0xDC80, 0xDC80, 0xDCAF}), "an overlong four-byte form"},
        {"\xed\xa0\x80", codeUnits({0xDCED, 0xDCA0, 0xDC80}), "an encoded high surrogate"},
        {"\xed\xbf\xbf", codeUnits({0xDCED, 0xDCBF, 0xDCBF}), "an encoded low surrogate"},
        {"\xf4\x90\x80\x80", codeUnits({0xDCF4, 0xDC90, 0xDC80, 0xDC80}), "above U+10FFFF"},
        {"\xf5\x80\x80\x80", codeUnits({0xDCF5, 0xDC80, 0xDC80, 0xDC80}), "a lead byte past the range"},
        {"\xe2\x82", codeUnits({0xDCE2, 0xDC82}), "a sequence cut off at the end"},
        {"\xe2\x82/x", codeUnits({0xDCE2, 0xDC82, u'/', u'x'}), "a sequence cut off by an ASCII byte"},
        {"\xe2\xe2\x82\xac", codeUnits({0xDCE2, 0x20AC}), "a broken lead before a whole sequence"},
        {"\xf0\x9f\x98", codeUnits({0xDCF0, 0xDC9F, 0xDC98}), "a four-byte sequence cut off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(plat::decodePath(c.bytes), c.text);
        EXPECT_EQ(plat::encodePath(c.text), c.bytes);
    }
}

TEST(PathEncoding, EveryShortByteStringComesBackExactly)
{
    // All 256 single bytes and all 65536 pairs are tried, the zero byte included.
    for (int a = 0; a < 256; ++a) {
        expectRoundTrip(QByteArray(1, char(a)));
        for (int b = 0; b < 256; ++b)
            {
            const char pair[] = {char(a), char(b)};
            // The length is given because the pair may hold a zero byte, at which a plain C string
            // would end.
            expectRoundTrip(QByteArray(pair, 2));
        }
    }
    // Longer strings over the bytes where the rules have their edges.
    const unsigned char edges[] = {0x00, 0x2F, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                   0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF};
    // The 25 edge values in four places make 390625 strings. They include the limits of
    // continuation bytes (80 and BF), the narrower limits after E0, ED, F0 and F4 (A0, 9F, 90,
    // 8F), and the lead bytes on both sides of the valid ranges.
    for (unsigned char a : edges)
        for (unsigned char b : edges)
            for (unsigned char c : edges)
                for (unsigned char d : edges) {
                    const char four[] = {char(a), char(b), char(c), char(d)};
                    expectRoundTrip(QByteArray(four, 4));
                }
}

TEST(PathEncoding, OneNonAsciiUnitAnywhereInAnAsciiPathIsConverted)
{
    // ASCII paths take a shortcut; a single unit past ASCII, wherever it stands, must not.
    struct Case {
        QString unit;
        QByteArray bytes;
        const char* why;
    };
    const Case cases[] = {
        {QString::fromUtf8("\xc3\xa9"), "\xc3\xa9", "two-byte UTF-8"},
        {QString::fromUtf8("\xe2\x82\xac"), "\xe2\x82\xac", "three-byte UTF-8"},
        {codeUnits({0xDCFE}), "\xfe", "an escaped byte"},
        {codeUnits({0x7F}), "\x7f", "the last ASCII unit, for the edge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Every length up to 40 is combined with every position of the unit, 861 texts for each
        // case, so a check that works in blocks is met at the start, middle, end and remainder of
        // a block. Length 3 with at 1 gives a, the unit, b, b.
        for (int length = 0; length <= 40; ++length) {
            for (int at = 0; at <= length; ++at) {
                const QString text = QString(at, u'a') + c.unit + QString(length - at, u'b');
                const QByteArray bytes = QByteArray(at, 'a') + c.bytes + QByteArray(length - at, 'b');
                ASSERT_EQ(plat::encodePath(text), bytes) << length << " " << at;
                ASSERT_EQ(plat::decodePath(bytes), text) << length << " " << at;
            }
        }
    }
    // The twenty ASCII units come first so that the result must be empty as a whole and not the
    // part converted before the surrogate.
    const QString lone = QString(20, u'a') + codeUnits({0xD800});
    EXPECT_TRUE(plat::encodePath(lone).isEmpty()) << "a lone surrogate after ASCII still names no file";
}

TEST(PathEncoding, RandomByteStringsComeBackExactlyAndValidOnesDecodeAsUtf8)
{
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may give other numbers with another one.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(0, 40), byte(0, 255), kind(0, 9);
    std::uniform_int_distribution<char32_t> codePoint(0x80, 0x10FFFF);
    for (int round = 0; round < 20000; ++round) {
        // Mostly whole characters of every length, with a stray byte now and then.
        QByteArray bytes;
        const int n = length(random);
        for (int i = 0; i < n; ++i) {
            // One item in ten is a raw byte, three in ten are ASCII and the rest are whole
            // characters. A drawn code point between 0xD800 and 0xDFFF is no character and has no
            // UTF-8 form, so it is replaced by a raw byte unless ASCII was chosen first.
            const int k = kind(random);
            char32_t c = codePoint(random);
            if (k == 0 || (c >= 0xD800 && c <= 0xDFFF))
                bytes.append(char(byte(random)));
            else if (k < 4)
                bytes.append(char(byte(random) & 0x7F));
            else
                bytes.append(QString::fromUcs4(&c, 1).toUtf8());
        }
        expectRoundTrip(bytes);
        const QString text = plat::decodePath(bytes);
        // fromUtf8 puts U+FFFD in place of bytes it cannot decode, so invalid input does not come
        // back the same: FE returns as EF BF BD.
        const bool valid = QString::fromUtf8(bytes).toUtf8() == bytes;
        ASSERT_EQ(escapedBytes(text) > 0, !valid) << bytes.toHex().constData();
        // Where the bytes are valid UTF-8 the text is what UTF-8 says.
        if (valid) {
            ASSERT_EQ(text, QString::fromUtf8(bytes)) << bytes.toHex().constData();
        }
    }
}

// An empty result is how encodePath refuses a text. The escapes cover 0xDC80 to 0xDCFF only, so
// the rows with 0xDC7F and 0xDD00 stand directly outside both ends.
TEST(PathEncoding, OtherLoneSurrogatesNameNoFile)
{
    struct Case {
        QString text;
        const char* why;
    };
    const Case cases[] = {
        {codeUnits({u'/', u't', 0xD800}), "a high surrogate at the end"},
        {codeUnits({0xD83D, u'x'}), "a high surrogate before another character"},
        {codeUnits({u'a', 0xDC7F}), "a low surrogate below the escapes"},
        {codeUnits({u'a', 0xDD00}), "a low surrogate above the escapes"},
        {codeUnits({0xDFFF}), "the last low surrogate alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(plat::encodePath(c.text).isEmpty()) << "never the bytes of some other name";
    }
}

TEST(PathEncoding, DisplayShowsEscapedBytesAsHex)
{
    struct Case {
        QString text;
        QString shown;
        const char* why;
    };
    // Only escapes are rewritten, as a backslash, an x and two upper-case digits. In the row with
    // 80 0F the second byte is ASCII, so it stays the control character it is.
    const Case cases[] = {
        {QStringLiteral("plain/a.txt"), QStringLiteral("plain/a.txt"), "nothing to show otherwise"},
        {plat::decodePath("q\xfe"), QStringLiteral("q\\xFE"), "upper-case hex digits"},
        {plat::decodePath("/d/a\xe9\x80"), QStringLiteral("/d/a\\xE9\\x80"), "each byte on its own"},
        {plat::decodePath("\x80\x0f"), QStringLiteral("\\x80\x0f"), "a low byte after an escape"},
        {QString::fromUtf8("q\xef\xbf\xbd"), QString::fromUtf8("q\xef\xbf\xbd"), "a real U+FFFD stays"},
        {QString::fromUtf8("\xf0\x9f\x98\x80"), QString::fromUtf8("\xf0\x9f\x98\x80"), "a surrogate pair stays"},
        {codeUnits({u'x', 0xD800}), codeUnits({u'x', 0xFFFD}), "another lone surrogate shows as U+FFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(plat::displayPath(c.text), c.shown);
    }
    EXPECT_NE(plat::displayPath(plat::decodePath("q\xfe")), QString::fromUtf8("q\xef\xbf\xbd"))
        << "a byte that is not UTF-8 never shows as the replacement character";
}

TEST(PathEncoding, UrlsAndArgumentsKeepTheirBytes)
{
    struct Case {
        const char* url;
        QString path;
        const char* why;
    };
    const Case cases[] = {
        {"file:///d/q%FE", plat::decodePath("/d/q\xfe"), "a byte that is not UTF-8"},
        {"file:///d/a%E9%E8", plat::decodePath("/d/a\xe9\xe8"), "two of them"},
        {"file:///d/q%EF%BF%BD", QString::fromUtf8("/d/q\xef\xbf\xbd"), "a real U+FFFD is another name"},
        {"file:///d/%C3%A9t%C3%A9", QString::fromUtf8("/d/\xc3\xa9t\xc3\xa9"), "valid UTF-8"},
        {"file:///d/a%20b", QStringLiteral("/d/a b"), "an escaped blank"},
        {"https://example.invalid/x", QString(), "no local file"},
    };
    // Percent escapes stand for bytes, which then follow the rules of decodePath: %FE must become
    // 0xDCFE, while %EF%BF%BD is a real U+FFFD. A URL that is not a local file gives an empty
    // path.
    for (const Case& c : cases)
        EXPECT_EQ(plat::localFileOfUrl(QUrl(QString::fromLatin1(c.url))), c.path) << c.why;

    // The program's own name is left out of the result, so four entries give three strings.
    const char* const argv[] = {"program", "/d/q\xfe", "-x", "/d/\xc3\xa9"};
    EXPECT_EQ(plat::decodeArguments(4, argv),
              (QStringList{plat::decodePath("/d/q\xfe"), QStringLiteral("-x"), QString::fromUtf8("/d/\xc3\xa9")}));
}
