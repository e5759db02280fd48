// The folder view: rows of a load, expanding, collapsing and entering folders, the keys and the
// expander box, tips, columns, and the view in a frame of another program.
#include "FolderViewFixture.h"

#include "zandrel/model/ZandrelDoc.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/text/FileTextFormat.h"
#include "Common/ui/DropCombo.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtGui/QPaintEvent>
#include <QtGui/QRegion>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>

#include <cerrno>

namespace zandreltest {
namespace {

class ViewTest : public FolderViewFixture {};

TEST_F(ViewTest, EnterExpandsAndCollapsesAFolderOnBothSides)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("sub/a.txt", "1").file("sub/deeper/x", "x").file("z.txt", "z");
    right.file("sub/b.txt", "2");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // Kept from before the first Enter, so that the collapse can be held against the exact rows of
    // the load.
    const QStringList closed = RowLines(view);

    const int row = RowOf(view, "sub");
    view.ENTERkeyOnThisItemID(row);
    // A line is "left|right", the status, then one sign for each side that has an expander box,
    // "+" closed and "-" open. The status counts differently by kind: for a file 0 is the same, 1
    // different, 2 left only and 3 right only, while for a folder 2 means both sides have it. So
    // "sub|sub s2 - -" is a folder on both sides, open on both.
    EXPECT_EQ(RowLines(view), QStringList({
                                  "..|.. s2",
                                  "  sub|sub s2 - -",
                                  "    deeper|deeper s2 + +",
                                  "    a.txt|a.txt s0",
                                  "    |b.txt s3",
                                  "  z.txt|z.txt s0",
                              }));
    // The children go in below the folder, so row still names "sub" after the expanding and after
    // the collapsing. The record is read here only while the folder is open; after the second
    // Enter it is fetched again.
    const struct_TreeItem* sub = view.GetTreeItem(row);
    EXPECT_EQ(sub->nImage[0], ICON_OPEN);
    EXPECT_EQ(sub->nImage[1], ICON_OPEN);
    ExpectNumbered(view);

    view.ENTERkeyOnThisItemID(row);
    EXPECT_EQ(RowLines(view), closed);
    EXPECT_EQ(view.GetTreeItem(row)->pFirstChild, nullptr) << "collapsing frees the child records";
    EXPECT_EQ(view.GetTreeItem(row)->nImage[0], ICON_CLOSE);
    ExpectNumbered(view);
}

TEST_F(ViewTest, ExpandingOneSidedAndHalfEmptyFolders)
{
    // "onlyL" has no partner on the right, while "half" is on both sides with a different file in
    // each, so the two folders take different ways through the expanding.
    left.file("onlyL/in.txt", "i").file("half/x.txt", "x");
    right.file("half/gone.txt", "g");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);

    view.ENTERkeyOnThisItemID(RowOf(view, "onlyL"));
    const struct_TreeItem* in = view.GetTreeItem(RowOf(view, "in.txt"));
    ASSERT_TRUE(in);
    EXPECT_EQ(in->nStatus, STATUS_FILE_LEFT);
    EXPECT_EQ(in->nImage[1], ICON_BLANK_FILE);
    // The columns of the left side come first and those of the right side follow, so the index
    // m_nColumnsPerSide is the name column of the right side. With three columns per side that is
    // column 3.
    EXPECT_EQ(view.ListModel()->CellText(RowOf(view, "in.txt"), view.m_nColumnsPerSide), QString())
        << "the right cell stays blank";

    // The right side of "half" empties after the load: only the left side opens.
    ASSERT_TRUE(QFile::remove(right.path("half/gone.txt")));
    // The row is looked up again because opening "onlyL" has added a row to the list. Afterwards
    // only one "-" is left on the line: the right folder is still there but has nothing to open,
    // and gone.txt, seen by the load, gets no row.
    const int half = RowOf(view, "half");
    view.ENTERkeyOnThisItemID(half);
    EXPECT_EQ(RowLines(view).mid(half, 2), QStringList({"  half|half s2 -", "    x.txt| s2"}));
}

TEST_F(ViewTest, ExpandingAgainReadsTheDiskAgain)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("sub/a", "1");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    const int row = RowOf(view, "sub");
    // Open, then closed again: "new" is made while the folder is closed, so only a fresh read at
    // the third Enter can bring it in. Rows kept from the first expanding would show "a" alone.
    view.ENTERkeyOnThisItemID(row);
    view.ENTERkeyOnThisItemID(row);
    left.file("sub/new", "n");
    view.ENTERkeyOnThisItemID(row);
    // mid(row) takes everything from the folder to the end of the list, so an extra or a doubled
    // row would fail the test too. "new" was made on the left only and has status 2.
    EXPECT_EQ(RowLines(view).mid(row), QStringList({"  sub|sub s2 - -", "    a|a s0", "    new| s2"}));
}

TEST_F(ViewTest, ProgressWindowAboveOneHundredEntries)
{
    // The two folders stand on either side of the limit: 101 entries are the fewest that bring up
    // the window, 100 the most that do not.
    for (int i = 0; i < 101; ++i)
        left.file(QStringLiteral("big/f%1").arg(i), "x");
    for (int i = 0; i < 100; ++i)
        left.file(QStringLiteral("hundred/f%1").arg(i), "x");
    auto frame = MakeFrame();
    // With false only the left root is opened, which is enough here as both folders are on the
    // left.
    ASSERT_TRUE(Open(*frame, false));
    CZandrelView& view = View(*frame);

    // The smaller folder has to go first: the check that no progress window has been seen yet
    // would mean nothing after "big" has brought one up.
    view.ENTERkeyOnThisItemID(RowOf(view, "hundred"));
    EXPECT_FALSE(SawKind(answers, "CProgressWnd")) << "100 entries: no progress window";
    view.ENTERkeyOnThisItemID(RowOf(view, "big"));
    EXPECT_TRUE(SawKind(answers, "CProgressWnd")) << "101 entries: a progress window";
    // One row for "..", two for the folders, then their files: 1 + 2 + 100 + 101 = 204. Both
    // folders stay open, so the files of both count.
    EXPECT_EQ(view.ListModel()->RowCount(), 1 + 2 + 100 + 101);
    EXPECT_EQ(view.Model().ActiveProgress(), nullptr) << "the progress window is no longer the active one";
}

TEST_F(ViewTest, EnterOnDotDotMovesBothRootsUp)
{
    left.file("a/b/f", "1");
    right.file("x/f", "1");
    auto frame = MakeFrame();
    // The roots lie at different depths, the left two folders below its tree and the right one.
    // One step up from each gives "a" on the left and the tree's own root on the right, so a
    // mix-up of the sides would show.
    ASSERT_TRUE(frame->OpenDocument(left.path("a/b")));
    ASSERT_TRUE(frame->OpenDocument(right.path("x")));
    CZandrelView& view = View(*frame);

    view.ENTERkeyOnThisItemID(0);
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], left.path("a"));
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[1], right.root());
    // The folders just left, "b" and "x", now appear as rows with one side each. For a folder,
    // status 0 is left only and 1 right only, unlike the codes of files.
    EXPECT_EQ(RowLines(view), QStringList({"..|.. s2", "  b| s0 +", "  |x s1 +"}));
    EXPECT_EQ(view.GetFirstSelectedRow(), 0);
}

TEST_F(ViewTest, TheFileSystemRootStaysARoot)
{
    right.file("x/f", "1");
    auto frame = MakeFrame();
    // Only the left root is "/"; the right one is an ordinary folder, so the test shows that each
    // side finds its way up by itself.
    ASSERT_TRUE(frame->OpenDocument(QStringLiteral("/")));
    ASSERT_TRUE(frame->OpenDocument(right.path("x")));
    CZandrelView& view = View(*frame);
    const struct_TreeItem* dotDot = view.GetTreeItem(0);
    EXPECT_EQ(view.DisplayName(dotDot, "..", 0), QStringLiteral("/")) << "the way up from '/' shows '/'";
    EXPECT_EQ(view.DisplayName(dotDot, "..", 1), QStringLiteral(".."));

    // The side that cannot go up must not hold back the other: the left root stays "/" while the
    // right one moves from "x" to its parent.
    view.ENTERkeyOnThisItemID(0);
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], QStringLiteral("/")) << "'/' has no parent";
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[1], right.root());
}

TEST_F(ViewTest, NamesThatAreNotUtf8AreRowsOfTheirOwnAndShowTheirBytes)
{
    // "q\xFE" differs on the two sides; beside it stands a real "q\uFFFD", the same on both; two
    // left names differ only in a byte that is not UTF-8.
    const QString badByte = plat::decodePath("q\xfe"), replacement = QString::fromUtf8("q\xef\xbf\xbd");
    // Neither byte is valid UTF-8 alone. A plain UTF-8 decoding would turn both into the
    // replacement character and give two files one name; the two decoded names must stay different
    // for the tree to hold both files.
    const QString e9 = plat::decodePath("a\xe9"), e8 = plat::decodePath("a\xe8");
    left.file(badByte, "BBBB").file(replacement, "ZZZZ").file(e9, "1").file(e8, "22");
    right.file(badByte, "CCCC").file(replacement, "ZZZZ");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    struct Case {
        QString name;
        int status;
        QString shown;
    };
    // The real replacement character is shown as it is, while a byte that cannot be decoded is
    // shown as a backslash, "x" and two hex digits. Status 1 is for the different contents, 0 for
    // the same, 2 for the names the right side lacks.
    const Case cases[] = {
        {badByte, 1, QStringLiteral("q\\xFE")},
        {replacement, 0, replacement},
        {e9, 2, QStringLiteral("a\\xE9")},
        {e8, 2, QStringLiteral("a\\xE8")},
    };
    // Gathers the row of each name. Were two names merged into one row, the set would hold fewer
    // than four numbers at the end, even if each lookup by itself had found something.
    QSet<int> rows;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // The lookup goes by the real name, not by the text shown; the escaped text is for the
        // cell alone and is checked apart from it below.
        const int row = RowOf(view, c.name);
        ASSERT_GE(row, 0);
        rows.insert(row);
        EXPECT_EQ(view.GetTreeItem(row)->nStatus, c.status);
        EXPECT_EQ(view.ListModel()->CellText(row, 0), c.shown);
    }
    EXPECT_EQ(rows.size(), 4) << "each name a row of its own";
}

TEST_F(ViewTest, ArrowKeys)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("sub/a.txt", "1").file("sub/b.txt", "2");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.setFocus();
    const int sub = RowOf(view, "sub");

    view.SelectOnlyRow(sub);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(RowOf(view, "a.txt"), sub + 1) << "Right on a closed folder expands it";
    EXPECT_EQ(view.GetFirstSelectedRow(), sub);
    // The same key does two things, depending on the state of the folder: the first press opened
    // it and left the selection where it was, so this one finds it open and steps down.
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.GetFirstSelectedRow(), sub + 1) << "Right on an open folder moves to its first child";

    // b.txt is the second child, at sub + 2, so going to the row above would end on a.txt; the
    // selection has to jump to the parent.
    view.SelectOnlyRow(RowOf(view, "b.txt"));
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.GetFirstSelectedRow(), sub) << "Left on a file selects its folder";
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(RowOf(view, "a.txt"), -1) << "Left on an open folder collapses it";

    view.SelectOnlyRow(0);
    QTest::keyClick(&view, Qt::Key_Right);
    // The two rows are ".." and the collapsed "sub", so the key neither opened anything under ".."
    // nor entered it.
    EXPECT_EQ(view.ListModel()->RowCount(), 2) << "the '..' row is left alone";
}

TEST_F(ViewTest, AClickOnTheExpanderBoxTogglesThatFolder)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("sub/a.txt", "1");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    const int row = RowOf(view, "sub");
    const QRect leftBox = view.ExpanderBoxOfRow(row, 0);
    ASSERT_TRUE(leftBox.isValid());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, leftBox.center());
    EXPECT_EQ(RowOf(view, "a.txt"), row + 1);
    // Each side has a box of its own in the same row. The right one must begin at or after the
    // first column of the right half, which rules out getting the left box twice.
    const QRect rightBox = view.ExpanderBoxOfRow(row, 1);
    EXPECT_GE(rightBox.left(), view.columnViewportPosition(view.m_nColumnsPerSide));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rightBox.center());
    EXPECT_EQ(RowOf(view, "a.txt"), -1) << "the right box collapses the folder";

    // The point is 40 pixels to the right of the box's centre, still in the same row. The folder
    // is closed at this time, so a click wrongly taken for the box would open it and bring a.txt
    // back.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, leftBox.center() + QPoint(40, 0));
    EXPECT_EQ(RowOf(view, "a.txt"), -1) << "a click beside the box only selects";
    EXPECT_EQ(view.GetFirstSelectedRow(), row);
}

TEST_F(ViewTest, TipsShowWhatTheCellCuts)
{
    const QString longName = QStringLiteral("a_very_long_file_name_that_cannot_fit_into_the_narrow_name_column.txt");
    left.file(longName, "1").file("b", "2");
    // The frame is narrow on purpose: the long name has to be cut for its tip to appear, while "b"
    // fits even here and must have none.
    auto frame = MakeFrame(520, 400);
    ASSERT_TRUE(Open(*frame, false));
    CZandrelView& view = View(*frame);
    const int row = RowOf(view, longName);
    EXPECT_EQ(view.ToolTipText(row, 0), longName) << "the whole name, however long";
    EXPECT_EQ(view.ToolTipText(RowOf(view, "b"), 0), QString()) << "a text that fits has no tip";

    ASSERT_TRUE(view.IsTimestampColumn(1));
    const QString fullTime = view.GetTreeItem(row)->strTime[0];
    ASSERT_TRUE(fullTime.contains(u' '));
    // The column shows the part of the stored text before the first blank. The assertion above
    // makes sure there is a blank, since indexOf would otherwise give -1 and left(-1) the whole
    // text.
    EXPECT_EQ(view.ListModel()->CellText(row, 1), fullTime.left(fullTime.indexOf(u' '))) << "the column shows the date";
    EXPECT_EQ(view.ToolTipText(row, 1), fullTime) << "the tip shows the time of day too";
}

// Reads the disk as the program does, except that the folders it names cannot be listed.
class UnreadableFolders : public LocalFileSystem {
public:
    // Full folder paths, compared as exact strings. A folder with the same name under the other
    // root is another path and is read as usual.
    QSet<QString> paths;
    // Refuses with an errno value as the result and leaves entries and sawDotDot as they were;
    // other folders go on to the real disk.
    int ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries, bool* sawDotDot) override
    {
        if (paths.contains(folder))
            return EACCES;
        return LocalFileSystem::ListFolder(folder, followLink, entries, sawDotDot);
    }
    // The error has to be set along with the false, as false alone also fits a folder that is
    // merely empty.
    bool FolderHasItems(const QString& folder, int& error) override
    {
        if (paths.contains(folder)) {
            error = EACCES;
            return false;
        }
        return LocalFileSystem::FolderHasItems(folder, error);
    }
};

TEST_F(ViewTest, AFolderThatCannotBeReadSaysSoInItsRow)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("locked/inner.txt", "i").file("open/x.txt", "x");
    // Declared before the frame, so it is destroyed after it: the model only gets a pointer to
    // this object.
    UnreadableFolders source;
    source.paths.insert(left.path("locked"));
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    // Both sides get the same source, and this comes before Open so that the load already reads
    // through it. Only the left path of "locked" is in the set, so the right side of that row is
    // read normally.
    view.Model().SetFileSystem(0, &source);
    view.Model().SetFileSystem(1, &source);
    ASSERT_TRUE(Open(*frame));
    const int row = RowOf(view, "locked");
    ASSERT_GE(row, 0);
    const QString reason = GetSystemErrorText(EACCES);
    ASSERT_FALSE(reason.isEmpty());
    const QString tip = view.ToolTipText(row, 0);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("locked\n"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(reason)) << tip.toStdString();
    EXPECT_EQ(view.ToolTipText(row, view.m_nColumnsPerSide), QString()) << "the right side was read";
    EXPECT_EQ(view.ToolTipText(RowOf(view, "open"), 0), QString());
    // The single "+" belongs to the right side. The status is still 2, as the folder exists on
    // both sides; the failure shows in the tip, the missing box and the colour.
    EXPECT_EQ(RowLines(view)[row], QStringLiteral("  locked|locked s2 +")) << "no expander box on the left";
    const struct_TreeItem* locked = view.GetTreeItem(row);
    // "locked" and "open" are both folders found on both sides, so the status cannot tell them
    // apart; the different colour comes from the failed read.
    EXPECT_EQ(RowTextColor(locked, false, false, view), view.m_crDiff) << "the row shows as a difference";
    EXPECT_EQ(RowTextColor(view.GetTreeItem(RowOf(view, "open")), false, false, view), view.m_crSame);
    view.Model().SetFileSystem(0, nullptr);
    view.Model().SetFileSystem(1, nullptr);
}

// Records the regions the viewport repaints.
class PaintRecorder : public QObject {
public:
    QRegion painted;

protected:
    // Only listens: the base class's result is returned, so the viewport still gets the event and
    // paints itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Regions are added up, because one change may be painted in several events.
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

TEST_F(ViewTest, TheFocusRectangleLeavesTheWholeRowItLeaves)
{
    // The focus rectangle runs around the whole row: when the focus moves on, every cell of
    // the old row and of the new one is drawn again, not just the first.
    left.file("a", "1").file("b", "2");
    right.file("a", "1").file("b", "3");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.setFocus();
    view.selectionModel()->setCurrentIndex(view.ListModel()->index(1, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Paints still waiting from the opening and the selection must be done before the recorder is
    // installed. Otherwise they would be recorded too, and the cells would count as repainted
    // whatever the key did.
    QCoreApplication::processEvents();
    PaintRecorder recorder;
    view.viewport()->installEventFilter(&recorder);
    QTest::keyClick(&view, Qt::Key_Down);
    // Widget updates are painted later, from the event loop, so the loop has to run while the
    // recorder is still installed.
    QCoreApplication::processEvents();
    view.viewport()->removeEventFilter(&recorder);
    ASSERT_EQ(view.currentIndex().row(), 2);
    const int lastColumn = view.ListModel()->columnCount() - 1;
    // Row 0 is "..", so the focus went from row 1 ("a") to row 2 ("b"). Both rows are checked over
    // the columns of both sides.
    for (int row : {1, 2}) {
        for (int column = 0; column <= lastColumn; ++column) {
            const QRect cell = view.visualRect(view.ListModel()->index(row, column));
            EXPECT_TRUE(recorder.painted.contains(cell)) << "row " << row << " column " << column;
        }
    }
}

TEST_F(ViewTest, ColumnsFollowTheWindowWidthOnly)
{
    left.file("a", "1");
    auto frame = MakeFrame(1000, 500);
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    QHeaderView* header = view.horizontalHeader();
    ASSERT_EQ(view.ListModel()->columnCount(), 6) << "name, time stamp, size per side";
    // Each side gets half of the viewport, and its name column takes what the fixed columns leave.
    // If the viewport were 980 wide, half would be 490 and the name column 490 - 75 - 85 = 330.
    const int half = view.viewport()->width() / 2;
    EXPECT_EQ(view.GetColumnLayout().m_nHalfWidth, half);
    EXPECT_EQ(header->sectionSize(0), half - 75 - 85);
    EXPECT_EQ(header->sectionSize(1), 75);
    EXPECT_EQ(header->sectionSize(2), 85);
    EXPECT_EQ(header->sectionSize(3), half - 75 - 85);
    EXPECT_EQ(view.ListModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Size"));
    EXPECT_TRUE(view.ListModel()->Columns()[2].alignment & Qt::AlignRight) << "the size column is right-aligned";

    // Dragging a divider changes nothing.
    const int divider = header->sectionViewportPosition(0) + header->sectionSize(0) - 1;
    // Pulls the right edge of the first name column 60 pixels to the left. The press is on the
    // column's last pixel, where a header with movable dividers would take hold of it.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(divider, 5));
    QTest::mouseMove(header->viewport(), QPoint(divider - 60, 5));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(divider - 60, 5));
    EXPECT_EQ(header->sectionSize(0), half - 75 - 85);

    // Now the window itself changes, and the same sum must hold for the new viewport width; the
    // fixed columns keep their 75 and 85.
    frame->resize(800, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(0), view.viewport()->width() / 2 - 75 - 85) << "the widths follow the window";
}

TEST_F(ViewTest, ColumnSetFromTheSettings)
{
    const QString settings = QStringLiteral("Software\\Varrick\\Zandrel\\Settings");
    // The settings are written before the frame is made, so that the view starts with them. The
    // size column is off and the version column on, which again gives three per side: name,
    // version, time stamp.
    plat::Registry::setValue(plat::RegRoot::CurrentUser, settings, "FileVersion", plat::RegValue::fromDWord(1));
    plat::Registry::setValue(plat::RegRoot::CurrentUser, settings, "DetailTimestamp", plat::RegValue::fromDWord(1));
    plat::Registry::setValue(plat::RegRoot::CurrentUser, settings, "FileSize", plat::RegValue::fromDWord(0));
    left.file("a", "1");
    auto frame = MakeFrame(1000, 500);
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    ASSERT_EQ(view.m_nColumnsPerSide, 3);
    const int half = view.viewport()->width() / 2;
    // The same sum with other fixed widths: in a viewport 980 wide the name column would get 490 -
    // 90 - 100 = 300.
    EXPECT_EQ(view.horizontalHeader()->sectionSize(0), half - 90 - 100);
    EXPECT_EQ(view.horizontalHeader()->sectionSize(1), 90);
    EXPECT_EQ(view.horizontalHeader()->sectionSize(2), 100) << "detailed time stamps are wider";
    EXPECT_TRUE(view.ListModel()->Columns()[2].alignment & Qt::AlignLeft) << "the last column is not a size column";
    EXPECT_TRUE(view.IsTimestampColumn(2));
    // Column 5 is the time stamp of the right side: 3 columns of the left, then index 2 within the
    // right. Column 1 is now the version, though it holds the time stamp in the default set.
    EXPECT_TRUE(view.IsTimestampColumn(5));
    EXPECT_FALSE(view.IsTimestampColumn(1));
}

TEST_F(ViewTest, RightHalfStaysBlankWithOneRoot)
{
    left.file("a", "1");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame, false));
    CZandrelView& view = View(*frame);
    EXPECT_TRUE(view.IsRightSideBlank());
    // The second path opened becomes the right root, and with it the right half is in use even
    // though that folder is empty.
    ASSERT_TRUE(frame->OpenDocument(right.root()));
    EXPECT_FALSE(view.IsRightSideBlank());
}

TEST_F(ViewTest, DilutedColoursFollowTheFilterAndTheChoice)
{
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    struct {
        // Diluted colours need both the filter and the choice. Each of the two is switched off
        // once while the other is on, so neither is enough alone.
        bool filterOn, diluted, expected;
    } cases[] = {{false, true, false}, {true, true, true}, {true, false, false}};
    for (const auto& c : cases) {
        // The filter belongs to the fixture and the view looks at it live: changing the field is
        // enough, with no reload or new frame between the cases.
        filter.m_bFilterOn = c.filterOn;
        view.m_bUseDilutedColor = c.diluted;
        EXPECT_EQ(view.UseDilutedColors(), c.expected) << c.filterOn << c.diluted;
    }
}

TEST_F(ViewTest, GridLinesFollowTheSetting)
{
    plat::Registry::setValue(plat::RegRoot::CurrentUser, "Software\\Varrick\\Zandrel\\Misc.", "GridlinesEnabled",
                             plat::RegValue::fromDWord(0));
    auto frame = MakeFrame();
    EXPECT_FALSE(View(*frame).showGrid());
    // The setting is looked at when a view is made, so the old frame goes first and a new one is
    // built after the value has changed.
    frame.reset();
    plat::Registry::setValue(plat::RegRoot::CurrentUser, "Software\\Varrick\\Zandrel\\Misc.", "GridlinesEnabled",
                             plat::RegValue::fromDWord(1));
    frame = MakeFrame();
    EXPECT_TRUE(View(*frame).showGrid());
}

TEST_F(ViewTest, AnotherProgramsFrameHostsTheView)
{
    left.file("same.txt", "a").file("left.txt", "l").file("sub/a", "1");
    right.file("same.txt", "a").file("sub/a", "2");
    StandInFrame frame(filter);
    frame.resize(800, 500);
    frame.show();
    // Lets the show and the layout take effect. barWidth starts at -1, so a positive value below
    // proves that the view has called ResizePathBars.
    QCoreApplication::processEvents();
    CZandrelView& view = *frame.view;
    EXPECT_EQ(view.GetMainFrame(), &frame);
    EXPECT_EQ(view.GetDocument(), frame.GetActiveDocument());
    EXPECT_GT(frame.barWidth, 0) << "the path bars follow the view's half width";

    // Typing the roots into the path boxes opens them through this frame's document.
    frame.PathCombo(0)->setEditText(left.root());
    // OpenTypedPath takes its text from the frame's PathCombo of that side, so the box must be
    // filled before the call. Left goes before right, which is also the order expected in the
    // history.
    view.OpenTypedPath(0);
    frame.PathCombo(1)->setEditText(right.root());
    view.OpenTypedPath(1);
    EXPECT_EQ(frame.GetActiveDocument()->GetRootFolders().m_strFiles[0], left.root());
    EXPECT_EQ(frame.GetActiveDocument()->GetRootFolders().m_strFiles[1], right.root());
    EXPECT_EQ(frame.history, QStringList({"0:" + left.root(), "1:" + right.root()}));
    // Folders come before files, whatever their names: "sub" stands above "left.txt". It is
    // closed, so its differing "a" has no row yet.
    EXPECT_EQ(RowLines(view), QStringList({
                                  "..|.. s2",
                                  "  sub|sub s2 + +",
                                  "  left.txt| s2",
                                  "  same.txt|same.txt s0",
                              }));
    EXPECT_FALSE(view.IsRightSideBlank());
    // The pane of a side is the side plus one: 1 for the left root, 2 for the right.
    EXPECT_EQ(frame.panes[1], left.root());
    EXPECT_EQ(frame.panes[2], right.root());
    // Needed beside the equality below, which would also hold with 0 stops and 0 restarts if the
    // view never touched the timers.
    EXPECT_GT(frame.timerStops, 0);
    EXPECT_EQ(frame.timerStops, frame.timerRestarts) << "every load gives the timers back";

    // Entering ".." moves both of this frame's roots up.
    view.ENTERkeyOnThisItemID(RowOf(view, ".."));
    // Both trees lie directly in the fixture's folder, so one step up leads the two roots to the
    // same place.
    EXPECT_EQ(frame.GetActiveDocument()->GetRootFolders().m_strFiles[0], dir.path());
    EXPECT_EQ(frame.GetActiveDocument()->GetRootFolders().m_strFiles[1], dir.path());
}

} // namespace
} // namespace zandreltest
