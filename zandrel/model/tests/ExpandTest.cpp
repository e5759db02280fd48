// Reading a folder on demand: the progress window, the timers and the rows of the children.
#include "ModelTestSupport.h"

namespace modeltest {
namespace {

// Loads two folders, opens one row of the tree through ExpandRow and checks what the host was
// told. ExpandRow holds each expansion made through it, a cancelled one included, to the same end
// state: the list shows the tree, the stops and restarts of the timers balance, and no progress
// window is left active. The tests then look at the records, icons and texts of their own case.
class Expand : public ModelOnBoth {
protected:
    // Expands a folder of the loaded tree as a click on its box does.
    void ExpandRow(const QString& name)
    {
        struct_TreeItem* item = Item(name);
        // An ASSERT inside a helper ends only the helper; the calling test goes on after it.
        ASSERT_NE(item, nullptr) << name.toStdString();
        model.ExpandWithProgress(item, item->nItem, false);
        EXPECT_FALSE(host.rowMismatch) << "the rows were inserted after another row than the folder's";
        EXPECT_TRUE(RowsMatchTree(host.rows, model.m_pRoot)) << "the list does not show the tree";
        EXPECT_EQ(host.timerStops, host.timerRestarts);
        EXPECT_EQ(model.ActiveProgress(), nullptr);
    }
};

TEST_P(Expand, ChildRowsAreInsertedBeforeTheTimersRunAgain)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("sub/a", "a").file("sub/deeper/b", "b");
    left.file("sub/onlyLeft", "l");
    ASSERT_TRUE(Load());
    ExpandRow("sub");
    EXPECT_EQ(host.expansions, 1);
    EXPECT_FALSE(host.timersRunningAtInsert) << "an auto refresh could run between the reading and the rows";
    EXPECT_TRUE(Item("sub")->bExpanded[0] && Item("sub")->bExpanded[1]);
    // Only sub itself is read: deeper is listed, but its file b has no line because that folder
    // has not been opened.
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({"../ s2", "  sub/ s2", "    deeper/ s2", "    a s0", "    onlyLeft s2"}));

    // The reading without the window inserts the rows the same way.
    ASSERT_TRUE(Load());
    host.timersRunningAtInsert = false;
    EXPECT_TRUE(model.ReadFolderBothSides(Item("sub"), false));
    EXPECT_FALSE(host.timersRunningAtInsert);
    EXPECT_FALSE(host.rowMismatch);
    EXPECT_TRUE(RowsMatchTree(host.rows, model.m_pRoot));
}

TEST_P(Expand, ProgressAboveOneHundredEntriesWithoutCancelDuringTheStatusPass)
{
    host.withProgress = true;
    for (int i = 0; i < 100; ++i)
        left.file(QStringLiteral("big/f%1").arg(i));
    right.file("big/f0");
    ASSERT_TRUE(Load());
    ExpandRow("big");
    EXPECT_FALSE(host.progress.begun) << "exactly 100 entries: no progress window";

    left.file("big/f100");
    ASSERT_TRUE(Load());
    // Cancel pressed once the status pass runs comes too late to stop anything.
    host.pressCancel = [](const FakeProgress::Log& log) {
        return !log.texts.isEmpty() && log.texts.last().startsWith("Setting Diff status");
    };
    ExpandRow("big");
    EXPECT_TRUE(host.progress.begun);
    // Twice the 101 entries on the left. The one entry on the right is not added, as 102 would
    // give 204; for the same reason 100 on the left and one on the right stayed without a window
    // above.
    EXPECT_EQ(host.progress.upper, 202);
    ASSERT_FALSE(host.progress.texts.isEmpty());
    EXPECT_EQ(host.progress.texts.first(), "Reading folder(s)...");
    EXPECT_TRUE(host.progress.texts.contains("Reading " + right.path("big") + "..."));
    EXPECT_FALSE(host.progressAtInsert.cancelEnabled) << "Cancel is off from the status pass on";
    ASSERT_FALSE(host.progressAtInsert.texts.isEmpty());
    EXPECT_EQ(host.progressAtInsert.texts.last(), "Setting GUI attributes...");
    EXPECT_TRUE(host.progress.hidden);
    EXPECT_EQ(Status("f100"), STATUS_FILE_LEFT);
    EXPECT_TRUE(Item("big")->bExpanded[0]);
}

TEST_P(Expand, CancelWhileReadingLeavesTheFolderClosed)
{
    host.withProgress = true;
    for (int i = 0; i < 150; ++i)
        left.file(QStringLiteral("big/f%1").arg(i));
    right.file("big/r");
    ASSERT_TRUE(Load());
    // Step 51 falls inside the reading of the 150 entries, while a cancel still counts.
    host.pressCancel = [](const FakeProgress::Log& log) { return log.steps > 50; };
    const size_t rows = host.rows.size();
    ExpandRow("big");
    EXPECT_EQ(Item("big")->pFirstChild, nullptr);
    EXPECT_FALSE(Item("big")->bExpanded[0] || Item("big")->bExpanded[1]);
    EXPECT_EQ(host.expansions, 0);
    EXPECT_EQ(host.rows.size(), rows);
}

TEST_P(Expand, ARecursiveExpansionOpensSubFoldersWhoseEntriesAreAllHidden)
{
    // "hidden" holds only a file the extension filter leaves out: it has entries on disk, and no
    // records.
    filter.m_bFilterOn = true;
    filter.m_nFilterFlags = 0x204;
    filter.m_strFilterExt = ";tmp;";
    left.file("top/keep.txt", "k").file("top/hidden/skip.tmp", "s").file("top/shown/x.txt", "x");
    ASSERT_TRUE(Load(false));
    // Set after the load, so that it is the expansion of top that reads all the levels below it.
    model.m_bReadWholeTree = true;
    ExpandRow("top");
    struct_TreeItem* hidden = Item("hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->pFirstChild, nullptr);
    // The box follows the entries on disk and not the records, so hidden opens like shown although
    // no row appears under it.
    EXPECT_TRUE(hidden->bHasChildren[0]);
    EXPECT_TRUE(hidden->bExpanded[0]);
    EXPECT_EQ(hidden->nImage[0], ICON_OPEN);
    EXPECT_EQ(Item("shown")->nImage[0], ICON_OPEN);
}

TEST_P(Expand, ASideWhoseFolderTurnedOutEmptyLosesItsBox)
{
    left.file("sub/a", "a");
    right.file("sub/b", "b");
    ASSERT_TRUE(Load());
    // Deleted between the load and the expansion: the load still found an entry on the right, so
    // that side's box has to be taken back once the reading finds nothing.
    RemoveFile(right.path("sub/b"));
    ExpandRow("sub");
    struct_TreeItem* sub = Item("sub");
    EXPECT_TRUE(sub->bExpanded[0]);
    EXPECT_FALSE(sub->bHasChildren[1] || sub->bExpanded[1]);
    EXPECT_EQ(sub->nImage[1], ICON_CLOSE);
    EXPECT_EQ(Status("a"), STATUS_FILE_LEFT);
}

// The TEST_P bodies run only through this line, once for each kind of file system, with the kind
// in the test's name.
INSTANTIATE_TEST_SUITE_P(Both, Expand, testsupport::BothFileSystems(), testsupport::FsKindName);

} // namespace
} // namespace modeltest
