// Refresh (F5, the timer, after file operations) and rescan against changes on disk.
#include "ModelTestSupport.h"


namespace modeltest {
namespace {

// Every test of this fixture is a TEST_P, so it runs once for each kind of file system that
// BothFileSystems() yields, and its expectations must hold on all of them.
class Refresh : public ModelOnBoth {
protected:
    // Raises the whole-tree flag for this one load, so that the tests start with subfolders
    // already read and open. The flag goes back to false, not to its former value, and it does so
    // even when the load fails, so a later refresh runs without it.
    bool LoadWholeTree()
    {
        model.m_bReadWholeTree = true;
        const bool loaded = Load();
        model.m_bReadWholeTree = false;
        return loaded;
    }
    // F5: refresh, then the list must show exactly the tree.
    void PressF5()
    {
        // The order matters: the refresh deletes and refills rows while the host records any
        // deletion that named a wrong row. Only afterwards can the surviving rows be compared with
        // the tree.
        model.AutoRefresh();
        EXPECT_FALSE(host.rowMismatch) << "a row deletion named the wrong row";
        EXPECT_TRUE(RowsMatchTree(host.rows, model.m_pRoot)) << "the list shows records the tree does not hold";
    }
};

TEST_P(Refresh, NoChangeKeepsTheList)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("a", "1").file("sub/b", "2").folder("empty");
    right.file("onlyRight", "r");
    ASSERT_TRUE(LoadWholeTree());
    const QStringList before = Outline(model.m_pRoot);
    // The host counts list fills, so an unchanged count proves that the list was left alone, which
    // comparing outlines could not show.
    const int fills = host.fills;
    // Refresh2Dirs returns whether the tree changed. Calling it directly checks that answer apart
    // from what AutoRefresh does with it.
    EXPECT_FALSE(model.Refresh2Dirs());
    PressF5();
    EXPECT_EQ(host.fills, fills) << "no refill without a change";
    EXPECT_EQ(Outline(model.m_pRoot), before);
}

TEST_P(Refresh, NewFilesInAnOpenFolderAppearOrMerge)
{
    left.file("sub/a", "same").file("sub/k", "k");
    right.file("sub/k", "k");
    ASSERT_TRUE(LoadWholeTree());
    EXPECT_EQ(Status("a"), STATUS_FILE_LEFT);
    right.file("sub/a", "same").file("sub/new", "n");
    // Row 0 is ".." and row 1 is "sub". The new rows come below it, so the same number must still
    // be selected after the refill.
    host.selected = 1;
    const int fills = host.fills;
    PressF5();
    EXPECT_EQ(host.fills, fills + 1);
    EXPECT_EQ(host.selected, 1) << "the selected row is selected again";
    // The number after "s" is the record's status. For files 0 is same, 1 different, 2 left only
    // and 3 right only; for folders 0 is left only, 1 right only and 2 both. Here "a" went from s2
    // to s0 by merging with the new right file, while "new" stands alone as s3.
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({"../ s2", "  sub/ s2", "    a s0", "    k s0", "    new s3"}));
}

TEST_P(Refresh, AFileDeletedOnTheLeftBecomesRightOnly)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("sub/only", "x").file("top", "t");
    ASSERT_TRUE(LoadWholeTree());
    ASSERT_TRUE(Item("sub")->bExpanded[0]);
    RemoveFile(left.path("sub/only"));
    PressF5();
    EXPECT_EQ(Status("only"), STATUS_FILE_RIGHT);
    // The record stays because its right half is still there, but nothing of the left half may
    // linger: an old path or size would describe a file that is gone.
    EXPECT_TRUE(Item("only")->strPath[0].isEmpty());
    EXPECT_EQ(Item("only")->nSize[0], 0u);
    EXPECT_FALSE(Item("sub")->bExpanded[0]) << "the left folder is empty now: its left side is closed";
    EXPECT_TRUE(Item("sub")->bExpanded[1]);
}

TEST_P(Refresh, VanishedRecordsLeaveWithTheirRows)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("a1", "1").file("a2", "2").file("gone/x", "x").file("gone/y/z", "z").file("keep/k", "k").file("z9", "9");
    left.file("leftOnly/q", "q");
    ASSERT_TRUE(LoadWholeTree());
    // Twelve rows: "..", five for gone, x, y, z and a2, three for keep, k and a1, one for z9, and
    // two for leftOnly and q. The refresh must take away eight of them, including whole subtrees,
    // and leave four.
    ASSERT_EQ(host.rows.size(), 12u);
    for (testsupport::TreeBuilder* side : {&left, &right}) {
        RemoveTree(side->path("gone"));
        RemoveFile(side->path("a2"));
        RemoveFile(side->path("z9"));
    }
    RemoveTree(left.path("leftOnly"));
    PressF5();
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({"../ s2", "  keep/ s2", "    k s0", "  a1 s0"}));
    EXPECT_EQ(host.rows.size(), 4u);
}

TEST_P(Refresh, ANewLeftFolderWhoseRightTwinIsOpenIsReadAtOnce)
{
    right.file("new/inner", "i").file("new/deeper/d", "d");
    left.file("x", "x");
    ASSERT_TRUE(LoadWholeTree());
    ASSERT_EQ(Status("new"), STATUS_DIR_RIGHT);
    // "new" is already open on the right through the whole-tree load. Its left side therefore has
    // to be read within the same refresh, or "inner" would go on showing as right only although
    // both files exist.
    left.file("new/inner", "i");
    PressF5();
    EXPECT_EQ(Status("new"), STATUS_DIR_BOTH);
    EXPECT_TRUE(Item("new")->bExpanded[0]);
    EXPECT_EQ(Status("inner"), STATUS_FILE_SAME);
    EXPECT_EQ(Item("inner")->strPath[0], left.path("new"));
}

TEST_P(Refresh, AContentChangeAloneRefillsTheList)
{
    // Same size, same time texts: only the status pass sees the change, and the list must show it.
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->sizedFile("f", 4000, 1).mtime("f", 1700000000);
    ASSERT_TRUE(Load());
    ASSERT_EQ(Status("f"), STATUS_FILE_SAME);
    const int fills = host.fills;
    // The new third argument gives other bytes, while size and time are set to the same values as
    // before.
    left.sizedFile("f", 4000, 2).mtime("f", 1700000000);
    PressF5();
    EXPECT_EQ(Status("f"), STATUS_FILE_DIFF);
    EXPECT_EQ(host.fills, fills + 1);
}

TEST_P(Refresh, UnchangedFilesAreNotReadAgain)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->sizedFile("a", 5000, 1).sizedFile("b", 5000, 2).sizedFile("sub/c", 9000, 3);
    ASSERT_TRUE(LoadWholeTree());
    // The count is taken after the load has compared the contents, and it must be above zero,
    // otherwise the equality at the end would prove nothing.
    const int reads = source.reads;
    EXPECT_GT(reads, 0);
    PressF5();
    model.SemiRefresh();
    EXPECT_EQ(source.reads, reads);
}

TEST_P(Refresh, NothingWhilePrinting)
{
    left.file("a", "1");
    right.file("a", "1");
    ASSERT_TRUE(Load());
    // The flag has to stop all three ways in: the automatic refresh, the rescan and the direct
    // call. The file "new" is on disk by then, so its absence from the tree shows that no folder
    // was read.
    model.m_bPrinting = true;
    left.file("new", "n");
    const int fills = host.fills;
    model.AutoRefresh();
    model.OnRescanFolders();
    EXPECT_FALSE(model.Refresh2Dirs());
    EXPECT_EQ(host.fills, fills);
    EXPECT_EQ(Item("new"), nullptr);
}

TEST_P(Refresh, NewFilesObeyTheExtensionFilter)
{
    filter.m_bFilterOn = true;
    filter.m_nFilterFlags = 0x204;
    filter.m_strFilterExt = ";tmp;";
    left.file("a.txt", "1");
    ASSERT_TRUE(Load());
    // Both files arrive after the load, so the filter has to be applied to records added by a
    // refresh as well as to those of a load.
    left.file("new.tmp", "t").file("new.txt", "t");
    PressF5();
    EXPECT_EQ(Item("new.tmp"), nullptr);
    EXPECT_EQ(Status("new.txt"), STATUS_FILE_LEFT);
}

TEST_P(Refresh, HiddenIdenticalFilesNeverLeaveRowsBehind)
{
    filter.m_bFilterOn = true;
    filter.m_nFilterFlags = 0x201;
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("same1", "s").file("same2", "s").file("sub/same3", "s");
    left.file("diff", "1");
    right.file("diff", "2");
    ASSERT_TRUE(LoadWholeTree());
    // "sub" keeps its row although its one file is hidden.
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({"../ s2", "  sub/ s2", "  diff s1"}));
    // Each refresh finds the hidden files on disk, adds them and the status pass drops them
    // again: the list is refilled, so no row keeps a freed record.
    PressF5();
    PressF5();
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({"../ s2", "  sub/ s2", "  diff s1"}));
    // A changed right file turns "same2" from hidden into a visible difference, so the filter is
    // decided anew from the current status and not from the earlier one.
    right.file("same2", "changed");
    PressF5();
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({"../ s2", "  sub/ s2", "  diff s1", "  same2 s1"}));
}

TEST_P(Refresh, AFilteredFolderOpenWithoutRowsShowsWhatChangedInIt)
{
    struct Case {
        const char* changed;   // of the right side, below "sub"
        QStringList outline;
        const char* why;
    };
    // The second case ends at "deeper/": the new folder gets a row, but it is not open, so the
    // file within it has none.
    const Case cases[] = {
        {"a.txt", {"../ s2", "  sub/ s2", "    a.txt s1"}, "a file that differs now"},
        {"deeper/new.txt", {"../ s2", "  sub/ s2", "    deeper/ s1"}, "a folder that appeared"},
        {"added.txt", {"../ s2", "  sub/ s2", "    added.txt s3"}, "a file of one side"},
    };
    for (const Case& c : cases) {
        filter.m_bFilterOn = true;
        filter.m_nFilterFlags = 0x201;
        for (testsupport::TreeBuilder* side : {&left, &right})
            side->file("sub/a.txt", "same");
        ASSERT_TRUE(Load());
        // After this the folder counts as open on both sides and yet has no rows below it. A
        // refresh that judged by rows alone would take it for closed and miss the change.
        model.ExpandWithProgress(Item("sub"), Item("sub")->nItem, false);
        ASSERT_EQ(Outline(model.m_pRoot), QStringList({"../ s2", "  sub/ s2"})) << "every entry is hidden";
        ASSERT_TRUE(Item("sub")->bExpanded[0] && Item("sub")->bExpanded[1]);
        right.file(QStringLiteral("sub/") + c.changed, "changed");
        PressF5();
        EXPECT_EQ(Outline(model.m_pRoot), c.outline) << c.why;
        // Both sides are cleared so that the next case starts from the same single file.
        RemoveTree(left.path("sub"));
        RemoveTree(right.path("sub"));
    }
}

TEST_P(Refresh, AVanishedRootEmptiesItsSide)
{
    left.file("a", "1").folder("d");
    right.file("a", "1").folder("d");
    ASSERT_TRUE(Load());
    RemoveTree(right.root());
    PressF5();
    // Losing the right root clears the folder name, the pane and the right path of the ".."
    // record. What remains is a plain left-only tree: folders s0, files s2.
    EXPECT_TRUE(host.folders.m_strFiles[1].isEmpty());
    EXPECT_TRUE(host.panes[2].isEmpty());
    EXPECT_TRUE(model.m_pRoot->pFirstChild->strPath[1].isEmpty());
    EXPECT_EQ(Outline(model.m_pRoot), QStringList({"../ s0", "  d/ s0", "  a s2"}));
}

TEST_P(Refresh, FilesAppearInAFolderWhoseRecordsAllVanished)
{
    left.file("d/sub/x", "x").file("top", "t");
    ASSERT_TRUE(LoadWholeTree());
    // In one refresh "d" loses every record it had and gains a new one, so the insert must cope
    // with a folder whose old children are all gone.
    RemoveTree(left.path("d/sub"));
    left.file("d/newFile", "n");
    PressF5();
    EXPECT_EQ(Item("sub"), nullptr);
    EXPECT_EQ(Status("newFile"), STATUS_FILE_LEFT);
}

TEST_P(Refresh, RescanReloadsAndSelectsTheRowAgain)
{
    left.file("a", "1").file("b", "2");
    ASSERT_TRUE(Load(false));
    left.file("c", "3");
    host.selected = 2;
    model.OnRescanFolders();
    EXPECT_EQ(host.selected, 2);
    EXPECT_NE(Item("c"), nullptr);

    // Without a left folder there is nothing to reload: OnUpdateRefresh answers false, and the
    // rescan must return without filling the list.
    host.folders.m_strFiles[0].clear();
    const int fills = host.fills;
    EXPECT_FALSE(model.OnUpdateRefresh());
    model.OnRescanFolders();
    EXPECT_EQ(host.fills, fills);
}

TEST_P(Refresh, RemovingASideFromASubtree)
{
    left.file("dir/both", "b").file("dir/leftOnly", "l").file("dir/sub/deep", "d");
    right.file("dir/both", "b").file("dir/rightOnly", "r").folder("dir/sub");
    ASSERT_TRUE(LoadWholeTree());
    // The left folder was deleted on disk: its side leaves every record below it.
    model.RemoveSideFromSubtree(Item("dir"), 0);
    EXPECT_FALSE(host.rowMismatch);
    EXPECT_EQ(Item("leftOnly"), nullptr);
    EXPECT_EQ(Item("deep"), nullptr);
    EXPECT_EQ(Status("both"), STATUS_FILE_RIGHT);
    EXPECT_EQ(Item("both")->nImage[0], ICON_BLANK_FILE);
    EXPECT_EQ(Item("both")->nImage[1], ICON_2ND);
    EXPECT_EQ(Status("sub"), STATUS_DIR_RIGHT);
    EXPECT_EQ(Item("sub")->nImage[0], ICON_BLANK_DIR);
    EXPECT_EQ(Status("rightOnly"), STATUS_FILE_RIGHT);
}

INSTANTIATE_TEST_SUITE_P(Both, Refresh, testsupport::BothFileSystems(), testsupport::FsKindName);

} // namespace
} // namespace modeltest
