// A line of hundreds of thousands of characters in the text view: what a paint costs is bounded
// by what is shown (counted in characters expanded, characters walked between characters and
// columns, and parses), and what is shown far out on the line is what the same characters show
// at the start of a line; the colours shown anywhere on lines of millions of characters are
// those of a parse from the line's start, in several languages and across open comments and
// strings, before and after edits, once the pass over the line that a paint leaves behind has
// caught up between events; characters and columns map both ways as a walk from the line's start
// maps them, also after edits of the line; the caret, the selection, the mouse and the marks of
// differences inside the line work at its far end.
#include "editlib/buffer/CompareDocumentLink.h"
#include "editlib/ui/SlateTextView.h"
#include "editlib/ui/tests/CountingView.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QFocusEvent>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <random>

namespace {

using slatetest::load;

/// The passes over long lines run between events until they are complete.
void finishColoring(const CSlateTextView& view)
{
    QElapsedTimer clock;
    clock.start();
    while (view.IsColoringUnderWay() && clock.elapsed() < 120000)
        QApplication::processEvents();
    ASSERT_FALSE(view.IsColoringUnderWay()) << "the passes end";
}

/// C text with tabs, a wide character and strings, count characters long.
QString codeLine(int count)
{
    QString line;
    line.reserve(count + 64);
    for (int k = 0; line.size() < count; ++k)
        line += QStringLiteral("\tvalue%1 = call(\"text\", 0x1F) + \u4E01;").arg(k % 1000);
    line.truncate(count);
    return line;
}

class LongLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.SetColorTable(&colors);
        view.resize(480, 160);
        view.show();
    }
    QImage paint() { return view.viewport()->grab().toImage(); }

    /// The work of one more paint of what the view shows.
    struct Work {
        qint64 expanded;
        qint64 columnSteps;
        int parsed;
    };
    Work paintWork()
    {
        const CSlateTextView::DrawWork before = view.GetDrawWork();
        view.parsed = 0;
        paint();
        return {view.GetDrawWork().expanded - before.expanded, view.GetDrawWork().columnSteps - before.columnSteps,
                view.parsed};
    }

    SyntaxColors colors;
    CSlateTextBuffer buffer;
    CountingView view;
};

class LongLineCompareDocument : public ICompareDocumentLink {
public:
    bool HasRightPath() const override { return true; }
    bool IsLineInCurrentDiff(int) const override { return false; }
    void GetCharDiffBounds(int, int& lf, int& ll, int& rf, int& rl) const override
    {
        ++asked;
        lf = rf = first;
        ll = rl = last;
    }
    QStringView GetLineText(int, bool left) const override { return left ? leftText : QStringView(); }

    int first = -1, last = -1;
    QStringView leftText;
    mutable int asked = 0;
};

TEST_F(LongLineTest, APaintCostsWhatIsShownNotTheLine)
{
    const int length = 400000;
    load(buffer, {QStringLiteral("int first;"), codeLine(length), QStringLiteral("int last;")});
    LongLineCompareDocument document;
    document.leftText = buffer.GetLineText(1);
    view.AttachAndRecalcBars(&buffer);
    view.SetTextType(QStringLiteral("c"));
    const int shown = view.GetScreenChars() + 8;
    struct Look {
        const char* why;
        bool selected;      // the whole long line selected
        bool difference;    // the long line marked as a difference, characters changed far out
        bool whitespace;    // white-space glyphs shown
    };
    const Look looks[] = {
        {"coloured by the parser", false, false, false},
        {"selected whole", true, false, false},
        {"a difference line", false, true, false},
        {"with white-space glyphs", false, false, true},
    };
    struct Place {
        const char* why;
        int caret;
    };
    const Place places[] = {{"at the start of the line", 0}, {"in its middle", length / 2}, {"at its end", length}};
    for (const Look& look : looks) {
        SCOPED_TRACE(look.why);
        buffer.SetLineFlag(1, LineFlagDiff, look.difference, false);
        document.first = length / 2 + 10;
        document.last = length - 10;
        view.SetCompareDocument(look.difference ? &document : nullptr);
        view.SetShowWhitespace(look.whitespace);
        for (const Place& place : places) {
            SCOPED_TRACE(place.why);
            view.SetCursorPos(TextPosition{place.caret, 1});
            if (look.selected)
                view.SetSelection(TextPosition{0, 1}, TextPosition{length, 1});
            view.EnsureVisible(TextPosition{place.caret, 1});
            paint();   // the first paint here may parse the line, and leave the rest of it
            finishColoring(view);   // to the pass between events
            const Work work = paintWork();
            // Each of the three lines expands at most a screen's width and a tab more.
            EXPECT_LE(work.expanded, 3 * (shown + 8)) << "characters expanded";
            EXPECT_LE(work.columnSteps, 3 * (CSlateTextView::kColumnMarkStep + shown)) << "characters walked for columns";
            EXPECT_LE(work.parsed, 2) << "parses: the two short lines only";
        }
    }
}

TEST_F(LongLineTest, FarOutALineShowsWhatItsCharactersShowAtTheStart)
{
    // The characters from column 200000 on, drawn there, look as they look at the start of a
    // line: the same colours from the parser, the same tab stops, wide cells, white-space glyphs
    // and selection.
    const QString shown = QStringLiteral("int x = call(\"a b\", 42);\t// c\u4E01 d\tend") + QString(80, u'y');
    const int far = 200000;   // a multiple of the tab size, after blanks that end every construct
    CSlateTextBuffer nearBuffer;
    load(nearBuffer, {shown});
    load(buffer, {QString(far, u' ') + shown});
    CSlateTextView nearView;
    nearView.SetColorTable(&colors);
    nearView.resize(view.size());
    nearView.show();
    struct Case {
        const char* why;
        const char* type;
        bool whitespace;
        int selFrom, selTo;
    };
    const Case cases[] = {
        {"plain text", "txt", false, 0, 0},
        {"C", "c", false, 0, 0},
        {"C with white-space glyphs", "c", true, 0, 0},
        {"C with a selection", "c", false, 5, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (CSlateTextView* v : {static_cast<CSlateTextView*>(&view), &nearView}) {
            const bool isFar = v == &view;
            v->AttachAndRecalcBars(isFar ? &buffer : &nearBuffer);
            v->SetTextType(QString::fromLatin1(c.type));
            v->SetShowWhitespace(c.whitespace);
            const int offset = isFar ? far : 0;
            v->SetSelection(TextPosition{offset + c.selFrom, 0}, TextPosition{offset + c.selTo, 0});
            v->ScrollToChar(offset);
            ASSERT_EQ(v->GetFirstColumn(), offset);
        }
        const int lh = view.GetLineHeight();
        const QImage farImage = paint().copy(0, 0, view.viewport()->width(), lh);
        const QImage nearImage = nearView.viewport()->grab().toImage().copy(0, 0, nearView.viewport()->width(), lh);
        EXPECT_TRUE(farImage == nearImage);
        bool drawn = false;
        for (int x = view.GetMarginWidth(); x < nearImage.width() && !drawn; ++x)
            for (int y = 0; y < lh && !drawn; ++y)
                drawn = nearImage.pixelColor(x, y) != nearImage.pixelColor(nearImage.width() - 1, 0);
        EXPECT_TRUE(drawn) << "text is drawn";
    }
}

/// The blocks a parse from the start of line gives the characters [first, end), from the
/// cookie a parse of every line above gives.
std::vector<TextColorBlock> fromTheStart(CSlateTextView& view, int line, int first, int end)
{
    quint32 cookie = 0;
    std::vector<TextColorBlock> blocks;
    for (int above = 0; above < line; ++above)
        cookie = view.ColorLine(cookie, above, blocks);
    view.ColorLine(cookie, line, blocks, first, end, nullptr);
    return blocks;
}

std::string blockText(const std::vector<TextColorBlock>& blocks)
{
    std::string text;
    for (const TextColorBlock& block : blocks)
        text += std::to_string(block.position) + ':' + std::to_string(block.colorIndex) + ' ';
    return text;
}

/// A line of about size characters: head, then body again and again.
QString repeated(const QString& head, const QString& body, int size)
{
    QString line = head;
    line.reserve(size + body.size());
    while (line.size() < size)
        line += body;
    line.truncate(size);
    return line;
}

TEST_F(LongLineTest, ColoursFarOutOnLinesOfMillionsAreThoseOfAParseFromTheStart)
{
    // Each case: a line above the long one, the long line (its constructs run across many of the
    // points the view keeps its parse at), and a line below whose colours depend on how the long
    // line ends. Larger than a paint's budget: what a first paint far out cannot colour follows.
    const int size = 3 * int(CSlateTextView::kPaintParseBudget) + 12345;
    struct Case {
        const char* why;
        const char* type;
        QString above;
        QString head;
        QString body;
        QString below;
        QString tail = QString();   // the long line's last characters
    };
    const Case cases[] = {
        {"C code", "c", QStringLiteral("int a;"), QString(), QStringLiteral("while (n < 0x1F) { v = \"t\" + f(v); } "),
         QStringLiteral("int b; /* x */")},
        {"a C block comment open from the line above", "c", QStringLiteral("/* opened"), QStringLiteral("still comment "),
         QStringLiteral("words of the comment "), QStringLiteral("*/ int c;")},
        {"a C string that a final backslash carries on", "c", QString(), QStringLiteral("s = \"text "),
         QStringLiteral("in the string \\ x "), QStringLiteral("after\" int d;")},
        {"one C word the length of the line, a function name", "c", QString(), QString(), QStringLiteral("w"),
         QStringLiteral("int e;"), QStringLiteral("(x);")},
        {"an HTML tag and its attribute value", "html", QStringLiteral("<p>"), QStringLiteral("<a href=\""),
         QStringLiteral("value &amp; more "), QStringLiteral("\">link</a>")},
        {"a Pascal comment", "pas", QString(), QStringLiteral("begin { "), QStringLiteral("comment text "),
         QStringLiteral("} end;")},
        {"Python code and a comment", "py", QString(), QString(), QStringLiteral("def f(x): return 'a' + x\t"),
         QStringLiteral("print(1)"), QStringLiteral("# the end")},
    };
    std::mt19937 random(20261218);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        load(buffer, {c.above, repeated(c.head, c.body, size - int(c.tail.size())) + c.tail, c.below});
        view.AttachAndRecalcBars(&buffer);
        view.SetTextType(QString::fromLatin1(c.type));
        // A first look far out: what the budget of one paint cannot reach is not coloured yet.
        std::vector<TextColorBlock> shown;
        EXPECT_FALSE(view.DrawnColors(1, size - 100, size, shown)) << "the far end waits for the pass";
        finishColoring(view);
        if (HasFatalFailure())
            return;
        std::vector<int> points = {0, size - 80, int(CSlateTextView::kPaintParseBudget)};
        for (int k = 0; k < 12; ++k)
            points.push_back(int(random() % unsigned(size)));
        for (const int first : points) {
            const int end = std::min(size, first + 80);
            ASSERT_TRUE(view.DrawnColors(1, first, end, shown)) << "at " << first;
            ASSERT_EQ(blockText(shown), blockText(fromTheStart(view, 1, first, end))) << "at " << first;
        }
        // A short line is coloured whole.
        ASSERT_TRUE(view.DrawnColors(2, 0, c.below.size(), shown));
        EXPECT_EQ(blockText(shown), blockText(fromTheStart(view, 2, 0, INT_MAX))) << "the line below";
    }
}

TEST_F(LongLineTest, EditsOfALongLineKeepItsColoursThoseOfAParseFromTheStart)
{
    const int size = 2 * int(CSlateTextView::kPaintParseBudget);
    load(buffer, {QStringLiteral("int a;"),
                  repeated(QString(), QStringLiteral("call(x, \"s\"); /* c */ value = 0x1F; "), size),
                  QStringLiteral("int b;")});
    view.AttachAndRecalcBars(&buffer);
    view.SetTextType(QStringLiteral("c"));
    std::vector<TextColorBlock> shown;
    view.DrawnColors(1, 0, 80, shown);   // as the first paint does: the pass over the line begins
    finishColoring(view);
    std::mt19937 random(99);
    const QString inserts[] = {QStringLiteral("/*"), QStringLiteral("*/"), QStringLiteral("\""), QStringLiteral("x"),
                               QStringLiteral("//"), QStringLiteral("(")};
    for (int edit = 0; edit < 12; ++edit) {
        const int length = buffer.GetLineLength(1);
        // Near the far end, where a user types after End, or anywhere.
        const int at = edit % 2 ? length - int(random() % 200) : int(random() % unsigned(length));
        SCOPED_TRACE("edit at " + std::to_string(at));
        int endLine = 0, endChar = 0;
        if (random() % 3)
            ASSERT_TRUE(buffer.InsertText(&view, 1, at, inserts[random() % std::size(inserts)], endLine, endChar));
        else
            ASSERT_TRUE(buffer.DeleteText(&view, 1, at, 1, std::min(length, at + 3)));
        // Where the edit was, the colours are known at once: the parse before it was kept.
        const int first = std::max(0, at - 40);
        const int end = std::min(buffer.GetLineLength(1), at + 40);
        ASSERT_TRUE(view.DrawnColors(1, first, end, shown)) << "around the edit";
        ASSERT_EQ(blockText(shown), blockText(fromTheStart(view, 1, first, end))) << "around the edit";
        finishColoring(view);
        if (HasFatalFailure())
            return;
        for (int k = 0; k < 4; ++k) {
            const int from = int(random() % unsigned(buffer.GetLineLength(1)));
            const int to = std::min(buffer.GetLineLength(1), from + 60);
            ASSERT_TRUE(view.DrawnColors(1, from, to, shown));
            ASSERT_EQ(blockText(shown), blockText(fromTheStart(view, 1, from, to))) << "at " << from;
        }
        ASSERT_TRUE(view.DrawnColors(2, 0, 6, shown));
        ASSERT_EQ(blockText(shown), blockText(fromTheStart(view, 2, 0, INT_MAX))) << "the line below";
    }
}

TEST_F(LongLineTest, CharactersAndColumnsMapBothWaysAsAWalkFromTheStartDoes)
{
    QString line = codeLine(300000);
    load(buffer, {line});
    view.AttachAndRecalcBars(&buffer);
    const int cell = view.GetCharWidth();
    std::mt19937 random(20260401);
    auto check = [&](const char* why) {
        SCOPED_TRACE(why);
        // The columns of every character, walked from the start.
        const int tabSize = view.GetTabSize();
        const QStringView text = buffer.GetLineText(0);
        std::vector<int> columns(size_t(text.size()) + 1, 0);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            const int width = c == u'\t' ? tabSize - columns[size_t(i)] % tabSize : view.GetCharCellWidth(c) / cell;
            columns[size_t(i) + 1] = columns[size_t(i)] + width;
        }
        // The display length: tabs to the next tab stop, every other character one column.
        int display = 0;
        for (const QChar c : text)
            display += c == u'\t' ? tabSize - display % tabSize : 1;
        ASSERT_EQ(view.GetLineDisplayLength(0), display);
        for (int k = 0; k < 300; ++k) {
            const int index = k == 0 ? int(text.size()) : int(random() % unsigned(text.size()));
            ASSERT_EQ(view.CharIndexToColumn(0, index), columns[size_t(index)]) << "character " << index;
            const int column = int(random() % unsigned(columns.back() + 1));
            const int expected = int(std::upper_bound(columns.begin() + 1, columns.end(), column) - columns.begin()) - 1;
            ASSERT_EQ(view.ColumnToCharIndex(0, column), std::min(expected, int(text.size()))) << "column " << column;
        }
    };
    check("as loaded");
    int endLine = 0, endChar = 0;
    ASSERT_TRUE(buffer.InsertText(&view, 0, 100, u"\t\u4E01\t", endLine, endChar));
    check("after an insertion near the start");
    ASSERT_TRUE(buffer.DeleteText(&view, 0, 5000, 0, 5003));
    check("after a deletion");
    ASSERT_TRUE(buffer.InsertText(&view, 0, 250001, u"ab\tc", endLine, endChar));
    check("after an insertion far out");
    view.SetTabSize(8);
    check("with another tab size");
}

TEST_F(LongLineTest, CaretSelectionAndMouseWorkAtTheFarEnd)
{
    const int length = 300000;
    load(buffer, {QStringLiteral("first"), codeLine(length) + QStringLiteral("END"), QStringLiteral("last")});
    view.AttachAndRecalcBars(&buffer);
    view.SetTextType(QStringLiteral("c"));
    QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
    QApplication::sendEvent(&view, &focusIn);
    view.SetCursorPos(TextPosition{0, 1});
    view.CaretLineEnd(false);
    const int end = length + 3;
    EXPECT_EQ(view.GetCursorPos(), (TextPosition{end, 1}));
    EXPECT_GT(view.GetFirstColumn(), view.CharIndexToColumn(1, end) - view.GetScreenChars());
    const QRect caret = view.CaretRect();
    EXPECT_TRUE(view.viewport()->rect().contains(caret.center())) << "the caret is on screen";

    // The pointer on the caret's place finds the end of the line.
    EXPECT_EQ(view.PointToTextPos(caret.center() + QPoint(view.GetCharWidth() / 2, 0)), (TextPosition{end, 1}));
    // The last characters are drawn left of the caret.
    const QImage shown = paint();
    // The first line is short: where the caret is, its row shows only the background.
    const QPoint blank(caret.left(), view.GetLineHeight() / 2);
    ASSERT_TRUE(shown.rect().contains(blank));
    const QColor background = shown.pixelColor(blank);
    bool drawn = false;
    for (int x = caret.left() - 3 * view.GetCharWidth(); x < caret.left(); ++x)
        for (int y = caret.top(); y < caret.bottom(); ++y)
            drawn = drawn || shown.pixelColor(x, y) != background;
    EXPECT_TRUE(drawn) << "END left of the caret";

    // Shift+Home (twice: to the first non-blank, then to column 0) selects the whole line, and
    // End brings the view back to its far end; what shows of the line is selected.
    view.CaretLineStart(true);
    view.CaretLineStart(true);
    EXPECT_EQ(view.GetCursorPos(), (TextPosition{0, 1}));
    view.SetCursorPos(TextPosition{end, 1});
    view.EnsureVisible(TextPosition{end, 1});
    const QImage selected = paint();
    const QColor selection(int(colors.GetColor(ColorSelectedBackground) & 0xFF),
                           int((colors.GetColor(ColorSelectedBackground) >> 8) & 0xFF),
                           int((colors.GetColor(ColorSelectedBackground) >> 16) & 0xFF));
    EXPECT_EQ(selected.pixelColor(view.GetMarginWidth() + 1, view.GetLineHeight() + 1), selection);
    QString copied;
    view.GetText(TextPosition{end - 3, 1}, TextPosition{end, 1}, copied);
    EXPECT_EQ(copied, QStringLiteral("END"));
}

TEST_F(LongLineTest, ChangedCharactersFarOutOnADifferenceLineAreMarked)
{
    const int length = 300000;
    load(buffer, {codeLine(length)});
    buffer.SetLineFlag(0, LineFlagDiff, true, false);
    LongLineCompareDocument document;
    document.leftText = buffer.GetLineText(0);
    document.first = 250010;
    document.last = 250013;
    view.SetCompareDocument(&document);
    view.AttachAndRecalcBars(&buffer);
    view.ScrollToChar(view.CharIndexToColumn(0, 250000));
    const QImage image = paint();
    const int cw = view.GetCharWidth();
    // The part of the strip from the first changed character to the last one differs from
    // the same strip with no changed characters.
    document.first = document.last = -1;
    view.viewport()->update();
    const QImage unchanged = paint();
    const int x0 = view.GetMarginWidth() + (view.CharIndexToColumn(0, 250010) - view.GetFirstColumn()) * cw;
    const int x1 = view.GetMarginWidth() + (view.CharIndexToColumn(0, 250014) - view.GetFirstColumn()) * cw;
    const int lh = view.GetLineHeight();
    EXPECT_FALSE(image.copy(x0, 0, x1 - x0, lh) == unchanged.copy(x0, 0, x1 - x0, lh)) << "the changed characters";
    EXPECT_TRUE(image.copy(view.GetMarginWidth(), 0, x0 - view.GetMarginWidth(), lh)
                == unchanged.copy(view.GetMarginWidth(), 0, x0 - view.GetMarginWidth(), lh))
        << "the unchanged characters before them";
    EXPECT_LE(document.asked, 4) << "the bounds are asked once a paint of the line";
}

} // namespace
