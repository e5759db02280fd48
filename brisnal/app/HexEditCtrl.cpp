/*
 * Shows the two files of a pair side by side as hex and characters, and turns keys, mouse and
 * scrolling into operations on the editor object. CalcLayout derives the line height, the five
 * area rectangles and the page size, on which CellRect, HitTest, painting and scrolling depend, so
 * it has to run again after a change of size or font. Bytes come from m_pair, caret and selection
 * from m_editor, and m_nTopOffset is the first byte shown, which the scrolling methods keep on a
 * line start. Key and menu actions end in EmitActed, which reports whether bytes changed since the
 * last report.
 */
#include "brisnal/app/HexEditCtrl.h"

#include "platform/PathEncoding.h"

#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/ui/Clipboard.h"
#include "platform/DialogHook.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>

#include <climits>

namespace {

int ScrollBarWidth(const QWidget* widget)
{
    return widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget);
}

} // namespace

using brisnal::IsHexArea;
using brisnal::SideOfArea;

CHexEditCtrl::CHexEditCtrl(brisnal::HexPair& pair, QWidget* parent)
    : QWidget(parent), m_pair(pair), m_editor(pair), m_pScrollBar(new QScrollBar(Qt::Vertical, this))
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setCursor(Qt::ArrowCursor);
    // The face the program asks for, with a fixed-pitch face where it is not installed.
    m_font.setFamilies({QStringLiteral("Lucida Console"), QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Monospace")});
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setPointSize(8);
    const QPalette& palette = QGuiApplication::palette();
    // The order has to match the indices kText, kBackground, kDiffText, kSelection, kCaretBox,
    // kSeparator and kOffsetText that the painting code uses.
    m_colours = {palette.color(QPalette::WindowText), palette.color(QPalette::Base), QColor(0xFF, 0x00, 0x00),
                 QColor(0xC8, 0xFF, 0xC8), QColor(0x6A, 0x6A, 0xB0), palette.color(QPalette::Dark),
                 QColor(0xC0, 0xC0, 0xB6)};
    m_pScrollBar->hide();
    // Listening to the actions rather than to the value keeps the line arithmetic in OnVScroll.
    // UpdateScrollBar can then call setValue without causing another scroll, because setValue
    // triggers no action.
    connect(m_pScrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: OnVScroll(SB_LINEDOWN); break;
        case QAbstractSlider::SliderSingleStepSub: OnVScroll(SB_LINEUP); break;
        case QAbstractSlider::SliderPageStepAdd: OnVScroll(SB_PAGEDOWN); break;
        case QAbstractSlider::SliderPageStepSub: OnVScroll(SB_PAGEUP); break;
        case QAbstractSlider::SliderToMinimum: OnVScroll(SB_TOP); break;
        case QAbstractSlider::SliderToMaximum: OnVScroll(SB_BOTTOM); break;
        // During this signal the slider position is already the new one while the value is still
        // the old one, hence sliderPosition.
        case QAbstractSlider::SliderMove: OnVScroll(SB_THUMBTRACK, m_pScrollBar->sliderPosition()); break;
        default: break;
        }
    });
    CalcLayout();
}

qint64 CHexEditCtrl::ActiveLength() const
{
    return m_pair.Length(ActiveSide());
}

qint64 CHexEditCtrl::MaxLength() const
{
    return m_pair.MaxLength();
}

// Keys and copying need a file on the active side; a path on the other side alone is not enough.
bool CHexEditCtrl::CanAct() const
{
    return !m_strPath[ActiveSide()].isEmpty();
}

// Starts a side afresh with a new path: the view goes back to the top, the selection is dropped
// and insert mode is on. SetFileName is the milder form, which changes only the name and the
// modified mark.
void CHexEditCtrl::SetData(int side, const QString& path)
{
    m_strPath[side] = path;
    m_pair.SetModified(side, false);
    m_nTopOffset = 0;
    ResetFieldWidths();
    ClearSelection();
    m_editor.m_bOverwrite = false;
    const int other = 1 - ActiveSide();
    // When only the other side has a file, its hex area becomes active: area 1 for side 0, area 3
    // for side 1. Otherwise CanAct would refuse every key.
    if (m_strPath[ActiveSide()].isEmpty() && !m_strPath[other].isEmpty())
        m_editor.SetActiveArea(2 * other + 1);
    update();
}

void CHexEditCtrl::SetFileName(int side, const QString& path, bool modified)
{
    m_strPath[side] = path;
    m_pair.SetModified(side, modified);
    update();
}

void CHexEditCtrl::ResetFieldWidths()
{
    m_nFieldWidth[0] = 8;
    m_nFieldWidth[1] = 2;
    m_nFieldWidth[2] = 1;
    m_nFieldWidth[3] = 2;
    m_nFieldWidth[4] = 1;
}

void CHexEditCtrl::ResetView(bool repaint)
{
    m_nTopOffset = 0;
    ResetFieldWidths();
    ClearSelection();
    if (repaint)
        update();
}

void CHexEditCtrl::ClearSelection()
{
    m_editor.ClearSelection();
}

void CHexEditCtrl::GetSel(qint64& low, qint64& high) const
{
    m_editor.GetSel(low, high);
}

// Schedules no repaint, unlike SetSel, so the caller has to see to that.
void CHexEditCtrl::SetSelRange(qint64 first, qint64 last)
{
    m_editor.SetSelRange(first, last);
}

void CHexEditCtrl::SetSel(qint64 offset, qint64 end)
{
    m_editor.SetSel(offset, end);
    update();
}

bool CHexEditCtrl::IsInSelection(qint64 offset) const
{
    return m_editor.IsInSelection(offset);
}

// Tests against the page of whole lines. With the top at 32 and 288 bytes per page, offsets 32 to
// 319 are visible.
bool CHexEditCtrl::IsVisible(qint64 offset) const
{
    return offset >= m_nTopOffset && offset < m_nTopOffset + m_nPageBytes;
}

// Rounds down to a line start: with 16 bytes per line, offset 53 gives the top 48. Negative
// offsets count as 0, while an offset at or past the end of the data leaves the view where it is.
void CHexEditCtrl::SetTopOffset(qint64 offset, bool repaint)
{
    if (offset < 0)
        offset = 0;
    if (offset >= MaxLength() || m_nEffDataPerLine == 0)
        return;
    m_nTopOffset = offset - offset % m_nEffDataPerLine;
    UpdateScrollBar();
    if (repaint)
        update();
}

void CHexEditCtrl::EnsureVisible(qint64 offset)
{
    if (m_nDataPerLine <= 0)
        return;
    const qint64 line = offset - offset % m_nDataPerLine;
    // Both calls pass false because the repaint is requested once at the end.
    if (line < m_nTopOffset)
        SetTopOffset(line, false);
    else if (line >= m_nTopOffset + m_nPageBytes)
        SetTopOffset(line + m_nDataPerLine - m_nPageBytes, false);
    update();
}

void CHexEditCtrl::ScrollTo(qint64 offset)
{
    // The top is the offset's own line: a round number of its own would not be a line start for
    // every bytes-per-line and could leave the offset off the page.
    SetTopOffset(offset, true);
}

void CHexEditCtrl::CenterOn(qint64 offset)
{
    if (m_nEffDataPerLine == 0)
        return;
    const qint64 lines = m_nPageBytes / m_nEffDataPerLine;
    const qint64 top = offset - offset % m_nEffDataPerLine - (lines / 2) * m_nEffDataPerLine;
    SetTopOffset(qMax<qint64>(0, top), true);
}

void CHexEditCtrl::NextArea(bool forward)
{
    // Only sides with a file take part, so with just the right file loaded the cycle is 3, 4, 3.
    QList<int> areas;
    for (int side = 0; side < 2; ++side) {
        if (!m_strPath[side].isEmpty())
            areas << 2 * side + 1 << 2 * side + 2;
    }
    if (areas.isEmpty())
        return;
    // If the active area is not in the list, the index is placed so that the step below lands on
    // the first area going forwards and on the last going backwards.
    int index = areas.indexOf(m_editor.ActiveArea());
    if (index < 0)
        index = forward ? int(areas.size()) - 1 : 0;
    index = forward ? (index + 1) % int(areas.size()) : (index + int(areas.size()) - 1) % int(areas.size());
    m_editor.SetActiveArea(areas[index]);
    // The caret offset is shared by both sides, so it has to be pulled back when the newly active
    // file is shorter. The outer limit of 0 covers an empty file, where the length minus one is
    // -1.
    m_editor.MoveCaret(qMax<qint64>(0, qMin(m_editor.Caret(), ActiveLength() - 1)));
    // Pulling the caret back can leave it above the page, and the view then follows.
    if (m_editor.Caret() < m_nTopOffset)
        CenterOn(m_editor.Caret());
    update();
}

// Returns the previous colour so that a caller can restore it. An index out of range changes
// nothing and returns an invalid QColor.
QColor CHexEditCtrl::SetColour(int index, const QColor& colour, bool repaint)
{
    if (index < 0 || index >= kColourCount)
        return QColor();
    const QColor old = m_colours[index];
    m_colours[index] = colour;
    if (repaint)
        update();
    return old;
}

void CHexEditCtrl::SetFont(const QString& face, int points, bool underline, bool bold, bool strikeOut, bool italic,
                           bool repaint)
{
    m_font = QFont(face, points);
    m_font.setStyleHint(QFont::TypeWriter);
    m_font.setUnderline(underline);
    m_font.setBold(bold);
    m_font.setStrikeOut(strikeOut);
    m_font.setItalic(italic);
    // The character width and line height come from the font, so the layout is redone even when no
    // repaint is asked for.
    CalcLayout();
    if (repaint)
        update();
}

// ---- Layout -----------------------------------------------------------------------------------

QString CHexEditCtrl::OffsetText(qint64 offset) const
{
    return QStringLiteral("%1").arg(offset, m_nFieldWidth[0], 16, QLatin1Char('0')).toUpper();
}

// Measures the character cell and lays out header, offset column and the four data areas from left
// to right. Area 0 is the offset column, 1 and 2 are hex and characters of the left side, 3 and 4
// those of the right.
void CHexEditCtrl::CalcLayout()
{
    const QFontMetrics metrics(m_font);
    m_cw = qMax(1, metrics.horizontalAdvance(QLatin1Char('0')));
    m_nLineHeight = qMax(1, int(metrics.height() * 1.2));
    // Offsets above 32 bits take as many digits as the larger length needs.
    int digits = 8;
    // One more digit for each four bits above bit 31: a length of 0x100000000 leaves 1 after the
    // shift and gives 9 digits, 0x1000000000 leaves 0x10 and gives 10.
    for (qint64 rest = MaxLength() >> 32; rest > 0; rest >>= 4)
        ++digits;
    m_nFieldWidth[0] = digits;

    m_rcClient = rect();
    m_rcHeader = QRect(m_rcClient.left(), m_rcClient.top(), m_rcClient.width(), m_nLineHeight);
    const int top = m_rcHeader.bottom() + 1;
    const int height = qMax(0, m_rcClient.bottom() + 1 - top);
    const int g = m_nDataPerLine;
    int left = m_rcClient.left();
    m_rcArea[0] = QRect(left, top, (m_nFieldWidth[0] + 2) * m_cw, height);
    left += m_rcArea[0].width();
    // The scroll bar's width is set aside even while the bar is hidden, so its appearance does not
    // change the areas.
    const int rest = m_rcClient.right() + 1 - left - ScrollBarWidth(this);
    if (rest < 4 * m_cw) {
        // Zero marks that there is no room for data. The methods that divide by this value test
        // for it first or use 1 instead.
        m_nEffDataPerLine = 0;
        for (int area = 1; area < 5; ++area)
            m_rcArea[area] = QRect();
    } else {
        m_nEffDataPerLine = g;
        // A hex byte takes three character widths, and a character cell is one pixel wider than a
        // character, which is the extra g. With 16 bytes per line and a 7 pixel character, the hex
        // area is 49 * 7 = 343 pixels wide and the character area 16 + 18 * 7 = 142.
        const int widths[4] = {(3 * g + 1) * m_cw, g + (g + 2) * m_cw, (3 * g + 1) * m_cw, g + (g + 2) * m_cw};
        for (int area = 1; area < 5; ++area) {
            m_rcArea[area] = QRect(left, top, widths[area - 1], height);
            left += widths[area - 1];
        }
    }
    // A quarter line stays free above the first row, and only whole lines count: a height of 300
    // with 16 pixel lines gives (300 - 4) / 16 = 18 lines. DrawData stops at the same line, so
    // page size and picture agree.
    const int lines = qMax(0, int((height - m_nLineHeight / 4) / m_nLineHeight));
    m_nPageBytes = qint64(lines) * m_nDataPerLine;
}

// Gives the width needed for the offset column and the given number of sides. The formula for one
// side repeats the area widths of CalcLayout, so the two have to be changed together.
int CHexEditCtrl::LayoutWidth(int sides) const
{
    const QFontMetrics metrics(m_font);
    const int cw = qMax(1, metrics.horizontalAdvance(QLatin1Char('0')));
    const int g = m_nDataPerLine;
    const int side = (3 * g + 1) * cw + g + (g + 2) * cw;
    return (m_nFieldWidth[0] + 2) * cw + sides * side + 1 + ScrollBarWidth(this);
}

// Gives the rectangle of one byte in an area, or a null one for an offset above the page or an
// area that is not a data area. Offsets below the page are not refused; their rectangle simply
// lies further down. HitTest is the reverse calculation and has to use the same margins.
QRect CHexEditCtrl::CellRect(int area, qint64 offset) const
{
    if (m_nEffDataPerLine == 0 || area < 1 || area > 4 || offset < m_nTopOffset)
        return QRect();
    const qint64 row = (offset - m_nTopOffset) / m_nEffDataPerLine;
    const int column = int((offset - m_nTopOffset) % m_nEffDataPerLine);
    const QRect& r = m_rcArea[area];
    const int y = r.top() + m_nLineHeight / 4 + int(row) * m_nLineHeight;
    // The cell is three characters wide and starts with a blank; the two digits begin one
    // character width in.
    if (IsHexArea(area))
        return QRect(r.left() + m_cw / 2 + column * 3 * m_cw, y, 3 * m_cw, m_nLineHeight);
    return QRect(r.left() + m_cw - 1 + column * (m_cw + 1), y, m_cw + 1, m_nLineHeight);
}

// Turns a point into an area and a byte offset. The header, the offset column, the margins and
// places past the end of that side's data all count as a miss.
CHexEditCtrl::Hit CHexEditCtrl::HitTest(const QPoint& point) const
{
    Hit none;
    if (m_nEffDataPerLine == 0 || m_rcHeader.contains(point) || !m_rcClient.contains(point))
        return none;
    int area = -1;
    for (int a = 0; a < 5; ++a) {
        if (m_rcArea[a].contains(point)) {
            area = a;
            break;
        }
    }
    if (area <= 0)
        return none;
    const QRect& r = m_rcArea[area];
    // The quarter line above the first row belongs to no byte. It is refused here because a small
    // negative number divided by the line height would round to row 0.
    const int y = point.y() - r.top() - m_nLineHeight / 4;
    if (y < 0)
        return none;
    const qint64 row = y / m_nLineHeight;
    int index;
    if (IsHexArea(area)) {
        const int left = r.left() + m_cw / 2;
        if (point.x() < left || point.x() >= r.right() + 1 - m_cw / 2)
            return none;
        // Three character widths make one byte: with a 7 pixel character, a point 50 pixels in
        // gives 50 / 7 = 7 and 7 / 3 = 2, the third byte of the line.
        index = ((point.x() - left) / m_cw) / 3;
    } else {
        const int left = r.left() + m_cw - 1;
        if (point.x() < left)
            return none;
        index = (point.x() - left) / (m_cw + 1);
    }
    if (index >= m_nEffDataPerLine)
        return none;
    const qint64 offset = row * m_nEffDataPerLine + m_nTopOffset + index;
    // Checked against the side that was hit, since the shorter file ends before the last line
    // shown.
    if (offset >= m_pair.Length(SideOfArea(area)))
        return none;
    return {area, offset};
}

QRect CHexEditCtrl::HeaderSpan(int side) const
{
    const int left = m_rcArea[2 * side + 1].left();
    return QRect(left, m_rcHeader.top(), m_rcArea[2 * side + 2].right() + 1 - left, m_rcHeader.height());
}

int CHexEditCtrl::HeaderChars(int side) const
{
    return (HeaderSpan(side).width() - ScrollBarWidth(this)) / m_cw;
}

// A path that does not fit keeps its end, where the file name stands. With room for 60 characters
// the result is " ..." plus the last 54, 58 in all.
QString CHexEditCtrl::HeaderText(int side) const
{
    const QString path = plat::displayPath(m_strPath[side]);
    if (path.isEmpty() || m_nEffDataPerLine == 0)
        return QString();
    const int maxChars = HeaderChars(side);
    if (path.size() >= maxChars)
        return QStringLiteral(" ...") + path.right(qMax(0, maxChars - 6));
    return u' ' + path;
}

// ---- Painting ---------------------------------------------------------------------------------

void CHexEditCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    CalcLayout();
    UpdateScrollBar();
}

void CHexEditCtrl::paintEvent(QPaintEvent*)
{
    // Repeated on each paint because the length of the data decides the width of the offset column
    // and can change without a resize.
    CalcLayout();
    QPainter painter(this);
    painter.fillRect(rect(), m_colours[kBackground]);
    painter.setFont(m_font);
    painter.setPen(m_colours[kText]);
    DrawHeader(painter);
    DrawData(painter);
    UpdateScrollBar();
    if (g_bLogEnabled) {
        // QRect's right and bottom are inclusive, so the log adds 1 to show the outer edge.
        LogPrintf("ClientRec width=%d (left=%d, top=%d, right=%d, bottom=%d) ", m_rcClient.width(), m_rcClient.left(),
                  m_rcClient.top(), m_rcClient.right() + 1, m_rcClient.bottom() + 1);
        LogPrintf("font width =%d", m_cw);
        for (int area = 0; area < 5; ++area) {
            const QRect& r = m_rcArea[area];
            LogPrintf("FieldArea #%d width=%d (left=%d, top=%d, right=%d, bottom=%d) ", area, r.width(), r.left(),
                      r.top(), r.right() + 1, r.bottom() + 1);
        }
        for (int side = 0; side < 2; ++side)
            LogPrintf("nMaxChars #%d (rect width=%d)", HeaderChars(side), HeaderSpan(side).width());
    }
}

// Draws a raised bar from light and dark edge lines, then each side's path across its hex and
// character areas.
void CHexEditCtrl::DrawHeader(QPainter& painter)
{
    const QPalette& palette = this->palette();
    painter.fillRect(m_rcHeader, palette.color(QPalette::Button));
    painter.setPen(palette.color(QPalette::Light));
    painter.drawLine(m_rcHeader.topLeft(), m_rcHeader.topRight());
    painter.drawLine(m_rcHeader.topLeft(), m_rcHeader.bottomLeft());
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawLine(m_rcHeader.bottomLeft() - QPoint(0, 1), m_rcHeader.bottomRight() - QPoint(0, 1));
    painter.drawLine(m_rcHeader.topRight(), m_rcHeader.bottomRight());
    painter.setPen(m_colours[kText]);
    painter.drawLine(m_rcHeader.bottomLeft(), m_rcHeader.bottomRight());
    if (m_nEffDataPerLine == 0)
        return;
    if (!m_strPath[0].isEmpty() || !m_strPath[1].isEmpty())
        painter.drawLine(m_rcArea[1].left(), m_rcHeader.top(), m_rcArea[1].left(), m_rcHeader.bottom());
    for (int side = 0; side < 2; ++side) {
        const QString text = HeaderText(side);
        if (text.isEmpty())
            continue;
        painter.drawText(HeaderSpan(side), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

void CHexEditCtrl::DrawData(QPainter& painter)
{
    if (m_nEffDataPerLine == 0)
        return;
    const bool anyPath = !m_strPath[0].isEmpty() || !m_strPath[1].isEmpty();
    painter.setPen(m_colours[kSeparator]);
    // Each line closes an area on its right: the offset column and the left characters when either
    // file is there, the hex areas only for a side with a file.
    if (anyPath)
        painter.drawLine(m_rcArea[0].right(), m_rcArea[0].top(), m_rcArea[0].right(), m_rcArea[0].bottom());
    if (!m_strPath[0].isEmpty())
        painter.drawLine(m_rcArea[1].right(), m_rcArea[1].top(), m_rcArea[1].right(), m_rcArea[1].bottom());
    if (!m_strPath[1].isEmpty())
        painter.drawLine(m_rcArea[3].right(), m_rcArea[3].top(), m_rcArea[3].right(), m_rcArea[3].bottom());
    if (!m_strPath[0].isEmpty() || !m_strPath[1].isEmpty())
        painter.drawLine(m_rcArea[2].right(), m_rcArea[2].top(), m_rcArea[2].right(), m_rcArea[2].bottom());

    const qint64 maxLength = MaxLength();
    const int g = m_nEffDataPerLine;
    const int activeSide = ActiveSide();
    const qint64 caret = m_editor.Caret();
    const bool caretOnPage = IsVisible(caret);
    // The arrays hold 16 bytes for each side, which is why the read below is capped at 16. The
    // drawing loop goes by the counts that Read returns, so it touches only bytes that were read.
    unsigned char bytes[2][16];
    qint64 counts[2] = {0, 0};
    const int dataBottom = m_rcArea[0].bottom() + 1;
    int y = m_rcArea[0].top() + m_nLineHeight / 4;
    // With no data the offset of the first line still shows.
    for (qint64 line = m_nTopOffset; (line < maxLength || line == 0) && y + m_nLineHeight <= dataBottom;
         line += g, y += m_nLineHeight) {
        painter.setPen(m_colours[kOffsetText]);
        painter.drawText(QRect(m_rcArea[0].left(), y, m_rcArea[0].width(), m_nLineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, u' ' + OffsetText(line) + u' ');
        for (int side = 0; side < 2; ++side)
            counts[side] = m_pair.Buffer(side).Read(line, bytes[side], qMin<qint64>(g, 16));
        // Runs up to the larger length, and the flags in has leave the cells blank where the
        // shorter file has ended.
        for (int i = 0; i < g && line + i < maxLength; ++i) {
            const qint64 offset = line + i;
            const bool has[2] = {i < counts[0], i < counts[1]};
            const bool differs = m_pair.IsDifferent(offset);
            // The selection is a range of offsets and not tied to a side, so it is marked in all
            // areas that have the byte.
            const bool selected = IsInSelection(offset);
            for (int side = 0; side < 2; ++side) {
                if (!has[side])
                    continue;
                const unsigned char byte = bytes[side][i];
                for (int area : {2 * side + 1, 2 * side + 2}) {
                    const QRect cell = CellRect(area, offset);
                    // The order of drawing matters: selection first, then the caret box, then the
                    // text, and the inverted caret last. A later fill would cover what was drawn
                    // before it.
                    if (selected)
                        painter.fillRect(cell, m_colours[kSelection]);
                    const bool caretCell = side == activeSide && offset == caret && area == m_editor.ActiveArea();
                    QRect box;
                    if (caretCell) {
                        // In a hex area the box covers a single digit: the first one normally, the
                        // second while a byte is half typed.
                        if (IsHexArea(area))
                            box = QRect(cell.left() + (m_editor.m_bHalfByte ? 2 : 1) * m_cw, cell.top(), m_cw, cell.height());
                        else
                            box = cell;
                        painter.fillRect(box.adjusted(1, 1, -1, -1), m_colours[kCaretBox]);
                    }
                    painter.setPen(m_colours[differs ? kDiffText : kText]);
                    if (IsHexArea(area)) {
                        painter.drawText(QRect(cell.left() + m_cw, cell.top(), 2 * m_cw, cell.height()),
                                         Qt::AlignLeft | Qt::AlignVCenter,
                                         QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper());
                    } else {
                        // Bytes outside printable ASCII show as a dot, so 0x41 appears as A and
                        // 0x0A as a dot.
                        const QChar shown = byte >= 32 && byte <= 126 ? QChar(byte) : QChar(u'.');
                        painter.drawText(cell, Qt::AlignHCenter | Qt::AlignVCenter, QString(shown));
                    }
                    if (caretCell && m_editor.m_bEdit && caretOnPage) {
                        // The caret: a block over the box in overwrite mode, a bar in insert mode.
                        const int width = m_editor.m_bOverwrite ? (IsHexArea(area) ? m_cw + 1 : m_cw + 2) : 2;
                        const int height = IsHexArea(area) ? m_nLineHeight - 2 : m_nLineHeight;
                        painter.save();
                        // This mode inverts the pixels that are already there and ignores the
                        // black of the fill, so the character under the caret stays readable.
                        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
                        painter.fillRect(QRect(box.left(), box.top() + 1, width, height), Qt::black);
                        painter.restore();
                    }
                }
            }
        }
        if (line >= maxLength)
            break;
    }
}

qint64 CHexEditCtrl::MaxScrollPos() const
{
    // The lines that do not fit on the page; the last line counts whole when it is partly filled.
    const qint64 e = m_nEffDataPerLine > 0 ? m_nEffDataPerLine : 1;
    const qint64 beyond = MaxLength() - m_nPageBytes;
    // Rounds up to whole lines: 1000 bytes with a page of 288 leave 712 beyond it, which makes 45
    // lines of 16. At that position the top is 720 and the page reaches past the last byte.
    return beyond > 0 ? (beyond + e - 1) / e : 0;
}

void CHexEditCtrl::UpdateScrollBar()
{
    const qint64 e = m_nEffDataPerLine > 0 ? m_nEffDataPerLine : 1;
    const qint64 maxPos = MaxScrollPos();
    // QScrollBar works with int, so very long files use a coarser step. With 5000000000 lines to
    // scroll the scale is 1 + 2 = 3, and the range ends at 1666666666. OnVScroll multiplies the
    // thumb position by the same scale.
    m_nScrollScale = 1 + maxPos / INT_MAX;
    m_pScrollBar->setRange(0, int(maxPos / m_nScrollScale));
    m_pScrollBar->setPageStep(qMax(1, int(m_nPageBytes / e / m_nScrollScale)));
    m_pScrollBar->setValue(int(m_nTopOffset / e / m_nScrollScale));
    if (maxPos > 0) {
        const int width = ScrollBarWidth(this);
        m_pScrollBar->setGeometry(width < this->width() ? this->width() - width : 0, 0, width, height());
        m_pScrollBar->show();
    } else {
        m_pScrollBar->hide();
    }
}

// The common path for scroll bar, wheel and Ctrl with the arrow or page keys. It works in lines,
// keeps the result between 0 and MaxScrollPos, and leaves the caret alone.
void CHexEditCtrl::OnVScroll(int code, int pos)
{
    if (m_nEffDataPerLine == 0)
        return;
    const qint64 e = m_nEffDataPerLine;
    const qint64 maxPos = MaxScrollPos();
    const qint64 current = m_nTopOffset / e;
    const qint64 page = qMax<qint64>(1, m_nPageBytes / e);
    qint64 target = current;
    switch (code) {
    case SB_LINEUP: target = current - 1; break;
    case SB_LINEDOWN: target = current + 1; break;
    case SB_PAGEUP: target = current - page; break;
    case SB_PAGEDOWN: target = current + page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: target = qint64(pos) * m_nScrollScale; break;
    case SB_TOP: target = 0; break;
    case SB_BOTTOM: target = maxPos; break;
    default: return;
    }
    target = qBound<qint64>(0, target, maxPos);
    if (target * e != m_nTopOffset) {
        m_nTopOffset = target * e;
        update();
    }
    // Runs even if the top did not move, so that the slider returns to where the view really is.
    UpdateScrollBar();
    // While a selection is being dragged, another byte now lies under the resting mouse, and the
    // selection is extended to it.
    if (m_bDragging)
        MouseAt(mapFromGlobal(QCursor::pos()), false);
}

// ---- Selection and keys -----------------------------------------------------------------------

bool CHexEditCtrl::OnKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (!CanAct())
        return false;
    brisnal::HexEditor& editor = m_editor;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const qint64 length = ActiveLength();
    const qint64 g = m_nDataPerLine;
    const qint64 caret = editor.Caret();
    const qint64 lineStart = caret - caret % g;
    qint64 target = caret;
    enum { Move, Extend, Scroll, Nothing } action = Move;

    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        target = caret + (key == Qt::Key_Left ? -1 : 1);
        action = shift ? Extend : Move;
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        target = caret + (key == Qt::Key_Up ? -g : g);
        // Ctrl scrolls without moving the caret. Ctrl and Shift together do nothing for the arrows
        // but extend the selection for the page keys.
        action = ctrl ? (shift ? Nothing : Scroll) : (shift ? Extend : Move);
        break;
    case Qt::Key_PageUp:
        target = caret - m_nPageBytes;
        // Less than a page from the start, the caret goes to its own column in the first line:
        // from 37 with 16 bytes per line it goes to 5.
        if (target < 0)
            target = caret % g;
        action = ctrl ? (shift ? Extend : Scroll) : (shift ? Extend : Move);
        break;
    case Qt::Key_PageDown:
        target = caret + m_nPageBytes;
        action = ctrl ? (shift ? Extend : Scroll) : (shift ? Extend : Move);
        break;
    case Qt::Key_Home:
        target = ctrl ? 0 : lineStart;
        action = shift ? Extend : Move;
        break;
    case Qt::Key_End:
        // The last line may be partly filled: with 37 bytes and the caret at 33, the line would
        // end at 47 but the target is 36.
        target = ctrl ? length - 1 : qMin(lineStart + g - 1, length - 1);
        action = shift ? Extend : Move;
        break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        editor.m_bHalfByte = false;
        if (editor.CanEdit() && (key == Qt::Key_Delete ? editor.DeleteKey() : editor.BackspaceKey()))
            AfterRemoval();
        update();
        return true;
    case Qt::Key_Insert:
        // Insert finishes a half typed byte by moving on to the next one. It does not switch
        // m_bOverwrite; keyPressEvent announces the key with its own signal.
        if (editor.m_bHalfByte) {
            editor.m_bHalfByte = false;
            editor.MoveCaret(caret + 1);
            EnsureVisible(editor.Caret());
        }
        return true;
    default:
        return false;
    }
    // Navigation gives up a half typed byte, so the next digit typed starts a byte from its first
    // half.
    editor.m_bHalfByte = false;

    if (action == Scroll) {
        static const QHash<int, int> codes = {{Qt::Key_Up, SB_LINEUP}, {Qt::Key_Down, SB_LINEDOWN},
                                              {Qt::Key_PageUp, SB_PAGEUP}, {Qt::Key_PageDown, SB_PAGEDOWN}};
        OnVScroll(codes.value(key));
        return true;
    }
    if (action == Nothing)
        return true;
    // A target outside the data leaves caret and selection unchanged and only shows that end of
    // the file. This also covers an empty file, where End gives -1.
    if (target < 0) {
        EnsureVisible(0);
        return true;
    }
    if (target >= length) {
        EnsureVisible(qMax<qint64>(0, length - 1));
        return true;
    }
    if (action == Move)
        editor.MoveCaret(target);
    else
        editor.ExtendSelection(target);
    EnsureVisible(target);
    return true;
}

// Follow-up to any change of the bytes, insertion included. It marks the change for the next
// EmitActed and brings back a caret that lies above the page.
void CHexEditCtrl::AfterRemoval()
{
    m_bBytesChanged = true;
    if (m_editor.Caret() < m_nTopOffset)
        CenterOn(m_editor.Caret());
}

void CHexEditCtrl::OnChar(QChar ch)
{
    // A refused character must not mark the bytes as changed, so the method leaves before the flag
    // is set.
    if (!m_editor.TypeChar(ch))
        return;
    m_bBytesChanged = true;
    AfterRemoval();
    EnsureVisible(m_editor.Caret());
}

// ---- Clipboard and context menu ---------------------------------------------------------------

void CHexEditCtrl::CopySelection(int area)
{
    // Keeps out the offset column and misses, which have no text to copy.
    if (area < 1 || area > 4)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    CopyTextToClipboard(m_editor.CopySelectionText(area));
    QApplication::restoreOverrideCursor();
}

void CHexEditCtrl::InsertString(const QString& text)
{
    if (!m_editor.CanEdit())
        return;
    // The active area decides how the text is read: as hex digits in a hex area, as characters
    // otherwise.
    bool asCharacters = !IsHexArea(m_editor.ActiveArea());
    switch (m_editor.CheckInsertString(text)) {
    case brisnal::HexEditor::kInsertOk:
        break;
    case brisnal::HexEditor::kInsertEmpty:
        AppMessageBox(QStringLiteral("String to insert is empty or NULL."), MB_ICONERROR);
        return;
    case brisnal::HexEditor::kInsertNotHex: {
        const QString question = QStringLiteral("Can't process.\nString to insert contains non-Hex value:\n") + text
                                 + QStringLiteral("\n\nDid you mean to insert them as ASCII?");
        if (AppMessageBox(question, MB_YESNO | MB_ICONWARNING) == IDNO)
            return;
        // Agreeing to the question switches the insertion to characters although a hex area is
        // active.
        asCharacters = true;
        break;
    }
    case brisnal::HexEditor::kInsertNotPrintable:
        AppMessageBox(QStringLiteral("Can't process.\nString to insert contains non-ASCII value."), MB_ICONERROR);
        return;
    }
    if (m_editor.InsertString(text, asCharacters))
        AfterRemoval();
    update();
}

// Pasting is refused while a byte is half typed, as well as outside edit mode or without text on
// the clipboard.
bool CHexEditCtrl::CanPaste() const
{
    return m_editor.m_bEdit && !m_editor.m_bHalfByte && IsClipboardTextAvailable();
}

int CHexEditCtrl::OnContextMenu(const QPoint& pos)
{
    const Hit hit = HitTest(pos);
    // A miss also ends up as side 1; the test of the offset in the next line is what keeps copy
    // and cut disabled for it.
    const int side = hit.area == brisnal::kAreaLeftHex || hit.area == brisnal::kAreaLeftChars ? 0 : 1;
    const bool canCopy = !m_strPath[side].isEmpty() && hit.offset >= 0 && IsInSelection(hit.offset);
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("&Copy\tCtrl+C"));
    QAction* cut = menu.addAction(QStringLiteral("Cu&t\tCtrl+X"));
    QAction* paste = menu.addAction(QStringLiteral("&Paste\tCtrl+V"));
    copy->setEnabled(canCopy);
    cut->setEnabled(canCopy && m_editor.m_bEdit);
    paste->setEnabled(CanPaste());
    plat::DialogRequest request;
    request.kind = QStringLiteral("CHexEditCtrlMenu");
    // Disabled entries stay in the list as empty strings, so Copy, Cut and Paste keep their
    // positions.
    request.buttons = {copy->isEnabled() ? QStringLiteral("Copy") : QString(),
                       cut->isEnabled() ? QStringLiteral("Cut") : QString(),
                       paste->isEnabled() ? QStringLiteral("Paste") : QString()};
    int command = 0;
    if (const std::optional<int> answer = plat::answerBeforeShowing(request)) {
        command = *answer;
    } else {
        QAction* chosen = menu.exec(mapToGlobal(pos));
        command = chosen == copy ? ID_EDIT_COPY : chosen == cut ? ID_EDIT_CUT : chosen == paste ? ID_EDIT_PASTE : 0;
    }
    // An answer that comes from the hook bypasses the menu's own greying, so a disabled command is
    // turned into 0 here.
    if ((command == ID_EDIT_COPY && !copy->isEnabled()) || (command == ID_EDIT_CUT && !cut->isEnabled())
        || (command == ID_EDIT_PASTE && !paste->isEnabled()))
        command = 0;
    RunContextCommand(command, pos);
    return command;
}

void CHexEditCtrl::RunContextCommand(int command, const QPoint& pos)
{
    const Hit hit = HitTest(pos);
    // The keyboard passes the centre of the caret's cell. If the caret is off the page that point
    // hits nothing, and the active area is used, which is the one the cell was asked for.
    const int area = hit.area > 0 ? hit.area : m_editor.ActiveArea();
    switch (command) {
    case ID_EDIT_COPY:
        CopySelection(area);
        break;
    case ID_EDIT_CUT:
        // The copy has to come first, because DeleteKey removes the bytes it takes.
        CopySelection(area);
        if (m_editor.CanEdit() && m_editor.DeleteKey())
            AfterRemoval();
        break;
    case ID_EDIT_PASTE: {
        QString text;
        if (GetClipboardText(text))
            InsertString(text);
        break;
    }
    default:
        return;
    }
    update();
}

// ---- Events -----------------------------------------------------------------------------------

bool CHexEditCtrl::event(QEvent* event)
{
    // Tab and Shift+Tab move between the areas instead of the focus.
    if (event->type() == QEvent::KeyPress) {
        // Caught here because QWidget::event uses Tab to move the focus before keyPressEvent would
        // see it.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            NextArea(key->key() == Qt::Key_Tab);
            EmitActed();
            return true;
        }
    }
    return QWidget::event(event);
}

void CHexEditCtrl::EmitActed()
{
    const bool changed = m_bBytesChanged;
    // Cleared before the signal goes out, so a slot that leads back here does not report the same
    // change twice.
    m_bBytesChanged = false;
    emit Acted(changed);
}

void CHexEditCtrl::keyPressEvent(QKeyEvent* event)
{
    // Sent before OnKeyDown can clear the half typed state, and also when no file is loaded.
    if (event->key() == Qt::Key_Insert)
        emit InsertKeyPressed();
    if (OnKeyDown(event->key(), event->modifiers())) {
        EmitActed();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (ctrl && (event->key() == Qt::Key_C || event->key() == Qt::Key_X || event->key() == Qt::Key_V)) {
        const int command = event->key() == Qt::Key_C ? ID_EDIT_COPY : event->key() == Qt::Key_X ? ID_EDIT_CUT : ID_EDIT_PASTE;
        // Copy needs only a file, cut needs edit mode too, and paste has its own test. A refused
        // shortcut is still used up by the return below.
        if (command == ID_EDIT_PASTE ? CanPaste() : (CanAct() && (command == ID_EDIT_COPY || m_editor.m_bEdit))) {
            RunContextCommand(command, CellRect(m_editor.ActiveArea(), m_editor.Caret()).center());
            EmitActed();
        }
        return;
    }
    const QString text = event->text();
    // Only single printable characters typed without Ctrl or Alt reach the editor; other keys go
    // to the base class.
    if (text.size() == 1 && !ctrl && !(event->modifiers() & Qt::AltModifier) && text[0].isPrint()) {
        OnChar(text[0]);
        EmitActed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CHexEditCtrl::MouseAt(const QPoint& point, bool release)
{
    const Hit hit = HitTest(point);
    // A drag stays within the area where it began. Over another area or past the data the
    // selection keeps its last end.
    if (hit.area != m_editor.ActiveArea() || hit.offset < 0)
        return;
    m_editor.ExtendSelection(hit.offset);
    if (release)
        m_bDragging = false;
    update();
}

void CHexEditCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus();
    const Hit hit = HitTest(event->position().toPoint());
    // A click that hits no byte leaves caret, selection and active area as they were, and starts
    // no drag.
    if (hit.area < 1 || m_strPath[SideOfArea(hit.area)].isEmpty())
        return;
    // The area is set before the caret so that the move applies to the side that was clicked.
    m_editor.SetActiveArea(hit.area);
    m_editor.MoveCaret(hit.offset);
    m_editor.m_bHalfByte = false;
    m_bDragging = true;
    update();
}

void CHexEditCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging)
        MouseAt(event->position().toPoint(), false);
}

void CHexEditCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bDragging)
        return;
    // Ended before MouseAt, which returns early when the button is let go outside the active area
    // and would leave the drag running.
    m_bDragging = false;
    MouseAt(event->position().toPoint(), true);
}

void CHexEditCtrl::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // Each wheel event scrolls one line whatever the size of its delta; purely sideways movement
    // is ignored.
    if (delta != 0)
        OnVScroll(delta < 0 ? SB_LINEDOWN : SB_LINEUP);
    event->accept();
}

void CHexEditCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    OnContextMenu(event->pos());
    // Sent after the menu closes even if nothing was chosen; the signal's argument tells whether
    // bytes changed.
    EmitActed();
}
