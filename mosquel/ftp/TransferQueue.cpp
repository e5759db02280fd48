/*
 * Holds the rows of the transfer list, found by id and guarded by one mutex. A transfer enters
 * through Progress_Init or Progress_ReInit, reports bytes through Progress_Step and leaves through
 * Progress_Deinit; a cancel only sets a flag, which the transfer reads back from Progress_Step or
 * Progress_IsCancelled. Row changes end in changedLocked, which raises a version and runs the
 * hook, so a reader can compare versions and take a snapshot. The helpers indexOf, addLocked,
 * anyActive and changedLocked do not lock: their caller must hold m_lock.
 */
#include "mosquel/ftp/TransferQueue.h"

#include <QtCore/QStringList>

#include <algorithm>

namespace {

constexpr qint64 kTwoDecimalsFrom = 0x1000000;

void setIfGiven(QString& cell, const QString& text)
{
    if (!text.isEmpty())
        cell = text;
}

} // namespace

double TransferEntry::percent() const
{
    // Below 100 bytes the byte per percent would be rounded up to 1 and a whole file show less
    // than 100 %: such a total counts exactly.
    const double p = total > 0 && total < 100 ? double(done) * 100.0 / double(total) : double(done) / double(bytesPerPercent);
    // bytesPerPercent is rounded down, so the quotient can pass 100: 250 bytes give 2 per percent,
    // and 250 / 2 is 125.
    return std::min(p, 100.0);
}

QString TransferEntry::percentText() const
{
    // Nothing done yet shows as an empty cell, not as "0.0 %".
    const double p = percent();
    if (p == 0.0)
        return QString();
    return QString::asprintf(total < kTwoDecimalsFrom ? "%.1f %%" : "%.2f %%", p);
}

bool TransferEntry::isActive() const
{
    // Activity is read from the message text, not from hasBar, so changing the wording of these
    // messages changes which rows count as active.
    return message.startsWith(QStringLiteral("In Progress"))
        || message.compare(QStringLiteral("Waiting..."), Qt::CaseInsensitive) == 0;
}

bool TransferEntry::isCompleted() const
{
    return status.compare(QStringLiteral("Completed"), Qt::CaseInsensitive) == 0;
}

int CTransferQueue::indexOf(int id) const
{
    // Positions shift when rows are erased, so an index is good only while the lock that covered
    // this search is still held.
    if (id < 0)
        return -1;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return int(i);
    return -1;
}

int CTransferQueue::addLocked(const QString& fileName, const QString& localPath, const QString& ftpPath,
                              const QString& operation, const QString& message, const QString& status)
{
    TransferEntry row;
    // The counter restarts at -1 once the list is empty, so the next row gets id 0 again. serial
    // is not reset there and still tells such rows apart.
    row.id = ++m_nUniqueId;
    row.fileName = fileName;
    row.status = status;
    row.localPath = localPath;
    row.ftpPath = ftpPath;
    row.operation = operation;
    row.message = message;
    row.serial = m_nextSerial++;
    m_rows.push_back(row);
    // The stored row must be passed, not the local one, because changedLocked writes the version
    // into it.
    changedLocked(&m_rows.back());
    return row.id;
}

int CTransferQueue::AddThis(const QString& fileName, const QString& localPath, const QString& ftpPath,
                            const QString& operation, const QString& message, const QString& status)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return addLocked(fileName, localPath, ftpPath, operation, message, status);
}

int CTransferQueue::AddFailed(const FailedTransfer& failed, const QString& operation)
{
    std::lock_guard<std::mutex> hold(m_lock);
    return addLocked(failed.name, failed.localFolder, failed.remoteFolder, operation, failed.message, QStringLiteral("Failed"));
}

int CTransferQueue::Progress_Init(qint64 total, const QString& fileName, const QString& localPath,
                                  const QString& ftpPath, const QString& operation, const QString& message)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Counts running transfers, not rows; Progress_Deinit takes it back.
    ++m_nActive;
    const int id = addLocked(fileName, localPath, ftpPath, operation, message, QString());
    TransferEntry& row = m_rows.back();
    row.hasBar = true;
    row.total = total;
    // At least 1, because percent() divides by it: a total of 0 or 50 gives 1, a total of 1000
    // gives 10.
    row.bytesPerPercent = std::max<qint64>(total / 100, 1);
    changedLocked(&row);
    return id;
}

int CTransferQueue::Progress_ReInit(int id, qint64 total, const QString& fileName, const QString& localPath,
                                    const QString& ftpPath, const QString& operation, const QString& message)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int index = indexOf(id);
    // An unknown id returns before the count is raised, so no Progress_Deinit may follow a -1.
    // Success returns the row's position, not its id.
    if (index < 0)
        return -1;
    ++m_nActive;
    TransferEntry& row = m_rows[size_t(index)];
    row.fileName = fileName;
    row.status.clear();
    row.localPath = localPath;
    row.ftpPath = ftpPath;
    row.operation = operation;
    row.message = message;
    row.hasBar = true;
    // A cancel of the previous run would otherwise stop the new one at its first step.
    row.cancelled = false;
    row.total = total;
    row.done = 0;
    row.bytesPerPercent = std::max<qint64>(total / 100, 1);
    changedLocked(&row);
    return index;
}

bool CTransferQueue::Progress_SetTotal(int id, qint64 total)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int index = indexOf(id);
    if (index < 0)
        return false;
    TransferEntry& row = m_rows[size_t(index)];
    // The bytes done stay as they are; if they exceed a smaller total, the next step brings them
    // down to it.
    row.total = total;
    row.bytesPerPercent = std::max<qint64>(total / 100, 1);
    changedLocked(&row);
    return true;
}

bool CTransferQueue::Progress_Step(int id, qint64 bytes)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int index = indexOf(id);
    // False means "not cancelled", so a transfer whose row is gone, or that never had one (id -1),
    // carries on.
    if (index < 0)
        return false;
    TransferEntry& row = m_rows[size_t(index)];
    if (!row.hasBar)
        return false;
    if (row.cancelled)
        return true;
    // A step of 0 bytes advances one percent. The sum stops at the total: with 995 of 1000 done,
    // such a step would add 10 but ends at 1000.
    row.done = std::min(row.done + (bytes == 0 ? row.bytesPerPercent : bytes), row.total);
    changedLocked(&row);
    return false;
}

void CTransferQueue::Progress_Rewind(int id, qint64 bytes)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int index = indexOf(id);
    if (index < 0 || !m_rows[size_t(index)].hasBar)
        return;
    TransferEntry& row = m_rows[size_t(index)];
    // Progress_Step may have cut a step short at the total, so more can be taken back than was
    // counted; the floor keeps the row from going below zero.
    row.done = std::max<qint64>(row.done - bytes, 0);
    changedLocked(&row);
}

bool CTransferQueue::Progress_IsCancelled(int id)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int index = indexOf(id);
    // The flag outlives the bar, so a finished row no longer reports its cancel.
    return index >= 0 && m_rows[size_t(index)].hasBar && m_rows[size_t(index)].cancelled;
}

void CTransferQueue::Progress_UpdateText(int id, const QString& fileName, const QString& localPath,
                                         const QString& ftpPath, const QString& operation, const QString& message,
                                         const QString& status)
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int index = indexOf(id);
    if (index < 0)
        return;
    TransferEntry& row = m_rows[size_t(index)];
    // An empty argument keeps the cell's text, so this method cannot clear a cell; Progress_ReInit
    // does that for the status.
    setIfGiven(row.fileName, fileName);
    setIfGiven(row.status, status);
    setIfGiven(row.localPath, localPath);
    setIfGiven(row.ftpPath, ftpPath);
    setIfGiven(row.operation, operation);
    setIfGiven(row.message, message);
    changedLocked(&row);
}

void CTransferQueue::Progress_Deinit(int id, bool cleanRow)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Lowered before the search, since the row may have been deleted while its transfer ran.
    --m_nActive;
    const int index = indexOf(id);
    if (index < 0)
        return;
    TransferEntry& row = m_rows[size_t(index)];
    row.hasBar = false;
    // Completion is read from the status cell, so "Completed" must be set before this call for the
    // row to be removed. Rows with another status stay listed.
    if (cleanRow && row.isCompleted()) {
        m_rows.erase(m_rows.begin() + index);
        if (m_rows.empty())
            m_nUniqueId = -1;
        // The erase has invalidated row, so no row is stamped here.
        changedLocked();
        return;
    }
    changedLocked(&row);
}

int CTransferQueue::FindCurListCtrlIndex(int id) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return indexOf(id);
}

void CTransferQueue::OnDelete(const QVector<int>& ids)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (int id : ids) {
        // Looked up afresh for each id, because every erase moves the rows behind it.
        const int index = indexOf(id);
        if (index >= 0)
            m_rows.erase(m_rows.begin() + index);
    }
    if (m_rows.empty())
        m_nUniqueId = -1;
    changedLocked();
}

void CTransferQueue::OnCancel(const QVector<int>& ids)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (int id : ids) {
        const int index = indexOf(id);
        if (index >= 0 && m_rows[size_t(index)].hasBar) {
            // Nothing is interrupted here: the transfer learns of it at its next step or query.
            m_rows[size_t(index)].cancelled = true;
            changedLocked(&m_rows[size_t(index)]);
        }
    }
}

// Unknown ids are passed over. It exists apart from CanCancel because CanDelete already holds the
// mutex, which cannot be locked twice by one thread.
bool CTransferQueue::anyActive(const QVector<int>& ids) const
{
    for (int id : ids) {
        const int index = indexOf(id);
        if (index >= 0 && m_rows[size_t(index)].isActive())
            return true;
    }
    return false;
}

bool CTransferQueue::CanDelete(const QVector<int>& ids) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return !ids.isEmpty() && !anyActive(ids);
}

bool CTransferQueue::CanCancel(const QVector<int>& ids) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return anyActive(ids);
}

bool CTransferQueue::CanResubmit(const QVector<int>& ids) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (ids.isEmpty())
        return false;
    QString statuses;
    for (int id : ids) {
        const int index = indexOf(id);
        // Unlike CanDelete, one unknown id refuses the whole selection.
        if (index < 0)
            return false;
        const TransferEntry& row = m_rows[size_t(index)];
        if (row.ftpPath.isEmpty() || row.message.startsWith(QStringLiteral("In Progress")))
            return false;
        statuses += row.status;
    }
    return !statuses.contains(QStringLiteral("Completed"));
}

int CTransferQueue::activeCount() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_nActive;
}

std::vector<TransferEntry> CTransferQueue::snapshot() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Returns a copy, so the caller can read it without the lock while transfers go on.
    return m_rows;
}

quint64 CTransferQueue::version() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_version;
}

void CTransferQueue::setChangeHook(std::function<void()> hook)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_changeHook = std::move(hook);
}

// The hook runs with m_lock held, so it must not call the queue's locking methods, or the thread
// would deadlock; it should only signal that something changed. A null row means rows were
// removed: only the queue's version tells of that.
void CTransferQueue::changedLocked(TransferEntry* row)
{
    ++m_version;
    if (row)
        row->changed = m_version;
    if (m_changeHook)
        m_changeHook();
}

QVector<int> CTransferQueue::ColumnWidths(const QString& setting, int clientWidth, int borderWidth)
{
    // Empty parts are kept by the split, so "10,20,,40,50,60" still has six, but the empty one
    // fails to convert and the defaults are used.
    const QStringList parts = setting.split(u',');
    if (parts.size() == 6) {
        QVector<int> widths;
        bool ok = true;
        for (const QString& part : parts) {
            widths << part.trimmed().toInt(&ok);
            if (!ok || widths.last() < 0)
                break;
        }
        if (ok && widths.size() == 6)
            return widths;
    }
    // Default widths from the room left by seven borders: a client width of 607 with borders of 1
    // gives w = 600, s = 100 and the columns 100, 100, 200, 140, 80, 100.
    const int w = clientWidth - 7 * borderWidth;
    const int s = w / 6;
    return {s, s, 2 * w / 6, s * 7 / 5, s * 4 / 5, s};
}

// Writes the comma form that ColumnWidths reads back, which takes exactly six numbers.
QString CTransferQueue::FormatWidths(const QVector<int>& widths)
{
    QStringList parts;
    for (int width : widths)
        parts << QString::number(width);
    return parts.join(u',');
}
