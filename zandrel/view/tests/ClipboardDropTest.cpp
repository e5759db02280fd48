// Items leaving and entering the folder view: the clipboard blocks in the file managers' formats
// (checked byte for byte), paste and drops of files through the shared copy engine, drops that
// make a root, set as root and a drag near an edge.
#include "ClipboardDropFixture.h"
#include "FolderViewFixture.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "platform/PathEncoding.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtTest/QTest>

#include "Common/ui/WhichViewQuestion.h"

#include <functional>
#include <memory>

namespace zandreltest {
namespace {

// Builds small left and right folder trees, opens them in a view inside the fixture's frame, and
// hands the view file lists by clipboard, by a direct drop call or by sent drag events. The
// results are read back from the disk, the root folders, the scroll bar and the record of boxes
// shown. Trees are built before Open, so that their items have rows, and answers are queued before
// the call that raises a box, since that call does not return until the box is answered. In the
// side arguments 0 is the left side and 1 the right.
class ClipboardDropTest : public ClipboardDropFixture<FolderViewFixture> {};

TEST_F(ClipboardDropTest, CopiedFilesUseTheFileManagersFormatsByteForByte)
{
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    // The byte 0xFE cannot occur in UTF-8, so this name has to survive the way into a QString and
    // back to come out as %FE below.
    const QString odd = plat::decodePath("/d/q\xfe");
    std::unique_ptr<QMimeData> data(view.MakeFilesMimeData({"/d/a b.txt", QString::fromUtf8("/d/é#%.txt"), odd}));
    // The verb stands on the first line and the last URI has no line end after it, while the URI
    // list below ends every line with CR LF. Encoding works on the bytes of the name: é is the two
    // bytes C3 A9, '#' becomes %23 and '%' becomes %25, so a literal percent sign is not taken for
    // an escape when read back.
    EXPECT_EQ(data->data("x-special/gnome-copied-files"),
              QByteArray("copy\nfile:///d/a%20b.txt\nfile:///d/%C3%A9%23%25.txt\nfile:///d/q%FE"));
    EXPECT_EQ(data->data("text/uri-list"),
              QByteArray("file:///d/a%20b.txt\r\nfile:///d/%C3%A9%23%25.txt\r\nfile:///d/q%FE\r\n"));
    EXPECT_EQ(CZandrelView::FilesOfMimeData(data.get()),
              QStringList({"/d/a b.txt", QString::fromUtf8("/d/é#%.txt"), odd}));
}

TEST_F(ClipboardDropTest, CopyToClipboardTakesTheRowsOfTheSide)
{
    left.file("a.txt", "1").file("b.txt", "1").folder("sub");
    right.file("a.txt", "1").file("right only.txt", "1");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // The selection order differs on purpose from the list order: a.txt is selected before sub,
    // yet sub comes first in the copied files.
    for (const char* name : {"a.txt", "right only.txt", "sub"})
        view.selectionModel()->select(view.ListModel()->index(RowOf(view, name), 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_TRUE(view.CopySelectedItemsToClipboard(0));
    // The clipboard keeps ownership of this object, so the test must not delete it.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(CZandrelView::FilesOfMimeData(data), QStringList({left.path("sub"), left.path("a.txt")}))
        << "rows in list order; the right-only row has no left file";
    EXPECT_TRUE(data->hasFormat("x-special/gnome-copied-files"));
}

TEST_F(ClipboardDropTest, CopyOnTheListAsksTheSideWhenBothHaveTheName)
{
    left.file("both.txt", "l");
    right.file("both.txt", "r");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.SelectOnlyRow(RowOf(view, "both.txt"));
    // The question opens inside OnCopyToClipboard, so its answer has to be waiting beforehand.
    // Choosing the right side makes the expected path differ from the left file of the same name.
    answers.answer(CWhichViewQuestion::IDC_RIGHT, "CWhichViewQuestion", "copy to the clipboard");
    view.OnCopyToClipboard();
    EXPECT_EQ(CZandrelView::FilesOfMimeData(QApplication::clipboard()->mimeData()),
              QStringList{right.path("both.txt")});
    // No answer left over means that the question was really asked.
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST_F(ClipboardDropTest, PasteOntoAFileRowCopiesIntoItsFolder)
{
    left.folder("sub").file("sub/here.txt", "1");
    right.folder("sub");
    testsupport::TreeBuilder outside(dir.file("outside"));
    outside.file("new one.txt", "pasted").folder("folder").file("folder/in.txt", "x");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // here.txt lies inside sub, so the folder is opened before the row of the file is looked up
    // and selected.
    view.ENTERkeyOnThisItemID(RowOf(view, "sub"));
    view.SelectOnlyRow(RowOf(view, "here.txt"));
    auto* data = new QMimeData;
    // The first line is the verb, here "cut", and the URIs follow without a final line end.
    // Slashes are kept out of the percent encoding so that the path keeps its parts, while the
    // blank in "new one.txt" becomes %20. The clipboard takes ownership of the data in the call
    // below, hence the plain new.
    data->setData("x-special/gnome-copied-files",
                  "cut\nfile://" + plat::encodePath(outside.path("new one.txt")).toPercentEncoding("/") + "\nfile://" +
                      plat::encodePath(outside.path("folder")).toPercentEncoding("/"));
    QApplication::clipboard()->setMimeData(data);
    // The count is of the items pasted, not of the files below them: new one.txt and folder make
    // 2, although folder/in.txt is copied as well.
    EXPECT_EQ(view.PasteFileFromClipboard(0), 2);
    EXPECT_EQ(left.read("sub/new one.txt"), "pasted");
    EXPECT_EQ(left.read("sub/folder/in.txt"), "x");
    EXPECT_TRUE(QFile::exists(outside.path("new one.txt"))) << "a paste copies, even after a cut";
}

TEST_F(ClipboardDropTest, DroppedUriListArrivesAsThosePaths)
{
    left.folder("target");
    right.folder("target");
    testsupport::TreeBuilder outside(dir.file("outside"));
    outside.file("with blanks  .txt", "b").file(QString::fromUtf8("Grüße ☃.txt"), "u");
    const QByteArray outsideRoot = plat::encodePath(outside.root());
    // The bytes FE FF are not valid UTF-8, so the file is created straight from its bytes instead
    // of from a QString name.
    writeRawName(outsideRoot + "/raw\xfe\xff.txt");
    // A line starting with '#' is a comment in a URI list and must not turn into a path.
    QByteArray list = "# from a file manager\r\n";
    // Each name is encoded from its bytes: the two blanks become %20%20 and the raw bytes %FE%FF.
    // A reader that trimmed the names or decoded them as text would miss the files on disk.
    for (const QByteArray& name : {QByteArray("with blanks  .txt"), QString::fromUtf8("Grüße ☃.txt").toUtf8(),
                                   QByteArray("raw\xfe\xff.txt")})
        list += "file://" + (outsideRoot + "/" + name).toPercentEncoding("/") + "\r\n";
    std::unique_ptr<QMimeData> data(uriList(list));

    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    ASSERT_TRUE(view.DropMimeData(data.get(), cellPoint(view, RowOf(view, "target"), 1)));
    EXPECT_EQ(right.read("target/with blanks  .txt"), "b");
    EXPECT_EQ(right.read(QString::fromUtf8("target/Grüße ☃.txt")), "u");
    // Looked up by bytes through the system call, so that no conversion of the name can hide a
    // change in it.
    EXPECT_EQ(::access(plat::encodePath(right.path("target")) + "/raw\xfe\xff.txt", F_OK), 0)
        << "the name's bytes arrive unchanged";
}

TEST_F(ClipboardDropTest, DropsOnAViewWithoutRoot)
{
    testsupport::TreeBuilder outside(dir.file("outside"));
    outside.folder("one").folder("two").file("one/x.txt", "x");
    // Open is not called, so the view has neither root when the drops arrive.
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    const QByteArray one = "file://" + plat::encodePath(outside.path("one")).toPercentEncoding("/");
    const QByteArray two = "file://" + plat::encodePath(outside.path("two")).toPercentEncoding("/");
    answers.always(IDOK, "CMessageBoxDialog");
    std::unique_ptr<QMimeData> both(uriList(one + "\r\n" + two + "\r\n"));
    // Two folders for an empty view are refused with a box, and the drop reports false.
    EXPECT_FALSE(view.DropMimeData(both.get(), QPoint(5, 5)));
    EXPECT_EQ(Seen(answers), QStringList({"CMessageBoxDialog: Multiple items aren't allowed to drop on the empty "
                                          "view.\nDrop only one folder item."}));
    // Dropped on the right half, the first folder still becomes the left root.
    std::unique_ptr<QMimeData> single(uriList(one + "/\r\n"));
    // The URI ends in a slash here, yet the root is expected without it. The point lies five
    // pixels from the right edge.
    ASSERT_TRUE(view.DropMimeData(single.get(), QPoint(view.viewport()->width() - 5, 5)));
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], outside.path("one"));
    // A row for x.txt shows that the new root was also read, not just stored.
    EXPECT_GE(RowOf(view, "x.txt"), 0);
}

TEST_F(ClipboardDropTest, RowsDraggedToASideWithoutFolderHaveNowhereToGo)
{
    left.file("a.txt", "a").folder("sub");
    auto frame = MakeFrame();
    // With false the right side is left without a root, as the last check of this test relies on.
    ASSERT_TRUE(Open(*frame, false));
    CZandrelView& view = View(*frame);
    answers.always(IDOK, "CMessageBoxDialog");
    for (const char* name : {"a.txt", "sub"}) {
        const int row = RowOf(view, name);
        // The side and the row numbers mark the data as a drag of the view's own rows. That is the
        // difference from a folder dropped from elsewhere, which may become the root of an empty
        // view.
        std::unique_ptr<QMimeData> data(view.MakeFilesMimeData({left.path(name)}, 0, {row}));
        EXPECT_FALSE(view.DropMimeData(data.get(), cellPoint(view, row, 1))) << name;
    }
    // Two drops give the same box twice, once for the file and once for the folder.
    EXPECT_EQ(Seen(answers), QStringList({"CMessageBoxDialog: Can't copy since the destination view is empty.",
                                          "CMessageBoxDialog: Can't copy since the destination view is empty."}));
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.seen().front().title, "Error Copying File or Folder");
    EXPECT_TRUE(frame->GetRootFolders().m_strFiles[1].isEmpty()) << "a dragged folder does not become the right root";
}

TEST_F(ClipboardDropTest, AFolderDroppedOnAnExistingFolderAsksOpenOrCopy)
{
    left.folder("dest");
    right.folder("dest");
    testsupport::TreeBuilder outside(dir.file("outside"));
    outside.folder("dest").file("dest/y.txt", "y");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    std::unique_ptr<QMimeData> data(uriList("file://" + plat::encodePath(outside.path("dest")).toPercentEncoding("/")));
    // No means copy rather than open, so the dropped folder ends up one level deeper, as
    // dest/dest.
    answers.answer(IDNO, "CMessageBoxDialog", "Do you intend to open");
    ASSERT_TRUE(view.DropMimeData(data.get(), cellPoint(view, RowOf(view, "dest"), 0)));
    EXPECT_EQ(left.read("dest/dest/y.txt"), "y") << "No copies it into the row's folder";
    // value(0) yields an empty string if no box was shown, so the comparison fails instead of
    // reading past the end of the list.
    EXPECT_EQ(Seen(answers).value(0), "CMessageBoxDialog: Drag-and-drop \"dest\" on the existing \"dest\":\n\"dest\" "
                                      "will be copied to \"dest\"\n\nDo you intend to open \"dest\" in Left-pane?");
}

TEST_F(ClipboardDropTest, ADragOfTheViewIntoItsOwnSubFolderIsRefused)
{
    left.folder("top").folder("top/inner");
    right.folder("top");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.ENTERkeyOnThisItemID(RowOf(view, "top"));
    const int inner = RowOf(view, "inner");
    ASSERT_GE(inner, 0);
    std::unique_ptr<QMimeData> data(view.MakeFilesMimeData({left.path("top")}, 0, {RowOf(view, "top")}));
    // The target is judged twice, while the pointer hovers and again at the drop. On side 0 the
    // row inner means left/top/inner, which lies inside the dragged left/top; the row top on side
    // 1 is another folder and stays allowed.
    EXPECT_FALSE(view.IsValidDropTarget(data.get(), cellPoint(view, inner, 0))) << "no drop effect there";
    EXPECT_TRUE(view.IsValidDropTarget(data.get(), cellPoint(view, RowOf(view, "top"), 1)));
    answers.always(IDOK, "CMessageBoxDialog");
    // The drop is made although the hover check refused it, because DropMimeData has to refuse on
    // its own and leave the disk untouched.
    EXPECT_FALSE(view.DropMimeData(data.get(), cellPoint(view, inner, 0)));
    EXPECT_FALSE(QFile::exists(left.path("top/inner/top")));
    EXPECT_EQ(Seen(answers), QStringList({"CMessageBoxDialog: Cannot copy inner: The destination folder is under the "
                                          "source folder"}));
}

TEST_F(ClipboardDropTest, ARightButtonDropAsksCopyOrMove)
{
    left.file("a.txt", "moved").file("b.txt", "b").folder("dest");
    right.folder("dest");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // Sets the right-button flag and the drag's side by hand, as no mouse starts this drag, and
    // does so anew for each drop. The returned pointer is a temporary that lives to the end of the
    // full expression, so the data outlasts the DropMimeData call it is passed to.
    auto dragOf = [&](const QString& name) {
        view.m_bRightButtonDrag = true;
        view.m_nDragSide = 0;
        return std::unique_ptr<QMimeData>(view.MakeFilesMimeData({left.path(name)}, 0, {RowOf(view, name)}));
    };
    // Into its own folder Move is greyed: choosing it does nothing; Copy makes a copy name.
    answers.answer(32888, "CMenuXP").answer(32887, "CMenuXP");
    // The row of b.txt on side 0 stands for the left root, the folder that already holds a.txt.
    // The two queued answers are used in order, one for each of these drops.
    EXPECT_FALSE(view.DropMimeData(dragOf("a.txt").get(), cellPoint(view, RowOf(view, "b.txt"), 0)));
    EXPECT_TRUE(view.DropMimeData(dragOf("a.txt").get(), cellPoint(view, RowOf(view, "b.txt"), 0)));
    EXPECT_EQ(left.read("a - Copy.txt"), "moved");
    // Move Here to the other side's folder.
    answers.answer(32888, "CMenuXP");
    EXPECT_TRUE(view.DropMimeData(dragOf("a.txt").get(), cellPoint(view, RowOf(view, "dest"), 1)));
    EXPECT_EQ(right.read("dest/a.txt"), "moved");
    EXPECT_FALSE(QFile::exists(left.path("a.txt")));
    // Three drops, three menus: the greyed choice counts too, since its menu was shown.
    ASSERT_EQ(answers.seen().size(), 3);
    EXPECT_EQ(answers.seen().front().text, "Copy Here\nMove Here\nCancel");
}

TEST_F(ClipboardDropTest, SetAsRootMakesTheRowsFolderTheRoot)
{
    left.folder("sub").file("sub/deep.txt", "1");
    right.folder("sub").file("sub/deep.txt", "2");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.SelectOnlyRow(RowOf(view, "sub"));
    ASSERT_TRUE(view.CanSetAsRoot());
    ASSERT_TRUE(view.CanMakeFolderRoot(1));
    // Only the right root moves down into sub; the left one has to stay where it was.
    view.OnMakeFolderRoot(1);
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], left.root());
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[1], right.path("sub"));
    view.SelectOnlyRow(0);   // the ".." row of the new roots
    // With 2 both roots go up one level, each from its own place: the left from its root to the
    // parent folder, the right from sub back to the root it had at first.
    view.SetAsRoot(view.RowItems().front(), 2, "..");
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], QFileInfo(left.root()).path());
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[1], right.root());
}

TEST_F(ClipboardDropTest, ADragNearAnEdgeScrollsTheListOneRow)
{
    // Sixty names on both sides overfill a frame 400 pixels high. The two-digit numbers, f00 to
    // f59, make the order by name the order by number.
    for (int i = 0; i < 60; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
        left.file(name, "l");
        right.file(name, "r");
    }
    auto frame = MakeFrame(1000, 400);
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 2) << "the list must be longer than its window";
    testsupport::TreeBuilder elsewhere(dir.file("outside"));
    const QString outside = elsewhere.file("outside.txt", "o").path("outside.txt");
    const int rowHeight = view.rowHeight(0);
    // The last pixel line inside the viewport; the height itself would already lie outside.
    const int bottom = view.viewport()->height() - 1;
    // The scroll bar counts rows, or pixels when the list scrolls by pixels.
    const int step = view.verticalScrollMode() == QAbstractItemView::ScrollPerItem ? 1 : rowHeight;

    // One pointer position and the scrolling expected from it. rowsScrolled is signed: 1 moves
    // towards the end, -1 towards the start, and 0 is expected in the middle or where the list
    // cannot go further that way.
    struct Case {
        const char* what;
        int start;   // the top row; -1: scrolled to the end
        int y;
        int rowsScrolled;
    } const cases[] = {
        {"near the bottom at the top of the list", 0, bottom - rowHeight / 2, 1},
        {"near the top at the top of the list", 0, rowHeight / 2, 0},
        {"in the middle", 1, view.viewport()->height() / 2, 0},
        {"near the top further down", 2, rowHeight / 2, -1},
        {"near the bottom at the end of the list", -1, bottom - rowHeight / 2, 0},
        {"near the top at the end of the list", -1, rowHeight / 2, -1},
    };
    // A file from elsewhere and a row of the list itself.
    const std::pair<const char*, std::vector<int>> sources[] = {{"outside", {}}, {"own row", {RowOf(view, "f00.txt")}}};
    for (const auto& [source, rows] : sources) {
        for (const Case& c : cases) {
            if (c.start < 0)
                bar->setValue(bar->maximum());
            else
                view.scrollTo(view.ListModel()->index(c.start, 0), QAbstractItemView::PositionAtTop);
            // Read after the list has been put in place, so that the difference below holds only
            // what the drag events scrolled.
            const int before = bar->value();
            std::unique_ptr<QMimeData> data(rows.empty() ? view.MakeFilesMimeData({outside})
                                                         : view.MakeFilesMimeData({left.path("f00.txt")}, 0, rows));
            // Three quarters of the width lies on the right side, while the view's own row is
            // dragged from side 0, so that drag goes to the other side.
            const QPoint point(view.viewport()->width() * 3 / 4, c.y);
            // The events are sent in the order Qt delivers them: enter, move, leave. The value was
            // taken before the enter event, so the one row allowed covers enter and move together.
            QDragEnterEvent enter(point, Qt::CopyAction, data.get(), Qt::LeftButton, {});
            QApplication::sendEvent(view.viewport(), &enter);
            QDragMoveEvent move(point, Qt::CopyAction, data.get(), Qt::LeftButton, {});
            QApplication::sendEvent(view.viewport(), &move);
            EXPECT_EQ(bar->value() - before, c.rowsScrolled * step) << source << ", " << c.what;
            EXPECT_TRUE(move.isAccepted()) << source << ", " << c.what << ": the drop is still judged";
            // Ends this drag before its data is destroyed at the end of the loop body and the next
            // case begins.
            QDragLeaveEvent leave;
            QApplication::sendEvent(view.viewport(), &leave);
        }
    }
}

} // namespace
} // namespace zandreltest
