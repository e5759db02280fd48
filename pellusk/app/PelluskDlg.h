#pragma once
// CPelluskDlg: the search program's one window, "Zandrel Search". It holds every search
// setting (kept in the profile with five input histories), checks a Find request
// (FindRequest.h), runs the search on its worker (pellusk/core/walk/SearchWorker.h) and shows
// the rows as they arrive in the file list, stops a running search, and serves the two result
// lists: the matching lines of the selected file, opening a result in the text compare program
// at its line, delete, drag, the context menus and their commands.
//
// The search job never touches a widget: its rows, notes and closing summary reach the dialog
// through SearchResults, which the dialog drains on its own thread; once Stop has returned,
// nothing of the stopped search reaches the lists.
//
// Every outside program is started with an argument list, never through a shell.
#include "pellusk/app/PelluskSettings.h"
#include "pellusk/app/ResultListCtrls.h"
#include "pellusk/app/ResultRows.h"
#include "pellusk/core/walk/SearchWorker.h"

#include "Common/ui/SendToMenu.h"
#include "platform/FileInfo.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

#include <atomic>
#include <memory>

class CDropCombo;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;

namespace pellusk {

class CPelluskDlg : public QDialog {
public:
    explicit CPelluskDlg(QWidget* parent = nullptr);
    ~CPelluskDlg() override;

    /// Runs the dialog (the program's main loop); the dialog answer hook is not asked.
    int DoModal();
    bool OnInitDialog();

    // ---- search dialog ----------------------------------------------------------------
    void LoadSettings();
    void SaveSettings();
    void UpdateControls();
    /// Find all (or Replace all); false when a check refused it or a question ended it.
    bool OnOK();
    void OnStop();
    void OnCancel();
    void OnBrowseFolder();
    void OnSkipBinaries();
    void OnExceptDir();
    void OnSkipExtensions();
    void OnFileCriteria();
    void OnHelp();
    void SetSearchStatus(const QString& text, bool path);
    /// Whether a search runs (Find all hidden, Stop shown).
    bool IsSearching() const { return m_bSearching; }
    /// Waits for the running search to end and shows what it delivered (tests, Close).
    void WaitForSearch();

    // ---- result lists -----------------------------------------------------------------
    void OnFileListSelChange();
    void ShowMatchedLines();
    void OpenResultFile();
    void OnResultDoubleClick();
    void OpenFileAtLine(const QString& file, int row, const QString& option);
    /// Opens one file: a text file in the text compare program, a binary one in the hex
    /// viewer; nothing is waited for.
    void ViewThisFile(const QString& file, const QString& option);
    void DeleteSelectedItems();
    void OnBeginDragFiles();
    /// The file list's menu at pos (global); command, when not 0, is carried out without
    /// showing the menu (tests).
    void OnResultListMenu(const QPoint& pos, int command = 0);
    void OnLinesListMenu(const QPoint& pos, int command = 0);
    void CopyAllListedFilesTo();
    void ViewFileList();
    /// The selected rows' full paths in list order.
    QStringList SelectedPaths() const;
    /// After the text compare program opened on file has ended: when the file changed, its row
    /// (found by its path), the lines list and the status show it as it is now.
    void RefreshAfterEdit(const QString& file, const plat::FileStamp& before);
    /// How many such ends were handled (tests wait for them).
    int RefreshCount() const { return m_nRefreshes; }
    /// Close and Escape: stops the search, keeps the window placement, ends the dialog.
    void reject() override;

    // Menu command ids of the file list.
    enum Command {
        ID_OPEN = 1232, ID_DELETE = 1233, ID_PROPERTIES = 1234, ID_ADD_TO_ZIP = 1236, ID_COPY_CLIPBOARD = 1237,
        ID_REPLACE_IN_FILES = 1238, ID_OPEN_EXPLORER = 1250, ID_COPY_ALL_TO = 1261, ID_VIEW_FILE_LIST = 1262,
        ID_PERFORCE_CHECKOUT = 1264, ID_PERFORCE_CHECKIN = 1265, ID_SENDTO_FIRST = 48000,
    };

    // ---- members the Parts name -----------------------------------------------------------
    QString strStartFolder;
    bool bRecursive = true;
    QStringList arrFileSpecs;
    bool bMatchWholeWords = false, bMatchCase = false, bRegularExpression = false;
    int nSearchFlags = 0;
    QString strFileMatchText;
    QString strShownFile;
    QString strStatus;
    QString strTabrithPath;
    QString strFileSpec;
    QString strSearchText;
    QString strSearchKey;
    QString strHighlightText;
    QString strFolderList;
    QString strSearchRoot;
    bool bMultiFolder = false;
    bool bReplace = false;
    QString strReplaceText;
    bool bBackupBeforeReplace = true;
    bool bRefreshLines = false;
    bool bLinesShowReplacement = false;
    bool bSkipBinaryFiles = true;
    bool bIncludeDirnames = true;
    bool bBooleanOperators = false;
    QString strSkipFileExtensions;
    QString strRecursionLevel = QStringLiteral("all");
    int nRecursionLevel = 999;
    QString strExclusionState;
    QStringList arrExcludedFolders;
    bool bExclImmedOnly = false;
    CriteriaChoice criteria;
    bool bEnablePerforceMenu = true;
    QString strCriteriaSummary;
    QString strDragFormat;   ///< cfPelluskDrag: this run's private drag format

    // ---- controls -----------------------------------------------------------------------
    CDropCombo* m_pFolder;
    QPushButton* m_pBrowse;
    QCheckBox* m_pRecursive;
    QComboBox* m_pLevels;
    QLabel* m_pLevelsLabel;
    QPushButton* m_pExceptDir;
    QLabel* m_pExclusionState;
    QComboBox* m_pSearch;
    QComboBox* m_pFileSpec;
    QCheckBox* m_pReplace;
    QComboBox* m_pReplaceText;
    QLabel* m_pFindOptions;
    QCheckBox* m_pWholeWords;
    QCheckBox* m_pMatchCase;
    QCheckBox* m_pRegex;
    QCheckBox* m_pBackup;
    QCheckBox* m_pSkipBinaries;
    QPushButton* m_pSkipList;
    QCheckBox* m_pIncludeDirnames;
    QPushButton* m_pCriteria;
    QLabel* m_pCriteriaSummary;
    QPushButton* m_pFind;
    QPushButton* m_pClose;
    QPushButton* m_pStop;
    CSortListCtrl* m_pFileList;
    CListCtrlEx* m_pLinesList;
    QSplitter* m_pSplitter;
    QLabel* m_pStatus;
    QPushButton* m_pHelp;

private:
    void BuildControls();
    void ReadControls();
    void ShowMembers();
    void FillCombo(QComboBox* combo, const QStringList& entries);
    /// Moves text to the top of combo's list and shows it; no handler of combo runs meanwhile.
    void PutOnTop(QComboBox* combo, QString text);
    void OnHistoryChosen(QComboBox* combo, History history);
    void TakeResults();
    void AddRow(const SearchRow& row);
    void ShowNote(const SearchNote& note);
    void Finish(const SearchSummary& summary);
    void SetIdleButtons();
    void FitColumns();
    int RowOfPath(const QString& path) const;
    void StartProgram(const QString& program, const QStringList& args);
    void RunSendTo(const struct_SendTo& entry);
    void CopyPathsToClipboard();
    void OpenFolder(const QString& folder);
    void RunPerforce(bool checkOut);

    /// The files of the list whose content the search gave up, with why.
    QHash<QString, QString> m_givenUp;
    SearchResults m_results;
    std::unique_ptr<SearchWorker> m_worker;
    std::atomic<bool> m_bTakePending{false};
    bool m_bSearching = false;
    bool m_bFirstRow = false;
    bool m_bInTake = false;
    bool m_bTakeAgain = false;
    int m_nRefreshes = 0;
    std::shared_ptr<std::atomic<int>> m_alive;
};

} // namespace pellusk
