// The folder view's undo commands: Undo and Redo with the refresh and the selection that
// follow, a failed undo, the undo history dialog, and backups never listed.
#include "FolderViewFixture.h"
#include "UndoViewFixture.h"

#include "Common/feedback/MessageBoxConstants.h"

#include <QtCore/QFile>

namespace zandreltest {
namespace {

class UndoViewTest : public UndoViewFixture<FolderViewFixture> {};

// The fourth operation of a run has number 3: its backup is "$diffundo" + tag + "0003$" + name
// beside the item, never listed; Undo puts the file back, lists it and selects its row; Redo
// deletes it again as a new operation, whose backup a second Undo brings back.
TEST_F(UndoViewTest, DeleteOfTheFourthOperationIsUndoneReselectedAndRedone)
{
    left.file("report.txt", "r").file("other.txt", "o");
    right.file("other.txt", "o");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    ASSERT_FALSE(view.m_strRunTag.isEmpty());
    for (const char* folder : {"n1", "n2", "n3"})
        ASSERT_EQ(NewFolder(view, 0, left.path(QLatin1String(folder))), 0);
    ASSERT_EQ(Delete(view, 0, left.path("report.txt")), 0);
    view.Model().AutoRefresh();

    EXPECT_EQ(Backups(left.root()), QStringList{QStringLiteral("$diffundo") + view.m_strRunTag + QStringLiteral("0003$report.txt")});
    EXPECT_EQ(RowOf(view, "report.txt"), -1);
    for (const QString& line : RowLines(view))
        EXPECT_FALSE(line.contains(QStringLiteral("diffundo"), Qt::CaseInsensitive)) << qPrintable(line);

    view.SelectOnlyRow(RowOf(view, "other.txt"));
    view.OnEditUndo();
    EXPECT_EQ(left.read("report.txt"), QByteArray("r"));
    EXPECT_TRUE(Backups(left.root()).isEmpty());
    const int row = RowOf(view, "report.txt");
    ASSERT_GE(row, 0);
    EXPECT_EQ(view.GetFirstSelectedRow(), row);
    ASSERT_TRUE(view.m_pRedoList);
    EXPECT_EQ(view.m_pRedoList->nUndoNo, 3);
    EXPECT_EQ(view.m_pUndoList->nUndoNo, 2) << "the older records stay";

    view.OnEditRedo();
    EXPECT_FALSE(QFile::exists(left.path("report.txt")));
    EXPECT_EQ(RowOf(view, "report.txt"), -1);
    EXPECT_EQ(Backups(left.root()), QStringList{QStringLiteral("$diffundo") + view.m_strRunTag + QStringLiteral("0004$report.txt")});
    EXPECT_FALSE(view.m_pRedoList);
    ASSERT_TRUE(view.m_pUndoList);
    EXPECT_EQ(view.m_pUndoList->nUndoNo, 4);
    view.OnEditUndo();
    EXPECT_EQ(left.read("report.txt"), QByteArray("r"));
    EXPECT_TRUE(Backups(left.root()).isEmpty());
    EXPECT_TRUE(Boxes().isEmpty()) << qPrintable(Boxes().join(u'\n'));
}

// Names that begin "$diffundo" in any case are never rows, on either side, after a load or a
// refresh, be they files or folders, backups of this run or the user's own.
TEST_F(UndoViewTest, BackupNamesAreNeverListed)
{
    for (testsupport::TreeBuilder* side : {&left, &right}) {
        side->file("keep.txt", "k")
            .file("$diffundo1214093015" "0001$keep.txt", "old")
            .file("$DiffUndoMine.txt", "user")
            .file("$DIFFUNDO-folder/inside.txt", "x")
            .file("sub/$diffundo0000$a", "a")
            .file("sub/b", "b");
    }
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.ENTERkeyOnThisItemID(RowOf(view, "sub"));
    view.Model().AutoRefresh();
    const QStringList rows = RowLines(view);
    EXPECT_GE(RowOf(view, "keep.txt"), 0);
    EXPECT_GE(RowOf(view, "b"), 0) << "the folder with a backup in it was read";
    EXPECT_EQ(rows.size(), 4) << qPrintable(rows.join(u'\n'));   // "..", sub, b, keep.txt
    for (const QString& line : rows)
        EXPECT_FALSE(line.contains(QStringLiteral("diffundo"), Qt::CaseInsensitive)) << qPrintable(line);
}

// An undo that fails says so with the "OP#" text and keeps the record; the redo record stays.
TEST_F(UndoViewTest, AFailedUndoSaysSoAndKeepsTheRecord)
{
    left.file("a.txt", "a");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    ASSERT_EQ(Delete(view, 0, left.path("a.txt")), 0);
    // Something new took the name: the backup must not replace it.
    left.file("a.txt", "new");
    answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"));
    view.OnEditUndo();
    const QString backup = left.path(QStringLiteral("$diffundo") + view.m_strRunTag + QStringLiteral("0000$a.txt"));
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("OP#[0000] 1/1 MoveFile from\n\"%1\"\nto\n\"%2\"\nfailed.\n\n"
                                                  "Undo item will stay in the list.")
                                       .arg(backup, left.path("a.txt"))});
    EXPECT_EQ(left.read("a.txt"), QByteArray("new"));
    EXPECT_TRUE(QFile::exists(backup));
    ASSERT_TRUE(view.m_pUndoList);
    EXPECT_FALSE(view.m_pRedoList);
}

// The history dialog: rows, the selection rule, undo newest first and stopping at the first
// record that cannot be undone, Remove All after a question, Detail.
TEST_F(UndoViewTest, HistoryDialog)
{
    left.file("a.txt", "a").file("b.txt", "b").file("c.txt", "c");
    right.file("a.txt", "a");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        ASSERT_EQ(Delete(view, 0, left.path(QLatin1String(name))), 0);
    {
        UndoCommand both(view.m_undo, UNDO_DELETE, SIDE_BOTH);
        ASSERT_EQ(view.m_undo.DeleteItem(both, 1, SIDE_BOTH, left.path("x"), right.path("a.txt")), ENOENT);
    }
    ASSERT_EQ(NewFolder(view, 1, right.path("n/m")), 0);   // number 4: two folders made

    CUndoHistory dialog(&view);
    dialog.OnInitDialog();
    ASSERT_EQ(Numbers(dialog), QStringList({"4", "2", "1", "0"}));
    EXPECT_EQ(dialog.List()->GetItemText(0, 1), QStringLiteral("Create (in Right)"));
    EXPECT_EQ(dialog.List()->GetItemText(0, 2), QStringLiteral("2"));
    EXPECT_EQ(dialog.List()->GetItemText(0, 3), right.path("n/m") + QStringLiteral("; ") + right.path("n") + QStringLiteral("; "));
    EXPECT_EQ(dialog.List()->GetItemText(1, 1), QStringLiteral("Delete (from Left)"));
    EXPECT_EQ(dialog.List()->GetItemText(1, 3), left.path("c.txt"));

    struct Selection {
        QList<int> rows;
        const char* why;
    };
    for (const Selection& bad : {Selection{{1, 2}, "not from the top"}, Selection{{0, 2}, "a gap"}}) {
        answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("must start from the top"));
        dialog.SelectRows(bad.rows);
        dialog.OnUndo();
        EXPECT_EQ(Numbers(dialog), QStringList({"4", "2", "1", "0"})) << bad.why;
    }
    EXPECT_EQ(answers.unusedAnswers(), 0);

    // Rows 0, 1 and 2; the record of row 2 (b.txt) cannot come back, as its name is taken: the
    // run stops there, and row 3 (a.txt), not selected, was never in question.
    left.file("b.txt", "new b");
    answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("OP#[0001]"));
    dialog.SelectRows({0, 1, 2});
    dialog.OnUndo();
    EXPECT_EQ(Numbers(dialog), QStringList({"1", "0"}));
    EXPECT_FALSE(QFile::exists(right.path("n")));
    EXPECT_EQ(left.read("c.txt"), QByteArray("c"));
    ASSERT_TRUE(view.m_pRedoList);
    EXPECT_EQ(view.m_pRedoList->nUndoNo, 2) << "the oldest undone is the one Redo applies";

    // With the first row failing (its backup went elsewhere), the next is not tried.
    QFile::remove(left.path("b.txt"));
    QFile::rename(left.path(QStringLiteral("$diffundo") + view.m_strRunTag + QStringLiteral("0001$b.txt")),
                  left.path("elsewhere"));
    answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("OP#[0001]"));
    dialog.SelectRows({0, 1});
    dialog.OnUndo();
    EXPECT_EQ(Numbers(dialog), QStringList({"1", "0"}));
    EXPECT_FALSE(QFile::exists(left.path("a.txt"))) << "record 0 was not undone";
    EXPECT_EQ(answers.unusedAnswers(), 0);

    // Detail without a selection, then of both rows.
    answers.always(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Undo Internals"));
    dialog.SelectRows({});
    dialog.OnDetailUndoInfo();
    EXPECT_EQ(Boxes().last(), QStringLiteral("None of Undo item selected."));
    dialog.SelectRows({0, 1});
    dialog.OnDetailUndoInfo();
    EXPECT_TRUE(Boxes().last().startsWith(QStringLiteral("1\tDelete\tLeft\tFile\n\tFrom [") + left.path("b.txt")))
        << qPrintable(Boxes().last());

    // Remove All asks first; No leaves everything.
    const QString backupA = left.path(QStringLiteral("$diffundo") + view.m_strRunTag + QStringLiteral("0000$a.txt"));
    ASSERT_TRUE(QFile::exists(backupA));
    answers.answer(IDNO, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Remove all undo records"));
    dialog.SelectRows({1});
    dialog.OnRemoveAll();
    EXPECT_EQ(Numbers(dialog), QStringList({"1", "0"}));
    EXPECT_TRUE(QFile::exists(backupA));
    answers.answer(IDYES, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Remove all undo records"));
    dialog.OnRemoveAll();
    EXPECT_TRUE(Numbers(dialog).isEmpty());
    EXPECT_FALSE(view.m_pUndoList);
    EXPECT_FALSE(QFile::exists(backupA));
    ASSERT_TRUE(view.m_pRedoList) << "the redo record is not touched";
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

} // namespace
} // namespace zandreltest
