// Drops and pastes onto the FTP compare view: every refusal with the text the user sees, what
// each item becomes, and drops and pastes carried out against a loopback FTP server.
#include "mosquel/view/MosquelDropRules.h"
#include "mosquel/view/MosquelView.h"
#include "mosquel/view/tests/LoopbackViewFixture.h"

#include "mosquel/ftp/FtpCache.h"
#include "zandrel/model/TreeItem.h"

#include "zandrel/view/CopyConfirmDlg.h"

#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

// The refusal texts are spelled out here rather than taken from the rules header, so a changed
// wording fails the tests. DestinationEmptyText(), CopyWithinSiteQuestion() and
// LostConnectionLine() are called instead, so a new wording in those passes unnoticed.
const QString kConnectFirst =
    QStringLiteral("In order to drag-and-drop file/folder on FTP view, you must connect to FTP server first.");
const QString kMultipleOnEmpty =
    QStringLiteral("Multiple items aren't allowed to drop on the empty view.\nDrop only one folder item.");
const QString kMissingParent = QStringLiteral("Can't copy due to its missing immediate parent...");

// Builds the input of one drop. The defaults stand for a copy from elsewhere onto the folder
// /l/top, so a table row names only what differs from that. An empty destination stands for a
// target without a parent folder to copy into.
DropInput drop(int side, bool root, QStringList paths, bool singleFolder = false, bool targetFolder = true,
               QString destination = QStringLiteral("/l/top"), bool own = false, bool copy = true)
{
    DropInput in;
    in.side = side;
    in.sideHasRoot = root;
    in.listHasRows = true;
    in.ownDrag = own;
    in.paths = std::move(paths);
    in.singleIsFolder = singleFolder;
    in.targetIsFolder = targetFolder;
    // Stays "top" whatever the destination is, which shows where a message gets its name. The drop
    // of /l/v1.2 onto itself expects "v1", so that text is not built from targetName; the name
    // comes from the path, without what follows the dot.
    in.targetName = QStringLiteral("top");
    in.destinationFolder = std::move(destination);
    in.copy = copy;
    return in;
}

// Runs the rules on plain values, without a view or a server. Neighbouring rows differ in one
// point to pin the limits: /l/top into /l/top/sub is refused, but /l/data into /l/database is a
// copy, because a shared beginning counts only when it ends at a slash. In the move row the first
// path, /l/a.b, is harmless and the second, /l/top, is refused, so the check must look beyond the
// first path.
TEST(CheckDrop, EveryRefusalAndWhatIsDoneOtherwise)
{
    struct Case {
        const char* what;
        DropInput in;
        DropStep step;
        QString message;
        QString title;
    } cases[] = {
        {"right side without a site", drop(1, false, {"/x/a.txt"}), DropStep::Refuse, kConnectFirst, {}},
        {"several items on the empty left side", drop(0, false, {"/x/a", "/x/b"}), DropStep::Refuse, kMultipleOnEmpty, {}},
        {"one folder on the empty left side", drop(0, false, {"/x/a"}, true), DropStep::OpenAsLeftRoot, {}, {}},
        {"one file on the empty left side", drop(0, false, {"/x/a.txt"}), DropStep::Ignore, {}, {}},
        {"the view's own rows onto the empty left side", drop(0, false, {"/c/a"}, true, true, {}, true), DropStep::Refuse,
         DestinationEmptyText(), "Error Copying File or Folder"},
        {"the view's own rows onto the right side without a site", drop(1, false, {"/l/a"}, true, true, {}, true),
         DropStep::Refuse, kConnectFirst, {}},
        {"a side whose folder bar still names the folder it lost",
         [] {
             DropInput in = drop(0, false, {"/x/a"}, true);
             // The helper has no parameter for this flag, so the row sets it in a lambda called on
             // the spot. The flag alone turns the result round: the same folder on the empty left
             // side opens as the left root when the bar has no text.
             in.barHasText = true;
             return in;
         }(),
         DropStep::Refuse, DestinationEmptyText(), "Error Copying File or Folder"},
        {"outside both sides", drop(-1, true, {"/x/a.txt"}), DropStep::Ignore, {}, {}},
        {"nothing dropped", drop(0, true, {}), DropStep::Ignore, {}, {}},
        {"a folder from elsewhere onto a left file row", drop(0, true, {"/x/a"}, true, false), DropStep::OpenAsLeftRoot,
         {}, {}},
        {"a folder from elsewhere onto a right file row", drop(1, true, {"/x/a"}, true, false, "/c/s"), DropStep::Copy,
         {}, {}},
        {"no destination folder", drop(0, true, {"/x/a.txt"}, false, true, {}), DropStep::Refuse, kMissingParent, {}},
        {"a folder copied below itself", drop(0, true, {"/l/top"}, true, true, "/l/top/sub"), DropStep::Refuse,
         "Cannot copy top: The destination folder is under the source folder", "Error Copying File or Folder"},
        {"a folder moved below itself", drop(0, true, {"/l/a.b", "/l/top"}, false, true, "/l/top/sub", true, false),
         DropStep::Refuse, "Cannot move top: The destination folder is under the source folder",
         "Error Moving File or Folder"},
        {"a folder dropped onto itself", drop(0, true, {"/l/v1.2"}, true, true, "/l/v1.2"), DropStep::Refuse,
         "Cannot copy v1: The destination folder is the same as the source folder", "Error Copying File or Folder"},
        {"a name that only begins like the folder", drop(0, true, {"/l/data"}, true, true, "/l/database"),
         DropStep::Copy, {}, {}},
        {"letters in another case name another folder", drop(0, true, {"/l/Top"}, true, true, "/l/top/sub"),
         DropStep::Copy, {}, {}},
        {"an item into its own folder", drop(0, true, {"/l/top/n.txt"}, false, true, "/l/top"), DropStep::Copy, {}, {}},
    };
    // EXPECT lets the loop go on after a failure, so each message carries the row's name. Message
    // and title are compared for rows that aren't refused too: there both must be empty.
    for (const Case& c : cases) {
        const DropCheck check = CheckDrop(c.in);
        EXPECT_EQ(check.step, c.step) << c.what;
        EXPECT_EQ(check.message, c.message) << c.what;
        EXPECT_EQ(check.title, c.title) << c.what;
    }
}

// Paste takes its target from the selection, so a missing selection, an empty clipboard or a side
// other than 0 and 1 is ignored without a text, while a missing destination is refused with one.
TEST(CheckPaste, EveryRefusal)
{
    struct Case {
        const char* what;
        int side;
        bool selection;
        QStringList paths;
        QString destination;
        DropStep step;
        QString message;
    } cases[] = {
        {"no selected row", 0, false, {"/x/a"}, "/l", DropStep::Ignore, {}},
        {"no files on the clipboard", 1, true, {}, "/c", DropStep::Ignore, {}},
        {"no side", 2, true, {"/x/a"}, "/l", DropStep::Ignore, {}},
        {"no destination folder", 0, true, {"/x/a"}, {}, DropStep::Refuse, kMissingParent},
        {"a folder into itself", 0, true, {"/l/notes"}, "/l/notes", DropStep::Refuse,
         "Cannot copy notes: The destination folder is the same as the source folder"},
        {"a folder below itself", 1, true, {"/c/s/f"}, "/c/s/f/g", DropStep::Refuse,
         "Cannot copy g: The destination folder is under the source folder"},
        {"files into a folder", 1, true, {"/x/a", "/x/b"}, "/c/s", DropStep::Copy, {}},
    };
    for (const Case& c : cases) {
        // The last argument is the target's name, cut from the destination: "/c/s/f/g" gives "g",
        // the name in the "under the source folder" text. For an empty destination lastIndexOf
        // returns -1, so mid(0) gives an empty name.
        const DropCheck check = CheckPaste(c.side, c.selection, c.paths, c.destination,
                                           c.destination.mid(c.destination.lastIndexOf(u'/') + 1));
        EXPECT_EQ(check.step, c.step) << c.what;
        EXPECT_EQ(check.message, c.message) << c.what;
    }
}

// The copy flag matters only when both ends are on the same side: 1 to 1 is COPYFTP or RENAME,
// whereas 0 to 1 is UPLOAD with either value. An origin of -1 is neither side, and going to the
// left it stays a copy even when a move is asked for.
TEST(PlanCopyKind, TheSidesDecideTheOperation)
{
    struct Case {
        int from, to;
        bool copy;
        CopyKind kind;
        // The operation name belongs to transfers that involve the site; the two local kinds have
        // an empty one.
        const char* operation;
    } cases[] = {
        {-1, 1, true, CopyKind::Upload, "UPLOAD"},        {0, 1, true, CopyKind::Upload, "UPLOAD"},
        {0, 1, false, CopyKind::Upload, "UPLOAD"},        {1, 0, true, CopyKind::Download, "DOWNLOAD"},
        {1, 1, true, CopyKind::CopyWithinSite, "COPYFTP"}, {1, 1, false, CopyKind::MoveWithinSite, "RENAME"},
        {0, 0, true, CopyKind::LocalCopy, ""},            {0, 0, false, CopyKind::LocalMove, ""},
        {-1, 0, false, CopyKind::LocalCopy, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlanCopyKind(c.from, c.to, c.copy), c.kind) << c.from << "->" << c.to << " copy " << c.copy;
        EXPECT_EQ(CopyKindOperation(c.kind), QString::fromLatin1(c.operation));
    }
}

TEST(VirtualItemsWarning, SingularPluralAndOrder)
{
    // One entry in one list gives the singular throughout: "file", "delete it" and "drag it".
    VirtualItems one;
    one.emptyFiles = {"/a/big.bin"};
    EXPECT_EQ(VirtualItemsWarning(one),
              "The following file dragged from FTP view is a virtual file which is empty:\n\t- /a/big.bin\n\nPlease "
              "delete it from Windows Explorer.\nThen do either \"Download to Cache Location\" or \"Download\",\nand drag "
              "it to Explorer again.");
    // Each section chooses its number by its own list, so two empty folders read "folders" and the
    // one with remote items reads "folder". The closing sentence goes by all three together and
    // says "them". Empty folders come first.
    VirtualItems many;
    many.emptyFolders = {"/e1/", "/e2/"};
    many.foldersWithRemoteItems = {"/f/"};
    const QString text = VirtualItemsWarning(many);
    // Only the beginning is compared, up to "Please delete them from"; the wording after that is
    // held by the singular case above.
    EXPECT_TRUE(text.startsWith("The following folders dragged from FTP view are virtual folders which are empty,\nso "
                                "they may contain file(s)/folder(s) in FTP server:\n\t- /e1/\n\t- /e2/\n\nThe following "
                                "folder dragged from FTP view is a virtual folder\nwhich also contains file(s)/folder(s) "
                                "in FTP server:\n\t- /f/\n\nPlease delete them from"))
        << text.toStdString();
    EXPECT_TRUE(VirtualItemsWarning(VirtualItems{}).isEmpty());
}

// ---- On a loopback site ----------------------------------------------------------------------

class MosquelDropLoopback : public LoopbackViewFixture {
protected:
    void SetUp() override
    {
        TreeBuilder(m_local.path()).file("up.txt", "to the site\n").file("box/in.txt", "inner\n");
        // The two 20480-byte files are above the cache's 10 KB limit, so they are kept as
        // placeholders, while the small down.txt is really downloaded. The tests on virtual items
        // and on the replace question depend on that difference.
        TreeBuilder(m_remote.path())
            .file("down.txt", "from the site\n")
            .file("rbox/r.txt", "r\n")
            .sizedFile("big.bin", 20480)
            .sizedFile("rbig/huge.bin", 20480);
        TreeBuilder(m_outside.path()).file("out.txt", "from elsewhere\n").file("dir/x.txt", "x\n");
    }
    // Lies outside both the local root and the cache, so its paths count as coming from elsewhere.
    TempDir m_outside;
};

TEST_F(MosquelDropLoopback, DropsOnTheViewAreRefusedWithTheirTexts)
{
    // Not connected: the right side shows no folder.
    Start(false);
    // DropMimeData gets a bare pointer, so the test keeps the data and frees it. The clipboard
    // further down is different: setMimeData takes ownership.
    std::unique_ptr<QMimeData> file(filesData({m_outside.file("out.txt")}));
    EXPECT_EQ(BoxesOf([&] { EXPECT_FALSE(m_view->DropMimeData(file.get(), PointOn(0, 1))); }), QStringList{kConnectFirst});

    Connect();
    // Looked up only after Connect(), since the rows of the connected view are the ones dropped
    // on.
    const int box = m_view->FindRow(QStringLiteral("box"), TREEITEM_FOLDER);
    ASSERT_GE(box, 0);
    struct Case {
        const char* what;
        QStringList paths;
        int row;
        int side;
        QStringList boxes;
    } cases[] = {
        {"the local folder onto its own row", {m_local.file("box")}, box, 0,
         {"Cannot copy box: The destination folder is the same as the source folder"}},
        {"the local root folder below itself", {m_local.path()}, box, 0,
         {"Cannot copy box: The destination folder is under the source folder"}},
    };
    // The whole list of boxes is compared, so a second box would fail as well as a wrong text. In
    // the second row the destination is the folder box inside the dragged root, hence "under", and
    // the name shown is the target's.
    for (const Case& c : cases) {
        std::unique_ptr<QMimeData> data(filesData(c.paths));
        EXPECT_EQ(BoxesOf([&] { EXPECT_FALSE(m_view->DropMimeData(data.get(), PointOn(c.row, c.side))); }), c.boxes)
            << c.what;
    }
}

TEST_F(MosquelDropLoopback, RowsDraggedToALocalSideThatShowsNoFolderAreNotCopied)
{
    Start();
    m_view->OnInitialUpdate();   // as the frame sets the view up: its rows' drags are known as its own
    // The local folder is no longer the left root (it went from the disk); the site's rows stay.
    m_doc->GetRootFolders().m_strFiles[0].clear();
    // A file and a folder are both tried because the folder is the risky one: from elsewhere it
    // would open as the left root. The dot in the name picks the row type, so down.txt is sought
    // as a file and rbox as a folder.
    for (const char* name : {"down.txt", "rbox"}) {
        const int row = m_view->FindRow(QString::fromUtf8(name), QByteArray(name).contains('.') ? TREEITEM_FILE : TREEITEM_FOLDER);
        ASSERT_GE(row, 0) << name;
        std::unique_ptr<QMimeData> data(m_view->MakeFilesMimeData({CacheFile(QString::fromUtf8(name))}, 1, {row}));
        EXPECT_EQ(BoxesOf([&] { EXPECT_FALSE(m_view->DropMimeData(data.get(), PointOn(row, 0))); }),
                  QStringList{DestinationEmptyText()})
            << name;
        EXPECT_TRUE(m_doc->GetRootFolders().m_strFiles[0].isEmpty()) << name << ": no root made of a dragged folder";
    }
}

TEST_F(MosquelDropLoopback, AnOutsideFileDroppedOnTheSiteIsUploadedAndAFolderOnTheLeftFileRowOpens)
{
    Start();
    const int upRow = m_view->FindRow(QStringLiteral("up.txt"), TREEITEM_FILE);
    std::unique_ptr<QMimeData> file(filesData({m_outside.file("out.txt")}));
    // The wait is inside BoxesOf so that a box shown while the upload runs or ends is caught too.
    // The drop itself returns before the job is known to be done, so the files can be read only
    // after WaitForJobs.
    EXPECT_TRUE(BoxesOf([&] {
                    EXPECT_TRUE(m_view->DropMimeData(file.get(), PointOn(upRow, 1)));
                    EXPECT_TRUE(m_view->WaitForJobs(20000));
                }).isEmpty());
    EXPECT_EQ(ReadAll(m_remote.file("out.txt")), "from elsewhere\n");
    EXPECT_EQ(ReadAll(m_view->Session().m_strCacheFolder + QStringLiteral("/out.txt")), "from elsewhere\n");
    EXPECT_GE(m_view->FindRow(QStringLiteral("out.txt"), TREEITEM_FILE), 0) << "the new item has its row";

    std::unique_ptr<QMimeData> folder(filesData({m_outside.file("dir")}));
    // The row is looked up afresh, because the new row for out.txt may have moved up.txt.
    EXPECT_TRUE(m_view->DropMimeData(folder.get(), PointOn(m_view->FindRow(QStringLiteral("up.txt"), TREEITEM_FILE), 0)));
    EXPECT_EQ(m_doc->GetRootFolders().m_strFiles[0], m_outside.file("dir")) << "the folder became the left root";
}

TEST_F(MosquelDropLoopback, PasteRefusesWithoutAConnectionAndCopiesWithinTheSiteOnlyOnYes)
{
    Start();
    const int downRow = m_view->FindRow(QStringLiteral("down.txt"), TREEITEM_FILE);
    // The selected row is the paste's target, so rbox must be selected before each paste.
    m_view->SelectOnlyRow(m_view->FindRow(QStringLiteral("rbox"), TREEITEM_FOLDER));
    // The path on the clipboard is the item's place in the cache, which marks it as a remote item;
    // pasting it on side 1 is therefore a copy within the site, and that is asked about first.
    QApplication::clipboard()->setMimeData(filesData({m_view->CachePathOfItem(m_view->GetTreeItem(downRow))}));
    // No: nothing happens on the site.
    EXPECT_EQ(BoxesOf([&] { EXPECT_EQ(m_view->PasteFileFromClipboard(1), 0); }, IDNO),
              QStringList{CopyWithinSiteQuestion()});
    EXPECT_FALSE(QFile::exists(m_remote.file("rbox/down.txt")));
    // The same clipboard is pasted again, now answered with Yes. The return value goes from 0 to
    // 1, and the file is on the server once the job has ended.
    const QStringList asked = BoxesOf(
        [&] {
            EXPECT_EQ(m_view->PasteFileFromClipboard(1), 1);
            EXPECT_TRUE(m_view->WaitForJobs(20000));
        },
        IDYES);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front(), CopyWithinSiteQuestion());
    EXPECT_EQ(ReadAll(m_remote.file("rbox/down.txt")), "from the site\n");

    // Closes the connection without the view's own disconnect, so the rows and the selection are
    // still there when the paste finds the site gone. It must then return 0, leave a line in the
    // trace and upload nothing.
    m_view->Session().CloseFtpSession(m_view->Session().m_pFtpConnection);
    m_view->SelectOnlyRow(m_view->FindRow(QStringLiteral("rbox"), TREEITEM_FOLDER));
    QApplication::clipboard()->setMimeData(filesData({m_local.file("up.txt")}));
    EXPECT_EQ(m_view->PasteFileFromClipboard(1), 0);
    EXPECT_GE(ftptest::countLines(m_view->Trace(), LostConnectionLine()), 1);
    EXPECT_FALSE(QFile::exists(m_remote.file("rbox/up.txt")));
}

TEST_F(MosquelDropLoopback, RemoteItemsDraggedOutAreCheckedForWhatIsOnlyOnTheSite)
{
    Start();
    // Opening rbig lists it, so the cache knows of huge.bin inside. rbox is left closed on
    // purpose: its cache folder is empty, which puts it in the other list.
    ASSERT_TRUE(m_view->ExpandRow(m_view->FindRow(QStringLiteral("rbig"), TREEITEM_FOLDER)));
    // The results are paths relative to the cache folder given here, with a closing slash for
    // folders: rbox becomes "/rbox/" and big.bin becomes "/big.bin".
    const VirtualItems items = FindVirtualItems({CacheFile("rbox"), CacheFile("rbig"), CacheFile("big.bin"),
                                                 CacheFile("down.txt")},
                                                m_view->Session().m_strCacheFolder);
    EXPECT_EQ(items.emptyFolders, QStringList{"/rbox/"}) << "listed folder made without its files";
    EXPECT_EQ(items.foldersWithRemoteItems, QStringList{"/rbig/"});
    EXPECT_EQ(items.emptyFiles, QStringList{"/big.bin"}) << "a downloaded file is not listed";
}

TEST_F(MosquelDropLoopback, TheReplaceQuestionShowsARemoteFilesSizeForItsPlaceholder)
{
    Start();
    // Same name as the remote file but another size, so the two size lines can't be mistaken for
    // each other: 500 bytes here, 20480 / 1024 = 20 KB on the site.
    TreeBuilder(m_outside.path()).sizedFile("big.bin", 500);
    CCopyReplaceDlg dialog(CCopyReplaceDlg::SingleFile, m_outside.file("big.bin"), CacheFile("big.bin"));
    // Set before Fill(), so that the lines are made with the rule that knows placeholders.
    dialog.SetSizeRule(&ReplaceQuestionSize);
    dialog.Fill();
    // Stops the test here if lines are missing, since at(5) needs at least six of them.
    ASSERT_GE(dialog.Lines().size(), 6);
    EXPECT_EQ(dialog.Lines().at(2), "Size: 20 KB (larger)") << "the placeholder's recorded size, marked";
    EXPECT_EQ(dialog.Lines().at(5), "Size: 500 bytes");
}

} // namespace
