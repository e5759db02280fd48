// The mouse on the real text view (offscreen): clicks, Shift and Ctrl clicks, double and
// triple clicks, margin clicks, drag selection with its auto-scroll, the wheel, column blocks
// by mouse and keys with their clipboard and drag data, the drop hook and the caret.
#include "editlib/ui/SlateTextView.h"

#include "editlib/buffer/LineFlags.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

using slatetest::load;
using slatetest::Text;

// Drives a shown text view with synthetic mouse, key, wheel, focus and drop events, then compares
// caret, selection, scroll position, clipboard data, pointer shape and pixels with fixed values.
// Every test loads its text through Start, after SetUp has given the view a height of exactly ten
// lines, on which the expected scroll positions rest. At and Margin turn text positions into
// viewport points using the current scroll position, so they must be called after any scrolling.
// Send is used where the time between clicks or the held button matters. Larger tests are tables
// of cases whose actions are lambdas taking the fixture, run in a loop on the same view.
QStringList NumberedLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1").arg(i, 2, 10, QLatin1Char('0'));
    return lines;
}

constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShiftKey = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrlKey = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kAltShift = Qt::AltModifier | Qt::ShiftModifier;

// A fresh fixture is built for each test, but the table cases inside one test share its view and
// buffer. The members are public because the case lambdas reach them through a TextViewMouseTest
// reference, which protected access from the derived test classes would not allow.
class TextViewMouseTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // Without a horizontal bar the viewport height cannot change when a test loads a long
        // line, so the ten-line height set below holds.
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(480, 320);
        view.show();
        // What the view needs around its viewport is measured once it is shown, then added to ten
        // line heights. With lines of 16 pixels and a frame of 2 the view becomes 162 high and the
        // viewport 160.
        const int frame = view.height() - view.viewport()->height();
        view.resize(480, 10 * view.GetLineHeight() + frame);
    }

    // Loads the text before attaching the view, so that the view works out its bars from the new
    // lines. The tab size is fixed at 4 because expected columns are computed from it.
    void Start(const QStringList& lines)
    {
        load(buffer, lines);
        view.AttachAndRecalcBars(&buffer);
        view.SetTabSize(4);
    }

    QWidget* Port() { return view.viewport(); }
    /// A point in the left quarter of character x's cell on line y (rounds to x).
    QPoint At(int x, int y)
    {
        // One pixel right of the boundary stays in the left part of the cell, so the point rounds
        // back to x, and half a line height down keeps it clear of the neighbouring rows.
        return view.TextPosToPoint(TextPosition{x, y}) + QPoint(1, view.GetLineHeight() / 2);
    }
    // Row y is counted from the top line shown, and the 2 pixels put the point inside the row
    // instead of on its edge.
    QPoint Margin(int y) { return QPoint(4, (y - view.GetTopLine()) * view.GetLineHeight() + 2); }

    void Click(QPoint point, Qt::KeyboardModifiers modifiers = kNone)
    {
        QTest::mouseClick(Port(), Qt::LeftButton, modifiers, point);
    }
    // The pointer jumps to the end in a single move. QTest::mouseMove takes no modifiers, so keys
    // such as Alt are given with the press and the release only.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = kNone)
    {
        QTest::mousePress(Port(), Qt::LeftButton, modifiers, from);
        QTest::mouseMove(Port(), to);
        QTest::mouseRelease(Port(), Qt::LeftButton, modifiers, to);
    }
    /// Sends one mouse event with a chosen time stamp (double and triple clicks are told apart
    /// by the time between them).
    void Send(QEvent::Type type, QPoint point, ulong time, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt reports in buttons() what is held after the event, so a release carries none while a
        // press or a move carries the button given. Passing NoButton with a move makes it plain
        // hovering.
        QMouseEvent event(type, point, Port()->mapToGlobal(point), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), kNone);
        event.setTimestamp(time);
        QApplication::sendEvent(Port(), &event);
    }
    // The second press arrives as a double-click event, as Qt delivers it. The last release is at
    // time + 30, which callers use to place the next click: a start of 1000 ends at 1030.
    void DoubleClick(QPoint point, ulong time)
    {
        Send(QEvent::MouseButtonPress, point, time);
        Send(QEvent::MouseButtonRelease, point, time + 10);
        Send(QEvent::MouseButtonDblClick, point, time + 20);
        Send(QEvent::MouseButtonRelease, point, time + 30);
    }

    // The selection is written from its earlier to its later position, whichever way it was made,
    // so the caret is what shows the direction: a drag from (4,2) to (1,0) gives "caret (1,0)
    // selection (1,0)-(4,2)".
    std::string State()
    {
        TextPosition from, to;
        view.GetSelection(from, to);
        return "caret " + Text(view.GetCursorPos()) + " selection " + Text(from) + "-" + Text(to);
    }

    // The buffer is made first and destroyed last: the view detaches from it when it goes.
    CSlateTextBuffer buffer;
    CSlateTextView view;
};

// The expected positions come from these lengths: "ab_c1" ends at 5, "second" at 6, "third" at 5.
// "last" has no line after it, so selecting that line ends at (4,4) and not at the start of a next
// line.
const QStringList kLines = {QStringLiteral("ab_c1 d"), QStringLiteral("second line"), QStringLiteral("third"),
                            QStringLiteral("    x"), QStringLiteral("last")};

TEST_F(TextViewMouseTest, ClicksAndDragsSelect)
{
    struct MouseCase {
        const char* why;
        // The action receives the fixture as an argument because the table is built once and each
        // entry is run later, after Start has reloaded the text.
        std::function<void(TextViewMouseTest&)> act;
        const char* expected;
    };
    const MouseCase cases[] = {
        {"a click places the caret", [](auto& t) { t.Click(t.At(3, 1)); }, "caret (3,1) selection (3,1)-(3,1)"},
        {"the right half of a character rounds to the boundary after it",
         [](auto& t) { t.Click(t.At(3, 1) + QPoint(t.view.GetCharWidth() * 3 / 4 - 1, 0)); },
         "caret (4,1) selection (4,1)-(4,1)"},
        {"a click right of the line end goes to the end", [](auto& t) { t.Click(t.At(40, 2)); },
         "caret (5,2) selection (5,2)-(5,2)"},
        {"a click below the text goes to the last line", [](auto& t) { t.Click(QPoint(t.At(2, 0).x(), 9 * t.view.GetLineHeight())); },
         "caret (2,4) selection (2,4)-(2,4)"},
        {"shift click extends from the anchor",
         [](auto& t) { t.Click(t.At(3, 1)); t.Click(t.At(2, 2), kShiftKey); }, "caret (2,2) selection (3,1)-(2,2)"},
        {"shift click before the anchor",
         [](auto& t) { t.Click(t.At(3, 1)); t.Click(t.At(1, 0), kShiftKey); }, "caret (1,0) selection (1,0)-(3,1)"},
        {"ctrl click selects the word", [](auto& t) { t.Click(t.At(2, 1), kCtrlKey); },
         "caret (6,1) selection (0,1)-(6,1)"},
        {"double click selects a word of letters, underscore and digits", [](auto& t) { t.DoubleClick(t.At(3, 0), 1000); },
         "caret (5,0) selection (0,0)-(5,0)"},
        {"a third click soon after selects the line",
         [](auto& t) {
             t.DoubleClick(t.At(3, 1), 1000);
             // This press comes 80 ms after the double-click event at 1020 and at the same point,
             // so it counts as the third click. The line is selected with its break, up to (0,2).
             t.Send(QEvent::MouseButtonPress, t.At(3, 1), 1100);
             t.Send(QEvent::MouseButtonRelease, t.At(3, 1), 1110);
         },
         "caret (0,1) selection (0,1)-(0,2)"},
        {"a click long after a double click is a plain click",
         [](auto& t) {
             t.DoubleClick(t.At(3, 1), 1000);
             // One millisecond more than the interval is counted from the last release at 1030, so
             // the press is late whether measured from that release or from the double click at
             // 1020. With an interval of 400 it falls at 1431.
             const ulong late = 1030 + QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1;
             t.Send(QEvent::MouseButtonPress, t.At(2, 2), late);
             t.Send(QEvent::MouseButtonRelease, t.At(2, 2), late + 10);
         },
         "caret (2,2) selection (2,2)-(2,2)"},
        {"double click then drag selects whole words",
         [](auto& t) {
             t.Send(QEvent::MouseButtonPress, t.At(2, 1), 1000);
             t.Send(QEvent::MouseButtonRelease, t.At(2, 1), 1010);
             t.Send(QEvent::MouseButtonDblClick, t.At(2, 1), 1020);
             t.Send(QEvent::MouseMove, t.At(2, 2), 1030);
             t.Send(QEvent::MouseButtonRelease, t.At(2, 2), 1040);
         },
         "caret (5,2) selection (0,1)-(5,2)"},
        {"a margin click selects the line, the caret at its start", [](auto& t) { t.Click(t.Margin(1)); },
         "caret (0,1) selection (0,1)-(0,2)"},
        {"a margin click on the last line selects to its end", [](auto& t) { t.Click(t.Margin(4)); },
         "caret (0,4) selection (0,4)-(4,4)"},
        {"ctrl margin click selects all", [](auto& t) { t.Click(t.Margin(2), kCtrlKey); },
         "caret (4,4) selection (0,0)-(4,4)"},
        {"a margin drag down selects whole lines", [](auto& t) { t.Drag(t.Margin(1), t.Margin(3)); },
         "caret (0,3) selection (0,1)-(0,4)"},
        {"a margin drag up selects whole lines", [](auto& t) { t.Drag(t.Margin(3), t.Margin(1)); },
         "caret (0,1) selection (0,1)-(0,4)"},
        {"a drag selects characters", [](auto& t) { t.Drag(t.At(1, 0), t.At(4, 2)); },
         "caret (4,2) selection (1,0)-(4,2)"},
        {"a drag backwards", [](auto& t) { t.Drag(t.At(4, 2), t.At(1, 0)); }, "caret (1,0) selection (1,0)-(4,2)"},
        {"a margin drag into the text turns into a character selection",
         [](auto& t) { t.Drag(t.Margin(1), t.At(3, 2)); }, "caret (3,2) selection (0,1)-(3,2)"},
        {"a click inside the selection without a drag collapses it there",
         [](auto& t) { t.Click(t.At(2, 1), kCtrlKey); t.Click(t.At(3, 1)); }, "caret (3,1) selection (3,1)-(3,1)"},
        {"a right click outside the selection moves the caret",
         [](auto& t) { t.Click(t.At(2, 1), kCtrlKey); QTest::mouseClick(t.Port(), Qt::RightButton, kNone, t.At(2, 2)); },
         "caret (2,2) selection (2,2)-(2,2)"},
        {"a right click inside the selection keeps it",
         [](auto& t) { t.Click(t.At(2, 1), kCtrlKey); QTest::mouseClick(t.Port(), Qt::RightButton, kNone, t.At(3, 1)); },
         "caret (6,1) selection (0,1)-(6,1)"},
    };
    for (const MouseCase& c : cases) {
        Start(kLines);
        c.act(*this);
        EXPECT_EQ(State(), c.expected) << c.why;
        // A case that leaves the view believing the button is held would let later moves or timer
        // ticks change the selection, so this is checked after each one.
        EXPECT_FALSE(view.IsMouseSelecting()) << c.why;
    }
}

TEST_F(TextViewMouseTest, DoubleClickInTheMarginTogglesABookmark)
{
    Start(kLines);
    DoubleClick(Margin(2), 1000);
    EXPECT_TRUE(buffer.GetLineFlags(2) & LineFlagBookmark);
    // The time stamp lies almost four seconds after the first double click ended at 1030, so these
    // presses start a new double click instead of counting as a third and a fourth click.
    DoubleClick(Margin(2), 5000);
    EXPECT_FALSE(buffer.GetLineFlags(2) & LineFlagBookmark);
}

TEST_F(TextViewMouseTest, SelectingBeyondTheViewScrollsOnEveryTick)
{
    struct TickCase {
        const char* why;
        int startTop;
        double linesOut; ///< pointer distance from the view, in lines (negative: above)
        int ticks;
        int expectedTop;
    };
    const TickCase cases[] = {
        {"two lines below: three lines a tick", 3, 2, 1, 6},
        {"two lines below, two ticks", 3, 2, 2, 9},
        {"half a line below: one line a tick", 3, 0.5, 1, 4},
        {"half a line above: one line up", 10, -0.5, 1, 9},
        {"two lines above: three lines up", 10, -2, 1, 7},
        {"never above the first line", 1, -2, 1, 0},
        {"never past the last full screen", 18, 2, 2, 20},
    };
    for (const TickCase& c : cases) {
        Start(NumberedLines(30));
        // The speeds and limits in the table hold only for a screen of ten lines, so another
        // height stops the test here rather than giving misleading numbers.
        ASSERT_EQ(view.GetScreenLines(), 10);
        view.ScrollToLine(c.startTop);
        const int height = view.viewport()->height();
        const int lineHeight = view.GetLineHeight();
        // Below the view, the first pixel outside is y == height, hence the -1. With lines of 16
        // pixels and a height of 160, two lines below is y = 191, the last pixel of the second row
        // outside, and two lines above is y = -32.
        const int y = c.linesOut > 0 ? height + int(c.linesOut * lineHeight) - 1 : int(c.linesOut * lineHeight);
        // The point is taken after ScrollToLine, since it depends on the top line. The anchor lies
        // on the second visible row, so it starts inside the view in every case.
        QTest::mousePress(Port(), Qt::LeftButton, kNone, At(2, c.startTop + 1));
        QTest::mouseMove(Port(), QPoint(At(2, 0).x(), y));
        const int topBefore = view.GetTopLine();
        // The ticks are called directly instead of waiting for a timer, so their number is exact.
        for (int i = 0; i < c.ticks; ++i)
            view.OnSelectionTimer();
        EXPECT_EQ(view.GetTopLine(), c.expectedTop) << c.why << " (top before the ticks " << topBefore << ")";
        // The caret follows the pointer onto the line under it, and the selection with it.
        const int pointerLine = std::clamp(view.PointToTextPos(QPoint(At(2, 0).x(), y)).y, 0, 29);
        EXPECT_EQ(view.GetCursorPos().y, pointerLine) << c.why;
        TextPosition from, to;
        view.GetSelection(from, to);
        // The anchor is the start of the selection when dragging down and its end when dragging
        // up, so either place is accepted.
        EXPECT_TRUE(from == (TextPosition{2, c.startTop + 1}) || to == (TextPosition{2, c.startTop + 1})) << c.why;
        QTest::mouseRelease(Port(), Qt::LeftButton, kNone, QPoint(At(2, 0).x(), y));
        EXPECT_FALSE(view.IsMouseSelecting());
        const int released = view.GetTopLine();
        // A tick can still arrive after the release. It must leave the top line alone although the
        // pointer was last seen outside the view.
        view.OnSelectionTimer();
        EXPECT_EQ(view.GetTopLine(), released) << "no scrolling once the button is up: " << c.why;
    }
}

TEST_F(TextViewMouseTest, WheelScrollsThreeLinesANotch)
{
    Start(NumberedLines(30));
    // The pixel delta is left empty so that only the angle delta counts, where 120 is one notch.
    // Negative values scroll towards the end of the text.
    const auto wheel = [this](int delta) {
        QWheelEvent event(QPointF(50, 50), Port()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, kNone, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Port(), &event);
    };
    wheel(-120);
    EXPECT_EQ(view.GetTopLine(), 3);
    wheel(-240);
    EXPECT_EQ(view.GetTopLine(), 9);
    wheel(-1200);
    EXPECT_EQ(view.GetTopLine(), 20) << "the last full screen";
    wheel(120);
    EXPECT_EQ(view.GetTopLine(), 17);
    wheel(2400);
    EXPECT_EQ(view.GetTopLine(), 0);
    // SetTopLine is not limited to the last full screen as the wheel is. The next notch down
    // therefore moves the top back from 27 to 20 instead of on to 30.
    view.SetTopLine(27);
    EXPECT_EQ(view.GetTopLine(), 27) << "a restored top line may pass the last full screen";
    wheel(-120);
    EXPECT_EQ(view.GetTopLine(), 20) << "scrolling brings it back";
}

// The middle line is shorter than its neighbours, so a block over columns 1 to 4 takes only "b"
// from it, and one starting at column 5 takes nothing but still gives an empty row.
const QStringList kBlockLines = {QStringLiteral("abcdef"), QStringLiteral("ab"), QStringLiteral("abcdefgh")};

TEST_F(TextViewMouseTest, ColumnBlocksByMouseAndKeys)
{
    // In the expected text each row of a block ends with a line break, the last one too, unlike
    // the text of a stream selection.
    struct BlockCase {
        const char* why;
        std::function<void(TextViewMouseTest&)> act;
        const char* expectedText;
    };
    const BlockCase cases[] = {
        {"alt drag", [](auto& t) { t.Drag(t.At(1, 0), t.At(4, 2), kAlt); }, "bcd\r\nb\r\nbcd\r\n"},
        {"alt drag right to left and upwards", [](auto& t) { t.Drag(t.At(4, 2), t.At(1, 0), kAlt); },
         "bcd\r\nb\r\nbcd\r\n"},
        {"alt shift keys keep the width past a short line",
         [](auto& t) {
             t.Click(t.At(1, 0));
             for (int i = 0; i < 3; ++i)
                 QTest::keyClick(&t.view, Qt::Key_Right, kAltShift);
             // The three steps right put the moving corner at column 4. Going down passes "ab",
             // which ends at column 2, and must still arrive at column 4 on the third line, or its
             // row would lose characters.
             QTest::keyClick(&t.view, Qt::Key_Down, kAltShift);
             QTest::keyClick(&t.view, Qt::Key_Down, kAltShift);
         },
         "bcd\r\nb\r\nbcd\r\n"},
        {"alt drag past the line ends", [](auto& t) { t.Drag(t.At(5, 0), t.At(7, 2) + QPoint(3 * t.view.GetCharWidth(), 0), kAlt); },
         "f\r\n\r\nfgh\r\n"},
    };
    for (const BlockCase& c : cases) {
        Start(kBlockLines);
        c.act(*this);
        EXPECT_TRUE(view.IsColumnSelection()) << c.why;
        EXPECT_EQ(view.GetSelectedText(), QString::fromLatin1(c.expectedText)) << c.why;
    }

    // A move without Alt ends the block; a plain click too.
    Start(kBlockLines);
    Drag(At(1, 0), At(4, 2), kAlt);
    EXPECT_TRUE(view.IsPosSelected(TextPosition{3, 2}));
    EXPECT_FALSE(view.IsPosSelected(TextPosition{5, 2})) << "right of the block";
    // This position tells a block from a stream: a stream from (1,0) to (4,2) would contain (0,1),
    // while the block starts at column 1 on every row.
    EXPECT_FALSE(view.IsPosSelected(TextPosition{0, 1})) << "left of the block";
    QTest::keyClick(&view, Qt::Key_Right, kShiftKey);
    EXPECT_FALSE(view.IsColumnSelection());
    Drag(At(1, 0), At(4, 2), kAlt);
    Click(At(2, 1));
    EXPECT_FALSE(view.IsColumnSelection());
    Drag(At(1, 0), At(4, 2), kAlt);
    view.SetSelection(TextPosition{0, 0}, TextPosition{2, 0});
    EXPECT_FALSE(view.IsColumnSelection()) << "a selection set by a command is a stream";
}

TEST_F(TextViewMouseTest, ColumnBlocksCarryTheirFlagOnTheClipboardAndInDrags)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    Start(kBlockLines);
    Drag(At(1, 0), At(4, 2), kAlt);
    QTest::keyClick(&view, Qt::Key_C, kCtrlKey);
    // The data belongs to the clipboard and may go away with the next copy, so the pointer is used
    // only up to that point and the clipboard is asked again afterwards.
    const QMimeData* copied = clipboard->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), QStringLiteral("bcd\r\nb\r\nbcd\r\n"));
    EXPECT_TRUE(copied->hasFormat(CSlateTextView::ColumnSelectMimeType()));
    // The test takes ownership of the returned data, and the later reset frees the first object
    // before holding the second.
    std::unique_ptr<QMimeData> dragged(view.PrepareDragData());
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->text(), QStringLiteral("bcd\r\nb\r\nbcd\r\n"));
    EXPECT_TRUE(dragged->hasFormat(CSlateTextView::ColumnSelectMimeType()));

    Click(At(0, 1)); // outside the block: a press inside it would start a drag
    Drag(At(1, 0), At(4, 2));
    QTest::keyClick(&view, Qt::Key_C, kCtrlKey);
    EXPECT_EQ(clipboard->text(), QStringLiteral("bcdef\r\nab\r\nabcd"));
    EXPECT_FALSE(clipboard->mimeData()->hasFormat(CSlateTextView::ColumnSelectMimeType()));
    dragged.reset(view.PrepareDragData());
    ASSERT_TRUE(dragged);
    EXPECT_EQ(dragged->text(), QStringLiteral("bcdef\r\nab\r\nabcd"));
    EXPECT_FALSE(dragged->hasFormat(CSlateTextView::ColumnSelectMimeType()));

    Click(At(1, 0));
    EXPECT_EQ(view.PrepareDragData(), nullptr) << "nothing to drag without a selection";
}

// Replaces the two drop hooks: QueryDrop chooses the action while data is dragged over the view,
// and DropData stores where the drop landed, its text and the action it was carried out with. The
// starting values (-1,-1) and IgnoreAction mean that nothing was dropped.
class DropRecordingView : public CSlateTextView {
public:
    TextPosition dropped{-1, -1};
    QString text;
    Qt::DropAction action = Qt::IgnoreAction;

protected:
    Qt::DropAction QueryDrop(const QMimeData* data, QPoint, Qt::KeyboardModifiers modifiers) override
    {
        if (!data->hasText())
            return Qt::IgnoreAction;
        // Ctrl asks for a copy and anything else for a move, without regard to what the source
        // allows. The test relies on this to get an answer the source does not offer.
        return modifiers & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction;
    }
    bool DropData(const QMimeData* data, QPoint point, Qt::DropAction dropAction) override
    {
        // The point is mapped at the time of the drop, so the recorded position follows the view's
        // scroll position at that moment.
        dropped = PointToTextPos(point);
        text = data->text();
        action = dropAction;
        return true;
    }
};

TEST_F(TextViewMouseTest, DropsGoThroughTheHookWhichTheBaseViewRefuses)
{
    Start(kLines);
    QMimeData data;
    data.setText(QStringLiteral("in"));
    // The fixture's own view has the unchanged hooks, so even a drop of plain text with an allowed
    // action is turned down.
    QDropEvent refused(At(2, 1), Qt::CopyAction, &data, Qt::LeftButton, kNone);
    QApplication::sendEvent(Port(), &refused);
    EXPECT_FALSE(refused.isAccepted());

    DropRecordingView target;
    target.resize(480, 320);
    target.show();
    target.AttachAndRecalcBars(&buffer);
    const QPoint point = target.TextPosToPoint(TextPosition{2, 1}) + QPoint(1, target.GetLineHeight() / 2);
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, kNone);
    QApplication::sendEvent(target.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    // The source offers only a copy, but without Ctrl the hook answers with a move, so the event
    // must stay unaccepted.
    QDragMoveEvent copyOnly(point, Qt::CopyAction, &data, Qt::LeftButton, kNone);
    QApplication::sendEvent(target.viewport(), &copyOnly);
    EXPECT_FALSE(copyOnly.isAccepted()) << "a move the source does not allow";
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, kCtrlKey);
    QApplication::sendEvent(target.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(Text(target.dropped), "(2,1)");
    EXPECT_EQ(target.text, QStringLiteral("in"));
    EXPECT_EQ(target.action, Qt::CopyAction) << "Ctrl held";
    // This second view shares the fixture's buffer, which outlives it, so it lets go of the buffer
    // before it is destroyed at the end of the test.
    target.DetachFromBuffer();
}

TEST_F(TextViewMouseTest, AnyPressEndsAnIncrementalSearch)
{
    // The entries cover a press in the text, one in the margin, one with the right button and a
    // double click. The search is started anew before each.
    const std::function<void(TextViewMouseTest&)> presses[] = {
        [](auto& t) { t.Click(t.At(2, 1)); },
        [](auto& t) { t.Click(t.Margin(1)); },
        [](auto& t) { QTest::mouseClick(t.Port(), Qt::RightButton, kNone, t.At(2, 1)); },
        [](auto& t) { t.DoubleClick(t.At(2, 1), 1000); },
    };
    for (const auto& press : presses) {
        Start(kLines);
        view.StartIncrementalSearch(true);
        ASSERT_TRUE(view.IsIncrementalSearchRunning());
        const Qt::CursorShape searchShape = Port()->cursor().shape();
        // Hovering with no button held would otherwise set the pointer for the text under it, so
        // the shape is compared before any press ends the search.
        Send(QEvent::MouseMove, At(3, 2), 500, Qt::NoButton);
        EXPECT_EQ(Port()->cursor().shape(), searchShape) << "the search's pointer stays while it runs";
        press(*this);
        EXPECT_FALSE(view.IsIncrementalSearchRunning());
    }
}

TEST_F(TextViewMouseTest, PointerShapeShowsWhatAPressWouldDo)
{
    Start(kLines);
    Click(At(2, 1), kCtrlKey); // selects "second"
    // The points are computed here, after the text is loaded and the word is selected. Hovering
    // leaves that selection in place, so one selection serves all four cases.
    const struct {
        const char* why;
        QPoint point;
        bool dragDisabled;
        Qt::CursorShape shape;
    } cases[] = {
        {"the margin", Margin(2), false, Qt::ArrowCursor},
        {"over the selection: a press drags", At(3, 1), false, Qt::ArrowCursor},
        {"over the selection with dragging off", At(3, 1), true, Qt::IBeamCursor},
        {"over other text", At(3, 2), false, Qt::IBeamCursor},
    };
    for (const auto& c : cases) {
        // Switching dragging off changes the answer over the same selected character: a press
        // there would start a new selection, so the text pointer is expected instead of the arrow.
        view.SetDisableDragAndDrop(c.dragDisabled);
        Send(QEvent::MouseMove, c.point, 1000, Qt::NoButton);
        EXPECT_EQ(Port()->cursor().shape(), c.shape) << c.why;
    }
}

TEST_F(TextViewMouseTest, CaretIsATwoPixelBarShownOnlyWhereItCanBeSeen)
{
    Start(kLines + QStringList{QString(200, u'x')}); // long enough to scroll sideways
    view.SetCursorPos(TextPosition{2, 1});
    EXPECT_TRUE(view.CaretRect().isEmpty()) << "no caret without focus";
    // The focus event is sent straight to the view, so the caret does not depend on the platform
    // really activating the window.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(&view, &focusIn);
    const QRect caret = view.CaretRect();
    EXPECT_EQ(caret, QRect(view.TextPosToPoint(TextPosition{2, 1}), QSize(2, view.GetLineHeight())));
    EXPECT_TRUE(view.IsCaretDrawn());
    const QImage shown = view.viewport()->grab().toImage();
    view.HideCursor();
    EXPECT_TRUE(view.CaretRect().isEmpty());
    const QImage hidden = view.viewport()->grab().toImage();
    // The grabbed image is in device pixels while the caret rectangle is in logical ones, so the
    // points are scaled. With a ratio of 2, x = 50 is read at pixel 100.
    const qreal ratio = shown.devicePixelRatio();
    const QPoint inside = (caret.topLeft() + QPoint(0, caret.height() / 2)) * ratio;
    EXPECT_NE(shown.pixel(inside), hidden.pixel(inside)) << "the caret inverts what is under it";
    // Half a character left of the caret nothing may change between the two images, which shows
    // that hiding the caret repaints no more than the bar itself.
    const QPoint beside = (caret.topLeft() + QPoint(-view.GetCharWidth() / 2, caret.height() / 2)) * ratio;
    EXPECT_EQ(shown.pixel(beside), hidden.pixel(beside));
    view.ShowCursor();
    view.SetCursorPos(TextPosition{1, 1});
    // The first column shown becomes 3, so the caret at column 1 has no place in the view and its
    // rectangle is empty until scrolling back to 0.
    view.ScrollToChar(3);
    EXPECT_TRUE(view.CaretRect().isEmpty()) << "scrolled off to the left";
    view.ScrollToChar(0);
    EXPECT_FALSE(view.CaretRect().isEmpty());
    // Ctrl+End puts the caret after the 200th character of the last line, so the view has to
    // scroll sideways far enough for the full width of the bar to fit.
    QTest::keyClick(&view, Qt::Key_End, kCtrlKey);
    EXPECT_TRUE(view.viewport()->rect().contains(view.CaretRect())) << "after the end of the longest line";
    QFocusEvent focusOut(QEvent::FocusOut, Qt::OtherFocusReason);
    QApplication::sendEvent(&view, &focusOut);
    EXPECT_TRUE(view.CaretRect().isEmpty());
}

TEST_F(TextViewMouseTest, PositionsAndPointsMapBothWays)
{
    // With tabs of 4, "a" is in column 0, the tab fills columns 1 to 3 and "b" is in column 4. The
    // long third line gives the view room to scroll sideways.
    Start({QStringLiteral("a\tb"), QStringLiteral("xyz"), QString(200, u'x')});
    const int charWidth = view.GetCharWidth();
    const int margin = view.GetMarginWidth();
    EXPECT_EQ(view.TextPosToPoint(TextPosition{2, 0}).x(), margin + 4 * charWidth) << "after the tab";
    // Just past column 2 is left of the middle of the tab, which spans 1 to 4 with its middle at
    // 2.5, so the point rounds to the tab's start, character 1.
    EXPECT_EQ(Text(view.PointToTextPos(QPoint(margin + 2 * charWidth + 1, 2))), "(1,0)") << "inside the tab";
    EXPECT_EQ(Text(view.PointToTextPos(QPoint(margin + 4 * charWidth + 1, 2))), "(2,0)");
    EXPECT_EQ(Text(view.PointToTextPos(QPoint(2, view.GetLineHeight() + 2))), "(0,1)") << "the margin is column 0";
    view.ScrollToChar(1);
    // With column 1 first, character 0 would lie one cell left of the text area and is held at the
    // margin's edge. Character 2 is then one cell in, and a point at the edge maps to character 1,
    // not 0.
    EXPECT_EQ(view.TextPosToPoint(TextPosition{0, 1}).x(), margin) << "character 0 stays at the margin edge";
    EXPECT_EQ(view.TextPosToPoint(TextPosition{2, 1}).x(), margin + charWidth);
    EXPECT_EQ(Text(view.PointToTextPos(QPoint(margin + 1, view.GetLineHeight() + 2))), "(1,1)");
}

} // namespace
