/*
 * Keeps a copy of a queue that other threads change, and lets views read only that copy. The hook
 * runs on the changing thread and posts onNotice(), which runs on the model's thread and either
 * calls refresh() or arms m_later; refresh() takes a snapshot and merges it into m_rows, telling
 * the views of each step. m_noticePosted is set on one side and cleared on the other, hence
 * atomic.
 */
#include "mosquel/ftp/ui/TransferListModel.h"

#include <QtCore/QMetaObject>

namespace {

const char* const kHeadings[CTransferListModel::ColumnCount] = {"Filename",  "Status",    "Local Path",
                                                                "FTP Path",  "Operation", "Message"};

const QString& cellText(const TransferEntry& row, int column)
{
    switch (column) {
    case CTransferListModel::ColFilename:
        return row.fileName;
    case CTransferListModel::ColStatus:
        return row.status;
    case CTransferListModel::ColLocalPath:
        return row.localPath;
    case CTransferListModel::ColFtpPath:
        return row.ftpPath;
    case CTransferListModel::ColOperation:
        return row.operation;
    default:
        return row.message;
    }
}

} // namespace

CTransferListModel::CTransferListModel(CTransferQueue* queue, QObject* parent)
    : QAbstractTableModel(parent)
    , m_queue(queue)
{
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, &CTransferListModel::refresh);
    // Called by whichever thread changed the queue, under its lock: only post.
    m_queue->setChangeHook([this] {
        // exchange() returns the old value, so of several changes in a row only the one that turns
        // the flag from false to true posts.
        if (!m_noticePosted.exchange(true))
            QMetaObject::invokeMethod(this, &CTransferListModel::onNotice, Qt::QueuedConnection);
    });
    // Filled after the hook is set, so a change between the two steps is either in this snapshot
    // or brings a notice.
    refresh();
}

CTransferListModel::~CTransferListModel()
{
    // Waits for a hook call under way; a notice already posted dies with this object.
    m_queue->setChangeHook({});
}

int CTransferListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CTransferListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CTransferListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const TransferEntry& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, index.column());
    case Qt::ToolTipRole: {
        const QString& text = cellText(row, index.column());
        return text.isEmpty() ? QVariant() : QVariant(text.left(kTipLength));
    }
    case HasBarRole:
        return row.hasBar;
    case PercentRole:
        return row.percent();
    case PercentTextRole:
        return row.percentText();
    case IdRole:
        return row.id;
    default:
        return {};
    }
}

QVariant CTransferListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kHeadings[section]);
}

int CTransferListModel::rowOfId(int id) const
{
    if (id < 0)
        return -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return int(i);
    return -1;
}

void CTransferListModel::onNotice()
{
    if (m_later.isActive())
        return;
    // With 15 ms gone since the last refresh the timer gets the remaining 25 ms; from 40 ms on
    // there is no wait.
    const qint64 since = m_sinceRefresh.isValid() ? m_sinceRefresh.elapsed() : kRefreshMs;
    if (since >= kRefreshMs)
        refresh();
    else
        m_later.start(int(kRefreshMs - since));
}

void CTransferListModel::refresh()
{
    m_later.stop();
    // Cleared before the snapshot: a change made while it is taken posts a new notice.
    m_noticePosted = false;
    m_sinceRefresh.start();
    std::vector<TransferEntry> rows = m_queue->snapshot();

    // Both lists are in the order the rows were added, which their serials follow: a merge
    // by serial finds the rows gone, the rows kept and the rows new.
    size_t i = 0;
    size_t j = 0;
    // With serials 1, 2, 4 here and 2, 4, 5 in the snapshot, 1 is removed, 2 and 4 are kept, and 5
    // is left for the append after the loop.
    while (i < m_rows.size()) {
        if (j < rows.size() && rows[j].serial == m_rows[i].serial) {
            // changed decides whether a kept row is copied again; equal values leave the row and
            // its view alone.
            if (rows[j].changed != m_rows[i].changed) {
                m_rows[i] = rows[j];
                emit dataChanged(index(int(i), 0), index(int(i), ColumnCount - 1));
            }
            ++i;
            ++j;
        } else if (j < rows.size() && rows[j].serial < m_rows[i].serial) {
            beginInsertRows(QModelIndex(), int(i), int(i));
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), rows[j]);
            endInsertRows();
            ++i;
            ++j;
        } else {
            // Neighbouring rows that are gone go in one removal. i stays put, since the erase
            // moves the next row to it.
            size_t end = i + 1;
            while (end < m_rows.size() && (j >= rows.size() || m_rows[end].serial < rows[j].serial))
                ++end;
            beginRemoveRows(QModelIndex(), int(i), int(end - 1));
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(i), m_rows.begin() + std::ptrdiff_t(end));
            endRemoveRows();
        }
    }
    if (j < rows.size()) {
        // The last index is inclusive: 3 rows here, 5 in the snapshot and j = 3 give rows 3 to 4.
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + rows.size() - j - 1));
        m_rows.insert(m_rows.end(), rows.begin() + std::ptrdiff_t(j), rows.end());
        endInsertRows();
    }
}
