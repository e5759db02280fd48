// The work a regular expression may take on a file and on a search of many files: a file is
// given up (not counted, not replaced) on a line that runs out of steps, when its lines
// together take more than the file may, and once the search has spent its allowance on files
// given up; well-behaved expressions are never given up.
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/match/EncodedTextFile.h"
#include "pellusk/core/match/MatchWork.h"
#include "pellusk/core/match/ReplaceInFile.h"

#include "MatchTestFiles.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

namespace {

using namespace pellusk;

// A back-reference and a negation keep the engine from remembering failed states: each "a"
// before the "b" doubles the ways to fail.
const QString kBackReference = QStringLiteral("{a}(\\0|a)+c");
const QString kNegation = QStringLiteral("((!b)a|a)+c");

QByteArray hostileLine(int as)
{
    return QByteArray(as, 'a') + "bc\n";
}

// Steps one hostile line takes alone.
std::int64_t stepsOfLine(const QString& pattern, int as)
{
    RegExpProgram program;
    EXPECT_EQ(RegExpParse(program, pattern, true), kRegExpOk);
    RegExpContext context;
    context.stepBudget = std::int64_t(1) << 40;
    RegExpMatch(program, QString::fromLatin1(hostileLine(as).chopped(1)), context);
    EXPECT_FALSE(context.exhausted);
    return context.stepsTaken;
}

struct Searched {
    int result = 0;
    MatchLimits limits;
};

Searched search(const QByteArray& bytes, const QString& pattern, const MatchAllowance& allowance, RunWork* run = nullptr)
{
    EncodedTextFile file;
    file.OpenBytes(bytes);
    Searched searched;
    searched.limits.allowance = allowance;
    searched.limits.run = run;
    QString lines;
    searched.result = SearchFileContent(lines, false, file, pattern, kSearchMatchCase | kSearchRegex, false, searched.limits);
    if (searched.result == kSearchGaveUp) {
        EXPECT_TRUE(lines.isEmpty());
    }
    return searched;
}

TEST(MatchWorkTest, AFileIsGivenUpOnTheFirstLineThatRunsOut)
{
    for (const QString& pattern : {kBackReference, kNegation}) {
        SCOPED_TRACE(pattern.toStdString());
        const std::int64_t line = stepsOfLine(pattern, 16);
        MatchAllowance allowance;
        allowance.lineSteps = line / 2;
        allowance.fileStepsFloor = line * 100;
        // A line that matches comes first; the second runs out; nothing after it is tried.
        const Searched searched = search("aac\n" + hostileLine(16).repeated(50) + "aac\n", pattern, allowance);
        EXPECT_EQ(searched.result, kSearchGaveUp);
        EXPECT_EQ(searched.limits.gaveUp, GiveUp::Line);
        EXPECT_EQ(searched.limits.line, 2);
        EXPECT_LE(searched.limits.steps, allowance.lineSteps + 100) << "one line's steps, not fifty";
        EXPECT_EQ(GiveUpReason(searched.limits.gaveUp, searched.limits.line),
                  "the regular expression needs more work than allowed on line 2");

        // With room for each line the same file is searched through.
        allowance.lineSteps = line * 2;
        const Searched whole = search("aac\n" + hostileLine(16).repeated(50) + "aac\n", pattern, allowance);
        EXPECT_EQ(whole.result, 2);
        EXPECT_EQ(whole.limits.gaveUp, GiveUp::None);
    }
}

TEST(MatchWorkTest, AFileIsGivenUpWhenItsLinesTogetherTakeMoreThanItMay)
{
    const std::int64_t line = stepsOfLine(kBackReference, 12);
    MatchAllowance allowance;
    allowance.lineSteps = line * 2;   // each line alone is fine
    allowance.fileStepsPerByte = 0;
    allowance.fileStepsFloor = line * 10;
    const Searched searched = search(hostileLine(12).repeated(40), kBackReference, allowance);
    EXPECT_EQ(searched.result, kSearchGaveUp);
    EXPECT_EQ(searched.limits.gaveUp, GiveUp::File);
    EXPECT_LE(searched.limits.steps, allowance.fileStepsFloor);
    EXPECT_GE(searched.limits.line, 9);
    EXPECT_LE(searched.limits.line, 11);

    // A bigger file may take more in proportion to its size.
    allowance.fileStepsPerByte = line;
    EXPECT_EQ(search(hostileLine(12).repeated(40), kBackReference, allowance).result, 0);
}

TEST(MatchWorkTest, OnceASearchHasSpentItsAllowanceEveryFileTheExpressionRunsOnIsGivenUp)
{
    const std::int64_t line = stepsOfLine(kBackReference, 16);
    MatchAllowance allowance;
    allowance.lineSteps = line / 2;
    RunWork run(line / 4);   // spent by the first file given up
    EXPECT_EQ(search(hostileLine(16), kBackReference, allowance, &run).limits.gaveUp, GiveUp::Line);
    EXPECT_TRUE(run.Spent());

    const Searched next = search("aac\n", kBackReference, allowance, &run);
    EXPECT_EQ(next.result, kSearchGaveUp);
    EXPECT_EQ(next.limits.gaveUp, GiveUp::Run);
    EXPECT_EQ(next.limits.steps, 0) << "given up at once";
    EXPECT_EQ(search("nothing here\n", kBackReference, allowance, &run).result, 0)
        << "a file without the text every match holds never runs the expression";

    // Files that are not given up spend nothing of it.
    RunWork fresh(1);
    EXPECT_EQ(search(QByteArray("aac\n").repeated(1000), kBackReference, allowance, &fresh).result, 1000);
    EXPECT_FALSE(fresh.Spent());
}

TEST(MatchWorkTest, WellBehavedExpressionsAreNeverGivenUpWithTheDefaults)
{
    const QByteArray words = QByteArray("sing a song of singing and ringing, mail me@example.com now\n").repeated(4000);
    const struct {
        const char* pattern;
        int count;
    } cases[] = {
        {"\\w+ing", 12000},
        {"{\\w+}@{\\w+}\\.com", 4000},
        {"s.*g", 4000},
        {"(a|e|i|o|u)+", 64000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Searched searched = search(words, QString::fromLatin1(c.pattern), {});
        EXPECT_EQ(searched.result, c.count);
        EXPECT_EQ(searched.limits.gaveUp, GiveUp::None);
    }
}

TEST(MatchWorkTest, AStoppedSearchIsNoGivingUp)
{
    std::atomic<bool> stop{true};
    EncodedTextFile file;
    file.OpenBytes(hostileLine(30));
    MatchLimits limits;
    limits.interrupt = &stop;
    QString lines;
    EXPECT_EQ(SearchFileContent(lines, false, file, kBackReference, kSearchMatchCase | kSearchRegex, false, limits), 0);
    EXPECT_EQ(limits.gaveUp, GiveUp::None);
}

TEST(MatchWorkTest, AReplaceGivenUpLeavesTheFileAndMakesNoBackup)
{
    matchtest::MatchFiles files;
    const QByteArray before = "aac\n" + hostileLine(40) + "ac\n";
    const QString path = files.Write("f.txt", before);
    ReplaceOptions options;
    options.backupFolder = files.Path("_$pelluskbackup");
    options.backupPath = files.Path("_$pelluskbackup/f.txt");
    QString error;
    EXPECT_EQ(ReplaceInFile(path, kBackReference, "x", kSearchMatchCase | kSearchRegex, options, &error), kReplaceGaveUp);
    EXPECT_EQ(matchtest::ReadBytes(path), before);
    EXPECT_FALSE(QFile::exists(files.Path("_$pelluskbackup")));
    EXPECT_TRUE(error.endsWith("the regular expression needs more work than allowed on line 2")) << error.toStdString();
}

} // namespace
