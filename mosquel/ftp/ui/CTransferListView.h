#pragma once
// The transfer queue pane: one row per transfer, deletion, copy within the site or rename,
// with a progress bar in the Status cell while the row is active (CTextProgressDelegate). The
// rows are CTransferQueue's, which workers change from their threads; the pane shows them
// through CTransferListModel, which follows the queue on the window thread only.
//
// The context menu offers "&Delete" (no selected row active), "&Cancel" (some selected row
// active: marks the rows, whose jobs stop at their next step) and "&Resubmit" (every selected
// row has an FTP path, none is in progress, none completed), which hands each selected row to
// whoever listens to resubmitTransfer, in list order. The commands name rows by id, so a row
// that a worker removed meanwhile is simply not found.
//
// The column widths are the value "XferWidths" of section "Settings" ("%d,%d,%d,%d,%d,%d");
// the frame stores them with SaveColumnWidths when it closes.
#include "mosquel/ftp/TransferQueue.h"

#include <QtWidgets/QTreeView>

class CTransferListModel;
class QMenu;

class CTransferListView : public QTreeView {
    Q_OBJECT
public:
    /// The border width of the default widths' arithmetic (seven of them are taken off).
    static constexpr int kBorderWidth = 1;

    /// Shows queue, which must outlive the pane.
    explicit CTransferListView(CTransferQueue* queue, QWidget* parent = nullptr);

    CTransferQueue* queue() const { return m_queue; }
    CTransferListModel* listModel() const { return m_model; }

    /// The widths of "XferWidths", or the defaults for the list's present width. Runs by itself
    /// when the pane is first shown.
    void OnInitialUpdate();
    /// The six widths as they stand.
    QVector<int> ColumnWidthsNow() const;
    /// Stores the widths in "XferWidths"; false when the registry refused.
    bool SaveColumnWidths() const;

    /// Whether a transfer is still waiting or running (the frame asks before the program quits).
    bool HasActiveTransfers() const { return m_queue->activeCount() > 0; }
    /// The ids of the selected rows, in list order.
    QVector<int> SelectedIds() const;

    /// Fills menu with the three commands for the selection; false (and nothing added) when no
    /// row is selected.
    bool BuildContextMenu(QMenu& menu);
    void OnDelete();
    void OnCancel();
    void OnResubmit();

signals:
    /// A row to run again: its id and the texts of its Filename, Local Path, FTP Path,
    /// Operation and Message cells.
    void resubmitTransfer(int id, const QString& fileName, const QString& localPath, const QString& ftpPath,
                          const QString& operation, const QString& message);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    CTransferQueue* m_queue;
    CTransferListModel* m_model;
    bool m_widthsSet = false;
};
