// Hostile patterns and long lines: every search ends within its step budget, without deep
// recursion, and an exhausted budget is no match with a log line.
#include "editlib/regex/CompiledRegex.h"
#include "editlib/regex/RegexMatcher.h"

#include "Common/log/ProgramLog.h"
#include "testsupport/TempDir.h"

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

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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
    EXPECT_TRUE(ReadAll(logFile).contains("Regular expression: gave up")) << ReadAll(logFile).toStdString();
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

} // namespace
