// Hostile patterns and long lines: every search ends within its step budget, without deep
// recursion, and an exhausted budget is no match with a log line. A budget shared by the
// match calls of one search over many lines bounds them all and asks its stop check as the
// work adds up.
#include "editlib/regex/CompiledRegex.h"
#include "editlib/regex/RegexMatcher.h"

#include "Common/log/ProgramLog.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

// Sends the program log into a temporary file while it lives.
class LogToFile {
public:
    explicit LogToFile(const QString& file)
        : m_oldFile(g_szLogFile), m_oldEnabled(g_bLogEnabled)
    {
        g_szLogFile = file;
        g_bLogEnabled = true;
    }
    ~LogToFile()
    {
        g_szLogFile = m_oldFile;
        g_bLogEnabled = m_oldEnabled;
    }

private:
    QString m_oldFile;
    bool m_oldEnabled;
};

TEST(RegexBudget, HostilePatternsOnTenThousandAsEndWithinTheBudget)
{
    const QString line(10000, u'a');
    const char16_t* patterns[] = {
        u"(a*)*b", u"((a*)*)*b", u"{{a+}+}+b", u"(a?)*b", u"((a@)#)*b", u"((a|a)*)*b", u"(((a*)*)*)*$b",
    };
    for (const char16_t* pattern : patterns) {
        const auto regex = CompileRegex(QStringView(pattern));
        ASSERT_TRUE(regex);
        RegexMatch match;
        const RegexOutcome outcome = MatchRegex(*regex, line, 0, match, 1);
        EXPECT_NE(outcome, RegexOutcome::Match) << QStringView(pattern).toString().toStdString();
        EXPECT_EQ(match.start[0], -1);
        EXPECT_EQ(ExecRegex(*regex, line, 0, match, 1), 0);
    }
}

TEST(RegexBudget, ExhaustedBudgetIsNoMatchWithALogLine)
{
    testsupport::TempDir temp;
    const QString logFile = temp.file(QStringLiteral("regex.log"));
    LogToFile log(logFile);
    const auto regex = CompileRegex(u"(a*)*b");
    ASSERT_TRUE(regex);
    RegexMatch match;
    EXPECT_EQ(MatchRegex(*regex, QString(40, u'a'), 0, match, 1), RegexOutcome::BudgetExhausted);
    EXPECT_EQ(match.start[0], -1);
    EXPECT_TRUE(testsupport::readFile(logFile).contains("Regular expression: gave up")) << testsupport::readFile(logFile).toStdString();
}

TEST(RegexBudget, BudgetCountsEveryAttemptOfOneSearch)
{
    // Each attempt alone is short; together they exceed a small budget.
    const auto regex = CompileRegex(u"ab");
    ASSERT_TRUE(regex);
    const QString line = QString(200, u'a') + QStringLiteral("ab");
    RegexMatch match;
    EXPECT_EQ(MatchRegex(*regex, line, 0, match, 1, 50), RegexOutcome::BudgetExhausted);
    EXPECT_EQ(MatchRegex(*regex, line, 0, match, 1), RegexOutcome::Match);
    EXPECT_EQ(match.start[0], 200);
}

TEST(RegexBudget, BackwardSearchSharesOneBudgetAndGivesNoWrongMatch)
{
    // Every single search is cheap; a hundred of them are not. Stopping half way would report
    // an earlier "x" as the last one.
    const auto regex = CompileRegex(u"x");
    ASSERT_TRUE(regex);
    const QString line(100, u'x');
    RegexMatch match;
    EXPECT_EQ(FindLastRegexMatch(*regex, line, 100, match, 1, 50), 0);
    EXPECT_EQ(match.start[0], -1);
    ASSERT_EQ(FindLastRegexMatch(*regex, line, 100, match, 1), 1);
    EXPECT_EQ(match.start[0], 99);
}

TEST(RegexBudget, LongLinesMatchWithoutDeepRecursion)
{
    // A recursive matcher needs a stack frame per character and loop pass here.
    struct Case {
        const char16_t* pattern;
        QString line;
        int start;
        int end;
    };
    const Case cases[] = {
        {u"(a)*b", QString(200000, u'a') + u'b', 0, 200001},
        {u".*z", QString(100000, u'y') + u'z', 0, 100001},
        {u"{ab}+$", QString(100000, u'x') + QStringLiteral("ab").repeated(50000), 100000, 200000},
        {u"a.*z", u'a' + QString(5000, u'-') + u'z' + QString(5000, u'-'), 0, 5002},
    };
    for (const Case& c : cases) {
        const auto regex = CompileRegex(QStringView(c.pattern));
        ASSERT_TRUE(regex);
        RegexMatch match;
        ASSERT_EQ(MatchRegex(*regex, c.line, 0, match, 1), RegexOutcome::Match)
            << QStringView(c.pattern).toString().toStdString();
        EXPECT_EQ(match.start[0], c.start);
        EXPECT_EQ(match.end[0], c.end);
    }
}

// ---- one budget for a search over many lines ----

TEST(RegexSharedBudget, ManyCheapLinesRunOutOfOneBudget)
{
    // Each line alone is far below a call's own steps; the lines together are not.
    const auto regex = CompileRegex(u"a*b");
    ASSERT_TRUE(regex);
    const QString line(100, u'a');
    RegexStepBudget budget(100000);
    RegexMatch match;
    int searched = 0;
    while (MatchRegex(*regex, line, 0, match, 1, budget) == RegexOutcome::NoMatch)
        ++searched;
    EXPECT_TRUE(budget.GaveUp());
    EXPECT_FALSE(budget.Stopped());
    EXPECT_EQ(budget.Remaining(), 0);
    EXPECT_GT(searched, 0);
    EXPECT_LT(searched, 100) << "each line takes many steps";
    EXPECT_EQ(match.start[0], -1);
    // Once given up, every call ends at once, even on a line that matches.
    EXPECT_EQ(MatchRegex(*regex, QStringLiteral("ab"), 0, match, 1, budget), RegexOutcome::BudgetExhausted);
    RegexMatch last;
    EXPECT_EQ(FindLastRegexMatch(*regex, QStringLiteral("ab"), 2, last, 1, budget), 0);
}

TEST(RegexSharedBudget, StepsAreCountedExactlyAcrossCalls)
{
    const auto regex = CompileRegex(u"x");
    ASSERT_TRUE(regex);
    RegexStepBudget budget(1000);
    RegexMatch match;
    // One attempt of two steps (the literal and the end node).
    ASSERT_EQ(MatchRegex(*regex, QStringLiteral("x"), 0, match, 1, budget), RegexOutcome::Match);
    EXPECT_EQ(budget.Remaining(), 998);
    ASSERT_EQ(FindLastRegexMatch(*regex, QStringLiteral("xx"), 2, match, 1, budget), 1);
    EXPECT_EQ(budget.Remaining(), 994);
}

TEST(RegexSharedBudget, ACallTakesNoMoreThanItsOwnSteps)
{
    const auto regex = CompileRegex(u"(a*)*b");
    ASSERT_TRUE(regex);
    const std::int64_t total = 10LL * kRegexStepBudget;
    RegexStepBudget budget(total);
    RegexMatch match;
    EXPECT_EQ(MatchRegex(*regex, QString(40, u'a'), 0, match, 1, budget), RegexOutcome::BudgetExhausted);
    EXPECT_TRUE(budget.GaveUp()) << "the search cannot tell there is no match on that line";
    EXPECT_EQ(budget.Remaining(), total - kRegexStepBudget);
}

TEST(RegexSharedBudget, TheStopCheckIsAskedAsTheWorkAddsUpAndStops)
{
    const auto regex = CompileRegex(u"a*b");
    ASSERT_TRUE(regex);
    const QString line(100, u'a');
    struct Case {
        const char* why;
        int stopAt;            // the call of the check that says stop (0: never)
        bool passLines;        // the search also counts the characters it scans
    };
    const Case cases[] = {
        {"never stopped", 0, false},
        {"stopped at the first check", 1, false},
        {"stopped at the third check", 3, false},
        {"scanned characters bring the checks nearer", 3, true},
    };
    for (const Case& c : cases) {
        int asked = 0;
        RegexStepBudget budget(1000LL * RegexStepBudget::kCheckInterval, [&] { return ++asked == c.stopAt; });
        RegexMatch match;
        std::int64_t work = 0;
        for (int k = 0; k < 300; ++k) {
            const std::int64_t before = budget.Remaining();
            if (c.passLines && !budget.Pass(line.size()))
                break;
            if (MatchRegex(*regex, line, 0, match, 1, budget) != RegexOutcome::NoMatch)
                break;
            work += before - budget.Remaining() + (c.passLines ? line.size() : 0);
        }
        if (c.stopAt == 0) {
            EXPECT_FALSE(budget.GaveUp()) << c.why;
            EXPECT_EQ(asked, work / RegexStepBudget::kCheckInterval) << c.why;
            continue;
        }
        EXPECT_TRUE(budget.Stopped()) << c.why;
        EXPECT_TRUE(budget.GaveUp()) << c.why;
        EXPECT_EQ(asked, c.stopAt) << c.why;
        EXPECT_EQ(work / RegexStepBudget::kCheckInterval, c.stopAt - 1) << c.why;
    }
}

} // namespace
