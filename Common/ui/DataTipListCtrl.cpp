/*
 * Builds two kinds of tips from Qt's ToolTip events: whole headings for cut-off columns, and the
 * last column's text for the row under the mouse. The header keeps one record per column, at the
 * column's index, and works out its rectangle again whenever sizes or scrolling change. A row tip
 * keeps no state: the hit test turns the point into an id, the id into text, and the text is
 * wrapped before it is shown. Columns have to be added through the list's InsertColumn, which
 * keeps the header's records in step with them.
 */
#include "Common/ui/DataTipListCtrl.h"

#include "platform/PathEncoding.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QHelpEvent>
#include <QtGui/QTextDocument>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolTip>

#include <algorithm>

// ---- Tip texts -----------------------------------------------------------------------------

namespace {

// The longest start of word (at least one character, never half a surrogate pair) that fits.
qsizetype fittingPrefix(const QString& word, const QFontMetrics& metrics, int maxWidth)
{
    qsizetype n = 1;
    while (n < word.size() && metrics.horizontalAdvance(word.left(n + 1)) <= maxWidth)
        ++n;
    // A cut behind a high surrogate would split a character, so it moves back by one, or forward
    // when the pair starts the word. Returning at least 1 is what lets wrapLine's loop advance.
    if (n < word.size() && word.at(n - 1).isHighSurrogate())
        n = n > 1 ? n - 1 : n + 1;
    return n;
}

// Fills lines greedily and appends at least one entry to out. With room for ten equally wide
// characters, "aaaa bbbb cccc" gives "aaaa bbbb" and "cccc"; the blank at the break is dropped.
void wrapLine(const QString& line, const QFontMetrics& metrics, int maxWidth, QStringList& out)
{
    if (metrics.horizontalAdvance(line) <= maxWidth) {
        out.append(line);
        return;
    }
    QString current;
    // Tells an empty current line from one not begun, so a leading blank, which split turns into
    // an empty first word, is kept.
    bool started = false;
    for (QString word : line.split(u' ')) {
        const QString candidate = started ? current + u' ' + word : word;
        if (metrics.horizontalAdvance(candidate) <= maxWidth) {
            current = candidate;
            started = true;
            continue;
        }
        if (started)
            out.append(current);
        // A single character is kept even when it is wider than the line. The rest of a split word
        // begins the next line, where further words may join it.
        while (word.size() > 1 && metrics.horizontalAdvance(word) > maxWidth) {
            const qsizetype n = fittingPrefix(word, metrics, maxWidth);
            out.append(word.left(n));
            word = word.mid(n);
        }
        current = word;
        started = true;
    }
    out.append(current);
}

} // namespace

QString WrapTipText(const QString& text, const QFontMetrics& metrics, int maxWidth)
{
    QStringList lines;
    // Each existing line is wrapped on its own, and an empty one yields an empty entry, so
    // "a\n\nb" stays three lines.
    for (const QString& line : text.split(u'\n'))
        wrapLine(line, metrics, maxWidth, lines);
    return lines.join(u'\n');
}

QString PlainTipText(const QString& text)
{
    // QToolTip renders text that looks like markup, so only such text is converted; WhiteSpacePre
    // keeps its blanks and line breaks.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

// Places the text 6 pixels from the heading's edge, or centred, and compares its ends with the
// visible range. A left-aligned heading at 0, 100 wide with a text of 60, spans 6 to 66: visible
// up to 50 it gets a tip area from 8 to 100, visible up to 80 it gets none.
QRect HeadingTipRect(const QRect& heading, int textWidth, int format, int visibleLeft, int visibleRight)
{
    const int left = heading.left();
    // Exclusive edge; QRect::right() would be one less.
    const int right = heading.left() + heading.width();
    int x1;
    switch (format & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: x1 = right - 6 - textWidth; break;
    case LVCFMT_CENTER: x1 = (left + right) / 2 - textWidth / 2; break;
    default: x1 = left + 6; break;
    }
    const int x2 = x1 + textWidth;
    // Narrow columns keep their whole heading as the tip area.
    const int inset = heading.width() > 24 ? 8 : 0;
    int tipLeft = left;
    int tipRight = right;
    // Below the text width plus both 6 pixel margins the heading is cut off wherever it is
    // scrolled, so the visible range matters only in this branch.
    if (heading.width() >= textWidth + 12) {
        if (x1 < visibleLeft)
            tipRight -= inset;
        else if (x2 > visibleRight)
            tipLeft += inset;
        else
            return {};
    } else {
        tipLeft += inset;
        tipRight -= inset;
    }
    return QRect(tipLeft, heading.top(), tipRight - tipLeft, heading.height());
}

// ---- Heading tips --------------------------------------------------------------------------

CDialogListCtrlToolTipHeaderCtrl::CDialogListCtrlToolTipHeaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    // Tip rectangles are stored in viewport coordinates and go stale as soon as a section changes
    // its width or place.
    connect(this, &QHeaderView::sectionResized, this, [this] { UpdateTipRects(); });
    connect(this, &QHeaderView::geometriesChanged, this, [this] { UpdateTipRects(); });
}

bool CDialogListCtrlToolTipHeaderCtrl::AddColumnTip(int column, const QString& text, int format)
{
    Q_UNUSED(format);   // read back from the header item with the others
    // The column must already exist in the header, and a gap is refused because the list index is
    // the column number. With two tips, column 1 pushes the old second one to index 2, while
    // column 3 fails.
    if (column < 0 || column >= count() || column > m_tools.size())
        return false;
    m_tools.insert(column, Tool{text, QRect()});
    UpdateTipRects();
    return true;
}

void CDialogListCtrlToolTipHeaderCtrl::UpdateTipRects()
{
    if (!model())
        return;
    const QFontMetrics metrics(font());
    const int visibleRight = viewport()->width();
    for (int column = 0; column < m_tools.size(); ++column) {
        Tool& tool = m_tools[column];
        if (column >= count() || isSectionHidden(column)) {
            // An empty rectangle makes TipAt pass over the column.
            tool.rect = QRect();
            continue;
        }
        const QString heading = model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        const auto alignment = Qt::Alignment(model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
        // The position turns negative once the column is scrolled past the left edge, which is why
        // the visible part starts at 0.
        const QRect rect(sectionViewportPosition(column), 0, sectionSize(column), viewport()->height());
        tool.rect = HeadingTipRect(rect, metrics.horizontalAdvance(heading), ColumnFormatOfAlignment(alignment), 0,
                                   visibleRight);
    }
}

QRect CDialogListCtrlToolTipHeaderCtrl::GetTipRect(int column) const
{
    return column >= 0 && column < m_tools.size() ? m_tools.at(column).rect : QRect();
}

bool CDialogListCtrlToolTipHeaderCtrl::TipAt(const QPoint& point, QString& text, QRect& rect) const
{
    for (const Tool& tool : m_tools) {
        if (!tool.rect.isEmpty() && tool.rect.contains(point)) {
            text = tool.text;
            rect = tool.rect;
            return true;
        }
    }
    return false;
}

bool CDialogListCtrlToolTipHeaderCtrl::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QHeaderView::viewportEvent(event);
    // Measured again at the moment of asking, so the rectangles match the heading text and font in
    // use now.
    UpdateTipRects();
    const auto* help = static_cast<QHelpEvent*>(event);
    QString text;
    QRect rect;
    if (TipAt(help->pos(), text, rect)) {
        // Given the rectangle, QToolTip takes the tip down when the mouse leaves it.
        QToolTip::showText(help->globalPos(), PlainTipText(text), viewport(), rect);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

void CDialogListCtrlToolTipHeaderCtrl::moveEvent(QMoveEvent* event)
{
    QHeaderView::moveEvent(event);
    UpdateTipRects();
}

void CDialogListCtrlToolTipHeaderCtrl::resizeEvent(QResizeEvent* event)
{
    // The viewport's width is the right limit of what can be read, so a resize alone can cut off a
    // heading or uncover it.
    QHeaderView::resizeEvent(event);
    UpdateTipRects();
}

// ---- Row tips ------------------------------------------------------------------------------

CDataTipListCtrl::CDataTipListCtrl(QWidget* parent)
    : ReportListCtrl(parent), m_header(new CDialogListCtrlToolTipHeaderCtrl(this))
{
    setHeader(m_header);
    m_header->setStretchLastSection(false);
    // Users cannot drag columns, so the first and last columns stay the outer ones that
    // OnToolHitTest joins into a row's rectangle.
    m_header->setSectionsMovable(false);
    m_header->setSectionsClickable(true);
    m_header->setMinimumSectionSize(0);
    // Scrolling sideways moves the headings under their tips.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_header,
            [this] { m_header->UpdateTipRects(); });
}

int CDataTipListCtrl::InsertColumn(int column, const QString& heading, int format, int width, int subItem)
{
    // The base class goes first, because AddColumnTip accepts only a column the header already
    // counts.
    const int index = ReportListCtrl::InsertColumn(column, heading, format, width, subItem);
    if (index < 0)
        return -1;
    return m_header->AddColumnTip(index, heading, format) ? index : -1;
}

int CDataTipListCtrl::OnToolHitTest(const QPoint& point, QRect* rowRect) const
{
    if (GetItemCount() == 0 || columnCount() == 0)
        return -1;
    QRect area = viewport()->rect();
    // Measured from the viewport's edge, not the row's, so the zone stays put when the list
    // scrolls sideways: x = 179 gives no tip, x = 180 can.
    area.setLeft(area.left() + kDataTipDeadZone);
    if (!area.contains(point))
        return -1;
    const QModelIndex hit = indexAt(point);
    if (!hit.isValid())
        return -1;
    const int row = hit.row();
    if (rowRect) {
        *rowRect = visualRect(model()->index(row, 0)).united(visualRect(model()->index(row, columnCount() - 1)));
    }
    // Ids start at 1, which leaves 0 free for OnNeedText to refuse; row 4 has id 5.
    return row + 1;
}

bool CDataTipListCtrl::OnNeedText(int id, QString& text) const
{
    if (id == 0)
        return false;
    text = GetItemText(id - 1, m_header->count() - 1);
    return true;
}

bool CDataTipListCtrl::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return ReportListCtrl::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    QRect rowRect;
    const int id = OnToolHitTest(help->pos(), &rowRect);
    QString text;
    if (id > 0 && OnNeedText(id, text) && !text.isEmpty()) {
        // The order matters: the text is brought into its display form first, so that the widths
        // measured are those shown, and escaped last, so that no line break lands inside markup.
        // The metrics are those of the tip's font, not the list's.
        const QString wrapped = WrapTipText(plat::displayPath(text), QFontMetrics(QToolTip::font()), kDataTipMaxWidth);
        QToolTip::showText(help->globalPos(), PlainTipText(wrapped), viewport(), rowRect);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}
