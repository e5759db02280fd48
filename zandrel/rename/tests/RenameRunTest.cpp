// The multiple rename run on small real trees: chains and rotations, items that keep their
// names, clashes inside the run, existing targets with the once-per-run question, backups that
// never replace one another, and undo of the whole run.
#include "zandrel/rename/RenameRun.h"

#include "zandrel/undo/UndoEngine.h"
#include "testsupport/files/FaultyDisk.h"
#include "testsupport/files/TreeSnapshot.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TreeBuilder;

// Builds a job whose rule succeeded; tests that need a failed rule or another type change those
// fields afterwards.
RenameJob RunJob(const QString& folder, const char* name, const char* newName)
{
    RenameJob job;
    job.folder = folder;
    job.name = QString::fromUtf8(name);
    job.result = RuleResult::Name(QString::fromUtf8(newName));
    return job;
}

/// file -> content of the tree, backups as "<backup>" entries.
QMap<QString, QString> Files(const QString& root)
{
    QMap<QString, QString> files;
    const TreeSnapshot snap = TakeSnapshot(root);
    for (auto it = snap.entries.cbegin(); it != snap.entries.cend(); ++it) {
        if (!it->folder)
            files.insert(it.key(), QString::fromUtf8(it->content));
    }
    // All backups share one key that grows by a plus sign for each: two backups give "++". With
    // none the key is missing, so a map without it also asserts that nothing was backed up.
    for (qsizetype i = 0; i < snap.backups.size(); ++i)
        files.insert(QStringLiteral("<backup>"), files.value(QStringLiteral("<backup>")) + QLatin1Char('+'));
    return files;
}

// Fixture with one tree, one undo engine and a log of the questions asked. A test that loops over
// cases and calls run() shares the engine and the log between them, so it must clear m_questions
// itself.
class RenameRunTest : public ::testing::Test {
protected:
    RenameRunTest() : m_tree(m_dir.path()) { m_engine.m_strRunTag = QStringLiteral("T"); }

    // The callback stands in for the user: it logs the pair as "a -> p" and returns skipExisting,
    // where true leaves the existing target alone and false lets it be replaced.
    RenameRunResult run(const QList<RenameJob>& jobs, bool skipExisting = true)
    {
        return RunMultiRename(m_engine, SIDE_LEFT, jobs, [&](const QString& name, const QString& newName) {
            m_questions << name + QStringLiteral(" -> ") + newName;
            return skipExisting;
        });
    }

    // The constructor builds m_tree from the path of m_dir, so m_dir has to be declared first.
    testsupport::TempDir m_dir;
    TreeBuilder m_tree;
    CUndoEngine m_engine;
    QStringList m_questions;
};

// Three files that take each other's names have no free place to start from: a direct rename of a
// onto b would hit B. The contents show who went where: b holds A, c holds B and a holds C.
TEST_F(RenameRunTest, RotationAndChainGoThroughTemporaryNamesAndUndoBack)
{
    m_tree.file("a", "A").file("b", "B").file("c", "C").file("d", "D");
    const TreeSnapshot start = TakeSnapshot(m_tree.root());
    const QString f = m_tree.root();
    // a -> b -> c -> a rotates; d -> e is a plain rename.
    const RenameRunResult result = run({RunJob(f, "a", "b"), RunJob(f, "b", "c"), RunJob(f, "c", "a"), RunJob(f, "d", "e")});
    EXPECT_EQ(result.report, QString());
    EXPECT_EQ(result.renamed, 4);
    EXPECT_TRUE(m_questions.isEmpty());
    EXPECT_EQ(Files(f), (QMap<QString, QString>{{"b", "A"}, {"c", "B"}, {"a", "C"}, {"e", "D"}}));
    EXPECT_EQ(result.selectPaths, (QStringList{f + "/b", f + "/c", f + "/a", f + "/e"}));

    // A run that recorded nothing gives -1, which must not reach the undo below.
    ASSERT_GE(result.undoNumber, 0);
    ASSERT_TRUE(m_engine.UndoListRecord(result.undoNumber));
    EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(f), false), QStringList());
}

// Two clashes within a run: a new name already claimed by an earlier job, and a new name held by
// an item that stays. Both jobs are held back without a question, even though the answer would
// have been to overwrite.
TEST_F(RenameRunTest, ItemsOfTheRunAreNeverOverwritten)
{
    m_tree.file("a", "A").file("b", "B").file("c", "C").file("same", "S");
    const QString f = m_tree.root();
    QList<RenameJob> jobs = {RunJob(f, "a", "x"), RunJob(f, "b", "x"),   // b would take a's new place
                             RunJob(f, "c", "same"),                  // same stays: it keeps its name
                             RunJob(f, "same", "same")};
    const RenameRunResult result = run(jobs, /*skipExisting=*/false);
    // The report does not follow the job order: the item that keeps its name comes first, and it
    // counts as skipped.
    EXPECT_EQ(result.report, QStringLiteral("same (skipped to overwrite)\n"
                                            "b (skipped to overwrite)\n"
                                            "c (skipped to overwrite)\n"));
    EXPECT_TRUE(m_questions.isEmpty());   // nothing outside the run was in the way
    EXPECT_EQ(Files(f), (QMap<QString, QString>{{"x", "A"}, {"b", "B"}, {"c", "C"}, {"same", "S"}}));
    // The preview has one text per job, in job order. Unlike the report, it shows no error for the
    // job that keeps its name.
    EXPECT_EQ(RenamePreviewResults(jobs),
              (QStringList{"x", "ERROR!!! The same filename \"x\" already exists.",
                           "ERROR!!! The file not yet renamed \"same\" already has the same filename.", "same"}));
}

// The failed rule leaves b in place, so a cannot take its name. Nothing moves, which is why the
// run has no undo number.
TEST_F(RenameRunTest, FailedRuleStopsTheChainBehindIt)
{
    m_tree.file("a", "A").file("b", "B");
    const QString f = m_tree.root();
    RenameJob b = RunJob(f, "b", "");
    // The second text is what the report puts behind the item's name: "b" and ": x not found" make
    // its first line.
    b.result = RuleResult::Failure(QStringLiteral("ERROR!!! x not found"), QStringLiteral(": x not found\n"));
    const RenameRunResult result = run({RunJob(f, "a", "b"), b});
    EXPECT_EQ(result.report, QStringLiteral("b: x not found\na (skipped to overwrite)\n"));
    EXPECT_EQ(result.renamed, 0);
    EXPECT_EQ(result.undoNumber, -1);
    EXPECT_EQ(Files(f), (QMap<QString, QString>{{"a", "A"}, {"b", "B"}}));
}

TEST_F(RenameRunTest, ClashesCompareWholePaths)
{
    m_tree.file("x/a.txt", "XA").file("y/a.doc", "YA");
    const QList<RenameJob> jobs = {RunJob(m_tree.path("x"), "a.txt", "a.new"), RunJob(m_tree.path("y"), "a.doc", "a.new")};
    EXPECT_EQ(RenamePreviewResults(jobs), (QStringList{"a.new", "a.new"}));
    const RenameRunResult result = run(jobs);
    EXPECT_EQ(result.report, QString());
    EXPECT_EQ(Files(m_tree.root()), (QMap<QString, QString>{{"x/a.new", "XA"}, {"y/a.new", "YA"}}));
}

// The question comes once, for a -> p, and its answer covers b -> q too. With skip both jobs stay;
// with overwrite P and Q go to two backups, the "++" of the expected map.
TEST_F(RenameRunTest, ExistingTargetsAskOnceAndTheAnswerHolds)
{
    const struct {
        bool skip;
        QMap<QString, QString> after;
        QString report;
    } cases[] = {
        {true, {{"a", "A"}, {"b", "B"}, {"p", "P"}, {"q", "Q"}},
         QStringLiteral("a (skipped to overwrite)\nb (skipped to overwrite)\n")},
        {false, {{"p", "A"}, {"q", "B"}, {"<backup>", "++"}}, QString()},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        TreeBuilder tree(dir.path());
        tree.file("a", "A").file("b", "B").file("p", "P").file("q", "Q");
        const TreeSnapshot start = TakeSnapshot(tree.root());
        m_questions.clear();
        const RenameRunResult result = run({RunJob(tree.root(), "a", "p"), RunJob(tree.root(), "b", "q")}, c.skip);
        // The second case uses the same engine and is asked again, so an answer lasts for one run.
        EXPECT_EQ(m_questions, QStringList{QStringLiteral("a -> p")});
        EXPECT_EQ(result.report, c.report);
        EXPECT_EQ(Files(tree.root()), c.after);
        if (result.undoNumber >= 0) {
            ASSERT_TRUE(m_engine.UndoListRecord(result.undoNumber));
            EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(tree.root()), false), QStringList());
        }
    }
}

// Both runs replace the same target x. The first backs up X and puts A there, the second backs up
// that A and puts B there, so the two backups must hold X and A.
TEST_F(RenameRunTest, BackupsOfTwoRunsNeverReplaceEachOther)
{
    m_tree.file("a", "A").file("b", "B").file("x", "X");
    const QString f = m_tree.root();
    const TreeSnapshot start = TakeSnapshot(f);
    const RenameRunResult first = run({RunJob(f, "a", "x")}, false);
    const RenameRunResult second = run({RunJob(f, "b", "x")}, false);
    ASSERT_EQ(first.report + second.report, QString());
    const TreeSnapshot middle = TakeSnapshot(f);
    EXPECT_EQ(middle.backups.size(), 2);
    EXPECT_EQ(middle.contentPlaces.value("X").size(), 1);
    EXPECT_EQ(middle.contentPlaces.value("A").size(), 1);
    // Undo goes from the newest run back: undoing the second run returns A to x, which is where
    // the first run's undo needs to find it.
    ASSERT_TRUE(m_engine.UndoListRecord(second.undoNumber));
    ASSERT_TRUE(m_engine.UndoListRecord(first.undoNumber));
    EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(f), false), QStringList());
}

// With undo off, P is replaced without a backup: the expected map has no "<backup>" entry and P
// appears nowhere in it. b can still follow into a's old place.
TEST_F(RenameRunTest, WithoutUndoATargetIsReplacedAndNothingRecorded)
{
    m_engine.m_bEnableUndo = false;
    m_tree.file("a", "A").file("b", "B").file("p", "P");
    const QString f = m_tree.root();
    const RenameRunResult result = run({RunJob(f, "a", "p"), RunJob(f, "b", "a")}, false);
    EXPECT_EQ(result.report, QString());
    EXPECT_EQ(result.undoNumber, -1);
    EXPECT_EQ(m_engine.m_pUndoList, nullptr);
    EXPECT_EQ(Files(f), (QMap<QString, QString>{{"p", "A"}, {"a", "B"}}));
}

TEST_F(RenameRunTest, AFailingMoveIsReportedAndTheChainGoesBack)
{
    m_tree.file("a", "A").file("sub/b", "B");
    const QString f = m_tree.root();
    // a -> sub's old place: sub is a folder and cannot be replaced; sub -> "c" moves first.
    RenameJob sub = RunJob(f, "sub", "c");
    // The one job of these tests that names a folder; RunJob leaves the type at its default.
    sub.type = 0;
    m_tree.file("c/keep", "K");   // c is taken by a folder outside the run: sub cannot go there
    const RenameRunResult result = run({RunJob(f, "a", "sub"), sub}, false);
    // sub is the end of the chain, so its failure is reported before that of a, which then finds
    // sub still in place.
    EXPECT_TRUE(result.report.startsWith(QStringLiteral("sub (\tErrorCode: [")));
    EXPECT_TRUE(result.report.contains(QStringLiteral("a (\tErrorCode: [")));
    EXPECT_EQ(Files(f), (QMap<QString, QString>{{"a", "A"}, {"sub/b", "B"}, {"c/keep", "K"}}));
    EXPECT_EQ(result.selectPaths, (QStringList{f + "/a", f + "/sub"}));
}

}   // namespace

namespace {

TEST_F(RenameRunTest, AJobHeldBackFreesNoPlaceForTheJobsThatCountedOnIt)
{
    // A job that stays where it is (its new name taken by an earlier job) does not free its
    // old place: the job that was to move there stays too, and so on along the chain.
    const struct {
        const char* why;
        QList<std::pair<const char*, const char*>> jobs;
        QStringList moved;   // the jobs that get their new names
    } cases[] = {
        {"a chain behind a clash", {{"p", "n"}, {"d", "n"}, {"x", "d"}, {"y", "a"}, {"a", "x"}}, {"p"}},
        {"the chain listed before the clash", {{"x", "d"}, {"a", "x"}, {"p", "n"}, {"d", "n"}}, {"p"}},
        {"a rotation broken by a clash", {{"p", "b"}, {"a", "b"}, {"b", "a"}}, {}},
        {"a rotation beside a held chain", {{"p", "n"}, {"d", "n"}, {"x", "d"}, {"r", "s"}, {"s", "r"}}, {"p", "r", "s"}},
    };
    // In the third case p claims b first, so a is held back; b then cannot move to a, and by
    // staying it blocks p as well, so nothing moves. In the fourth case d and x are held while r
    // and s still swap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir dir;
        TreeBuilder tree(dir.path());
        QList<RenameJob> jobs;
        QMap<QString, QString> expected;
        for (const auto& [from, to] : c.jobs) {
            // Each file contains its own starting name, so the content tells which item ended up
            // where.
            tree.file(QString::fromUtf8(from), from);
            jobs << RunJob(tree.root(), from, to);
            expected.insert(QString::fromUtf8(c.moved.contains(QString::fromUtf8(from)) ? to : from), QString::fromUtf8(from));
        }
        const TreeSnapshot start = TakeSnapshot(tree.root());
        m_questions.clear();
        const RenameRunResult result = run(jobs, false);
        // Each taken target belongs to an item of the run, so no question is due even though
        // overwriting would be allowed.
        EXPECT_TRUE(m_questions.isEmpty());
        EXPECT_EQ(Files(tree.root()), expected) << "report:\n" << result.report.toStdString();
        EXPECT_EQ(result.renamed, c.moved.size());
        // Each job held back is reported as skipped; nothing failed on the disk.
        EXPECT_EQ(result.report.count(QStringLiteral(" (skipped to overwrite)\n")), jobs.size() - c.moved.size())
            << result.report.toStdString();
        // The preview shows the same: an error for every job that stays.
        const QStringList preview = RenamePreviewResults(jobs);
        for (qsizetype i = 0; i < jobs.size(); ++i)
            EXPECT_EQ(preview.at(i).startsWith(QLatin1String("ERROR!!!")), !c.moved.contains(jobs.at(i).name))
                << jobs.at(i).name.toStdString() << ": " << preview.at(i).toStdString();
        if (result.undoNumber >= 0) {
            ASSERT_TRUE(m_engine.UndoListRecord(result.undoNumber));
            EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(tree.root()), false), QStringList());
        }
    }
}

}   // namespace

namespace {

TEST_F(RenameRunTest, AMoveThatFailsInAChainLeavesEveryItemUnderItsName)
{
    // A move that fails keeps its item at its old place: the jobs that were to move onto that
    // place find it taken and go back to their own places, which no job has taken yet.
    const struct {
        const char* why;
        QList<std::pair<const char*, const char*>> jobs;
        const char* failing;   // the item whose move to its new name fails
        bool straight;         // that item moves straight (else from its temporary name)
        QStringList moved;
    } cases[] = {
        {"the end of a chain", {{"a", "b"}, {"b", "c"}, {"c", "d"}}, "c", true, {}},
        {"the middle of a chain", {{"a", "b"}, {"b", "c"}, {"c", "d"}}, "b", false, {"c"}},
        {"the first of a rotation", {{"a", "b"}, {"b", "c"}, {"c", "a"}}, "a", false, {}},
    };
    // In a -> b -> c -> d the last move is made straight, as d is free. If it fails, b and a go
    // back too. If b fails after c has gone to d, c keeps its new name while a and b stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir dir;
        TreeBuilder tree(dir.path());
        FaultyDisk disk;
        const QString failing = QString::fromUtf8(c.failing);
        bool failed = false;
        disk.fault = [&](DiskCall call, const QString& from) {
            // The source name tells which move this is: the plain name for a straight move, or a
            // temporary name that starts with "$diffrename" and ends in "$b" for item b.
            const QString name = UndoNameOf(from);
            const bool hit = call == DiskCall::Move && !failed
                             && (c.straight ? name == failing
                                            : name.startsWith(QLatin1String("$diffrename")) && name.endsWith(u'$' + failing));
            // The fault strikes once, so the later move that brings the item back can succeed.
            failed = failed || hit;
            return DiskFault{hit ? EACCES : 0};
        };
        // Declared after disk, so the engine is destroyed before the disk it was given.
        CUndoEngine engine(&disk);
        engine.m_strRunTag = QStringLiteral("T");
        QList<RenameJob> jobs;
        QMap<QString, QString> expected;
        for (const auto& [from, to] : c.jobs) {
            tree.file(QString::fromUtf8(from), from);
            jobs << RunJob(tree.root(), from, to);
            expected.insert(QString::fromUtf8(c.moved.contains(QString::fromUtf8(from)) ? to : from), QString::fromUtf8(from));
        }
        const TreeSnapshot start = TakeSnapshot(tree.root());
        // No question callback is passed: d is free and the other targets belong to the run.
        const RenameRunResult result = RunMultiRename(engine, SIDE_LEFT, jobs, {});
        // Guards the test itself: had no move matched the fault, the run would simply have
        // succeeded.
        EXPECT_TRUE(failed);
        EXPECT_EQ(Files(tree.root()), expected) << "report:\n" << result.report.toStdString();
        EXPECT_EQ(result.renamed, c.moved.size());
        EXPECT_TRUE(result.report.startsWith(failing + QStringLiteral(" (\tErrorCode: [13]"))) << result.report.toStdString();
        // A failure is reported under the item's own name, even when it was moving from its
        // temporary one.
        EXPECT_FALSE(result.report.contains(QLatin1String("$diffrename"))) << result.report.toStdString();
        if (result.undoNumber >= 0) {
            ASSERT_TRUE(engine.UndoListRecord(result.undoNumber));
            EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(tree.root()), false), QStringList());
        }
    }
}

}   // namespace
