#pragma once
// Perforce: "Perforce Check-out & Check-in" for the files a program has selected. The dialog
// collects the connection (workspace, port, user, password) and, for a check-in, the submit
// options and description; OK runs p4 once per file (PerforceCommands.h), one call after the
// other on a thread of their own, so that the program does not wait for them. Their output is
// collected in a file of the private temporary folder, which is opened for the user when the
// last call has ended. The connection values are remembered (the password sealed), so that the
// next use needs only OK.
//
// DoModal asks the dialog answer hook first (kind "Perforce", the id the program gives: 379 for
// the folder compare, 1263 for the search in files); an answer of IDOK takes the values the
// controls hold, as the OK button does.
#include "perforce/PerforceCommands.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtWidgets/QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;

class Perforce : public QDialog {
public:
    /// Opens the file that holds the calls' output.
    using ViewFile = std::function<void(const QString& path)>;
    /// files: the full paths of the selected files in list order; checkOut 1 check-out
    /// ("p4 edit"), 0 check-in ("p4 submit"); the dialog answer hook is told templateId.
    Perforce(QStringList files, bool checkOut, ViewFile viewOutput, QWidget* parent = nullptr, int templateId = 1263);

    /// IDOK when OK started the calls, else IDCANCEL.
    int DoModal();

    bool OnInitDialog();
    void OnOK();
    /// Button 380: "EnablePerforceMenu" = 0; the dialog stays open.
    void OnRemovePerforceMenus();
    /// A workspace chosen in the combo box goes to the top of the list, which is saved at once.
    void OnWorkspaceSelected(int index);

    void TakeValues();
    void ShowValues();

    /// The calls OK started, while they run (tests wait for them); null before.
    QThread* Run() const { return m_pRun; }

    bool m_bCheckOut;
    QString m_strWorkspace;
    QString m_strWorkspaceEnv;
    QString m_strPort;
    QString m_strPortEnv;
    QString m_strUser;
    QString m_strUserEnv;
    QString m_strPassword;
    QString m_strPasswordEnv;
    QString m_strSubmitOptions;
    QString m_strSubmitDescription;

private:
    QStringList workspaceList() const;
    void startRun(PerforceJob job);

    QStringList m_files;
    int m_nTemplateId;
    ViewFile m_viewOutput;
    bool m_bTaken = false;
    QPointer<QThread> m_pRun;

    QComboBox* m_pWorkspace;
    QLineEdit* m_pPort;
    QLineEdit* m_pUser;
    QLineEdit* m_pPassword;
    QLabel* m_pSubmitOptionsLabel;
    QLineEdit* m_pSubmitOptions;
    QLabel* m_pSubmitDescriptionLabel;
    QLineEdit* m_pSubmitDescription;
};
