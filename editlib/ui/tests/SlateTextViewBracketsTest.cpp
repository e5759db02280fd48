// Going to the matching bracket or markup tag, the view's start-up from a document path and the
// status texts.
#include "editlib/ui/SlateTextView.h"

#include "testsupport/TempRegistry.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <QtWidgets/QSplitter>

#include <gtest/gtest.h>

namespace {

using slatetest::load;
using slatetest::Text;

// Gives each test its own registry, buffer and view. Members are destroyed in reverse order, so
// the view goes while the buffer it may still be attached to exists, and the registry outlives
// both. Keep this order when adding members.
class TextViewBracketsTest : public ::testing::Test {
protected:
    testsupport::TempRegistry registry;
    CSlateTextBuffer buffer;
    CSlateTextView view;
};

TEST_F(TextViewBracketsTest, GoesToTheMatchingBracketOrTag)
{
    // One caret move. The extension picks the text type, which decides whether comments are passed
    // over and whether angle brackets are markup. Positions are column first, then line, both from
    // 0, so {8, 0} is the ninth character of the first line.
    struct BracketCase {
        const char* why;
        const char* extension;
        QStringList lines;
        TextPosition caret;
        // Where the caret ends up, in the form Text() prints. A caret that finds no partner stays
        // put, so such a case expects its own start position.
        const char* expected;
    };
    // The outer pair opens at column 0 and closes at 12, the inner one opens at 4 and closes at 8.
    // A search that did not count nesting would pair 0 with 8.
    const QStringList nested = {QStringLiteral("<b>x<b>y</b></b>")};
    const BracketCase cases[] = {
        {"from an opening parenthesis to its partner", "txt", {QStringLiteral("f(a(b))")}, {1, 0}, "(6,0)"},
        {"from just after a closing one back", "txt", {QStringLiteral("f(a(b))")}, {7, 0}, "(1,0)"},
        {"the inner pair", "txt", {QStringLiteral("f(a(b))")}, {3, 0}, "(5,0)"},
        {"no partner: the caret stays", "txt", {QStringLiteral("f(a(b)")}, {1, 0}, "(1,0)"},
        {"not at a bracket: the caret stays", "txt", {QStringLiteral("f(a) b")}, {5, 0}, "(5,0)"},
        {"braces across lines", "c", {QStringLiteral("int f() {"), QStringLiteral("  if (x) { y; }"), QStringLiteral("}")},
         {8, 0}, "(0,2)"},
        {"a parenthesis in a block comment is ignored", "c", {QStringLiteral("f(a /* ) */ b)")}, {1, 0}, "(13,0)"},
        {"backwards over a block comment", "c", {QStringLiteral("f(a /* ( */ b)")}, {14, 0}, "(1,0)"},
        {"a comment line is passed over going back", "c", {QStringLiteral("{"), QStringLiteral("  // {"), QStringLiteral("}")},
         {1, 2}, "(0,0)"},
        {"a line comment ends the line going forwards", "c", {QStringLiteral("{ // }"), QStringLiteral("}")}, {0, 0},
         "(0,1)"},
        {"nothing on a comment line", "c", {QStringLiteral("  // (x)")}, {5, 0}, "(5,0)"},
        {"angle brackets pair like others outside markup", "c", {QStringLiteral("a<b<c>>")}, {1, 0}, "(6,0)"},
        {"closing tag to the inner opening tag", "html", nested, {8, 0}, "(4,0)"},
        {"second closing tag to the outer opening tag", "html", nested, {12, 0}, "(0,0)"},
        {"the end of an opening tag to its closing tag past a nested one", "html", nested, {2, 0}, "(12,0)"},
        {"the end of a closing tag to its own start", "html", nested, {11, 0}, "(8,0)"},
        {"the start of an opening tag to its end", "html", nested, {0, 0}, "(2,0)"},
        {"a self-closing tag to its own start", "html", {QStringLiteral("a <br/> b")}, {6, 0}, "(2,0)"},
        {"nothing at the start of a comment", "html", {QStringLiteral("<!-- c -->")}, {0, 0}, "(0,0)"},
        {"nothing at the end of a comment", "html", {QStringLiteral("<!-- c -->")}, {9, 0}, "(9,0)"},
        {"tags with attributes nest; self-closing ones do not", "html",
         {QStringLiteral("<div class=a>"), QStringLiteral("<div id=b/>"), QStringLiteral("<DIV>x</div>"),
          QStringLiteral("</div>")},
         {12, 0}, "(0,3)"},
        {"a closing tag back over a self-closing one and lines", "html",
         {QStringLiteral("<p>"), QStringLiteral("<p/>"), QStringLiteral("</p>")}, {0, 2}, "(0,0)"},
        {"markup found by its content in a plain text", "txt",
         {QStringLiteral("<HTML>"), QStringLiteral("<i>x</i>")}, {2, 1}, "(4,1)"},
    };
    for (const BracketCase& c : cases) {
        // The buffer and the view are shared by all the cases, so the text, its type, the caret,
        // the anchor and the selection are all set anew for each one. Anything left out would
        // carry over from the case before.
        load(buffer, c.lines);
        view.AttachAndRecalcBars(&buffer);
        view.SetTextType(QString::fromLatin1(c.extension));
        view.SetCursorPos(c.caret);
        view.SetAnchor(c.caret);
        view.SetSelection(c.caret, c.caret);
        view.GoToMatchingBracket();
        EXPECT_EQ(Text(view.GetCursorPos()), c.expected) << c.why;
        // The move must also leave an empty selection with the anchor at the new caret. Otherwise
        // a following Shift move would extend from where the caret stood before the jump.
        TextPosition from, to;
        view.GetSelection(from, to);
        EXPECT_TRUE(from == to && from == view.GetCursorPos() && view.GetAnchor() == view.GetCursorPos()) << c.why;
    }
}

TEST_F(TextViewBracketsTest, TheCommandIsOfferedAtOrAfterABracket)
{
    load(buffer, {QStringLiteral("a(b) c")});
    view.AttachAndRecalcBars(&buffer);
    // The brackets are at columns 1 and 3, so 1 and 3 are just before one and 2 and 4 just after
    // one. Column 0 is before the letter and 5 is a character past the closing bracket, so neither
    // touches a bracket.
    const struct {
        int x;
        bool offered;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {4, true}, {5, false}, {6, false}};
    for (const auto& c : cases) {
        view.SetCursorPos(TextPosition{c.x, 0});
        EXPECT_EQ(view.CanGoToMatchingBracket(), c.offered) << "caret at " << c.x;
    }
}

TEST_F(TextViewBracketsTest, ACaretLeftBehindByAShorterTextOffersNothing)
{
    // The frame asks for the command's state while a closing document empties its buffers:
    // the caret may still name a line the text no longer has.
    load(buffer, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("(c)")});
    view.AttachAndRecalcBars(&buffer);
    view.SetCursorPos(TextPosition{1, 2});
    ASSERT_TRUE(view.CanGoToMatchingBracket());
    buffer.FreeAll();
    EXPECT_FALSE(view.CanGoToMatchingBracket());
    EXPECT_FALSE(view.CanStartIncrementalSearch(true));
    EXPECT_FALSE(view.CanStartIncrementalSearch(false));
    // The new text has a single line, and the view is not attached again. A caret taken back to
    // that line at column 0 or 1 would touch the bracket and be offered the command, so the
    // refusal shows that its old line number is still checked against the text.
    load(buffer, {QStringLiteral("(")});
    EXPECT_FALSE(view.CanGoToMatchingBracket());
}

TEST_F(TextViewBracketsTest, StartUpAndScrollingFollowTheOtherPaneOfASplitter)
{
    // Hands the view its buffer through the override, so that OnInitialUpdate can attach the view
    // by itself instead of the test calling AttachAndRecalcBars.
    class DocumentView : public CSlateTextView {
    public:
        // Not owned. It has to be set before OnInitialUpdate, which ends with the view attached to
        // this buffer.
        CSlateTextBuffer* document = nullptr;
        CSlateTextBuffer* FindTextBuffer() override { return document; }
    };
    QStringList lines;
    // A hundred lines of over 200 characters do not fit a pane in either direction, so both the
    // top line and the first column have room to move.
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("line %1 ").arg(i) + QString(200, u'x');
    load(buffer, lines);
    QSplitter splitter(Qt::Horizontal);
    // The splitter takes ownership of both panes through addWidget and deletes them when it goes
    // out of scope, so they must not be deleted here.
    auto* left = new DocumentView;
    auto* right = new DocumentView;
    left->document = right->document = &buffer;
    splitter.addWidget(left);
    splitter.addWidget(right);
    splitter.resize(800, 300);
    splitter.show();
    left->OnInitialUpdate(QStringLiteral("/tmp/a.cpp"));
    EXPECT_EQ(left->CurrentTextType()->type, 4) << "C from .cpp";
    EXPECT_EQ(left->GetTextBuffer(), &buffer);
    // The left pane is moved both ways before the right one starts. Had it stayed at 0, a right
    // pane that took over nothing would look the same as one that took over the top line.
    left->ScrollToLine(30);
    left->ScrollToChar(7);
    right->OnInitialUpdate(QStringLiteral("/tmp/a.html"));
    EXPECT_EQ(right->CurrentTextType()->type, 9);
    EXPECT_EQ(right->GetTopLine(), 30) << "side by side: the same top line";
    EXPECT_EQ(right->GetFirstColumn(), 0) << "but not the column";
    // Scrolled from then on, the panes keep the same top line, each its own column.
    left->ScrollToLine(50);
    EXPECT_EQ(right->GetTopLine(), 50);
    right->ScrollToLine(40);
    EXPECT_EQ(left->GetTopLine(), 40);
    // The left pane still has the 7 it was given before the right one started, so sideways
    // scrolling is not passed on in this direction either.
    right->ScrollToChar(3);
    EXPECT_EQ(left->GetFirstColumn(), 7);
    // Both panes let go of the buffer before the splitter deletes them at the end of the scope.
    left->DetachFromBuffer();
    right->DetachFromBuffer();
}

TEST_F(TextViewBracketsTest, StatusTexts)
{
    EXPECT_EQ(view.GetEolModeText(), QString()) << "no buffer";
    load(buffer, {QStringLiteral("\tab")});
    view.AttachAndRecalcBars(&buffer);
    view.SetTabSize(4);
    const struct {
        int mode;
        const char* text;
    } modes[] = {{0, "DOS"}, {1, "UNIX"}, {2, "MAC"}};
    for (const auto& m : modes) {
        // The mode is changed in the buffer while the view stays attached, and the view's text has
        // to follow without being told.
        buffer.SetCRLFMode(m.mode);
        EXPECT_EQ(view.GetEolModeText(), QString::fromLatin1(m.text));
    }
    // Character 2 is the b. The tab fills columns 1 to 4 and the a is in column 5, which gives
    // column 6; counting characters alone would give 3. The line is shown from 1 although
    // positions count from 0.
    view.SetCursorPos(TextPosition{2, 0});
    EXPECT_EQ(view.GetCaretPositionText(), QStringLiteral("Ln 1, Col 6")) << "the column counts the tab's width";
}

} // namespace
