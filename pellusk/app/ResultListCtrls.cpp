/*
 * Drives two tree widgets used as flat tables. The file list orders its rows through the item
 * comparison, which reads cell texts and leaves the order to CompareItems. The lines list draws
 * its column 1 through a delegate that asks the highlight callback for the current search at paint
 * time. Keys and drags go out through std::function members; a key whose callback is empty keeps
 * Qt's own handling.
 */
#include "pellusk/app/ResultListCtrls.h"

#include "pellusk/app/ResultRows.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>

namespace pellusk {

namespace {

// A row of the file list ordered by the list's sort column and the column's kind of value.
class SortItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // sortItems calls this for both directions and swaps the operands itself for descending order.
    // Ascending is therefore fixed to true here; passing the list's own direction would reverse
    // the order twice.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return CompareItems(text(column), other.text(column), column, true) < 0;
    }
};

void SetupReport(QTreeWidget& list)
{
    list.setRootIsDecorated(false);
    list.setUniformRowHeights(true);
    list.setAllColumnsShowFocus(true);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.setAlternatingRowColors(false);
    list.header()->setStretchLastSection(true);
    list.header()->setSectionsMovable(false);
}

// Paints column 1 of the lines list: plain parts in the text colour, matches in red (a lighter
// red on a selected row).
class LineDelegate : public QStyledItemDelegate {
public:
    explicit LineDelegate(CListCtrlEx* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Calling an empty std::function would throw, so a list without a highlight callback falls
        // back to the normal drawing.
        if (index.column() != 1 || !m_list->highlight) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString line = opt.text;
        // With the text taken out, the style draws just the background, selection and focus; the
        // coloured parts go on top. The copy in line must be made first.
        opt.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        const bool selected = opt.state & QStyle::State_Selected;
        const QColor plain = selected ? QColor(0xEE, 0xEE, 0xEE) : QColor(Qt::black);
        const QColor match = selected ? QColor(0xFF, 0x80, 0x80) : QColor(0xFF, 0x00, 0x00);
        const CListCtrlEx::Highlight h = m_list->highlight();
        QRect rect = opt.rect.adjusted(6, 0, -6, 0);
        painter->save();
        painter->setClipRect(opt.rect);
        for (const LinePiece& piece : HighlightPieces(line, h.text, h.key, h.flags, h.booleanOperators)) {
            // Tabs are expanded after the cut, because piece positions count the characters of the
            // unexpanded line.
            const QString text = ExpandTabs(line.mid(piece.start, piece.length), 4);
            painter->setPen(piece.match ? match : plain);
            painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            // The next piece starts where this one ended, measured on the expanded text that was
            // drawn. Once that point passes the right edge, nothing further can be seen and the
            // loop ends.
            rect.setLeft(rect.left() + opt.fontMetrics.horizontalAdvance(text));
            if (rect.left() >= opt.rect.right())
                break;
        }
        painter->restore();
    }

private:
    CListCtrlEx* m_list;
};

} // namespace

CSortListCtrl::CSortListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    SetupReport(*this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    header()->setSectionsClickable(true);
    // A click on a new column sorts ascending, one on the current column flips the direction. With
    // column 3 ascending, clicking 3 gives descending and clicking 1 gives ascending; the start
    // value -1 makes the first click ascending.
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortColumn(column, column != nSortColumn || !bSortAscending);
    });
}

void CSortListCtrl::SetSortState(int column, bool ascending)
{
    nSortColumn = column;
    bSortAscending = ascending;
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CSortListCtrl::SortColumn(int column, bool ascending)
{
    SetSortState(column, ascending);
    sortItems(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// The row goes to the end even when the list is sorted, and the returned index holds just until
// the next sort. The tree owns the item.
int CSortListCtrl::AddRow(const QStringList& columns, const QIcon& icon)
{
    auto* item = new SortItem(columns);
    item->setIcon(0, icon);
    item->setTextAlignment(kColMatches, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(kColSize, Qt::AlignRight | Qt::AlignVCenter);
    addTopLevelItem(item);
    return topLevelItemCount() - 1;
}

QString CSortListCtrl::Text(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

QList<int> CSortListCtrl::SelectedRows() const
{
    QList<int> rows;
    for (QTreeWidgetItem* item : selectedItems())
        rows << indexOfTopLevelItem(item);
    // selectedItems promises no order, so the indexes are sorted to follow the list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CSortListCtrl::FirstSelectedRow() const
{
    const QList<int> rows = SelectedRows();
    return rows.isEmpty() ? -1 : rows.front();
}

// A folder row "sub/" in "/home" gives "/home/sub". Root is handled apart so that "a.txt" in "/"
// gives "/a.txt" and not two slashes.
QString CSortListCtrl::RowPath(int row) const
{
    QString name = Text(row, kColName);
    if (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    const QString folder = Text(row, kColFolder);
    return folder == u"/" ? u'/' + name : folder + u'/' + name;
}

// The base method is not called, so without a callback no drag starts.
void CSortListCtrl::startDrag(Qt::DropActions)
{
    if (onBeginDrag)
        onBeginDrag();
}

void CSortListCtrl::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnterKey) {
        onEnterKey();
        return;
    }
    if (event->key() == Qt::Key_Delete && onDeleteKey) {
        onDeleteKey();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTreeWidget(parent)
{
    SetupReport(*this);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The view does not take ownership of a delegate; the parent passed to the constructor deletes
    // it.
    setItemDelegate(new LineDelegate(this));
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onEnterKey) {
        onEnterKey();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace pellusk

