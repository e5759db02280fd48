// Replacement templates expanded against a real match of a pattern.
#include "editlib/regex/CompiledRegex.h"
#include "editlib/regex/RegexMatcher.h"
#include "editlib/regex/ReplaceTemplate.h"

#include <gtest/gtest.h>

namespace {

struct TemplateCase {
    const char* why;
    std::u16string pattern;
    std::u16string line;
    std::u16string replacement;
    // 0 or -1. A group that is missing or not taken gives -1, as does a backslash at the end; a
    // malformed number still gives 0.
    int result;
    std::u16string expected;
};

const TemplateCase kTemplateCases[] = {
    {"\\u upper-cases the next character only", u"(w\\w+)", u"a word", u"\\u\\1", 0, u"Word"},
    {"\\U until \\E", u"x", u"x", u"\\Uab\\Ecd", 0, u"ABcd"},
    {"\\e ends the switches too", u"x", u"x", u"\\Lab\\eCD", 0, u"abCD"},
    {"hexadecimal", u"x", u"x", u"\\x41", 0, u"A"},
    {"decimal", u"x", u"x", u"\\d126", 0, u"~"},
    {"octal", u"x", u"x", u"\\o101", 0, u"A"},
    {"whole match and groups", u"(\\w+) (\\w+)", u"ab cd", u"\\2 \\1 [\\0]", 0, u"cd ab [ab cd]"},
    {"group texts go through the case switches", u"(\\w+) (\\w+)", u"ab cd", u"\\U\\1\\E-\\2", 0, u"AB-cd"},
    {"\\L then \\u", u"x", u"x", u"\\L\\uHELLO", 0, u"Hello"},
    {"\\U wins while both are on", u"x", u"x", u"\\U\\Lab", 0, u"AB"},
    {"\\l before \\U still lowers the next one", u"x", u"x", u"\\l\\UABC", 0, u"aBC"},
    {"\\u waits past an empty group", u"(a*)b", u"b", u"\\u\\1x", 0, u"X"},
    {"control characters", u"x", u"x", u"\\a\\b\\n\\r\\t", 0, u"\a\b\n\r\t"},
    {"escaped backslash and other characters", u"x", u"x", u"a\\\\b\\q", 0, u"a\\bq"},
    {"hexadecimal digits in either case", u"x", u"x", u"\\x4a\\x4A", 0, u"JJ"},
    {"group not taken is an error", u"(a)|(b)", u"a", u"<\\2>", -1, u""},
    {"group the pattern lacks is an error", u"(a)", u"a", u"\\3", -1, u""},
    {"backslash at the end is an error", u"x", u"x", u"abc\\", -1, u""},
    {"hex escape with one digit ends with nothing", u"x", u"x", u"ab\\x4", 0, u""},
    {"decimal escape with a wrong digit ends with nothing", u"x", u"x", u"ab\\d12z", 0, u""},
    {"octal escape with an 8 ends with nothing", u"x", u"x", u"\\o181", 0, u""},
    {"empty template", u"x", u"x", u"", 0, u""},
};

class ReplaceTemplateTable : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(ReplaceTemplateTable, Expands)
{
    const TemplateCase& c = GetParam();
    const auto regex = CompileRegex(QStringView(c.pattern));
    ASSERT_TRUE(regex);
    RegexMatch match;
    // The expansion reads the offsets in match, so it needs a search that succeeded.
    ASSERT_EQ(ExecRegex(*regex, QStringView(c.line), 0, match, 1), 1) << c.why;
    // Old content shows that out is replaced and not appended to, and that it is emptied on an
    // error as well.
    QString out = QStringLiteral("stale");
    // The match holds only offsets, so the line must be the same one that was searched.
    EXPECT_EQ(ExpandReplaceTemplate(QStringView(c.replacement), QStringView(c.line), match, out), c.result) << c.why;
    EXPECT_EQ(out, QStringView(c.expected).toString()) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceTemplateTable, ::testing::ValuesIn(kTemplateCases));

} // namespace
