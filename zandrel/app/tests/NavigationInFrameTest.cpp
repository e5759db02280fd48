// The folder view's keyboard in the program's main frame: the jumps between differences, whose
// keys and tool bar buttons are the frame's commands, and the list commands with Ctrl+A.
#include "ZandrelTestSupport.h"
#include "zandrel/view/tests/NavigationFixture.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/ops/FolderFileOps.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtTest/QTest>

#include <vector>

namespace zandreltest {
namespace {

// Checks how selection, keys and enabled states work together in the folder view once it sits in
// the main frame. The tests build their tree with MakeTree, select rows by index and then compare
// State or the frame's actions, so the row numbers in the case tables depend on the layout of that
// tree. Row 0 is "..", and rows 4 and 5 are the files that differ. One frame serves all cases of a
// test, so each case sets up its own selection first.
class NavigationInFrameTest : public NavigationFixture<ZandrelFixture> {};

// A disabled jump leaves the state as Select made it: with row 5 selected, Alt+Down still gives "5
// @5". With no selection the number after @ is -1, yet Alt+Down counts from row 0 and reaches row
// 4.
TEST_F(NavigationInFrameTest, JumpsBetweenDifferencesFollowTheirEnablingRules)
{
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    struct Case {
        std::vector<int> selected;
        // Alt alone moves between the different files, rows 4 and 5. Ctrl with Alt stops at any
        // difference, one-sided items too, which is why End reaches row 7 there.
        QKeyCombination key;
        bool includeFolders;
        QString expected;
        const char* why;
    } cases[] = {
        {{}, Qt::ALT | Qt::Key_Down, true, "4 @4", "nothing selected: row 0 is the current row"},
        {{4}, Qt::ALT | Qt::Key_Down, true, "5 @5", "the next different file"},
        {{5}, Qt::ALT | Qt::Key_Down, true, "5 @5", "the last one selected: Next Diff is disabled"},
        {{5}, Qt::ALT | Qt::Key_Up, true, "4 @4", "the previous different file"},
        {{}, Qt::ALT | Qt::Key_Up, true, " @-1", "nothing before row 0: Prev Diff is disabled"},
        {{3, 6}, Qt::CTRL | Qt::ALT | Qt::Key_Down, true, "7 @7", "forward from the last selected row"},
        {{3, 6}, Qt::CTRL | Qt::ALT | Qt::Key_Up, true, "2 @2", "backward from the first; a one-sided folder counts"},
        {{3}, Qt::CTRL | Qt::ALT | Qt::Key_Up, false, "3 @3", "without folders nothing precedes: disabled"},
        {{8}, Qt::ALT | Qt::Key_Home, true, "4 @4", "first different file"},
        {{1}, Qt::ALT | Qt::Key_End, true, "5 @5", "last different file"},
        {{8}, Qt::CTRL | Qt::ALT | Qt::Key_Home, true, "1 @1", "first any-difference row"},
        {{8}, Qt::CTRL | Qt::ALT | Qt::Key_Home, false, "4 @4", "without folders the first is a file"},
        {{0}, Qt::CTRL | Qt::ALT | Qt::Key_End, true, "7 @7", "last any-difference row"},
    };
    for (const Case& c : cases) {
        // The flag stays in the view from case to case, so it is written each time before the
        // selection is made.
        view.m_bIncludeFoldersForDiffs = c.includeFolders;
        Select(view, c.selected);
        QTest::keyClick(&view, c.key.key(), c.key.keyboardModifiers());
        EXPECT_EQ(State(view), c.expected) << c.why;
    }
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('|').toStdString();
}

// The states are read straight after Select, with no events processed in between. Row 7 is the
// last difference, so both forward buttons are off and both backward ones on; row 1 is the first,
// so there it is the other way round.
TEST_F(NavigationInFrameTest, TheJumpButtonsAreEnabledOnlyWhereThereIsSomewhereToGo)
{
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    struct Case {
        std::vector<int> selected;
        // In the order of the action indexes 0 to 3 used below.
        bool next, prev, nextAny, prevAny;
    } cases[] = {
        {{}, true, false, true, false},
        {{5}, false, true, true, true},
        {{7}, false, true, false, true},
        {{1}, true, false, true, false},
    };
    for (const Case& c : cases) {
        Select(view, c.selected);
        const QString at = State(view);
        EXPECT_EQ(frame->NavigationAction(0)->isEnabled(), c.next) << qPrintable(at);
        EXPECT_EQ(frame->NavigationAction(1)->isEnabled(), c.prev) << qPrintable(at);
        EXPECT_EQ(frame->NavigationAction(2)->isEnabled(), c.nextAny) << qPrintable(at);
        EXPECT_EQ(frame->NavigationAction(3)->isEnabled(), c.prevAny) << qPrintable(at);
    }
}

TEST_F(NavigationInFrameTest, TheJumpButtonsFollowTheRowsAFileOperationRewrites)
{
    // A file operation changes an item and writes its row again, for every item it does; the
    // buttons follow once the events are processed (the operation's progress window processes
    // them too), whatever the number of rows written.
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    Select(view, {4});
    ASSERT_TRUE(frame->NavigationAction(0)->isEnabled()) << "diff2.txt comes after diff.txt";
    // The item is changed in place, so its new status is there before its row is written again.
    struct_TreeItem* second = view.GetTreeItem(5);
    FileOpsRows& rows = view;
    for (int again = 0; again < 3; ++again) {
        second->nStatus = STATUS_FILE_SAME;   // as a copy leaves it
        rows.RewriteRow(second);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->NavigationAction(0)->isEnabled()) << "no different file after row 4 any more";
    EXPECT_TRUE(frame->NavigationAction(2)->isEnabled()) << "left.txt still differs";

    // Different again, to show that the button is also switched back on.
    second->nStatus = STATUS_FILE_DIFF;
    rows.RewriteRow(second);
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->NavigationAction(0)->isEnabled());
    EXPECT_EQ(State(view), "4 @4") << "the selection stays where it was";
}

TEST_F(NavigationInFrameTest, TheToolBarsFileCommandsFollowTheSelection)
{
    // Rows of the tree: 0 "..", 3 sub (folder, both sides), 4 and 5 files of one folder.
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    // Gives the first action in the frame with this tool tip. A miss is recorded as a failure and
    // returns null; the cast keeps both return statements at one type, which the lambda's deduced
    // result needs.
    const auto action = [&](const QString& tip) {
        for (QAction* act : frame->findChildren<QAction*>()) {
            if (act->toolTip() == tip)
                return act;
        }
        ADD_FAILURE() << qPrintable(tip);
        return static_cast<QAction*>(nullptr);
    };
    QAction* newFolder = action(QStringLiteral("Create a new folder"));
    QAction* deleteThis = action(QStringLiteral("Delete this ([Ctrl+/Shft+] Del)"));
    QAction* renameThis = action(QStringLiteral("Rename this (Ctrl/Shft+F2)"));
    ASSERT_TRUE(newFolder && deleteThis && renameThis);
    struct Case {
        std::vector<int> selected;
        // Two files can be renamed together but not a folder with a file, while delete accepts
        // both selections.
        bool newFolder, deleteThis, renameThis;
    } cases[] = {
        {{0}, true, false, false},
        {{4}, true, true, true},
        {{4, 5}, false, true, true},
        {{3, 4}, false, true, false},
        {{}, false, false, false},
    };
    for (const Case& c : cases) {
        Select(view, c.selected);
        QCoreApplication::processEvents();
        const QString at = State(view);
        EXPECT_EQ(newFolder->isEnabled(), c.newFolder) << qPrintable(at);
        EXPECT_EQ(deleteThis->isEnabled(), c.deleteThis) << qPrintable(at);
        EXPECT_EQ(renameThis->isEnabled(), c.renameThis) << qPrintable(at);
    }
}

TEST_F(NavigationInFrameTest, ListCommands)
{
    auto frame = MakeTree();
    CZandrelView& view = View(*frame);
    Select(view, {4, 8});
    const QString cells = view.SelectedRowsText();
    const QStringList lines = cells.split(QStringLiteral("\r\n"));
    // Two rows, each closed by CR LF, split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3) << "every row ends with CR LF";
    EXPECT_TRUE(lines[0].startsWith("diff.txt\t")) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[0].endsWith(u'\t')) << "the last cell too ends with a tab";
    EXPECT_EQ(lines[0].count(u'\t'), view.ListModel()->columnCount());
    EXPECT_EQ(lines[2], QString());

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    // Rows 0 to 8, so ".." is selected too.
    EXPECT_EQ(view.GetSelectedItemCount(), 9);

    // A reset empties the list and also clears both root paths.
    view.OnViewReset();
    EXPECT_EQ(view.ListModel()->RowCount(), 0);
    EXPECT_EQ(frame->GetRootFolders().m_nNextFile, 0);
    EXPECT_TRUE(frame->GetRootFolders().m_strFiles[0].isEmpty() && frame->GetRootFolders().m_strFiles[1].isEmpty());
}

} // namespace
} // namespace zandreltest
