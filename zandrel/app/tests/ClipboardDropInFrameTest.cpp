// Items dragged and keys pressed in the folder view in the program's main frame: a drop on the
// window outside the list, the path bars' copy and paste, and the frame's copy and paste keys
// during a link pick.
#include "ZandrelTestSupport.h"
#include "zandrel/view/tests/ClipboardDropFixture.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/ui/DropCombo.h"
#include "Common/ui/WhichViewQuestion.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QClipboard>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStatusBar>
#include <QtTest/QTest>

namespace zandreltest {
namespace {

// The tests judge a drag or key by what it leaves behind: files on disk, the clipboard, and the
// boxes recorded in answers. Files that a test compares are created in left and right before the
// frame opens them.
class ClipboardDropInFrameTest : public ClipboardDropFixture<ZandrelFixture> {};

TEST_F(ClipboardDropInFrameTest, RowsDroppedOnTheWindowOutsideTheListAreRefused)
{
    left.file("a.txt", "a");
    right.file("b.txt", "b");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    answers.always(IDOK, "CMessageBoxDialog");
    struct Case {
        const char* what;
        QWidget* widget;
        QPoint at;
        QStringList boxes;
    } cases[] = {
        {"the status bar", frame->statusBar(), frame->statusBar()->rect().center(),
         {"CMessageBoxDialog: You dropped the item(s) on the invalid area."}},
        {"the dragged row itself", view.viewport(), cellPoint(view, RowOf(view, "a.txt"), 0), {}},
    };
    for (const Case& c : cases) {
        int drags = 0;
        // The runner takes the place of the drag itself: it delivers the QDrag to the case's
        // widget and point and hands the outcome back to the view. Counting its calls tells a
        // refused drop from a drag that never started.
        CZandrelView::SetRowDragRunner([&](QDrag& drag) {
            ++drags;
            return dropOn(c.widget, c.at, drag);
        });
        // The list in answers grows over both cases, so only the boxes added since this point
        // count. The second case expects none although the first has already left one.
        const int before = int(answers.seen().size());
        dragRow(view, RowOf(view, "a.txt"), 0);
        // The runner refers to drags and c, which end with this pass of the loop, so it has to be
        // taken out before then.
        CZandrelView::SetRowDragRunner({});
        EXPECT_EQ(drags, 1) << c.what << ": the mouse started a drag";
        EXPECT_EQ(Seen(answers).mid(before), c.boxes) << c.what;
    }
    EXPECT_FALSE(QFile::exists(right.path("a.txt"))) << "a drop on the status bar copies nothing";
    EXPECT_TRUE(QFile::exists(left.path("a - Copy.txt"))) << "a drop on its own row copies it beside itself";
}

TEST_F(ClipboardDropInFrameTest, PathBarCopyAndPasteTakeTheWholeText)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CDropCombo* combo = frame->PathCombo(0);
    // Qt reports a focus widget only while one of the program's windows is active, so the focus
    // check below depends on this wait.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    combo->lineEdit()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(QApplication::focusWidget() == combo || QApplication::focusWidget() == combo->lineEdit());
    frame->AddFolderToHistory(left.root(), 0);
    combo->lineEdit()->setFocus();
    combo->lineEdit()->setSelection(0, 2);
    // The key reaches the bar's edit field first, which would copy only its selection.
    QTest::keyClick(combo->lineEdit(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), left.root());

    // A paste over part of the text would leave the rest of the old path beside the new one.
    // Equality with the whole text shows that everything was replaced.
    QApplication::clipboard()->setText("/some/where");
    QTest::keyClick(combo->lineEdit(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(combo->currentText(), "/some/where");
    EXPECT_EQ(combo->lineEdit()->selectedText(), "/some/where");
}

TEST_F(ClipboardDropInFrameTest, CopyAndPasteKeysDoNothingDuringALinkPick)
{
    left.file("only left.txt", "l").folder("target");
    right.folder("target");
    auto frame = MakeFrame();
    ASSERT_TRUE(OpenForKeys(*frame));
    CZandrelView& view = View(*frame);
    QCoreApplication::processEvents();
    // The pasted file comes from a folder of its own, so a copy in left/target can only be the
    // work of the paste.
    testsupport::TreeBuilder elsewhere(dir.file("outside"));
    const QString outside = elsewhere.file("outside.txt", "o").path("outside.txt");

    view.SelectOnlyRow(RowOf(view, "only left.txt"));
    view.OnLinkFoldersFiles();
    QApplication::clipboard()->setText("before");
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "Ctrl+C during a pick";
    view.SelectOnlyRow(RowOf(view, "target"));
    QApplication::clipboard()->setMimeData(view.MakeFilesMimeData({outside}));
    // The folder target exists on both sides, and this answer chooses the left one. During the
    // pick the question may not even appear, which the empty seen() list checks.
    answers.always(CWhichViewQuestion::IDC_LEFT, "CWhichViewQuestion");
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(QFileInfo::exists(left.path("target/outside.txt"))) << "Ctrl+V during a pick";
    EXPECT_TRUE(answers.seen().isEmpty());
    ASSERT_TRUE(view.IsLinkPicking()) << "the keys neither act nor end the pick";

    // Once the pick is over the same keys act.
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_FALSE(view.IsLinkPicking());
    // The clipboard is not filled again and no row is selected anew: what the test changes between
    // the two pastes is the end of the pick.
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo::exists(left.path("target/outside.txt")));
}

} // namespace
} // namespace zandreltest
