// The C parser, block for block: each case is traced by hand through the scanner's rules (the
// deferred re-colouring after a word or literal, one block per step, later blocks at one
// position deciding).
#include "ParserTestUtil.h"
#include "editlib/syntax/LineParsers.h"

#include <gtest/gtest.h>

namespace {

// One line fed to the parser with the cookie of the line before. The blocks text lists
// "position:colour" pairs in the order written, starting with the "0:3" that is there before the
// parser runs; why is printed when a check fails.
struct CCase {
    const char* why;
    quint32 cookieIn;
    std::u16string line;
    const char* blocks;
    quint32 cookieOut;
};

// In the first row the second "0:3" starts the word, "0:7" recolours it at the same position as a
// keyword, "3:11" gives the blank the operator colour and "4:3" starts the plain x. In the cookies
// 0x1 carries a line comment, 0x2 a preprocessor line, 0x4 a block comment and 0x8 a string; the
// last row sends 0x1F into an empty line and only 0x4 comes back.
const CCase kCCases[] = {
    {"keyword, operator run, plain word", 0, u"int x;", "0:3 0:3 0:7 3:11 4:3 5:11", 0},
    {"function name: blank before the parenthesis", 0, u"foo (a);", "0:3 0:3 0:8 3:11 4:11 5:3 6:11 7:11", 0},
    {"word at the line end is no function name", 0, u"a foo", "0:3 0:3 1:11 2:3", 0},
    {"block comment opened and closed in one line", 0, u"/* a */ b", "0:3 0:11 0:11 0:9 1:9 7:11 7:11 8:3", 0},
    {"slash star slash stays open", 0, u"/*/", "0:3 0:11 0:11 0:9 1:9", 0x4},
    {"slash star star slash closes", 0, u"/**/x", "0:3 0:11 0:11 0:9 1:9 4:3", 0},
    {"comment carried in from the line before ends", 0x4, u"a */ b", "0:3 0:9 4:11 4:11 5:3", 0},
    {"comment carried in stays open", 0x4, u"still", "0:3 0:9", 0x4},
    {"escaped quote stays in the string", 0, u"s = \"a\\\"b\";",
     "0:3 0:3 1:11 2:11 3:11 4:12 4:12 10:11 10:11", 0},
    {"quote after an escaped backslash ends the string", 0, u"\"\\\\\" x", "0:3 0:11 0:12 0:12 4:11 4:11 5:3", 0},
    {"open string with a final backslash continues", 0, u"\"ab\\", "0:3 0:11 0:12 0:12", 0x8},
    {"open string without a final backslash ends", 0, u"\"ab", "0:3 0:11 0:12 0:12", 0},
    {"string carried in ends at its quote", 0x8, u"c\";", "0:3 0:12 2:11 2:11", 0},
    {"preprocessor line with a line comment", 0, u"#if X // c", "0:3 0:11 0:13 0:13 6:9", 0},
    {"number sign after leading blanks", 0, u"  #x", "0:3 0:11 0:11 1:11 2:13 2:13", 0},
    {"number sign after a word is no preprocessor", 0, u"a #x", "0:3 0:3 1:11 2:11 3:3", 0},
    {"keywords get no colour on a preprocessor line", 0, u"#if int", "0:3 0:11 0:13 0:13", 0},
    {"preprocessor line continued by a final backslash", 0, u"#define A \\", "0:3 0:11 0:13 0:13", 0x2},
    {"slash star on a preprocessor line opens a comment", 0, u"#a /*", "0:3 0:11 0:13 0:13 3:9", 0x4},
    {"full stop joins digits; sign is an operator", 0, u"1.5e+3", "0:3 0:3 0:10 4:11 5:3 5:10", 0},
    {"hexadecimal needs a small x; suffixes are no number", 0, u"0x1F 0X1F 10L",
     "0:3 0:3 0:10 4:11 5:3 9:11 10:3", 0},
    {"keywords are case-sensitive", 0, u"While x", "0:3 0:3 5:11 6:3", 0},
    {"keyword while", 0, u"while x", "0:3 0:3 0:7 5:11 6:3", 0},
    {"user list", 0, u"DWORD n", "0:3 0:3 0:18 5:11 6:3", 0},
    {"quote after a word character is no literal", 0, u"don't", "0:3 0:3 3:11 4:3", 0},
    {"character literal after a parenthesis", 0, u"('a')", "0:3 0:11 0:11 1:12 1:12 4:11 4:11", 0},
    {"line comment continued by a final backslash", 0, u"// a \\", "0:3 0:11 0:11 0:9", 0x1},
    {"line comment carried in", 0x1, u"b", "0:3 0:9 0:9", 0},
    {"empty line keeps only the block comment", 0x1F, u"", "0:3", 0x4},
};

class CParser : public testing::TestWithParam<CCase> {};

// The three checks are non-fatal, so a row with wrong blocks still has both of its cookies
// checked.
TEST_P(CParser, GivesTheTracedBlocks)
{
    const CCase& c = GetParam();
    const ParsedLine parsed = RunParser(ParseCLine, c.cookieIn, c.line);
    EXPECT_EQ(BlockText(parsed.blocks), c.blocks) << c.why;
    EXPECT_EQ(parsed.cookie, c.cookieOut) << c.why;
    // Without blocks the parser skips the word step only; the cookie is the same.
    EXPECT_EQ(RunParserCookieOnly(ParseCLine, c.cookieIn, c.line), c.cookieOut) << c.why;
}

// Makes a test of its own from each row, numbered by its place in the table; inserting a row
// shifts the later numbers.
INSTANTIATE_TEST_SUITE_P(Lines, CParser, testing::ValuesIn(kCCases));

TEST(CParser, CookiesCarryAcrossLines)
{
    // A small file: a comment over three lines, then a string continued by a backslash.
    const std::u16string lines[] = {u"int a; /* one", u"two", u"three */ int b;", u"char* s = \"x\\", u"y\";"};
    const quint32 expected[] = {0x4, 0x4, 0, 0x8, 0};
    const std::string colors[] = {"kkko.oocccccc", "ccc", "ccccccccokkko.o", "kkkkoo.ooosss", "sso"};
    quint32 cookie = 0;
    for (std::size_t k = 0; k < std::size(lines); ++k) {
        const ParsedLine parsed = RunParser(ParseCLine, cookie, lines[k]);
        EXPECT_EQ(parsed.cookie, expected[k]) << "line " << k;
        EXPECT_EQ(ColorText(parsed.blocks, int(lines[k].size())), colors[k]) << "line " << k;
        // Passes on the cookie the parser returned, not the expected one, so one wrong cookie can
        // make the following lines fail too.
        cookie = parsed.cookie;
    }
}

// A cookie with all bits set and a line holding a keyword, a comment opener and a quote must still
// leave just the start block, so no state carried in passes through.
TEST(PlainParser, WritesNothingAndReturnsZero)
{
    for (const quint32 cookie : {0u, 0x4u, 0xFFFFFFFFu}) {
        const ParsedLine parsed = RunParser(ParsePlainLine, cookie, u"int x; /* \"");
        EXPECT_EQ(BlockText(parsed.blocks), "0:3");
        EXPECT_EQ(parsed.cookie, 0u);
    }
}

} // namespace
