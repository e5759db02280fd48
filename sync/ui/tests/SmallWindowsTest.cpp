// The small windows of the synchronisation library: the folder edit that takes drops, the
// recent-folders dialog and the long-report window.
#include "sync/ui/BigEdit.h"
#include "sync/ui/DropEdit.h"
#include "sync/ui/MRUDlg.h"
#include "sync/ui/SyncApp.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/ui/ReportListCtrl.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include "DropPaths.h"

#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

namespace {

// Each test gets its own folders one, two and three and the file file.txt in a temporary folder.
// Members are built in the order declared, so dir must stand before tree, which takes its path.
class SmallWindowsTest : public ::testing::Test {
protected:
    SmallWindowsTest() : tree(dir.path()) { tree.folder("one").folder("two").folder("three").file("file.txt", "x"); }

    // The texts of all dialogs seen so far, in the order the fixture recorded them, whatever their
    // kind.
    QStringList Messages() const
    {
        QStringList texts;
        for (const plat::DialogRequest& request : answers.seen())
            texts << request.text;
        return texts;
    }

    testsupport::TempRegistry registry;
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree;
    testsupport::DialogAnswers answers;
    CSyncApp::ModuleState state;
};

TEST_F(SmallWindowsTest, ADropOnAFolderEditTakesTheFirstFolderOnly)
{
    answers.always(IDOK, "CMessageBoxDialog");
    // The first dropped item alone decides: a folder is taken, a file is refused with a message, a
    // path that does not exist is passed over. In the last two cases a valid folder follows and
    // must still not be taken.
    struct Case {
        QStringList dropped;
        QString text;     // the edit's text afterwards
        int messages;     // refusals shown
        const char* why;
    } cases[] = {
        {{tree.path("one"), tree.path("two"), tree.path("three")}, tree.path("one"), 0, "three folders: the first"},
        {{tree.path("file.txt"), tree.path("two")}, "before", 1, "a file first: refused, the text stays"},
        {{tree.path("missing"), tree.path("two")}, "before", 0, "a missing item: ignored silently"},
    };
    for (const Case& c : cases) {
        CDropEdit edit;
        edit.setText("before");
        QStringList handed;
        edit.m_onFolderDropped = [&handed](const QString& folder) { handed << folder; };
        // The list of seen dialogs grows over the cases, so each case counts from where it
        // started.
        const int before = static_cast<int>(answers.seen().size());

        // True even for the refused items: the edit accepts the drag as it enters and judges the
        // paths at the drop.
        EXPECT_TRUE(synctest::DropPaths(edit, c.dropped)) << c.why;

        EXPECT_EQ(edit.text(), c.text) << c.why;
        EXPECT_EQ(answers.seen().size() - before, c.messages) << c.why;
        // The callback must run once with the folder taken, and not at all when the text stays
        // "before".
        EXPECT_EQ(handed, c.text == "before" ? QStringList() : QStringList({c.text})) << c.why;
    }
    EXPECT_TRUE(Messages().contains("The dropped item is a file.\nSince only folder is accepted, it will be ignored."));
}

TEST_F(SmallWindowsTest, TheRecentFoldersListTheNewestOnTop)
{
    const QString key = QString::fromUtf16(kSyncRecentFoldersKey);
    // Saved from oldest to newest, so three is the latest entry.
    for (const QString& folder : {tree.path("one"), tree.path("two"), tree.path("three")})
        RegSaveMRUEntry(key, folder, kSyncRecentFoldersMax);
    // A text that is not empty, so that the clearing by OnInitDialog can be seen.
    QString selected = "stale";
    CMRUDlg dialog("Select the FIRST folder.", key, selected);
    dialog.OnInitDialog();
    EXPECT_EQ(selected, QString()) << "cleared when the dialog opens";
    ReportListCtrl& list = dialog.List();
    ASSERT_EQ(list.GetItemCount(), 3);
    // The number in the first column follows the order of saving, not the row: the newest of three
    // entries is 03 in row 0, the oldest 01 in row 2.
    EXPECT_EQ(list.GetItemText(0, 0) + ' ' + list.GetItemText(0, 1), "03 " + tree.path("three"));
    EXPECT_EQ(list.GetItemText(2, 0) + ' ' + list.GetItemText(2, 1), "01 " + tree.path("one"));
    EXPECT_EQ(list.headerItem()->text(1), "Most Recently Used Folders");
    ASSERT_TRUE(list.topLevelItem(0)->isSelected()) << "row 0 is selected";

    // Moves the selection off the preselected row, so the result proves that OnOK reads the
    // selection and does not just take the top row; row 1 holds two.
    list.topLevelItem(0)->setSelected(false);
    list.topLevelItem(1)->setSelected(true);
    dialog.OnOK();
    EXPECT_EQ(selected, tree.path("two"));
    EXPECT_EQ(dialog.result(), IDOK);
}

TEST_F(SmallWindowsTest, OkRefusesNoSelectionAndAFolderThatIsGone)
{
    answers.always(IDOK, "CMessageBoxDialog");
    const QString key = QString::fromUtf16(kSyncRecentFoldersKey);
    // The folder gone is never created, yet its entry is listed, so it is OK that has to check the
    // disk.
    RegSaveMRUEntry(key, tree.path("gone"), kSyncRecentFoldersMax);
    QString selected;
    CMRUDlg dialog("Select the SECOND folder.", key, selected);
    dialog.OnInitDialog();
    // Undoes the selection made on opening; the first OnOK then fails for want of a row, the
    // second for want of the folder.
    dialog.List().clearSelection();
    dialog.OnOK();
    dialog.List().topLevelItem(0)->setSelected(true);
    dialog.OnOK();
    EXPECT_EQ(Messages(), QStringList({"No item selected.\nPlease select one and click OK.",
                                       tree.path("gone") + " does not exist.\nPlease select other one."}));
    EXPECT_EQ(selected, QString()) << "the dialog stays without a choice";
    // A refusal leaves the entry of the absent folder in the list.
    EXPECT_EQ(dialog.List().GetItemCount(), 1);
}

TEST_F(SmallWindowsTest, AnEmptyRecentListRefusesOk)
{
    // The OK given to the dialog is refused since there is no row to select, so DoModal comes back
    // with IDCANCEL.
    answers.always(IDOK, "CMessageBoxDialog").answer(IDOK, "CMRUDlg");
    QString selected;
    CMRUDlg dialog("Select the FIRST folder.", QString::fromUtf16(kSyncRecentFoldersKey), selected);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(Messages().last(), "No item selected.\nPlease select one and click OK.");
}

TEST_F(SmallWindowsTest, TheReportWindowShowsLongReportsMonospaced)
{
    answers.answer(IDOK, "BigEdit");
    QString report;
    // The precision pads to at least three digits: 1 becomes 001, while 3000 keeps its four.
    for (int i = 1; i <= 3000; ++i)
        report += QString::asprintf("%.3d: %s/f%d\r\n", i, "folder", i);
    BigEdit edit(report);
    EXPECT_EQ(edit.DoModal(), IDOK);
    EXPECT_EQ(edit.windowTitle(), "List of file(s) found");
    auto* text = edit.findChild<QPlainTextEdit*>("1044");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->font().fixedPitch());
    EXPECT_EQ(text->font().pixelSize(), 12);
    // The 3000 lines each end in CR LF, so an empty block follows the last one: 3000 + 1. Were CR
    // and LF taken as two line ends, there would be about twice as many.
    EXPECT_EQ(text->document()->blockCount(), 3001) << "one line a block, CR LF taken as one line end";
    // The first line is exactly 14 characters long.
    EXPECT_EQ(text->toPlainText().left(14), "001: folder/f1");
}

} // namespace
