// Patterns against lines: what matches where, with which groups, and which patterns are refused.
#include "RegexTestUtil.h"
#include "editlib/regex/CompiledRegex.h"
#include "editlib/regex/RegexMatcher.h"

#include <gtest/gtest.h>

using regextest::Describe;

namespace {

// One row of the match table. Rows fill the fields by position, so a field added or moved here
// changes the meaning of each row.
struct MatchCase {
    const char* why;
    std::u16string pattern;
    std::u16string line;
    // Offset into the whole line at which the search begins. The line is not cut there, so what
    // stands before it still counts: ^b from 1 in ab finds nothing, and the spans in the result
    // are still counted from the start of the line.
    int searchStart;
    // 1 compares literals with case, 0 without; \C and \c inside a pattern override it from there
    // on.
    int flags;
    const char* expected;   // Describe() of the first match
};

const MatchCase kMatchCases[] = {
    // The bar joins single atoms.
    {"bar between single atoms: abd", u"ab|cd", u"abd", 0, 1, "0-3"},
    {"bar between single atoms: acd", u"ab|cd", u"acd", 0, 1, "0-3"},
    {"bar between single atoms needs the d", u"ab|cd", u"ab", 0, 1, "none"},
    {"left group taken, right not captured", u"(ab)|(cd)", u"ab", 0, 1, "0-2|0-2|-"},
    {"right group taken, left not captured", u"(ab)|(cd)", u"cd", 0, 1, "0-2|-|0-2"},
    {"chain of bars offers three atoms", u"a|b|c", u"xc", 0, 1, "1-2"},
    {"operator after the bar repeats the alternation", u"a|b*", u"abbax", 0, 1, "0-4"},
    {"bar after a loop keeps the loop as its left atom", u"a*|b", u"aab", 0, 1, "0-2"},
    {"empty right branch at the end of a group", u"x(a|)y", u"xy", 0, 1, "0-2|1-1"},
    // Loops.
    {"star matches the empty text at the start", u"a*", u"bbb", 0, 1, "0-0"},
    {"plus needs one", u"a+", u"baaa", 0, 1, "1-4"},
    {"lazy star takes as few as it can", u"x@y", u"xxy", 0, 1, "0-3"},
    {"lazy plus takes only one", u"x#", u"xxx", 0, 1, "0-1"},
    {"question mark", u"colou?r", u"my color", 0, 1, "3-8"},
    {"optional group not taken", u"(a)(b)?c", u"ac", 0, 1, "0-2|0-1|-"},
    {"non-capturing group repeated", u"{ab}+", u"ababx", 0, 1, "0-4"},
    {"group under a loop keeps its first pass", u"(a|b)*c", u"abc", 0, 1, "0-3|0-1"},
    {"lazy group before a literal", u"(a@)b", u"aab", 0, 1, "0-3|0-2"},
    {"loop of an operand that can match nothing ends", u"(a?)*b", u"aab", 0, 1, "0-3|0-1"},
    {"plus of an operand that can match nothing ends", u"{a?}+b", u"b", 0, 1, "0-1"},
    {"star of a star", u"{a*}*b", u"aab", 0, 1, "0-3"},
    // Anchors and words.
    {"^ refers to the text start, not the search start", u"^b", u"ab", 1, 1, "none"},
    {"^ at the text start", u"^a", u"ab", 0, 1, "0-1"},
    {"^ only as the first node tries once", u"^a", u"ba", 0, 1, "none"},
    {"$ alone matches at the end of a line", u"$", u"abc", 0, 1, "3-3"},
    {"x*$ matches the trailing x", u"x*$", u"abx", 0, 1, "2-3"},
    {"x*$ matches empty at the end without an x", u"x*$", u"ab", 0, 1, "2-2"},
    {"$ from a search start at the end", u"$", u"ab", 2, 1, "2-2"},
    {"last word of a line", u"\\w+$", u"a b", 0, 1, "2-3"},
    {"$ in the middle of the pattern", u"a$b", u"ab", 0, 1, "none"},
    {"word start after a blank", u"<foo", u"a foo", 0, 1, "2-5"},
    {"word start at the text start", u"<foo", u"foo", 0, 1, "0-3"},
    {"word start not after a letter", u"<foo", u"afoo", 0, 1, "none"},
    {"escaped word-start sign is a literal", u"\\<foo", u"a<foo", 0, 1, "1-5"},
    {"word end before a blank", u"ab>", u"abc ab", 0, 1, "4-6"},
    {"word end at the end of the text", u"b>", u"ab", 0, 1, "1-2"},
    // Case.
    {"literal without case sensitivity", u"a", u"A", 0, 0, "0-1"},
    {"class compares exactly even without case sensitivity", u"[a-z]", u"A", 0, 0, "none"},
    {"literals by upper-case forms", u"abc", u"xABC", 0, 0, "1-4"},
    {"literals exactly with case sensitivity", u"abc", u"xABC", 0, 1, "none"},
    {"\\C switches case sensitivity on", u"\\Cabc", u"ABC", 0, 0, "none"},
    {"\\C still matches the same case", u"\\Cabc", u"abc", 0, 0, "0-3"},
    {"\\c switches case sensitivity off", u"\\cabc", u"ABC", 0, 1, "0-3"},
    {"\\C from the middle on", u"a\\Cb", u"AB", 0, 0, "none"},
    {"\\C from the middle on, before it ignored", u"a\\Cb", u"Ab", 0, 0, "0-2"},
    {"case switch undone when its branch fails", u"{\\Cab}|{ac}", u"AC", 0, 0, "0-2"},
    // Character sets and escapes.
    {"dot", u"a.c", u"xabc", 0, 1, "1-4"},
    {"negated range", u"[^a-c]", u"abcd", 0, 1, "3-4"},
    {"empty class matches nothing", u"[]", u"x]", 0, 1, "none"},
    {"negated empty class matches anything", u"[^]", u"x", 0, 1, "0-1"},
    {"class escape with a literal", u"[\\d_]+", u"a1_2", 0, 1, "1-4"},
    {"upper-case letters in a class", u"[\\U]", u"aB", 0, 1, "1-2"},
    {"leading dash is a literal", u"[-a]", u"x-", 0, 1, "1-2"},
    {"escaped closing bracket in a class", u"[\\]]", u"a]", 0, 1, "1-2"},
    {"hex escape as a range end", u"[\\x41-\\x43]+", u"xABCD", 0, 1, "1-4"},
    {"range across 255 and 256", u"[\u00fe-\u0101]+", u"a\u00fd\u00fe\u00ff\u0100\u0101\u0102", 0, 1, "2-6"},
    {"overlapping ranges above 255 join", u"[\u0400-\u0410\u0405-\u0420]+", u"\u03ff\u0400\u0415\u0420\u0421", 0, 1,
     "1-4"},
    {"touching ranges above 255 join", u"[\u0302-\u0303\u0300-\u0301]+", u"\u0300\u0301\u0302\u0303\u0304", 0, 1,
     "0-4"},
    {"a single character between ranges", u"[\u0500\u0400-\u0410\u0600-\u0610]", u"\u0411\u04ff\u0500", 0, 1, "2-3"},
    {"range up to the last code unit", u"[\u0100-\uffff]", u"a\u00ff\uffff", 0, 1, "2-3"},
    {"negated class above 255", u"[^\u4e00-\u9fa5]", u"\u4e2d\u6587x", 0, 1, "2-3"},
    {"class escapes add nothing above 255", u"[\\w]", u"\u0410a", 0, 1, "1-2"},
    {"digits", u"\\d+", u"ab123", 0, 1, "2-5"},
    {"letters or digits, not underscore", u"\\w+", u"  ab1_", 0, 1, "2-5"},
    {"white space is four characters", u"\\s", u"a\u00a0 ", 0, 1, "2-3"},
    {"non-white space", u"\\S+", u" ab ", 0, 1, "1-3"},
    {"upper-case letter", u"\\U", u"aB", 0, 1, "1-2"},
    {"lower-case letter", u"\\L+", u"ABcd", 0, 1, "2-4"},
    {"non-digit", u"\\D", u"12x", 0, 1, "2-3"},
    {"neither letter nor digit", u"\\W", u"a1-", 0, 1, "2-3"},
    {"hexadecimal escape", u"\\x41", u"zA", 0, 1, "1-2"},
    {"decimal escape", u"\\N065", u"zA", 0, 1, "1-2"},
    {"octal escape", u"\\o101", u"zA", 0, 1, "1-2"},
    {"tab escape", u"a\\tb", u"a\tb", 0, 1, "0-3"},
    {"other escaped character stands for itself", u"\\*", u"a*", 0, 1, "1-2"},
    // Groups and brackets.
    {"group closed by the end of the pattern", u"(ab", u"ab", 0, 1, "0-2|0-2"},
    {"either bracket closes either kind", u"(a}b", u"ab", 0, 1, "0-2|0-1"},
    {"closing bracket outside a group ends the pattern", u"a)b", u"ax", 0, 1, "0-1"},
    {"nested groups numbered by opening bracket", u"((a)(b))", u"ab", 0, 1, "0-2|0-2|0-1|1-2"},
    {"empty group", u"a()b", u"ab", 0, 1, "0-2|1-1"},
    {"search start skips an earlier match", u"ab", u"abab", 1, 1, "2-4"},
};

class RegexMatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatchTable, FirstMatchAndGroups)
{
    const MatchCase& c = GetParam();
    const auto regex = CompileRegex(QStringView(c.pattern));
    // A null program must end the test here, because the search below dereferences it.
    ASSERT_TRUE(regex) << c.why;
    RegexMatch match;
    const QStringView line(c.line);
    // Zero means no match; Describe then returns "none" without reading match, so its contents
    // after a failed search do not matter.
    const int found = ExecRegex(*regex, line, c.searchStart, match, c.flags);
    // The group count comes from the compiled program, so a miscounted group shows as a missing or
    // extra field: (a)(b)?c on ac must give 0-2|0-1|-, with the dash for the group not taken.
    // Describe returns a std::string, so this compares text and not pointers.
    EXPECT_EQ(Describe(found, match, regex->groupCount), c.expected) << c.why;
}

// Each row becomes a separate test named only by its index, which is why the failure message
// carries the row's own description.
INSTANTIATE_TEST_SUITE_P(Cases, RegexMatchTable, ::testing::ValuesIn(kMatchCases));

struct CompileCase {
    const char* why;
    std::u16string pattern;
    bool valid;
};

// The refused loops include those whose operand can only match nothing, such as ()* or ^+; (a?)*
// may match a character and is allowed, and ^? is allowed because ? does not repeat. The row with
// 63 brackets shows that unclosed groups are no error in themselves, so the row with 64 tests the
// count alone.
const CompileCase kCompileCases[] = {
    {"empty pattern", u"", false},
    {"star with nothing before it", u"*a", false},
    {"operator first in a group", u"a(+b)", false},
    {"operator right after a bar", u"a|*", false},
    {"backslash at the end", u"ab\\", false},
    {"unclosed class", u"[abc", false},
    {"range whose end is below its start", u"[z-a]", false},
    {"dash left open before the bracket", u"[a-]", false},
    {"class escape as a range end", u"[a-\\d]", false},
    {"hex escape with one digit", u"\\x4", false},
    {"hex escape with a wrong digit", u"\\x4g", false},
    {"decimal escape with two digits", u"\\N12", false},
    {"octal escape with an 8", u"\\o180", false},
    {"empty group under a star", u"()*", false},
    {"anchor under a plus", u"^+", false},
    {"case switch under a lazy star", u"\\C@", false},
    {"sixty-four capturing groups", std::u16string(64, u'(') , false},
    {"sixty-three capturing groups", std::u16string(63, u'(') + u"a", true},
    {"anchor made optional", u"^?a", true},
    {"empty group alone", u"()", true},
    {"star of a group holding an optional atom", u"(a?)*", true},
    {"closing bracket first", u")", true},
};

class RegexCompileTable : public ::testing::TestWithParam<CompileCase> {};

TEST_P(RegexCompileTable, ValidOrRefused)
{
    const CompileCase& c = GetParam();
    const auto regex = CompileRegex(QStringView(c.pattern));
    EXPECT_EQ(regex != nullptr, c.valid) << c.why;
    if (regex) {
        // Expected even for ) alone, which ends the pattern at once: the program still needs its
        // end node, so back() has something to return.
        EXPECT_EQ(regex->nodes.back().kind, RegexEnd) << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RegexCompileTable, ::testing::ValuesIn(kCompileCases));

// The program laid out for each operator, by node kind.
TEST(RegexProgram, OperatorShapes)
{
    struct Shape {
        std::u16string pattern;
        // Plain ints, because the expected lists mix named kinds, flag combinations and bare
        // numbers.
        std::vector<int> kinds;
    };
    // A loop node's kind combines flags with the operator's own character. The lazy @ lacks
    // RegexGreedy, and ? and | carry RegexLoopFlag too although they do not repeat.
    const int loopStar = RegexLoopFlag | RegexGreedy | '*';
    const int loopPlus = RegexLoopFlag | RegexGreedy | '+';
    const int loopLazy = RegexLoopFlag | '@';
    const int loopOpt = RegexLoopFlag | RegexGreedy | '?';
    const int loopBar = RegexLoopFlag | RegexGreedy | '|';
    // Only the order and kinds of nodes are fixed here, not where jumps lead; the match table
    // covers that by its results. The + differs from * by a jump in front of the loop node, and ?
    // has no jump because there is no second pass to go back for. In the last row 0xB01 and 0xD01
    // enclose the literal of (a), 0x300 and 0x500 that of {b}.
    const Shape shapes[] = {
        {u"a*", {loopStar, RegexLiteral, RegexJump, RegexNop, RegexEnd}},
        {u"a@", {loopLazy, RegexLiteral, RegexJump, RegexNop, RegexEnd}},
        {u"a+", {RegexJump, loopPlus, RegexLiteral, RegexJump, RegexNop, RegexEnd}},
        {u"a?", {loopOpt, RegexLiteral, RegexNop, RegexEnd}},
        {u"a|b", {loopBar, RegexLiteral, RegexBranchEnd, RegexNop, RegexLiteral, RegexEnd}},
        {u"(a){b}", {0xB01, RegexLiteral, 0xD01, 0x300, RegexLiteral, 0x500, RegexEnd}},
    };
    for (const Shape& shape : shapes) {
        const auto regex = CompileRegex(QStringView(shape.pattern));
        ASSERT_TRUE(regex);
        std::vector<int> kinds;
        for (const RegexNode& node : regex->nodes)
            kinds.push_back(node.kind);
        EXPECT_EQ(kinds, shape.kinds) << QStringView(shape.pattern).toString().toStdString();
    }
}

struct LastCase {
    const char* why;
    std::u16string pattern;
    std::u16string line;
    // Exclusive bound on where a match may start; its end may lie beyond. With 4, the word at 3-5
    // in "ab cd" still counts.
    int limit;
    const char* expected;
};

// Searching goes on from the end of each match, not from the next character: in "ab cd ef" with
// limit 5 the answer is 3-5, where a search from 4 would give 4-5. After an empty match it moves
// on by one, or it would never end: a* on baa gives 0-0, then 1-3 from position 1, and position 3
// is no longer below the limit.
const LastCase kLastCases[] = {
    {"advances by the match, not the pattern", u"\\w+", u"a b", 3, "2-3"},
    {"last whole word before the limit", u"\\w+", u"ab cd ef", 5, "3-5"},
    {"a match that starts before the limit counts", u"\\w+", u"ab cd", 4, "3-5"},
    {"after an empty match goes on one further", u"a*", u"baa", 3, "1-3"},
    {"single characters", u"x", u"xx x", 4, "3-4"},
    {"limit cuts the later ones", u"x", u"xx x", 3, "1-2"},
    {"nothing before the limit", u"b", u"ab", 1, "none"},
};

class RegexLastMatchTable : public ::testing::TestWithParam<LastCase> {};

TEST_P(RegexLastMatchTable, LastMatchBeforeLimit)
{
    const LastCase& c = GetParam();
    const auto regex = CompileRegex(QStringView(c.pattern));
    ASSERT_TRUE(regex);
    RegexMatch match;
    // The match must hold the last hit that counts, whatever lies after it: "xx x" with limit 3
    // has another x at 3, but the result must stay 1-2.
    const int found = FindLastRegexMatch(*regex, QStringView(c.line), c.limit, match, 1);
    // Zero groups leaves only the whole match in the text, so these rows say nothing about groups.
    EXPECT_EQ(Describe(found, match, 0), c.expected) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Cases, RegexLastMatchTable, ::testing::ValuesIn(kLastCases));

} // namespace
