// Hostile patterns at compile time: nesting past the limit and programs past their size are
// refused without deep recursion, and a character class costs memory by what it holds.
#include "editlib/regex/CompiledRegex.h"
#include "editlib/regex/RegexMatcher.h"

#include <gtest/gtest.h>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The feature test stands in an inner #if because a compiler without __has_feature could not parse
// the call beside the defined check.
#define REGEX_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define REGEX_TEST_ASAN 1
#endif
#ifdef REGEX_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace {

/// Bytes the process holds on its heap now.
std::size_t AllocatedBytes()
{
#ifdef REGEX_TEST_ASAN
    // The sanitizer replaces malloc with its own allocator, so glibc's mallinfo2 figures would not
    // show these allocations.
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    // Blocks large enough to be mapped separately are counted in hblkhd and not in uordblks, so a
    // big node array could be missed without the sum.
    return info.uordblks + info.hblkhd;
#endif
}

struct LimitCase {
    const char* why;
    QString pattern;
    bool valid;
};

TEST(RegexLimits, NestingAndSizeWithinTheLimitsCompileAndBeyondAreRefused)
{
    const QString deepest = QString(kRegexMaxDepth, u'{') + u'a';
    // The sizes sit at a limit, one past it, or far past it, where deep recursion would exhaust
    // the stack. The half-and-half case needs an even kRegexMaxDepth: with 200 it would be 100
    // braces and 101 stars, 201 levels in all. In the size cases the end node takes the last
    // place, so kRegexMaxNodes - 1 literals just fit.
    const LimitCase cases[] = {
        {"groups nested to the limit", deepest, true},
        {"groups nested one past the limit", u'{' + deepest, false},
        {"a hundred thousand nested groups", QString(100000, u'{') + u'a', false},
        {"nested groups closed again", QString(kRegexMaxDepth, u'{') + u'a' + QString(kRegexMaxDepth, u'}') + u'b',
         true},
        {"loop operators stacked to the limit", u'a' + QString(kRegexMaxDepth, u'*'), true},
        {"a hundred thousand stacked loop operators", u'a' + QString(100000, u'+'), false},
        {"a chain of alternatives to the limit", QStringLiteral("a|").repeated(kRegexMaxDepth) + u'a', true},
        {"a hundred thousand alternatives", QStringLiteral("a|").repeated(100000) + u'a', false},
        {"loops inside groups count together", QString(kRegexMaxDepth / 2, u'{') + u'a' +
                                                   QString(kRegexMaxDepth / 2 + 1, u'*'), false},
        {"a program of the largest size", QString(kRegexMaxNodes - 1, u'a'), true},
        {"a program one node larger", QString(kRegexMaxNodes, u'a'), false},
        {"more classes than a program may have", QStringLiteral("[a]").repeated(kRegexMaxNodes), false},
    };
    for (const LimitCase& c : cases) {
        const auto regex = CompileRegex(c.pattern);
        EXPECT_EQ(regex != nullptr, c.valid) << c.why;
    }
}

TEST(RegexLimits, PatternsAtTheLimitStillMatch)
{
    struct Case {
        const char* why;
        QString pattern;
        QString line;
        int start;
        int end;
    };
    // In the chain only the last of its kRegexMaxDepth atoms is a b, so the matcher has to turn
    // down each a before it succeeds at position 1.
    const Case cases[] = {
        {"deepest groups", QString(kRegexMaxDepth, u'{') + QStringLiteral("ab"), QStringLiteral("xab"), 1, 3},
        {"stacked optional operators", u'a' + QString(kRegexMaxDepth, u'?') + u'b', QStringLiteral("xab"), 1, 3},
        {"longest chain of alternatives", QStringLiteral("a|").repeated(kRegexMaxDepth - 1) + u'b',
         QStringLiteral("xb"), 1, 2},
    };
    for (const Case& c : cases) {
        const auto regex = CompileRegex(c.pattern);
        ASSERT_TRUE(regex) << c.why;
        RegexMatch match;
        ASSERT_EQ(MatchRegex(*regex, c.line, 0, match, kRegexCaseSensitive), RegexOutcome::Match) << c.why;
        EXPECT_EQ(match.start[0], c.start) << c.why;
        EXPECT_EQ(match.end[0], c.end) << c.why;
    }
}

TEST(RegexLimits, ClassesCostWhatTheyHold)
{
    // A bitmap of every 16-bit character would be 8 KB a class.
    constexpr int kClasses = 5000;
    const char16_t* classes[] = {
        u"[a]", u"[^a-z]", u"[\\w\\s]", u"[\u4e00-\u9fa5]", u"[\u0100\u0300-\u0310\u0200\uffff]",
    };
    for (const char16_t* text : classes) {
        const QString one = QString::fromUtf16(text);
        const QString pattern = one.repeated(kClasses);
        // Taken after the pattern string is built, so that its own buffer is not charged to the
        // program.
        const std::size_t before = AllocatedBytes();
        const auto regex = CompileRegex(pattern);
        const std::size_t used = AllocatedBytes() - before;
        ASSERT_TRUE(regex) << one.toStdString();
        // An average over the whole program, nodes and spare capacity included: 5000 classes must
        // keep less than 1,280,000 bytes, where bitmaps alone would take 40,960,000.
        EXPECT_LT(used / kClasses, 256u) << one.toStdString();
    }
}

} // namespace
