#pragma once
// CMainFrame: the main window of the FTP compare program. Tool bar; the two folder bars (the
// local folder with its history and the "..." picker, the remote folder with the connected
// site's history); the status bar with the left and right side texts; and the client area split
// into the compare view above and, below it, the protocol trace pane beside the transfer queue
// pane. It keeps the two roots (in its document), restores and saves the placement, the pane
// heights and the transfer columns, refreshes the comparison on a timer and asks before it
// closes while transfers run.
#include "mosquel/ftp/TransferQueue.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/ZandrelDoc.h"
#include "zandrel/view/FolderViewFrame.h"

#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>

class CDropCombo;
class CMosquelDoc;
class CMosquelView;
class CTraceView;
class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class CTransferListView;
class QTimer;
class QToolBar;
class CFtpSite;

/// The registry key of the local folder history.
inline const QString kLocalHistoryKey = QStringLiteral("Software\\Varrick\\Mosquel\\MRU\\Dir2Open");

class CMainFrame : public QMainWindow, public CFolderViewFrame {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    /// The one frame of the process (null before it is made and after it is gone).
    static CMainFrame* Instance();

    CMosquelView* View() const { return m_pView; }
    CMosquelDoc* Document() const { return m_pDoc.get(); }
    CTraceView* TracePane() const { return m_pTrace; }
    QWidget* TransferPane() const;
    CTransferQueue& Transfers() { return m_transfers; }
    QSplitter* OuterSplitter() const { return m_pOuter; }
    QSplitter* InnerSplitter() const { return m_pInner; }
    QLabel* StatusPane(int pane) const { return m_statusPanes[pane]; }

    /// [0] the local root, [1] the remote root's cache folder.
    QString* m_strFiles;
    /// The remote folder history key of the connected site.
    QString m_strFtpHistoryKey;

    // ---- Placement, histories -------------------------------------------------------------
    /// Restores "WindowPos", "ViewsHeights" and the local folder history (start-up only).
    void RestoreViewHeights(Qt::WindowState show = Qt::WindowNoState);
    void AddLocalFolderToHistory(const QString& folder);
    void AddFtpFolderToHistory(const QString& folder);
    void LoadFtpFolderHistory(const QString& key);
    /// The folder picker "Select the local folder for FTP session."; a chosen folder is opened.
    void SelectLocalFolder();
    void SetComboRedraw(bool redraw);

    // ---- Auto refresh (timer 123) ---------------------------------------------------------
    void StopRefreshTimer();
    void StartRefreshTimer();
    bool IsTimerRunning() const;
    unsigned RefreshInterval() const { return m_nInterval; }
    /// When the timer was last armed (seconds since 1970).
    qint64 ArmedAt() const { return m_nArmedAt; }
    void SetRefreshInterval(unsigned seconds) { m_nInterval = seconds < 120 ? 120 : seconds; }
    /// One tick of the timer at tickTime (seconds since 1970): re-arms (unless "DisableAutoRefresh"
    /// is set) and runs the soft refresh when the tick is on time and at most 100 rows show
    /// files present on both sides. True when the refresh ran.
    bool OnRefreshTick(qint64 tickTime);
    /// Start/Stop timer with its question.
    void ToggleAutoRefresh(bool ask);
    void OnChangeTimerInterval();

    // ---- Transfers --------------------------------------------------------------------------
    /// True while the transfer queue has rows waiting or running (and the user did not choose
    /// to quit regardless).
    bool IsTransferActive() const { return !m_bActiveCleared && m_transfers.activeCount() > 0; }
    /// The exit was confirmed while transfers run: they no longer hold the window.
    void ClearActiveTransfers() { m_bActiveCleared = true; }
    void ActivateCompareView();

    // ---- The view's commands (MainFrameCommands.cpp) -----------------------------------------
    /// The action of a command of the view (CMosquelView::Command); null when none.
    QAction* CommandAction(int command) const;
    /// Greys out and checks every command action as the view says it can run now.
    void UpdateCommandStates();

    // ---- Connection ------------------------------------------------------------------------
    /// How the site to connect to is chosen (the site manager); false when cancelled.
    std::function<bool(CFtpSite& site)> m_chooseSite;
    /// Connect to FTP: the site chosen, the connection made, the site's remote history loaded.
    bool OnConnectFtp();
    void OnDisconnectFtp();

    // ---- CFolderViewFrame -------------------------------------------------------------------
    CZandrelDoc* GetActiveDocument() const override;
    bool OpenDocument(const QString& path) override;
    void AddFolderToHistory(const QString& path, int side) override;
    void OpenLeftFolder() override { SelectLocalFolder(); }
    void OpenRightFolder() override {}
    CDropCombo* PathCombo(int side) const override { return m_combo[side]; }
    void SetPathBarsRedraw(bool on) override { SetComboRedraw(on); }
    void ResizePathBars(int width) override;
    void SetStatusPaneText(int pane, const QString& text) override;
    void SetStatusPaneWidths(int halfWidth) override;
    void StopTimers() override { StopRefreshTimer(); }
    void RestartTimers() override { StartRefreshTimer(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenusAndBars();
    void createClient();
    void armTimer();
    /// The site manager (CConnectDlg); false when it was not left with Connect.
    bool runSiteManager(CFtpSite& site);
    QAction* addCommand(QMenu* menu, const QString& text, const QKeySequence& key, const std::function<void()>& run);

    DisplayFilter m_filter;
    CTransferQueue m_transfers;
    CMosquelView* m_pView = nullptr;
    std::unique_ptr<CMosquelDoc> m_pDoc;
    CTraceView* m_pTrace = nullptr;
    CTransferListView* m_pTransferList = nullptr;
    bool m_bActiveCleared = false;
    QSplitter* m_pOuter = nullptr;
    QSplitter* m_pInner = nullptr;
    CDropCombo* m_combo[2] = {nullptr, nullptr};
    QPushButton* m_pBrowse = nullptr;
    QLabel* m_statusPanes[3] = {nullptr, nullptr, nullptr};
    QTimer* m_pTimer = nullptr;
    unsigned m_nInterval = 120;
    qint64 m_nArmedAt = 0;
    QAction* m_modeActions[3] = {nullptr, nullptr, nullptr};
    QToolBar* m_pMainBar = nullptr;
    /// The menus and bar buttons of the view's commands.
    void createCommandActions();
    std::vector<std::pair<int, QAction*>> m_commandActions;
    /// Runs UpdateCommandStates once the events are next processed, after changes of the
    /// selection; gone (null) before the view goes.
    QTimer* m_pCommandStatesUpdate = nullptr;
};
