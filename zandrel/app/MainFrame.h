#pragma once
// CMainFrame: the main window of the folder compare program. It holds the document, shows its
// two root folders in two root folder bars above the folder view, keeps the window placement
// and the folder history, refreshes the comparison on a timer, and copies the different files
// of one or both roots into a target folder. It is the folder view's CFolderViewFrame.
#include "Common/registry/WindowPlacement.h"
#include "zandrel/model/ZandrelDoc.h"
#include "zandrel/view/FolderViewFrame.h"

#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>

class CComboToolBar;
class CDropCombo;
class CZandrelDoc;
class CZandrelView;
class QAction;
class QLabel;
class QStatusBar;
class QToolBar;
class ProgressSink;
struct DisplayFilter;
struct struct_TreeItem;

/// The auto-refresh timer's identifier.
inline constexpr int kRefreshTimerId = 123;
/// Most entries of the folder history.
inline constexpr int kFolderHistorySize = 20;

class CMainFrame : public QMainWindow, public CFolderViewFrame {
    Q_OBJECT

public:
    /// filter is the program's live display filter; it outlives the frame.
    explicit CMainFrame(const DisplayFilter& filter, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // ---- Data ----------------------------------------------------------------------------
    QString m_strHistoryKey;
    /// kRefreshTimerId while the auto-refresh timer runs, else 0.
    int m_nRefreshTimer = 0;
    unsigned m_nRefreshInterval = 120;
    /// When the auto-refresh timer was last armed, in seconds since the epoch.
    qint64 m_tRefreshStart = 0;
    bool m_bRefreshWasRunning = false;
    QStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    CComboToolBar* m_wndLeftPathBar = nullptr;
    CComboToolBar* m_wndRightPathBar = nullptr;
    QToolBar* m_wndReBar = nullptr;

    /// Commands the application object answers (Exit closes the frame by itself).
    QAction* m_actAppExit = nullptr;
    QAction* m_actAppAbout = nullptr;
    QAction* m_actHelpContents = nullptr;
    QAction* m_actHelpHotkeys = nullptr;

    CZandrelView* GetActiveView() const { return m_pView; }
    CZandrelDoc* GetActiveDocument() const override { return m_pDoc.get(); }
    /// The two roots of the comparison: the document's.
    RootFolders& GetRootFolders() { return m_pDoc->GetRootFolders(); }
    const RootFolders& GetRootFolders() const { return m_pDoc->GetRootFolders(); }
    CDropCombo* PathCombo(int side) const override;
    CComboToolBar* PathBar(int side) const { return side == 0 ? m_wndLeftPathBar : m_wndRightPathBar; }
    /// The Edit menu's Undo, Redo and Available Undo(s)..., the undo-list key (Ctrl+Shift+Z, no
    /// menu entry) and Options > Enable Undo.
    QAction* EditUndoAction() const { return m_actEditUndo; }
    QAction* EditRedoAction() const { return m_actEditRedo; }
    QAction* AvailableUndosAction() const { return m_actAvailableUndos; }
    QAction* ShowUndoListAction() const { return m_actShowUndoList; }
    QAction* CopyToAction(int targetSide) const { return m_actCopyTo[targetSide]; }
    QAction* EnableUndoAction() const { return m_actEnableUndo; }

    // ---- Roots and history ---------------------------------------------------------------
    /// Opens a path through the document (a folder fills the root slot m_nNextFile); then the
    /// commands and the title follow the new state. True when a comparison was loaded.
    bool OpenDocument(const QString& path) override;
    /// CZandrelDoc::OpenBothRoots, with the frame's title and commands brought up to date.
    bool OpenBothFolders(const QString& left, const QString& right, std::unique_ptr<ListingHeadStart>& headStart);
    /// Stores a non-empty (trimmed) path as the newest history entry and puts it at the top of
    /// that side's combo box, selected; the view gets the focus.
    void AddFolderToHistory(const QString& path, int side) override;
    void OpenLeftFolder() override;
    void OpenRightFolder() override;

    // ---- Bars, panes, title --------------------------------------------------------------
    void SetPathBarsRedraw(bool on) override;
    /// Lays the path bars out for bands of width pixels (-1: half the client width).
    void ResizePathBars(int width) override;
    void SetStatusPaneText(int pane, const QString& text) override;
    QString StatusPaneText(int pane) const;
    /// Pane 0 gets width 0, panes 1 and 2 half each.
    void SetStatusPaneWidths(int halfWidth) override;
    void OnUpdateFrameTitle();
    /// Enables the commands for the present state.
    void UpdateCommandUI();
    /// Enables the Edit menu's undo entries for the present undo list (while the menu shows;
    /// otherwise they stay enabled for their keys, and their handlers check the state).
    void UpdateUndoCommandUI();

    // ---- Window placement ----------------------------------------------------------------
    WINDOWPLACEMENT GetWindowPlacement() const;
    bool LoadWindowPlacement(WINDOWPLACEMENT& placement) const;
    void SaveWindowPlacement(const WINDOWPLACEMENT& placement);
    /// Applies the stored placement (showCmd replaces the stored show command unless it is
    /// SW_SHOWNORMAL) and fills both combo boxes with the folder history; without a stored
    /// placement only shows the window.
    void RestoreWindow(unsigned showCmd);

    // ---- Auto refresh --------------------------------------------------------------------
    bool IsAutoRefreshRunning() const { return m_nRefreshTimer != 0; }
    void StopTimers() override;
    void RestartTimers() override;
    void ToggleAutoRefresh();
    /// One tick of the auto-refresh timer at time now (seconds since the epoch).
    void OnTimer(qint64 now);
    void OnEnableAutoRefresh();
    void OnDisableAutoRefresh();
    /// Options > Auto Refresh > Auto-Refresh Interval...: the interval dialog.
    void OnAutoRefreshInterval();
    /// The refresh period in seconds (at least 120); a running timer restarts with it.
    void SetRefreshInterval(unsigned seconds);
    /// Options > Shell Menus... (and the "-Config" switch): the shell-menu dialog. OK stores
    /// the "ShellMenu" switches, then calls onShellMenusApplied.
    void OnShellMenus();
    /// Called after the shell-menu dialog stored its switches: the desktop registration writes
    /// or removes the entries they name. Empty: only the switches are stored.
    std::function<void()> onShellMenusApplied;
    /// Options > Preferences... (F6): the preferences sheet on the view; then the view follows
    /// what it changed.
    void OnOptionsPreferences();
    /// Options > Filter... (F3): the display filter dialog on the live filter; the title follows
    /// it, and the tree is read again when the filter changed.
    void OnOptionsFilter();

    // ---- Navigation ----------------------------------------------------------------------
    /// Enables the difference jumps and the list commands for the present rows and selection.
    void UpdateNavigationUI();
    QAction* NavigationAction(int index) const { return m_actNavigate[index]; }
    QAction* FilterAction() const { return m_actFilter; }
    QAction* PreferencesAction() const { return m_actPreferences; }

    // ---- Copy Diff Files -----------------------------------------------------------------
    void OnCopyDifferentFilesFromLeft();
    void OnCopyDifferentFilesFromRight();
    void OnCopyDifferentFilesFromBoth();
    /// Reads both roots afresh and copies their different files into target (side 0 left,
    /// 1 right, 2 both into "_Left" and "_Right"); reports the result in a box. Returns the
    /// number of files copied, -1 when the roots could not be read.
    int RunCopyDifferentFiles(const QString& target, int side);

    /// One run of Copy Diff Files: the roots, the progress window that is stepped and whose
    /// Cancel stops the run, and what was copied and what failed.
    struct CopyDiffRun {
        QString roots[2];
        ProgressSink* progress = nullptr;
        int copied = 0;
        QStringList failed;
    };
    /// Copies the different files below item (a tree read by LoadTwoFolders) for side into
    /// target. True when Cancel stopped the run.
    bool CopyDifferentFiles(struct_TreeItem* item, int side, const QString& target, CopyDiffRun& run);

    /// The session ends: the view lets go of its tree and saves its settings.
    void OnQueryEndSession();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void createBars();
    void connectPathBar(CComboToolBar* bar, int side);
    void armRefreshTimer();
    void killRefreshTimer();
    bool eventFilter(QObject* watched, QEvent* event) override;

    const DisplayFilter& m_filter;
    CZandrelView* m_pView = nullptr;
    std::unique_ptr<CZandrelDoc> m_pDoc;
    QTimer m_refreshTimer;
    QLabel* m_statusPanes[3] = {};
    QAction* m_actOpenLeft = nullptr;
    QAction* m_actOpenRight = nullptr;
    QAction* m_actRefresh = nullptr;
    QAction* m_actRescan = nullptr;
    QAction* m_actAutoRefreshInterval = nullptr;
    QAction* m_actEnableAutoRefresh = nullptr;
    QAction* m_actDisableAutoRefresh = nullptr;
    QAction* m_actCopyDiff[3] = {};
    QAction* m_actEditUndo = nullptr;
    QAction* m_actEditRedo = nullptr;
    QAction* m_actAvailableUndos = nullptr;
    QAction* m_actShowUndoList = nullptr;
    /// Edit > Copy to Left (0) and Copy to Right (1).
    QAction* m_actCopyTo[2] = {nullptr, nullptr};
    QAction* m_actEnableUndo = nullptr;
    /// Next Diff, Prev Diff, Next Any Diff Item, Prev Any Diff Item, first/last Diff, first/last
    /// Any Diff Item.
    QAction* m_actNavigate[8] = {};
    /// Runs UpdateNavigationUI once the events are next processed, after changes of the rows.
    QTimer m_navigationUpdate;
    /// Sets the tool bar's file commands once the events are next processed, after changes of
    /// the selection.
    QTimer m_fileCommandsUpdate;
    QAction* m_actCopyHighlighted = nullptr;
    QAction* m_actSelectAll = nullptr;
    QAction* m_actIncludeFolders = nullptr;
    QAction* m_actPreferences = nullptr;
    QAction* m_actFilter = nullptr;
};
