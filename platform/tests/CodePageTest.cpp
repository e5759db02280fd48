/*
 * Checks the conversion between bytes in a numbered code page and UTF-16 text, in both directions,
 * with the lookups around it: charset names, byte order marks, the ANSI page and the choice of a
 * page for reading. Tables of cases drive many of the tests, with a trace that tells which row
 * failed. Where the lossy flag is first set to the opposite of the expected value, a conversion
 * that forgets to write it fails. The ANSI page is state of the whole process, so tests that
 * override it hold a guard, and the test of the locale runs its cases in child processes.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// Hex digits let a table hold zero bytes and invalid sequences. QByteArray::fromHex skips
// characters that are no hex digits, so a slip in a table changes the input without an error.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Appends unit by unit without looking at pairs, so that text with an unpaired surrogate such as
// 0xD800 can be written down.
QString units(std::initializer_list<char16_t> list)
{
    QString out;
    for (char16_t unit : list)
        out += QChar(unit);
    return out;
}

// Byte i has the value i, so after decoding in a single-byte page the character at index i is the
// one the page gives for byte i.
QByteArray allBytes()
{
    QByteArray bytes(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        bytes[i] = char(i);
    return bytes;
}

// Restores the locale's ANSI code page whatever a test set.
struct AnsiCodePageGuard {
    // Runs also when a failed ASSERT leaves the test early, so the tests after it in the same
    // process do not inherit the page.
    ~AnsiCodePageGuard() { plat::setSystemAnsiCodePage(0); }
};

} // namespace

// ---- single-byte code pages ----

TEST(CodePage, SingleBytePagesRoundTripEveryByte)
{
    struct Case {
        int codePage;
        uchar byte;
        char16_t expected;
        const char* why;
    };
    // Undefined bytes need a character of their own too, or the way back could not tell them
    // apart: in page 1252 the byte 0x81 gives U+0081, which no other byte of the page gives.
    const Case cases[] = {
        {1252, 0x80, 0x20AC, "euro sign"},
        {1252, 0x81, 0x0081, "undefined: control character of the same value"},
        {1252, 0x8D, 0x008D, "undefined"},
        {1252, 0x8F, 0x008F, "undefined"},
        {1252, 0x90, 0x0090, "undefined"},
        {1252, 0x9D, 0x009D, "undefined"},
        {1252, 0x9F, 0x0178, "Y with diaeresis"},
        {1250, 0x8A, 0x0160, "S with caron"},
        {1250, 0x83, 0x0083, "undefined"},
        {1251, 0xC0, 0x0410, "Cyrillic A"},
        {1251, 0x98, 0x0098, "undefined"},
        {437, 0x80, 0x00C7, "C with cedilla"},
        {437, 0x01, 0x0001, "a control character, not a glyph"},
        {28591, 0xE9, 0x00E9, "Latin-1 is the identity"},
        {28591, 0x85, 0x0085, "C1 control"},
        {874, 0x80, 0x20AC, "euro sign of the Windows table"},
        {874, 0xDB, 0x00DB, "undefined"},
        {20866, 0xC1, 0x0430, "KOI8-R a"},
        {28598, 0xAA, 0x00D7, "multiplication sign"},
        {28598, 0xD7, 0xF7D7, "undefined, and U+00D7 is taken by 0xAA: private use"},
    };
    for (const Case& c : cases) {
        // The byte is cast to int because a uchar would be printed as a character.
        SCOPED_TRACE(testing::Message() << c.codePage << " byte " << int(c.byte) << ": " << c.why);
        ASSERT_TRUE(plat::isCodePageSupported(c.codePage));
        EXPECT_TRUE(plat::isSingleByteCodePage(c.codePage));
        bool lossy = true;
        // All 256 bytes go through at once: each row checks the round trip of its whole page, and
        // the exact character for its one byte.
        const QString text = plat::toUtf16(allBytes(), c.codePage, &lossy);
        EXPECT_FALSE(lossy);
        // Stops the test here on a wrong length, since the index below may be as high as 0xE9.
        ASSERT_EQ(text.size(), 256);
        EXPECT_EQ(text.at(c.byte).unicode(), c.expected);
        lossy = true;
        EXPECT_EQ(plat::fromUtf16(text, c.codePage, &lossy), allBytes());
        EXPECT_FALSE(lossy);
    }
}

TEST(CodePage, EverySingleByteTableIsABijection)
{
    const int pages[] = {37, 437, 500, 737, 775, 850, 852, 855, 857, 858, 860, 861, 862, 863, 864,
                         865, 866, 869, 874, 1026, 1047, 1140, 1250, 1251, 1252, 1253, 1254, 1255,
                         1256, 1257, 1258, 10000, 10007, 10029, 20127, 20866, 21866, 28591, 28592,
                         28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605};
    for (int page : pages) {
        if (!plat::isSingleByteCodePage(page))
            continue;   // this C library lacks the table
        SCOPED_TRACE(page);
        bool lossyIn = true;
        bool lossyOut = true;
        // Getting all 256 bytes back proves that no two of them share a character: encoding gives
        // one byte for a character, so one of the two would come back as the other.
        const QString text = plat::toUtf16(allBytes(), page, &lossyIn);
        EXPECT_EQ(plat::fromUtf16(text, page, &lossyOut), allBytes());
        EXPECT_FALSE(lossyIn);
        EXPECT_FALSE(lossyOut);
    }
}

TEST(CodePage, CharactersAPageLacksBecomeOneQuestionMarkEach)
{
    struct Case {
        QString text;
        int codePage;
        QByteArray expected;
        bool lossy;
        const char* why;
    };
    const Case cases[] = {
        {QStringLiteral("caf\u00e9"), 1252, QByteArray("caf\xe9"), false, "in the page"},
        {QStringLiteral("a\u20acb"), 28591, QByteArray("a?b"), true, "no euro in Latin-1"},
        {QStringLiteral("\U0001F600!"), 1252, QByteArray("?!"), true, "a surrogate pair is one character"},
        {QStringLiteral("\u0416"), 1252, QByteArray("?"), true, "Cyrillic in a Western page"},
        {QStringLiteral("\u0416"), 1251, QByteArray("\xc6"), false, "Cyrillic in the Cyrillic page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        bool lossy = !c.lossy;
        EXPECT_EQ(plat::fromUtf16(c.text, c.codePage, &lossy), c.expected);
        EXPECT_EQ(lossy, c.lossy);
    }
}

// ---- UTF-8 and UTF-16 ----

TEST(CodePage, Utf8DecodingIsStrict)
{
    struct Case {
        const char* bytes;
        QString expected;
        bool lossy;
        const char* why;
    };
    const QString bad = units({0xFFFD});
    // The number of replacements follows one rule: the start of a valid character that is cut off
    // gives one, and any other bad byte gives one each. E2 82 could begin a character, so e28241
    // gives one replacement and then A. After E0 only A0 to BF may follow, so in e080af no byte
    // continues the one before it and three replacements result; ED followed by A0 and F4 followed
    // by 90 fail in the same way.
    const Case cases[] = {
        {"41", QStringLiteral("A"), false, "ASCII"},
        {"c3a9", QStringLiteral("\u00e9"), false, "two bytes"},
        {"e282ac", QStringLiteral("\u20ac"), false, "three bytes"},
        {"f09f9880", QStringLiteral("\U0001F600"), false, "four-byte emoji becomes a surrogate pair"},
        {"efbbbf41", QStringLiteral("\ufeffA"), false, "a byte order mark is kept as a character"},
        {"c0af", bad + bad, true, "overlong slash: C0 never starts a character"},
        {"e080af", bad + bad + bad, true, "overlong three-byte form"},
        {"eda080", bad + bad + bad, true, "encoded surrogate"},
        {"f4908080", bad + bad + bad + bad, true, "above U+10FFFF"},
        {"f5808080", bad + bad + bad + bad, true, "bytes above F4"},
        {"ff41", bad + QStringLiteral("A"), true, "FF is never UTF-8"},
        {"8041", bad + QStringLiteral("A"), true, "lone continuation byte"},
        {"41e282", QStringLiteral("A") + bad, true, "sequence cut off at the end: one replacement"},
        {"e28241", bad + QStringLiteral("A"), true, "cut-off sequence resynchronises on the next byte"},
        {"f09f98", bad, true, "three of four bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << ": " << c.why);
        bool lossy = !c.lossy;
        EXPECT_EQ(plat::toUtf16(hex(c.bytes), plat::kCpUtf8, &lossy), c.expected);
        EXPECT_EQ(lossy, c.lossy);
        // The validity check and the decoder must agree: bytes are valid exactly when decoding
        // them loses nothing.
        EXPECT_EQ(plat::isValidUtf8(hex(c.bytes).constData(), hex(c.bytes).size()), !c.lossy);
        // The same within runs of ASCII of every length around the eight and the thirty-two bytes
        // looked at at once.
        for (int before = 0; before <= 70; ++before) {
            // The padding is 70 bytes in total, so the case starts at each offset from 0 to 70 and
            // straddles the block edges in each way it can. A sequence cut off at its end stays
            // invalid when a b follows, so the expected answer is the same at every offset.
            const QByteArray text = QByteArray(before, 'a') + hex(c.bytes) + QByteArray(70 - before, 'b');
            EXPECT_EQ(plat::isValidUtf8(text.constData(), text.size()), !c.lossy) << before;
        }
    }
}

TEST(CodePage, TextThatIsNotUtf8IsReadInTheWesternPageWhereAnsiIsUtf8)
{
    AnsiCodePageGuard guard;
    struct Case {
        int ansi;
        int asked;
        const char* bytes;
        int expected;
        const char* why;
    };
    // The Western page is expected where three things come together: the ANSI page is UTF-8, the
    // page asked for means UTF-8 (the row asking for 3 behaves like kCpAcp), and the bytes are not
    // valid UTF-8. In the other rows the page comes back just as it was asked for, so kCpAcp stays
    // kCpAcp and is not turned into the number behind it.
    const Case cases[] = {
        {plat::kCpUtf8, plat::kCpAcp, "636166e9", plat::kCpWestern, "Latin-1 text in the ANSI page"},
        {plat::kCpUtf8, plat::kCpUtf8, "80", plat::kCpWestern, "a 1252 euro sign, UTF-8 asked for by number"},
        {plat::kCpUtf8, 3, "eda080", plat::kCpWestern, "an encoded surrogate is no UTF-8"},
        {plat::kCpUtf8, plat::kCpAcp, "636166c3a9", plat::kCpAcp, "valid UTF-8 keeps the page asked for"},
        {plat::kCpUtf8, plat::kCpAcp, "", plat::kCpAcp, "nothing to read"},
        {plat::kCpUtf8, 1251, "e9", 1251, "another page asked for"},
        {1251, plat::kCpAcp, "e9", plat::kCpAcp, "an ANSI page that is not UTF-8"},
        {1252, plat::kCpUtf8, "e9", plat::kCpUtf8, "UTF-8 asked for where ANSI is another page"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        plat::setSystemAnsiCodePage(c.ansi);
        const QByteArray bytes = hex(c.bytes);
        EXPECT_EQ(plat::codePageForReading(bytes.constData(), bytes.size(), c.asked), c.expected);
    }
}

TEST(CodePage, Utf8EncodingReplacesUnpairedSurrogates)
{
    struct Case {
        QString text;
        const char* expected;
        bool lossy;
        const char* why;
    };
    // Each unpaired surrogate becomes one byte 3f, the question mark, and its neighbours stay: A,
    // D800, B gives 41 3f 42. A proper pair is joined first, so U+1F600 gives the four bytes f0 9f
    // 98 80.
    const Case cases[] = {
        {QStringLiteral("A\u00e9\u20ac\U0001F600"), "41c3a9e282acf09f9880", false, "one to four bytes"},
        {units({u'A', 0xD800, u'B'}), "413f42", true, "lone high surrogate"},
        {units({0xDC00}), "3f", true, "lone low surrogate"},
        {units({0xD83D}), "3f", true, "high surrogate at the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        bool lossy = !c.lossy;
        EXPECT_EQ(plat::fromUtf16(c.text, plat::kCpUtf8, &lossy).toHex(), QByteArray(c.expected));
        EXPECT_EQ(lossy, c.lossy);
    }
}

// Long texts of every width of character, ASCII runs between them, as the editor saves them in
// pieces: the result must be exactly the standard encoding.
TEST(CodePage, Utf8EncodingOfLongMixedTextsIsTheStandardOne)
{
    // The seed is fixed and the C++ standard fixes the numbers std::mt19937 draws from it, so a
    // failing round can be repeated.
    std::mt19937 random(20261217);
    // The samples sit at the edges where the encoded length changes: U+07FF is the last character
    // of two bytes and U+0800 the first of three, U+FFFF the last of three and U+10000 the first
    // of four, which is also the first that takes two UTF-16 units.
    const char32_t samples[] = {U'a', U'~', U'\u00e9', U'\u07ff', U'\u0800', U'\u20ac', U'\uffff', U'\U00010000', U'\U0001F600', U'\U0010FFFF'};
    for (int round = 0; round < 50; ++round) {
        QString text;
        const int pieces = int(random() % 200);
        // A piece is a run of 0 to 39 ASCII characters and one sample. With 0 pieces the text is
        // empty, which must convert as well.
        for (int p = 0; p < pieces; ++p) {
            const int asciiRun = int(random() % 40);
            // 0x20 plus 0 to 0x5e stays within the printable characters, from the space to the
            // tilde.
            for (int a = 0; a < asciiRun; ++a)
                text += QChar(char16_t(0x20 + random() % 0x5f));
            const char32_t c = samples[random() % std::size(samples)];
            text += QString::fromUcs4(&c, 1);
        }
        bool lossy = true;
        const QByteArray encoded = plat::fromUtf16(text, plat::kCpUtf8, &lossy);
        // Qt's own encoder is the reference. The samples hold no unpaired surrogate, so nothing
        // has to be replaced and the flag must come back false.
        ASSERT_EQ(encoded, text.toUtf8()) << "round " << round;
        EXPECT_FALSE(lossy);
        EXPECT_EQ(plat::toUtf16(encoded, plat::kCpUtf8, &lossy), text);
    }
}

TEST(CodePage, Utf16BothByteOrders)
{
    bool lossy = true;
    EXPECT_EQ(plat::toUtf16(hex("4100e900"), plat::kCpUtf16LE, &lossy), QStringLiteral("A\u00e9"));
    EXPECT_FALSE(lossy);
    EXPECT_EQ(plat::toUtf16(hex("004100e9"), plat::kCpUtf16BE, &lossy), QStringLiteral("A\u00e9"));
    EXPECT_FALSE(lossy);
    // 41 00 is one whole unit, the A; the single byte 42 left over is half a unit and gives one
    // U+FFFD instead of being dropped silently.
    EXPECT_EQ(plat::toUtf16(hex("410042"), plat::kCpUtf16LE, &lossy), units({u'A', 0xFFFD}));
    EXPECT_TRUE(lossy) << "odd trailing byte";

    // UTF-16 holds any code unit, so even an unpaired surrogate goes through unchanged.
    const QString text = units({u'x', 0xD800, 0x20AC});
    // Low byte first: 0xD800 is written as 00 d8 and 0x20AC as ac 20. The flag is still true from
    // the check above, so this call has to write false itself.
    EXPECT_EQ(plat::fromUtf16(text, plat::kCpUtf16LE, &lossy), hex("780000d8ac20"));
    EXPECT_FALSE(lossy);
    EXPECT_EQ(plat::fromUtf16(text, plat::kCpUtf16BE, &lossy), hex("0078d80020ac"));
    // The flag may be left out, as in both calls here.
    EXPECT_EQ(plat::toUtf16(plat::fromUtf16(text, plat::kCpUtf16BE), plat::kCpUtf16BE), text);
}

// ---- double-byte code pages and stateful ones ----

TEST(CodePage, DoubleBytePagesConvertBothWays)
{
    struct Case {
        int codePage;
        QString text;
        const char* bytes;
    };
    // The width varies within one text: in the first row the three kanji take two bytes each
    // (93fa, 967b, 8cea), while A and the half-width kana take one (41, b1). A byte above 7F is
    // therefore not always a lead byte; in page 936 the single byte 80 is the euro sign.
    const Case cases[] = {
        {932, QStringLiteral("\u65e5\u672c\u8a9eA\uff71"), "93fa967b8cea41b1"},   // kanji, ASCII, half-width kana
        {932, QStringLiteral("\u2460"), "8740"},                                 // an extension of the Windows table
        {936, QStringLiteral("\u4e2d\u6587"), "d6d0cec4"},
        {936, QStringLiteral("\u20ac"), "80"},
        {949, QStringLiteral("\ud55c\uae00"), "c7d1b1db"},
        {950, QStringLiteral("\u4e2d\u6587"), "a4a4a4e5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        ASSERT_TRUE(plat::isCodePageSupported(c.codePage));
        EXPECT_FALSE(plat::isSingleByteCodePage(c.codePage));
        bool lossy = true;
        EXPECT_EQ(plat::fromUtf16(c.text, c.codePage, &lossy).toHex(), QByteArray(c.bytes));
        EXPECT_FALSE(lossy);
        lossy = true;
        EXPECT_EQ(plat::toUtf16(hex(c.bytes), c.codePage, &lossy), c.text);
        EXPECT_FALSE(lossy);
    }
}

TEST(CodePage, InvalidDoubleByteSequencesAreReplacedAndResynchronised)
{
    struct Case {
        int codePage;
        const char* bytes;
        QString expected;
        const char* why;
    };
    const QString bad = units({0xFFFD});
    // Only the lead byte is replaced, and the byte that cannot follow it is read again as a
    // character of its own: 81 20 41 gives a replacement, a space and A. If the second byte were
    // swallowed too, one damaged byte would take a good character with it.
    const Case cases[] = {
        {932, "812041", bad + QStringLiteral(" A"), "lead byte with a trail that cannot follow it"},
        {932, "4182", QStringLiteral("A") + bad, "lead byte at the end"},
        {936, "817f41", bad + QStringLiteral("\u007fA"), "GBK trail byte out of range"},
        {932, "93faa093fa", QStringLiteral("\u65e5") + bad + QStringLiteral("\u65e5"), "valid on both sides"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        bool lossy = false;
        EXPECT_EQ(plat::toUtf16(hex(c.bytes), c.codePage, &lossy), c.expected);
        EXPECT_TRUE(lossy);
    }

    bool lossy = false;
    // Page 932 has neither of the two characters in the middle. The emoji counts as one character
    // though it takes two code units, so there are two question marks and not three.
    EXPECT_EQ(plat::fromUtf16(QStringLiteral("a\u00e9\U0001F600b"), 932, &lossy), QByteArray("a??b"));
    EXPECT_TRUE(lossy);
}

TEST(CodePage, ReplacementKeepsTheShiftStateOfStatefulEncodings)
{
    // In ISO-2022-JP a raw "?" written while the kanji set is shifted in would turn the
    // replacement and what follows into other characters.
    bool lossy = false;
    // The character that page 50220 lacks stands between two kanji, so the replacement comes at a
    // moment when the kanji set is shifted in.
    const QByteArray bytes = plat::fromUtf16(QStringLiteral("\u65e5\u00e9\u672cA"), 50220, &lossy);
    EXPECT_TRUE(lossy);
    bool lossyBack = true;
    // Decoding the bytes again is the proof, and leaves open which escape sequences were written.
    // The question mark is an ordinary character by now, so this direction loses nothing.
    EXPECT_EQ(plat::toUtf16(bytes, 50220, &lossyBack), QStringLiteral("\u65e5?\u672cA"));
    EXPECT_FALSE(lossyBack);
}

// ---- the ANSI code page and names ----

TEST(CodePage, SetSystemAnsiCodePageOverridesAndResets)
{
    AnsiCodePageGuard guard;
    // Taken before the override, to compare with after the reset. Its value depends on the machine
    // the test runs on, so all that is asked of it is that it can be converted.
    const int fromLocale = plat::systemAnsiCodePage();
    EXPECT_TRUE(plat::isCodePageSupported(fromLocale));

    plat::setSystemAnsiCodePage(1251);
    EXPECT_EQ(plat::systemAnsiCodePage(), 1251);
    EXPECT_EQ(plat::toUtf16(QByteArray("\xc0"), plat::kCpAcp), QStringLiteral("\u0410"));
    // The override reaches kCpOem as well as kCpAcp: both read C0 as U+0410 once 1251 is set.
    EXPECT_EQ(plat::toUtf16(QByteArray("\xc0"), plat::kCpOem), QStringLiteral("\u0410"));
    EXPECT_EQ(plat::fromUtf16(QStringLiteral("\u0410"), plat::kCpAcp), QByteArray("\xc0"));

    // A page of several bytes per character can serve as the ANSI page too: c3 a9 must come out as
    // one character, not two.
    plat::setSystemAnsiCodePage(plat::kCpUtf8);
    EXPECT_EQ(plat::toUtf16(hex("c3a9"), plat::kCpAcp), QStringLiteral("\u00e9"));

    plat::setSystemAnsiCodePage(0);
    EXPECT_EQ(plat::systemAnsiCodePage(), fromLocale);
}

TEST(CodePage, AnsiCodePageFollowsTheLocaleCharset)
{
    // Each case runs in a fresh process: the locale's code page is read once per process.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* lcAll;
        int expected;
        const char* why;
    };
    // For the xx_XX names the part after the dot decides, without a trailing @euro. The C locale
    // is a case apart: glibc calls its charset ANSI_X3.4-1968, which the lookup by name in
    // CharsetNames turns into 20127, but as the ANSI page 1252 is expected.
    const Case cases[] = {
        {"C.UTF-8", 65001, "a UTF-8 locale"},
        {"C", 1252, "the C locale's ASCII names no text charset: Western default"},
        {"xx_XX.ISO-8859-15@euro", 28605, "a locale that is not installed still names its charset"},
        {"xx_XX.KOI8-R", 20866, "Cyrillic"},
        {"xx_XX.GB2312", 936, "Chinese"},
        {"xx_XX.NO-SUCH-CHARSET", 1252, "unknown charset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The block runs in the child, so the environment of the test program itself stays as it
        // is. LC_ALL outranks LC_CTYPE and LANG, and it must be set before the page is asked for
        // the first time. The child reports its verdict as the exit code; the line on stderr has
        // to match the pattern at the end and shows the page found when a case fails.
        EXPECT_EXIT(
            {
                ::setenv("LC_ALL", c.lcAll, 1);
                const int codePage = plat::systemAnsiCodePage();
                std::fprintf(stderr, "code page %d\n", codePage);
                std::exit(codePage == c.expected ? 0 : 1);
            },
            testing::ExitedWithCode(0), "code page");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(CodePage, CharsetNames)
{
    struct Case {
        const char* name;
        int codePage;
    };
    // Case and the choice of hyphen or underscore make no difference in the spellings listed. 0
    // means that no page was found: for an unknown name, an empty one, and a name of the right
    // form whose number has no page, such as CP99999.
    const Case cases[] = {
        {"UTF-8", 65001},       {"utf8", 65001},           {"ISO-8859-1", 28591},
        {"iso8859-1", 28591},   {"ISO_8859-1", 28591},     {"latin1", 28591},
        {"ISO-8859-15", 28605}, {"CP1252", 1252},          {"windows-1251", 1251},
        {"IBM850", 850},        {"SHIFT_JIS", 932},        {"sjis", 932},
        {"GBK", 936},           {"GB2312", 936},           {"BIG5", 950},
        {"EUC-KR", 51949},      {"KOI8-R", 20866},         {"ANSI_X3.4-1968", 20127},
        {"TIS-620", 874},       {"UTF-16LE", 1200},        {"no-such-charset", 0},
        {"", 0},                {"CP99999", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::codePageFromCharsetName(c.name), c.codePage) << c.name;

    EXPECT_EQ(plat::charsetNameOfCodePage(1252), QByteArray("CP1252"));
    EXPECT_EQ(plat::charsetNameOfCodePage(65001), QByteArray("UTF-8"));
    // An empty name stands for a page without one; the loop below relies on that to skip pages.
    EXPECT_EQ(plat::charsetNameOfCodePage(4242), QByteArray());

    // Every name we give back names the same code page again.
    for (int page : {437, 850, 866, 874, 932, 936, 949, 950, 1200, 1201, 1250, 1252, 1258, 10000,
                     12000, 20127, 20866, 21866, 28591, 28605, 50220, 51932, 51949, 54936, 65000, 65001}) {
        // Several names lead to one page, as latin1 and ISO-8859-1 do, so the way round starts
        // from the number: a name could come back in another spelling.
        const QByteArray name = plat::charsetNameOfCodePage(page);
        if (name.isEmpty())
            continue;   // not in this C library
        EXPECT_EQ(plat::codePageFromCharsetName(name), page) << name.constData();
    }
}

TEST(CodePage, UnsupportedCodePageSaysSo)
{
    EXPECT_FALSE(plat::isCodePageSupported(4242));
    EXPECT_FALSE(plat::isSingleByteCodePage(4242));
    bool lossy = false;
    // ASCII comes through even without a table, yet the flag is true although both letters are
    // right: it tells that the page could not be used. In the other direction the euro sign
    // becomes a question mark.
    EXPECT_EQ(plat::toUtf16(QByteArray("ab"), 4242, &lossy), QStringLiteral("ab"));
    EXPECT_TRUE(lossy);
    lossy = false;
    EXPECT_EQ(plat::fromUtf16(QStringLiteral("a\u20ac"), 4242, &lossy), QByteArray("a?"));
    EXPECT_TRUE(lossy);
}

TEST(CodePage, ByteOrderMarkAtTheStart)
{
    struct Case {
        const char* bytes;
        int codePage;
        int length;
        const char* why;
    };
    // The length is the number of bytes the mark takes, and 0 when there is none. The decoder
    // keeps a UTF-8 mark as U+FEFF, so a caller who does not want it in the text has to skip that
    // many bytes first.
    const Case cases[] = {
        {"fffe41", plat::kCpUtf16LE, 2, "UTF-16 little-endian"},
        {"feff0041", plat::kCpUtf16BE, 2, "UTF-16 big-endian"},
        {"efbbbf41", plat::kCpUtf8, 3, "UTF-8"},
        {"efbb", 0, 0, "a UTF-8 mark cut short is none"},
        {"ff", 0, 0, "one byte holds no mark"},
        {"41fffe", 0, 0, "a mark counts only at the start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QByteArray bytes = hex(c.bytes);
        // Starts at -1, which no case expects, so a call that leaves the length unwritten where
        // there is no mark fails as well.
        int length = -1;
        EXPECT_EQ(plat::byteOrderMark(bytes.constData(), bytes.size(), &length), c.codePage);
        EXPECT_EQ(length, c.length);
    }
}
