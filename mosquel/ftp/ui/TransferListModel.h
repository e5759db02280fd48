#pragma once
// The transfer queue's rows as a table for the queue pane. The rows live in CTransferQueue,
// which worker threads change at any time; this model keeps a copy that changes only on the
// thread that owns it (the window thread). A change in the queue posts one notice (further
// changes before it runs add nothing), and the notice brings the copy up to the queue: rows
// gone are removed, rows changed are announced, new rows are appended, so selections and the
// scroll position stay. Refreshes come at most every kRefreshMs; refresh() does one at once.
#include "mosquel/ftp/TransferQueue.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <atomic>
#include <vector>

class CTransferListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColFilename, ColStatus, ColLocalPath, ColFtpPath, ColOperation, ColMessage, ColumnCount };
    enum Role {
        HasBarRole = Qt::UserRole + 1, ///< bool: the row shows a progress bar in its Status cell
        PercentRole,                   ///< double: 0 to 100
        PercentTextRole,               ///< QString: "%.1f %%", "%.2f %%", empty at 0 %
        IdRole,                        ///< int: the row's id
    };
    static constexpr int kRefreshMs = 40;
    /// A cell's tip shows this many characters of its text at most.
    static constexpr int kTipLength = 78;

    /// Shows queue, which must outlive the model.
    explicit CTransferListModel(CTransferQueue* queue, QObject* parent = nullptr);
    ~CTransferListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    CTransferQueue* queue() const { return m_queue; }
    /// The row as last brought up; row must be valid.
    const TransferEntry& entry(int row) const { return m_rows[size_t(row)]; }
    /// The row of id, -1 when the copy has none.
    int rowOfId(int id) const;
    /// Brings the copy up to the queue now.
    void refresh();

private:
    void onNotice();

    CTransferQueue* m_queue;
    std::vector<TransferEntry> m_rows;
    std::atomic<bool> m_noticePosted{false};
    QElapsedTimer m_sinceRefresh;
    QTimer m_later;
};
