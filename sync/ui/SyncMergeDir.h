#pragma once
// CSyncMergeDir: "Synchronize Folders", the modal dialog of the synchronisation library. The
// user picks two folders, one of three modes (synchronise, restore earlier backups, clean up
// earlier backups), the direction and options of a synchronisation, previews its effect and
// applies it. The work is the engine's (sync/engine): the previews and the run are made from
// one plan of the current controls, so a preview lists what Apply then does; the engine runs
// on a worker thread behind the progress window (previews: behind the status line) while the
// dialog stays on the user-interface thread.
//
// Settings: section "SyncMerge" of the library's profile (run the dialog in CSyncApp's module
// state), values spelled as stored ("Create Bacup", "Sync Direction", "Include Missing Files",
// "Exclude Sepcified File Extensions", "File Ext to exclude", "Last Sync Folder1/2") and the
// outcome "Sync Stat": -2 after Cancel; after OK the result of the operation OK ran (a
// failed operation is not reported as success); after Apply the operation's result (-1: a folder is missing or no
// backup selected; -3: a synchronisation that failed for some files; 0 or more: the files
// backed up; 1 for a restore or clean-up).
//
// The recent-folders list (HKCU "Software\Varrick\Zandrel\MRU\Sync2Open", 20 entries) gets a
// folder when it is chosen with Browse or the recent list, dropped on a folder edit, or
// applied; typing alone does not fill it with partial paths.
//
// The pending flag (Apply and OK enabled) follows every control: before the first
// synchronisation of the dialog it is set when both folder texts are filled; after one, it is
// raised by any difference from the applied folders (without regard to case), direction,
// flags or extension list (normalised, lower-cased), and stays raised until the next Apply.
//
// Controls carry their resource ids as object names ("1009", "1027", ...). DoModal asks the
// dialog answer hook first (kind "CSyncMergeDir", the caption, id 1001): IDOK does what OK
// does, IDCANCEL what Cancel does; a hook may press the dialog's buttons before it answers.
#include <QtWidgets/QDialog>

#include <memory>

struct SyncOptions;
struct SyncReport;
class CDropEdit;
class FileSystem;
class ProgressSink;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ReportListCtrl;
class SyncBackupStore;

class CSyncMergeDir : public QDialog {
public:
    /// Modes of the dialog.
    enum Mode { kSynchronize = 0, kRestore = 1, kCleanup = 2 };
    /// Control ids (resource 1001).
    enum Id {
        IDC_MODE_SYNC = 1005, IDC_MODE_RESTORE = 1006, IDC_MODE_CLEANUP = 1007,
        IDC_FOLDER1 = 1009, IDC_FOLDER2 = 1010, IDC_BROWSE1 = 1011, IDC_BROWSE2 = 1012,
        IDC_LABEL1 = 1013, IDC_LABEL2 = 1014, IDC_BACKUP = 1015, IDC_DIRECTION_GROUP = 1017,
        IDC_BOTH = 1018, IDC_ONE_TO_TWO = 1019, IDC_TWO_TO_ONE = 1020, IDC_PREVIEW_OVERWRITES = 1021,
        IDC_ONE_SIDE = 1022, IDC_PREVIEW_ONE_SIDE = 1024, IDC_BACKUP_LIST = 1025, IDC_VIEW_BACKUP = 1026,
        IDC_APPLY = 1027, IDC_RECENT1 = 1031, IDC_RECENT2 = 1032, IDC_EXCLUDE = 1037, IDC_EXCLUDE_TEXT = 1039,
        IDC_STATUS = 1041, IDC_DEFAULT_EXTENSIONS = 1045, IDC_HELP = 3,
    };

    /// folder1 and folder2 as given (may be empty); a text that is not an existing folder is cut
    /// before its last "/" (a file gives its folder). fs reaches the two folders and the
    /// backups (LocalFileSystem when null); backupBase is where the runs' folders go (the
    /// user's data folder when empty).
    CSyncMergeDir(const QString& folder1, const QString& folder2, QWidget* parent = nullptr, FileSystem* fs = nullptr,
                  const QString& backupBase = QString());
    ~CSyncMergeDir() override;

    /// OnInitDialog, then the dialog runs modally; IDOK or IDCANCEL.
    int DoModal();

    /// Reads the settings, fills the backup list (with the offer to remove old runs) and shows
    /// the data.
    bool OnInitDialog();
    /// Enables the controls of the mode, sets the pending flag, enables Apply and OK by it.
    void UpdateControls();
    /// bSave true: the controls into the members; false: the members into the controls.
    void UpdateData(bool bSave);

    void OnModeChanged(int mode);
    void OnDirectionChanged(int direction);
    void OnBrowse(int which);
    void OnRecentList(int which);
    void OnFolderEdited();
    void OnOptionChanged();
    void OnPreviewOverwrites();
    void OnPreviewOneSide();
    void ShowPreview(SyncReport (*preview)(FileSystem&, const SyncOptions&, ProgressSink*, int));
    void OnResetExtensions();
    void OnViewBackupFolder();
    void OnBackupListChanged();
    void OnHelp();
    /// Apply: runs the operation when one is pending and stores its result as "Sync Stat".
    void OnApply();
    /// The operation of the mode: a synchronisation, a restore or a clean-up. Its result.
    int RunOperation();
    void OnOK();
    /// Cancel and the close box: "Sync Stat" -2.
    void OnCancel();
    void reject() override;

    /// The control of a resource id (null when there is none).
    QWidget* Control(int id) const;
    ReportListCtrl& BackupList() { return *m_pList; }
    SyncBackupStore& Store() { return *m_store; }

    // ---- Data (the controls' values once taken) ---------------------------------------------
    QString m_strFolder1;
    QString m_strFolder2;
    int m_nMode = kSynchronize;
    int m_nDirection = 0;
    bool m_bBackup = false;
    bool m_bOneSide = false;
    bool m_bExclude = false;
    QString m_strExcludeExt;
    QString m_strStatus;
    /// An operation can be applied.
    bool m_bPending = true;
    /// -1, or the mode of the last Apply.
    int m_nApplied = -1;
    // The values of the last synchronisation applied in this dialog.
    QString m_strLastFolder1;
    QString m_strLastFolder2;
    int m_nLastDirection = -1;
    bool m_bLastBackup = false;
    bool m_bLastOneSide = false;
    bool m_bLastExclude = false;
    QString m_strLastExtList;
    /// The folder chosen in the recent-folders dialog.
    QString m_strSelectedFolder;
    /// The stamp of the last run.
    QString m_strStamp;

private:
    void buildControls();
    /// The options of a synchronisation or preview from the current data.
    SyncOptions CurrentOptions() const;
    /// True when both folder texts name existing folders; else string 1018 and false.
    bool CheckFolders();
    void SaveRecentFolder(const QString& folder);
    bool SyncAppliedValuesDiffer() const;
    int RunSynchronize();
    int RunBackupOperation();
    // Backup list (SyncMergeDirBackups.cpp).
    void FillBackupList();
    void OfferOldBackupRemoval(const std::vector<int>& oldRows);
    void AddBackupRow(const QString& stamp, const QString& folder, qint64 files, const QString& dir1,
                      const QString& dir2);
    bool AddRunRow(const QString& stamp, int backedUp);
    void RenumberBackupRows();
    std::vector<int> SelectedBackupRows() const;

    FileSystem& m_fs;
    std::unique_ptr<SyncBackupStore> m_store;
    bool m_bShowingData = false;
    bool m_bTaken = false;

    QButtonGroup* m_pModes;
    QButtonGroup* m_pDirections;
    CDropEdit* m_pFolder1;
    CDropEdit* m_pFolder2;
    QCheckBox* m_pBackup;
    QCheckBox* m_pOneSide;
    QCheckBox* m_pExclude;
    QLineEdit* m_pExcludeText;
    QLabel* m_pStatus;
    ReportListCtrl* m_pList;
    QPushButton* m_pApply;
    QPushButton* m_pOK;
    QPushButton* m_pViewBackup;
};
