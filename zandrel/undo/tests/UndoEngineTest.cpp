// The undo engine on a real disk and in memory: each operation and its undo and redo, and the
// ways a failure must never lose a user's file (failures injected through FaultyDisk).
#include "testsupport/files/FaultyDisk.h"
#include "testsupport/files/TreeSnapshot.h"

#include "zandrel/undo/UndoEngine.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/ProgressSink.h"
#include "platform/PathEncoding.h"
#include "testsupport/CrossDevice.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/files/TestSide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <vector>

namespace {

const QString kTag = QStringLiteral("1214093015");

class UndoEngineTest : public ::testing::TestWithParam<testsupport::FsKind> {
protected:
    UndoEngineTest() : side(GetParam()), tree(side.tree()), disk(side.fs()), engine(&disk)
    {
        RestartUndoNumbering();
        engine.m_strRunTag = kTag;
        answers.always(IDOK, QStringLiteral("CMessageBoxDialog"));
        tree.file("L/keep.txt", "keep").file("R/keep.txt", "keep");
    }

    QString P(const QString& relative) const { return tree.path(relative); }
    /// The message boxes shown, in order.
    QStringList Messages() const
    {
        QStringList texts;
        for (const plat::DialogRequest& request : answers.seen())
            texts.append(request.text);
        return texts;
    }
    /// Fails the nth (from 1) call of that kind whose path ends with suffix.
    void FailCall(DiskCall call, const QString& suffix, int error, int nth = 1, bool partial = false)
    {
        auto count = std::make_shared<int>(0);
        disk.fault = [=](DiskCall c, const QString& path) {
            if (c == call && path.endsWith(suffix) && ++*count == nth)
                return DiskFault{error, partial};
            return DiskFault{};
        };
    }
    bool Undo() { return engine.m_pUndoList && engine.UndoListRecord(engine.m_pUndoList->nUndoNo); }
    /// The tree below root, on the side's file system.
    TreeSnapshot TakeSnapshot(const QString& root) const { return ::TakeSnapshot(root, side.memory()); }
    bool Exists(const QString& path) { return side.fs().Exists(path); }
    /// Removes a file that is there.
    bool Remove(const QString& path) { return side.fs().Kind(path) == 1 && side.fs().RemoveFile(path) == 0; }

    testsupport::TestSide side;
    testsupport::TreeBuilder tree;
    testsupport::DialogAnswers answers;
    FaultyDisk disk;
    CUndoEngine engine;
};

// Every operation, undone, gives back the tree it started from (contents, names, times) and
// leaves no backup; redone, it gives the tree it made and is on the undo list again, with what
// it deleted or overwrote set aside, so that a second undo gives back the start once more.
TEST_P(UndoEngineTest, EachOperationIsUndoneAndRedone)
{
    struct Case {
        const char* why;
        std::function<void(testsupport::TreeBuilder&)> build;
        std::function<int(CUndoEngine&, const testsupport::TreeBuilder&)> run;
    };
    using E = CUndoEngine;
    using T = const testsupport::TreeBuilder;
    const Case cases[] = {
        {"delete a file on the left", [](auto& t) { t.file("L/a.txt", "A"); },
         [](E& e, T& t) {
             UndoCommand c(e, UNDO_DELETE, SIDE_LEFT);
             return e.DeleteItem(c, 3, SIDE_LEFT, t.path("L/a.txt"), QString());
         }},
        {"delete a folder on the right", [](auto& t) { t.file("R/d/x", "X").file("R/d/e/y", "Y"); },
         [](E& e, T& t) {
             UndoCommand c(e, UNDO_DELETE, SIDE_RIGHT);
             return e.DeleteItem(c, 1, SIDE_RIGHT, QString(), t.path("R/d"));
         }},
        {"delete on both sides", [](auto& t) { t.file("L/b.txt", "BL").file("R/b.txt", "BR"); },
         [](E& e, T& t) {
             UndoCommand c(e, UNDO_DELETE, SIDE_BOTH);
             return e.DeleteItem(c, 2, SIDE_BOTH, t.path("L/b.txt"), t.path("R/b.txt"));
         }},
        {"copy a file to where it is missing, its folder made", [](auto& t) { t.file("L/n/m/c.txt", "C"); },
         [](E& e, T& t) {
             UndoCommand c(e, UNDO_COPY, SIDE_RIGHT);
             return e.CopyItem(c, 4, SIDE_RIGHT, t.path("L/n/m/c.txt"), t.path("R/n/m/c.txt"));
         }},
        {"copy a file over another", [](auto& t) { t.file("L/c.txt", "new").file("R/c.txt", "old").mtime("R/c.txt", 1000); },
         [](E& e, T& t) {
             UndoCommand c(e, UNDO_COPY, SIDE_RIGHT);
             return e.CopyItem(c, 4, SIDE_RIGHT, t.path("L/c.txt"), t.path("R/c.txt"));
         }},
        {"copy a folder into an existing one (merged), which comes back with its own mode",
         [](auto& t) { t.file("L/f/x", "newX").file("L/f/y", "Y").file("R/f/x", "oldX").file("R/f/z", "Z").mode("R/f", 0700); },
         [](E& e, T& t) {
             UndoCommand c(e, UNDO_COPY, SIDE_RIGHT);
             return e.CopyItem(c, 4, SIDE_RIGHT, t.path("L/f"), t.path("R/f"));
         }},
        {"move a file over another", [](auto& t) { t.file("L/m.txt", "moved").file("R/m.txt", "replaced"); },
         [](E& e, T& t) {
             UndoCommand c(e, UNDO_RENAME, SIDE_RIGHT);
             return e.MoveItem(c, 4, SIDE_RIGHT, t.path("L/m.txt"), t.path("R/m.txt"), true);
         }},
        {"rename a file", [](auto& t) { t.file("L/r.txt", "R"); },
         [](E& e, T& t) {
             UndoCommand c(e, UNDO_RENAME, SIDE_LEFT, true);
             return e.MoveItem(c, 4, SIDE_LEFT, t.path("L/r.txt"), t.path("L/s.txt"), false);
         }},
        {"rename a folder", [](auto& t) { t.file("L/A/x", "X"); },
         [](E& e, T& t) {
             UndoCommand c(e, UNDO_RENAME, SIDE_LEFT, true);
             return e.MoveItem(c, 4, SIDE_LEFT, t.path("L/A"), t.path("L/B"), false);
         }},
        {"a new folder with its missing parents", [](auto&) {},
         [](E& e, T& t) {
             UndoCommand c(e, UNDO_DIRCREATE, SIDE_LEFT);
             return e.CreateFolder(c, SIDE_LEFT, t.path("L/p/q/r"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TreeBuilder t = side.freshTree();
        t.file("L/keep.txt", "keep").file("R/keep.txt", "keep");
        c.build(t);
        const TreeSnapshot start = TakeSnapshot(t.root());
        ASSERT_EQ(c.run(engine, t), 0);
        ASSERT_TRUE(engine.m_pUndoList);
        const TreeSnapshot done = TakeSnapshot(t.root());
        EXPECT_FALSE(SnapshotDifferences(start, done).isEmpty()) << "the operation changed the tree";

        ASSERT_TRUE(Undo());
        EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(t.root())), QStringList());
        EXPECT_EQ(TakeSnapshot(t.root()).backups, QStringList());
        EXPECT_EQ(engine.m_pUndoList, nullptr);
        ASSERT_TRUE(engine.m_pRedoList);

        EXPECT_TRUE(engine.RedoLastUndone());
        const TreeSnapshot redone = TakeSnapshot(t.root());
        EXPECT_EQ(SnapshotDifferences(done, redone, false), QStringList());
        EXPECT_EQ(engine.m_pRedoList, nullptr);

        ASSERT_TRUE(Undo()) << "the redone operation can be undone again";
        EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(t.root())), QStringList());
        EXPECT_EQ(TakeSnapshot(t.root()).backups, QStringList());
        EXPECT_EQ(engine.m_pUndoList, nullptr);
        FreeUndoRecord(&engine.m_pRedoList);
    }
    EXPECT_EQ(Messages(), QStringList());
}

TEST_P(UndoEngineTest, BackupOfARunsFourthOperationIsNamedByTagAndNumber)
{
    tree.file("L/report.txt", "R").file("L/1", "1").file("L/2", "2").file("L/3", "3");
    for (const char* name : {"1", "2", "3"}) {
        UndoCommand c(engine, UNDO_DELETE, SIDE_LEFT, true);
        ASSERT_EQ(engine.DeleteItem(c, 1, SIDE_LEFT, P(QStringLiteral("L/") + QLatin1String(name)), {}), 0);
    }
    {
        UndoCommand c(engine, UNDO_DELETE, SIDE_LEFT, true);
        ASSERT_EQ(engine.DeleteItem(c, 5, SIDE_LEFT, P("L/report.txt"), {}), 0);
    }
    const QString backup = P("L/$diffundo") + kTag + QStringLiteral("0003$report.txt");
    EXPECT_EQ(engine.m_pUndoList->nUndoNo, 3);
    EXPECT_EQ(engine.m_pUndoList->strBackup[0], backup);
    EXPECT_EQ(tree.read("L/$diffundo" + kTag + "0003$report.txt"), "R");
    EXPECT_EQ(engine.Disk().Kind(P("L/report.txt")), -1);
    EXPECT_EQ(engine.m_pUndoList->nChildren, 0) << "a one-item command is a plain record";

    ASSERT_TRUE(Undo());
    EXPECT_EQ(tree.read("L/report.txt"), "R");
    EXPECT_EQ(engine.Disk().Kind(backup), -1);
}

TEST_P(UndoEngineTest, ABackupNeverReplacesAnotherFile)
{
    tree.file("L/a.txt", "mine").file("L/$diffundo" + kTag + "0000$a.txt", "someone else's");
    {
        UndoCommand c(engine, UNDO_DELETE, SIDE_LEFT, true);
        ASSERT_EQ(engine.DeleteItem(c, 1, SIDE_LEFT, P("L/a.txt"), {}), 0);
    }
    EXPECT_EQ(engine.m_pUndoList->strBackup[0], P("L/$diffundo" + kTag + "0000-2$a.txt")) << "the next free name";
    EXPECT_EQ(tree.read("L/$diffundo" + kTag + "0000$a.txt"), "someone else's");
    ASSERT_TRUE(Undo());
    EXPECT_EQ(tree.read("L/a.txt"), "mine");
}

TEST_P(UndoEngineTest, AFailedOverwritingCopyPutsTheOriginalBack)
{
    tree.file("L/c.txt", "new").file("R/c.txt", "original");
    FailCall(DiskCall::CopyFile, "L/c.txt", ENOSPC);
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT);
        EXPECT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/c.txt"), P("R/c.txt")), ENOSPC);
    }
    EXPECT_EQ(tree.read("R/c.txt"), "original");
    EXPECT_EQ(TakeSnapshot(tree.root()).backups, QStringList());
    EXPECT_EQ(engine.m_pUndoList, nullptr) << "nothing happened, nothing is recorded";
}

TEST_P(UndoEngineTest, AnOriginalThatCannotBePutBackAfterAFailedCopyStaysUndoable)
{
    tree.file("L/c.txt", "new").file("R/c.txt", "original");
    disk.fault = [](DiskCall call, const QString& path) {
        if (call == DiskCall::CopyFile || (call == DiskCall::Move && path.contains(QLatin1String("$diffundo"))))
            return DiskFault{EIO};
        return DiskFault{};
    };
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT);
        EXPECT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/c.txt"), P("R/c.txt")), EIO);
    }
    ASSERT_TRUE(engine.m_pUndoList) << "the record names the set-aside original";
    disk.fault = nullptr;
    ASSERT_TRUE(Undo());
    EXPECT_EQ(tree.read("R/c.txt"), "original");
    EXPECT_EQ(tree.read("L/c.txt"), "new");
}

TEST_P(UndoEngineTest, ABackupThatCannotBeMadeStopsTheItem)
{
    struct Case {
        const char* why;
        DiskCall call;
        const char* suffix;
        std::function<int(CUndoEngine&, const testsupport::TreeBuilder&)> run;
    };
    const Case cases[] = {
        {"delete", DiskCall::Move, "R/gone.txt",
         [](CUndoEngine& e, const testsupport::TreeBuilder& t) {
             UndoCommand c(e, UNDO_DELETE, SIDE_RIGHT);
             return e.DeleteItem(c, 1, SIDE_RIGHT, QString(), t.path("R/gone.txt"));
         }},
        {"delete on both sides, the right one refused", DiskCall::Move, "R/gone.txt",
         [](CUndoEngine& e, const testsupport::TreeBuilder& t) {
             UndoCommand c(e, UNDO_DELETE, SIDE_BOTH);
             return e.DeleteItem(c, 1, SIDE_BOTH, t.path("L/gone.txt"), t.path("R/gone.txt"));
         }},
        {"copy over a file", DiskCall::Move, "R/gone.txt",
         [](CUndoEngine& e, const testsupport::TreeBuilder& t) {
             UndoCommand c(e, UNDO_COPY, SIDE_RIGHT);
             return e.CopyItem(c, 1, SIDE_RIGHT, t.path("L/gone.txt"), t.path("R/gone.txt"));
         }},
        {"copy over a folder", DiskCall::CopyTree, "R/folder",
         [](CUndoEngine& e, const testsupport::TreeBuilder& t) {
             UndoCommand c(e, UNDO_COPY, SIDE_RIGHT);
             return e.CopyItem(c, 1, SIDE_RIGHT, t.path("L/folder"), t.path("R/folder"));
         }},
        {"move over a file", DiskCall::Move, "R/gone.txt",
         [](CUndoEngine& e, const testsupport::TreeBuilder& t) {
             UndoCommand c(e, UNDO_RENAME, SIDE_RIGHT);
             return e.MoveItem(c, 1, SIDE_RIGHT, t.path("L/gone.txt"), t.path("R/gone.txt"), true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TreeBuilder t = side.freshTree();
        t.file("L/gone.txt", "left").file("R/gone.txt", "right").file("L/folder/a", "LA").file("R/folder/a", "RA");
        t.file("R/folder/b", "RB");
        const TreeSnapshot start = TakeSnapshot(t.root());
        FailCall(c.call, QString::fromLatin1(c.suffix), EACCES, 1, true);
        EXPECT_NE(c.run(engine, t), 0);
        EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(t.root())), QStringList()) << "nothing deleted or replaced";
        EXPECT_EQ(TakeSnapshot(t.root()).backups, QStringList());
        EXPECT_EQ(engine.m_pUndoList, nullptr);
        disk.fault = nullptr;
    }
}

TEST_P(UndoEngineTest, AMoveThatReplacedAFileBringsItBack)
{
    tree.file("L/m.txt", "moved").file("R/m.txt", "replaced");
    {
        UndoCommand c(engine, UNDO_RENAME, SIDE_RIGHT);
        ASSERT_EQ(engine.MoveItem(c, 1, SIDE_RIGHT, P("L/m.txt"), P("R/m.txt"), true), 0);
    }
    EXPECT_EQ(tree.read("R/m.txt"), "moved");
    EXPECT_EQ(TakeSnapshot(tree.root()).backups, QStringList({"R/$diffundo" + kTag + "0000$m.txt"}));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(tree.read("L/m.txt"), "moved");
    EXPECT_EQ(tree.read("R/m.txt"), "replaced");
    EXPECT_EQ(TakeSnapshot(tree.root()).backups, QStringList());
}

// With undo off nothing is recorded, but the file that a move replaces still goes only once the
// moved file has taken its place: a move that fails leaves both files as they were.
// Cases that build their own folders on the disk (and reach a second file system through the
// cross-device hook): they run on the disk only.
class UndoEngineOnDiskTest : public UndoEngineTest {};

TEST_P(UndoEngineOnDiskTest, WithoutUndoAMoveReplacesAFileOnlyOnceTheOtherHasArrived)
{
    const struct {
        const char* why;
        DiskCall call;
        const char* suffix;   // of the path of the call that fails; "" none fails
        int result;
        bool moved;
    } cases[] = {
        {"the move goes through", DiskCall::Move, "", 0, true},
        {"the move fails", DiskCall::Move, "L/m.txt", EIO, false},
        {"the file to be replaced cannot be set aside", DiskCall::Move, "R/m.txt", EACCES, false},
        {"the file replaced is refused its removal, and goes at the clean-up", DiskCall::RemoveFile, "$m.txt", 0, true},
    };
    engine.m_bEnableUndo = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir caseDir;
        testsupport::TreeBuilder t(caseDir.path());
        t.file("L/m.txt", "moved").file("R/m.txt", "replaced");
        const TreeSnapshot start = TakeSnapshot(t.root());
        if (*c.suffix)
            FailCall(c.call, QString::fromLatin1(c.suffix), c.result ? c.result : EACCES);
        {
            UndoCommand command(engine, UNDO_RENAME, SIDE_RIGHT);
            EXPECT_EQ(engine.MoveItem(command, 1, SIDE_RIGHT, t.path("L/m.txt"), t.path("R/m.txt"), true), c.result);
        }
        disk.fault = nullptr;
        EXPECT_EQ(engine.m_pUndoList, nullptr);
        EXPECT_EQ(TakeSnapshot(t.root()).backups.size(), c.call == DiskCall::RemoveFile ? 1 : 0);
        if (c.moved) {
            EXPECT_EQ(engine.Disk().Kind(t.path("L/m.txt")), -1);
            EXPECT_EQ(t.read("R/m.txt"), QByteArray("moved"));
        } else {
            EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(t.root())), QStringList()) << "both as they were";
        }
        engine.CleanAllUndoRecords(false);
        EXPECT_EQ(TakeSnapshot(t.root()).backups, QStringList());
    }
}

// To another file system a folder moves entry by entry, and a file that comes into a folder of
// it once that folder is listed stays: the move (or the undo's move back) stops part way, with
// the folder in both places. Undo puts it together again in its old place, at once or at the
// retry after the move back stopped.
TEST_P(UndoEngineOnDiskTest, AFolderMoveThatStopsPartWayIsUndoneWhole)
{
    const struct {
        const char* why;
        bool stopsMoving;     // else the undo's move back stops
    } cases[] = {
        {"the move stops part way", true},
        {"the undo's move back stops part way", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir caseDir;
        testsupport::TreeBuilder t(caseDir.path());
        t.file("L/d/a", "A").file("L/d/b", "B").file("L/d/sub/c", "C").file("L/d/sub/deep/e", "E").mode("L/d/sub", 0750);
        t.folder("R");
        const TreeSnapshot start = TakeSnapshot(t.root());
        // Once the moving folder is listed, the user saves a file into it.
        QString writeInto;
        int moves = 0;
        testsupport::CrossDevice other([&](const QByteArray&) {
            if (!writeInto.isEmpty() && ++moves == 2)
                testsupport::writeFile(writeInto + QStringLiteral("/new"), "came in");
        });
        const qsizetype seen = Messages().size();
        if (c.stopsMoving)
            writeInto = t.path("L/d");
        {
            UndoCommand command(engine, UNDO_RENAME, SIDE_RIGHT);
            EXPECT_EQ(engine.MoveItem(command, 1, SIDE_RIGHT, t.path("L/d"), t.path("R/d"), false),
                      c.stopsMoving ? ENOTEMPTY : 0);
        }
        ASSERT_TRUE(engine.m_pUndoList) << "what the move did is recorded";
        if (c.stopsMoving) {
            EXPECT_EQ(t.read("L/d/new"), QByteArray("came in"));
            EXPECT_EQ(t.read("R/d/sub/deep/e"), QByteArray("E"));
            writeInto.clear();
        } else {
            writeInto = t.path("R/d");
            moves = 0;
            EXPECT_FALSE(Undo());
            EXPECT_EQ(Messages().size(), seen + 1);
            writeInto.clear();
            EXPECT_EQ(t.read("R/d/new"), QByteArray("came in"));
            EXPECT_EQ(t.read("L/d/sub/deep/e"), QByteArray("E"));
        }
        ASSERT_TRUE(Undo());
        EXPECT_EQ(Messages().size(), seen + (c.stopsMoving ? 0 : 1));
        EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(t.root())), QStringList{QStringLiteral("L/d/new: added")});
        EXPECT_EQ(TakeSnapshot(t.root()).backups, QStringList());
        EXPECT_EQ(engine.Disk().Kind(t.path("R/d")), -1);
        EXPECT_EQ(engine.m_pUndoList, nullptr);
        FreeUndoRecord(&engine.m_pRedoList);
    }
}

// The moved file was deleted since: undo cannot take it back, but the file it replaced comes
// back under its name all the same, and a retry never moves that file away again.
TEST_P(UndoEngineTest, AMovedFileDeletedSinceStillGivesBackWhatItReplaced)
{
    tree.file("L/m.txt", "moved").file("R/m.txt", "replaced");
    {
        UndoCommand c(engine, UNDO_RENAME, SIDE_RIGHT);
        ASSERT_EQ(engine.MoveItem(c, 1, SIDE_RIGHT, P("L/m.txt"), P("R/m.txt"), true), 0);
    }
    ASSERT_TRUE(Remove(P("R/m.txt")));
    EXPECT_FALSE(Undo());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages().first().startsWith(QStringLiteral("OP#[0000] 1/1 MoveFile from\n\"") + P("R/m.txt")));
    EXPECT_EQ(tree.read("R/m.txt"), "replaced");
    EXPECT_EQ(TakeSnapshot(tree.root()).backups, QStringList());
    Undo();
    EXPECT_EQ(tree.read("R/m.txt"), "replaced");
    EXPECT_FALSE(Exists(P("L/m.txt")));
}

TEST_P(UndoEngineTest, AFolderRenameRewritesOnlyPathsInThatFolder)
{
    tree.file("L/A/x.txt", "in A").file("L/AB/x.txt", "in AB");
    for (const char* file : {"L/A/x.txt", "L/AB/x.txt"}) {
        UndoCommand c(engine, UNDO_DELETE, SIDE_LEFT, true);
        ASSERT_EQ(engine.DeleteItem(c, 1, SIDE_LEFT, P(QLatin1String(file)), {}), 0);
    }
    {
        UndoCommand c(engine, UNDO_RENAME, SIDE_LEFT, true);
        ASSERT_EQ(engine.MoveItem(c, 1, SIDE_LEFT, P("L/A"), P("L/B"), false), 0);
    }
    const struct_UndoRecord* deleteInA = engine.m_pUndoList->pNext->pNext;
    const struct_UndoRecord* deleteInAB = engine.m_pUndoList->pNext;
    EXPECT_EQ(deleteInA->strPath[0], P("L/B/x.txt"));
    EXPECT_EQ(deleteInA->strBackup[0], P("L/B/$diffundo" + kTag + "0000$x.txt"));
    EXPECT_EQ(deleteInAB->strPath[0], P("L/AB/x.txt")) << "a folder whose name only begins alike is not touched";

    ASSERT_TRUE(Undo());   // B goes back to A, and the older records with it
    EXPECT_EQ(deleteInA->strPath[0], P("L/A/x.txt"));
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(tree.read("L/A/x.txt"), "in A");
    EXPECT_EQ(tree.read("L/AB/x.txt"), "in AB");
}

// The undo of a folder rename puts back only the paths that the rename moved: an older record
// that named the folder's new place before the rename (an item deleted there, the old place of
// an item renamed in the same command) keeps its path.
TEST_P(UndoEngineTest, AFolderRenameUndoRewritesOnlyThePathsItMoved)
{
    struct Case {
        const char* why;
        std::function<void(testsupport::TreeBuilder&)> build;
        std::function<void(CUndoEngine&, const testsupport::TreeBuilder&)> run;
    };
    using T = const testsupport::TreeBuilder;
    const auto move = [](CUndoEngine& e, UndoCommand& c, T& t, const char* from, const char* to) {
        ASSERT_EQ(e.MoveItem(c, 1, SIDE_LEFT, t.path(QLatin1String(from)), t.path(QLatin1String(to)), false), 0)
            << from << " -> " << to;
    };
    const Case cases[] = {
        {"a folder deleted, a new one renamed to its name", [](auto& t) { t.file("L/X/keep.txt", "kept"); },
         [&](CUndoEngine& e, T& t) {
             {
                 UndoCommand c(e, UNDO_DELETE, SIDE_LEFT, true);
                 ASSERT_EQ(e.DeleteItem(c, 1, SIDE_LEFT, t.path("L/X"), {}), 0);
             }
             {
                 UndoCommand c(e, UNDO_DIRCREATE, SIDE_LEFT, true);
                 ASSERT_EQ(e.CreateFolder(c, SIDE_LEFT, t.path("L/New")), 0);
             }
             UndoCommand c(e, UNDO_RENAME, SIDE_LEFT, true);
             move(e, c, t, "L/New", "L/X");
         }},
        {"a folder and a file swap their names through temporary ones",
         [](auto& t) { t.file("L/D/in.txt", "in D").file("L/f", "file f"); },
         [&](CUndoEngine& e, T& t) {
             UndoCommand c(e, UNDO_RENAME, SIDE_LEFT);
             move(e, c, t, "L/D", "L/tmp-D");
             move(e, c, t, "L/f", "L/tmp-f");
             move(e, c, t, "L/tmp-D", "L/f");
             move(e, c, t, "L/tmp-f", "L/D");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TreeBuilder t = side.freshTree();
        t.file("R/keep.txt", "keep");
        c.build(t);
        const TreeSnapshot start = TakeSnapshot(t.root());
        c.run(engine, t);
        while (engine.m_pUndoList)
            ASSERT_TRUE(Undo());
        EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(t.root())), QStringList());
        EXPECT_EQ(TakeSnapshot(t.root()).backups, QStringList());
    }
    EXPECT_EQ(Messages(), QStringList());
}

TEST_P(UndoEngineTest, AFailedRenameLeavesTheOtherRecordsAsTheyWere)
{
    tree.file("L/A/x.txt", "X").file("L/B/taken", "T");
    {
        UndoCommand c(engine, UNDO_DELETE, SIDE_LEFT, true);
        ASSERT_EQ(engine.DeleteItem(c, 1, SIDE_LEFT, P("L/A/x.txt"), {}), 0);
    }
    {
        UndoCommand c(engine, UNDO_RENAME, SIDE_LEFT, true);
        EXPECT_EQ(engine.MoveItem(c, 1, SIDE_LEFT, P("L/A"), P("L/B"), false), EEXIST);
    }
    EXPECT_EQ(engine.m_pUndoList->strPath[0], P("L/A/x.txt"));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(tree.read("L/A/x.txt"), "X");
}

TEST_P(UndoEngineTest, AGroupUndoThatStopsPartWayIsFinishedByARetry)
{
    for (const char* name : {"1", "2", "3"})
        tree.file(QStringLiteral("L/") + QLatin1String(name), "new " + QByteArray(name))
            .file(QStringLiteral("R/") + QLatin1String(name), "original " + QByteArray(name));
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT);
        for (const char* name : {"1", "2", "3"})
            ASSERT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P(QStringLiteral("L/") + QLatin1String(name)),
                                      P(QStringLiteral("R/") + QLatin1String(name))),
                      0);
    }
    // The original of item 2 cannot come back the first time.
    FailCall(DiskCall::Move, QStringLiteral("$2"), EACCES);
    EXPECT_FALSE(Undo());
    ASSERT_TRUE(engine.m_pUndoList) << "the group stays";
    EXPECT_EQ(tree.read("R/1"), "original 1");
    EXPECT_EQ(tree.read("R/3"), "original 3");
    EXPECT_EQ(engine.Disk().Kind(P("R/2")), -1);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], QStringLiteral("OP#[0000] 2/2 MoveFile from\n\"") + P("R/$diffundo" + kTag + "0000$2")
                                 + QStringLiteral("\"\nto\n\"") + P("R/2")
                                 + QStringLiteral("\"\nfailed.\n\nUndo item will stay in the list."));

    ASSERT_TRUE(Undo()) << "the retry does only what is left";
    for (const char* name : {"1", "2", "3"})
        EXPECT_EQ(tree.read(QStringLiteral("R/") + QLatin1String(name)), "original " + QByteArray(name))
            << "a restored original is never taken for the copy";
    EXPECT_EQ(engine.m_pUndoList, nullptr);
    EXPECT_EQ(TakeSnapshot(tree.root()).backups, QStringList());
}

// A folder renamed twice in one command (through a temporary name, as a multiple rename does):
// when the undo of the second rename fails, the first waits for it, and the retry brings the
// folder back to its first name.
TEST_P(UndoEngineTest, AnOlderItemOfAGroupWaitsForANewerOneInTheSamePlace)
{
    tree.file("L/a/x", "X");
    const TreeSnapshot start = TakeSnapshot(tree.root());
    {
        UndoCommand c(engine, UNDO_RENAME, SIDE_LEFT);
        ASSERT_EQ(engine.MoveItem(c, 1, SIDE_LEFT, P("L/a"), P("L/tmp"), false), 0);
        ASSERT_EQ(engine.MoveItem(c, 1, SIDE_LEFT, P("L/tmp"), P("L/b"), false), 0);
    }
    FailCall(DiskCall::Move, QStringLiteral("L/b"), EACCES);
    EXPECT_FALSE(Undo());
    EXPECT_EQ(tree.read("L/b/x"), "X") << "nothing moved";
    EXPECT_EQ(Messages().size(), 1);
    disk.fault = nullptr;
    ASSERT_TRUE(Undo());
    EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(tree.root())), QStringList());
}

TEST_P(UndoEngineTest, ADeleteOnBothSidesLeavesTheListOnlyWhenBothAreBack)
{
    tree.file("L/b", "BL").file("R/b", "BR");
    {
        UndoCommand c(engine, UNDO_DELETE, SIDE_BOTH, true);
        ASSERT_EQ(engine.DeleteItem(c, 1, SIDE_BOTH, P("L/b"), P("R/b")), 0);
    }
    FailCall(DiskCall::Move, QStringLiteral("R/$diffundo") + kTag + QStringLiteral("0000$b"), EIO);
    EXPECT_FALSE(Undo());
    EXPECT_EQ(tree.read("L/b"), "BL");
    ASSERT_TRUE(engine.m_pUndoList);
    EXPECT_EQ(engine.m_pRedoList, nullptr);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(tree.read("R/b"), "BR");
    EXPECT_EQ(tree.read("L/b"), "BL");
}

TEST_P(UndoEngineTest, UndoOfANewFolderKeepsWhatWasPutInItLater)
{
    {
        UndoCommand c(engine, UNDO_DIRCREATE, SIDE_LEFT);
        ASSERT_EQ(engine.CreateFolder(c, SIDE_LEFT, P("L/new")), 0);
    }
    tree.file("L/new/later.txt", "user's");
    EXPECT_FALSE(Undo());
    EXPECT_EQ(tree.read("L/new/later.txt"), "user's");
    ASSERT_TRUE(engine.m_pUndoList) << "the record stays";
    EXPECT_EQ(Messages(), QStringList({"OP#[0000] 1/1 RemoveDirectory\n\"" + P("L/new")
                                       + "\"\nfailed.\n\nUndo item will stay in the list."}));
    ASSERT_TRUE(Remove(P("L/new/later.txt")));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(engine.Disk().Kind(P("L/new")), -1);
}

// The undo of a folder copy removes the copy only while it holds nothing but copies of the
// source's files and of the files of the folder it was merged into; anything else stays, with
// the record, until it is gone.
TEST_P(UndoEngineTest, UndoOfAFolderCopyKeepsWhatIsNotACopy)
{
    struct Case {
        const char* why;
        bool merged;        // R/f existed and the copy merged into it
        const char* other;  // the file that is no copy
        QByteArray content;
    };
    const Case cases[] = {
        {"a file put into a new copy", false, "R/f/later.txt", "user's"},
        {"a file put into a merged copy", true, "R/f/sub/later.txt", "user's"},
        {"a copied file changed since", false, "R/f/x", "changed"},
        {"a file of the merged folder changed since", true, "R/f/z", "changed too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TreeBuilder t = side.freshTree();
        t.file("L/f/x", "X").file("L/f/sub/y", "Y").folder("R");
        if (c.merged)
            t.file("R/f/x", "old X").file("R/f/z", "Z").mtime("R/f/z", 5000);
        const TreeSnapshot start = TakeSnapshot(t.root());
        {
            UndoCommand command(engine, UNDO_COPY, SIDE_RIGHT, true);
            ASSERT_EQ(engine.CopyItem(command, 1, SIDE_RIGHT, t.path("L/f"), t.path("R/f")), 0);
        }
        t.file(QLatin1String(c.other), c.content);
        const qsizetype shown = Messages().size();
        EXPECT_FALSE(Undo());
        ASSERT_EQ(Messages().size(), shown + 1);
        EXPECT_TRUE(Messages().last().startsWith(QStringLiteral("OP#[")) && Messages().last().contains(QStringLiteral(" Deletefolder\n\"") + t.path("R/f") + u'"'))
            << qPrintable(Messages().last());
        EXPECT_EQ(t.read(QLatin1String(c.other)), c.content);
        ASSERT_TRUE(engine.m_pUndoList) << "the record stays";
        // Once the other file is gone, the undo goes through.
        ASSERT_TRUE(Remove(t.path(QLatin1String(c.other))));
        ASSERT_TRUE(Undo());
        EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(t.root())), QStringList());
        EXPECT_EQ(TakeSnapshot(t.root()).backups, QStringList());
    }
}

// A folder copy tells how far it is: before each file, between the chunks of a big one and once
// at the end with the totals; marker files it leaves out are not told. A stop asked by the
// progress function ends the copy as a failed one whose part that arrived Undo takes back.
TEST_P(UndoEngineTest, AFolderCopyTellsItsProgressAndCanBeStopped)
{
    const QByteArray big(3 * 1024 * 1024 + 5, 'b');
    tree.file("L/f/a.txt", "aaaa").file("L/f/sub/big.bin", big).file("L/f/sub/c.txt", "cc").file("L/f/$diffmark", "m");
    const qint64 total = 4 + big.size() + 2;

    std::vector<TreeCopyProgress> told;
    engine.SetTreeCopyProgress([&](const TreeCopyProgress& progress) {
        told.push_back(progress);
        return false;
    });
    {
        UndoCommand command(engine, UNDO_COPY, SIDE_RIGHT, true);
        ASSERT_EQ(engine.CopyItem(command, 1, SIDE_RIGHT, P("L/f"), P("R/f")), 0);
    }
    ASSERT_GE(told.size(), 4u);
    QStringList names;
    for (size_t i = 0; i < told.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(told[i].files, told[i - 1].files);
            EXPECT_GE(told[i].bytes, told[i - 1].bytes);
        }
        if (!names.contains(told[i].name))
            names.append(told[i].name);
    }
    names.sort();
    EXPECT_EQ(names, QStringList({QString(), "a.txt", "big.bin", "c.txt"}));
    const auto bigChunks = std::count_if(told.begin(), told.end(), [](const TreeCopyProgress& p) { return p.name == "big.bin"; });
    EXPECT_GE(bigChunks, 3) << "once before the file and between its chunks";
    EXPECT_EQ(told.back().name, QString());
    EXPECT_EQ(told.back().files, 3);
    EXPECT_EQ(told.back().bytes, total);

    // Stopped in the middle of the big file: it is not kept, nothing after it is copied, and
    // the part that arrived is recorded so that Undo takes it back.
    const TreeSnapshot start = TakeSnapshot(tree.root());
    QStringList started;   // in the walk's order, which is the file system's
    int bigReports = 0;
    engine.SetTreeCopyProgress([&](const TreeCopyProgress& progress) {
        if (!started.contains(progress.name))
            started.append(progress.name);
        // The big file's first report comes before it, the second between its chunks.
        return progress.name == "big.bin" && ++bigReports == 2;
    });
    {
        UndoCommand command(engine, UNDO_COPY, SIDE_RIGHT, true);
        EXPECT_EQ(engine.CopyItem(command, 1, SIDE_RIGHT, P("L/f"), P("R/g")), ECANCELED);
    }
    EXPECT_EQ(started.last(), "big.bin");
    EXPECT_FALSE(Exists(P("R/g/sub/big.bin")));
    EXPECT_EQ(Exists(P("R/g/a.txt")), started.contains("a.txt"));
    EXPECT_EQ(Exists(P("R/g/sub/c.txt")), started.contains("c.txt"));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(tree.root())), QStringList());
}

// The progress window of the operation under way, its Cancel pressed before the copy began.
class CancelledWindow : public ProgressSink {
public:
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return false; }
    bool StepIt(const QString&, qint64) override { return true; }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return true; }
};

// The Cancel of the window the caller gives the engine stops a folder copy after the entry
// under way, also without a progress function; Undo takes back what arrived.
TEST_P(UndoEngineTest, TheOperationsCancelledWindowStopsAFolderCopy)
{
    tree.file("L/f/a", "A").file("L/f/b", "B").file("L/f/c", "C");
    const TreeSnapshot start = TakeSnapshot(tree.root());
    CancelledWindow window;
    engine.SetProgress(&window);
    {
        UndoCommand command(engine, UNDO_COPY, SIDE_RIGHT, true);
        EXPECT_NE(engine.CopyItem(command, 1, SIDE_RIGHT, P("L/f"), P("R/g")), 0);
    }
    engine.SetProgress(nullptr);
    const int arrived = int(Exists(P("R/g/a"))) + int(Exists(P("R/g/b"))) + int(Exists(P("R/g/c")));
    EXPECT_EQ(arrived, 1) << "the copy goes on past the first entry";
    ASSERT_TRUE(Undo());
    EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(tree.root())), QStringList());
}

// Backups inside a folder copy: one that a newer record names keeps the copy (its undo would
// take the backup along); one that an older record names comes back with the saved copy of the
// folder merged into; one that no record names goes with the copy.
TEST_P(UndoEngineTest, UndoOfAFolderCopyKeepsBackupsThatRecordsName)
{
    tree.file("L/f/x", "X").file("L/f/y", "Y").file("R/f/z", "Z").mtime("R/f/z", 7000);
    const TreeSnapshot start = TakeSnapshot(tree.root());
    {
        UndoCommand c(engine, UNDO_DELETE, SIDE_RIGHT, true);
        ASSERT_EQ(engine.DeleteItem(c, 1, SIDE_RIGHT, QString(), P("R/f/z")), 0);
    }
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT, true);
        ASSERT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/f"), P("R/f")), 0);
    }
    {
        UndoCommand c(engine, UNDO_DELETE, SIDE_RIGHT, true);
        ASSERT_EQ(engine.DeleteItem(c, 1, SIDE_RIGHT, QString(), P("R/f/x")), 0);
    }
    tree.file("R/f/$diffundo" + kTag + "0099$left over", "junk");
    EXPECT_FALSE(engine.UndoListRecord(1)) << "the newer delete's backup lies in the copy";
    EXPECT_EQ(tree.read("R/f/$diffundo" + kTag + "0002$x"), "X");
    ASSERT_TRUE(engine.UndoListRecord(2));
    ASSERT_TRUE(engine.UndoListRecord(1));
    ASSERT_TRUE(engine.UndoListRecord(0));
    EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(tree.root())), QStringList());
    EXPECT_EQ(TakeSnapshot(tree.root()).backups, QStringList());
}

// A folder copy whose backup copy of the folder it was to merge into failed, and whose partial
// backup the disk then refused to remove: no record names that copy, and it goes at the next
// undo, so that it never keeps a folder made by an older copy from being taken back.
TEST_P(UndoEngineTest, ABackupCopyTheDiskWouldNotRemoveGoesAtTheNextUndo)
{
    tree.file("L/f/x", "X").file("L/f/y", "Y").folder("R");
    const TreeSnapshot start = TakeSnapshot(tree.root());
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT);
        ASSERT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/f"), P("R/n/f")), 0);
    }
    disk.fault = [](DiskCall call, const QString& path) {
        if (call == DiskCall::CopyTree && path.endsWith(QLatin1String("R/n/f")))
            return DiskFault{EIO, true};
        if (call == DiskCall::RemoveTree && path.contains(QLatin1String("$diffundo")))
            return DiskFault{EACCES};
        return DiskFault{};
    };
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT);
        EXPECT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/f"), P("R/n/f")), EIO);
    }
    ASSERT_EQ(TakeSnapshot(tree.root()).backups.size(), 1) << "the partial backup copy stays for now";
    disk.fault = nullptr;
    ASSERT_TRUE(Undo());
    EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(tree.root())), QStringList());
    EXPECT_EQ(TakeSnapshot(tree.root()).backups, QStringList());
    EXPECT_EQ(Messages(), QStringList());
}

TEST_P(UndoEngineTest, RedoDiscardsOnlyItsOwnRecord)
{
    tree.file("L/a", "A").file("L/b", "B");
    {
        UndoCommand c(engine, UNDO_DELETE, SIDE_LEFT, true);
        ASSERT_EQ(engine.DeleteItem(c, 1, SIDE_LEFT, P("L/a"), {}), 0);
    }
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT);
        ASSERT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/b"), P("R/b")), 0);
    }
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(engine.RedoLastUndone());
    EXPECT_EQ(tree.read("R/b"), "B");
    ASSERT_TRUE(engine.m_pUndoList);
    EXPECT_EQ(engine.m_pUndoList->nUndoNo, 2) << "the redone copy, as a new operation";
    ASSERT_TRUE(engine.m_pUndoList->pNext) << "the older delete can still be undone";
    EXPECT_EQ(engine.m_pUndoList->pNext->nUndoNo, 0);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(engine.Disk().Kind(P("R/b")), -1);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(tree.read("L/a"), "A");
}

// A redo of a delete on both sides is one step, as the delete is: when one side cannot be set
// aside, neither is deleted, and the redo says it failed.
TEST_P(UndoEngineTest, ARedoOfADeleteOnBothSidesFailsWhenOneSideFails)
{
    tree.file("L/b", "BL").file("R/b", "BR");
    {
        UndoCommand c(engine, UNDO_DELETE, SIDE_BOTH, true);
        ASSERT_EQ(engine.DeleteItem(c, 1, SIDE_BOTH, P("L/b"), P("R/b")), 0);
    }
    ASSERT_TRUE(Undo());
    disk.fault = [](DiskCall, const QString& path) { return DiskFault{path.endsWith(QLatin1String("L/b")) ? EACCES : 0}; };
    EXPECT_FALSE(engine.RedoLastUndone());
    EXPECT_EQ(tree.read("L/b"), "BL");
    EXPECT_EQ(tree.read("R/b"), "BR");
    EXPECT_EQ(engine.m_pUndoList, nullptr) << "nothing done, nothing recorded";
}

// The undo of a file copy removes the copy only while it is the copy: one that was changed
// since stays, with the record, and the failure box says so.
TEST_P(UndoEngineTest, UndoOfAFileCopyKeepsAChangedCopy)
{
    struct Case {
        bool existed;
        const char* count;
    };
    for (const Case& c : {Case{false, "1"}, Case{true, "2"}}) {
        SCOPED_TRACE(c.existed);
        testsupport::TreeBuilder t = side.freshTree();
        t.file("L/f", "copied").mtime("L/f", 100000).folder("R");
        if (c.existed)
            t.file("R/f", "former").mtime("R/f", 200000);
        {
            UndoCommand cmd(engine, UNDO_COPY, SIDE_RIGHT);
            ASSERT_EQ(engine.CopyItem(cmd, 1, SIDE_RIGHT, t.path("L/f"), t.path("R/f")), 0);
        }
        t.file("R/f", "changed by the user");
        const qsizetype seen = Messages().size();
        EXPECT_FALSE(Undo());
        ASSERT_EQ(Messages().size(), seen + 1);
        EXPECT_EQ(Messages().last(), QStringLiteral("OP#[%1] 1/%2 RemoveFile\n\"%3\"\nfailed.\n\nUndo item will stay in the list.")
                                         .arg(engine.m_pUndoList->nUndoNo, 4, 10, QLatin1Char('0'))
                                         .arg(QLatin1String(c.count), t.path("R/f")));
        EXPECT_EQ(t.read("R/f"), "changed by the user");
        ASSERT_TRUE(engine.m_pUndoList) << "the record stays";
        EXPECT_EQ(TakeSnapshot(t.root()).backups.size(), c.existed ? 1 : 0) << "the former file stays set aside";
        FreeUndoList(&engine.m_pUndoList);
    }
}

TEST_P(UndoEngineTest, RedoNeverReplacesAFileTheCopyDidNotReplace)
{
    tree.file("L/c", "copied");
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT);
        ASSERT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/c"), P("R/c")), 0);
    }
    ASSERT_TRUE(Undo());
    tree.file("R/c", "made since");
    EXPECT_FALSE(engine.RedoLastUndone());
    EXPECT_EQ(tree.read("R/c"), "made since");
}

TEST_P(UndoEngineTest, UndoNeverReplacesWhatTookTheOldName)
{
    tree.file("L/r", "renamed");
    {
        UndoCommand c(engine, UNDO_RENAME, SIDE_LEFT, true);
        ASSERT_EQ(engine.MoveItem(c, 1, SIDE_LEFT, P("L/r"), P("L/s"), false), 0);
    }
    tree.file("L/r", "new file");
    EXPECT_FALSE(Undo());
    EXPECT_EQ(tree.read("L/r"), "new file");
    EXPECT_EQ(tree.read("L/s"), "renamed");
    EXPECT_EQ(Messages(), QStringList({"OP#[0000] 1/1 MoveFile from\n\"" + P("L/s") + "\"\nto\n\"" + P("L/r")
                                       + "\"\nfailed.\n\nUndo item will stay in the list."}));
}

TEST_P(UndoEngineTest, CopyUndoFailureNamesItsStepCount)
{
    struct Case {
        bool existed;
        const char* count;
    };
    for (const Case& c : {Case{true, "2"}, Case{false, "1"}}) {
        SCOPED_TRACE(c.existed);
        testsupport::TreeBuilder t = side.freshTree();
        t.file("L/f", "new").folder("R");
        if (c.existed)
            t.file("R/f", "old");
        {
            UndoCommand cmd(engine, UNDO_COPY, SIDE_RIGHT);
            ASSERT_EQ(engine.CopyItem(cmd, 1, SIDE_RIGHT, t.path("L/f"), t.path("R/f")), 0);
        }
        FailCall(DiskCall::RemoveFile, QStringLiteral("R/f"), EACCES);
        const qsizetype seen = Messages().size();
        EXPECT_FALSE(Undo());
        ASSERT_EQ(Messages().size(), seen + 1);
        EXPECT_EQ(Messages().last(), QStringLiteral("OP#[%1] 1/%2 RemoveFile\n\"%3\"\nfailed.\n\nUndo item will stay in the list.")
                                         .arg(engine.m_pUndoList->nUndoNo, 4, 10, QLatin1Char('0'))
                                         .arg(QLatin1String(c.count), t.path("R/f")));
        disk.fault = nullptr;
        ASSERT_TRUE(Undo());
        if (c.existed) {
            EXPECT_EQ(t.read("R/f"), "old");
        }
    }
}

TEST_P(UndoEngineTest, CleaningDeletesBackupsAndPutsBackWhatAStoppedUndoLeft)
{
    tree.file("L/a", "A").file("L/c", "new").file("R/c", "original").file("L/d", "D").file("R/d", "D2");
    {
        UndoCommand c(engine, UNDO_DELETE, SIDE_LEFT, true);
        ASSERT_EQ(engine.DeleteItem(c, 1, SIDE_LEFT, P("L/a"), {}), 0);
    }
    {
        UndoCommand c(engine, UNDO_DELETE, SIDE_BOTH, true);
        ASSERT_EQ(engine.DeleteItem(c, 1, SIDE_BOTH, P("L/d"), P("R/d")), 0);
    }
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT);
        ASSERT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/c"), P("R/c")), 0);
    }
    // The copy's undo removes the copy but cannot bring the original back: it stays asked for.
    FailCall(DiskCall::Move, QStringLiteral("$c"), EIO);
    EXPECT_FALSE(Undo());
    disk.fault = nullptr;
    engine.CleanAllUndoRecords(false);
    EXPECT_EQ(engine.m_pUndoList, nullptr);
    EXPECT_EQ(TakeSnapshot(tree.root()).backups, QStringList());
    EXPECT_EQ(engine.Disk().Kind(P("L/a")), -1) << "the deleted file is gone for good";
    EXPECT_EQ(engine.Disk().Kind(P("R/d")), -1);
    EXPECT_EQ(tree.read("R/c"), "original") << "the original whose undo was asked for is back";
}

TEST_P(UndoEngineTest, CleaningDeletesNothingButBackups)
{
    tree.file("L/a", "A");
    struct_UndoRecord* odd = NewUndoRecord(kTag, 1, 1, UNDO_DELETE, SIDE_LEFT, P("L/x"), {}, P("L/x"), {}, true);
    odd->strBackup[0] = P("L/a");   // no backup name: never deleted
    LinkUndoRecord(odd, &engine.m_pUndoList);
    engine.CleanAllUndoRecords(false);
    EXPECT_EQ(tree.read("L/a"), "A");
    EXPECT_EQ(engine.m_pUndoList, nullptr);
}

} // namespace

namespace {

TEST_P(UndoEngineTest, AFolderMadeForAnItemThatStaysIsNotTriedAgain)
{
    tree.file("L/n/f", "F");
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT);
        ASSERT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/n/f"), P("R/n/f")), 0);
    }
    ASSERT_EQ(engine.m_pUndoList->nChildren, 2) << "the copy and the folder made for it";
    FailCall(DiskCall::RemoveFile, QStringLiteral("R/n/f"), EACCES);
    EXPECT_FALSE(Undo());
    EXPECT_EQ(Messages().size(), 1) << "one message, for the item that stayed";
    disk.fault = nullptr;
    ASSERT_TRUE(Undo());
    EXPECT_EQ(engine.Disk().Kind(P("R/n")), -1);
}

// Names of the longest length a name may have: their backups ("$diffundo<tag><n>$<name>") would
// be longer, so they are kept under a name that fits, which the record knows; deleting,
// overwriting and moving over such an item work, and so do their undo and redo.
TEST_P(UndoEngineTest, ItemsWithNamesOfTheLongestLengthAreSetAsideUnderANameThatFits)
{
    // 255 bytes: ASCII, and one of two-byte characters that the cut must not split.
    const QString ascii = QString(251, u'n') + QStringLiteral(".txt");
    const QString wide = QString(125, QChar(0x00E9)) + QStringLiteral(".txt") + u'x';
    for (const QString& name : {ascii, wide}) {
        SCOPED_TRACE(name.left(8).toStdString());
        ASSERT_EQ(plat::encodePath(name).size(), 255);
        const QString left = P("L/") + name, right = P("R/") + name;
        tree.file("L/" + name, "left").file("R/" + name, "right").file("R/other.txt", "other");
        const TreeSnapshot start = TakeSnapshot(P(""));
        const struct Case {
            const char* why;
            UndoOperation operation;
            ViewSide side;
            std::function<int(UndoCommand&)> run;
        } cases[] = {
            {"delete", UNDO_DELETE, SIDE_BOTH, [&](UndoCommand& c) { return engine.DeleteItem(c, 1, SIDE_BOTH, left, right); }},
            {"copy over", UNDO_COPY, SIDE_RIGHT, [&](UndoCommand& c) { return engine.CopyItem(c, 1, SIDE_RIGHT, left, right); }},
            {"move over", UNDO_RENAME, SIDE_RIGHT,
             [&](UndoCommand& c) { return engine.MoveItem(c, 1, SIDE_RIGHT, P("R/other.txt"), right, true); }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.why);
            {
                UndoCommand command(engine, c.operation, c.side, true);
                EXPECT_EQ(c.run(command), 0);
            }
            ASSERT_TRUE(engine.m_pUndoList);
            for (const QString& backup : engine.m_pUndoList->strBackup) {
                if (!backup.isEmpty())
                    EXPECT_LE(plat::encodePath(UndoNameOf(backup)).size(), 255);
            }
            EXPECT_TRUE(Undo());
            EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(P(""))), QStringList());
            EXPECT_TRUE(engine.RedoLastUndone());
            EXPECT_TRUE(Undo());
            EXPECT_EQ(SnapshotDifferences(start, TakeSnapshot(P(""))), QStringList());
            EXPECT_EQ(Messages(), QStringList());
        }
        engine.CleanAllUndoRecords(false);
        side.fs().RemoveFile(left);
        side.fs().RemoveFile(right);
    }
}

INSTANTIATE_TEST_SUITE_P(Both, UndoEngineTest, testsupport::BothFileSystems(), testsupport::FsKindName);
INSTANTIATE_TEST_SUITE_P(Disk, UndoEngineOnDiskTest, ::testing::Values(testsupport::FsKind::Disk), testsupport::FsKindName);

} // namespace
