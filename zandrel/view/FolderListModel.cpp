/*
 * Holds the folder list's rows and columns as a Qt table model and also serves them to the list
 * printer. Name texts are fixed when MakeRow builds a row, while the other cells are read from the
 * record each time CellText is asked, so a changed name needs RewriteRow. Screen and print both go
 * through CellText and show the same text. The changes to the row and column sets are wrapped in
 * Qt's begin and end calls, which attached views rely on to keep their indexes right. Records are
 * held by plain pointer and not freed here, so they must outlive their rows.
 */
#include "zandrel/view/FolderListModel.h"

#include "zandrel/model/TreeItem.h"

#include "platform/PathEncoding.h"

CFolderListModel::CFolderListModel(QObject* parent) : QAbstractTableModel(parent) {}

int CFolderListModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent index must yield 0; otherwise a view could take
    // each cell for a parent.
    return parent.isValid() ? 0 : RowCount();
}

int CFolderListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

Qt::ItemFlags CFolderListModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return index.isValid() ? flags | Qt::ItemIsDragEnabled : flags;
}

QVariant CFolderListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= RowCount() || index.column() >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return CellText(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns[static_cast<size_t>(index.column())].alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CFolderListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const ListColumn& column = m_columns[static_cast<size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return column.header;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

namespace {
// One rule shared by all models of the program. Rows built before a change keep their old names
// until they are rewritten.
CFolderListModel::ImageRule g_imageRule = &ApplyItemImageRule;
}

void CFolderListModel::SetImageRule(ImageRule rule)
{
    g_imageRule = rule ? rule : &ApplyItemImageRule;
}

// Calling the rule does more than fetch text, as it also sets the side's image in the record. A
// null record gives a row with two empty names.
CFolderListModel::Row CFolderListModel::MakeRow(struct_TreeItem* item)
{
    Row row;
    row.item = item;
    if (item) {
        row.name[0] = g_imageRule(item, 0);
        row.name[1] = g_imageRule(item, 1);
    }
    return row;
}

void CFolderListModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    m_columns.clear();
    endResetModel();
}

void CFolderListModel::SetColumns(std::vector<ListColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    endResetModel();
}

void CFolderListModel::SetColumnWidths(const std::vector<int>& widths)
{
    // The shorter of the two lists sets the limit: with eight columns and six widths, the last two
    // columns keep theirs. No signal is sent, so a view does not learn of the new widths from
    // here.
    for (size_t i = 0; i < m_columns.size() && i < widths.size(); ++i)
        m_columns[i].width = widths[i];
}

void CFolderListModel::ResetRows(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CFolderListModel::InsertRows(int at, std::vector<Row> rows)
{
    if (rows.empty())
        return;
    // Clamped before Qt is told, since both calls below need a valid position. In a list of 10
    // rows, 50 becomes 10 and appends; three rows there are announced as 10 to 12, the last number
    // being inclusive.
    at = qBound(0, at, RowCount());
    beginInsertRows(QModelIndex(), at, at + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.begin() + at, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

void CFolderListModel::RemoveRows(int first, int count)
{
    if (first < 0 || count <= 0 || first >= RowCount())
        return;
    // Cuts the count to the rows left: first 8 and count 5 in a list of 10 removes rows 8 and 9.
    // Subtracting avoids the overflow that first + count could have with a very large count.
    count = qMin(count, RowCount() - first);
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
    endRemoveRows();
}

void CFolderListModel::RewriteRow(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    SetRowItem(row, m_rows[static_cast<size_t>(row)].item);
}

void CFolderListModel::SetRowItem(int row, struct_TreeItem* item)
{
    if (row < 0 || row >= RowCount())
        return;
    m_rows[static_cast<size_t>(row)] = MakeRow(item);
    // Without columns there is no last cell to name, so no change is announced.
    if (!m_columns.empty())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

struct_TreeItem* CFolderListModel::Item(int row) const
{
    const Row* found = RowAt(row);
    return found ? found->item : nullptr;
}

const CFolderListModel::Row* CFolderListModel::RowAt(int row) const
{
    if (row < 0 || row >= RowCount())
        return nullptr;
    // Points into the row vector, so it is good only until rows are inserted, removed or replaced.
    return &m_rows[static_cast<size_t>(row)];
}

std::vector<struct_TreeItem*> CFolderListModel::Items() const
{
    std::vector<struct_TreeItem*> items;
    items.reserve(m_rows.size());
    for (const Row& row : m_rows)
        items.push_back(row.item);
    return items;
}

// Inserting and removing rows leaves nItem untouched, so the numbers are stale until this runs.
// Rows without a record still use up a number, which keeps nItem equal to the row index.
void CFolderListModel::Renumber()
{
    int number = 0;
    for (Row& row : m_rows) {
        if (row.item)
            row.item->nItem = number;
        ++number;
    }
}

QString CFolderListModel::CellText(int row, int column) const
{
    const Row* shown = RowAt(row);
    if (!shown || column < 0 || column >= columnCount())
        return {};
    const ListColumn& info = m_columns[static_cast<size_t>(column)];
    if (info.kind == ListColumnKind::Name)
        return plat::displayPath(shown->name[info.side]);
    const struct_TreeItem* item = shown->item;
    if (!item || item->nType != TREEITEM_FILE)
        return {};   // folders show only their names
    switch (info.kind) {
    case ListColumnKind::Version:
        // Runs at the first request for the cell, so versions are read for cells really shown or
        // printed. The reader must not replace the columns, because info still refers to one of
        // them afterwards.
        if (ItemVersionDeferred(item, info.side) && m_versionReader)
            m_versionReader(shown->item, info.side);
        return ItemVersionText(item, info.side);
    case ListColumnKind::Time: {
        const QString& time = item->strTime[info.side];
        if (m_bDetailTimestamp)
            return time;
        // Keeps what stands before the first blank: "DATE 12:30" shows as "DATE". A text without a
        // blank is shown whole.
        const qsizetype blank = time.indexOf(u' ');
        return blank < 0 ? time : time.left(blank);
    }
    case ListColumnKind::Size:
        return item->strSize[info.side];
    case ListColumnKind::Name:
        break;
    }
    return {};
}

void CFolderListModel::SetDetailTimestamp(bool detail)
{
    if (m_bDetailTimestamp == detail)
        return;
    m_bDetailTimestamp = detail;
    // Announces changed cells instead of resetting the model, as a reset would make views drop
    // their selection.
    if (!m_rows.empty() && !m_columns.empty())
        emit dataChanged(index(0, 0), index(RowCount() - 1, columnCount() - 1));
}

QString CFolderListModel::PrintHeading(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[static_cast<size_t>(column)].header : QString();
}

Qt::Alignment CFolderListModel::PrintAlignment(int column) const
{
    return column >= 0 && column < columnCount() ? m_columns[static_cast<size_t>(column)].alignment : Qt::AlignLeft;
}
