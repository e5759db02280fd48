// The folder view's undo commands in the program's main frame: Ctrl+Z and Ctrl+Y, the Edit
// menu's entries and their enabling, the plain undo-list box, Options > Enable Undo, Ctrl+U, and
// the clean-up at the end of a session and of the frame.
#include "ZandrelTestSupport.h"
#include "zandrel/view/tests/UndoViewFixture.h"

#include "Common/registry/AppProfile.h"

#include "Common/feedback/MessageBoxConstants.h"

#include <QtCore/QFile>
#include <QtCore/QDateTime>
#include <QtGui/QAction>
#include <QtTest/QTest>

namespace zandreltest {
namespace {

class UndoViewInFrameTest : public UndoViewFixture<ZandrelFixture> {};

// Ctrl+Z and Ctrl+Y that put an item back into a folder left empty (its last entry went, and
// with it the folder's records and its has-entries mark) read that folder again: the item is
// listed there and selected. Del then Ctrl+Z puts D's only file back into D; a move of it into
// the empty E, taken back and done again, puts it back into E, which the undo had emptied.
TEST_F(UndoViewInFrameTest, AnItemPutBackIntoAFolderLeftEmptyIsListedAndSelected)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("D/report.txt", "r").file("top.txt", "t");
    left.folder("E");
    auto frame = MakeFrame();
    ASSERT_TRUE(OpenForKeys(*frame));
    CZandrelView& view = View(*frame);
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

// In a view filtered on differences with every folder open, an open folder shows only its
// different files: Del of the last one leaves it with no records at all, though its identical
// files stay on the disk. Ctrl+Z must list the file put back there again, whether it differs
// in size or only in content.
TEST_F(UndoViewInFrameTest, AFileBroughtBackIntoAnOpenFolderWithOnlyHiddenRecordsIsListed)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("D/same.txt", "s").file("E/same.txt", "s").file("top.txt", "t");
    left.file("D/longer.txt", "left").file("E/content.txt", "abc");
    right.file("D/longer.txt", "right!").file("E/content.txt", "abd");
    // The pair in E differs in its bytes alone: the same size and the same time on both sides.
    const QDateTime time(QDate(2023, 11, 14), QTime(12, 0));
    for (testsupport::TreeBuilder* side : {&left, &right}) {
        QFile file(side->path("E/content.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }
    filter.m_bFilterOn = true;
    filter.m_nFilterFlags = FILTER_ALL_EXTENSIONS | FILTER_ANY_DIFFERENT;
    filter.m_bExpandAll = true;
    auto frame = MakeFrame();
    ASSERT_TRUE(OpenForKeys(*frame));
    CZandrelView& view = View(*frame);
    const QStringList shown = RowLines(view);
    ASSERT_LT(RowOf(view, "same.txt"), 0) << qPrintable(shown.join(u'\n'));

    for (const auto& [folder, name] : {std::pair{"D/", "longer.txt"}, std::pair{"E/", "content.txt"}}) {
        const QString relative = QString::fromLatin1(folder) + QString::fromLatin1(name);
        ASSERT_GE(RowOf(view, name), 0) << name << "\n" << qPrintable(shown.join(u'\n'));
        view.SelectOnlyRow(RowOf(view, name));
        QTest::keyClick(&view, Qt::Key_Delete);
        ASSERT_FALSE(QFile::exists(left.path(relative))) << name;
        ASSERT_FALSE(QFile::exists(right.path(relative))) << name;
        ASSERT_LT(RowOf(view, name), 0) << name;

        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
        ASSERT_TRUE(QFile::exists(left.path(relative))) << name;
        ASSERT_TRUE(QFile::exists(right.path(relative))) << name;
        const QStringList rows = RowLines(view);
        EXPECT_EQ(rows, shown) << name << "\n" << qPrintable(rows.join(u'\n'));
        EXPECT_LT(RowOf(view, "same.txt"), 0) << "the identical files stay hidden";
    }
}

// Options > Enable Undo off discards every record with its backups and stores 0; on again it
// starts with an empty history and stores 1. The menu entry's check mark follows.
TEST_F(UndoViewInFrameTest, EnableUndoOffCleansAndIsStored)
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
TEST_F(UndoViewInFrameTest, UndoListBoxTexts)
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
TEST_F(UndoViewInFrameTest, EditEntriesFollowTheUndoList)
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

// Ctrl+U opens the dialog only while there is a history.
TEST_F(UndoViewInFrameTest, AvailableUndosOpensTheDialog)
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
TEST_F(UndoViewInFrameTest, BackupsGoAtTheEnd)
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
