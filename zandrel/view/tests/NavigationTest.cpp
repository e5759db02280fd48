// The folder view's keyboard and selection: the keys with their selection rules, the jump to
// the last difference, the side a command applies to, Esc, and Delete with Tab held.
#include "FolderViewFixture.h"
#include "NavigationFixture.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/ui/WhichViewQuestion.h"

#include <QtCore/QItemSelectionModel>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtTest/QTest>

#include <vector>

namespace zandreltest {
namespace {

// The tests send synthetic keys, clicks and wheel turns to the view and read the result back,
// mostly through State, which gives the selected rows and then the current one. Select starts a
// case from an empty selection with no mark, so cases run in one loop do not inherit rows from
// each other. Where the tree comes from MakeTree the row numbers are those listed there, and
// MakeTree checks that layout before a test uses it.
class NavigationTest : public NavigationFixture<FolderViewFixture> {};

TEST_F(NavigationTest, LastDiffOnAListWithoutDifferencesSelectsNothing)
{
    left.file("same.txt", "a");
    right.file("same.txt", "a");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // Row 0 is ".." and row 1 is same.txt. A row is selected beforehand so that the count of 0
    // shows the command cleared the selection, not that it found none.
    Select(view, {1});
    view.OnViewLastDiff();
    EXPECT_EQ(view.GetSelectedItemCount(), 0);
}

TEST_F(NavigationTest, ARowIsSelectedOnlyWithAllItsCells)
{
    // The selected rows are read off the selection's ranges: whole rows, several ranges, and a
    // range over some of a row's cells, which selects the row only once the others join it.
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    QItemSelectionModel& selection = *view.selectionModel();
    const int last = view.ListModel()->columnCount() - 1;
    // At least three columns are needed: the range 0 to last - 1 then spans several cells and
    // still leaves one out, and column 1, used alone further down, is neither the first nor the
    // last.
    ASSERT_GT(last, 1);
    Select(view, {2, 3, 6});
    // This goes to the selection model directly, since the Select helper picks whole rows. The
    // Select flag adds to rows 2, 3 and 6 instead of replacing them, and without the Rows flag
    // only the named cells are taken.
    selection.select(QItemSelection(view.ListModel()->index(8, 0), view.ListModel()->index(8, last - 1)),
                     QItemSelectionModel::Select);
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{2, 3, 6})) << "row 8 lacks its last cell";
    EXPECT_EQ(view.GetFirstSelectedRow(), 2);
    EXPECT_EQ(view.GetLastSelectedRow(), 6);
    selection.select(view.ListModel()->index(8, last), QItemSelectionModel::Select);
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{2, 3, 6, 8}));
    EXPECT_EQ(view.GetLastSelectedRow(), 8);
    EXPECT_EQ(view.GetSelectedItemCount(), 4);

    view.DeselectAllItems();
    // For Qt the selection is not empty now, as it holds one cell of row 4, yet every query about
    // rows has to answer as if nothing were selected: an empty list, false and -1.
    selection.select(view.ListModel()->index(4, 1), QItemSelectionModel::Select);
    EXPECT_TRUE(view.SelectedRows().empty());
    EXPECT_FALSE(view.HasSelectedRow());
    EXPECT_EQ(view.GetFirstSelectedRow(), -1);
    EXPECT_EQ(view.GetLastSelectedRow(), -1);
}

TEST_F(NavigationTest, KeysMoveTheSelectionByTheirRules)
{
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    // The table tells the mark apart from the selection: with rows 4 and 6 selected and the mark
    // on 6, Down gives 6 + 1 = 7, but Up gives 4 - 1 = 3, where moving from the mark would have
    // given 5.
    struct Case {
        std::vector<int> selected;
        int mark;   // -1: none
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString expected;
        const char* why;
    } cases[] = {
        {{}, -1, Qt::Key_Down, Qt::NoModifier, "0 @0", "no selection, no mark: the top visible row, nothing else"},
        {{}, 3, Qt::Key_Up, Qt::NoModifier, "3 @3", "no selection: the mark's row is selected, not moved from"},
        {{4, 6}, 6, Qt::Key_Down, Qt::NoModifier, "7 @7", "Down goes on from the last selected row"},
        {{4, 6}, 6, Qt::Key_Up, Qt::NoModifier, "3 @3", "Up goes on from the first selected row"},
        {{4}, 4, Qt::Key_Down, Qt::ShiftModifier, "4,5 @5", "Shift extends the selection"},
        {{0}, 0, Qt::Key_Up, Qt::NoModifier, "0 @0", "Up on the first row stays"},
    };
    for (const Case& c : cases) {
        Select(view, c.selected);
        // The mark is set after Select, which resets it to -1 on its way; the other order would
        // lose it.
        if (c.mark >= 0)
            view.SetSelectionMark(c.mark);
        QTest::keyClick(&view, c.key, c.modifiers);
        EXPECT_EQ(State(view), c.expected) << c.why;
    }
}

TEST_F(NavigationTest, CtrlUpAndDownScrollAndKeepASelectedRowInSight)
{
    // Forty files are more than the small frame can show, so there is something to scroll. The
    // numbers are padded to two digits to make the name order the same as the number order, f02
    // before f10.
    for (int i = 0; i < 40; ++i) {
        left.file(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
        right.file(QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "x");
    }
    auto frame = MakeFrame(1000, 300);
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // A row counts as visible only when both its edges lie inside the viewport; rowAt would also
    // report a row that is cut off at the bottom. Positions are relative to the viewport, so a row
    // scrolled off the top has a negative one.
    const auto fullyVisible = [&view](int row) {
        const int top = view.rowViewportPosition(row);
        return top >= 0 && top + view.rowHeight(row) <= view.viewport()->height();
    };

    Select(view, {0});
    QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(view.rowAt(0), 1) << "scrolled by one row";
    EXPECT_EQ(State(view), "1 @1") << "the selected row went out of sight: the top row takes its place";

    // Walks from the top row to the last one shown whole. Past the end of the list Qt gives the
    // position -1, so the loop would stop there too.
    int bottom = view.rowAt(0);
    while (fullyVisible(bottom + 1))
        ++bottom;
    Select(view, {bottom});
    QTest::keyClick(&view, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(view.rowAt(0), 0) << "scrolled back by one row";
    ASSERT_EQ(view.GetSelectedItemCount(), 1);
    // Scrolling back pushes the bottom row at least partly out of sight, so the selection must
    // move up. By how much depends on the row and viewport heights, hence a bound and a visibility
    // check instead of a fixed row.
    EXPECT_LT(view.GetFirstSelectedRow(), bottom);
    EXPECT_TRUE(fullyVisible(view.GetFirstSelectedRow())) << "the new selection stays in sight";

    // The list is at the top again, so row 5 is still inside the viewport after one more step down
    // and the selection has no reason to move.
    Select(view, {5});
    QTest::keyClick(&view, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(State(view), "5 @5") << "a row still in sight stays selected";
}

TEST_F(NavigationTest, OneRowKeysAreRefusedForSeveralRowsAndActOnTheirRowsOnly)
{
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    answers.always(IDOK, "CMessageBoxDialog");
    const QString refusal = QStringLiteral("Sorry,\nMultiple items not allowed for this operation.");
    struct Case {
        std::vector<int> selected;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString box;   // empty: none
        const char* why;
    } cases[] = {
        {{2, 4}, Qt::Key_Right, Qt::NoModifier, refusal, "Right"},
        {{2, 4}, Qt::Key_Insert, Qt::NoModifier, refusal, "Insert"},
        {{2, 4}, Qt::Key_F8, Qt::ControlModifier, refusal, "F8"},
        {{2, 4}, Qt::Key_F12, Qt::ShiftModifier, refusal, "F12"},
        {{2, 4}, Qt::Key_R, Qt::NoModifier, refusal, "R without Ctrl"},
        {{2, 4}, Qt::Key_R, Qt::ControlModifier, refusal, "Ctrl+R"},
        {{4}, Qt::Key_Insert, Qt::NoModifier, {}, "Insert on a file row does nothing"},
        {{3}, Qt::Key_R, Qt::ControlModifier, {}, "Ctrl+R on a folder row does nothing"},
        {{2}, Qt::Key_Insert, Qt::ControlModifier, {}, "Ctrl+Insert wants the left folder, which is missing"},
        {{4}, Qt::Key_F12, Qt::NoModifier, {}, "F12 alone opens nothing"},
    };
    for (const Case& c : cases) {
        Select(view, c.selected);
        // The list of seen dialogs grows through the whole test. Its size before the key marks
        // where this case's boxes begin, and mid(before) drops the earlier ones.
        const int before = static_cast<int>(answers.seen().size());
        QTest::keyClick(&view, c.key, c.modifiers);
        const QStringList boxes = Boxes().mid(before);
        EXPECT_EQ(boxes, c.box.isEmpty() ? QStringList() : QStringList({c.box})) << c.why;
        if (c.box == refusal) {
            // The style also carries the button bits, so the icon is masked out before it is
            // compared.
            EXPECT_EQ(answers.seen().last().style & MB_ICONMASK, MB_ICONERROR) << c.why;
        }
    }
    // The key Right on row 2 would have opened onlyR and added its in.txt as a tenth row.
    EXPECT_EQ(view.ListModel()->RowCount(), 9) << "no refused key expanded anything";

    // Shift+Insert on the right-only folder makes it the right side's root.
    Select(view, {2});
    const int before = static_cast<int>(answers.seen().size());
    QTest::keyClick(&view, Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_TRUE(Boxes().mid(before).isEmpty());
    // Index 1 is the right side, as in the side numbers used elsewhere here: 0 for left, 1 for
    // right.
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[1], right.path("onlyR"));
}

TEST_F(NavigationTest, LeftAndRightOpenAndCloseTheFirstSelectedFolder)
{
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    Select(view, {3});
    QTest::keyClick(&view, Qt::Key_Right);
    // The two lines are the folder and the row now below it: the plus signs have turned to minus
    // and the child is indented one level deeper.
    EXPECT_EQ(RowLines(view).mid(3, 2), QStringList({"  sub|sub s2 - -", "    a|a s0"}));
    // Left is allowed with several rows: it closes the first selected one.
    Select(view, {3, 5});
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(RowLines(view).at(3), QStringLiteral("  sub|sub s2 + +"));
    // With sub open there were ten rows and row 5 was diff.txt, so the selection held a folder and
    // a file. Closing sub brings the count back to nine.
    EXPECT_EQ(view.ListModel()->RowCount(), 9);
}

TEST_F(NavigationTest, TheSideOfAnOperationComesFromTheNamesOrTheQuestion)
{
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    // The answers are used in table order: Right for the third case, cancel for the fifth. A
    // question asked too early would take the answer meant for a later case and shift the results,
    // and one not asked would leave an answer unused.
    answers.answer(CWhichViewQuestion::IDC_RIGHT, "CWhichViewQuestion");
    answers.answer(IDCANCEL, "CWhichViewQuestion");
    struct Case {
        std::vector<int> selected;
        bool singleRow;
        int expected;
        const char* why;
    } cases[] = {
        {{6}, true, 0, "a left-only file: the left side, no question"},
        {{7}, true, 1, "a right-only file: the right side"},
        {{6, 7}, false, 1, "names on both sides over the selection: asked, Right answered"},
        {{6, 7}, true, 0, "single row looks at the first selected row only"},
        {{4}, true, -1, "both names: asked, cancelled"},
        {{}, false, -1, "nothing selected"},
    };
    for (const Case& c : cases) {
        Select(view, c.selected);
        EXPECT_EQ(view.AskWhichSide(3, c.singleRow, false, "Which side?"), c.expected) << c.why;
    }
    EXPECT_EQ(answers.unusedAnswers(), 0);
    Select(view, {4, 6, 7});
    // Names are joined with "|", and a row without a name on the requested side is left out: row 7
    // on the left, row 6 on the right. With the second argument true each name is preceded by its
    // folder.
    EXPECT_EQ(view.GetSelectedNames(0, false, false), "diff.txt|left.txt");
    EXPECT_EQ(view.GetSelectedNames(1, true, false), right.root() + "/diff.txt|" + right.root() + "/right.txt");
}

TEST_F(NavigationTest, TwoEscPressesWithNothingBetweenCloseTheProgram)
{
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    // The presses overlap: the Esc that ends one step is also the first press of the next. The
    // click, the Down key and the wheel turn must each break the pair, and only the last two
    // presses follow each other directly.
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(view.ListModel()->index(4, 0)).center());
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(frame->isVisible()) << "a click between the presses";
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(frame->isVisible()) << "a key between the presses";
    ASSERT_EQ(view.verticalScrollBar()->value(), 0);
    // An angle delta of 120 is one notch away from the user. At scroll value 0 it moves nothing,
    // so the view has to react to the wheel event itself and not to a scroll.
    QWheelEvent wheel(QPointF(40, 10), view.viewport()->mapToGlobal(QPointF(40, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);   // up at the top: nothing scrolls
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(frame->isVisible()) << "a turn of the wheel between the presses";
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(NavigationTest, DeleteWithTabHeldKeepsNoUndoRecordAndShiftWinsOverCtrl)
{
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    // Undo has to be on, otherwise the missing undo list after Tab and Delete would prove nothing.
    view.m_bEnableUndo = true;
    answers.always(IDYES, "CMessageBoxDialog");
    Select(view, {RowOf(view, "left.txt")});
    QTest::keyClick(&view, Qt::Key_Delete);
    ASSERT_NE(view.m_pUndoList, nullptr) << "a plain Delete is recorded";
    // The record is dropped here so that a list found after the next Delete could only come from
    // that Delete.
    view.CleanAllUndoRecords(false);

    Select(view, {RowOf(view, "right.txt")});
    // keyPress leaves Tab down while Delete is clicked, where keyClick would let it go first. The
    // release afterwards keeps the last Delete from counting as one with Tab held.
    QTest::keyPress(&view, Qt::Key_Tab);
    QTest::keyClick(&view, Qt::Key_Delete);
    QTest::keyRelease(&view, Qt::Key_Tab);
    EXPECT_FALSE(QFile::exists(right.path("right.txt")));
    EXPECT_EQ(view.m_pUndoList, nullptr);
    EXPECT_EQ(RowOf(view, "right.txt"), -1);

    // Rows are looked up by name before each Delete, because the deletions above have shifted the
    // row numbers.
    Select(view, {RowOf(view, "diff.txt")});
    QTest::keyClick(&view, Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    // The remaining copy shows which modifier won: the left file stays and the right one is gone.
    EXPECT_TRUE(QFile::exists(left.path("diff.txt")));
    EXPECT_FALSE(QFile::exists(right.path("diff.txt")));
}

} // namespace
} // namespace zandreltest
