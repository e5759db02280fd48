// The FTP compare view's context menu by side and row, and the in-place rename on the site,
// against a loopback FTP server.
#include "mosquel/view/MosquelView.h"
#include "mosquel/view/tests/LoopbackViewFixture.h"

#include "mosquel/ftp/TransferQueue.h"
#include "zandrel/model/TreeItem.h"

#include "Common/registry/AppProfile.h"
#include "testsupport/TreeBuilder.h"

#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>

namespace {

using testsupport::TreeBuilder;

class MosquelMenuLoopback : public LoopbackViewFixture {
protected:
    // Start() comes last, so the trees are in place before the view first reads them. The
    // clipboard is shared by the whole process, and the local menus below expect a greyed
    // "(&Paste)", so whatever an earlier test left there has to go first.
    void SetUp() override
    {
        TreeBuilder(m_local.path()).file("pair.txt", "left\n").file("both/l.txt", "l\n").file("mine.txt", "m\n");
        TreeBuilder(m_remote.path()).file("pair.txt", "right\n").file("both/r.txt", "r\n").file("theirs.txt", "t\n");
        QApplication::clipboard()->clear();
        Start();
    }
    // Looks the row up anew on each call, because a rename or an expanded folder moves rows and a
    // kept number would go stale. A folder is found only with TREEITEM_FOLDER passed in. The tests
    // take a negative result as "no such row".
    int Row(const char* name, int type = TREEITEM_FILE) const
    {
        return m_view->FindRow(QString::fromUtf8(name), type);
    }
    /// The menu's entries as "text" (enabled) or "(text)" (greyed); submenus by title.
    QStringList MenuOf(int row, int side)
    {
        // The row must be selected first, since BuildContextMenu refuses a click on an unselected
        // row.
        m_view->SelectOnlyRow(row);
        QMenu menu;
        // A refused menu becomes a single marker entry, so a table row can expect it like any
        // other list and it can't be mistaken for a menu without entries.
        if (!m_view->BuildContextMenu(menu, PointOn(row, side)))
            return {QStringLiteral("<none>")};
        QStringList entries;
        for (QAction* action : menu.actions()) {
            if (action->isSeparator())
                continue;
            // An action's text may carry its shortcut after a tab, and only the part before the
            // tab is kept: "Name\tKey" gives "Name". A submenu goes by its menu title, uncut.
            const QString text = action->menu() ? action->menu()->title() : action->text().section(u'\t', 0, 0);
            entries << (action->isEnabled() ? text : u'(' + text + u')');
        }
        return entries;
    }
};

// The lists are compared whole, so order, ampersands and greying count as well as presence. A new
// menu entry must be added here at its exact place.
TEST_F(MosquelMenuLoopback, TheMenuHoldsTheClickedSidesItems)
{
    struct Case {
        const char* what;
        const char* name;
        int type;
        int side;
        QStringList entries;
    } cases[] = {
        {"a remote file", "pair.txt", TREEITEM_FILE, 1,
         {"Download to Cache Location", "Download", "&Delete this", "&Rename this", "Create a new folder",
          "Edit using Tabrith", "Open with &Native App", "Open with &Favorite App"}},
        {"a remote folder", "both", TREEITEM_FOLDER, 1,
         {"Set as a &Root", "Download to Cache Location", "Download", "&Delete this", "&Rename this",
          "Create a new folder", "(Edit using Tabrith)"}},
        {"a local file", "pair.txt", TREEITEM_FILE, 0,
         {"Upload", "&Delete this", "&Rename this", "Create a new folder", "Render to PDF...", "Open with &Native App",
          "Open with &Favorite App", "&Copy to Clipboard", "(&Paste)", "Search...",
          "&Advanced Resource file options...", "Properties"}},
        {"a local folder", "both", TREEITEM_FOLDER, 0,
         {"Set as a &Root", "Windows Explorer", "Upload", "&Delete this", "&Rename this", "Create a new folder",
          "Render to PDF...", "&Copy to Clipboard", "(&Paste)", "Search...", "Properties"}},
        {"the right side of a local-only file", "mine.txt", TREEITEM_FILE, 1, {"<none>"}},
    };
    for (const Case& c : cases) {
        const int row = m_view->FindRow(QString::fromUtf8(c.name), c.type);
        ASSERT_GE(row, 0) << c.what;
        // The second MenuOf call runs only when the comparison fails, to print the entries that
        // were found.
        EXPECT_EQ(MenuOf(row, c.side), c.entries) << c.what << ": " << MenuOf(row, c.side).join(u',').toStdString();
    }
}

// The click lands on the right side of theirs.txt, where that row does have a file, so the missing
// selection is the one thing that can refuse the menu.
TEST_F(MosquelMenuLoopback, ARowThatIsNotSelectedShowsNoMenu)
{
    m_view->SelectOnlyRow(Row("pair.txt"));
    QMenu menu;
    EXPECT_FALSE(m_view->BuildContextMenu(menu, PointOn(Row("theirs.txt"), 1)));
}

// Follows one rename through its effects: the command trace, the file on the site, the copy in the
// cache, the split of the pair into two rows, and the selection.
TEST_F(MosquelMenuLoopback, ARemoteRenameGoesToTheSiteAndTheCache)
{
    // A name the site may not get is refused before anything is sent.
    const int traceBefore = ftptest::countLines(m_view->Trace(), QStringLiteral("RNFR"));
    const QStringList refused = BoxesOf([&] { EXPECT_FALSE(m_view->RenameItemSide(Row("pair.txt"), 1, "a?b.txt")); });
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused.front().startsWith(QStringLiteral("ERROR:\n\nFilename (a?b.txt) contains")));
    EXPECT_EQ(ftptest::countLines(m_view->Trace(), QStringLiteral("RNFR")), traceBefore);

    // The two trailing spaces are dropped: the file arrives as "renamed.txt", and no box appears
    // on success.
    EXPECT_TRUE(BoxesOf([&] { EXPECT_TRUE(m_view->RenameItemSide(Row("pair.txt"), 1, "renamed.txt  ")); }).isEmpty());
    EXPECT_EQ(ReadAll(m_remote.file("renamed.txt")), "right\n");
    EXPECT_FALSE(QFile::exists(m_remote.file("pair.txt")));
    EXPECT_EQ(ReadAll(CacheFile("renamed.txt")), "right\n");
    // The pair has come apart, because the local file was not renamed with the remote one. Both
    // rows are looked up only now, after the rename has changed the list.
    const struct_TreeItem* left = m_view->GetTreeItem(Row("pair.txt"));
    const struct_TreeItem* right = m_view->GetTreeItem(Row("renamed.txt"));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(left->nStatus, STATUS_FILE_LEFT) << "the old name stays on the left only";
    EXPECT_EQ(right->nStatus, STATUS_FILE_RIGHT);
    // The selection follows the file to its new name and does not stay on the old row.
    EXPECT_EQ(m_view->GetFirstSelectedRow(), Row("renamed.txt"));
}

TEST_F(MosquelMenuLoopback, TheMultipleRenameOnTheSiteSideRenamesOnTheSiteAndNeedsOneFolder)
{
    // The sheet takes its starting values from the profile, so they are written before it opens.
    // LastPP counts pages from 0 while the key names count from 1: 0 goes with the PP1 keys here,
    // as 2 goes with PP3 in the delimiter test.
    WriteProfileInt("MultiRenamePP", "LastPP", 0);
    WriteProfileInt("MultiRenamePP", "PP1MultiRenameOptions", 0);
    WriteProfileString("MultiRenamePP", "PP1LastOpt1Prefix", "x_");
    // Gives r.txt, which lies inside the folder, a row that can be selected.
    ASSERT_TRUE(m_view->ExpandRow(Row("both", TREEITEM_FOLDER)));

    // Rows of two folders are refused.
    m_view->SelectOnlyRow(Row("theirs.txt"));
    // Select without a clearing flag adds to the selection, so theirs.txt from the top level and
    // r.txt from the folder are now selected together.
    m_view->selectionModel()->select(m_view->ListModel()->index(Row("r.txt"), 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_EQ(BoxesOf([&] { EXPECT_FALSE(m_view->MultiRenameOnSide(1)); }),
              QStringList{QStringLiteral("All selected files must be in the same level.")});

    // SelectOnlyRow drops the refused selection. The new one has two top-level rows, one of them
    // also present on the left, which lets the test check that side 1 alone is renamed.
    m_view->SelectOnlyRow(Row("theirs.txt"));
    m_view->selectionModel()->select(m_view->ListModel()->index(Row("pair.txt"), 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    testsupport::DialogAnswers answers;
    // The answer must be registered before the call that opens the sheet. IDOK accepts it with the
    // profile's values, so the prefix "x_" turns pair.txt into x_pair.txt.
    answers.answer(IDOK, QStringLiteral("CMultiRenameSheet"));
    EXPECT_TRUE(m_view->MultiRenameOnSide(1));
    EXPECT_EQ(ReadAll(m_remote.file("x_pair.txt")), "right\n");
    EXPECT_EQ(ReadAll(m_remote.file("x_theirs.txt")), "t\n");
    EXPECT_FALSE(QFile::exists(m_remote.file("theirs.txt")));
    EXPECT_EQ(ReadAll(CacheFile("x_theirs.txt")), "t\n");
    EXPECT_EQ(ReadAll(m_local.file("pair.txt")), "left\n") << "the other side keeps its name";
    EXPECT_GE(Row("x_theirs.txt"), 0);
}

} // namespace

namespace {

// A folder counts itself as well as its content. For both on side 0 that is the folder plus l.txt,
// hence "1 Files, 1 Folders"; r.txt belongs to the other side and would have made it 2 files.
TEST_F(MosquelMenuLoopback, PropertiesCountTheItemsAlsoForOneFile)
{
    ASSERT_TRUE(m_view->ExpandRow(Row("both", TREEITEM_FOLDER)));
    struct Case {
        const char* name;
        int type;
        const char* summary;
    } cases[] = {
        {"pair.txt", TREEITEM_FILE, "1 Files, 0 Folders"},
        {"both", TREEITEM_FOLDER, "1 Files, 1 Folders"},
    };
    for (const Case& c : cases) {
        const int row = Row(c.name, c.type);
        ASSERT_GE(row, 0) << c.name;
        m_view->SelectOnlyRow(row);
        QMenu menu;
        ASSERT_TRUE(m_view->BuildContextMenu(menu, PointOn(row, 0)));
        QAction* properties = nullptr;
        for (QAction* action : menu.actions()) {
            if (action->text() == QStringLiteral("Properties"))
                properties = action;
        }
        ASSERT_NE(properties, nullptr) << c.name;
        // Registered before trigger(), which does not return until the dialog has been answered.
        // Rejected closes it without applying anything; its text is still recorded in seen().
        testsupport::DialogAnswers answers;
        answers.answer(QDialog::Rejected, QStringLiteral("CAttribChanges"));
        properties->trigger();
        ASSERT_EQ(answers.seen().size(), 1) << c.name;
        EXPECT_EQ(answers.seen().front().text, QString::fromUtf8(c.summary)) << c.name;
    }
}

// Both names hold two underscores and the settings ask for the third, so the preview must show the
// same error twice, once for each row. The search for an apostrophe makes sure that the message
// does not quote the delimiter.
TEST_F(MosquelMenuLoopback, TheDelimiterPageCountsDelimitersWithoutNamingThem)
{
    TreeBuilder(m_remote.path()).file("OLD_Last_Word", "1\n").file("One_Two_Three", "2\n");
    // The two files were added after Start(), so the view needs a new listing before they have
    // rows.
    ASSERT_TRUE(m_view->RefreshFromServer());
    WriteProfileInt("MultiRenamePP", "LastPP", 2);
    WriteProfileInt("MultiRenamePP", "PP3MultiRenameOptions", 0);
    WriteProfileString("MultiRenamePP", "PP3LastLastWordDelim", "_");
    WriteProfileInt("MultiRenamePP", "PP3LastOpt3LastDelim", 3);
    WriteProfileString("MultiRenamePP", "PP3LastOpt3Prefix", "x-");
    m_view->SelectOnlyRow(Row("OLD_Last_Word"));
    m_view->selectionModel()->select(m_view->ListModel()->index(Row("One_Two_Three"), 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Shift+F2: the rename of the site's side; two rows open the sheet.
    testsupport::DialogAnswers answers;
    // Rejecting the sheet leaves the names on the site alone; the test needs only the preview
    // text.
    answers.answer(QDialog::Rejected, QStringLiteral("CMultiRenameSheet"));
    PressKey(Qt::Key_F2, Qt::ShiftModifier);
    ASSERT_EQ(answers.seen().size(), 1);
    const QString preview = answers.seen().front().text;
    EXPECT_EQ(preview.count(QStringLiteral("ERROR!!! 2 out of 3 delimiter(s) found.")), 2) << preview.toStdString();
    EXPECT_FALSE(preview.contains(u'\'')) << preview.toStdString();
}

// The menu still offers the download for rows of different levels; the refusal comes when the
// entry is triggered, as one box and with no job in the queue.
TEST_F(MosquelMenuLoopback, DownloadToTheCacheTakesItemsOfOneFolderLevelOnly)
{
    ASSERT_TRUE(m_view->ExpandRow(Row("both", TREEITEM_FOLDER)));
    m_view->SelectOnlyRow(Row("theirs.txt"));
    m_view->selectionModel()->select(m_view->ListModel()->index(Row("r.txt"), 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QMenu menu;
    // The click has to land on one of the selected rows, or no menu is built.
    ASSERT_TRUE(m_view->BuildContextMenu(menu, PointOn(Row("theirs.txt"), 1)));
    QAction* download = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text() == QStringLiteral("Download to Cache Location"))
            download = action;
    }
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(BoxesOf([&] { download->trigger(); }),
              QStringList{QStringLiteral("Multi-selected items to copy have the different folder levels.\nPlease select "
                                         "the items in the same folder and try again.")});
    EXPECT_TRUE(m_view->TransferQueue()->snapshot().empty()) << "no job started";
}

} // namespace
