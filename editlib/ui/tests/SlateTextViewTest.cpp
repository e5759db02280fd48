// The text view's model and drawing: cookie and length caches across edits, tab expansion and
// columns, the tab-size fallback, margin icons, difference colouring, and a grab of the view.
#include "editlib/buffer/CompareDocumentLink.h"
#include "editlib/ui/SlateTextView.h"
#include "editlib/ui/tests/CountingView.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <QtCore/QProcessEnvironment>
#include <QtGui/QImage>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

namespace {

using slatetest::load;

/// Fills the buffer with lines joined by CR LF (the last one without).
/// The cookies of every line computed from line 0 with the type's parser, apart from the view.
std::vector<quint32> cookiesFromScratch(const CSlateTextBuffer& buffer, const STextTypeInfo* type)
{
    std::vector<quint32> cookies;
    std::vector<TextColorBlock> blocks;
    quint32 cookie = 0;
    for (int line = 0; line < buffer.GetLineCount(); ++line) {
        const int length = buffer.GetLineLength(line);
        // The parser gets a bare pointer to the blocks, so the room must be made for this line's
        // length beforehand. Assigning also clears what the previous line left behind.
        blocks.assign(LineParserBlockCapacity(length), TextColorBlock{});
        int count = 1;
        // The cookie returned for one line is the input for the next, so entry n holds the state
        // at the end of line n. This is the same meaning GetLineCookie is compared under.
        cookie = type->parseLine(cookie, buffer.GetLineChars(line), length, blocks.data(), count);
        cookies.push_back(cookie);
    }
    return cookies;
}

/// C text with block comments that open above and close below one another.
QStringList commentedCode(int lines)
{
    QStringList text;
    for (int i = 0; i < lines; ++i) {
        switch (i % 10) {
        case 0: text << QStringLiteral("/* block comment %1").arg(i); break;
        case 3: text << QStringLiteral("   still comment */ int x%1 = %1;").arg(i); break;
        case 5: text << QStringLiteral("\tchar* s = \"text %1\"; // line comment").arg(i); break;
        case 7: text << QStringLiteral("#define NAME%1 \\").arg(i); break;
        default: text << QStringLiteral("\tcall(%1);\t/* short */").arg(i); break;
        }
    }
    return text;
}

// Gives each test a shown view of a fixed size with its own colours and a buffer that is not
// attached yet. Tests load the buffer first, attach the view, then choose a text type.
class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.SetColorTable(&colors);
        view.resize(480, 320);
        // Qt delivers the resize event of a hidden widget when it is shown, so without this the
        // viewport and scroll bars would not have their final size when a test asks for screen
        // lines.
        view.show();
    }
    /// Draws what the view shows now.
    QImage paint() { return view.viewport()->grab().toImage(); }

    // The view detaches from its buffer when it goes: what it points to is made first and
    // destroyed last.
    SyntaxColors colors;
    CSlateTextBuffer buffer;
    CountingView view;
};

// ---- cookies ----

struct EditCase {
    const char* why;
    int startLine, startChar;
    int endLine, endChar;   ///< a deletion when endLine >= 0, else an insertion of text
    const char16_t* text;
};

TEST_F(TextViewTest, CookieCacheMatchesAFreshParseAfterEditsAboveTheScreen)
{
    const EditCase cases[] = {
        {"a comment opened above runs through the screen", 12, 0, -1, 0, u"/*"},
        {"a comment closed above ends before the screen", 20, 0, -1, 0, u"*/"},
        {"the closing of a comment removed above", 13, 17, 13, 19, nullptr},
        {"lines with an open comment inserted above", 25, 0, -1, 0, u"x;\r\n/* open\r\nstill\r\n"},
        {"lines removed across a comment opener", 29, 0, 32, 0, nullptr},
        {"a line comment continued by a backslash", 46, 0, -1, 0, u"// \\"},
    };
    for (const EditCase& edit : cases) {
        SCOPED_TRACE(edit.why);
        load(buffer, commentedCode(300));
        view.AttachAndRecalcBars(&buffer);
        ASSERT_TRUE(view.SetTextType(QStringLiteral("c")));
        view.ScrollToLine(60);
        paint();
        // Makes sure the cache already reaches past the edit. With an empty cache the comparison
        // below would pass even if edits never dropped a cookie.
        ASSERT_GT(view.KnownCookieCount(), 60);
        int endLine = 0, endChar = 0;
        if (edit.endLine >= 0) {
            ASSERT_TRUE(buffer.DeleteText(&view, edit.startLine, edit.startChar, edit.endLine, edit.endChar));
        } else {
            ASSERT_TRUE(buffer.InsertText(&view, edit.startLine, edit.startChar, QStringView(edit.text), endLine, endChar));
        }
        // Painting after the edit lets the view fill its cache again by its normal route before
        // the cookies are asked for one by one.
        paint();
        const std::vector<quint32> expected = cookiesFromScratch(buffer, view.CurrentTextType());
        // Must hold before the loop, which uses the view's line numbers as indexes into expected.
        ASSERT_EQ(int(expected.size()), view.GetLineCount());
        int nonZero = 0;
        for (int line = 0; line < view.GetLineCount(); ++line) {
            ASSERT_EQ(view.GetLineCookie(line), expected[line]) << "line " << line;
            // Counts the lines that end with some state. If there were none, a view that returned
            // 0 for each line would pass.
            nonZero += expected[line] != 0;
        }
        EXPECT_GT(nonZero, 0) << "the fixture must carry state across lines";
    }
}

TEST_F(TextViewTest, RepaintsParseOnlyWhatChangedNotFromTheTop)
{
    load(buffer, commentedCode(3000));
    view.AttachAndRecalcBars(&buffer);
    view.SetTextType(QStringLiteral("c"));
    const int screen = view.GetScreenLines() + 1;   // a partly visible last line is drawn too

    view.ScrollToLine(2000);
    paint();
    EXPECT_GE(view.parsed, 2000) << "the first paint in the middle computes the cookies above once";

    view.parsed = 0;
    paint();
    EXPECT_LE(view.parsed, screen) << "a second paint parses the drawn lines only";

    int endLine = 0, endChar = 0;
    buffer.InsertText(&view, 1990, 0, u"/*", endLine, endChar);
    // Cleared after the insertion, so what is counted is the work of the repaint.
    view.parsed = 0;
    paint();
    EXPECT_LE(view.parsed, 10 + screen) << "an edit ten lines above re-parses from there";
    EXPECT_GE(view.parsed, 10);
}

TEST_F(TextViewTest, CookiesStartFreshWhenTheTextTypeChanges)
{
    load(buffer, {QStringLiteral("/* open"), QStringLiteral("still"), QStringLiteral("x")});
    view.AttachToBuffer(&buffer);
    EXPECT_EQ(view.GetLineCookie(1), 0u) << "plain text carries no state";
    view.SetTextType(QStringLiteral("cpp"));
    EXPECT_EQ(view.GetLineCookie(1), cookiesFromScratch(buffer, view.CurrentTextType())[1]);
    // Without this the comparison before it could pass with 0 on both sides.
    EXPECT_NE(view.GetLineCookie(1), 0u);
}

// ---- expansion, columns and lengths ----

struct ExpandCase {
    const char* why;
    const char16_t* chars;
    int tabSize;
    bool whitespace, eols, distinguish;
    // The range is given in characters, startColumn in display columns. It moves the tab stops but
    // is not part of the result: a tab at column 2 with size 4 gives two blanks, and with the "x"
    // after it the answer is 3, not 5.
    int first, count, startColumn;
    const char16_t* expected;
    int columns;
};

TEST_F(TextViewTest, ExpandsTabsWhiteSpaceAndLineEnds)
{
    // Covers tabs, visible blanks and line ends. With tab size 4 the tab in "a\tb" starts at
    // column 1 and fills three columns, so "b" stands at 4 and the width is 5. A CR LF pair gives
    // one glyph unless the two are told apart. The case that starts at the LF expects nothing, so
    // the function has to look at the CR before its range to know that the pair was already shown.
    const ExpandCase cases[] = {
        {"tab to the next stop", u"a\tb", 4, false, false, false, 0, 3, 0, u"a   b", 5},
        {"tab at column 3 takes one column", u"abc\t", 4, true, false, false, 0, 4, 0, u"abc\u00BB", 4},
        {"visible tab is the glyph and spaces", u"\tx", 8, true, false, false, 0, 2, 0, u"\u00BB       x", 9},
        {"tab counted from the start column", u"\tx", 4, false, false, false, 0, 2, 2, u"  x", 3},
        {"visible space", u"a b", 4, true, false, false, 0, 3, 0, u"a\u00B7b", 3},
        {"CR LF is one line-end glyph", u"x\r\n", 4, false, true, false, 0, 3, 0, u"x\u00A4", 2},
        {"CR and LF told apart", u"x\r\n", 4, false, true, true, 0, 3, 0, u"x\u00A7\u00B6", 3},
        {"a lone LF", u"x\n", 4, false, true, false, 0, 2, 0, u"x\u00A4", 2},
        {"line ends hidden", u"x\r\n", 4, true, false, false, 0, 3, 0, u"x", 1},
        {"LF after a CR before the range", u"x\r\n", 4, false, true, false, 2, 1, 2, u"", 0},
        {"a wide character takes two columns", u"\u4E01a", 4, false, false, false, 0, 2, 0, u"\u4E01a", 3},
        {"tab size 0 falls back to 4", u"\tx", 0, false, false, false, 0, 2, 0, u"    x", 5},
    };
    // The buffer's own text plays no part here: the characters are passed in directly, and the
    // buffer supplies the tab size.
    load(buffer, {QString()});
    view.AttachToBuffer(&buffer);
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(c.why);
        buffer.SetTabSize(c.tabSize);
        view.SetShowWhitespace(c.whitespace);
        view.SetShowEols(c.eols, c.distinguish);
        QString out;
        EXPECT_EQ(view.ExpandForDisplay(c.chars, c.first, c.count, out, c.startColumn), c.columns);
        EXPECT_EQ(out, QString::fromUtf16(c.expected));
    }
}

TEST_F(TextViewTest, CharacterIndexToDisplayColumn)
{
    struct Case {
        int tabSize;
        int index;
        int column;
    };
    // With tab size 4, "\tab\tc" has "a" at column 4 and "b" at 5; the second tab runs from 6 to
    // 8, "c" is at 8 and the end at 9. Index 99 lies past the end and is held at 9. With size 2
    // the second tab starts exactly on a stop at column 4 and still advances, to 6.
    const Case cases[] = {{4, 0, 0}, {4, 1, 4}, {4, 2, 5}, {4, 3, 6}, {4, 4, 8}, {4, 5, 9}, {4, 99, 9},
                          {8, 1, 8}, {8, 4, 16}, {2, 3, 4}, {2, 4, 6}};
    load(buffer, {QStringLiteral("\tab\tc")});
    view.AttachToBuffer(&buffer);
    for (const Case& c : cases) {
        view.SetTabSize(c.tabSize);
        EXPECT_EQ(view.CharIndexToColumn(0, c.index), c.column) << "tab size " << c.tabSize << " index " << c.index;
    }
}

TEST_F(TextViewTest, DisplayLengthsFollowTabSizeAndEdits)
{
    load(buffer, {QString(), QStringLiteral("abc"), QStringLiteral("\t"), QStringLiteral("a\tb"),
                  QStringLiteral("ab\t\tc"), QStringLiteral("    x")});
    view.AttachAndRecalcBars(&buffer);
    // Reads the lengths anew through the view on each call, so the same helper shows the state
    // after each change.
    const auto lengths = [&] {
        std::vector<int> result;
        for (int line = 0; line < view.GetLineCount(); ++line)
            result.push_back(view.GetLineDisplayLength(line));
        return result;
    };
    // In "ab\t\tc" the first tab goes from column 2 to 4, the second from 4 to 8, and "c" makes 9.
    // The stored lengths depend on the tab size, so with size 8 the same line becomes 17.
    EXPECT_EQ(lengths(), (std::vector<int>{0, 3, 4, 5, 9, 5}));
    EXPECT_EQ(view.GetMaxLineLength(), 9);

    view.SetTabSize(8);
    EXPECT_EQ(lengths(), (std::vector<int>{0, 3, 8, 9, 17, 5}));
    EXPECT_EQ(view.GetMaxLineLength(), 17);

    int endLine = 0, endChar = 0;
    buffer.InsertText(&view, 1, 0, u"\t", endLine, endChar);
    EXPECT_EQ(lengths(), (std::vector<int>{0, 11, 8, 9, 17, 5})) << "one line edited";
    buffer.InsertText(&view, 0, 0, u"\t\t\t\r\n", endLine, endChar);
    EXPECT_EQ(lengths(), (std::vector<int>{24, 0, 11, 8, 9, 17, 5})) << "a line inserted above the others";
    EXPECT_EQ(view.GetMaxLineLength(), 24);
    buffer.DeleteText(&view, 0, 0, 3, 0);
    EXPECT_EQ(lengths(), (std::vector<int>{8, 9, 17, 5})) << "lines removed";
    EXPECT_EQ(view.GetMaxLineLength(), 17);
}

/// A buffer whose tab size was stored without the range check (as a derived buffer could).
class RawTabSizeBuffer : public CSlateTextBuffer {
public:
    // Writes the inherited field directly, going round the fallback in SetTabSize, so the test can
    // check that the view guards itself against a bad value too.
    void StoreRawTabSize(int size) { m_tabSize = size; }
};

TEST_F(TextViewTest, TabSizeOutOfRangeFallsBackToTheDefault)
{
    struct Case {
        int stored;
        int effective;
    };
    // Sizes from 1 to 64 are kept and the others become 4. The pairs 0 and 1, and 64 and 65, mark
    // the two limits.
    const Case cases[] = {{0, 4}, {-1, 4}, {65, 4}, {1 << 20, 4}, {1, 1}, {2, 2}, {8, 8}, {64, 64}};
    RawTabSizeBuffer raw;
    load(raw, {QStringLiteral("\ta\tb"), QStringLiteral("x\t")});
    view.AttachAndRecalcBars(&raw);
    view.SetShowWhitespace(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        raw.SetTabSize(c.stored);
        EXPECT_EQ(raw.GetTabSize(), c.effective) << "the buffer's setter";
        // 3 is not among the expected sizes, so the next check can pass only if the view's setter
        // really changed the buffer's value.
        raw.SetTabSize(3);
        view.SetTabSize(c.stored);
        EXPECT_EQ(raw.GetTabSize(), c.effective) << "the view's setter";

        raw.StoreRawTabSize(c.stored);
        // The raw store writes the field and does nothing else, so the view is attached again
        // before it is asked for lengths measured with the new size.
        view.AttachAndRecalcBars(&raw);
        EXPECT_EQ(view.GetTabSize(), c.effective) << "a raw stored size";
        // For "\ta\tb" and size 4: the tab ends at 4, "a" at 5, the next tab at 8 and "b" at 9,
        // which is 2 * 4 + 1. Size 1 needs its own value, because "a" alone fills a whole tab stop
        // and the four characters take four columns.
        EXPECT_EQ(view.GetLineDisplayLength(0), c.effective == 1 ? 4 : 2 * c.effective + 1)
            << "tab, a, tab to the next stop, b";
        // The column after the tab in "x\t". With size 1 the "x" takes column 0 and the tab column
        // 1, which gives 2.
        EXPECT_EQ(view.CharIndexToColumn(1, 2), c.effective == 1 ? 2 : c.effective);
        QString out;
        EXPECT_EQ(view.ExpandForDisplay(u"\t", 0, 1, out, 0), c.effective);
        EXPECT_FALSE(paint().isNull()) << "drawing divides by the tab size";
    }
    view.AttachToBuffer(&buffer);   // raw goes before the view
}

// ---- colours, margin, difference lines ----

TEST_F(TextViewTest, MarginIconOfLineFlags)
{
    struct Case {
        quint32 flags;
        int icon;
    };
    // The combined flags fix the order of precedence: a colour mark wins over a bookmark, and a
    // numbered bookmark over the plain one. A numbered bookmark shifted by n has icon n + 2, so 3
    // gives 5 and 9 gives 11; unshifted it has icon 12 instead, because 2 belongs to another flag.
    // Flags without an icon give -1.
    const Case cases[] = {
        {0, -1},
        {LineFlagColourMark1 | LineFlagBookmark, 0},
        {LineFlagColourMark2, 1},
        {0x40000, 2},
        {LineFlagNumberedBookmark << 3 | LineFlagBookmark, 5},
        {LineFlagNumberedBookmark << 9, 11},
        {LineFlagNumberedBookmark, 12},
        {LineFlagBookmark, 13},
        {LineFlagColourMark3, 14},
        {LineFlagDiff | LineFlagGhost, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSlateTextView::MarginIconOfFlags(c.flags), c.icon) << std::hex << c.flags;
}

TEST_F(TextViewTest, ColourLookupClearsTheTopBitAndRejectsOutOfRange)
{
    colors.SetColor(ColorKeyword, 0x123456);
    EXPECT_EQ(view.GetColor(ColorKeyword), 0x123456u);
    // An index may arrive with its top bit set, which makes it negative as an int. The bit has to
    // be cleared before the range check, or this index would be refused.
    EXPECT_EQ(view.GetColor(int(0x80000000u | ColorKeyword)), 0x123456u);
    EXPECT_TRUE(view.GetBold(int(0x80000000u | ColorKeyword)));
    EXPECT_THROW(view.GetColor(ColorIndexCount), std::invalid_argument);
    // The mask turns -5 into 0x7FFFFFFB. Its top bit is already clear, so clearing that bit cannot
    // bring it into range and it must throw.
    EXPECT_THROW(view.GetBold(-5 & 0x7FFFFFFF), std::invalid_argument);
    // Without a table the lookups still answer, with colour 0 and not bold, so painting needs no
    // check of its own.
    view.SetColorTable(nullptr);
    EXPECT_EQ(view.GetColor(ColorKeyword), 0u);
    EXPECT_FALSE(view.GetBold(ColorKeyword));
}

// The view is never attached here. It must then answer like a buffer with a single empty line,
// including a valid pointer to a terminating zero, so that drawing and length code can run without
// asking whether a buffer exists.
TEST_F(TextViewTest, WithoutABufferTheViewShowsAnEmptyText)
{
    EXPECT_EQ(view.GetLineCount(), 1);
    EXPECT_EQ(view.GetLineLength(0), 0);
    EXPECT_EQ(view.GetFullLineLength(0), 0);
    EXPECT_EQ(view.GetLineFlags(0), 0u);
    ASSERT_NE(view.GetLineChars(0), nullptr);
    EXPECT_EQ(view.GetLineChars(0)[0], u'\0');
    EXPECT_EQ(view.GetTabSize(), 4);
    EXPECT_EQ(view.GetLineCookie(0), 0u);
    EXPECT_FALSE(paint().isNull());
}

TEST_F(TextViewTest, WideCharactersTakeTwoCells)
{
    const int cell = view.GetCharWidth();
    EXPECT_EQ(view.GetCharCellWidth(u'\u4E01'), 2 * cell);
    EXPECT_EQ(view.GetCharCellWidth(u'\uAC00'), 2 * cell) << "Hangul syllable";
    EXPECT_EQ(view.GetCharCellWidth(u'A'), cell);
    // The visible tab is its glyph followed by blanks up to the stop, so the glyph must fit one
    // cell or the text after it would be shifted.
    EXPECT_EQ(view.GetCharCellWidth(WhitespaceGlyphs::kTab), cell);
}

// Answers with whatever the test put in its public fields. Line numbers matter for the current
// difference alone; bounds and left text are the same for whichever line is asked.
class FakeCompareDocument : public ICompareDocumentLink {
public:
    bool HasRightPath() const override { return rightPath; }
    bool IsLineInCurrentDiff(int line) const override { return line == currentLine; }
    void GetCharDiffBounds(int, int& lf, int& ll, int& rf, int& rl) const override
    {
        lf = leftFirst, ll = leftLast, rf = rightFirst, rl = rightLast;
    }
    // The right side gives an empty view. The choice between left and right bounds can therefore
    // be made by comparing the drawn line with the left text.
    QStringView GetLineText(int, bool left) const override { return left ? QStringView(leftText) : QStringView(); }

    bool rightPath = true;
    int currentLine = -1;
    int leftFirst = -1, leftLast = -1, rightFirst = -1, rightLast = -1;
    QString leftText;
};

TEST_F(TextViewTest, DifferenceLinesAreColouredByTheirChangedCharacters)
{
    using Blocks = std::vector<TextColorBlock>;
    const TextColorBlock start{0, ColorNormalText, ColorTextBackground};
    auto block = [](int position, int color) { return TextColorBlock{position, color, ColorTextBackground}; };
    struct Case {
        const char* why;
        QString line;
        QString leftText;
        bool current;
        // In the order left first, left last, right first, right last, as they are copied into the
        // document below. Both ends are inclusive, and -1 in all four stands for no changed
        // characters.
        int bounds[4];
        Blocks expected;
    };
    // Bounds 2 to 3 in "abcdef" start the changed colour at 2 and return to the plain difference
    // colour at 4. Colours 20 and 22 become 21 and 23 in the current difference. "abXdef" is not
    // the left text, so it takes the right bounds 2 to 2. A last position of 7 in "abc" is cut to
    // the length, which puts the closing block at 3.
    const Case cases[] = {
        {"left bounds for the left text", "abcdef", "abcdef", false, {2, 3, 1, 1},
         {start, block(0, 20), block(2, 22), block(4, 20)}},
        {"current difference", "abcdef", "abcdef", true, {2, 3, 1, 1}, {start, block(0, 21), block(2, 23), block(4, 21)}},
        {"right bounds for other text", "abXdef", "abcdef", false, {0, 0, 2, 2},
         {start, block(0, 20), block(2, 22), block(3, 20)}},
        {"change to the end of the line", "abc", "abc", false, {1, 7, 0, 0}, {start, block(0, 20), block(1, 22), block(3, 20)}},
        {"only the line end differs", "abc", "abc", false, {-1, -1, -1, -1}, {start, block(0, 20)}},
    };
    FakeCompareDocument document;
    view.SetCompareDocument(&document);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        load(buffer, {QStringLiteral("/*"), c.line});
        buffer.SetLineFlag(1, LineFlagDiff, true, false);
        view.AttachToBuffer(&buffer);
        view.SetTextType(QStringLiteral("c"));
        document.leftText = c.leftText;
        document.currentLine = c.current ? 1 : -1;
        document.leftFirst = c.bounds[0], document.leftLast = c.bounds[1];
        document.rightFirst = c.bounds[2], document.rightLast = c.bounds[3];
        Blocks blocks;
        // The parser is not run on a difference line, so the state that came in must go out
        // unchanged for the lines below to keep their colours.
        EXPECT_EQ(view.ColorLine(0x4, 1, blocks), 0x4u) << "the cookie passes through";
        EXPECT_EQ(blocks, c.expected);
    }

    load(buffer, {QString(), QStringLiteral("x")});
    buffer.SetLineFlag(0, LineFlagDiff, true, false);
    view.AttachToBuffer(&buffer);
    Blocks blocks;
    // 0x5 is 0x4 and 0x1 together; just the 0x4 may survive the empty line.
    EXPECT_EQ(view.ColorLine(0x5, 0, blocks), 0x4u) << "an empty difference line keeps only an open block comment";
    EXPECT_EQ(blocks, Blocks{start});

    // Now the document has no right file to compare with. The line still has its difference flag,
    // but it must be coloured as ordinary code.
    document.rightPath = false;
    view.SetTextType(QStringLiteral("c"));
    load(buffer, {QStringLiteral("int x;")});
    buffer.SetLineFlag(0, LineFlagDiff, true, false);
    view.AttachToBuffer(&buffer);
    view.ColorLine(0, 0, blocks);
    // Looks for the keyword block anywhere in the list, so the test does not depend on what other
    // blocks the parser makes.
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), block(0, ColorKeyword)), blocks.end())
        << "without a right file the parser colours the line";
}

// ---- drawing ----

QColor colorOf(COLORREF color)
{
    // A COLORREF keeps red in its lowest byte and blue in its third, the reverse of the usual
    // hexadecimal notation. 0xC0FFFF is therefore red 255, green 255, blue 192, a pale yellow.
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

/// True when some pixel of the rectangle satisfies test.
template <typename Test>
bool anyPixel(const QImage& image, const QRect& rect, Test test)
{
    // bottom() and right() of a QRect are the last row and column inside it, hence the <=. The
    // rectangle should lie within the image, as pixelColor gives an invalid colour outside it.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (test(image.pixelColor(x, y)))
                return true;
    return false;
}

TEST_F(TextViewTest, GrabShowsColouredCodeSelectionLineColourAndTabs)
{
    const QStringList code = {
        QStringLiteral("#include <stdio.h>"),
        QStringLiteral("/* counts the lines */"),
        QStringLiteral("int main(void)"),
        QStringLiteral("{"),
        QStringLiteral("\tint count = 42;\t// tabs shown"),
        QStringLiteral("\treturn printf(\"%d\\n\", count);"),
        QStringLiteral("}"),
        QStringLiteral("\tx = add(1);\t/* end */"),
    };
    load(buffer, code);
    buffer.SetLineFlag(5, LineFlagColourMark1, true, false);
    buffer.SetLineFlag(2, LineFlagBookmark, true, false);
    constexpr COLORREF kBackground = 0xC0FFFF;
    // A background of its own lets the checks tell the empty area beyond the text from the
    // background behind the characters.
    colors.SetColor(ColorBackground, kBackground);
    view.AttachAndRecalcBars(&buffer);
    view.SetTextType(QStringLiteral("c"));
    view.SetShowWhitespace(true);
    view.SetSelection(TextPosition{6, 2}, TextPosition{5, 4});

    const QImage image = paint();
    // When the variable names a file, the image is saved there to be looked at. Without it nothing
    // is written, and the checks are the same either way.
    const QString grabPath = QProcessEnvironment::systemEnvironment().value(QStringLiteral("EDITOR_VIEW_GRAB"));
    if (!grabPath.isEmpty())
        image.save(grabPath);

    const int lh = view.GetLineHeight();
    const int cw = view.GetCharWidth();
    const int left = view.GetMarginWidth();
    auto cells = [&](int line, int firstCell, int cellCount) {
        return QRect(left + firstCell * cw, line * lh, cellCount * cw, lh);
    };
    // A glyph pixel of colour c on white lies between white and c: its distance from white
    // points the way c's does, whatever the edge smoothing left of it.
    const auto near = [](COLORREF expected) {
        return [c = colorOf(expected)](const QColor& p) {
            // Dividing by the largest channel leaves the direction without the strength. Green (0,
            // 128, 0) is (255, 127, 255) away from white, or (1, 0.5, 1); a half-blended pixel
            // (128, 192, 128) is (127, 63, 127) away and gives nearly the same, so it matches.
            const int dp[3] = {255 - p.red(), 255 - p.green(), 255 - p.blue()};
            const int dc[3] = {255 - c.red(), 255 - c.green(), 255 - c.blue()};
            const int mp = std::max({dp[0], dp[1], dp[2]});
            const int mc = std::max({dc[0], dc[1], dc[2]});
            // A pixel this close to white has too small a distance to give a reliable direction,
            // and an expected colour of white has none at all. Both count as no match, which also
            // avoids dividing by zero.
            if (mp < 60 || mc == 0)
                return false;
            for (int i = 0; i < 3; ++i) {
                if (std::abs(double(dp[i]) / mp - double(dc[i]) / mc) > 0.2)
                    return false;
            }
            return true;
        };
    };

    EXPECT_TRUE(anyPixel(image, cells(2, 0, 3), near(colors.GetColor(ColorKeyword)))) << "the keyword int";
    EXPECT_TRUE(anyPixel(image, cells(1, 3, 6), near(colors.GetColor(ColorComment)))) << "the comment";
    EXPECT_TRUE(anyPixel(image, cells(0, 0, 8), near(colors.GetColor(ColorPreprocessor)))) << "#include";
    // The tab takes cells 0 to 3 and "x = " cells 4 to 7, so the name "add" is drawn in cells 8 to
    // 10.
    EXPECT_TRUE(anyPixel(image, cells(7, 8, 3), near(colors.GetColor(ColorFunctionName)))) << "add(";

    // Line 3 ("{") lies wholly in the selection: its character cell and the cell after it.
    const QColor selected = colorOf(colors.GetColor(ColorSelectedBackground));
    EXPECT_EQ(image.pixelColor(cells(3, 1, 1).center()), selected) << "the line-end cell of a selected line";
    EXPECT_EQ(image.pixelColor(cells(3, 3, 1).center()), colorOf(kBackground)) << "right of it";
    // The corner of the cell is tested, not its centre, because a stroke of the letter may run
    // through the centre and hide the background.
    EXPECT_EQ(image.pixelColor(cells(2, 6, 1).topLeft()), selected) << "selection start";
    EXPECT_EQ(image.pixelColor(cells(2, 5, 1).topLeft()), colorOf(colors.GetColor(ColorTextBackground)));

    // Line 5 has the green line mark: right of its text the line colour fills the line.
    EXPECT_EQ(image.pixelColor(cells(5, 40, 1).center()), colorOf(0x008000));
    EXPECT_EQ(image.pixelColor(cells(6, 40, 1).center()), colorOf(kBackground)) << "an ordinary line";
    EXPECT_EQ(image.pixelColor(QPoint(left + 2, 9 * lh + 1)), colorOf(kBackground)) << "below the last line";

    // Line 7 starts with a tab drawn as a glyph in its first cell and blanks in the next three.
    const QColor textBackground = colorOf(colors.GetColor(ColorTextBackground));
    EXPECT_TRUE(anyPixel(image, cells(7, 0, 1), [&](const QColor& p) { return p != textBackground; }));
    EXPECT_FALSE(anyPixel(image, cells(7, 1, 3), [&](const QColor& p) { return p != textBackground; }));

    // The margin: its colour, the white strip on its right and the bookmark icon on line 2.
    EXPECT_EQ(image.pixelColor(1, 0), colorOf(colors.GetColor(ColorSelectionMargin)));
    EXPECT_EQ(image.pixelColor(left - 1, 0), QColor(Qt::white));
    EXPECT_TRUE(anyPixel(image, QRect(0, 2 * lh, 12, lh), [&](const QColor& p) {
        return p != colorOf(colors.GetColor(ColorSelectionMargin)) && p != QColor(Qt::white);
    })) << "bookmark icon";
}

TEST_F(TextViewTest, WithoutTheMarginTextStartsOnePixelIn)
{
    load(buffer, {QStringLiteral("abc")});
    view.AttachAndRecalcBars(&buffer);
    view.SetSelectionMargin(false);
    EXPECT_EQ(view.GetMarginWidth(), 1);
    const QImage image = paint();
    EXPECT_EQ(image.pixelColor(0, 0), colorOf(colors.GetColor(ColorTextBackground)));
    const int cw = view.GetCharWidth();
    const QColor text = colorOf(colors.GetColor(ColorNormalText));
    EXPECT_TRUE(anyPixel(image, QRect(1, 0, cw, view.GetLineHeight()), [&](const QColor& p) {
        // Also needs the text colour to be dark, since a light one would make the search for dark
        // pixels meaningless.
        return p.lightness() < 128 && text.lightness() < 128;
    }));
}

} // namespace

namespace {

TEST_F(TextViewTest, BoldAndItalicOnlyForLucidaFaces)
{
    struct Case {
        const char* face;
        bool styled;
    };
    // The second face shows that letter case does not matter, the last one that the blank after
    // "Lucida" does.
    const Case cases[] = {{"Lucida Console", true}, {"lucida sans typewriter", true}, {"DejaVu Sans Mono", false},
                          {"LucidaConsole", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        SlateLogFont font;
        font.faceName = QString::fromLatin1(c.face);
        view.SetFont(font);
        // GetFont takes italic first and bold second. Each style is asked for alone, so a mix-up
        // of the two would show.
        EXPECT_EQ(view.GetFont(false, true).weight(), c.styled ? QFont::Bold : QFont::Normal);
        EXPECT_EQ(view.GetFont(true, false).italic(), c.styled);
        EXPECT_EQ(view.GetFont(false, false).weight(), QFont::Normal);
        EXPECT_LT(view.GetLogFont().height, 0) << "height 0 becomes a pixel height";
        EXPECT_GE(view.GetCharWidth(), 1);
    }
}

TEST_F(TextViewTest, ScrollBarsAndHorizontalOffset)
{
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("line %1").arg(i);
    // Eight letters and 100 more give 108 columns, the longest line by far, so this line sets the
    // horizontal range.
    lines[50] = QStringLiteral("abcdefgh") + QString(100, u'x');
    load(buffer, lines);
    view.AttachAndRecalcBars(&buffer);
    paint();
    // The last scroll position has the last line at the bottom of the screen, not at the top.
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 100 - view.GetScreenLines());
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 108 + 1 - view.GetScreenChars()) << "room for the caret after the end";

    // Scrolled right by two columns, the selected "c" of line 50 is drawn in the first cell.
    view.ScrollToLine(50);
    view.SetSelection(TextPosition{2, 50}, TextPosition{3, 50});
    // Columns 0 and 1 move out to the left, so column 2, the selected "c", lands in cell 0 and
    // column 3 in cell 1. The pixels are taken one in from the corner of each cell.
    view.horizontalScrollBar()->setValue(2);
    EXPECT_EQ(view.GetFirstColumn(), 2);
    const QImage image = paint();
    const int lh = view.GetLineHeight();
    const int cw = view.GetCharWidth();
    const QColor selected = colorOf(colors.GetColor(ColorSelectedBackground));
    EXPECT_EQ(image.pixelColor(view.GetMarginWidth() + 1, 1), selected);
    EXPECT_NE(image.pixelColor(view.GetMarginWidth() + cw + 1, 1), selected);
    EXPECT_NE(image.pixelColor(view.GetMarginWidth() + 1, lh + 1), selected) << "the next line";
}

TEST_F(TextViewTest, EditsMoveTheSelectionAndTheTopLine)
{
    load(buffer, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four")});
    view.AttachAndRecalcBars(&buffer);
    // Two lines on screen, so that line 2 can be the top line of four.
    view.resize(480, 2 * view.GetLineHeight() + view.height() - view.viewport()->height());
    view.SetSelection(TextPosition{1, 2}, TextPosition{3, 3});
    view.ScrollToLine(2);
    ASSERT_EQ(view.GetTopLine(), 2);
    int endLine = 0, endChar = 0;
    buffer.InsertText(&view, 0, 0, u"new\r\nlines\r\n", endLine, endChar);
    TextPosition from, to;
    view.GetSelection(from, to);
    EXPECT_EQ(from, (TextPosition{1, 4}));
    EXPECT_EQ(to, (TextPosition{3, 5}));
    EXPECT_EQ(view.GetTopLine(), 4);
    buffer.DeleteText(&view, 4, 0, 5, 2);
    view.GetSelection(from, to);
    EXPECT_EQ(from, (TextPosition{0, 4}));
    EXPECT_EQ(to, (TextPosition{1, 4}));
}

} // namespace

namespace {

/// Cookies computed from line 0 without blocks (the cookie-only form of the parser contract).
std::vector<quint32> cookiesWithoutBlocks(const CSlateTextBuffer& buffer, const STextTypeInfo* type)
{
    std::vector<quint32> cookies;
    quint32 cookie = 0;
    for (int line = 0; line < buffer.GetLineCount(); ++line) {
        // The null pointer asks the parser for the cookie without recording any colours. The count
        // is still passed, since the parser takes it by reference.
        int count = 1;
        cookie = type->parseLine(cookie, buffer.GetLineChars(line), buffer.GetLineLength(line), nullptr, count);
        cookies.push_back(cookie);
    }
    return cookies;
}

// The cache computes the lines above the screen and drawing stores the drawn ones: both must
// give the cookies the drawn colours come from, for the markup parsers too, which follow tags
// and quoted values only while they make blocks.
TEST_F(TextViewTest, CachedCookiesAgreeWithDrawnOnesForEveryKindOfParser)
{
    QStringList markup;
    for (int i = 0; i < 60; ++i) {
        // Three lines per turn, 180 in all. The quoted value opened on the first closes on the
        // second, and the comment opened on the second closes on the third, so there is state to
        // carry across both line ends.
        markup << QStringLiteral("<p class=\"a%1").arg(i) << QStringLiteral("   b\">text &amp; <!-- c")
               << QStringLiteral("--> <b>%1</b>").arg(i);
    }
    const struct {
        const char* extension;
        QStringList lines;
    } cases[] = {{"c", commentedCode(180)}, {"html", markup}, {"xml", markup}, {"php", markup}};
    bool blocklessDiffers = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        load(buffer, c.lines);
        view.AttachAndRecalcBars(&buffer);
        ASSERT_TRUE(view.SetTextType(QString::fromLatin1(c.extension)));
        // Jumps down, back up and down again, so that the cache holds a mix of cookies computed
        // for lines above the screen and cookies stored while drawing, and some lines get both.
        for (const int top : {0, 100, 40, 150}) {
            view.ScrollToLine(top);
            paint();
        }
        const std::vector<quint32> expected = cookiesFromScratch(buffer, view.CurrentTextType());
        for (int line = 0; line < view.GetLineCount(); ++line)
            ASSERT_EQ(view.GetLineCookie(line), expected[line]) << "line " << line;
        // Gathered over the four kinds, since one of them is enough. If computing without blocks
        // agreed everywhere, a cache filled that way would pass the comparison above and the test
        // would prove nothing.
        blocklessDiffers |= cookiesWithoutBlocks(buffer, view.CurrentTextType()) != expected;
    }
    EXPECT_TRUE(blocklessDiffers) << "the markup fixture should tell the two ways of computing apart";
}

} // namespace
