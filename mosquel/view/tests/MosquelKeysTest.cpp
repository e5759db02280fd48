// The FTP compare view's keys, by selection and modifiers, against a loopback FTP server: what
// each does to the two sides and the roots, or the box it shows; the menu key's menu; and the end
// of an in-place rename on the site.
#include "mosquel/view/MosquelView.h"
#include "mosquel/view/tests/LoopbackViewFixture.h"

#include "zandrel/model/TreeItem.h"
#include "zandrel/view/Launcher.h"

#include "testsupport/TreeBuilder.h"
#include "Common/ui/WhichViewQuestion.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QThread>
#include <QtGui/QKeyEvent>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <functional>

namespace {

using testsupport::TreeBuilder;

// The whole text of the box, line break included. It is compared as one entry of a case's box
// list, so any change of wording in the view fails the "is refused" cases.
const QString kMultiple = QStringLiteral("Sorry,\nMultiple items not allowed for this operation.");

// Gives the tests two small trees whose names tell where an item lives, and helpers that work by
// item name. Row numbers shift when folders open or a rename splits a row, so tests look rows up
// again through Row() instead of keeping them.
class MosquelKeys : public LoopbackViewFixture {
protected:
    void SetUp() override
    {
        // pair.txt and dir exist on both sides, mine.txt and run.sh only locally, theirs.txt only
        // on the site. The two copies of pair.txt differ ("left", "right"), so reading a file back
        // shows which side it came from.
        TreeBuilder(m_local.path())
            .file("pair.txt", "left\n")
            .file("dir/l.txt", "l\n")
            .file("mine.txt", "m\n")
            .file("run.sh", "#!/bin/sh\necho hi\n");
        // The owner's execute bit makes run.sh a program, which the Ctrl+F12 case needs to get the
        // launch question.
        QFile::setPermissions(m_local.file("run.sh"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        TreeBuilder(m_remote.path()).file("pair.txt", "right\n").file("dir/r.txt", "r\n").file("theirs.txt", "t\n");
        // Start() comes last because several tests look up rows straight after SetUp without a
        // scan of their own, so the files must be in place by then.
        Start();
    }
    // Looks for a folder of that name first, then for a file, and gives a negative number when
    // neither has a row.
    int Row(const QString& name) const
    {
        const int folder = m_view->FindRow(name, TREEITEM_FOLDER);
        return folder >= 0 ? folder : m_view->FindRow(name, TREEITEM_FILE);
    }
    // Replaces the selection; an empty list leaves nothing selected. A failed ASSERT in here
    // leaves only this helper, not the calling test, so a test that must stop on a missing name
    // has to check HasFailure() itself.
    void Select(const QStringList& names)
    {
        m_view->DeselectAllItems();
        for (const QString& name : names) {
            const int row = Row(name);
            ASSERT_GE(row, 0) << name.toStdString();
            // Select without Clear adds to what is already selected. With ClearAndSelect only the
            // last name would stay, and the cases with several rows would test a single one.
            m_view->selectionModel()->select(m_view->ListModel()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // sendEvent delivers the event before it returns, so the view's key handler has run, with any
    // box it shows, when Press() comes back. That is why a capture of boxes can simply wrap the
    // call.
    void Press(int key, Qt::KeyboardModifiers modifiers)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(m_view.get(), &event);
    }
    // Index 0 of the root folders is the local side. The site's root is read through RemoteRoot()
    // instead.
    QString LeftRoot() const { return m_doc->GetRootFolders().m_strFiles[0]; }
    QStringList SelectedNames() const
    {
        QStringList names;
        for (const int row : m_view->SelectedRows())
            names << m_view->GetTreeItem(row)->strName;
        return names;
    }
};

// Each case is one key press on a fresh state: the boxes it shows are compared first, then check()
// looks at the effect. A new key needs only a new entry in the table, as long as the loop below
// undoes whatever it changes.
TEST_F(MosquelKeys, EachKeyDoesItsActionOrShowsItsBox)
{
    struct Case {
        const char* what;
        QStringList selection;
        int key;
        Qt::KeyboardModifiers modifiers;
        // The exact texts in the order shown; an empty list means that the key must show no box.
        QStringList boxes;
        // Runs after the key press and captures the fixture, so it can look at the view, the roots
        // and the files on either side.
        std::function<void()> check;
    };
    // For cases where the list of boxes is the whole expectation.
    const auto none = [] {};
    const Case cases[] = {
        {"several rows: Insert is refused", {"dir", "pair.txt", "mine.txt"}, Qt::Key_Insert, Qt::NoModifier, {kMultiple},
         [this] { EXPECT_EQ(LeftRoot(), m_local.path()); }},
        {"several rows: Right is refused", {"dir", "pair.txt"}, Qt::Key_Right, Qt::NoModifier, {kMultiple},
         [this] { EXPECT_LT(m_view->FindRow("l.txt", TREEITEM_FILE), 0) << "nothing opened"; }},
        {"several rows: Ctrl+R is refused", {"pair.txt", "mine.txt"}, Qt::Key_R, Qt::ControlModifier, {kMultiple}, none},
        {"several rows: R is refused", {"pair.txt", "mine.txt"}, Qt::Key_R, Qt::NoModifier, {kMultiple}, none},
        {"several rows: Ctrl+F8 is refused", {"pair.txt", "mine.txt"}, Qt::Key_F8, Qt::ControlModifier, {kMultiple}, none},
        {"several rows: Shift+F12 is refused", {"pair.txt", "mine.txt"}, Qt::Key_F12, Qt::ShiftModifier, {kMultiple}, none},
        {"Right opens the folder, listing the site's side", {"dir"}, Qt::Key_Right, Qt::NoModifier, {},
         [this] {
             // l.txt exists only in the local dir and r.txt only in the site's, so finding both
             // rows shows that opening the folder listed both sides.
             EXPECT_GE(m_view->FindRow("l.txt", TREEITEM_FILE), 0);
             EXPECT_GE(m_view->FindRow("r.txt", TREEITEM_FILE), 0);
         }},
        {"Ctrl+Insert makes the folder the left root only", {"dir"}, Qt::Key_Insert, Qt::ControlModifier, {},
         [this] {
             // With Ctrl alone the left root moves into dir while the site's root stays at "/".
             // The next case adds Shift and expects the reverse: the left root stays and the
             // site's becomes "/dir".
             EXPECT_EQ(LeftRoot(), m_local.file("dir"));
             EXPECT_EQ(m_view->RemoteRoot(), QStringLiteral("/"));
         }},
        {"Ctrl+Shift+Insert: Shift wins, the remote root only", {"dir"}, Qt::Key_Insert, Qt::ShiftModifier | Qt::ControlModifier,
         {},
         [this] {
             EXPECT_EQ(LeftRoot(), m_local.path());
             EXPECT_EQ(m_view->RemoteRoot(), QStringLiteral("/dir"));
         }},
        {"Insert on a folder of both sides makes it both roots", {"dir"}, Qt::Key_Insert, Qt::NoModifier, {},
         [this] {
             EXPECT_EQ(LeftRoot(), m_local.file("dir"));
             EXPECT_EQ(m_view->RemoteRoot(), QStringLiteral("/dir"));
         }},
        {"Insert on a file does nothing", {"pair.txt"}, Qt::Key_Insert, Qt::NoModifier, {},
         [this] { EXPECT_EQ(LeftRoot(), m_local.path()); }},
        {"F12 alone does nothing", {"run.sh"}, Qt::Key_F12, Qt::NoModifier, {}, none},
        {"Ctrl+F12 asks before opening a program", {"run.sh"}, Qt::Key_F12, Qt::ControlModifier,
         {LaunchQuestionText(m_local.file("run.sh"))}, none},
        {"Shift+F12 on a file with no site side does nothing", {"run.sh"}, Qt::Key_F12, Qt::ShiftModifier, {}, none},
        {"F8 without Ctrl or Shift does nothing", {"pair.txt"}, Qt::Key_F8, Qt::NoModifier, {}, none},
        {"no selection: Down selects the top row", {}, Qt::Key_Down, Qt::NoModifier, {},
         [this] { EXPECT_EQ(m_view->SelectedRows(), std::vector<int>{0}); }},
        {"no selection: Right does nothing", {}, Qt::Key_Right, Qt::NoModifier, {},
         [this] { EXPECT_TRUE(m_view->SelectedRows().empty()); }},
        {"Ctrl+C puts the local side's items on the clipboard", {"mine.txt"}, Qt::Key_C, Qt::ControlModifier, {},
         [this] {
             // The clipboard must hold the full local path, not just the item's name.
             EXPECT_EQ(CZandrelView::FilesOfMimeData(QApplication::clipboard()->mimeData()),
                       QStringList{m_local.file("mine.txt")});
         }},
        {"Alt+Right uploads the selection", {"mine.txt"}, Qt::Key_Right, Qt::AltModifier, {},
         [this] {
             // The transfer runs as a job that may outlast the key press, so the file can be read
             // only after the wait. A failed ASSERT returns from this lambda alone; the
             // HasFailure() check in the loop then ends the test.
             ASSERT_TRUE(m_view->WaitForJobs(20000));
             EXPECT_EQ(ReadAll(m_remote.file("mine.txt")), "m\n");
         }},
        {"Alt+Left downloads the selection", {"theirs.txt"}, Qt::Key_Left, Qt::AltModifier, {},
         [this] {
             ASSERT_TRUE(m_view->WaitForJobs(20000));
             EXPECT_EQ(ReadAll(m_local.file("theirs.txt")), "t\n");
         }},
    };
    for (const Case& c : cases) {
        // The same two trees and roots for every case.
        TreeBuilder(m_local.path()).file("pair.txt", "left\n").file("mine.txt", "m\n");
        TreeBuilder(m_remote.path()).file("pair.txt", "right\n");
        // The upload case leaves mine.txt on the site and the download case leaves theirs.txt in
        // the local tree. Both are removed so that mine.txt is local only and theirs.txt remote
        // only again, whatever the order of the cases.
        QFile::remove(m_remote.file("mine.txt"));
        QFile::remove(m_local.file("theirs.txt"));
        // The Insert cases move the roots. The left one is set back here, the site's by scanning
        // "/", and the refresh then follows the files just rewritten. Select() has to come after
        // all three, since it looks up rows in the renewed list.
        m_doc->GetRootFolders().m_strFiles[0] = m_local.path();
        ASSERT_TRUE(m_view->ScanFtpFolder(QStringLiteral("/"))) << c.what;
        ASSERT_TRUE(m_view->RefreshFromServer()) << c.what;
        Select(c.selection);
        // IDNO answers whatever box comes up, so the Ctrl+F12 case sees the launch question
        // without run.sh being started.
        EXPECT_EQ(BoxesOf([&] { Press(c.key, c.modifiers); }, IDNO), c.boxes) << c.what;
        c.check();
        // HasFailure() also sees failures inside Select() and check(), which return only from
        // themselves. Stopping at the first bad case keeps its name beside the failure and spares
        // the later cases a disturbed state.
        if (HasFailure()) {
            ADD_FAILURE() << "in case: " << c.what;
            return;
        }
    }

    // Several rows: Left acts on the first as with one row (an open folder closes).
    ASSERT_TRUE(m_view->ExpandRow(Row("dir")));
    // Shows that the folder is really open, so that the missing row after the key press means Left
    // closed it.
    ASSERT_GE(m_view->FindRow("l.txt", TREEITEM_FILE), 0);
    // The same two rows on which Right is refused in the table above; Left must show no box at
    // all.
    Select({"dir", "pair.txt"});
    EXPECT_TRUE(BoxesOf([&] { Press(Qt::Key_Left, Qt::NoModifier); }).isEmpty());
    EXPECT_LT(m_view->FindRow("l.txt", TREEITEM_FILE), 0);
}

// Follows each delete from the questions to the files. Plain Delete on an item of both sides first
// asks for the side, then for confirmation; Shift or Ctrl names the side already, so only the
// confirmation comes.
TEST_F(MosquelKeys, DeleteAsksTheSideAndConfirmsBeforeAnythingGoes)
{
    const QString side = QStringLiteral("Please select which side of the selected item(s) to delete.");
    // The argument picks the side that the question names: 0 local, 1 site, 2 both.
    const QString local = CMosquelView::DeleteQuestion(0);
    const QString site = CMosquelView::DeleteQuestion(1);
    const QString both = CMosquelView::DeleteQuestion(2);
    // For a folder with entries this question takes the place of the side's own: the dir case
    // expects it alone, although Shift+Delete on pair.txt expects the site's question.
    const QString folder =
        QStringLiteral("At least one item is a folder.\nAre you sure you want to delete the selected item(s) including "
                       "the folder?");
    constexpr int kBoth = CWhichViewQuestion::IDC_BOTH;
    constexpr int kLeft = CWhichViewQuestion::IDC_LEFT;
    // Example: plain Delete on pair.txt with kLeft and IDYES expects the side question, then the
    // local one, and afterwards the local file gone and the site's still there.
    struct Case {
        const char* what;
        QStringList selection;
        Qt::KeyboardModifiers modifiers;
        int sideAnswer;   ///< the side question's answer (when it is asked)
        int answer;       ///< the delete question's answer
        QStringList boxes;
        // remoteGone speaks for the cached copy as well as the site's file. It is not looked at
        // for mine.txt, which the site never had.
        bool localGone, remoteGone;
    } cases[] = {
        {"Delete asks the side; Both and Yes delete both", {"pair.txt"}, Qt::NoModifier, kBoth, IDYES, {side, both}, true, true},
        {"Delete: Both and No delete nothing", {"pair.txt"}, Qt::NoModifier, kBoth, IDNO, {side, both}, false, false},
        {"Delete: Cancel at the side question asks nothing more", {"pair.txt"}, Qt::NoModifier, IDCANCEL, IDYES, {side}, false, false},
        {"Delete: Left and Yes delete the local file only", {"pair.txt"}, Qt::NoModifier, kLeft, IDYES, {side, local}, true, false},
        {"Delete on a local-only file: no side question", {"mine.txt"}, Qt::NoModifier, kBoth, IDYES, {local}, true, false},
        {"Shift+Delete confirms, then the site and its cache only", {"pair.txt"}, Qt::ShiftModifier, kBoth, IDYES, {site}, false, true},
        {"Shift+Delete: No deletes nothing", {"pair.txt"}, Qt::ShiftModifier, kBoth, IDNO, {site}, false, false},
        {"Ctrl+Delete confirms, then the local file only", {"pair.txt"}, Qt::ControlModifier, kBoth, IDYES, {local}, true, false},
        {"Ctrl+Shift+Delete: Shift wins", {"pair.txt"}, Qt::ShiftModifier | Qt::ControlModifier, kBoth, IDYES, {site}, false, true},
        {"a folder with entries: its own question only", {"dir"}, Qt::ShiftModifier, kBoth, IDYES, {folder}, false, true},
    };
    for (const Case& c : cases) {
        // Cases that delete take these files away, dir with its content included, so all of them
        // are written again before each case.
        TreeBuilder(m_local.path()).file("pair.txt", "left\n").file("mine.txt", "m\n").file("dir/l.txt", "l\n");
        TreeBuilder(m_remote.path()).file("pair.txt", "right\n").file("dir/r.txt", "r\n");
        m_doc->GetRootFolders().m_strFiles[0] = m_local.path();
        ASSERT_TRUE(m_view->ScanFtpFolder(QStringLiteral("/"))) << c.what;
        // The cache check below expects a cached entry wherever the site's file survives, so the
        // refresh must have made one before the key is pressed. Otherwise an entry that never
        // existed would look like a deleted one.
        ASSERT_TRUE(m_view->RefreshFromServer()) << c.what;
        Select(c.selection);
        const QString name = c.selection.front();
        // A new object for each case, so Asked() lists only this case's boxes.
        testsupport::DialogAnswers answers;
        // The answers are told apart by the dialog's class: one for the side question, one for the
        // confirmation. An answer may stay unused, as the confirmation's does when the side
        // question is cancelled.
        answers.always(c.sideAnswer, QStringLiteral("CWhichViewQuestion")).always(c.answer, QStringLiteral("CMessageBoxDialog"));
        Press(Qt::Key_Delete, c.modifiers);
        EXPECT_EQ(Asked(answers), c.boxes) << c.what;
        // exists() is true for folders too, so the same check serves the dir case.
        EXPECT_EQ(!QFileInfo::exists(m_local.file(name)), c.localGone) << c.what;
        const bool remoteHad = name != u"mine.txt";
        if (remoteHad) {
            EXPECT_EQ(!QFileInfo::exists(m_remote.file(name)), c.remoteGone) << c.what;
            EXPECT_EQ(!QFileInfo::exists(CacheFile(name)), c.remoteGone) << c.what << ": the cache follows the site";
        }
    }
}

// Calls the delete directly instead of through a key, which shows that the confirmation belongs to
// DeleteSelectedItems() itself. After No the selection still stands, so the second call acts on
// the same file.
TEST_F(MosquelKeys, DeleteSelectedItemsOnTheSiteAsksToo)
{
    TreeBuilder(m_remote.path()).file("theirs.txt", "t\n");
    Select({"theirs.txt"});
    EXPECT_EQ(BoxesOf([&] { m_view->DeleteSelectedItems(1); }, IDNO), QStringList{CMosquelView::DeleteQuestion(1)});
    EXPECT_TRUE(QFileInfo::exists(m_remote.file("theirs.txt")));
    EXPECT_EQ(BoxesOf([&] { m_view->DeleteSelectedItems(1); }, IDYES), QStringList{CMosquelView::DeleteQuestion(1)});
    EXPECT_FALSE(QFileInfo::exists(m_remote.file("theirs.txt")));
}

TEST_F(MosquelKeys, CtrlRComparesThePairAsResources)
{
    // A stand-in for the resource compare program that notes its arguments.
    const QString noted = m_local.path() + QStringLiteral("/../noted.txt");
    // The script and its output lie beside the local root, not inside it, so neither becomes part
    // of the compared tree.
    const QString script = m_local.path() + QStringLiteral("/../rondavy.sh");
    // The script writes each argument on a line of its own, which makes both their number and
    // their order visible in the output file.
    TreeBuilder(QFileInfo(script).absolutePath())
        .file(QFileInfo(script).fileName(), QByteArray("#!/bin/sh\nprintf '%s\\n' \"$@\" > '") + noted.toUtf8() + "'\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_view->m_strRondavyPath = script;
    Select({"pair.txt"});
    EXPECT_TRUE(BoxesOf([&] { Press(Qt::Key_R, Qt::ControlModifier); }).isEmpty());
    // The program runs on its own after the key press, so its output is polled for, up to ten
    // seconds.
    QDeadlineTimer deadline(10000);
    while (!QFileInfo::exists(noted) && !deadline.hasExpired())
        QThread::msleep(20);
    // The shell creates the output file before printf fills it, so its existence does not yet mean
    // that its content is there. The short pause covers that gap.
    QThread::msleep(100);
    // The program's arguments end its options first.
    EXPECT_EQ(ReadAll(noted), (QStringLiteral("--\n") + m_local.file("pair.txt") + u'\n' + CacheFile("pair.txt") + u'\n').toUtf8());
}

TEST_F(MosquelKeys, TheMenuKeyOpensTheMenuOfTheOneSelectedRow)
{
    Select({"pair.txt", "mine.txt"});
    // A negative x is the sign for "no menu"; the loop below checks for the opposite before it
    // uses the point.
    EXPECT_LT(m_view->KeyboardMenuPoint().x(), 0) << "no menu for several rows";
    // pair.txt is on both sides but gets the local side's menu, with Upload and no Download.
    // theirs.txt has only the site's side and gets the reverse.
    struct Case {
        const char* row;
        const char* item;     ///< an entry of the menu that opens
        const char* notThere; ///< one of the other side's
    } cases[] = {
        {"pair.txt", "Upload\tAlt+Right", "Download\tAlt+Left"},
        {"theirs.txt", "Download\tAlt+Left", "Upload\tAlt+Right"},
    };
    for (const Case& c : cases) {
        Select({QString::fromUtf8(c.row)});
        const QPoint point = m_view->KeyboardMenuPoint();
        ASSERT_GE(point.x(), 0) << c.row;
        // The menu is filled but never shown, so nothing blocks and its entries can be read
        // directly.
        QMenu menu;
        ASSERT_TRUE(m_view->BuildContextMenu(menu, point)) << c.row;
        QStringList texts;
        for (QAction* action : menu.actions())
            texts << action->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.item))) << c.row << ": " << texts.join(u'|').toStdString();
        EXPECT_FALSE(texts.contains(QString::fromUtf8(c.notThere))) << c.row;
    }
}

TEST_F(MosquelKeys, TheEndOfARenameOnTheSite)
{
    // This row number serves every rename up to the first that succeeds, since the refused ones
    // leave the rows alone. After that, rows are looked up by name again.
    const int pair = Row("pair.txt");
    // An illegal character is refused before anything goes to the site.
    EXPECT_EQ(BoxesOf([&] { EXPECT_FALSE(m_view->RenameItemSide(pair, 1, QStringLiteral("a?b.txt"))); }),
              QStringList{QStringLiteral("ERROR:\n\nFilename (a?b.txt) contains at least one of the illegal characters; "
                                         "\\/:*?\"<>|")});
    EXPECT_TRUE(QFileInfo::exists(m_remote.file("pair.txt")));
    // Blanks only, or the same name: nothing.
    EXPECT_FALSE(m_view->RenameItemSide(pair, 1, QStringLiteral("   ")));
    // The trailing blanks are dropped before the comparison, so this counts as the unchanged name.
    EXPECT_FALSE(m_view->RenameItemSide(pair, 1, QStringLiteral("pair.txt  ")));
    // Trailing blanks go; the left keeps its old name on a row of its own.
    EXPECT_TRUE(BoxesOf([&] { EXPECT_TRUE(m_view->RenameItemSide(pair, 1, QStringLiteral("new.txt  "))); }).isEmpty());
    EXPECT_EQ(ReadAll(m_remote.file("new.txt")), "right\n");
    EXPECT_FALSE(QFileInfo::exists(m_remote.file("pair.txt")));
    // One row has become two: pair.txt with only a left side and new.txt with only a right side.
    // Both pointers are checked before their status is read.
    const struct_TreeItem* old = m_view->GetTreeItem(Row("pair.txt"));
    const struct_TreeItem* renamed = m_view->GetTreeItem(Row("new.txt"));
    ASSERT_TRUE(old && renamed);
    EXPECT_EQ(old->nStatus, STATUS_FILE_LEFT);
    EXPECT_EQ(renamed->nStatus, STATUS_FILE_RIGHT);
    // The selection follows the renamed item instead of staying with the old name.
    EXPECT_EQ(SelectedNames(), QStringList{"new.txt"});
    // The site refuses (the file went from it meanwhile): its text, and the row keeps its name.
    ASSERT_TRUE(QFile::remove(m_remote.file("new.txt")));
    // The view has not been refreshed since the file was removed, so the row is still there to
    // rename and the refusal has to come from the site.
    EXPECT_EQ(BoxesOf([&] { EXPECT_FALSE(m_view->RenameItemSide(Row("new.txt"), 1, QStringLiteral("x.txt"))); }),
              QStringList{QStringLiteral("Renaming new.txt to x.txt failed on FTP site.")});
    EXPECT_GE(Row("new.txt"), 0);
    EXPECT_FALSE(QFileInfo::exists(m_remote.file("x.txt")));
}

} // namespace
