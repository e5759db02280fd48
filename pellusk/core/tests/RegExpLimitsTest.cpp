// The bounds of the regular-expression engine: patterns too large or too deep are refused
// with a code, and no pattern and no line make a match call run or grow without bound.
#include "pellusk/core/regex/RegExp.h"

#include <gtest/gtest.h>

using namespace pellusk;

namespace {

QString Nested(int depth, QStringView open, QStringView inner, QStringView close)
{
    return open.toString().repeated(depth) + inner.toString() + close.toString().repeated(depth);
}

int Compile(const QString& pattern)
{
    RegExpProgram program;
    return RegExpParse(program, pattern, true);
}

TEST(RegExpLimitsTest, NestingDepth)
{
    struct Case {
        const char* why;
        QString pattern;
        int expected;
    };
    const Case cases[] = {
        {"groups at the deepest nesting", Nested(kRegExpMaxDepth, u"(", u"a", u")"), kRegExpOk},
        {"groups one deeper", Nested(kRegExpMaxDepth + 1, u"(", u"a", u")"), kRegExpOutOfMemory},
        {"match groups one deeper", Nested(kRegExpMaxDepth + 1, u"{", u"a", u"}"), kRegExpOutOfMemory},
        {"negations one deeper", Nested(kRegExpMaxDepth + 1, u"!", u"a", u""), kRegExpOutOfMemory},
        {"far too deep, and never closed", QString(200000, u'('), kRegExpOutOfMemory},
        // The expansion of \d is a group: one level more, inside the abbreviation.
        {"abbreviation that fits", Nested(kRegExpMaxDepth - 2, u"(", u"\\d", u")"), kRegExpOk},
        {"abbreviation whose expansion is too deep", Nested(kRegExpMaxDepth - 1, u"(", u"\\d", u")"), kRegExpFatal},
        {"abbreviation that is itself too deep", Nested(kRegExpMaxDepth, u"(", u"\\d", u")"), kRegExpOutOfMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Compile(c.pattern), c.expected);
    }

    RegExpProgram program;
    ASSERT_EQ(RegExpParse(program, Nested(kRegExpMaxDepth, u"{", u"a", u"}"), true), kRegExpOk);
    RegExpContext context;
    ASSERT_TRUE(RegExpMatch(program, u"xa", context));
    EXPECT_EQ(context.groups.size(), std::size_t(kRegExpMaxDepth));
    EXPECT_EQ(context.groups.back().start, 1);
    EXPECT_EQ(context.groups.back().end, 2);
}

TEST(RegExpLimitsTest, ProgramSize)
{
    EXPECT_EQ(Compile(QString(kRegExpMaxInstructions / 2, u'a')), kRegExpOk);
    EXPECT_EQ(Compile(QString(kRegExpMaxInstructions + 1, u'a')), kRegExpOutOfMemory);
    // "a|" pairs lay out more instructions than characters; the limit holds for the layout too.
    EXPECT_EQ(Compile(QStringLiteral("a|").repeated(kRegExpMaxInstructions / 2) + u'a'), kRegExpOutOfMemory);

    // Filling the program up to an abbreviation: somewhere the expansion no longer fits, and
    // that is the abbreviation's failure (code 5), not the pattern's.
    bool sawFatal = false;
    for (int fill = kRegExpMaxInstructions - 12; fill <= kRegExpMaxInstructions; ++fill) {
        const int result = Compile(QString(fill, u'a') + QStringLiteral("\\q"));
        EXPECT_TRUE(result == kRegExpOk || result == kRegExpFatal || result == kRegExpOutOfMemory) << result;
        sawFatal = sawFatal || result == kRegExpFatal;
    }
    EXPECT_TRUE(sawFatal);
}

TEST(RegExpLimitsTest, StepBudgetEndsARunawayMatch)
{
    // Each a can be taken by either alternative: 2^40 ways to fail before giving up (the
    // negation keeps the engine from remembering failed states).
    RegExpProgram program;
    ASSERT_EQ(RegExpParse(program, u"{a|a}*!xc", true), kRegExpOk);
    const QString line = QString(40, u'a') + QStringLiteral("bc");
    RegExpContext context;
    EXPECT_FALSE(RegExpMatch(program, line, context));
    EXPECT_TRUE(context.exhausted);
    EXPECT_FALSE(context.match.IsSet());
    for (const RegExpSpan& group : context.groups)
        EXPECT_FALSE(group.IsSet());

    // The same context is fine for the next call, and a small budget is the caller's to set.
    EXPECT_TRUE(RegExpMatch(program, u"aac", context));
    EXPECT_EQ(context.match.end, 3);
    EXPECT_FALSE(context.exhausted);
    context.stepBudget = 5;
    EXPECT_FALSE(RegExpMatch(program, u"aaaaaaaac", context));
    EXPECT_TRUE(context.exhausted);
}

TEST(RegExpLimitsTest, AStopEndsAMatchCallWithinAFewThousandSteps)
{
    // With a budget that would take hours, the interrupt flag alone ends the call.
    RegExpProgram program;
    ASSERT_EQ(RegExpParse(program, u"{a|a}*!xc", true), kRegExpOk);
    const QString line = QString(60, u'a') + QStringLiteral("bc");
    RegExpContext context;
    context.stepBudget = std::int64_t(1) << 50;
    std::atomic<bool> stop{true};
    context.interrupt = &stop;
    EXPECT_FALSE(RegExpMatch(program, line, context));
    EXPECT_TRUE(context.exhausted);
    EXPECT_LE(context.stepsTaken, kRegExpInterruptSteps);

    // Not set, the flag changes nothing, and the steps are told.
    stop = false;
    EXPECT_TRUE(RegExpMatch(program, u"aac", context));
    EXPECT_FALSE(context.exhausted);
    EXPECT_GT(context.stepsTaken, 0);
}

TEST(RegExpLimitsTest, NestedRepetitionsWithoutReferencesTakeNoExponentialTime)
{
    // "\w" is itself a repetition, so "\w+" splits a word in 2^(n-1) ways; a plain
    // backtracker tries them all at each start before it gives up.
    struct Case {
        const char* why;
        const char16_t* pattern;
        bool caseSensitive;
    };
    const Case cases[] = {
        {"word abbreviation repeated", u"\\w+ing", true},
        {"the same ignoring case", u"\\w+ing", false},
        {"two ways to take each letter", u"{a|[a-z]}+ing", true},
    };
    const QString line = QStringLiteral("ing ") + QString(60, u'a') + u'!';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        RegExpProgram program;
        ASSERT_EQ(RegExpParse(program, QStringView(c.pattern), c.caseSensitive), kRegExpOk);
        RegExpContext context;
        EXPECT_FALSE(RegExpMatch(program, line, context));
        EXPECT_FALSE(context.exhausted);
        // And the same pattern still finds what is there.
        EXPECT_TRUE(RegExpMatch(program, line + QStringLiteral("sing"), context));
        EXPECT_EQ(context.match.start, line.size());
    }
}

TEST(RegExpLimitsTest, StackLimitEndsAMatchOnAHugeLine)
{
    // Every round of the loop leaves a choice and the group's old values behind: the stack
    // grows with the line, up to the limit (lowered here from its default, so that the line
    // need not be millions of characters long).
    RegExpProgram program;
    ASSERT_EQ(RegExpParse(program, u"{a}*[bc]", true), kRegExpOk);
    RegExpContext context;
    context.stackLimit = 4000;
    context.stepBudget = std::int64_t(1) << 40;
    EXPECT_FALSE(RegExpMatch(program, QString(2000, u'a'), context));
    EXPECT_TRUE(context.exhausted);
    EXPECT_LE(context.stack.size(), std::size_t(4000));
    // Under the limit the same search ends normally.
    EXPECT_FALSE(RegExpMatch(program, QString(500, u'a'), context));
    EXPECT_FALSE(context.exhausted);
    EXPECT_TRUE(RegExpMatch(program, QString(500, u'a') + u'c', context));

    // At the default limit a loop without groups on a long line matches.
    context.stackLimit = kRegExpMaxStack;
    ASSERT_EQ(RegExpParse(program, u"a*b", true), kRegExpOk);
    EXPECT_TRUE(RegExpMatch(program, QString(100000, u'a') + u'b', context));
    EXPECT_EQ(context.match.end, 100001);
}

TEST(RegExpLimitsTest, HostilePatternsNeverReadPastTheirEnd)
{
    // Each ends where the compiler is in the middle of something.
    const char16_t* patterns[] = {u"\\", u"a\\", u"[\\", u"[a-\\", u"{\\", u"!", u"a|", u"a|!", u"(|)", u"{|}",
                                  u"^", u"$", u"^$", u"[^", u"\\9", u"a**", u"a+*?", u"|", u"||", u"!!!!"};
    for (const char16_t* pattern : patterns) {
        SCOPED_TRACE(QString::fromUtf16(pattern).toStdString());
        RegExpProgram program;
        const int result = RegExpParse(program, QStringView(pattern), true);
        EXPECT_GE(result, kRegExpOk);
        EXPECT_LE(result, kRegExpInvalidInput);
        RegExpContext context;
        for (const char16_t* line : {u"", u"a", u"\\", u"a|b"}) {
            RegExpMatch(program, QStringView(line), context);
            EXPECT_FALSE(context.exhausted);
        }
    }
}

TEST(RegExpLimitsTest, StartOutsideTheLine)
{
    RegExpProgram program;
    ASSERT_EQ(RegExpParse(program, u"a*", true), kRegExpOk);
    RegExpContext context;
    EXPECT_FALSE(RegExpMatch(program, u"aa", context, -1));
    EXPECT_FALSE(RegExpMatch(program, u"aa", context, 3));
    EXPECT_FALSE(RegExpMatch(program, u"aa", context, 2));
    EXPECT_TRUE(RegExpMatch(program, u"", context, 0));

    RegExpProgram none;
    EXPECT_FALSE(RegExpMatch(none, u"aa", context));
}

} // namespace
