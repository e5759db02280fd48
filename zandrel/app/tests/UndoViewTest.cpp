// The folder view's undo commands: Edit > Undo and Redo with the refresh and the selection that
// follow, the plain undo-list box, Options > Enable Undo, the undo history dialog, the clean-up
// at the end, and backups never listed.
#include "ZandrelTestSupport.h"

#include "Common/registry/AppProfile.h"
#include "zandrel/view/UndoHistoryDlg.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/ui/DataTipListCtrl.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtTest/QTest>

namespace zandreltest {
namespace {

class UndoViewTest : public ZandrelFixture {
protected:
    UndoViewTest() { RestartUndoNumbering(); }

    /// Deletes name on side (0 left, 1 right) as a one-item command of the view.
    static int Delete(CZandrelView& view, int side, const QString& path)
    {
        UndoCommand command(view.m_undo, UNDO_DELETE, ViewSide(side), true);
        return view.m_undo.DeleteItem(command, 1, side, side == 0 ? path : QString(), side == 1 ? path : QString());
    }
    static int NewFolder(CZandrelView& view, int side, const QString& path)
    {
        UndoCommand command(view.m_undo, UNDO_DIRCREATE, ViewSide(side), true);
        return view.m_undo.CreateFolder(command, side, path);
    }
    /// The names in folder, dot and backup names included.
    static QStringList Names(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    static QStringList Backups(const QString& folder)
    {
        return Names(folder).filter(QStringLiteral("$diffundo"), Qt::CaseInsensitive);
    }
    /// The texts of the message boxes seen.
    QStringList Boxes() const
    {
        QStringList texts;
        for (const plat::DialogRequest& request : answers.seen()) {
            if (request.kind == QStringLiteral("CMessageBoxDialog"))
                texts.append(request.text);
        }
        return texts;
    }
    static QStringList Numbers(const CUndoHistory& dialog)
    {
        QStringList numbers;
        for (int row = 0; row < dialog.List()->GetItemCount(); ++row)
            numbers.append(dialog.List()->GetItemText(row, 0));
        return numbers;
    }
};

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

// Ctrl+Z and Ctrl+Y that put an item back into a folder left empty (its last entry went, and
// with it the folder's records and its has-entries mark) read that folder again: the item is
// listed there and selected. Del then Ctrl+Z puts D's only file back into D; a move of it into
// the empty E, taken back and done again, puts it back into E, which the undo had emptied.
TEST_F(UndoViewTest, AnItemPutBackIntoAFolderLeftEmptyIsListedAndSelected)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("D/report.txt", "r").file("top.txt", "t");
    left.folder("E");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view.setFocus();
    const auto selectedLines = [&] {
        QStringList lines;
        for (const int row : view.SelectedRows())
            lines << RowLines(view).at(row);
        return lines;
    };

    view.SelectOnlyRow(RowOf(view, "D"));
    QTest::keyClick(&view, Qt::Key_Right);
    view.SelectOnlyRow(RowOf(view, "report.txt"));
    QTest::keyClick(&view, Qt::Key_Delete);
    ASSERT_FALSE(QFile::exists(left.path("D/report.txt")));
    ASSERT_EQ(RowLines(view), QStringList({"..|.. s2", "  D|D s2", "  E| s0", "  top.txt|top.txt s0"}));

    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(left.read("D/report.txt"), QByteArray("r"));
    EXPECT_EQ(RowLines(view), QStringList({"..|.. s2", "  D|D s2 - -", "    report.txt|report.txt s0", "  E| s0",
                                           "  top.txt|top.txt s0"}));
    EXPECT_EQ(selectedLines(), QStringList{"    report.txt|report.txt s0"});

    ASSERT_EQ(view.CopyFilesDirsTo({left.path("D/report.txt")}, left.path("E"), 0, false), 1);
    ASSERT_TRUE(QFile::exists(left.path("E/report.txt")));
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(left.read("D/report.txt"), QByteArray("r"));
    EXPECT_EQ(selectedLines(), QStringList{"    report.txt|report.txt s0"});

    QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(left.read("E/report.txt"), QByteArray("r"));
    const QStringList rows = RowLines(view);
    EXPECT_TRUE(rows.contains("  E| s0 -")) << qPrintable(rows.join(u'\n'));
    ASSERT_EQ(view.SelectedRows().size(), 1u) << qPrintable(rows.join(u'\n'));
    EXPECT_EQ(ItemFullPath(view.GetTreeItem(view.SelectedRows().front()), 0), left.path("E/report.txt"));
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

// Options > Enable Undo off discards every record with its backups and stores 0; on again it
// starts with an empty history and stores 1. The menu entry's check mark follows.
TEST_F(UndoViewTest, EnableUndoOffCleansAndIsStored)
{
    left.file("a.txt", "a").file("b/c.txt", "c");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    ASSERT_EQ(Delete(view, 0, left.path("a.txt")), 0);
    ASSERT_EQ(Delete(view, 0, left.path("b/c.txt")), 0);
    ASSERT_EQ(Backups(left.root()).size(), 1);
    ASSERT_EQ(Backups(left.path("b")).size(), 1);
    view.OnEditUndo();   // the newest comes back and is the redo record
    ASSERT_TRUE(view.m_pRedoList);

    frame->EnableUndoAction()->trigger();
    EXPECT_FALSE(view.m_bEnableUndo);
    EXPECT_FALSE(frame->EnableUndoAction()->isChecked());
    EXPECT_EQ(GetProfileInt(QStringLiteral("Misc."), QStringLiteral("EnableUndo"), -1), 0);
    EXPECT_FALSE(view.m_pUndoList);
    EXPECT_FALSE(view.m_pRedoList);
    EXPECT_TRUE(Backups(left.root()).isEmpty());
    EXPECT_EQ(left.read("b/c.txt"), QByteArray("c")) << "what was undone stays";
    EXPECT_FALSE(QFile::exists(left.path("a.txt")));

    // While off, operations make no records.
    ASSERT_EQ(Delete(view, 0, left.path("b/c.txt")), 0);
    EXPECT_FALSE(view.m_pUndoList);
    EXPECT_TRUE(Backups(left.path("b")).isEmpty());

    frame->EnableUndoAction()->trigger();
    EXPECT_TRUE(view.m_bEnableUndo);
    EXPECT_TRUE(frame->EnableUndoAction()->isChecked());
    EXPECT_EQ(GetProfileInt(QStringLiteral("Misc."), QStringLiteral("EnableUndo"), -1), 1);
    EXPECT_FALSE(view.m_pUndoList);

    // The next view reads the stored switch.
    frame->EnableUndoAction()->trigger();
    frame.reset();
    auto next = MakeFrame();
    EXPECT_FALSE(View(*next).m_bEnableUndo);
}

// Ctrl+Shift+Z: the plain box, only while undo is enabled.
TEST_F(UndoViewTest, UndoListBoxTexts)
{
    left.file("a.txt", "a");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    answers.always(IDOK, QStringLiteral("CMessageBoxDialog"));

    frame->ShowUndoListAction()->trigger();
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen().last().text, QStringLiteral("There is no UNDO history."));
    EXPECT_EQ(answers.seen().last().title, QStringLiteral("Undo list"));

    // Twenty plain one-side records of four lines each: the first ten fill the forty lines.
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        left.file(name, "x");
        ASSERT_EQ(Delete(view, 0, left.path(name)), 0);
    }
    frame->ShowUndoListAction()->trigger();
    ASSERT_EQ(answers.seen().size(), 2);
    const QString text = answers.seen().last().text;
    const QString backup19 = left.path(QStringLiteral("$diffundo") + view.m_strRunTag + QStringLiteral("0019$f19"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("19\tDelete\tLeft\tFile\n\tOrg1 [%1]\n\tTmp1 [%2]\n\n")
                                    .arg(left.path("f19"), backup19)))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("\n10\tDelete\tLeft\tFile\n"))) << "ten records shown";
    EXPECT_FALSE(text.contains(QStringLiteral("\n9\tDelete"))) << "the eleventh is not";
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n... and more ..."))) << qPrintable(text);

    view.OnOptionsEnableUndo();
    frame->ShowUndoListAction()->trigger();
    EXPECT_EQ(answers.seen().size(), 2) << "with undo disabled the key does nothing";
}

// The Edit entries are enabled by the state of the undo list while the menu shows.
TEST_F(UndoViewTest, EditEntriesFollowTheUndoList)
{
    left.file("a.txt", "a");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    struct Expect {
        const char* when;
        bool undo, redo, history;
    };
    const auto check = [&](const Expect& e) {
        frame->UpdateUndoCommandUI();
        EXPECT_EQ(frame->EditUndoAction()->isEnabled(), e.undo) << e.when;
        EXPECT_EQ(frame->EditRedoAction()->isEnabled(), e.redo) << e.when;
        EXPECT_EQ(frame->AvailableUndosAction()->isEnabled(), e.history) << e.when;
    };
    check({"no records", false, false, false});
    ASSERT_EQ(Delete(view, 0, left.path("a.txt")), 0);
    check({"one record", true, false, true});
    frame->EditUndoAction()->trigger();
    EXPECT_EQ(left.read("a.txt"), QByteArray("a"));
    check({"undone", false, true, false});
    frame->EditRedoAction()->trigger();
    EXPECT_FALSE(QFile::exists(left.path("a.txt")));
    check({"redone", true, false, true});
    EXPECT_EQ(frame->EditUndoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(frame->EditRedoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Y));
    EXPECT_EQ(frame->AvailableUndosAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
    EXPECT_EQ(frame->ShowUndoListAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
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

// Ctrl+U opens the dialog only while there is a history.
TEST_F(UndoViewTest, AvailableUndosOpensTheDialog)
{
    left.file("a.txt", "a");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.OnEditAvailableUndos();
    EXPECT_FALSE(SawKind(answers, QStringLiteral("CUndoHistory")));
    ASSERT_EQ(Delete(view, 0, left.path("a.txt")), 0);
    answers.answer(IDCANCEL, QStringLiteral("CUndoHistory"));
    frame->AvailableUndosAction()->trigger();
    ASSERT_TRUE(SawKind(answers, QStringLiteral("CUndoHistory")));
    EXPECT_EQ(answers.seen().last().title, QStringLiteral("Undo List Dialog"));
    EXPECT_TRUE(view.m_pUndoList) << "closing changes nothing";
}

// The backups of the run go when the session ends and when the view ends.
TEST_F(UndoViewTest, BackupsGoAtTheEnd)
{
    left.file("a.txt", "a").file("b.txt", "b");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    ASSERT_EQ(Delete(View(*frame), 0, left.path("a.txt")), 0);
    ASSERT_EQ(Backups(left.root()).size(), 1);
    frame->OnQueryEndSession();
    EXPECT_TRUE(Backups(left.root()).isEmpty());
    EXPECT_FALSE(View(*frame).m_pUndoList);

    ASSERT_EQ(Delete(View(*frame), 0, left.path("b.txt")), 0);
    ASSERT_EQ(Backups(left.root()).size(), 1);
    frame.reset();
    EXPECT_TRUE(Backups(left.root()).isEmpty());
    EXPECT_EQ(Names(left.root()), QStringList{}) << "nothing else is touched";
}

} // namespace
} // namespace zandreltest
