/*
 * Paints a two-sided folder tree cell by cell and works out its tips and row repaints. Qt asks the
 * delegate for a cell, the delegate calls DrawCell, and DrawCell fills the background, then draws
 * plain text or goes through drawNameCell to the image, the connector lines and the shortened
 * name. Indents, images and tree links come from the struct_TreeItem records, the cell texts from
 * the list model. The connector lines compare the drawn row with the nItem stored in records, so
 * those numbers must match the rows before a paint. DrawCell draws nothing while m_hSmallImages or
 * the list is empty.
 */
#include "zandrel/view/ListViewEx.h"

#include "zandrel/model/TreeItem.h"

#include "Common/text/FileTextFormat.h"
#include "Common/text/PrintfFormat.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QHelpEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolTip>

namespace {

// Cells other than the name cells keep this much room on each side of their text.
constexpr int kOtherCellOffset = 6;
// The left name's text keeps this much room on each side inside its label.
constexpr int kFirstCellOffset = 2;
// Margin of the tip test: a text whose width plus this exceeds its label is cut.
constexpr int kToolTipMargin = 6;

const QColor kEvenRowColor(0xF0, 0xF0, 0xF0);

// The base class's paint is not called, so Qt adds no background, hover or focus mark of its own
// to what DrawCell draws. The view is also the parent and therefore owns the delegate.
class CListViewExDelegate : public QStyledItemDelegate {
public:
    explicit CListViewExDelegate(CListViewEx* view) : QStyledItemDelegate(view), m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        m_view->DrawCell(painter, option.rect, index.row(), index.column(),
                         option.state.testFlag(QStyle::State_Selected));
    }

private:
    CListViewEx* m_view;
};

// The single-line flag treats a line break inside a file name as a space, so the name cannot spill
// into a second line.
constexpr int kDrawFlags = Qt::TextSingleLine | Qt::AlignVCenter;

// The list's column header. Its titles are measured in the header's own font: Qt measures each
// title in bold, to leave room for the bold title of a highlighted section, which this header
// never shows (its sections are neither clickable nor highlighted), and loading the bold face
// only for that measure cost the program's start a tenth of its instructions.
class CListHeader : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        // With either switch on, a bold title can appear and needs its room, so Qt's own measure
        // is used again.
        if (highlightSections() || sectionsClickable())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        // The style may still have to set the header's font, which is read below through font().
        ensurePolished();
        QAbstractItemModel* source = model();
        if (!source)
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        // A size supplied by the model wins over measuring.
        const QVariant hint = source->headerData(logicalIndex, orientation(), Qt::SizeHintRole);
        if (hint.isValid())
            return hint.toSize();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logicalIndex;
        const QVariant fontData = source->headerData(logicalIndex, orientation(), Qt::FontRole);
        option.fontMetrics = QFontMetrics(fontData.canConvert<QFont>() ? qvariant_cast<QFont>(fontData) : font());
        option.text = source->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        const QVariant decoration = source->headerData(logicalIndex, orientation(), Qt::DecorationRole);
        option.icon = qvariant_cast<QIcon>(decoration);
        // A decoration that yields no icon is tried as a pixmap, so that its width is counted too.
        if (option.icon.isNull())
            option.icon = qvariant_cast<QPixmap>(decoration);
        // This only reserves room for the arrow; the direction shown later does not matter here.
        if (isSortIndicatorShown())
            option.sortIndicator = QStyleOptionHeader::SortDown;
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
};

} // namespace

CListViewEx::CListViewEx(QWidget* parent)
    : QTableView(parent), m_penTreeLine(QColor(0xC0, 0xC0, 0xC0)), m_penBoxFrame(QColor(0xC6, 0xC6, 0xC6)),
      m_penBoxSign(Qt::black), m_brushBox(Qt::white), m_pListModel(new CFolderListModel(this))
{
    // Cosmetic pens keep their width whatever scale the painter has, so the tree lines stay thin.
    m_penTreeLine.setCosmetic(true);
    m_penBoxFrame.setCosmetic(true);
    m_penBoxSign.setCosmetic(true);
    // The header must be in place before the horizontalHeader() settings below, because they apply
    // to the header installed at that moment and a later replacement would lose them.
    setHorizontalHeader(new CListHeader(Qt::Horizontal, this));
    setModel(m_pListModel);
    setItemDelegate(new CListViewExDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    // A scroll bar that is always there keeps the client width the same whether or not the rows
    // fit.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    // Column widths follow the window width only: dragging a divider changes nothing.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Both this and the next setting must stay off for CListHeader to use its cheaper measure.
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsMovable(false);
}

CListViewEx::~CListViewEx() = default;

struct_TreeItem* CListViewEx::GetTreeItem(int row) const
{
    return m_pListModel->Item(row);
}

// The row is read from the record itself, without a search, so it is only as current as the last
// SetItemIndex. A null record gives -1.
int CListViewEx::GetItemIndex(const struct_TreeItem* item) const
{
    return item ? item->nItem : -1;
}

// Only the number in the record changes; the model's rows are not moved.
void CListViewEx::SetItemIndex(struct_TreeItem* item, int row)
{
    if (item)
        item->nItem = row;
}

int CListViewEx::GetItemImage(const struct_TreeItem* item, int side) const
{
    return item ? item->nImage[side] : 0;
}

// Column 0 supplies the top and height. Its left edge moves with horizontal scrolling and can be
// negative, so both sides are reset to span the viewport.
QRect CListViewEx::rowBounds(int row) const
{
    QRect bounds = visualRect(m_pListModel->index(row, 0));
    bounds.setLeft(0);
    bounds.setRight(viewport()->width());
    return bounds;
}

void CListViewEx::RedrawListItem(int row)
{
    if (row == -1 || row >= m_pListModel->RowCount())
        return;
    // repaint() paints immediately, where update() would wait for the next paint event.
    viewport()->repaint(rowBounds(row));
}

void CListViewEx::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    for (const QModelIndex& index : {previous, current}) {
        // The previous index can be invalid, as on the first selection, and the row test skips
        // indexes past the end of the list.
        if (index.isValid() && index.row() < m_pListModel->RowCount())
            viewport()->update(rowBounds(index.row()));
    }
}

void CListViewEx::RepaintSelection()
{
    // The whole viewport is scheduled, which covers the focused and selected rows without looking
    // them up.
    viewport()->update();
}

void CListViewEx::SetRowHeight(int height)
{
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
}

// Also takes the keyboard focus when the list lacks it. The width is stored after the base class
// has run, since its layout can change the scroll bars and with them the viewport. DrawCell uses
// the stored width to extend the last column.
void CListViewEx::resizeEvent(QResizeEvent* event)
{
    if (!hasFocus())
        setFocus();
    QTableView::resizeEvent(event);
    m_cxClient = viewport()->width();
}

void CListViewEx::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // The dotted focus rectangle is drawn only while the list has the focus, so gaining or losing
    // it must redraw the row.
    RepaintSelection();
}

void CListViewEx::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    RepaintSelection();
}

// Tip events are handled completely here and never reach the delegate or the model's tip role. An
// empty text also hides a tip left over from another cell. The cell's rectangle passed to showText
// makes the tip vanish once the mouse leaves that cell.
bool CListViewEx::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip = index.isValid() ? ToolTipText(index.row(), index.column()) : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
    }
    return true;
}

QRect CListViewEx::LabelRect(int row, int column) const
{
    QRect rect = visualRect(m_pListModel->index(row, column));
    if (column == 0) {
        const struct_TreeItem* item = GetTreeItem(row);
        const int indent = item ? qMax(item->nIndent, 0) : 0;
        // The cap keeps a deep indent from pushing the label past the column: with 16-pixel images
        // and a 60-pixel column, indent 2 leaves 12 pixels, and indent 3 would need 64, so the
        // label's width becomes 0.
        rect.setLeft(rect.left() + qMin((indent + 1) * m_cxImage, columnWidth(0)));
    }
    return rect;
}

bool CListViewEx::NeedsToolTip(int row, int column, const QString& text, int margin) const
{
    if (text.isEmpty())
        return false;
    // A 60-pixel text with margin 6 gets a tip in a 65-pixel label, but not in one of 66.
    return LabelRect(row, column).width() < fontMetrics().horizontalAdvance(text) + margin;
}

QString CListViewEx::ToolTipText(int row, int column) const
{
    // With 4 columns per side, column 5 gives side 1 and column 9 gives 2, which is rejected. The
    // guard avoids dividing by zero.
    const int side = m_nColumnsPerSide > 0 ? column / m_nColumnsPerSide : -1;
    if (side != 0 && side != 1)
        return {};
    QString text = m_pListModel->CellText(row, column);
    const struct_TreeItem* record = GetTreeItem(row);
    if (record && column % m_nColumnsPerSide == 0 && ItemReadError(record, side) != 0) {
        // A folder that could not be read shows no entries: the tip says why, always.
        return FormatText(ReadErrorTipText(), plat::displayPath(record->strName), GetSystemErrorText(ItemReadError(record, side)));
    }
    // The full time stamp replaces the cell's text before the width test, so the tip appears when
    // the full form does not fit, even if the cell's own text does.
    if (IsTimestampColumn(column)) {
        const struct_TreeItem* item = GetTreeItem(row);
        if (!item)
            return {};
        text = item->strTime[side];
    }
    // The whole text is the tip: the tip exists to show what the cell cuts.
    return NeedsToolTip(row, column, text, kToolTipMargin) ? text : QString();
}

QString CListViewEx::DisplayName(const struct_TreeItem* item, const QString& text, int side) const
{
    // The way up from the file system's root shows the root itself.
    if (item && text == QLatin1String("..") && plat::isRoot(item->strPath[side]))
        return QStringLiteral("/");
    return plat::displayPath(text);
}

void CListViewEx::drawImage(QPainter* painter, int image, int x, int y, int visibleWidth, bool highlighted) const
{
    // An image number outside the list, or no visible width, draws nothing.
    if (image < 0 || image >= static_cast<int>(m_hSmallImages.size()) || visibleWidth <= 0)
        return;
    const QPixmap& pixmap = m_hSmallImages[static_cast<size_t>(image)];
    painter->save();
    if (highlighted)
        painter->setOpacity(0.5);
    // The source rectangle crops the image on its right instead of scaling it. The surrounding
    // save and restore keep the half opacity from reaching the text drawn later.
    painter->drawPixmap(QPoint(x, y), pixmap, QRect(0, 0, qMin(visibleWidth, m_cxImage), m_cyImage));
    painter->restore();
}

// Uses the same geometry as DrawTreeLines, so the result matches the box on screen. It does not
// check whether the item has children, so a caller has to do that. The rectangle is empty when
// there is no record or the side has no column in the model.
QRect CListViewEx::ExpanderBoxOfRow(int row, int side) const
{
    const struct_TreeItem* item = GetTreeItem(row);
    const int column = side == 0 ? 0 : m_nColumnsPerSide;
    if (!item || column >= m_pListModel->columnCount())
        return {};
    const QRect cell = visualRect(m_pListModel->index(row, column));
    return Geometry().ExpanderBox(cell.left(), cell.top(), cell.height(), item->nIndent);
}

void CListViewEx::DrawTreeLines(QPainter* painter, struct_TreeItem* item, int row, const QRect& cell, int side)
{
    if (!item)
        return;
    const TreeGeometry g = Geometry();
    const int top = cell.top();
    const int height = cell.height();
    const int bottom = top + height;   // just below the cell
    const int limit = cell.left() + columnWidth(0);
    const int yMid = g.MiddleY(top, height);
    // Reaches half an image width to the right but not past the limit. The end is exclusive, while
    // drawLine includes its last point, hence end - 1.
    auto horizontal = [&](int x) {
        const int end = qMin(x + m_cxImage / 2, limit);
        if (end > x)
            painter->drawLine(x, yMid, end - 1, yMid);
    };
    auto lastSibling = [](struct_TreeItem* record) {
        return record->pParent ? record->pParent->pLastChild : GetLastSibling(record);
    };

    painter->save();
    painter->setPen(m_penTreeLine);
    // The item's own level: a corner when nothing of its level follows it, else a tee.
    const int x = g.LevelX(cell.left(), item->nIndent);
    // Walks back from the last sibling, skipping those whose nItem lies above this row. For an
    // item on row 5, a later sibling with nItem 9 stops the walk and gives a tee; if the later
    // ones all hold -1, the walk arrives at the item itself and gives a corner.
    struct_TreeItem* sibling = lastSibling(item);
    while (sibling && sibling != item && sibling->nItem < row)
        sibling = sibling->pPrev;
    if (!sibling || sibling == item) {
        if (yMid > top)
            painter->drawLine(x, top, x, yMid - 1);
        horizontal(x);
    } else {
        horizontal(x);
        painter->drawLine(x, top, x, bottom - 1);
    }
    // Levels above: a line through the row where the ancestor's level goes on below it.
    for (struct_TreeItem* ancestor = item->pParent; ancestor && !ancestor->strName.isEmpty();
         ancestor = ancestor->pParent) {
        // For an ancestor on row 2 whose last sibling is on row 9, the rows beneath the ancestor
        // get the line. If the ancestor is itself the last, its nItem 2 is less than the row and
        // the level stays empty.
        const struct_TreeItem* last = lastSibling(ancestor);
        if (last && last->nItem >= row) {
            const int ax = g.LevelX(cell.left(), ancestor->nIndent);
            painter->drawLine(ax, top, ax, bottom - 1);
        }
    }

    if (!item->bHasChildren[side]) {
        painter->restore();
        return;
    }
    const QRect box = g.ExpanderBox(cell.left(), top, height, item->nIndent);
    const int cx = g.LevelX(cell.left(), item->nIndent);
    const int cy = yMid;
    painter->fillRect(box, m_brushBox);
    painter->setPen(m_penBoxFrame);
    painter->setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height,
    // so the frame is reduced to stay within the filled box.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->setPen(m_penBoxSign);
    painter->drawLine(cx - 2, cy, cx + 2, cy);
    // The horizontal stroke alone is a minus; a collapsed item gets the vertical stroke that makes
    // it a plus.
    if (!item->bExpanded[side]) {
        painter->drawLine(cx, cy - 2, cx, cy + 2);
    } else {
        // Down to the first child's connector.
        painter->setPen(m_penTreeLine);
        const int from = g.ImageBottomY(top, height);
        if (from < bottom)
            painter->drawLine(cx + m_cxImage, from, cx + m_cxImage, bottom - 1);
    }
    painter->restore();
}

void CListViewEx::drawNameCell(QPainter* painter, const QRect& cell, int row, struct_TreeItem* item, int side,
                               bool highlighted)
{
    const CFolderListModel::Row* shown = m_pListModel->RowAt(row);
    const int indent = item ? qMax(item->nIndent, 0) : 0;
    // Centres the image, with an odd spare pixel going above it: a 19-pixel cell and a 16-pixel
    // image give top + 2.
    const int imageY = cell.top() + cell.height() - (cell.height() - m_cyImage) / 2 - m_cyImage;
    const QString text = DisplayName(item, shown ? shown->name[side] : QString(), side);
    const QFontMetrics metrics(font());

    if (side == 0) {
        const int firstWidth = columnWidth(0);
        // The image may use the column except its last 2 pixels. In a 60-pixel column with
        // 16-pixel images, indent 3 overflows by 6 and leaves 10 visible; indent 4 overflows by
        // 22, so neither image nor lines are drawn.
        const int overflow = (indent + 1) * m_cxImage - (firstWidth - 2);
        const int visible = overflow > 0 ? m_cxImage - overflow : m_cxImage;
        if (visible > 0) {
            // The image goes first, so that the lines and the expander box lie on top of it.
            drawImage(painter, GetItemImage(item, 0), cell.left() + indent * m_cxImage, imageY, visible, highlighted);
            DrawTreeLines(painter, item, row, cell, 0);
        }
        const int labelLeft = cell.left() + qMin((indent + 1) * m_cxImage, firstWidth);
        const QRect label(labelLeft, cell.top(), cell.left() + cell.width() - labelLeft, cell.height());
        const QString shortText = MakeShortString(metrics, text, label.width(), kFirstCellOffset);
        painter->drawText(label.adjusted(kFirstCellOffset, 0, -kFirstCellOffset, 0), kDrawFlags | Qt::AlignLeft,
                          shortText);
        return;
    }

    drawImage(painter, GetItemImage(item, 1), cell.left() + indent * m_cxImage, imageY, m_cxImage, highlighted);
    DrawTreeLines(painter, item, row, cell, 1);
    // The name starts 4 pixels after the image and stops 2 before the cell's edge: with 16-pixel
    // images, indent 1 and a 200-pixel cell, it runs from 36 to 198.
    const int textLeft = cell.left() + indent * m_cxImage + m_cxImage + 4;
    const QRect textRect(textLeft, cell.top(), cell.left() + cell.width() - 2 - textLeft, cell.height());
    const int width = cell.width() - (indent + 1) * (m_cxImage + 2);
    const QString shortText = MakeShortString(metrics, text, width, kOtherCellOffset);
    painter->drawText(textRect, kDrawFlags | Qt::AlignLeft, shortText);
}

void CListViewEx::DrawCell(QPainter* painter, const QRect& cellRect, int row, int column, bool selected)
{
    if (m_hSmallImages.empty() || m_pListModel->RowCount() == 0)
        return;
    struct_TreeItem* item = GetTreeItem(row);
    const bool highlighted = selected || row == m_nDropHiliteRow;
    const int columns = m_pListModel->columnCount();

    QRect fill = cellRect;
    // No cell exists right of the last column, so that column paints the gap: if it ends at 749 in
    // an 800-pixel client area, the fill goes on to 799. The clip below uses the same widened
    // rectangle.
    if (m_bFullRowSelection && column == columns - 1 && fill.right() < m_cxClient - 1)
        fill.setRight(m_cxClient - 1);

    painter->save();
    painter->setClipRect(fill);
    painter->fillRect(fill, highlighted ? palette().color(QPalette::Highlight)
                                        : (row % 2 == 0 ? kEvenRowColor : palette().color(QPalette::Base)));
    painter->setFont(font());
    painter->setPen(ColorRefToQColor(RowTextColor(item, highlighted, UseDilutedColors(), *this)));

    const int half = m_nColumnsPerSide;
    if (column == 0) {
        // The blank test has to come before the right name cell's branch, or that cell would still
        // be drawn without a right root.
        drawNameCell(painter, cellRect, row, item, 0, highlighted);
    } else if (column >= half && IsRightSideBlank()) {
        // Only the left root is set: the right side's cells stay blank.
    } else if (column == half) {
        drawNameCell(painter, cellRect, row, item, 1, highlighted);
    } else {
        const QString text = m_pListModel->CellText(row, column);
        const QString shortText =
            MakeShortString(QFontMetrics(font()), text, cellRect.width(), 2 * kOtherCellOffset);
        // A shortened text is set to the left, so its beginning starts at the cell's edge; only a
        // text that fits keeps the column's alignment.
        const Qt::Alignment alignment =
            shortText == text ? m_pListModel->Columns()[static_cast<size_t>(column)].alignment : Qt::AlignLeft;
        painter->drawText(cellRect.adjusted(kOtherCellOffset, 0, -kOtherCellOffset, 0),
                          kDrawFlags | static_cast<int>(alignment & Qt::AlignHorizontal_Mask), shortText);
    }

    // Each cell adds its top and bottom edge, column 0 the left end and the last column the right
    // end, which together form one rectangle around the row. The current row need not be selected,
    // so the pen colour follows the highlight.
    if (hasFocus() && currentIndex().isValid() && currentIndex().row() == row) {
        QPen focusPen(palette().color(highlighted ? QPalette::HighlightedText : QPalette::Text), 1, Qt::DotLine);
        focusPen.setCosmetic(true);
        painter->setPen(focusPen);
        const int top = fill.top();
        const int bottom = fill.bottom();
        painter->drawLine(fill.left(), top, fill.right(), top);
        painter->drawLine(fill.left(), bottom, fill.right(), bottom);
        if (column == 0)
            painter->drawLine(fill.left(), top, fill.left(), bottom);
        if (column == columns - 1)
            painter->drawLine(fill.right(), top, fill.right(), bottom);
    }
    painter->restore();
}
