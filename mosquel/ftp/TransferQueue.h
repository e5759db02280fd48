#pragma once
// The rows of the transfer queue without their window: one row per transfer, deletion, copy
// within the site or rename, keyed by a unique id, with its texts, its progress (bytes done of
// a total, shown as "%.1f %%", or "%.2f %%" from 16 MiB on) and its cancel mark. Worker
// threads and the window thread call it at the same time: one lock guards the rows, the ids
// and the count of active rows. A window shows snapshot() and polls version().
#include "mosquel/ftp/FtpTransfer.h"

#include <QtCore/QString>
#include <QtCore/QVector>

#include <functional>
#include <mutex>
#include <vector>

/// One row: the six columns, the id, and the progress of an attached bar.
struct TransferEntry {
    int id = -1;
    QString fileName;
    QString status;     ///< empty while active, then "Completed", "Failed" or "Cancelled"
    QString localPath;
    QString ftpPath;
    QString operation;  ///< "DOWNLOAD", "UPLOAD", "DELETE", "COPYFTP", "RENAME"
    QString message;    ///< "Waiting...", "In Progress." or the outcome
    bool hasBar = false;
    bool cancelled = false;
    qint64 total = 0;
    qint64 done = 0;
    qint64 bytesPerPercent = 1;
    /// Never handed out twice in the process (ids start again at 0 when the list empties), so
    /// that a window tells a new row from an old one of the same id.
    quint64 serial = 0;
    /// The queue's version() at the row's last change.
    quint64 changed = 0;

    double percent() const;
    /// The text over the bar: empty at 0 %.
    QString percentText() const;
    bool isActive() const;
    bool isCompleted() const;
};

class CTransferQueue : public ITransferRows {
public:
    int AddThis(const QString& fileName, const QString& localPath, const QString& ftpPath, const QString& operation,
                const QString& message, const QString& status = QString());
    /// A row for a file that failed inside a folder upload.
    int AddFailed(const FailedTransfer& failed, const QString& operation);
    int Progress_Init(qint64 total, const QString& fileName, const QString& localPath, const QString& ftpPath,
                      const QString& operation, const QString& message);
    /// Restarts the row of id; its index, -1 when there is none.
    int Progress_ReInit(int id, qint64 total, const QString& fileName, const QString& localPath, const QString& ftpPath,
                        const QString& operation, const QString& message);
    /// Sets the byte total of an active row once it is known (progress kept); false when the
    /// row is gone.
    bool Progress_SetTotal(int id, qint64 total);
    bool Progress_Step(int id, qint64 bytes) override;
    void Progress_Rewind(int id, qint64 bytes) override;
    bool Progress_IsCancelled(int id) override;
    /// Sets each non-empty text; empty texts keep the cell.
    void Progress_UpdateText(int id, const QString& fileName, const QString& localPath, const QString& ftpPath,
                             const QString& operation, const QString& message, const QString& status);
    /// Ends the row; with cleanRow a completed row goes.
    void Progress_Deinit(int id, bool cleanRow);
    int FindCurListCtrlIndex(int id) const;

    /// The context commands on the selected rows, named by id: workers may remove rows while
    /// the menu is open, so a row index could name another row by then.
    void OnDelete(const QVector<int>& ids);
    void OnCancel(const QVector<int>& ids);
    bool CanDelete(const QVector<int>& ids) const;
    bool CanCancel(const QVector<int>& ids) const;
    bool CanResubmit(const QVector<int>& ids) const;

    int activeCount() const;
    std::vector<TransferEntry> snapshot() const;
    /// Grows with every change, so that a window repaints only when needed.
    quint64 version() const;
    /// Called after every change, under the queue's lock, on the thread that made it: it must
    /// not call the queue, only post a notice. Empty: none. Replacing it waits for a running call.
    void setChangeHook(std::function<void()> hook);

    /// The column widths of the setting "XferWidths"; the defaults for clientWidth without it.
    static QVector<int> ColumnWidths(const QString& setting, int clientWidth, int borderWidth);
    static QString FormatWidths(const QVector<int>& widths);

private:
    int indexOf(int id) const;
    int addLocked(const QString& fileName, const QString& localPath, const QString& ftpPath, const QString& operation,
                  const QString& message, const QString& status);
    bool anyActive(const QVector<int>& ids) const;
    /// Counts a change (of row, when given) and tells the hook.
    void changedLocked(TransferEntry* row = nullptr);

    mutable std::mutex m_lock;
    std::vector<TransferEntry> m_rows;
    int m_nUniqueId = -1;
    int m_nActive = 0;
    quint64 m_version = 0;
    quint64 m_nextSerial = 0;
    std::function<void()> m_changeHook;
};
