#pragma once
// The site manager (dialog 1146, "FTP - Site Manager"): the stored sites of SitesData.bin in a
// sorted list, the fields of the chosen site, Add, Save and Remove on CSiteList's rules, and
// Connect, which stores the site the fields show (whatever was pressed before) and ends the
// dialog with IDOK; the caller then reads the dialog's public values (or GetSite()).
//
// The list is read when the dialog is built and rewritten after every Add, Save and Remove and
// on Connect. A list that cannot be read or saved is reported in a message box (the sites typed
// stay in the dialog), since a silent failure would lose them. A profile name that another site has
// (case ignored) is refused on Add and on Save alike. The port must lie in 1 to 65535.
//
// The password edit masks with "*". It shows the password plainly only for an anonymous login
// whose password is empty or reads as an e-mail address (what an anonymous server asks for);
// any other stored password stays masked, whatever the login.
#include "mosquel/ftp/FtpSite.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

/// The bar above the site fields that shows the selected profile name: white bold text on the
/// button-shadow colour, shortened in the middle when it does not fit.
class CInfobarCtrl : public QWidget {
public:
    explicit CInfobarCtrl(QWidget* parent = nullptr);
    /// Sets the text, measures it (the text rectangle: 1, 1, width + 23, height - 1) and repaints.
    void SetText(const QString& text);
    QString text() const { return m_strText; }
    /// The text rectangle of the last SetText.
    QRect textRect() const { return m_rcText; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    QFont m_font;
    QRect m_rcText;
    QString m_strText;
};

class CConnectDlg : public QDialog {
public:
    /// localFolder: the local root folder of the main window (the dialog's local-folder value).
    /// sitesPath: the site list's file (SitesData.bin of the program's data folder by default).
    explicit CConnectDlg(const QString& localFolder, QWidget* parent = nullptr,
                         const QString& sitesPath = CSiteList::DefaultPath());
    ~CConnectDlg() override;

    /// Runs the dialog modally through the dialog answer hook; IDOK after Connect, else IDCANCEL.
    int DoModal();

    /// How "Add &Extensions" opens the dialog of the additional web text-file extensions, which
    /// lives with the program's options. The button is disabled while none is set.
    static void SetExtensionsDialog(std::function<void(QWidget* parent)> open);

    /// The chosen site from the dialog's values (cache size in KB × 1024; the stored site's
    /// reserved number when one is selected).
    CFtpSite GetSite() const;

    // The dialog's values, read by the caller after IDOK.
    QString m_strHost;
    bool m_bAnonymous = false;
    int m_nRetries = 3;
    QString m_strLocalFolder;
    QString m_strLogin;
    QString m_strProfileName;
    QString m_strPassword;
    int m_nPort = 21;
    QString m_strInitialPath;
    int m_nRetryDelay = 10;
    bool m_bPassive = false;
    int m_nCacheSize = 10; ///< KB
    bool m_bModified = false;

    // The commands, as the buttons and the list run them.
    void OnSelchangeSiteList();
    void OnAnonymous();
    void OnAddSite();
    void OnSaveSite();
    void OnRemoveSite();
    /// "&Connect" (also OK through the answer hook and a double click on an entry): reads the
    /// controls, stores the site they show (StoreShownSite) and ends the dialog with IDOK;
    /// false when a value was refused (the dialog stays open).
    bool OnConnect();
    /// Stores the site the fields show under its profile name (its host when the name is
    /// empty): a stored site of that name (case ignored) takes the values, else it is added; it
    /// becomes the selected entry. A failed save is reported.
    void StoreShownSite();

    /// Reads the controls into the values (true) or shows the values (false). Reading fails,
    /// with a message and the focus on the field, when a number field holds no integer or the
    /// port lies outside 1 to 65535.
    bool UpdateData(bool saveAndValidate);
    /// Enables Save, Remove and Connect for the current state.
    void UpdateCommands();

    const CSiteList& siteList() const { return m_sites; }
    /// The site index the selected list entry carries; -1 without a selection.
    int SelectedSite() const;
    /// The selected list row; -1 without a selection.
    int SelectedRow() const;
    /// Whether the password edit masks its text.
    bool PasswordMasked() const;

    // Controls (ids of dialog 1146 in the comments).
    CInfobarCtrl* m_pInfoBar;      // 1163
    QListWidget* m_pSiteList;      // 1147
    QLineEdit* m_pHost;            // 1149
    QCheckBox* m_pAnonymous;       // 1162
    QLineEdit* m_pRetries;         // 1154
    QLineEdit* m_pLogin;           // 1151
    QLineEdit* m_pProfileName;     // 1148
    QLineEdit* m_pPassword;        // 1152
    QLineEdit* m_pPort;            // 1150
    QLineEdit* m_pInitialPath;     // 1153
    QLineEdit* m_pRetryDelay;      // 1155
    QCheckBox* m_pPassive;         // 1166
    QLineEdit* m_pCacheSize;       // 1167
    QPushButton* m_pExtensions;    // 1052
    QPushButton* m_pAdd;           // 1159
    QPushButton* m_pSave;          // 1160
    QPushButton* m_pRemove;        // 1161
    QPushButton* m_pConnect;       // 1
    QPushButton* m_pCancel;        // 2
    QPushButton* m_pHelp;          // 1177

private:
    void OnInitDialog();
    void OnLoginEdited(const QString& text);
    void SetModified();
    /// Shows the password plainly or masked, by the rule in the file comment.
    void ShowPassword(bool plain);
    /// Adds a list entry for site index and returns it.
    QListWidgetItem* AddListEntry(const QString& profileName, int index);
    void SelectRow(int row);
    /// The dialog's values copied into site.
    void CopyValuesInto(CFtpSite& site) const;
    /// Reports a failed save of the list.
    void ReportSaveFailure();

    CSiteList m_sites;
    bool m_bTaken = false;
};
