/*
 * Draws a scaled map of the two compared files and turns mouse positions on it into scroll
 * requests for the panes. Painting, marker placement and clicks take their numbers from
 * LocationGeometry, so they agree on one layout. Painting walks NextRun from the first line to the
 * last, while m_runBlock keeps the place in the diff list between calls. The marker's extent is
 * cached, and -1 means that the next paint must work it out. Until OnUpdate has linked two panes,
 * nothing but the background is drawn.
 */
#include "tabrith/ui/LocationView.h"

#include "tabrith/ui/TabrithEditView.h"

#include "editlib/buffer/LineFlags.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A COLORREF keeps red in its lowest byte, so 0x0000FF becomes QColor(255, 0, 0).
QColor fromColorRef(COLORREF color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

COLORREF toColorRef(const QColor& color)
{
    // Shifts bind tighter than |, so QColor(1, 2, 3) packs to 0x030201. Alpha is dropped.
    return COLORREF(color.red()) | COLORREF(color.green()) << 8 | COLORREF(color.blue()) << 16;
}

} // namespace

// ---- geometry ----

LocationGeometry LocationGeometry::Compute(int width, int height, int lineCount)
{
    LocationGeometry g;
    g.width = width;
    g.height = height;
    g.lineCount = std::max(0, lineCount);
    // A width of 40 gives bars of 10 and gaps of (40 - 20) / 3 = 6: the bars start at 6 and 22,
    // and the right one ends at 32. What the divisions lose stays at the right edge.
    g.barWidth = std::max(0, width / 4);
    g.gap = std::max(0, (width - 2 * g.barWidth) / 3);
    g.leftBarLeft = g.gap;
    g.leftBarRight = g.gap + g.barWidth;
    g.rightBarLeft = 2 * g.gap + g.barWidth;
    g.rightBarRight = 2 * g.gap + 2 * g.barWidth;
    // Below 11 pixels of height there is no room for a bar (and no height to divide by).
    g.hasBars = height > 10 && g.lineCount > 0;
    if (!g.hasBars)
        return g;
    // Five pixels stay free above and below the bars. At height 410, 1000 lines get 0.4 pixels
    // each (2.5 lines per pixel) and the bars end at 405. With 50 lines the quotient is 8, which
    // is capped at 4, and the bars end at 50 / 0.25 + 5 = 205.
    g.pixelsPerLine = double(height - 10) / g.lineCount;
    if (g.pixelsPerLine > 4.0) {
        g.pixelsPerLine = 4.0;
        g.linesPerPixel = 0.25;
    } else {
        g.linesPerPixel = double(g.lineCount) / (height - 10);
    }
    g.barsBottom = int(std::min(g.lineCount / g.linesPerPixel + 5, double(height - 5)));
    return g;
}

int LocationGeometry::LineY(int line) const
{
    return int(line * pixelsPerLine + 5);
}

int LocationGeometry::ZoneAt(int x, int y) const
{
    if (!hasBars || y <= 5 || y > barsBottom)
        return 0;
    // The bars are tested before zone 3, because the x range of zone 3 takes in both of them.
    if (x >= gap && x < gap + barWidth)
        return 1;
    if (x >= 2 * gap + barWidth && x < 2 * gap + 2 * barWidth)
        return 2;
    if (x > 1 && x < width - 2)
        return 3;
    return 0;
}

int LocationGeometry::LineAt(int y) const
{
    const int line = int((y - 5) * linesPerPixel) - 1;
    return std::clamp(line, 0, std::max(0, lineCount - 1));
}

// ---- view ----

CLocationView::CLocationView(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the widget before painting, so paintEvent has to fill the whole
    // rectangle before any of its early returns.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumWidth(8);
}

CLocationView::~CLocationView()
{
    Unlink();
}

void CLocationView::OnUpdate(CTabrithEditView* leftPane, CTabrithEditView* rightPane)
{
    m_leftPane = leftPane;
    m_rightPane = rightPane;
    for (CTabrithEditView* pane : {m_leftPane, m_rightPane})
        if (pane)
            pane->SetLocationView(this);
    // The cached marker belongs to the earlier panes; -1 makes paintEvent compute it again.
    m_markerTop = -1;
    m_markerBottom = -1;
    update();
}

void CLocationView::Unlink()
{
    // A pane that meanwhile reports to another view keeps that link. A second call finds null
    // pointers and does nothing, so the destructor may follow closeEvent.
    for (CTabrithEditView* pane : {m_leftPane, m_rightPane})
        if (pane && pane->GetLocationView() == this)
            pane->SetLocationView(nullptr);
    m_leftPane = nullptr;
    m_rightPane = nullptr;
}

void CLocationView::ForgetPane(CTabrithEditView* pane)
{
    if (!pane)
        return;
    if (pane->GetLocationView() == this)
        pane->SetLocationView(nullptr);
    if (m_leftPane == pane)
        m_leftPane = nullptr;
    if (m_rightPane == pane)
        m_rightPane = nullptr;
    // With one pane gone IsLoaded fails, so this repaint leaves just the background.
    update();
}

bool CLocationView::IsLoaded() const
{
    return m_leftPane && m_rightPane && m_leftPane->IsSideBufferLoaded();
}

LocationGeometry CLocationView::Geometry() const
{
    // The smaller count keeps each line number taken from the geometry valid in both panes.
    const int lines = m_leftPane && m_rightPane ? std::min(m_leftPane->GetLineCount(), m_rightPane->GetLineCount()) : 0;
    return LocationGeometry::Compute(width(), height(), lines);
}

bool CLocationView::NextRun(int& first, int& last) const
{
    if (!IsLoaded())
        return false;
    const CTabrithDoc* document = m_leftPane->GetDocument();
    const int n = Geometry().lineCount;
    const int start = last + 1;
    if (!document || start >= n)
        return false;
    const CDiffRangeList& list = document->GetDiffList();
    // Runs come in line order: the search for the next block goes on from where the last one
    // stopped, so that a whole drawing walks the list once.
    const DiffRangeInfo* before = list.GetAt(m_runBlock - 1);
    // The remembered index is dropped when a new walk begins, when the list has become shorter
    // than the index, or when the caller asks for lines before the place already reached.
    if (start == 0 || m_runBlock > list.GetSize() || (before && before->leftPaneLast >= start))
        m_runBlock = 0;
    // Holds when no further block counts: the rest of the file is then one unchanged run.
    int end = n - 1;
    int line = start;
    while (line < n) {
        while (m_runBlock < list.GetSize() && list.GetAt(m_runBlock)->leftPaneLast < line)
            ++m_runBlock;
        const DiffRangeInfo* block = list.GetAt(m_runBlock);
        if (!block)
            break;
        const bool inside = block->leftPaneFirst <= line;
        const int blockLast = block->leftGhostFirst == -1 ? block->rightPaneLast : block->leftPaneLast;
        // A skipped block does not end the run; the search goes on behind it. With an ignored
        // block at 10-14 and a real one from 20, the first run is 0-19.
        if (block->op != DO_IGNORED || !m_skipIgnored) {
            end = inside ? blockLast : block->leftPaneFirst - 1;
            break;
        }
        line = blockLast + 1;
    }
    first = start;
    // A run has at least one line, so last grows with each call and the loop in paintEvent comes
    // to an end.
    last = std::clamp(end, start, n - 1);
    return true;
}

bool CLocationView::MarkerExtent(int top, int& y1, int& y2) const
{
    if (!IsLoaded())
        return false;
    const LocationGeometry g = Geometry();
    if (!g.hasBars)
        return false;
    if (top == -1)
        top = m_rightPane->GetTopLine();
    y1 = int(g.pixelsPerLine * top + 5);
    y2 = std::min(int(g.pixelsPerLine * (top + m_rightPane->GetScreenLines()) + 5), g.barsBottom);
    return true;
}

void CLocationView::UpdateVisibleArea(int top, int bottom)
{
    Q_UNUSED(bottom);
    int y1 = -1;
    int y2 = -1;
    if (!MarkerExtent(top, y1, y2) || (y1 == m_markerTop && y2 == m_markerBottom))
        return;
    // The old strip is invalidated before the fields are overwritten, otherwise the former marker
    // would stay on screen.
    UpdateMarkerStrips(m_markerTop, m_markerBottom);
    m_markerTop = y1;
    m_markerBottom = y2;
    UpdateMarkerStrips(m_markerTop, m_markerBottom);
}

void CLocationView::UpdateMarkerStrips(int top, int bottom)
{
    if (top < 0 || bottom < 0)
        return;
    update(QRect(0, top, width(), bottom - top + 1));
}

bool CLocationView::OnClickAt(int x, int y)
{
    if (!m_leftPane || !m_rightPane)
        return false;
    const LocationGeometry g = Geometry();
    const int zone = g.ZoneAt(x, y);
    if (zone == 0)
        return false;
    // The left pane carries out the jump for all three zones; just the focus depends on the bar
    // that was hit, with zone 3 counting as left.
    m_leftPane->GoToLine(g.LineAt(y), false, zone == 1);
    (zone == 2 ? m_rightPane : m_leftPane)->setFocus(Qt::MouseFocusReason);
    return true;
}

void CLocationView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor window = palette().color(QPalette::Base);
    painter.fillRect(rect(), window);
    if (!IsLoaded())
        return;
    const LocationGeometry g = Geometry();
    if (!g.hasBars)
        return;
    // Fills the cache after OnUpdate or a resize has reset it. On failure both values stay -1 and
    // no marker is drawn.
    if (m_markerTop < 0)
        MarkerExtent(-1, m_markerTop, m_markerBottom);
    if (m_markerTop >= 0) {
        const QColor marker = palette().color(QPalette::Button).darker(115);
        const int h = m_markerBottom - m_markerTop;
        // The marker fills the three spaces beside the bars, 2 pixels clear of their edges, which
        // leaves room for the frame of the current difference.
        painter.fillRect(QRect(2, m_markerTop, g.leftBarLeft - 4, h), marker);
        painter.fillRect(QRect(g.leftBarRight + 2, m_markerTop, g.rightBarLeft - g.leftBarRight - 4, h), marker);
        painter.fillRect(QRect(g.rightBarRight + 2, m_markerTop, width() - g.rightBarRight - 4, h), marker);
    }
    const COLORREF windowColor = toColorRef(window);
    auto paintRun = [&](CTabrithEditView* pane, int left, int right, int top, int bottom, int line, bool inCurrent) {
        COLORREF background = kNoColor;
        COLORREF text = kNoColor;
        bool whitespace = false;
        pane->GetLineColorsByDiff(line, LineFlagDiffIgnored, background, text, whitespace);
        // QRect includes both corner points, so a run whose top and bottom fall on the same pixel
        // still gets one row.
        const QRect box(QPoint(left, top), QPoint(right, bottom));
        if (background == kNoColor || background == windowColor) {
            painter.setPen(Qt::black);
            painter.setBrush(Qt::white);
            // drawRect puts its outline one pixel beyond the rectangle's size at the right and
            // bottom, hence the -1.
            painter.drawRect(box.adjusted(0, 0, -1, -1));
            return;
        }
        painter.fillRect(box, fromColorRef(background));
        if (inCurrent) {
            painter.setPen(QPen(Qt::black, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(box.adjusted(-2, -2, 2, 2));
        }
    };
    int first = 0;
    int last = -1;
    while (NextRun(first, last)) {
        const int top = g.LineY(first);
        const int bottom = g.LineY(last + 1);
        const bool inCurrent = m_leftPane->IsLineInCurrentDiff(first);
        paintRun(m_leftPane, g.leftBarLeft, g.leftBarRight, top, bottom, first, inCurrent);
        paintRun(m_rightPane, g.rightBarLeft, g.rightBarRight, top, bottom, first, inCurrent);
    }
}

void CLocationView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cached positions depend on the height, so the next paint has to derive them anew.
    m_markerTop = -1;
    m_markerBottom = -1;
}

void CLocationView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Set even when the press misses the zones, so a drag that starts outside and moves into one
    // still scrolls.
    m_capturing = true;
    if (!OnClickAt(event->position().toPoint().x(), event->position().toPoint().y()))
        QWidget::mousePressEvent(event);
}

void CLocationView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_capturing || !OnClickAt(event->position().toPoint().x(), event->position().toPoint().y()))
        QWidget::mouseMoveEvent(event);
}

void CLocationView::mouseReleaseEvent(QMouseEvent* event)
{
    m_capturing = false;
    QWidget::mouseReleaseEvent(event);
}

// Qt delivers the second press of a quick pair as a double click, so without this handler that
// click would not scroll.
void CLocationView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!OnClickAt(event->position().toPoint().x(), event->position().toPoint().y()))
        QWidget::mouseDoubleClickEvent(event);
}

void CLocationView::closeEvent(QCloseEvent* event)
{
    Unlink();
    QWidget::closeEvent(event);
}

// ---- bar ----

CLocationBar::CLocationBar(QWidget* parent) : QWidget(parent), m_view(new CLocationView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

QSize CLocationBar::sizeHint() const
{
    return QSize(kDefaultWidth, QWidget::sizeHint().height());
}
