// Printing the folder list in the program's main frame: the commands' enabled states and their
// entries in the File menu.
#include "ZandrelTestSupport.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace zandreltest {
namespace {

// Checks when the folder view allows printing and saving the differences as a PDF, and that the
// File menu has the entries for it. The states depend on what is loaded: nothing, two equal files,
// then a file on one side only.
class PrintInFrameTest : public ZandrelFixture {};

TEST_F(PrintInFrameTest, TheCommandsNeedALeftRootAndOnlyDifferencesADifference)
{
    left.file("a.txt", "1");
    right.file("a.txt", "1");
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    EXPECT_FALSE(view.CanPrintList()) << "no folder loaded";
    EXPECT_FALSE(view.OnFilePrint()) << "nothing to print (an unanswered dialog would fail the test)";
    ASSERT_TRUE(Open(*frame));
    EXPECT_TRUE(view.CanPrintList());
    EXPECT_FALSE(view.CanSaveDiffsAsPDF()) << "no difference";
    right.file("b.txt", "2");
    // The list was read before b.txt was written, so a new frame is made to read both folders
    // again.
    frame.reset();
    auto second = MakeFrame();
    ASSERT_TRUE(Open(*second));
    EXPECT_TRUE(View(*second).CanSaveDiffsAsPDF()) << "a one-sided file counts as a difference";

    QMenu* file = nullptr;
    // Menus are found by their text, so the ampersand of the shortcut letter is part of it.
    for (QAction* menu : second->menuBar()->actions())
        if (menu->text() == QStringLiteral("&File"))
            file = menu->menu();
    ASSERT_TRUE(file);
    QStringList texts;
    for (QAction* action : file->actions())
        texts << action->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("&Print...\tCtrl+P")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Print Pre&view...")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Save Output as PD&F file")));
}

} // namespace
} // namespace zandreltest
