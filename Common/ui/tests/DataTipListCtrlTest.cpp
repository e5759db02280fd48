/*
 * Checks the tips of a list control at two levels. The rules are tested first on plain numbers and
 * strings: where a heading's tip lies, how tip text wraps and how markup is kept literal. The list
 * itself is then built and shown by UndoList and asked for row and heading tips, both directly and
 * through a tool tip event. The tests need a running application, as they use fonts, widgets and
 * events.
 */
#include "Common/ui/DataTipListCtrl.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetrics>
#include <QtGui/QHelpEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

#include <gtest/gtest.h>

namespace {

// A list of three columns and rows whose last column holds long details, shown offscreen.
struct UndoList {
    CDataTipListCtrl list;

    // Columns of 150, 60 and 200 pixels make rows 410 wide: the default list of 600 leaves free
    // space at the right, while one of 300 has to scroll.
    explicit UndoList(int rows = 3, int width = 600)
    {
        EXPECT_EQ(list.InsertColumn(0, QStringLiteral("Last Action"), LVCFMT_LEFT, 150), 0);
        EXPECT_EQ(list.InsertColumn(1, QStringLiteral("# Files"), LVCFMT_RIGHT, 60), 1);
        EXPECT_EQ(list.InsertColumn(2, QStringLiteral("File/Folder(s)"), LVCFMT_LEFT, 200), 2);
        for (int row = 0; row < rows; ++row) {
            list.InsertItem(row, QStringLiteral("Delete %1").arg(row));
            list.SetItemText(row, 1, QString::number(row + 1));
            list.SetItemText(row, 2, QStringLiteral("/home/user/project/file%1.txt and more").arg(row));
        }
        list.resize(width, 200);
        list.show();
        // Lets the pending show and layout work run, so the row rectangles and scroll ranges that
        // the tests read are up to date.
        QCoreApplication::processEvents();
    }

    QPoint rowPoint(int row, int x) const
    {
        const QRect rect = list.visualItemRect(list.topLevelItem(row));
        return QPoint(x, rect.center().y());
    }
};

} // namespace

TEST(DataTipRules, HeadingTipRectangle)
{
    struct Case {
        QRect heading;
        int textWidth;
        int format;
        int visibleLeft, visibleRight;
        QRect expected;
        const char* why;
    };
    // The text keeps 6 pixels from the heading's edge. In the heading at 250, left-aligned text of
    // 50 runs from 256 to 306, past the visible 300, so the tip's left edge moves 8 in: it starts
    // at 258 and is 92 wide. A heading too narrow for its text loses 8 at both ends, 61 - 16 = 45,
    // but one of 24 pixels or less is kept whole, as hardly anything would be left.
    const Case cases[] = {
        {{0, 0, 100, 20}, 50, LVCFMT_LEFT, 0, 300, {}, "fits and is fully visible: no tip"},
        {{-30, 0, 100, 20}, 50, LVCFMT_LEFT, 0, 300, {-30, 0, 92, 20}, "scrolled out at the left: right edge 8 in"},
        {{250, 0, 100, 20}, 50, LVCFMT_LEFT, 0, 300, {258, 0, 92, 20}, "cut at the right: left edge 8 in"},
        {{0, 0, 40, 20}, 50, LVCFMT_LEFT, 0, 300, {8, 0, 24, 20}, "too narrow: both edges 8 in"},
        {{0, 0, 20, 20}, 50, LVCFMT_LEFT, 0, 300, {0, 0, 20, 20}, "a column of 20 pixels: its whole heading"},
        {{0, 0, 24, 20}, 50, LVCFMT_LEFT, 0, 300, {0, 0, 24, 20}, "24 pixels still keeps the whole heading"},
        {{0, 0, 25, 20}, 50, LVCFMT_LEFT, 0, 300, {8, 0, 9, 20}, "25 pixels is narrowed"},
        {{0, 0, 62, 20}, 50, LVCFMT_LEFT, 0, 300, {}, "exactly text width + 12 fits"},
        {{0, 0, 61, 20}, 50, LVCFMT_LEFT, 0, 300, {8, 0, 45, 20}, "one pixel less does not"},
        {{0, 0, 100, 20}, 50, LVCFMT_RIGHT, 0, 300, {}, "right-aligned text 6 pixels from the right edge fits"},
        {{0, 0, 100, 20}, 50, LVCFMT_RIGHT, 0, 90, {8, 0, 92, 20}, "right-aligned text ends at 94, past 90"},
        {{0, 0, 100, 20}, 50, LVCFMT_LEFT, 0, 90, {}, "left-aligned text ends at 56: still readable"},
        {{0, 0, 100, 20}, 50, LVCFMT_CENTER, 30, 300, {0, 0, 92, 20}, "centred text starts at 25, left of 30"},
        {{0, 0, 100, 20}, 50, LVCFMT_CENTER, 20, 300, {}, "centred text from 25 to 75 fits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(HeadingTipRect(c.heading, c.textWidth, c.format, c.visibleLeft, c.visibleRight), c.expected);
    }
}

TEST(DataTipRules, WrapsTipTextAtTheMaximumWidth)
{
    const QFontMetrics metrics(QToolTip::font());
    const QString words = QStringLiteral("Undo delete of ") + QStringLiteral("/home/user/a long folder name/").repeated(12);
    // Has no blank to break at and is wider than one line, so the break has to fall inside the
    // word.
    const QString word = QStringLiteral("x").repeated(400);
    struct Case {
        QString text;
        bool wraps;
        const char* why;
    };
    const Case cases[] = {
        {QStringLiteral("short"), false, "a short text stays one line"},
        {words, true, "a long text breaks at blanks"},
        {word, true, "a word wider than a line is broken inside"},
        {QStringLiteral("first\nsecond"), false, "line breaks of the text are kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString wrapped = WrapTipText(c.text, metrics, kDataTipMaxWidth);
        const QStringList lines = wrapped.split(u'\n');
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), kDataTipMaxWidth) << qPrintable(line);
        // Counts the lines against those the text already had: the two-line text gives 2 against
        // 2, which is no wrapping.
        EXPECT_EQ(lines.size() > c.text.split(u'\n').size(), c.wraps);
        // Nothing is lost: the lines give back the text, a break standing for a blank or for
        // nothing inside a word.
        QString joined = wrapped;
        // A text with blanks is expected to break at them, so each break turns back into a blank;
        // in the 400-letter word a break replaced nothing and is dropped. Neither branch applies
        // to the two-line text, whose own line break must stay.
        if (c.text.contains(u' '))
            joined.replace(u'\n', u' ');
        else if (c.wraps)
            joined.remove(u'\n');
        EXPECT_EQ(joined, c.text);
    }
}

TEST(DataTipRules, TipTextIsShownAsWritten)
{
    EXPECT_EQ(PlainTipText(QStringLiteral("plain text")), QStringLiteral("plain text"));
    // Qt tool tips show text that looks like markup as rich text, so the tags have to come out
    // escaped.
    const QString markup = PlainTipText(QStringLiteral("<b>bold</b> name"));
    EXPECT_TRUE(markup.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;"))) << qPrintable(markup);
}

TEST(DataTipListCtrl, RowTipIsTheLastColumnBeyondTheFirst180Pixels)
{
    UndoList undo;
    CDataTipListCtrl& list = undo.list;
    QRect rowRect;
    EXPECT_EQ(list.OnToolHitTest(undo.rowPoint(1, 100)), -1) << "inside the first 180 pixels";
    EXPECT_EQ(list.OnToolHitTest(undo.rowPoint(1, 179)), -1);
    // The limit is inclusive: x 179 has no tip, x 180 has one.
    EXPECT_EQ(list.OnToolHitTest(undo.rowPoint(1, 180), &rowRect), 2) << "tool id is row + 1";
    EXPECT_EQ(rowRect.top(), list.visualItemRect(list.topLevelItem(1)).top());
    EXPECT_EQ(rowRect.left(), 0) << "the whole row";
    EXPECT_EQ(rowRect.width(), 150 + 60 + 200);
    EXPECT_EQ(list.OnToolHitTest(undo.rowPoint(2, 300)), 3);
    EXPECT_EQ(list.OnToolHitTest(QPoint(300, 150)), -1) << "below the rows";
    // The rows end at x 410, so 500 is inside the list but beside its rows.
    EXPECT_EQ(list.OnToolHitTest(undo.rowPoint(0, 500)), -1) << "right of the last column";

    QString text;
    ASSERT_TRUE(list.OnNeedText(2, text));
    EXPECT_EQ(text, QStringLiteral("/home/user/project/file1.txt and more"));
    EXPECT_FALSE(list.OnNeedText(0, text)) << "tool id 0 is not handled";

    UndoList empty(0);
    EXPECT_EQ(empty.list.OnToolHitTest(QPoint(300, 10)), -1) << "an empty list has no tip";
}

TEST(DataTipListCtrl, ShowsTheRowTipOnAToolTipEvent)
{
    UndoList undo;
    CDataTipListCtrl& list = undo.list;
    const QPoint point = undo.rowPoint(0, 250);
    QHelpEvent event(QEvent::ToolTip, point, list.viewport()->mapToGlobal(point));
    // sendEvent delivers before it returns, so the tip can be checked on the next lines without
    // waiting.
    QCoreApplication::sendEvent(list.viewport(), &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("/home/user/project/file0.txt and more"));

    const QPoint dead = undo.rowPoint(0, 50);
    QHelpEvent none(QEvent::ToolTip, dead, list.viewport()->mapToGlobal(dead));
    QCoreApplication::sendEvent(list.viewport(), &none);
    // A new event starts out accepted, so false here means that the list ignored it.
    EXPECT_FALSE(none.isAccepted()) << "no tip in the first 180 pixels";
    // The tip is shared by the whole application, so it is taken down before the next test.
    QToolTip::hideText();
}

TEST(DataTipListCtrl, HeadingTipsFollowColumnWidthsAndScrolling)
{
    UndoList undo(3, 300);
    CDataTipListCtrl& list = undo.list;
    CDialogListCtrlToolTipHeaderCtrl* header = list.GetHeaderCtrl();
    ASSERT_EQ(header->GetTipCount(), 3) << "one tip per inserted column";
    EXPECT_TRUE(header->GetTipRect(0).isEmpty()) << "a heading that fits and is visible has no tip";

    list.setColumnWidth(1, 20);
    EXPECT_EQ(header->GetTipRect(1), QRect(header->sectionViewportPosition(1), 0, 20, header->viewport()->height()))
        << "a column of 20 pixels gets a tip over its whole heading";
    list.setColumnWidth(1, 60);
    EXPECT_TRUE(header->GetTipRect(1).isEmpty()) << "widened again, the tip goes";

    // 150 + 60 + 200 pixels in a 300-pixel list: it scrolls sideways.
    ASSERT_GT(list.horizontalScrollBar()->maximum(), 100);
    list.horizontalScrollBar()->setValue(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionViewportPosition(0), -100);
    // The heading runs from -100 to 50 and its text starts left of 0, so the right edge moves 8
    // in: 150 - 8 = 142. The tip then ends at 42, and the point at x 10 below lies in it.
    const QRect first = header->GetTipRect(0);
    EXPECT_EQ(first, QRect(-100, 0, 142, header->viewport()->height()))
        << "scrolled half out of view: a tip, its right edge 8 pixels in";

    QString text;
    QRect rect;
    ASSERT_TRUE(header->TipAt(QPoint(10, 5), text, rect));
    EXPECT_EQ(text, QStringLiteral("Last Action"));
}
