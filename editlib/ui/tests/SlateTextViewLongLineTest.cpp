// A line of hundreds of thousands of characters in the text view: what a paint costs is bounded
// by what is shown (counted in characters expanded, characters walked between characters and
// columns, and parses), and what is shown far out on the line is what the same characters show
// at the start of a line; characters and columns map both ways as a walk from the line's start
// maps them, also after edits of the line; the caret, the selection, the mouse and the marks of
// differences inside the line work at its far end.
#include "editlib/buffer/CompareDocumentLink.h"
#include "editlib/ui/SlateTextView.h"
#include "editlib/ui/tests/CountingView.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <random>

namespace {

using slatetest::load;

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
            paint();   // the first paint here may parse the line once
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
