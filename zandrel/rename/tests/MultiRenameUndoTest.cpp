// The multiple rename run among the other undoable operations: its undo after a swap of a
// folder and a file, and random sequences (UndoSequence.h) in which multiple renames of random
// items of a folder (rotations, swaps, fresh names, names of other items) are drawn as well.
#include "zandrel/rename/RenameRun.h"

#include "zandrel/undo/tests/UndoSequence.h"

#include "Common/feedback/MessageBoxConstants.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

RenameJob Job(const QString& folder, const QString& name, int type, const QString& newName)
{
    RenameJob job;
    job.folder = folder;
    job.name = name;
    job.type = type;
    job.result = RuleResult::Name(newName);
    return job;
}

// A folder and a file that swap their names go through temporary names; the undo of the run
// must bring both back, the file included.
TEST(MultiRenameUndo, ASwapOfAFolderAndAFileIsUndone)
{
    RestartUndoNumbering();
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    testsupport::DialogAnswers answers;
    answers.always(IDOK, QStringLiteral("CMessageBoxDialog"));
    tree.file("D/in.txt", "in D").file("f", "file f");
    const TreeSnapshot start = TakeSnapshot(tree.root());
    CUndoEngine engine;
    engine.m_strRunTag = QStringLiteral("T");
    const RenameRunResult result =
        RunMultiRename(engine, SIDE_LEFT, {Job(tree.root(), "D", 0, "f"), Job(tree.root(), "f", 1, "D")}, {});
    EXPECT_EQ(result.renamed, 2);
    EXPECT_EQ(tree.read("D"), "file f");
    EXPECT_EQ(tree.read("f/in.txt"), "in D");
    ASSERT_GE(result.undoNumber, 0);
    EXPECT_TRUE(engine.UndoListRecord(result.undoNumber));
    EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(tree.root())), QStringList());
    EXPECT_EQ(TakeSnapshot(tree.root()).backups, QStringList());
}

class MultiRenameSequence : public UndoSequence {
public:
    using UndoSequence::UndoSequence;

protected:
    bool HasExtraStep() const override { return true; }

    QString ExtraStep(const QString& side) override
    {
        // Some items of one folder of the side.
        const QStringList folders = entries(side, 0);
        QString folder = side;
        if (!folders.isEmpty() && chance(60))
            folder += u'/' + folders[pick(int(folders.size()))];
        QStringList names;
        for (const QString& entry : entries(side, -1)) {
            if (UndoFolderOf(side + u'/' + entry) == folder)
                names.append(UndoNameOf(entry));
        }
        if (names.isEmpty())
            return {};
        std::shuffle(names.begin(), names.end(), m_rng);
        const int count = 1 + pick(std::min(4, int(names.size())));
        const QStringList chosen = names.mid(0, count);
        // New names: a rotation, a swap, fresh names, or a mixture that takes the names of items
        // in and outside the run.
        QStringList targets;
        const int how = pick(4);
        for (int i = 0; i < count; ++i) {
            switch (how) {
            case 0:
                targets.append(chosen[(i + 1) % count]);
                break;
            case 1:
                targets.append(i < 2 && count >= 2 ? chosen[1 - i] : freshName("m"));
                break;
            case 2:
                targets.append(freshName("m"));
                break;
            default: {
                const int kind = pick(10);
                targets.append(kind < 4 ? chosen[pick(count)] : kind < 8 ? freshName("m") : names[pick(int(names.size()))]);
                break;
            }
            }
        }
        QList<RenameJob> jobs;
        QString what = QStringLiteral("multiple rename in %1:").arg(folder);
        for (int i = 0; i < count; ++i) {
            const int type = m_disk.Kind(path(folder + u'/' + chosen[i])) == 0 ? 0 : 1;
            jobs.append(Job(path(folder), chosen[i], type, targets[i]));
            what += QStringLiteral(" %1->%2").arg(chosen[i], targets[i]);
        }
        const bool skip = chance(50);
        const RenameRunResult result = RunMultiRename(m_engine, side == QLatin1String("L") ? SIDE_LEFT : SIDE_RIGHT, jobs,
                                                      [skip](const QString&, const QString&) { return skip; });
        return what + QStringLiteral(" (skip %1) -> %2 renamed, %3").arg(skip).arg(result.renamed).arg(result.report.trimmed());
    }
};

void runOne(unsigned seed)
{
    MultiRenameSequence(seed, seed % 4 == 3).Run(30);
}

TEST(MultiRenameUndoProperty, RandomSequencesWithMultipleRenamesUndoToTheStart)
{
    RunUndoSequences(25, runOne);
}

TEST(MultiRenameUndoProperty, SeedsThatFoundFaults)
{
    // 94, 204, 349, 540: the undo of a multiple rename whose second move of a folder failed took
    // back the folder's first move all the same, and the retry moved the folder away again.
    RunUndoSeeds({94, 204, 349, 540}, runOne);
}

} // namespace
