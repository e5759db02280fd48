// The folder view in the program's main frame: the status panes and the title after a load,
// the right root's picker, and the end of a session.
#include "ZandrelTestSupport.h"

#include "zandrel/view/ComboToolBar.h"

#include "Common/ui/DropCombo.h"

#include <QtWidgets/QPushButton>

namespace zandreltest {
namespace {

class ViewInFrameTest : public ZandrelFixture {};

// The trees put every case side by side: equal, differing, on one side only, and a folder both
// sides have. The contents of diff.txt also differ in length, "aa" against "b".
TEST_F(ViewInFrameTest, LoadShowsOneRowPerRecordWithStatusesAndImages)
{
    left.file("same.txt", "a").file("diff.txt", "aa").file("left.txt", "x").file("onlyL/in.txt", "i").file("sub/a", "1");
    right.file("same.txt", "a").file("diff.txt", "b").file("right.txt", "y").file("onlyR/in.txt", "i").file("sub/a", "1");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // Folders come before files, each group in name order. The number after s must be read with
    // the row's kind: s0 is a left-only folder but an equal file, s1 a right-only folder but a
    // differing file. A one-sided folder has one plus, a two-sided one has two.
    EXPECT_EQ(RowLines(view), QStringList({
                                  "..|.. s2",
                                  "  onlyL| s0 +",
                                  "  |onlyR s1 +",
                                  "  sub|sub s2 + +",
                                  "  diff.txt|diff.txt s1",
                                  "  left.txt| s2",
                                  "  |right.txt s3",
                                  "  same.txt|same.txt s0",
                              }));
    struct {
        const char* name;
        int left, right;
    } images[] = {
        {"onlyL", ICON_CLOSE, ICON_BLANK_DIR}, {"onlyR", ICON_BLANK_DIR, ICON_CLOSE},  {"diff.txt", ICON_DIFF, ICON_DIFF},
        {"left.txt", ICON_1ST, ICON_BLANK_FILE}, {"right.txt", ICON_BLANK_FILE, ICON_2ND}, {"same.txt", ICON_SAME, ICON_SAME},
    };
    // Rows are found by name, so these checks do not depend on the order above. An entry missing
    // on one side has a blank picture there, of its own kind: folder or file.
    for (const auto& image : images) {
        const struct_TreeItem* item = view.GetTreeItem(RowOf(view, QString::fromLatin1(image.name)));
        ASSERT_TRUE(item) << image.name;
        EXPECT_EQ(item->nImage[0], image.left) << image.name;
        EXPECT_EQ(item->nImage[1], image.right) << image.name;
    }
    ExpectNumbered(view);
    EXPECT_EQ(frame->StatusPaneText(1), left.root());
    EXPECT_EQ(frame->StatusPaneText(2), right.root());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Zandrel"));
}

TEST_F(ViewInFrameTest, TheRightPickerWaitsForALeftRoot)
{
    left.file("a", "1");
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    EXPECT_FALSE(frame->PathBar(1)->m_wndBrowse->isEnabled());
    // The handler is called directly, past the disabled button, so it has to refuse by itself.
    view.OnOpenRightFolder();
    EXPECT_FALSE(SawKind(answers, "BrowseForFolder")) << "no picker without a root to start from";

    ASSERT_TRUE(frame->OpenDocument(left.root()));
    EXPECT_TRUE(frame->PathBar(1)->m_wndBrowse->isEnabled());
    // The answer must be scripted before the call that opens the picker. It accepts the folder the
    // picker starts at, which is why the right root ends up equal to the left one.
    answers.answer(1, "BrowseForFolder");
    view.OnOpenRightFolder();
    QStringList pickerStarts;
    for (const plat::DialogRequest& request : answers.seen()) {
        if (request.kind == QLatin1String("BrowseForFolder"))
            pickerStarts << request.text;
    }
    // Comparing the whole list also proves that exactly one picker was opened.
    EXPECT_EQ(pickerStarts, QStringList({left.root()})) << "the picker starts at the left root";
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[1], left.root());
}

TEST_F(ViewInFrameTest, SessionEndLeavesAWorkingView)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("sub/a", "1");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    view.ENTERkeyOnThisItemID(RowOf(view, "sub"));

    frame->OnQueryEndSession();
    EXPECT_EQ(view.ListModel()->RowCount(), 0) << "no row points at a freed record";
    // The root record outlives the session end and only its children are gone; the assertion stops
    // the test before the next line would follow a null pointer.
    ASSERT_NE(view.Model().m_pRoot, nullptr);
    EXPECT_EQ(view.Model().m_pRoot->pFirstChild, nullptr);

    // The end was cancelled: the program goes on.
    view.Model().AutoRefresh();
    // Both calls start from the emptied tree, and the rows must come back from the disk.
    view.Model().OnRescanFolders();
    EXPECT_EQ(RowLines(view), QStringList({"..|.. s2", "  sub|sub s2 + +"}));
}

} // namespace
} // namespace zandreltest
