#pragma once
// CUndoHistory: the modal "Undo List Dialog" of the folder view (Edit > Available Undo(s)...,
// Ctrl+U). One row per record of the view's undo list, newest first; the user undoes a run of
// the newest records, discards every record with its backups, or reads the internals of chosen
// records. Rows and records stay in step: Undo and Remove All find each record again by the
// operation number in its "#" cell.
//
// Undo stops at the first record that cannot be undone: an older record undone while a newer
// one stays could act on items the newer one still holds. Remove All deletes backups for good,
// so it asks first.
#include <QtWidgets/QDialog>

class CDataTipListCtrl;
class CZandrelView;
class QPushButton;

class CUndoHistory : public QDialog {
public:
    /// Template and control numbers, kept for the answer hook and for tests.
    static constexpr int kTemplateId = 139;
    static constexpr int IDC_UNDO_LIST = 1013;
    static constexpr int IDC_UNDO = 1024;
    static constexpr int IDC_DETAIL = 1026;
    static constexpr int IDC_HELP = 1027;
    static constexpr int IDC_REMOVE_ALL = 1028;

    /// The dialog over view's undo list; its parent is the view.
    explicit CUndoHistory(CZandrelView* view);

    /// Fills the list and shows the dialog (asking the dialog answer hook first). The result is
    /// IDOK for Close, IDCANCEL for Esc and the close box.
    int DoModal();
    /// Columns and one row per record of the undo list; row 0 selected and focused.
    void OnInitDialog();
    /// Undo: the selected rows, which must be rows 0 to n - 1, newest first.
    void OnUndo();
    /// Remove All: after a Yes, every record leaves the list, oldest first, its backups deleted.
    void OnRemoveAll();
    /// Detail Undo Info: the internals of the selected records in a box.
    void OnDetailUndoInfo();
    void OnHelp();

    CDataTipListCtrl* List() const { return m_list; }
    /// Selects exactly the given rows (as a user's clicks would).
    void SelectRows(const QList<int>& rows);

protected:
    /// Esc and the close box end the dialog with IDCANCEL.
    void reject() override;

private:
    QList<int> selectedRows() const;
    /// The operation number in the "#" cell of row.
    int numberOfRow(int row) const;
    void onClose();

    CZandrelView* m_pView;
    CDataTipListCtrl* m_list = nullptr;
};
