/*
 * Builds a flat, row-based list on top of QTreeWidget: rows are top-level items and columns are
 * the tree's own. The inserting calls refuse a negative index and clamp one past the end to
 * append, so callers must use the index they get back. The cell and row calls look the item up
 * first and report a missing row through their result.
 */
#include "Common/ui/ReportListCtrl.h"

#include <QtWidgets/QHeaderView>

Qt::Alignment AlignmentOfColumnFormat(int format)
{
    // Only the two low bits count, so other format flags are ignored; the value 3 falls to left.
    switch (format & LVCFMT_JUSTIFYMASK) {
    case LVCFMT_RIGHT: return Qt::AlignRight;
    case LVCFMT_CENTER: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

int ColumnFormatOfAlignment(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignRight)
        return LVCFMT_RIGHT;
    if (alignment & Qt::AlignHCenter)
        return LVCFMT_CENTER;
    return LVCFMT_LEFT;
}

ReportListCtrl::ReportListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(0);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setMinimumSectionSize(0);   // columns may be made as narrow as the user likes
}

int ReportListCtrl::InsertColumn(int column, const QString& heading, int format, int width, int subItem)
{
    Q_UNUSED(subItem);
    if (column < 0)
        return -1;
    column = std::min(column, columnCount());
    if (!model()->insertColumns(column, 1))
        return -1;
    // The model appends the new heading slot; the headings after the new column move up one.
    QTreeWidgetItem* head = headerItem();
    // Runs from the right so that no heading is overwritten before it is copied: inserting at 1
    // into A, B, C moves C to 3, then B to 2.
    for (int i = columnCount() - 1; i > column; --i) {
        head->setText(i, head->text(i - 1));
        head->setTextAlignment(i, Qt::Alignment(head->textAlignment(i - 1)));
    }
    head->setText(column, heading);
    head->setTextAlignment(column, AlignmentOfColumnFormat(format) | Qt::AlignVCenter);
    // A width of 0 is kept as given; a negative one is measured, which needs the heading already
    // set.
    if (width >= 0)
        setColumnWidth(column, width);
    else
        resizeColumnToContents(column);
    return column;
}

int ReportListCtrl::InsertItem(int row, const QString& text, const QIcon& icon)
{
    if (row < 0)
        return -1;
    row = std::min(row, topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    if (!icon.isNull())
        item->setIcon(0, icon);
    insertTopLevelItem(row, item);
    return row;
}

bool ReportListCtrl::SetItemText(int row, int column, const QString& text)
{
    QTreeWidgetItem* item = topLevelItem(row);
    // The column is checked because an item would store text for a column the list does not have.
    if (!item || column < 0 || column >= columnCount())
        return false;
    item->setText(column, text);
    return true;
}

QString ReportListCtrl::GetItemText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column) : QString();
}

bool ReportListCtrl::DeleteItem(int row)
{
    // Taking the item out passes its ownership here; a row out of range gives null, which delete
    // ignores.
    QTreeWidgetItem* item = takeTopLevelItem(row);
    delete item;
    return item != nullptr;
}

bool ReportListCtrl::EnsureVisible(int row)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item)
        return false;
    scrollToItem(item);
    return true;
}
