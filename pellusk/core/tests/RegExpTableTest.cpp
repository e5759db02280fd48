// The search program's regular expressions against lines: what matches where with which
// groups, each compile error, and the expansion of group references in a replacement.
#include "pellusk/core/regex/RegExp.h"

#include <gtest/gtest.h>

#include <string>

using namespace pellusk;

namespace {

// "none", or "start-end" of the whole match followed by "|start-end" (or "|-") per group.
std::string Describe(const RegExpContext& context, bool matched)
{
    // A failed match is told by one word and its groups are not looked at, so a row that expects
    // "none" says nothing about what the context holds afterwards.
    if (!matched)
        return "none";
    auto span = [](const RegExpSpan& s) {
        return s.IsSet() ? std::to_string(s.start) + "-" + std::to_string(s.end) : std::string("-");
    };
    std::string text = span(context.match);
    // Groups follow in the order of their opening braces, and an unset one still takes its place,
    // so the position in the text tells the group's number. For {a}|{b} on "b" the result is
    // "0-1|-|0-1": the whole match, group 0 unset, group 1.
    for (const RegExpSpan& group : context.groups)
        text += "|" + span(group);
    return text;
}

// One row of the match table: a pattern, the line it is run on, and the outcome as text. The rows
// fill the fields by position, so a new field or a changed order means going through the whole
// table.
struct MatchCase {
    const char* why;
    // Zero-terminated text: the QStringView made from the pointer stops at the terminator, so
    // neither pattern nor line can contain a NUL character. It also makes u"" an empty but
    // non-null pattern, which compiles, unlike the null QString in the error table.
    const char16_t* pattern;
    const char16_t* line;
    bool caseSensitive;
    // Index at which the search starts. The line is not cut there: ab on "abab" from 1 is reported
    // as 2-4, counted from the start of the line, and ^a on "aaa" from 1 finds nothing because ^
    // still means index 0.
    qsizetype from;
    // In the form Describe gives, with the end exclusive: 1-3 covers the characters at 1 and 2. A
    // row that matches needs one part after a bar for each brace group, whether the group took
    // part or not.
    const char* expected;
};

// Many positions follow from trying the starts from left to right and keeping the first success.
// !ab on "ab" fails at 0, where the next character is an a, and succeeds at 1, where it is not,
// which gives 1-2. {a*}ab on "aaab" first lets the group take 0-3, finds no a left for the rest,
// and gives one back: group 0-2, match 0-4.
const MatchCase kMatchCases[] = {
    // Alternation binds single elements, tighter than concatenation.
    {"ab|cd is a(b|c)d: abd", u"ab|cd", u"abd", true, 0, "0-3"},
    {"ab|cd is a(b|c)d: acd", u"ab|cd", u"acd", true, 0, "0-3"},
    {"ab|cd needs its d", u"ab|cd", u"ab", true, 0, "none"},
    {"grouped alternatives: ab", u"(ab)|(cd)", u"ab", true, 0, "0-2"},
    {"grouped alternatives: cd", u"(ab)|(cd)", u"xcd", true, 0, "1-3"},
    {"chain a|b|c offers three", u"a|b|c", u"xc", true, 0, "1-2"},
    {"left alternative first, though shorter", u"(a)|(ab)", u"ab", true, 0, "0-1"},
    {"right alternative when the rest fails after the left", u"((a)|(ab))c", u"abc", true, 0, "0-3"},
    {"repetition belongs to its alternative", u"a*|b", u"aab", true, 0, "0-2"},
    {"empty right alternative at the end", u"xa|", u"xy", true, 0, "0-1"},
    {"empty right alternative before a closing parenthesis", u"(a|)b", u"b", true, 0, "0-1"},
    {"a bar where an element is expected is a character", u"(|a)", u"x|a", true, 0, "1-3"},
    {"negation of nothing never holds", u"a!", u"a", true, 0, "none"},
    // Match groups.
    {"groups numbered by their braces", u"{a}{b}", u"ab", true, 0, "0-2|0-1|1-2"},
    {"back-reference to group 0", u"{a+}b\\0", u"aabaa", true, 0, "0-5|0-2"},
    {"back-reference needs the same text", u"{a+}b\\0", u"aabx", true, 0, "none"},
    {"nested groups", u"{a{b}c}", u"xabc", true, 0, "1-4|1-4|2-3"},
    {"group that took no part", u"{a}|{b}", u"b", true, 0, "0-1|-|0-1"},
    {"group in a loop holds its last round", u"{[ab]}*c", u"abc", true, 0, "0-3|1-2"},
    {"back-reference to a group that took no part fails", u"({a}|b)\\0", u"bb", true, 0, "none"},
    {"back-reference inside its own group never matches", u"{a\\0}", u"aa", true, 0, "none"},
    // Repetitions.
    {"star takes as many as possible", u"a*", u"aaa", true, 0, "0-3"},
    {"star matches the empty text at the start", u"a*", u"baa", true, 0, "0-0"},
    {"non-greedy star matches the empty text at the start", u"a*?", u"aaa", true, 0, "0-0"},
    {"non-greedy star extends only as needed", u"a*?b", u"aab", true, 0, "0-3"},
    {"plus needs one", u"a+", u"baaa", true, 0, "1-4"},
    {"non-greedy plus takes one", u"a+?", u"aaa", true, 0, "0-1"},
    {"question mark", u"colou?r", u"my color", true, 0, "3-8"},
    {"non-greedy question mark skips first", u"{a??}a", u"aa", true, 0, "0-1|0-0"},
    {"greedy then backtrack", u"{a*}ab", u"aaab", true, 0, "0-4|0-2"},
    {"repeated set", u"[0-9]+", u"ab123c", true, 0, "2-5"},
    // Anchors.
    {"^ab does not match cab", u"^ab", u"cab", true, 0, "none"},
    {"^ab at the start", u"^ab", u"abc", true, 0, "0-2"},
    {"^ never matches after the search start moved", u"^a", u"aaa", true, 1, "none"},
    {"ab$ matches cab", u"ab$", u"cab", true, 0, "1-3"},
    {"ab$ does not match abc", u"ab$", u"abc", true, 0, "none"},
    {"$ alone: no attempt at the end of a non-empty text", u"$", u"abc", true, 0, "none"},
    {"$ alone matches the empty text", u"$", u"", true, 0, "0-0"},
    {"$ elsewhere is a character", u"a$b", u"xa$b", true, 0, "1-4"},
    {"escaped $ at the end is a character", u"a\\$", u"a$", true, 0, "0-2"},
    {"^ elsewhere is a character", u"a^", u"a^", true, 0, "0-2"},
    {"^$ matches only the empty text", u"^$", u"", true, 0, "0-0"},
    {"search from a later position", u"ab", u"abab", true, 1, "2-4"},
    // Sets and escapes.
    {"negated set", u"[^a-c]", u"abcd", true, 0, "3-4"},
    {"set ends never match", u"a[b]", u"a", true, 0, "none"},
    {"tab in a set", u"[\\t]", u"a\tb", true, 0, "1-2"},
    {"escaped bracket in a set", u"[\\]]", u"a]", true, 0, "1-2"},
    {"dash first is a character", u"[-a]+", u"x-a-", true, 0, "1-4"},
    {"escaped character outside a set", u"a\\.b", u"axb a.b", true, 0, "4-7"},
    {"dot is any character", u"a.c", u"abc", true, 0, "0-3"},
    {"dot does not match past the end", u"ab.", u"ab", true, 0, "none"},
    {"star where no element can be is a character", u"*a", u"x*a", true, 0, "1-3"},
    {"pattern ending in a backslash ends in a backslash", u"a\\", u"xa\\", true, 0, "1-3"},
    {"closing parenthesis with nothing open ends the pattern", u"ab)zz", u"ab", true, 0, "0-2"},
    {"closing bracket with nothing open ends the pattern", u"ab]zz", u"ab", true, 0, "0-2"},
    {"closing brace with nothing open ends the pattern", u"ab}zz", u"ab", true, 0, "0-2"},
    {"empty pattern matches the empty text at the start", u"", u"abc", true, 0, "0-0"},
    // Negation.
    {"negation succeeds where its element does not match", u"!ab", u"ab", true, 0, "1-2"},
    {"negation consumes nothing", u"a!bc", u"abac", true, 0, "2-4"},
    {"negated group", u"!(ab)a.", u"abac", true, 0, "2-4"},
    {"negation leaves no group behind", u"!{x}a", u"a", true, 0, "0-1|-"},
    {"double negation is a look-ahead", u"!!bb", u"ab", true, 0, "1-2"},
    // Abbreviations.
    {"\\d+ matches a number", u"\\d+", u"x123y", true, 0, "1-4"},
    {"\\z is a number", u"\\z", u"ab42", true, 0, "2-4"},
    {"\\w is a word of letters", u"\\w", u"12abc3", true, 0, "2-5"},
    {"\\a is alphanumeric", u"\\a+", u"-a1B-", true, 0, "1-4"},
    {"\\c is a letter", u"\\c", u"1b", true, 0, "1-2"},
    {"\\h is a hex digit", u"\\h+", u"xfF09g", true, 0, "1-5"},
    {"\\b is a blank or a tab", u"a\\bb", u"a\tb", true, 0, "0-3"},
    {"\\q double quotes", u"\\q", u"say \"hi\" now", true, 0, "4-8"},
    {"\\q single quotes", u"\\q", u"say 'hi' now", true, 0, "4-8"},
    {"\\q needs the closing quote", u"\\q", u"say \"hi", true, 0, "none"},
    {"\\n takes CR LF whole", u"a\\n", u"a\r\nb", true, 0, "0-3"},
    {"\\n takes LF", u"a\\n", u"a\nb", true, 0, "0-2"},
    {"\\n takes a lone CR", u"a\\n", u"a\rb", true, 0, "0-2"},
    {"abbreviation inside a group is one element", u"{\\d}\\0", u"1233", true, 0, "2-4|2-3"},
    {"other letters are themselves", u"\\x\\y", u"xy", true, 0, "0-2"},
    // Case-insensitive mode.
    {"ABC matches xabcx at position 1", u"ABC", u"xabcx", false, 0, "1-4"},
    {"lower-case pattern matches upper-case text", u"abc", u"xABCx", false, 0, "1-4"},
    {"{a}\\0 matches aA", u"{a}\\0", u"aA", false, 0, "0-2|0-1"},
    {"case is exact in case-sensitive mode", u"ABC", u"xabcx", true, 0, "none"},
    {"only A..Z fold", u"\u00c9", u"\u00e9", false, 0, "none"},
    {"sets fold too", u"[A-C]+", u"xAbCx", false, 0, "1-4"},
    {"escapes are lower-cased with the pattern", u"\\D", u"x5", false, 0, "1-2"},
    {"abbreviation letters compare after lower-casing: \\Q is \\q", u"\\Q", u"'A'", false, 0, "0-3"},
};

// Comparing one string checks the outcome, the bounds of the match and those of the groups
// together, so a group too many or too few fails the row as well.
TEST(RegExpTableTest, MatchesAsThePartSays)
{
    for (const MatchCase& c : kMatchCases) {
        // Adds the row's reason to a failure in this round; without it, failures of different rows
        // would point at the same source line and nothing more.
        SCOPED_TRACE(c.why);
        RegExpProgram program;
        // A compile failure ends the whole test, so the rows after it are not run. With EXPECT the
        // loop would go on and match with a program that did not compile.
        ASSERT_EQ(RegExpParse(program, QStringView(c.pattern), c.caseSensitive), kRegExpOk);
        // Made anew for each row, so that groups left by an earlier pattern cannot appear in this
        // row's description.
        RegExpContext context;
        const bool matched = RegExpMatch(program, QStringView(c.line), context, c.from);
        EXPECT_EQ(Describe(context, matched), c.expected);
        // A match call also returns false when it runs out of steps or stack. This check makes
        // "none" mean that the search was finished and found nothing.
        EXPECT_FALSE(context.exhausted);
    }
}

// One pattern and the code its compile must give. The pattern is a QString because null and empty
// differ here: QString() gives kRegExpInvalidInput, while the match table compiles u"" without an
// error.
struct ErrorCase {
    const char* why;
    QString pattern;
    int expected;
};

TEST(RegExpTableTest, EachCompileError)
{
    // The rows are compiled case-sensitively. In [b-A] the b is code 98 and A is 65, so the range
    // runs backwards. The back-reference of twenty nines is larger than a 64-bit integer can hold,
    // so its number must not wrap round to a valid group. The kRegExpOk rows mark where an error
    // stops applying: {a}\0* is allowed because group 0 cannot be empty, {a*}\0* is not.
    const ErrorCase cases[] = {
        {"null pattern", QString(), kRegExpInvalidInput},
        {"brace group without its brace", QStringLiteral("{ab"), kRegExpBraceExpected},
        {"brace group closed by a parenthesis", QStringLiteral("{ab)"), kRegExpBraceExpected},
        {"parenthesis group without its parenthesis", QStringLiteral("(ab"), kRegExpParenthesisExpected},
        {"parenthesis group closed by a bracket", QStringLiteral("(a]b)"), kRegExpParenthesisExpected},
        {"set without its bracket", QStringLiteral("[ab"), kRegExpBracketExpected},
        {"negated set without its bracket", QStringLiteral("[^"), kRegExpBracketExpected},
        {"bracket alone at the end", QStringLiteral("a["), kRegExpBracketExpected},
        {"range ending at the bracket", QStringLiteral("[a-]"), kRegExpBracketExpected},
        {"range ending at the end", QStringLiteral("[a-"), kRegExpBracketExpected},
        {"escape at the end of a set", QStringLiteral("[a\\"), kRegExpBracketExpected},
        {"empty set", QStringLiteral("[]"), kRegExpEmptyRange},
        {"empty negated set", QStringLiteral("[^]"), kRegExpEmptyRange},
        {"back-reference with one group", QStringLiteral("{a}\\1"), kRegExpBadBackReference},
        {"back-reference before its group", QStringLiteral("\\0{a}"), kRegExpBadBackReference},
        {"back-reference with a huge number", QStringLiteral("{a}\\99999999999999999999"), kRegExpBadBackReference},
        {"range from z to a", QStringLiteral("[z-a]"), kRegExpInvalidRange},
        {"range checked by character code", QStringLiteral("[b-A]"), kRegExpInvalidRange},
        {"(a*)* can repeat nothing", QStringLiteral("(a*)*"), kRegExpPossiblyEmptyRepeat},
        {"plus of an optional element", QStringLiteral("(a?)+"), kRegExpPossiblyEmptyRepeat},
        {"star of a negation", QStringLiteral("!a*"), kRegExpPossiblyEmptyRepeat},
        {"non-greedy star of an empty group", QStringLiteral("()*?"), kRegExpPossiblyEmptyRepeat},
        {"$ before a star is a character", QStringLiteral("a|$*"), kRegExpOk},
        {"star of a back-reference to a group that can be empty", QStringLiteral("{a*}\\0*"), kRegExpPossiblyEmptyRepeat},
        {"star of a back-reference to a group that cannot", QStringLiteral("{a}\\0*"), kRegExpOk},
        {"question mark on an empty element is allowed", QStringLiteral("(a*)?"), kRegExpOk},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.why);
        RegExpProgram program;
        EXPECT_EQ(RegExpParse(program, c.pattern, true), c.expected);
        // The code is both returned and kept in the program; the two have to agree, on success
        // too.
        EXPECT_EQ(program.lastError, c.expected);
        if (c.expected != kRegExpOk) {
            // A failed compile leaves nothing that can be run.
            EXPECT_FALSE(program.IsCompiled());
            // Matching with a refused program has to return false. The line would suit some of
            // these patterns, such as (a*)*, so there the refusal comes from the state of the
            // program and not from the text.
            RegExpContext context;
            EXPECT_FALSE(RegExpMatch(program, u"aaaa", context));
        }
    }
}

// The texts are compared exactly, including upper and lower case, so a changed wording in the
// engine has to be changed here too.
TEST(RegExpTableTest, ErrorMessagesAreTheStringTableTexts)
{
    EXPECT_EQ(RegExpErrorText(kRegExpOutOfMemory), QStringLiteral("Out of memory"));
    EXPECT_EQ(RegExpErrorText(kRegExpBraceExpected), QStringLiteral("closing brace was expected"));
    EXPECT_EQ(RegExpErrorText(kRegExpPossiblyEmptyRepeat), QStringLiteral("A possibly empty * or + was detected"));
    EXPECT_EQ(RegExpErrorText(kRegExpInvalidInput), QStringLiteral("The input string was invalid"));
    // Walks the codes as consecutive integers from kRegExpOutOfMemory to kRegExpInvalidInput. An
    // error code added outside that range would not be covered until the bounds are changed.
    for (int code = kRegExpOutOfMemory; code <= kRegExpInvalidInput; ++code)
        EXPECT_FALSE(RegExpErrorText(code).isEmpty()) << code;
    EXPECT_TRUE(RegExpErrorText(kRegExpOk).isEmpty());
    // A number that is no code gives an empty text, the same as success. 11 has to stay outside
    // the range walked above, where an empty text is a failure.
    EXPECT_TRUE(RegExpErrorText(11).isEmpty());
    // The message wraps the bare text of the code: a heading and a line break before it, a blank
    // line and the request after it.
    EXPECT_EQ(RegExpErrorMessage(kRegExpEmptyRange),
              QStringLiteral("Search string containing regular expression is invalid:\nA range expression was "
                             "empty\n\nPlease correct it first."));
}

// One replacement with the pattern and line that supply its groups. The expected text is the
// expanded replacement alone, without the parts of the line around the match.
struct ReplaceCase {
    const char* why;
    const char16_t* pattern;
    const char16_t* line;
    const char16_t* replacement;
    const char16_t* expected;
};

TEST(RegExpTableTest, GroupReferencesInAReplacement)
{
    // In the first row \w matches "width" at 2-7 and \z matches "42" at 8-10, so \1:\0 becomes
    // "42:width". Backslashes are doubled for C++: the third row's replacement is the four
    // characters \\\0, where the first pair gives one backslash and \0 gives the group. Digits are
    // read to the end of their run, so \00 is group 0 and not group 0 followed by a zero.
    const ReplaceCase cases[] = {
        {"groups swapped", u"{\\w}={\\z}", u"x width=42;", u"\\1:\\0", u"42:width"},
        {"group used twice", u"{a+}", u"baa", u"[\\0\\0]", u"[aaaa]"},
        {"escaped backslash", u"{a}", u"a", u"\\\\\\0", u"\\a"},
        {"escaped other character", u"{a}", u"a", u"\\x", u"x"},
        {"trailing backslash stays", u"{a}", u"a", u"\\0\\", u"a\\"},
        {"group that took no part is empty", u"{a}|{b}", u"b", u"<\\0|\\1>", u"<|b>"},
        {"group number beyond the groups is empty", u"{a}", u"a", u"<\\7>", u"<>"},
        {"many digits are one number", u"{a}", u"a", u"<\\00>", u"<a>"},
        {"huge number is empty", u"{a}", u"a", u"<\\999999999999999999999>", u"<>"},
        {"groups keep the case of the line", u"{abc}", u"xAbC", u"\\0!", u"AbC!"},
        {"no references: literal", u"b", u"abc", u"$1 &", u"$1 &"},
    };
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.why);
        RegExpProgram program;
        // Compiled ignoring case, which {abc} needs to match "xAbC" at all. The expected "AbC!"
        // shows that a group is cut from the line as given, not from a lower-cased copy.
        ASSERT_EQ(RegExpParse(program, QStringView(c.pattern), false), kRegExpOk);
        RegExpContext context;
        ASSERT_TRUE(RegExpMatch(program, QStringView(c.line), context));
        // The groups are positions, so the expansion needs the very line that was matched; with
        // another line they would cut out unrelated text.
        EXPECT_EQ(RegExpExpandReplacement(QStringView(c.replacement), QStringView(c.line), context),
                  QString::fromUtf16(c.expected));
    }
}

} // namespace
