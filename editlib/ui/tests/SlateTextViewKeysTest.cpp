// Keys pressed on the real text view (offscreen): caret moves, word moves, stream selection,
// Home/End, page moves at the ends of the text, single-line scrolls, select all and copy.
#include "editlib/ui/SlateTextView.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

using slatetest::load;
using slatetest::Text;

// One key press. The default lets a table write {Qt::Key_Left} for the key alone and name the
// modifiers just where they matter.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Presses keys on a view of fixed height and compares the caret and the selection as one string.
// Start loads a text and sets the caret and the anchor, Press sends the keys in order, and State
// reads the result back. The expected page moves and top lines rest on the ten-line screen that
// SetUp arranges.
class TextViewKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A horizontal bar would take height from the viewport when it appeared, and the number of
        // visible lines would change with the text.
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.resize(480, 320);
        view.show();
        // Exactly ten lines on screen, so that page moves have known sizes.
        const int frame = view.height() - view.viewport()->height();
        // The widget is taller than its text area by the frame, so that difference is measured on
        // the shown view and added to the height of ten lines.
        view.resize(480, 10 * view.GetLineHeight() + frame);
    }

    // The caret may lie before or after the anchor, and an equal pair gives an empty selection.
    // Tabs are set to 4 columns, which the case with a tab in the line relies on.
    void Start(const QStringList& lines, TextPosition caret, TextPosition anchor)
    {
        load(buffer, lines);
        view.AttachAndRecalcBars(&buffer);
        view.SetTabSize(4);
        view.SetCursorPos(caret);
        view.SetAnchor(anchor);
        view.SetSelection(anchor, caret);
    }

    // The keys go one after another to the same view, so a later key starts from what the earlier
    // one left, including a column remembered by an up or down move.
    void Press(const std::vector<Key>& keys)
    {
        for (const Key& key : keys)
            QTest::keyClick(&view, key.key, key.modifiers);
    }

    /// "caret (x,y) selection (x,y)-(x,y)"
    std::string State()
    {
        TextPosition from, to;
        view.GetSelection(from, to);
        return "caret " + Text(view.GetCursorPos()) + " selection " + Text(from) + "-" + Text(to);
    }

    // The view detaches from its buffer when it goes: the buffer is made first and destroyed
    // last.
    CSlateTextBuffer buffer;
    CSlateTextView view;
};

struct KeyCase {
    const char* why;
    QStringList lines;
    TextPosition caret;
    // Where the selection starts from. Equal to the caret when the case begins with nothing
    // selected.
    TextPosition anchor;
    std::vector<Key> keys;
    const char* expected;
};

TEST_F(TextViewKeysTest, CaretMovesAndSelections)
{
    const QStringList two = {QStringLiteral("one"), QStringLiteral("two")};
    // A few results need working out. In "a += b" the first word move goes from 1 to 2, before the
    // plus, and the second passes both signs and the blank to 5. Going up at column 10, the tab
    // after eight letters covers columns 8 to 11, so the caret stops before it at character 8. On
    // a line of three letters the caret is cut back to the end, but the wanted column 10 is kept
    // and used again on the way down.
    const KeyCase cases[] = {
        {"left at the start of the text stays", two, {0, 0}, {0, 0}, {{Qt::Key_Left}},
         "caret (0,0) selection (0,0)-(0,0)"},
        {"right at the end of the text stays", two, {3, 1}, {3, 1}, {{Qt::Key_Right}},
         "caret (3,1) selection (3,1)-(3,1)"},
        {"left from column 0 to the end of the line above", two, {0, 1}, {0, 1}, {{Qt::Key_Left}},
         "caret (3,0) selection (3,0)-(3,0)"},
        {"right from a line end to the next line", two, {3, 0}, {3, 0}, {{Qt::Key_Right}},
         "caret (0,1) selection (0,1)-(0,1)"},
        {"left collapses a selection to its start", two, {3, 0}, {1, 0}, {{Qt::Key_Left}},
         "caret (1,0) selection (1,0)-(1,0)"},
        {"right collapses a selection to its end", two, {1, 0}, {2, 1}, {{Qt::Key_Right}},
         "caret (2,1) selection (2,1)-(2,1)"},
        {"shift extends from the anchor", two, {1, 0}, {1, 0}, {{Qt::Key_Right, kShift}, {Qt::Key_Right, kShift}},
         "caret (3,0) selection (1,0)-(3,0)"},
        {"shift extends across lines and back", two, {2, 0}, {2, 0},
         {{Qt::Key_Down, kShift}, {Qt::Key_Left, kShift}}, "caret (1,1) selection (2,0)-(1,1)"},
        {"word right from a line end stops before the second word", {QStringLiteral("x"), QStringLiteral("foo bar")},
         {1, 0}, {1, 0}, {{Qt::Key_Right, kCtrl}}, "caret (4,1) selection (4,1)-(4,1)"},
        {"word right onto an empty line goes on a character",
         {QStringLiteral("x"), QString(), QStringLiteral("foo")}, {1, 0}, {1, 0}, {{Qt::Key_Right, kCtrl}},
         "caret (0,2) selection (0,2)-(0,2)"},
        {"word left from column 0 lands before the last word above",
         {QStringLiteral("x foo bar"), QStringLiteral("y")}, {0, 1}, {0, 1}, {{Qt::Key_Left, kCtrl}},
         "caret (6,0) selection (6,0)-(6,0)"},
        {"word left at the start of the text does nothing", two, {0, 0}, {0, 0}, {{Qt::Key_Left, kCtrl}},
         "caret (0,0) selection (0,0)-(0,0)"},
        {"word right passes a run of punctuation and the blanks after", {QStringLiteral("a += b")}, {1, 0},
         {1, 0}, {{Qt::Key_Right, kCtrl}, {Qt::Key_Right, kCtrl}}, "caret (5,0) selection (5,0)-(5,0)"},
        {"word left passes underscores and digits as word characters", {QStringLiteral("ab_c1 d")}, {5, 0},
         {5, 0}, {{Qt::Key_Left, kCtrl}}, "caret (0,0) selection (0,0)-(0,0)"},
        {"ctrl shift right selects a word", {QStringLiteral("foo bar")}, {0, 0}, {0, 0},
         {{Qt::Key_Right, kCtrlShift}}, "caret (4,0) selection (0,0)-(4,0)"},
        {"home goes to the first non-blank", {QStringLiteral("    x")}, {5, 0}, {5, 0}, {{Qt::Key_Home}},
         "caret (4,0) selection (4,0)-(4,0)"},
        {"home again goes to column 0", {QStringLiteral("    x")}, {5, 0}, {5, 0},
         {{Qt::Key_Home}, {Qt::Key_Home}}, "caret (0,0) selection (0,0)-(0,0)"},
        {"home a third time back to the first non-blank", {QStringLiteral("    x")}, {5, 0}, {5, 0},
         {{Qt::Key_Home}, {Qt::Key_Home}, {Qt::Key_Home}}, "caret (4,0) selection (4,0)-(4,0)"},
        {"home on a blank line goes to column 0", {QStringLiteral("   ")}, {2, 0}, {2, 0}, {{Qt::Key_Home}},
         "caret (0,0) selection (0,0)-(0,0)"},
        {"shift end selects to the line end", two, {1, 0}, {1, 0}, {{Qt::Key_End, kShift}},
         "caret (3,0) selection (1,0)-(3,0)"},
        {"ctrl end to the end of the text", two, {1, 0}, {1, 0}, {{Qt::Key_End, kCtrl}},
         "caret (3,1) selection (3,1)-(3,1)"},
        {"ctrl shift home selects to the start", two, {2, 1}, {2, 1}, {{Qt::Key_Home, kCtrlShift}},
         "caret (0,0) selection (0,0)-(2,1)"},
        {"line up at column 10 stops before a tab covering it",
         {QStringLiteral("abcdefgh\tx"), QStringLiteral("0123456789abc")}, {10, 1}, {10, 1}, {{Qt::Key_Up}},
         "caret (8,0) selection (8,0)-(8,0)"},
        {"line up onto a shorter line and down again keeps the column",
         {QStringLiteral("abc"), QStringLiteral("0123456789abc")}, {10, 1}, {10, 1},
         {{Qt::Key_Up}, {Qt::Key_Down}}, "caret (10,1) selection (10,1)-(10,1)"},
        {"down on the last line stays", two, {1, 1}, {1, 1}, {{Qt::Key_Down}},
         "caret (1,1) selection (1,1)-(1,1)"},
        {"up collapses a selection to its start first", two, {2, 1}, {1, 0}, {{Qt::Key_Up}},
         "caret (1,0) selection (1,0)-(1,0)"},
        {"ctrl a selects all, the anchor kept", two, {1, 0}, {1, 0}, {{Qt::Key_A, kCtrl}},
         "caret (3,1) selection (0,0)-(3,1)"},
    };
    for (const KeyCase& c : cases) {
        // Loading anew for each case keeps one case's selection and remembered column out of the
        // next.
        Start(c.lines, c.caret, c.anchor);
        Press(c.keys);
        EXPECT_EQ(State(), c.expected) << c.why;
    }
}

// Numbers are padded to two digits, so up to a hundred lines all have seven characters, and a
// caret moved up or down finds its column on each of them.
QStringList Numbered(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1").arg(i, 2, 10, QLatin1Char('0'));
    return lines;
}

TEST_F(TextViewKeysTest, PageMovesAtTheEndsOfTheText)
{
    struct PageCase {
        const char* why;
        TextPosition caret;
        // The first visible line before the keys are pressed. It is given apart from the caret
        // because page moves depend on both.
        int top;
        std::vector<Key> keys;
        const char* expected;
        int expectedTop;
    };
    // A page is nine lines, one less than the screen, so one line stays in view. Page down puts
    // the caret on the bottom line of the new screen: the top goes from 0 to 9 and the caret to
    // 18. Page up puts it on the new top line: 20 becomes 11 and the caret follows to 11. The top
    // stops at 20, which is 30 lines less a screen of 10, and going up it runs 20, 11, 2, 0.
    const PageCase cases[] = {
        {"page down from line 0", {0, 0}, 0, {{Qt::Key_PageDown}}, "caret (0,18) selection (0,18)-(0,18)", 9},
        {"page down twice", {0, 0}, 0, {{Qt::Key_PageDown}, {Qt::Key_PageDown}},
         "caret (0,27) selection (0,27)-(0,27)", 18},
        {"page down at the end: last line, a full screen still shown", {0, 0}, 0,
         {{Qt::Key_PageDown}, {Qt::Key_PageDown}, {Qt::Key_PageDown}, {Qt::Key_PageDown}, {Qt::Key_PageDown}},
         "caret (0,29) selection (0,29)-(0,29)", 20},
        {"page up at the top keeps the line, follows the column", {3, 5}, 0, {{Qt::Key_PageUp}},
         "caret (3,5) selection (3,5)-(3,5)", 0},
        {"page up from the bottom", {2, 29}, 20, {{Qt::Key_PageUp}}, "caret (2,11) selection (2,11)-(2,11)", 11},
        {"page up to the top and once more", {2, 29}, 20,
         {{Qt::Key_PageUp}, {Qt::Key_PageUp}, {Qt::Key_PageUp}, {Qt::Key_PageUp}},
         "caret (2,0) selection (2,0)-(2,0)", 0},
        {"shift page down selects", {1, 0}, 0, {{Qt::Key_PageDown, kShift}}, "caret (1,18) selection (1,0)-(1,18)",
         9},
        {"ctrl down scrolls and drags a caret above the screen along", {4, 0}, 0, {{Qt::Key_Down, kCtrl}},
         "caret (4,1) selection (4,1)-(4,1)", 1},
        {"ctrl up scrolls and drags a caret below the screen along", {4, 29}, 20, {{Qt::Key_Up, kCtrl}},
         "caret (4,28) selection (4,28)-(4,28)", 19},
        {"ctrl up at the top does nothing", {4, 3}, 0, {{Qt::Key_Up, kCtrl}}, "caret (4,3) selection (4,3)-(4,3)", 0},
    };
    for (const PageCase& c : cases) {
        Start(Numbered(30), c.caret, c.caret);
        // The expected numbers hold for ten lines alone, so a different screen height ends the
        // test here instead of failing case after case.
        ASSERT_EQ(view.GetScreenLines(), 10);
        // Scrolled after the text and the caret are set, so that the case's top line is what the
        // keys start from.
        view.ScrollToLine(c.top);
        Press(c.keys);
        EXPECT_EQ(State(), c.expected) << c.why;
        EXPECT_EQ(view.GetTopLine(), c.expectedTop) << c.why;
    }
}

TEST_F(TextViewKeysTest, MovesKeepTheCaretOnScreen)
{
    Start(Numbered(30), {0, 0}, {0, 0});
    Press({{Qt::Key_End, kCtrl}});
    // The last line, 29, at the bottom of a ten-line screen puts 20 at the top.
    EXPECT_EQ(view.GetTopLine(), 20);
    Press({{Qt::Key_Home, kCtrl}});
    EXPECT_EQ(view.GetTopLine(), 0);
    for (int i = 0; i < 12; ++i)
        Press({{Qt::Key_Down}});
    EXPECT_EQ(view.GetTopLine(), 3) << "line 12 becomes the bottom line";
}

TEST_F(TextViewKeysTest, CopyPutsTheSelectionOnTheClipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // A known text is put on the clipboard first, so that a copy which wrongly cleared or replaced
    // it would show.
    clipboard->setText(QStringLiteral("before"));
    Start({QStringLiteral("one"), QStringLiteral("two")}, {1, 0}, {1, 0});
    Press({{Qt::Key_C, kCtrl}});
    EXPECT_EQ(clipboard->text(), QStringLiteral("before")) << "an empty selection copies nothing";

    // Down moves the caret from (1,0) to (1,1) and End takes it to (3,1), so the selection runs
    // from the n of the first line to the end of the second.
    Press({{Qt::Key_Down, kShift}, {Qt::Key_End, kShift}, {Qt::Key_C, kCtrl}});
    EXPECT_EQ(clipboard->text(), QStringLiteral("ne\r\ntwo")) << "two lines joined by CR LF";

    // Shift+Left shortens the selection by the last letter, so the changed clipboard shows that
    // Ctrl+Insert copied and that the text is not left over from Ctrl+C.
    Press({{Qt::Key_Left, kShift}, {Qt::Key_Insert, kCtrl}});
    EXPECT_EQ(clipboard->text(), QStringLiteral("ne\r\ntw"));
    // Called directly, the copy reports an empty text as a failure by returning false.
    EXPECT_FALSE(view.CopyTextToClipboard(QString()));
}

} // namespace
