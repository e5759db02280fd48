/*
 * Ties the transfer queue to a tree view used as a flat list. The commands turn the selected rows
 * into entry ids and pass these to the queue; after a delete or cancel the model is refreshed so
 * that the pane shows the result. Resubmit leaves the queue alone and emits one signal per row.
 * The column widths are loaded from the profile once and written back by SaveColumnWidths.
 */
#include "mosquel/ftp/ui/CTransferListView.h"

#include "mosquel/ftp/ui/CTextProgressDelegate.h"
#include "mosquel/ftp/ui/TransferListModel.h"

#include "Common/registry/AppProfile.h"

#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace {

const QString kQueueSettings = QStringLiteral("Settings");
const QString kXferWidths = QStringLiteral("XferWidths");

} // namespace

CTransferListView::CTransferListView(CTransferQueue* queue, QWidget* parent)
    : QTreeView(parent)
    , m_queue(queue)
    , m_model(new CTransferListModel(queue, this))
{
    setModel(m_model);
    setItemDelegate(new CTextProgressDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // Stored widths are taken as they are, however narrow.
    header()->setMinimumSectionSize(0);
    // The selection shows also while another pane has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
}

void CTransferListView::OnInitialUpdate()
{
    // Set here and not in showEvent, so that a direct call before the first show also keeps
    // showEvent from loading the widths again over later changes.
    m_widthsSet = true;
    const QVector<int> widths =
        CTransferQueue::ColumnWidths(GetProfileString(kQueueSettings, kXferWidths), viewport()->width(), kBorderWidth);
    for (int column = 0; column < widths.size(); ++column)
        setColumnWidth(column, widths[column]);
}

QVector<int> CTransferListView::ColumnWidthsNow() const
{
    QVector<int> widths;
    for (int column = 0; column < CTransferListModel::ColumnCount; ++column)
        widths << columnWidth(column);
    return widths;
}

// Belongs after OnInitialUpdate: until then the columns have the header's own widths, and these
// would replace the stored ones.
bool CTransferListView::SaveColumnWidths() const
{
    return WriteProfileString(kQueueSettings, kXferWidths, CTransferQueue::FormatWidths(ColumnWidthsNow()));
}

QVector<int> CTransferListView::SelectedIds() const
{
    QModelIndexList rows = selectionModel()->selectedRows();
    // selectedRows() promises no order, so the rows are sorted by position before they become ids.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QVector<int> ids;
    for (const QModelIndex& row : rows)
        ids << m_model->entry(row.row()).id;
    return ids;
}

bool CTransferListView::BuildContextMenu(QMenu& menu)
{
    // The queue may have moved on since the last refresh: decide on the rows as they are.
    m_model->refresh();
    const QVector<int> ids = SelectedIds();
    if (ids.isEmpty())
        return false;
    // The enabled states are those of this moment. Each handler reads the selection again when it
    // runs, and OnDelete and OnResubmit also ask the queue again, since a worker may change a row
    // while the menu is open.
    menu.addAction(QStringLiteral("&Delete"), this, [this] { OnDelete(); })->setEnabled(m_queue->CanDelete(ids));
    menu.addAction(QStringLiteral("&Cancel"), this, [this] { OnCancel(); })->setEnabled(m_queue->CanCancel(ids));
    menu.addAction(QStringLiteral("&Resubmit"), this, [this] { OnResubmit(); })->setEnabled(m_queue->CanResubmit(ids));
    return true;
}

void CTransferListView::OnDelete()
{
    const QVector<int> ids = SelectedIds();
    // A row still waiting or running belongs to its job: it is cancelled, not deleted.
    if (!m_queue->CanDelete(ids))
        return;
    m_queue->OnDelete(ids);
    m_model->refresh();
}

// Passes the ids from the bottom row up: selected rows 2, 5 and 7 reach the queue as the ids of 7,
// 5 and 2. There is no CanCancel test here; only the menu entry depends on it.
void CTransferListView::OnCancel()
{
    QVector<int> ids = SelectedIds();
    std::reverse(ids.begin(), ids.end());
    m_queue->OnCancel(ids);
    m_model->refresh();
}

void CTransferListView::OnResubmit()
{
    const QVector<int> ids = SelectedIds();
    if (!m_queue->CanResubmit(ids))
        return;
    for (int id : ids) {
        // The row is looked up anew for each id, because a slot run by the previous emit may have
        // shifted or removed rows. An id that is gone is skipped and the others still go out.
        const int row = m_model->rowOfId(id);
        if (row < 0)
            continue;
        // Held in a local of its own: the signal passes the texts by reference, and a slot may
        // refresh the model during the emit.
        const TransferEntry entry = m_model->entry(row);
        emit resubmitTransfer(entry.id, entry.fileName, entry.localPath, entry.ftpPath, entry.operation, entry.message);
    }
}

void CTransferListView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    // exec returns only after the menu has closed and the chosen command has run, so the menu can
    // live on the stack.
    if (BuildContextMenu(menu))
        menu.exec(event->globalPos());
    setFocus(Qt::PopupFocusReason);
    event->accept();
}

void CTransferListView::showEvent(QShowEvent* event)
{
    QTreeView::showEvent(event);
    // Later shows skip this, so widths the user has dragged survive hiding and showing the pane.
    if (!m_widthsSet)
        OnInitialUpdate();
}
