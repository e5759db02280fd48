// The arithmetic of drawing a row: lightened colours, status colours, shortened texts and the
// expander box.
#include "zandrel/view/RowDrawing.h"
#include "zandrel/model/TreeItem.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetrics>

#include <gtest/gtest.h>

namespace {

// The three channels are added separately and each stops at 0xFF. A COLORREF keeps red in the
// lowest byte, then green, then blue, so a carry out of red would change green. For the left-only
// colour, green gives 0x9B + 0x40 = 0xDB, while red and blue rise from 0 to 0x40.
TEST(RowDrawing, LightenColorClampsEachChannel)
{
    struct Case {
        COLORREF color, addend, expected;
        const char* why;
    } cases[] = {
        {0x000000, 0x707070, 0x707070, "black lightens to the addend"},
        {0x0000C0, 0x000040, 0x0000FF, "0xC0 + 0x40 is 0xFF, not a carry into green"},
        {0x0000C1, 0x000040, 0x0000FF, "a channel never spills into the next"},
        {0xFF0000, 0x666666, 0xFF6666, "blue stays full, red and green rise"},
        {0x009B00, 0x404040, 0x40DB40, "the default left-only colour"},
        {0xAB123456, 0, 0x123456, "the top byte is 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LightenColor(c.color, c.addend), c.expected) << c.why;
}

TEST(RowDrawing, DilutedColoursDoNotShiftWhenRecomputed)
{
    RowColors colors;
    colors.ComputeDiluted();
    const COLORREF leftOnly = colors.m_crLeftOnlyDiluted;
    EXPECT_EQ(leftOnly, LightenColor(0x9B00, 0x404040));
    // The second call has to start from the base colour again. Lightening the earlier result
    // instead would give 0x40DB40 + 0x404040 = 0x80FF80, and the colour would get paler with each
    // save.
    colors.ComputeDiluted();
    EXPECT_EQ(colors.m_crLeftOnlyDiluted, leftOnly) << "the settings save computes the same colour";
    EXPECT_EQ(colors.m_crSameDiluted, 0x707070u);
    EXPECT_EQ(colors.m_crRightOnlyDiluted, 0xFF6666u);
}

TEST(RowDrawing, TextColourByKindStatusHighlightAndFilter)
{
    RowColors colors;
    // The fields get small, distinct numbers, so the result tells which field was read; a diluted
    // colour is its base number plus ten.
    colors.m_crSame = 1;
    colors.m_crDiff = 2;
    colors.m_crLeftOnly = 3;
    colors.m_crRightOnly = 4;
    colors.m_crSameDiluted = 11;
    colors.m_crLeftOnlyDiluted = 13;
    colors.m_crRightOnlyDiluted = 14;
    // The table holds two rules: a highlighted row takes its highlight colour whether diluted or
    // not, and dilution applies to folders only. A left-only file stays at 3 with diluted set,
    // while a left-only folder goes from 3 to 13.
    struct Case {
        int type, status;
        bool highlighted, diluted;
        COLORREF expected;
    } cases[] = {
        {TREEITEM_FILE, STATUS_FILE_DIFF, false, false, 2},      {TREEITEM_FILE, STATUS_FILE_DIFF, true, false, 0xFF96FF},
        {TREEITEM_FILE, STATUS_FILE_LEFT, false, true, 3},       {TREEITEM_FILE, STATUS_FILE_LEFT, true, false, 0x96FFFF},
        {TREEITEM_FILE, STATUS_FILE_RIGHT, false, false, 4},     {TREEITEM_FILE, STATUS_FILE_RIGHT, true, true, 0xFFFF96},
        {TREEITEM_FILE, STATUS_FILE_SAME, false, true, 1},       {TREEITEM_FILE, STATUS_FILE_SAME, true, false, 0xEEEEEE},
        {TREEITEM_FOLDER, STATUS_DIR_LEFT, false, false, 3},     {TREEITEM_FOLDER, STATUS_DIR_LEFT, false, true, 13},
        {TREEITEM_FOLDER, STATUS_DIR_RIGHT, false, true, 14},    {TREEITEM_FOLDER, STATUS_DIR_RIGHT, true, true, 0xFFFF96},
        {TREEITEM_FOLDER, STATUS_DIR_BOTH, false, false, 1},     {TREEITEM_FOLDER, STATUS_DIR_BOTH, false, true, 11},
        {TREEITEM_FOLDER, STATUS_DIR_BOTH, true, true, 0xEEEEEE},
    };
    struct_TreeItem item;
    for (const Case& c : cases) {
        item.nType = c.type;
        item.nStatus = c.status;
        EXPECT_EQ(RowTextColor(&item, c.highlighted, c.diluted, colors), c.expected)
            << "type " << c.type << " status " << c.status << " highlighted " << c.highlighted << " diluted "
            << c.diluted;
    }
}

TEST(RowDrawing, ShortStringFitsExactlyOrLosesCharacters)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the text widths independent of the screen resolution. The limits
    // below are measured with the same metrics, so they hold even if another font is substituted.
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const QString text = QStringLiteral("a_rather_long_file_name.txt");
    const int width = metrics.horizontalAdvance(text);

    EXPECT_EQ(MakeShortString(metrics, text, width + 2, 2), text) << "text width + margin equal to the width fits";
    const QString cut = MakeShortString(metrics, text, width + 1, 2);
    EXPECT_TRUE(cut.endsWith(QLatin1String("..."))) << "one pixel too narrow";
    // The three dots are taken off to get the kept beginning, which must be shorter than the text
    // and match its start.
    EXPECT_LT(cut.size() - 3, text.size());
    EXPECT_TRUE(text.startsWith(cut.left(cut.size() - 3)));
    EXPECT_LE(metrics.horizontalAdvance(cut) + 2, width + 1) << "the cut text fits";

    EXPECT_EQ(MakeShortString(metrics, QString(), 0, 6), QString()) << "an empty text stays empty";
    EXPECT_EQ(MakeShortString(metrics, text, 1, 6), QStringLiteral("a...")) << "nothing fits: one character";
    // The dots are added even though the only character is kept: at least one character remains,
    // and a text that does not fit is always marked.
    EXPECT_EQ(MakeShortString(metrics, QStringLiteral("W"), 1, 6), QStringLiteral("W..."));
}

// At every width the cut keeps the longest beginning that fits with "..." and the margin.
TEST(RowDrawing, ShortStringKeepsTheLongestBeginningThatFits)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    const int dots = metrics.horizontalAdvance(QStringLiteral("..."));
    for (const QString& text : {QStringLiteral("/home/someone/projects/a rather long folder/and its file.txt"),
                                QStringLiteral("WWiiWWiiMMll..,,"), QStringLiteral("ab")}) {
        const int full = metrics.horizontalAdvance(text);
        // The text fits from full + 4 on, so a range from 0 to full + 8 covers both sides of that
        // limit as well as widths too small for a single character.
        for (int width = 0; width <= full + 8; ++width) {
            const QString cut = MakeShortString(metrics, text, width, 4);
            if (full + 4 <= width) {
                EXPECT_EQ(cut, text) << width;
                continue;
            }
            // The expected length is found by trying every one. It starts at 1, the least that is
            // kept, and ends before the full length, since the whole text was dealt with above.
            // The search does not stop at the first length that fails, so it does not rely on the
            // width growing with each added character.
            qsizetype longest = 1;
            for (qsizetype length = 1; length < text.size(); ++length)
                if (metrics.horizontalAdvance(text.left(length)) + dots + 4 <= width)
                    longest = length;
            EXPECT_EQ(cut, text.left(longest) + QStringLiteral("...")) << qPrintable(text) << " at " << width;
        }
    }
}

TEST(RowDrawing, ExpanderBoxOfSixteenPixelImages)
{
    const TreeGeometry g{16, 16};
    // A cell at (100, 40), 13 pixels high, indent 2: connector x 100 + 32 - 8 = 124, middle
    // y 40 + (13 - 16) / 2 + 8 = 47 (the division truncates toward zero, as C's does).
    EXPECT_EQ(g.LevelX(100, 2), 124);
    EXPECT_EQ(g.MiddleY(40, 13), 47);
    const QRect box = g.ExpanderBox(100, 40, 13, 2);
    EXPECT_EQ(box, QRect(119, 42, 11, 11)) << "11 x 11, centred on the connector";
    EXPECT_TRUE(HitExpanderBox(box, QPoint(119, 42)));
    // The box starts at 124 - 5 = 119 and 47 - 5 = 42. With 11 pixels each way its last pixel is
    // at 129 and 52, which still counts as a hit.
    EXPECT_TRUE(HitExpanderBox(box, QPoint(129, 52)));
    EXPECT_FALSE(HitExpanderBox(box, QPoint(130, 47))) << "the right edge is outside";
    EXPECT_FALSE(HitExpanderBox(box, QPoint(124, 53))) << "the bottom edge is outside";
    // Half an image height below the middle line: 47 + 8 = 55.
    EXPECT_EQ(g.ImageBottomY(40, 13), 55);
}

} // namespace
