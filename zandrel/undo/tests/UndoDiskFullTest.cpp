// The undo engine on a disk that is full or will not be written, as a normal user meets it: the
// in-memory file system refuses the bytes past its space and every change in a read-only folder
// or file system, with no root and no mount needed.
#include "testsupport/files/TreeSnapshot.h"

#include "zandrel/undo/UndoEngine.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/files/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

class UndoDiskFull : public ::testing::Test {
protected:
    UndoDiskFull() : tree(QStringLiteral("/m"), &fs), engine(&fs)
    {
        RestartUndoNumbering();
        engine.m_strRunTag = QStringLiteral("1214093015");
        answers.always(IDOK, QStringLiteral("CMessageBoxDialog"));
        tree.file("L/keep.txt", "keep").file("R/keep.txt", "keep");
    }
    QString P(const QString& relative) const { return tree.path(relative); }
    TreeSnapshot Snapshot() { return TakeSnapshot(tree.root(), &fs); }
    bool Undo() { return engine.m_pUndoList && engine.UndoListRecord(engine.m_pUndoList->nUndoNo); }

    testsupport::MemoryFileSystem fs;
    testsupport::TreeBuilder tree;
    testsupport::DialogAnswers answers;
    CUndoEngine engine;
};

// A copy over a file that does not fit leaves the file it would have replaced as it was.
TEST_F(UndoDiskFull, AnOverwritingCopyThatDoesNotFitKeepsTheOriginal)
{
    tree.file("L/c.txt", QByteArray(100, 'n')).file("R/c.txt", "original");
    const TreeSnapshot start = Snapshot();
    fs.SetSpaceLeft(50);
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT);
        EXPECT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/c.txt"), P("R/c.txt")), ENOSPC);
    }
    EXPECT_EQ(SnapshotDifferences(start, Snapshot()), QStringList());
    EXPECT_EQ(Snapshot().backups, QStringList());
    EXPECT_EQ(engine.m_pUndoList, nullptr) << "nothing happened, nothing is recorded";
}

// A folder copy that fills the disk half way keeps what arrived on the undo list, and its undo
// takes that part back.
TEST_F(UndoDiskFull, AFolderCopyThatFillsTheDiskMidwayIsUndoneWhole)
{
    tree.file("L/f/a.txt", QByteArray(40, 'a')).file("L/f/b.txt", QByteArray(40, 'b'));
    tree.file("L/f/c.txt", QByteArray(40, 'c'));
    const TreeSnapshot start = Snapshot();
    fs.SetSpaceLeft(100);
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT, true);
        EXPECT_NE(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/f"), P("R/f")), 0);
    }
    EXPECT_EQ(tree.read("R/f/a.txt"), QByteArray(40, 'a'));
    EXPECT_EQ(fs.Kind(P("R/f/c.txt")), -1) << "the file that did not fit is not there in part";
    ASSERT_TRUE(engine.m_pUndoList) << "the part that arrived is recorded";
    ASSERT_TRUE(Undo());
    EXPECT_EQ(SnapshotDifferences(start, Snapshot()), QStringList());
    EXPECT_EQ(Snapshot().backups, QStringList());
}

// A redo that no longer fits on the disk fails without a part of the copy left and without a
// record of a copy that was not made.
TEST_F(UndoDiskFull, ARedoThatDoesNotFitLeavesNoPartBehind)
{
    tree.file("L/c.txt", QByteArray(100, 'n'));
    {
        UndoCommand c(engine, UNDO_COPY, SIDE_RIGHT);
        ASSERT_EQ(engine.CopyItem(c, 1, SIDE_RIGHT, P("L/c.txt"), P("R/c.txt")), 0);
    }
    ASSERT_TRUE(Undo());
    const TreeSnapshot undone = Snapshot();
    fs.SetSpaceLeft(10);
    EXPECT_FALSE(engine.RedoLastUndone());
    EXPECT_EQ(SnapshotDifferences(undone, Snapshot()), QStringList());
    EXPECT_EQ(Snapshot().backups, QStringList());
    EXPECT_EQ(engine.m_pUndoList, nullptr);
}

// A delete where nothing may be changed fails at once, with the file in place and no record.
TEST_F(UndoDiskFull, ADeleteInAFolderThatCannotBeChangedLeavesTheFile)
{
    struct Case {
        const char* why;
        std::function<void(testsupport::MemoryFileSystem&, testsupport::TreeBuilder&)> refuse;
        int error;
    };
    const Case cases[] = {
        {"a folder without write permission",
         [](testsupport::MemoryFileSystem&, testsupport::TreeBuilder& t) { t.mode("L/ro", 0555); }, EACCES},
        {"a read-only file system",
         [](testsupport::MemoryFileSystem& m, testsupport::TreeBuilder& t) { m.SetReadOnly(t.path("L")); }, EROFS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::MemoryFileSystem memory;
        testsupport::TreeBuilder t(QStringLiteral("/m"), &memory);
        t.file("L/ro/x.txt", "mine");
        c.refuse(memory, t);
        CUndoEngine own(&memory);
        {
            UndoCommand command(own, UNDO_DELETE, SIDE_LEFT, true);
            EXPECT_EQ(own.DeleteItem(command, 1, SIDE_LEFT, t.path("L/ro/x.txt"), {}), c.error);
        }
        EXPECT_EQ(t.read("L/ro/x.txt"), "mine");
        EXPECT_EQ(TakeSnapshot(t.root(), &memory).backups, QStringList());
        EXPECT_EQ(own.m_pUndoList, nullptr);
    }
}

} // namespace
