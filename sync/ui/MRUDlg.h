#pragma once
// CMRUDlg: "Select the folder from Most Recently Used...", the list of recently used folders
// behind the "From Recent List..." buttons of the synchronisation dialog. The rows are the
// string values of a key below HKCU, the newest on top, numbered "01" up from the oldest. OK
// (or a double click on a row) takes the selected folder when it still exists as a folder and
// writes it into the owner's selected folder; otherwise the dialog says why and stays.
//
// DoModal asks the dialog answer hook first (kind "CMRUDlg", the title, the title text as
// text, id 1033); an answer of IDOK does what OK does with the selection as it stands.
#include <QtWidgets/QDialog>

class QLabel;
class ReportListCtrl;

class CMRUDlg : public QDialog {
public:
    /// selected is the owner's selected folder, cleared when the dialog opens and set by OK.
    CMRUDlg(const QString& title, const QString& keyPath, QString& selected, QWidget* parent = nullptr);

    /// IDOK or IDCANCEL.
    int DoModal();
    bool OnInitDialog();
    void OnOK();
    void reject() override;

    ReportListCtrl& List() { return *m_pList; }

    QString m_strTitle;
    QString m_strKey;

private:
    QString& m_strSelected;
    QLabel* m_pTitle;
    ReportListCtrl* m_pList;
    bool m_bTaken = false;
};
