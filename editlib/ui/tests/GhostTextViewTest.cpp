// The ghost-aware view: positions kept as real lines across a new arrangement of ghost lines,
// real line numbers in the margin, dragged text without ghost lines.
#include "editlib/tests/BufferTestUtil.h"
#include "editlib/ui/GhostTextView.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <gtest/gtest.h>

using edittest::fill;

namespace {

using slatetest::Text;

class GhostViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.resize(480, 320);
        view.show();
    }
    void Attach() { view.AttachAndRecalcBars(&buffer); }

    /// Removes every ghost line and inserts new ones before the given apparent lines (in
    /// order, each index counted after the previous insertions), as a rescan does.
    void Rearrange(std::initializer_list<int> ghostsAt)
    {
        view.SaveCursorsAsRealLines();
        buffer.DeleteGhostLines();
        for (int line : ghostsAt)
            buffer.AddGhostLines(nullptr, line);
        view.RestoreCursorsFromRealLines();
    }

    CGhostTextBuffer buffer;
    CGhostTextView view;
};

struct RestoreCase {
    const char* why;
    std::initializer_list<const char*> lines;
    TextPosition cursor;
    std::initializer_list<int> ghostsAfter;
    TextPosition expected;
};

TEST_F(GhostViewTest, PositionsFollowTheirRealLines)
{
    const RestoreCase cases[] = {
        {"ghost lines added above a real line", {"a\n", "b\n", "c\n", "d"}, {1, 2}, {0, 0, 0}, {1, 5}},
        {"a ghost line two above a real line stays two above it", {"a\n", "~", "~", "b"}, {0, 1}, {1, 1, 1},
         {0, 2}},
        {"with fewer ghost lines now, the line after the previous real run", {"a\n", "~", "~", "b"}, {0, 1}, {1},
         {0, 1}},
        {"a line that is gone lands at the end of the last line", {"a\n", "bc", "~", "~"}, {0, 3}, {}, {2, 1}},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.why);
        fill(buffer, c.lines, 1);
        Attach();
        view.PlaceCursor(c.cursor);
        Rearrange(c.ghostsAfter);
        EXPECT_EQ(Text(view.GetCursorPos()), Text(c.expected));
        EXPECT_EQ(Text(view.GetAnchor()), Text(c.expected));
    }
}

TEST_F(GhostViewTest, SelectionAndLastChangeAreKept)
{
    fill(buffer, {"~", "a\n", "b\n", "c"}, 1);
    Attach();
    view.SetAnchor({0, 1});
    view.SetSelection({0, 1}, {1, 3});
    view.SetCursorPos({1, 3});
    // A last change on a ghost line before the first real line is a position like any other.
    buffer.SetLastChangePos(0, 0);
    Rearrange({0, 0, 3});
    TextPosition from, to;
    view.GetSelection(from, to);
    EXPECT_EQ(Text(from) + Text(to), "(0,2)(1,5)");
    EXPECT_EQ(Text(buffer.GetLastChangePos()), "(0,1)");

    // A buffer without a last change keeps none.
    buffer.SetLastChangePos(-1, -1);
    Rearrange({1});
    EXPECT_EQ(Text(buffer.GetLastChangePos()), "(-1,-1)");
}

TEST_F(GhostViewTest, TopLineKeepsItsApparentNumberCutToTheLastLine)
{
    buffer.FreeAll();
    for (int i = 0; i < 60; ++i)
        buffer.AppendLoadedLine(QStringLiteral("line %1").arg(i), i + 1 < 60 ? QStringView(u"\n") : QStringView());
    buffer.FinishLoad(1);
    for (int i = 0; i < 20; ++i)
        buffer.AddGhostLines(nullptr, 10);
    Attach();
    view.ScrollToLine(30);
    Rearrange({0, 0});
    EXPECT_EQ(view.GetTopLine(), 30);

    view.SetTopLine(61); // past the last full screen, as a restored top line may be
    ASSERT_EQ(view.GetTopLine(), 61);
    Rearrange({});
    EXPECT_EQ(view.GetTopLine(), buffer.GetLineCount() - 1);
}

TEST_F(GhostViewTest, MarginNumbersRealLinesOnly)
{
    fill(buffer, {"a\n", "~", "b\n", "~", "~", "c"}, 1);
    Attach();
    std::vector<int> numbers;
    for (int line = -1; line < buffer.GetLineCount(); ++line)
        numbers.push_back(view.MarginLineNumber(line));
    EXPECT_EQ(numbers, (std::vector<int>{-1, 1, -1, 2, -1, -1, 3}));
    EXPECT_EQ(view.ApparentToRealLine(5), 2);
    EXPECT_EQ(view.RealToApparentLine(1), 2);
}

TEST_F(GhostViewTest, DraggedTextLeavesGhostLinesOut)
{
    fill(buffer, {"ab\r\n", "~", "cd\n", "~", "ef"}, 1);
    Attach();
    EXPECT_EQ(view.GetDragText(), QString());
    view.SetSelection({1, 0}, {1, 4});
    EXPECT_EQ(view.GetDragText(), QStringLiteral("b\r\ncd\ne"));
}

TEST_F(GhostViewTest, OtherBuffersMakeAPlainEditingView)
{
    CSlateTextBuffer plain;
    fill(plain, {"a\n", "b"}, 1);
    view.AttachToBuffer(&plain);
    EXPECT_EQ(view.GetGhostTextBuffer(), nullptr);
    EXPECT_EQ(view.MarginLineNumber(0), -1);
    view.SaveCursorsAsRealLines();
    view.RestoreCursorsFromRealLines();
    view.AttachToBuffer(&buffer);
    EXPECT_EQ(view.GetGhostTextBuffer(), &buffer);
    view.DetachFromBuffer();
    EXPECT_EQ(view.GetGhostTextBuffer(), nullptr);
}

} // namespace
