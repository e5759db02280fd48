/*
 * Runs the main window that sets a local folder beside an FTP folder: the compare view on top, the
 * trace and the transfer list below, and a folder bar for each side. Typed or chosen folders go
 * from the bars to the view, and folders added to a history go to the registry and to the top of
 * their box. The view is built before the document, which works on it, and outlives it at the end.
 * A single-shot timer, armed anew at each tick, refreshes the comparison when it is not too large.
 * Window placement and splitter heights are written on closing and read back by
 * RestoreViewHeights.
 */
#include "mosquel/app/MainFrame.h"

#include "mosquel/app/MosquelCommon.h"
#include "mosquel/app/MosquelDoc.h"
#include "mosquel/app/MosquelPreferences.h"
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpSite.h"
#include "mosquel/ftp/ui/CConnectDlg.h"
#include "mosquel/ftp/ui/CWebTextFileExt.h"
#include "mosquel/ftp/ui/CTraceView.h"
#include "mosquel/ftp/ui/CTransferListView.h"
#include "mosquel/view/MosquelView.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/view/AutoRefreshIntervalDlg.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/ui/AboutBox.h"
#include "Common/ui/BrowseForFolder.h"
#include "Common/ui/DropCombo.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kMisc = QStringLiteral("Misc.");
constexpr int kMaxHistory = 20;
constexpr int kTimerId = 123;

// Set by the constructor and cleared by the destructor, so Instance() gives null when there is no
// frame.
CMainFrame* g_frame = nullptr;

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Inserts a path at the top of a folder box's list, once (case ignored), and selects it; a name
// byte that is not UTF-8 shows as "\xFE", the path itself kept with the entry.
void putFirst(CDropCombo* combo, const QString& text)
{
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->PathAt(i).compare(text, Qt::CaseInsensitive) == 0) {
            // The entry goes even when only its case differs, so the list shows the newest
            // spelling.
            combo->removeItem(i);
            break;
        }
    }
    combo->InsertPath(0, text);
    // Setting the index from code does not emit activated, so the bar's own handler does not open
    // the folder again.
    combo->setCurrentIndex(0);
}

} // namespace

CMainFrame* CMainFrame::Instance()
{
    return g_frame;
}

CMainFrame::CMainFrame()
{
    g_frame = this;
    setWindowTitle(QStringLiteral("Mosquel"));
    // The site manager's "Add Extensions" edits the web text-file extensions of every session.
    CConnectDlg::SetExtensionsDialog([](QWidget* parent) {
        mosquel::CWebTextFileExt dialog(parent);
        dialog.DoModal();
    });
    createClient();
    m_pDoc = std::make_unique<CMosquelDoc>(*m_pView);
    m_pView->OnInitialUpdate();
    // Borrowed from the document's roots, with the local folder at index 0. The pointer is valid
    // only as long as the document, so the destructor clears it before the document goes.
    m_strFiles = m_pDoc->Roots().m_strFiles;
    createMenusAndBars();
    createCommandActions();
    ResizePathBars(-1);

    // Auto refresh: the interval is at least 120 seconds.
    const int disable = GetProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), 0);
    // Written back at once, so the profile holds the value, 0 by default, after the first start
    // too.
    WriteProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), disable);
    const int interval = GetProfileInt(kMisc, QStringLiteral("TimerIntervalInSecond"), 0);
    m_nInterval = static_cast<unsigned>(interval);
    if (m_nInterval < 120) {
        m_nInterval = 120;
        WriteProfileInt(kMisc, QStringLiteral("TimerIntervalInSecond"), 120);
    }
    m_pTimer = new QTimer(this);
    // The timer fires once; OnRefreshTick decides whether it is armed again.
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, [this] { OnRefreshTick(nowSeconds()); });
    if (disable != 1)
        armTimer();
    // OnConnectFtp gets its site through this function, so the choice need not come from the
    // dialog.
    m_chooseSite = [this](CFtpSite& site) { return runSiteManager(site); };
    m_pView->setFocus();
}

CMainFrame::~CMainFrame()
{
    // A tick reaches into the view, so the timer is stopped before anything is taken down.
    StopRefreshTimer();
    // No update of the commands' states may run while the view goes (it processes events on the
    // way).
    delete m_pCommandStatesUpdate;
    m_pCommandStatesUpdate = nullptr;
    // This has to come before the document is destroyed, as the folder name lives there.
    if (m_strFiles && !m_strFiles[0].isEmpty())
        RegSaveMRUEntry(kLocalHistoryKey, m_strFiles[0], kMaxHistory);
    // The document goes first: it takes its roots back from the view's model on the way, so
    // the view (and the model it owns) must still be there; the view then goes without roots.
    m_strFiles = nullptr;
    m_pDoc.reset();
    // Deleted here and not left to Qt, which deletes child widgets only in the base class
    // destructor, after members such as m_filter, which the view was given, are gone.
    delete m_pView;
    m_pView = nullptr;
    // If another frame has been built since, Instance() goes on giving that one.
    if (g_frame == this)
        g_frame = nullptr;
}

void CMainFrame::createClient()
{
    m_pOuter = new QSplitter(Qt::Vertical, this);
    m_pOuter->setObjectName(QStringLiteral("outerSplitter"));
    m_pView = new CMosquelView(this, m_filter, m_pOuter);
    m_pInner = new QSplitter(Qt::Horizontal, m_pOuter);
    // The trace pane shows the view's own trace, so the view must exist by now.
    m_pTrace = new CTraceView(&m_pView->Trace(), m_pInner);
    m_pTransferList = new CTransferListView(&m_transfers, m_pInner);
    m_pTransferList->setObjectName(QStringLiteral("transferList"));
    m_pOuter->addWidget(m_pView);
    m_pOuter->addWidget(m_pInner);
    m_pOuter->setChildrenCollapsible(false);
    m_pInner->setChildrenCollapsible(false);
    m_pView->setMinimumHeight(50);
    m_pInner->setMinimumHeight(50);
    m_pTrace->setMinimumWidth(200);
    setCentralWidget(m_pOuter);
    resize(1000, 700);
    const int height = 700;
    // Of the 700 the view gets 500 and the lower panes 200; across, the trace gets 400 of 1000 and
    // the transfer list 600.
    m_pOuter->setSizes({height - 200, 200});
    m_pInner->setSizes({1000 * 2 / 5, 1000 - 1000 * 2 / 5});
}

QWidget* CMainFrame::TransferPane() const
{
    return m_pTransferList;
}

// The menu owns the action. An empty key sequence leaves it without a shortcut, and the checked
// flag that triggered carries is dropped, as run takes no argument.
QAction* CMainFrame::addCommand(QMenu* menu, const QString& text, const QKeySequence& key,
                                const std::function<void()>& run)
{
    QAction* action = menu->addAction(text);
    if (!key.isEmpty())
        action->setShortcut(key);
    connect(action, &QAction::triggered, this, [run] { run(); });
    return action;
}

void CMainFrame::createMenusAndBars()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // Escape closes the window by way of closeEvent, so a running transfer still brings up its
    // question.
    addCommand(file, QStringLiteral("E&xit"), QKeySequence(Qt::Key_Escape), [this] { close(); });

    QMenu* action = menuBar()->addMenu(QStringLiteral("&Action"));
    QAction* connectAction = addCommand(action, QStringLiteral("&Connect to FTP"), QKeySequence(Qt::CTRL | Qt::Key_T), [this] { OnConnectFtp(); });
    QAction* disconnectAction = addCommand(action, QStringLiteral("&Disconnect FTP"), QKeySequence(Qt::CTRL | Qt::Key_D), [this] { OnDisconnectFtp(); });
    QAction* refresh = addCommand(action, QStringLiteral("Soft &Refresh"), QKeySequence(Qt::Key_F5),
                                  [this] { m_pView->AutoRefresh(); });
    refresh->setToolTip(QStringLiteral("Soft Refresh (F5)"));
    QMenu* timer = action->addMenu(QStringLiteral("&Timer"));
    addCommand(timer, QStringLiteral("&Start/Stop timer"), {}, [this] { ToggleAutoRefresh(true); });
    QAction* interval = addCommand(timer, QStringLiteral("&Change Timer Interval..."), {}, [this] { OnChangeTimerInterval(); });
    // The interval can be changed only while the timer stands still. The entry follows that each
    // time the menu opens, and OnChangeTimerInterval tests it once more.
    connect(timer, &QMenu::aboutToShow, this, [this, interval] { interval->setEnabled(!IsTimerRunning()); });

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    QAction* preferences = addCommand(options, QStringLiteral("&Preferences...\tF6"), QKeySequence(Qt::Key_F6),
                                      [this] { OnMosquelPreferences(*m_pView); });
    // A tool button shows the icon text, so the bar reads "Options" while the menu keeps its
    // longer text.
    preferences->setIconText(QStringLiteral("Options"));
    preferences->setToolTip(QStringLiteral("Options (F6)"));
    QMenu* mode = options->addMenu(QStringLiteral("File &Transfer Mode"));
    const QString modeTexts[3] = {QStringLiteral("&Auto Detection"), QStringLiteral("&Text/ASCII Mode (TYPE A)"),
                                  QStringLiteral("&Binary Mode (TYPE I)")};
    for (int i = 0; i < 3; ++i) {
        // The position in the list is the mode itself: 0 for detection, 1 for text, 2 for binary.
        m_modeActions[i] = addCommand(mode, modeTexts[i], {}, [this, i] { m_pView->m_nFtpTransferMode = i; });
        m_modeActions[i]->setCheckable(true);
    }
    // The view holds the mode in force; the marks are set from it whenever the menu opens, and the
    // modes are enabled only with a connection.
    connect(mode, &QMenu::aboutToShow, this, [this] {
        for (int i = 0; i < 3; ++i) {
            m_modeActions[i]->setEnabled(m_pView->IsConnected());
            m_modeActions[i]->setChecked(m_pView->m_nFtpTransferMode == i);
        }
    });
    QMenu* nonText = options->addMenu(QStringLiteral("Open &Non-text file(s) with"));
    QAction* viewers[2] = {
        addCommand(nonText, QStringLiteral("Tolvery"), {}, [this] { m_pView->SetViewNonTextWith(0); }),
        addCommand(nonText, QStringLiteral("Brisnal"), {}, [this] { m_pView->SetViewNonTextWith(1); }),
    };
    for (int i = 0; i < 2; ++i)
        viewers[i]->setCheckable(true);
    // The lambda keeps a copy of the array of pointers, since the local one is gone when the menu
    // opens.
    connect(nonText, &QMenu::aboutToShow, this, [this, viewers] {
        for (int i = 0; i < 2; ++i)
            viewers[i]->setChecked(m_pView->m_nViewNonTextWith == i);
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    addCommand(help, QStringLiteral("&About Mosquel..."), {}, [this] {
        CAboutBox about(QStringLiteral("Mosquel"), QCoreApplication::applicationFilePath(), 100, this);
        about.DoModal();
    });

    QToolBar* main = m_pMainBar = addToolBar(QStringLiteral("Main"));
    main->setObjectName(QStringLiteral("mainToolBar"));
    main->addAction(connectAction);
    main->addAction(disconnectAction);
    main->addSeparator();
    main->addAction(preferences);
    main->addAction(refresh);
    main->addSeparator();
    for (QAction* modeAction : m_modeActions)
        main->addAction(modeAction);
    // The folder bars start on a row of their own below the main bar.
    addToolBarBreak();

    // The two folder bars side by side.
    auto makeBar = [this](int side) {
        auto* bar = new QToolBar(side == 0 ? QStringLiteral("Local folder") : QStringLiteral("FTP folder"), this);
        bar->setObjectName(side == 0 ? QStringLiteral("localBar") : QStringLiteral("ftpBar"));
        bar->setMovable(false);
        QAction* reload = bar->addAction(QStringLiteral("Reload"));
        reload->setToolTip(side == 0 ? QStringLiteral("Reload Left-view") : QStringLiteral("Reload Right-view"));
        m_combo[side] = new CDropCombo(bar);
        m_combo[side]->setEditable(true);
        m_combo[side]->setObjectName(side == 0 ? QStringLiteral("localCombo") : QStringLiteral("ftpCombo"));
        m_combo[side]->setMinimumWidth(180);
        bar->addWidget(m_combo[side]);
        // One handler serves the Reload button, Return in the box and a choice from its list. It
        // takes CurrentPath and not the shown text, because the two differ for a name with bytes
        // that are not UTF-8.
        auto typed = [this, side] {
            const QString text = m_combo[side]->CurrentPath();
            if (side == 0)
                m_pView->OpenTypedLocalFolder(text);
            else
                m_pView->GoToTypedFtpFolder(text);
        };
        connect(reload, &QAction::triggered, this, typed);
        connect(m_combo[side]->lineEdit(), &QLineEdit::returnPressed, this, typed);
        connect(m_combo[side], &QComboBox::activated, this, typed);
        if (side == 0) {
            m_pBrowse = new QPushButton(QStringLiteral("..."), bar);
            m_pBrowse->setFixedSize(24, 22);
            m_pBrowse->setToolTip(QStringLiteral("Browse local folder"));
            bar->addWidget(m_pBrowse);
            connect(m_pBrowse, &QPushButton::clicked, this, [this] { SelectLocalFolder(); });
        }
        addToolBar(Qt::TopToolBarArea, bar);
    };
    makeBar(0);
    makeBar(1);

    for (int pane = 0; pane < 3; ++pane) {
        m_statusPanes[pane] = new QLabel(this);
        statusBar()->addWidget(m_statusPanes[pane], pane == 0 ? 0 : 1);
    }
}

// ---- Placement and histories ------------------------------------------------------------------

void CMainFrame::RestoreViewHeights(Qt::WindowState show)
{
    // The text holds ten numbers, as closeEvent writes them: the show state is number 1 and the
    // normal rectangle numbers 6 to 9, counted from 0. A missing value splits into one empty part
    // and so fails the count.
    const QStringList parts = GetProfileString(kSettings, QStringLiteral("WindowPos")).split(u',');
    QList<int> numbers;
    bool parsed = parts.size() == 10;
    for (const QString& part : parts) {
        bool ok = false;
        numbers << part.trimmed().toInt(&ok);
        parsed = parsed && ok;
    }
    if (!parsed) {
        setWindowState(show);
        return;
    }
    const QString heights = GetProfileString(kSettings, QStringLiteral("ViewsHeights"));
    // Right and bottom are stored one past the edge, while QRect counts the last pixel: left 100
    // and right 1100 give a right edge of 1099 and a width of 1000. closeEvent adds the 1 back.
    const QRect normal(QPoint(numbers[6], numbers[7]), QPoint(numbers[8] - 1, numbers[9] - 1));
    if (heights.isEmpty()) {
        m_pOuter->setSizes({qMax(50, normal.height() - 250), 119});
    } else {
        const QStringList two = heights.split(u',');
        // value() gives an empty text for a missing part, which reads as 0 and is raised to 50,
        // the minimum height of both panes.
        m_pOuter->setSizes({qMax(50, two.value(0).toInt()), qMax(50, two.value(1).toInt())});
    }
    // Set before the window state, so that a maximized window has this rectangle to go back to.
    setGeometry(normal);
    const int stored = numbers[1];
    Qt::WindowState state = show;
    // The stored state counts only when the caller asks for a normal window: 3 is maximized, 2 and
    // 6 are minimized, anything else is normal.
    if (show == Qt::WindowNoState)
        state = stored == 3 ? Qt::WindowMaximized : (stored == 2 || stored == 6 ? Qt::WindowMinimized : Qt::WindowNoState);
    setWindowState(state);

    QStringList history;
    RegLoadMRUList(kLocalHistoryKey, history);
    for (const QString& entry : history) {
        // Each entry goes in at the top, so the box shows the list in reverse: a, b, c become c,
        // b, a.
        if (!entry.isEmpty())
            m_combo[0]->InsertPath(0, entry);
    }
    // Filling an empty box selects its first entry; -1 takes that back, so neither box shows a
    // folder that is not open.
    m_combo[0]->setCurrentIndex(-1);
    m_combo[1]->setCurrentIndex(-1);
}

void CMainFrame::AddLocalFolderToHistory(const QString& folder)
{
    const QString text = folder.trimmed();
    // A blank name changes neither the registry nor the box, but the focus still goes to the view.
    if (!text.isEmpty()) {
        RegSaveMRUEntry(kLocalHistoryKey, text, kMaxHistory);
        putFirst(m_combo[0], text);
    }
    ActivateCompareView();
}

void CMainFrame::AddFtpFolderToHistory(const QString& folder)
{
    const QString text = folder.trimmed();
    if (!text.isEmpty()) {
        // The key is empty until a site has been connected; the folder then goes into the box
        // without being stored.
        if (!m_strFtpHistoryKey.isEmpty())
            RegSaveMRUEntry(m_strFtpHistoryKey, text, kMaxHistory);
        putFirst(m_combo[1], text);
    }
    ActivateCompareView();
}

void CMainFrame::LoadFtpFolderHistory(const QString& key)
{
    // The folders belong to one site, so those of the site before go first. The entries are then
    // put in from the top, as in RestoreViewHeights.
    m_combo[1]->clear();
    QStringList history;
    RegLoadMRUList(key, history);
    for (const QString& entry : history) {
        if (!entry.isEmpty())
            m_combo[1]->insertItem(0, entry);
    }
    m_combo[1]->setCurrentIndex(-1);
    ActivateCompareView();
}

void CMainFrame::SelectLocalFolder()
{
    // The string serves both ways: it hands the dialog its starting folder and brings back the
    // chosen one.
    QString folder = RegGetLastMRUEntry(kLocalHistoryKey, GetSessionCacheRoot(), false);
    if (!BrowseForFolder(this, QStringLiteral("Select the local folder for FTP session."), folder))
        return;
    // Only a folder that the document could open enters the history.
    if (m_pDoc->OnOpenDocument(folder))
        AddLocalFolderToHistory(folder);
}

void CMainFrame::SetComboRedraw(bool redraw)
{
    for (CDropCombo* combo : m_combo) {
        combo->setUpdatesEnabled(redraw);
        combo->update();
    }
}

void CMainFrame::ResizePathBars(int width)
{
    // A negative width stands for half the window. At 1000 that is 500, which makes each box 348
    // wide; 180 is the least.
    if (width < 0)
        width = this->width() / 2;
    for (CDropCombo* combo : m_combo) {
        if (combo) {
            combo->setFixedWidth(qMax(180, width - 152));
            // Puts the cursor at the end without selecting, so that a path too long for the box
            // shows its last part.
            if (combo->lineEdit())
                combo->lineEdit()->end(false);
        }
    }
}

void CMainFrame::SetStatusPaneText(int pane, const QString& text)
{
    // A pane number outside 0 to 2 is ignored.
    if (pane >= 0 && pane < 3)
        m_statusPanes[pane]->setText(text);
}

void CMainFrame::SetStatusPaneWidths(int halfWidth)
{
    // The first pane takes no room; its text can be set but does not show.
    m_statusPanes[0]->setFixedWidth(0);
    m_statusPanes[1]->setMinimumWidth(qMax(0, halfWidth - 8));
}

CZandrelDoc* CMainFrame::GetActiveDocument() const
{
    // Null while the constructor is still building the view, and again while the destructor
    // deletes it.
    return m_pDoc ? &m_pDoc->Base() : nullptr;
}

bool CMainFrame::OpenDocument(const QString& path)
{
    return m_pDoc->OnOpenDocument(path);
}

void CMainFrame::AddFolderToHistory(const QString& path, int side)
{
    if (side == 0)
        AddLocalFolderToHistory(path);
    else
        AddFtpFolderToHistory(path);
}

void CMainFrame::ActivateCompareView()
{
    // The view is null once the destructor has deleted it, and a late call then does nothing.
    if (m_pView)
        m_pView->setFocus();
}

// ---- Auto refresh -------------------------------------------------------------------------------

void CMainFrame::armTimer()
{
    m_pTimer->start(static_cast<int>(m_nInterval) * 1000);
    // OnRefreshTick measures from this moment how late a tick comes.
    m_nArmedAt = nowSeconds();
}

bool CMainFrame::IsTimerRunning() const
{
    return m_pTimer && m_pTimer->isActive();
}

void CMainFrame::StopRefreshTimer()
{
    if (m_pTimer)
        m_pTimer->stop();
}

void CMainFrame::StartRefreshTimer()
{
    // A running timer is left alone, so a repeated call does not put off the next tick.
    if (m_pTimer && !m_pTimer->isActive())
        armTimer();
}

// Returns true only when a refresh was started. The tick time comes in as a parameter, so the
// result depends on it and not on the clock.
bool CMainFrame::OnRefreshTick(qint64 tickTime)
{
    // Must be worked out before armTimer below, which overwrites m_nArmedAt.
    const double elapsed = double(tickTime - m_nArmedAt);
    LogPrintf("OnTimer(): start=%ld, finish=%ld, elapse=%.0f, interval=%u", m_nArmedAt, tickTime, elapsed, m_nInterval);
    m_pTimer->stop();
    // Read from the profile at every tick, so a change there takes effect at the next one. The
    // timer then stays stopped, as it has not been armed again yet.
    if (GetProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), 0) != 0)
        return false;
    armTimer();
    // A tick more than 2 seconds late is passed over, as after the machine has slept. With an
    // interval of 120, 122 seconds still refresh and 123 do not; the timer runs on either way.
    if (elapsed > double(m_nInterval) + 2)
        return false;
    int count = 0;
    for (const struct_TreeItem* item : m_pView->RowItems()) {
        // Only files that are different, the same or not yet compared count; folders and files in
        // another state do not.
        if (item->nType == TREEITEM_FILE
            && (item->nStatus == STATUS_FILE_DIFF || item->nStatus == STATUS_FILE_SAME || item->nStatus == STATUS_FILE_UNCOMPARED))
            ++count;
    }
    LogPrintf("OnTimer(): Determining AutoRefresh() by # of files (=%d)", count);
    // 100 files are still refreshed, 101 are not, and the next tick counts again.
    if (count > 100)
        return false;
    m_pView->Model().AutoRefresh();
    return true;
}

void CMainFrame::ToggleAutoRefresh(bool ask)
{
    if (IsTimerRunning()) {
        if (ask && AppMessageBox(QStringLiteral("Are you sure you want to kill the timer?"), MB_YESNO) != IDYES)
            return;
        StopRefreshTimer();
        // Stored so that the choice holds at the next start; OnRefreshTick reads the same value.
        // With ask false the switch is made without a question.
        WriteProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), 1);
    } else {
        if (ask
            && AppMessageBox(QStringLiteral("You just chose to start the timer.\nDo you want to continue?"), MB_YESNO)
                   != IDYES)
            return;
        armTimer();
        WriteProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), 0);
    }
}

void CMainFrame::OnChangeTimerInterval()
{
    if (IsTimerRunning())
        return;
    // The folder compare's own dialog: it raises a value below 120, stores it and sets ours.
    TimerInterval dialog(this, m_nInterval, [this](unsigned seconds) { SetRefreshInterval(seconds); });
    dialog.DoModal();
}

// ---- Connection ---------------------------------------------------------------------------------

bool CMainFrame::runSiteManager(CFtpSite& site)
{
    // The dialog is given the current local folder, or an empty text when there are no roots.
    CConnectDlg dialog(m_strFiles ? m_strFiles[0] : QString(), this);
    if (dialog.DoModal() != IDOK)
        return false;
    // The caller's site is written only after OK; a cancelled dialog leaves it as it was.
    site = dialog.GetSite();
    return true;
}

bool CMainFrame::OnConnectFtp()
{
    CFtpSite site;
    // Without a choice the method ends here, before the present connection is touched.
    if (!m_chooseSite || !m_chooseSite(site))
        return false;
    QString message;
    const bool connected = m_pView->ConnectToSite(site, &message);
    // The folder box, its history and the commands follow the site connected now, or none,
    // whatever became of the attempt.
    if (m_pView->IsConnected()) {
        m_strFtpHistoryKey = m_pView->Session().FtpHistoryKey();
        LoadFtpFolderHistory(m_strFtpHistoryKey);
        // After a failed attempt a site may still be connected; its history is loaded, but the
        // remote root is added only on success.
        if (connected)
            AddFtpFolderToHistory(m_pView->RemoteRoot());
    } else {
        m_strFtpHistoryKey.clear();
        m_combo[1]->clear();
    }
    UpdateCommandStates();
    // The message comes last, so the window behind it already shows the outcome.
    if (!connected && !message.isEmpty())
        AppMessageBox(message, MB_ICONERROR);
    return connected;
}

void CMainFrame::OnDisconnectFtp()
{
    m_pView->DisconnectFtp();
    // The listed folders belong to the site just left.
    m_combo[1]->clear();
    UpdateCommandStates();
}

// ---- Closing ------------------------------------------------------------------------------------

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (IsTransferActive()
        && AppMessageBox(QStringLiteral("File transfer isn't complete yet. Do you really want to quit?"),
                         MB_YESNO | MB_ICONQUESTION)
               != IDYES) {
        // The window stays open, with nothing cancelled and nothing stored.
        event->ignore();
        return;
    }
    // The transfers still running are cancelled and waited for (bounded) before the window goes.
    m_pView->ShutdownJobs(CMosquelView::kJobShutdownMs);
    // normalGeometry gives the rectangle of the unmaximized window, so a maximized one does not
    // store the full screen as its normal size.
    const QRect normal = normalGeometry();
    const int show = isMaximized() ? 3 : (isMinimized() ? 2 : 1);
    // A maximized window whose normal rectangle is 1000 by 700 at 100,100 gives
    // "0,3,-1,-1,-1,-1,100,100,1100,800". RestoreViewHeights insists on ten numbers, so the two
    // formats must change together.
    WriteProfileString(kSettings, QStringLiteral("WindowPos"),
                       QString::asprintf("%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", 0u, unsigned(show), -1, -1, -1, -1, normal.left(),
                                         normal.top(), normal.right() + 1, normal.bottom() + 1));
    const QList<int> sizes = m_pOuter->sizes();
    WriteProfileString(kSettings, QStringLiteral("ViewsHeights"),
                       QString::asprintf("%d,%d", sizes.value(0), sizes.value(1)));
    m_pTransferList->SaveColumnWidths();
    // Closing hides the window but need not destroy it, so a timer left running could still
    // refresh behind a closed window.
    StopRefreshTimer();
    event->accept();
}
