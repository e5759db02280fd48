// The location pane: its geometry at ordinary and tiny sizes, the runs of lines it draws, clicks
// that scroll both panes, and the marker of the visible lines.
#include "PaneTestUtil.h"

#include <QtTest/QTest>

namespace {

TEST(LocationGeometryTest, BarsZonesAndLinesOfAStrip)
{
    // Ten lines in a strip 100 wide and 110 high: 10 pixels a line is cut to 4.
    const LocationGeometry g = LocationGeometry::Compute(100, 110, 10);
    ASSERT_TRUE(g.hasBars);
    EXPECT_EQ(g.leftBarLeft, 16);
    EXPECT_EQ(g.leftBarRight, 41);
    EXPECT_EQ(g.rightBarLeft, 57);
    EXPECT_EQ(g.rightBarRight, 82);
    EXPECT_DOUBLE_EQ(g.pixelsPerLine, 4.0);
    EXPECT_DOUBLE_EQ(g.linesPerPixel, 0.25);
    // The bars begin 5 pixels down, so ten lines of 4 pixels end at 4 * 10 + 5 = 45.
    EXPECT_EQ(g.barsBottom, 45);
    // The expected lines follow trunc(linesPerPixel * (y - 5)) - 1: y = 45 gives trunc(10) - 1 = 9
    // and y = 20 gives trunc(3.75) - 1 = 2. Row 45 still belongs to the bars, while row 5 does
    // not.
    struct Case {
        int x, y;
        int zone;
        int line;   // when in a zone
    } cases[] = {
        {20, 6, 1, 0},    // trunc(0.25) - 1 = -1, raised to 0
        {20, 45, 1, 9},
        {20, 46, 0, 0},   // below the bars
        {20, 5, 0, 0},
        {60, 20, 2, 2},
        {50, 20, 3, 2},   // between the bars
        {1, 20, 0, 0},
        {98, 20, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g.ZoneAt(c.x, c.y), c.zone) << c.x << "," << c.y;
        if (c.zone) {
            EXPECT_EQ(g.LineAt(c.y), c.line) << c.y;
        }
    }
    // More lines than pixels: lines per pixel from the height.
    const LocationGeometry dense = LocationGeometry::Compute(40, 210, 1000);
    // Ten of the 210 pixels are margin, so 1000 lines on 200 pixels make 5 lines a pixel, and row
    // 205 gives 5 * 200 - 1 = 999.
    EXPECT_DOUBLE_EQ(dense.linesPerPixel, 5.0);
    EXPECT_EQ(dense.barsBottom, 205);
    EXPECT_EQ(dense.LineAt(205), 999);
}

TEST(LocationGeometryTest, TinyStripsHaveNoBarsAndNoZones)
{
    struct Case {
        int width, height, lines;
    } cases[] = {{40, 10, 5}, {40, 0, 5}, {40, 3, 5}, {40, 200, 0}, {0, 0, 0}, {3, 11, 5}, {-5, -5, 3}};
    for (const Case& c : cases) {
        const LocationGeometry g = LocationGeometry::Compute(c.width, c.height, c.lines);
        // A height of 10 is all margin, so 11 is the least that has bars. Width plays no part, as
        // {3, 11, 5} shows.
        const bool roomy = c.height > 10 && c.lines > 0;
        EXPECT_EQ(g.hasBars, roomy) << c.width << "x" << c.height;
        if (!roomy) {
            // The scan reaches 2 pixels past the strip on each side. For {-5, -5, 3} the loop has
            // no turns, so that case checks hasBars alone.
            for (int y = -2; y < c.height + 2; ++y)
                for (int x = -2; x < c.width + 2; ++x)
                    ASSERT_EQ(g.ZoneAt(x, y), 0);
        } else {
            EXPECT_EQ(g.LineAt(c.height), c.lines - 1);
        }
    }
}

using LocationViewTest = AreaFixture;

std::vector<std::pair<int, int>> runs(const CLocationView& view)
{
    std::vector<std::pair<int, int>> found;
    int first = 0;
    int last = -1;
    while (view.NextRun(first, last))
        found.emplace_back(first, last);
    return found;
}

TEST_F(LocationViewTest, RunsCoverEveryLineOnceAndEndAtBlocks)
{
    open("a\nb\nc\nd\ne\n", "a\nX\nc\nd\ne\nf\n");
    const CLocationView& view = *area->GetLocationView();
    using Runs = std::vector<std::pair<int, int>>;
    const int n = pane(true)->GetLineCount();
    // Six lines on the right and the empty one after the final line feed make 7. The left pane
    // gets there with a ghost line at 5, opposite f.
    ASSERT_EQ(n, 7);
    EXPECT_EQ(runs(view), (Runs{{0, 0}, {1, 1}, {2, 4}, {5, 5}, {6, 6}}));
}

TEST_F(LocationViewTest, IgnoredDifferencesJoinTheUnchangedRun)
{
    // The option is set before open(), because open() makes the document and loads the pair.
    theOptions.StoreBool(OPT::IGNORE_BLANKLINES, true);
    open("a\n\nb\nc\n", "a\nb\nc\n");
    ASSERT_EQ(blocks().GetSize(), 1);
    ASSERT_EQ(blocks().GetAt(0)->op, DO_IGNORED);
    using Runs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(runs(*area->GetLocationView()), (Runs{{0, pane(true)->GetLineCount() - 1}}));
}

TEST_F(LocationViewTest, ClickScrollsBothPanesAndFocusesTheSide)
{
    QByteArray left, right;
    for (int i = 0; i < 200; ++i) {
        left += "l" + QByteArray::number(i) + '\n';
        right += (i == 150 ? "r" : "l") + QByteArray::number(i) + '\n';
    }
    open(left, right);
    CLocationView* view = area->GetLocationView();
    view->resize(100, 210);
    const LocationGeometry g = view->Geometry();
    ASSERT_TRUE(g.hasBars);
    const int y = 150;
    // With 201 lines on 200 pixels this is trunc(1.005 * 145) - 1 = 144, and with 10 lines on
    // screen the top line becomes 144 - 5 = 139.
    const int line = g.LineAt(y);
    EXPECT_TRUE(view->OnClickAt(g.rightBarLeft + 1, y));
    EXPECT_EQ(pane(true)->GetCursorPos().y, line);
    EXPECT_EQ(pane(false)->GetCursorPos().y, line);
    EXPECT_EQ(pane(true)->GetTopLine(), line - pane(true)->GetScreenLines() / 2);
    EXPECT_EQ(pane(false)->GetTopLine(), pane(true)->GetTopLine());
    // Without a focus window no widget can have the focus, so the check counts only when there is
    // one.
    EXPECT_TRUE(pane(false)->hasFocus() || !QApplication::focusWindow());
    EXPECT_FALSE(view->OnClickAt(g.rightBarLeft + 1, g.barsBottom + 1));
    // The marker follows the left pane's top line with the right pane's number of lines.
    pane(true)->ScrollToLine(20);
    pane(true)->SetCursorPos({0, 25});
    EXPECT_EQ(view->MarkerTop(), int(g.pixelsPerLine * 20 + 5));
    EXPECT_EQ(view->MarkerBottom(), int(g.pixelsPerLine * (20 + pane(false)->GetScreenLines()) + 5));
}

TEST_F(LocationViewTest, ATinyStripDrawsAndTakesClicksWithoutFault)
{
    open("a\nb\n", "a\nc\n");
    CLocationView* view = area->GetLocationView();
    for (const QSize size : {QSize(0, 0), QSize(1, 10), QSize(40, 10), QSize(2, 11)}) {
        view->resize(size);
        view->repaint();
        pane(true)->SetCursorPos({0, 1});
        // The first three sizes have no bars at all. The last one, 11 high, has them, but row 5
        // lies just above them.
        EXPECT_FALSE(view->OnClickAt(0, 5)) << size.width() << "x" << size.height();
    }
}

} // namespace
