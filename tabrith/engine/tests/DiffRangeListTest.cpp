// The difference list: indexes, the chain of significant blocks and the pane-line searches.
#include "tabrith/engine/base/DiffRangeList.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Gives the file lines the same numbers as the pane lines, on both sides, so a test needs to know
// only one range. The links keep their default of -1 until a chain is built.
DiffRangeInfo paneBlock(int paneFirst, int paneLast, DiffOpCode op)
{
    DiffRangeInfo b;
    b.leftFirst = b.rightFirst = paneFirst;
    b.leftLast = b.rightLast = paneLast;
    b.leftPaneFirst = b.rightPaneFirst = paneFirst;
    b.leftPaneLast = b.rightPaneLast = paneLast;
    b.leftGhostFirst = b.rightGhostFirst = -1;
    b.op = op;
    return b;
}

/// Blocks at pane lines 2-4, 10-10 and 20-25 with the given operations.
void fill(CDiffRangeList& list, DiffOpCode a, DiffOpCode b, DiffOpCode c)
{
    // Needed even for a new list, whose 64 default blocks would otherwise come first and shift the
    // indexes 0 to 2 that the tests use.
    list.Reset();
    list.AddDiff(paneBlock(2, 4, a));
    list.AddDiff(paneBlock(10, 10, b));
    list.AddDiff(paneBlock(20, 25, c));
}

} // namespace

TEST(DiffRangeList, StartsWith64DefaultBlocksAndResetEmptiesIt)
{
    CDiffRangeList list;
    ASSERT_EQ(list.GetSize(), 64);
    const DiffRangeInfo* first = list.GetAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->op, DO_NONE);
    EXPECT_EQ(first->leftGhostFirst, 0);
    EXPECT_EQ(first->nextLink, -1);
    EXPECT_EQ(first->prevLink, -1);

    list.Reset();
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_FALSE(list.HasSignificant());
    EXPECT_EQ(list.FirstSignificantBlock(), nullptr);
    EXPECT_EQ(list.LastSignificantBlock(), nullptr);
    // The search on an empty list has to give "none" and not look at a first block.
    EXPECT_EQ(list.FindBlockAtLine(0), -1);
}

TEST(DiffRangeList, ChainSkipsIgnoredBlocks)
{
    CDiffRangeList list;
    fill(list, DO_CHANGED, DO_IGNORED, DO_REMOVED);
    // Asked before the chain is built: the count comes from the operations of the blocks, not from
    // the links.
    EXPECT_EQ(list.CountSignificant(), 2);
    list.BuildSignificantChain();
    EXPECT_EQ(list.GetFirstSignificant(), 0);
    EXPECT_EQ(list.GetLastSignificant(), 2);
    // The link leads from block 0 over the ignored block 1 to block 2. Block 1 keeps -1 on both
    // sides, so a walk along the chain neither reaches it nor can start from it.
    EXPECT_EQ(list.GetNextLink(0), 2);
    EXPECT_EQ(list.GetPrevLink(0), -1);
    EXPECT_EQ(list.GetNextLink(1), -1);
    EXPECT_EQ(list.GetPrevLink(1), -1);
    EXPECT_EQ(list.GetPrevLink(2), 0);
    EXPECT_EQ(list.GetNextLink(2), -1);
    EXPECT_TRUE(list.IsSignificant(0));
    EXPECT_FALSE(list.IsSignificant(1));
    EXPECT_EQ(list.FirstSignificantBlock(), list.GetAt(0));
    EXPECT_EQ(list.LastSignificantBlock(), list.GetAt(2));

    fill(list, DO_IGNORED, DO_IGNORED, DO_IGNORED);
    list.BuildSignificantChain();
    EXPECT_FALSE(list.HasSignificant());
    EXPECT_EQ(list.GetFirstSignificant(), -1);
    EXPECT_EQ(list.GetLastSignificant(), -1);
}

TEST(DiffRangeList, IndexChecks)
{
    CDiffRangeList list;
    fill(list, DO_CHANGED, DO_ADDED, DO_REMOVED);
    list.BuildSignificantChain();

    DiffRangeInfo got = paneBlock(7, 7, DO_ADDED);
    // A mark to show that GetDiff copies or clears the eleven fields and leaves the caller's links
    // alone.
    got.nextLink = 42;
    EXPECT_EQ(list.GetDiff(-1, got), 0);
    EXPECT_TRUE(got.sameFields(DiffRangeInfo())) << "a bad index clears the eleven fields";
    EXPECT_EQ(got.nextLink, 42) << "the links are not touched";
    EXPECT_EQ(list.GetDiff(1, got), 1);
    EXPECT_TRUE(got.sameFields(paneBlock(10, 10, DO_ADDED)));

    // Bad indexes are answered in different ways. GetAt gives null on both sides, SetDiff returns
    // 0 past the end but throws below zero, and the link getters throw. A caller cannot handle
    // them all alike.
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_EQ(list.SetDiff(3, paneBlock(1, 1, DO_ADDED)), 0);
    EXPECT_EQ(list.GetSize(), 3);
    EXPECT_THROW(list.SetDiff(-1, paneBlock(1, 1, DO_ADDED)), std::invalid_argument);
    EXPECT_THROW(list.GetNextLink(3), std::invalid_argument);
    EXPECT_THROW(list.GetPrevLink(-1), std::invalid_argument);

    ASSERT_EQ(list.GetNextLink(0), 1);
    EXPECT_EQ(list.SetDiff(0, paneBlock(2, 5, DO_CHANGED)), 1);
    // Replacing a block breaks the chain at that place, so BuildSignificantChain must run again
    // before the links are used.
    EXPECT_EQ(list.GetNextLink(0), -1) << "a replaced block loses its links";
    EXPECT_EQ(list.GetAt(0)->leftPaneLast, 5);
    // The result is the index of the new block, here 3 after the blocks 0 to 2.
    EXPECT_EQ(list.AddDiff(paneBlock(30, 31, DO_ADDED)), 3);
}

TEST(DiffRangeList, PaneLineSearches)
{
    CDiffRangeList list;
    fill(list, DO_CHANGED, DO_IGNORED, DO_REMOVED);
    struct Case {
        int line;
        int atLine;
        int atOrAfter, atOrAfterResult;
        int next, prev;
    };
    const Case cases[] = {
        {0, -1, 0, 0, 0, -1},
        {2, 0, 0, 1, 0, -1},
        {4, 0, 0, 1, 2, 0},
        {5, -1, 1, 0, 2, 0},
        {10, 1, 1, 1, 2, 0},
        {11, -1, 2, 0, 2, 0},
        {25, 2, 2, 1, -1, 2},
        {26, -1, -1, 0, -1, 2},
        {-1, -1, 0, 0, 0, -1},   // unsigned in the binary search: after every block
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.FindBlockAtLine(c.line), c.atLine) << "line " << c.line;
        // 99 is no valid answer, so the check below proves that the index is written even when
        // nothing is found and it becomes -1.
        int index = 99;
        EXPECT_EQ(list.FindBlockAtOrAfterLine(c.line, index), c.atOrAfterResult) << "line " << c.line;
        EXPECT_EQ(index, c.atOrAfter) << "line " << c.line;
        EXPECT_EQ(list.NextSignificantBlock(c.line), c.next) << "line " << c.line;
        EXPECT_EQ(list.PrevSignificantBlock(c.line), c.prev) << "line " << c.line;
    }
}
