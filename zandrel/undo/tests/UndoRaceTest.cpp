// Another program swaps files and folders of both compared trees for links to an outside folder
// at random moments while the engine copies, moves and deletes items and undoes it all: the
// outside folder stays byte- and time-identical. Seeds: RaceSeeds (testsupport/LinkSwapper.h).
#include "zandrel/undo/UndoEngine.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/LinkSwapper.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/files/TreeSnapshot.h"

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The draw covers 3 x 2 x 8 = 48 paths such as d1/e0/f5.txt, few enough that steps often hit
// existing items and both trees share names.
QString randomItem(QRandomGenerator& random)
{
    return QStringLiteral("d%1/e%2/f%3.txt").arg(random.bounded(3)).arg(random.bounded(2)).arg(random.bounded(8));
}

TEST(UndoRaceTest, LinksSwappedInWhileOperationsAndUndoRunLeadNowhere)
{
    // Each message box of this class is answered with OK, so a failure the swapping provokes
    // cannot stop the loop at a prompt.
    testsupport::DialogAnswers answers;
    answers.always(IDOK, QStringLiteral("CMessageBoxDialog"));
    for (const quint32 seed : testsupport::RaceSeeds(3)) {
        std::printf("undo race seed %u\n", seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        testsupport::TempDir dir;
        const QString left = dir.file("L"), right = dir.file("R"), outside = dir.file("outside");
        testsupport::TreeBuilder l(left), r(right), out(outside);
        QRandomGenerator random(seed);
        for (int i = 0; i < 24; ++i) {
            (random.bounded(2) ? l : r).file(randomItem(random), QByteArray::number(i) + QByteArray(int(random.bounded(3000)), 'x'));
        }
        // All 24 files may have been drawn for one side; asking for the root folder itself makes
        // both roots exist regardless.
        l.folder(QString());
        r.folder(QString());
        out.file("file", "outside file").file("f1.txt", "outside f1").file("e0/f2.txt", "outside f2");
        const TreeSnapshot before = TakeSnapshot(outside);

        // Backup names carry the undo number, so a restart per seed keeps them independent of the
        // seeds run before.
        RestartUndoNumbering();
        CUndoEngine engine;
        engine.m_strRunTag = QStringLiteral("race");
        engine.SetRoots([&] { return QStringList{left, right}; });
        testsupport::LinkSwapper swapLeft(left, outside, dir.file("spareL"), seed);
        testsupport::LinkSwapper swapRight(right, outside, dir.file("spareR"), seed + 7919);
        swapLeft.start();
        swapRight.start();
        for (int step = 0; step < 30; ++step) {
            const int kind = random.bounded(4);
            // Half of the draws name a whole folder, d0 to d2, so that links also get swapped in
            // while a tree is being walked.
            const QString item = (random.bounded(2) ? QStringLiteral("d%1").arg(random.bounded(3)) : randomItem(random));
            const QString a = left + u'/' + item, b = right + u'/' + item;
            switch (kind) {
            case 0: {
                UndoCommand command(engine, UNDO_COPY, SIDE_RIGHT, true);
                engine.CopyItem(command, step, SIDE_RIGHT, a, b);
                break;
            }
            case 1: {
                UndoCommand command(engine, UNDO_DELETE, SIDE_BOTH, true);
                engine.DeleteItem(command, step, random.bounded(3), a, b);
                break;
            }
            case 2: {
                UndoCommand command(engine, UNDO_RENAME, SIDE_LEFT, true);
                // The target has the form of a file path even when a folder was drawn, so d1 may
                // be sent to d1/e0/f3.txt, inside itself.
                engine.MoveItem(command, step, SIDE_LEFT, a, left + u'/' + randomItem(random), random.bounded(2) == 0);
                break;
            }
            default:
                if (engine.m_pUndoList)
                    engine.UndoListRecord(engine.m_pUndoList->nUndoNo);
                break;
            }
        }
        // A failed undo ends the loop too; a record that stayed at the head would otherwise be
        // tried forever.
        while (engine.m_pUndoList && engine.UndoListRecord(engine.m_pUndoList->nUndoNo)) {
        }
        // The backups are removed while both swappers still run, so this deletion is raced as
        // well. Only after they have stopped is the outside folder compared.
        engine.CleanAllUndoRecords(false);
        swapLeft.stop();
        swapRight.stop();
        EXPECT_EQ(SnapshotDifferences(before, TakeSnapshot(outside)), QStringList());
        if (HasFailure())
            break;
    }
}

} // namespace
