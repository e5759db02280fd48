/*
 * Builds the main window around one folder view, binds menus, tool bars, path bars and keys to
 * that view, and keeps their enabled states in step with it. Commands mostly go straight to the
 * view or its model; what stays here is the folder history, the window placement, the auto-refresh
 * timer and the dialogs that change settings. The view is created first, then the document on its
 * model, then the menus, then the bars that reuse the menu actions. States that depend on rows or
 * selection are partly updated through zero-interval timers, so that a burst of changes costs one
 * update.
 */
#include "zandrel/app/MainFrame.h"

#include "zandrel/view/AutoRefreshIntervalDlg.h"
#include "zandrel/app/AutoRefreshRule.h"
#include "zandrel/app/DisplayFilterDlg.h"
#include "zandrel/app/PreferencesSheet.h"
#include "zandrel/app/ShellRegistration.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/model/ZandrelDoc.h"
#include "zandrel/model/ZandrelStrings.h"
#include "zandrel/view/ComboToolBar.h"
#include "zandrel/view/MultiRenameSheet.h"
#include "zandrel/view/NotAvailable.h"
#include "zandrel/view/ZandrelView.h"

#include "Common/ui/WindowPlacementUi.h"
#include "Common/registry/AppProfile.h"
#include "Common/ui/BrowseForFolder.h"
#include "Common/ui/DropCombo.h"
#include "Common/ui/StandardIcons.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/RegistryHelpers.h"

#include <QtCore/QDateTime>
#include <QtCore/QItemSelectionModel>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#ifndef QT_NO_SESSIONMANAGER
#include <QtGui/QSessionManager>
#endif

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kMisc = QStringLiteral("Misc.");

// Whole seconds since the epoch, the unit in which OnTimer compares elapsed time with the
// interval.
qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

// The order matters: the document is built on the view's model, createMenus connects to the view,
// and createBars puts actions made by createMenus on the tool bar. The view's first update comes
// after the connections exist, so its signals already reach the frame, and the title and command
// states are set last.
CMainFrame::CMainFrame(const DisplayFilter& filter, QWidget* parent)
    : QMainWindow(parent), m_strHistoryKey(ProfileSectionPath(QStringLiteral("MRU\\Dir2Open"))), m_filter(filter)
{
    plat::RegistryBatch batch; // what the frame and its view write back at their start
    setObjectName(QStringLiteral("ZandrelMainFrame"));
    // The shell-menu switches just stored are carried to the desktop's file-manager actions.
    onShellMenusApplied = [] { RegisterShellMenus(); };
    resize(1000, 700);
    m_pView = new CZandrelView(this, filter, this);
    setCentralWidget(m_pView);
    m_pDoc = std::make_unique<CZandrelDoc>(m_pView->Model());

    createMenus();
    createBars();
    ResizePathBars(-1);

    // Auto refresh: off unless the stored switch is 0; the interval is at least two minutes.
    const int disabled = GetProfileInt(kMisc, QStringLiteral("AutoRefreshDisabled"), 1);
    // Written back even when unchanged, so the switch exists in the profile after the first start,
    // with 1 for disabled.
    WriteProfileInt(kMisc, QStringLiteral("AutoRefreshDisabled"), disabled);
    const unsigned stored = static_cast<unsigned>(GetProfileInt(kMisc, QStringLiteral("TimerIntervalInSecond"), 0));
    m_nRefreshInterval = EffectiveRefreshInterval(stored);
    // Writes the interval back only if the rule changed it: a missing value reads as 0, is raised
    // by EffectiveRefreshInterval and is stored in its corrected form.
    if (m_nRefreshInterval != stored)
        WriteProfileInt(kMisc, QStringLiteral("TimerIntervalInSecond"), static_cast<int>(m_nRefreshInterval));
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { OnTimer(nowSeconds()); });
    if (disabled != 1)
        armRefreshTimer();

#ifndef QT_NO_SESSIONMANAGER
    // The cast gives null when the application object is not a GUI application, and the session
    // signal is then simply not connected.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { OnQueryEndSession(); });
#endif
    // The backups of the run go when the program ends by any way that lets it clean up.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_pView->CleanAllUndoRecords(true); });

    m_pView->OnInitialUpdate();
    OnUpdateFrameTitle();
    UpdateCommandUI();
    UpdateNavigationUI();
}

// The body runs while the members and child widgets still exist, so the view, its model and its
// selection can still be reached for the disconnects.
CMainFrame::~CMainFrame()
{
    StopTimers();
    // The view goes with the frame's children, after this frame's own members: nothing it
    // signals on the way (its rows emptied, its selection cleared), nor an update waiting for
    // the events it processes on the way (its undo records cleaned), may reach the frame then.
    m_navigationUpdate.stop();
    m_fileCommandsUpdate.stop();
    if (m_pView) {
        QObject::disconnect(m_pView->ListModel(), nullptr, this, nullptr);
        QObject::disconnect(m_pView->selectionModel(), nullptr, this, nullptr);
        QObject::disconnect(m_pView, nullptr, this, nullptr);
    }
}

// Uses the path bar without a null test, so it may be called once createBars has made the bars.
// eventFilter tests PathBar before coming here.
CDropCombo* CMainFrame::PathCombo(int side) const
{
    return PathBar(side)->m_wndCombo;
}

// Text after a tab in a label is only shown; the key works where setShortcut is called as well or
// where the view handles it. Actions that depend on changing state are updated when their menu is
// about to show.
void CMainFrame::createMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QMenu* open = file->addMenu(QStringLiteral("&Open"));
    m_actOpenLeft = open->addAction(QStringLiteral("Open Folder in &Left-view"), m_pView, &CZandrelView::OnOpenLeftFolder);
    m_actOpenRight =
        open->addAction(QStringLiteral("Open Folder in &Right-view"), m_pView, &CZandrelView::OnOpenRightFolder);
    file->addSeparator();
    QMenu* fileNew = file->addMenu(QStringLiteral("&New"));
    QAction* newFolder[2] = {
        fileNew->addAction(QStringLiteral("Create a new Folder in &Left-view"), this, [this] { m_pView->CreateNewFolder(0); }),
        fileNew->addAction(QStringLiteral("Create a new Folder in &Right-view"), this, [this] { m_pView->CreateNewFolder(1); })};
    // Both pointers are copied into the handler, as the local array is gone when the menu opens. A
    // new folder needs a root on that side and exactly one selected row.
    connect(fileNew, &QMenu::aboutToShow, this, [this, newFolder] {
        for (int side = 0; side < 2; ++side)
            newFolder[side]->setEnabled(!GetRootFolders().m_strFiles[side].isEmpty()
                                        && m_pView->SelectedRows().size() == 1);
    });
    // Esc is label text here; the action itself is given no shortcut.
    m_actAppExit = file->addAction(QStringLiteral("E&xit\tEsc"));
    connect(m_actAppExit, &QAction::triggered, this, [this] {
        StopTimers();
        close();
    });

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    m_actEditUndo = edit->addAction(QStringLiteral("&Undo"), m_pView, &CZandrelView::OnEditUndo);
    m_actEditUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_actEditRedo = edit->addAction(QStringLiteral("R&edo"), m_pView, &CZandrelView::OnEditRedo);
    m_actEditRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    m_actAvailableUndos =
        edit->addAction(QStringLiteral("A&vailable Undo(s)..."), m_pView, &CZandrelView::OnEditAvailableUndos);
    m_actAvailableUndos->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    edit->addSeparator();
    // The keys (Alt+Right, Alt+Left) are the view's own, so the entries carry only their text.
    m_actCopyTo[1] = edit->addAction(QStringLiteral("Copy to &Right\tAlt+Right"), this,
                                     [this] { m_pView->CopySelectedItemsTo(1); });
    m_actCopyTo[0] = edit->addAction(QStringLiteral("Copy to &Left\tAlt+Left"), this,
                                     [this] { m_pView->CopySelectedItemsTo(0); });
    // IsCopyToEnabled is asked with the side opposite to the target: for the copy to the right,
    // target 1, it gets 0.
    connect(edit, &QMenu::aboutToShow, this, [this] {
        for (int target = 0; target < 2; ++target)
            m_actCopyTo[target]->setEnabled(m_pView->IsCopyToEnabled(1 - target));
    });
    // Ctrl+T is the view's own key, as are the copy keys.
    QAction* touch = edit->addAction(QStringLiteral("&Touch it to Current time\tCtrl+T"), m_pView, &CZandrelView::OnTouch);
    connect(edit, &QMenu::aboutToShow, this, [this, touch] { touch->setEnabled(m_pView->CanTouch()); });
    edit->addSeparator();
    m_actCopyHighlighted = edit->addAction(QStringLiteral("&Copy Highlighted Strings"), m_pView,
                                           &CZandrelView::OnEditCopyHighlighted);
    m_actSelectAll = edit->addAction(QStringLiteral("Select &All\tCtrl+A"), m_pView, &CZandrelView::OnEditSelectAll);
    m_actSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    edit->addSeparator();
    edit->addAction(QStringLiteral("&Multiple Rename in Left-view..."), this,
                    [this] { RenameSelectedItems(*m_pView, SIDE_LEFT); });
    edit->addAction(QStringLiteral("Multiple Rename in Ri&ght-view..."), this,
                    [this] { RenameSelectedItems(*m_pView, SIDE_RIGHT); });
    // A key without a menu entry: the action lives on the frame so that the key works anywhere.
    m_actShowUndoList = new QAction(QStringLiteral("Undo list"), this);
    m_actShowUndoList->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(m_actShowUndoList, &QAction::triggered, m_pView, &CZandrelView::OnShowUndoList);
    addAction(m_actShowUndoList);
    // A disabled action takes no key, and the undo list changes without the frame hearing of
    // it: the entries are enabled by state only while the menu shows, and the handlers check
    // the same state themselves.
    connect(edit, &QMenu::aboutToShow, this, &CMainFrame::UpdateUndoCommandUI);
    connect(edit, &QMenu::aboutToHide, this, [this] {
        for (QAction* undoAction : {m_actEditUndo, m_actEditRedo, m_actAvailableUndos})
            undoAction->setEnabled(true);
    });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    m_actRefresh = view->addAction(CachedStandardIcon(style(), QStyle::SP_BrowserReload), QStringLiteral("&Refresh"),
                                   this, [this] { m_pView->Model().AutoRefresh(); });
    m_actRefresh->setShortcut(QKeySequence(Qt::Key_F5));
    m_actRescan = view->addAction(QStringLiteral("Res&can Folders"), this, [this] { m_pView->Model().OnRescanFolders(); });
    m_actRescan->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    view->addSeparator();
    struct Jump {
        const char16_t* text;
        QKeyCombination key;
        void (CZandrelView::*handler)();
        QStyle::StandardPixmap icon;
    };
    // The order of this table is relied on elsewhere: entries 0 to 3 go into the menu and the tool
    // bar, and UpdateNavigationUI sets their states by index. SP_CustomBase serves as the mark for
    // an entry without an icon.
    const Jump jumps[8] = {
        {u"&Next Diff\tAlt+Down", Qt::ALT | Qt::Key_Down, &CZandrelView::OnViewNextDiff, QStyle::SP_ArrowDown},
        {u"&Prev Diff\tAlt+Up", Qt::ALT | Qt::Key_Up, &CZandrelView::OnViewPrevDiff, QStyle::SP_ArrowUp},
        {u"N&ext Any Diff Item\tCtl+Alt+Down", Qt::CTRL | Qt::ALT | Qt::Key_Down, &CZandrelView::OnViewNextAnyDiff,
         QStyle::SP_ArrowDown},
        {u"Pre&v Any Diff Item\tCtl+Alt+Up", Qt::CTRL | Qt::ALT | Qt::Key_Up, &CZandrelView::OnViewPrevAnyDiff, QStyle::SP_ArrowUp},
        {u"First Diff", Qt::ALT | Qt::Key_Home, &CZandrelView::OnViewFirstDiff, QStyle::SP_CustomBase},
        {u"Last Diff", Qt::ALT | Qt::Key_End, &CZandrelView::OnViewLastDiff, QStyle::SP_CustomBase},
        {u"First Any Diff Item", Qt::CTRL | Qt::ALT | Qt::Key_Home, &CZandrelView::OnViewFirstAnyDiff,
         QStyle::SP_CustomBase},
        {u"Last Any Diff Item", Qt::CTRL | Qt::ALT | Qt::Key_End, &CZandrelView::OnViewLastAnyDiff, QStyle::SP_CustomBase},
    };
    for (int i = 0; i < 8; ++i) {
        QAction* jump = new QAction(QString::fromUtf16(jumps[i].text), this);
        if (jumps[i].icon != QStyle::SP_CustomBase)
            jump->setIcon(CachedStandardIcon(style(), jumps[i].icon));
        jump->setShortcut(QKeySequence(jumps[i].key));
        // The menu shows the key text of the label (after the tab), the tool bar the name alone.
        jump->setToolTip(jump->text().section(u'\t', 0, 0).remove(u'&'));
        connect(jump, &QAction::triggered, m_pView, jumps[i].handler);
        // The first four are menu entries; the first/last jumps are keys only.
        if (i < 4)
            view->addAction(jump);
        else
            addAction(jump);
        m_actNavigate[i] = jump;
    }
    view->addSeparator();
    // The title and the command states are read again after the reset, since neither follows the
    // view by itself.
    view->addAction(QStringLiteral("Rese&t"), this, [this] {
        m_pView->OnViewReset();
        OnUpdateFrameTitle();
        UpdateCommandUI();
    });
    // A checkable action flips its own mark when triggered. UpdateNavigationUI then sets the mark
    // from the view's flag, so the view's state decides what is shown.
    m_actIncludeFolders = view->addAction(QStringLiteral("&Include Folders to Diffs"), this, [this] {
        m_pView->OnViewIncludeFoldersToDiffs();
        UpdateNavigationUI();
    });
    m_actIncludeFolders->setCheckable(true);

    QMenu* action = menuBar()->addMenu(QStringLiteral("&Action"));
    action->addAction(QStringLiteral("&Link Folders/Files"), m_pView, &CZandrelView::OnLinkFoldersFiles);
    QMenu* copyDiff = action->addMenu(QStringLiteral("Copy Diff &Files"));
    m_actCopyDiff[0] = copyDiff->addAction(QStringLiteral("from Left Folder to..."), this,
                                           &CMainFrame::OnCopyDifferentFilesFromLeft);
    m_actCopyDiff[1] = copyDiff->addAction(QStringLiteral("from Right Folder to..."), this,
                                           &CMainFrame::OnCopyDifferentFilesFromRight);
    m_actCopyDiff[2] = copyDiff->addAction(QStringLiteral("from Both Folders to..."), this,
                                           &CMainFrame::OnCopyDifferentFilesFromBoth);
    m_pView->AddPdfCommands(action);
    m_pView->AddSyncCommands(action);

    QMenu* options = menuBar()->addMenu(QStringLiteral("&Options"));
    QMenu* autoRefresh = options->addMenu(QStringLiteral("&Auto Refresh"));
    m_actAutoRefreshInterval = autoRefresh->addAction(QStringLiteral(" Auto-Refresh &Interval..."), this,
                                                      &CMainFrame::OnAutoRefreshInterval);
    m_actEnableAutoRefresh =
        autoRefresh->addAction(QStringLiteral("&Enable Auto-Refresh"), this, &CMainFrame::OnEnableAutoRefresh);
    m_actDisableAutoRefresh =
        autoRefresh->addAction(QStringLiteral("&Disable  Auto-Refresh"), this, &CMainFrame::OnDisableAutoRefresh);
    options->addAction(QStringLiteral("&Shell Menus..."), this, &CMainFrame::OnShellMenus);
    m_actPreferences = options->addAction(CachedStandardIcon(style(), QStyle::SP_FileDialogDetailedView),
                                          QStringLiteral("&Preferences...\tF6"), this, &CMainFrame::OnOptionsPreferences);
    m_actPreferences->setShortcut(QKeySequence(Qt::Key_F6));
    m_actFilter = options->addAction(CachedStandardIcon(style(), QStyle::SP_FileDialogListView),
                                     QStringLiteral("&Filter...\tF3"), this, &CMainFrame::OnOptionsFilter);
    m_actFilter->setShortcut(QKeySequence(Qt::Key_F3));
    m_actPreferences->setToolTip(QStringLiteral("Preferences"));
    m_actFilter->setToolTip(QStringLiteral("Filter"));
    // As with the folders switch above, the click flips the mark and UpdateCommandUI sets it from
    // m_bEnableUndo afterwards.
    m_actEnableUndo = options->addAction(QStringLiteral("Enable &Undo"), this, [this] {
        m_pView->OnOptionsEnableUndo();
        UpdateCommandUI();
    });
    m_actEnableUndo->setCheckable(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    m_actHelpContents =
        help->addAction(CachedStandardIcon(style(), QStyle::SP_MessageBoxQuestion), QStringLiteral("&Contents"));
    m_actHelpContents->setShortcut(QKeySequence(Qt::Key_F1));
    m_actHelpHotkeys = help->addAction(QStringLiteral("&Hotkeys Reference"));
    m_actHelpHotkeys->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1));
    help->addSeparator();
    m_actAppAbout = help->addAction(QStringLiteral("&About Zandrel..."));

    // Comes after the five menus exist, because the view adds entries to several of them. The
    // order of these three calls decides the order of their entries in the File menu.
    m_pView->AddLaunchCommands(this, file, view, action, options);
    m_pView->AddPrintCommands(file);
    m_pView->AddReportCommands(file);
    // Edit is left out of this loop: its copy and select-all entries are handled by
    // UpdateNavigationUI, connected below.
    for (QMenu* menu : {file, view, action, options, help})
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    connect(edit, &QMenu::aboutToShow, this, &CMainFrame::UpdateNavigationUI);

    // The jumps follow the rows and the selection, so that their keys and buttons are enabled
    // exactly when there is somewhere to go. A file operation rewrites, inserts or removes a row
    // for every item it does: those changes are looked at once the events are next processed,
    // not once per row (each look may go over the whole list).
    connect(m_pView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CMainFrame::UpdateNavigationUI);
    connect(m_pView->ListModel(), &QAbstractItemModel::modelReset, this, &CMainFrame::UpdateNavigationUI);
    // A single shot with interval 0 fires once control is back in the event loop.
    m_navigationUpdate.setSingleShot(true);
    m_navigationUpdate.setInterval(0);
    connect(&m_navigationUpdate, &QTimer::timeout, this, &CMainFrame::UpdateNavigationUI);
    // The test keeps a waiting update from being started again. If 500 rows are removed with no
    // events processed in between, the timer is started once and UpdateNavigationUI runs once.
    const auto updateLater = [this] {
        if (!m_navigationUpdate.isActive())
            m_navigationUpdate.start();
    };
    connect(m_pView->ListModel(), &QAbstractItemModel::rowsInserted, this, updateLater);
    connect(m_pView->ListModel(), &QAbstractItemModel::rowsRemoved, this, updateLater);
    connect(m_pView->ListModel(), &QAbstractItemModel::dataChanged, this, updateLater);
}

// Returns while the jump actions have not been made. Disabling an action also disables its key, so
// this governs Alt+Down and its three companions as well as their buttons. The four first and last
// jumps are not touched and keep their keys enabled.
void CMainFrame::UpdateNavigationUI()
{
    if (!m_actNavigate[0])
        return;
    m_actNavigate[0]->setEnabled(m_pView->HasDifferentFileBeyond(true));
    m_actNavigate[1]->setEnabled(m_pView->HasDifferentFileBeyond(false));
    m_actNavigate[2]->setEnabled(m_pView->HasAnyDiffBeyond(true));
    m_actNavigate[3]->setEnabled(m_pView->HasAnyDiffBeyond(false));
    m_actCopyHighlighted->setEnabled(m_pView->HasSelectedRow());
    m_actSelectAll->setEnabled(m_pView->ListHasRows());
    m_actIncludeFolders->setChecked(m_pView->m_bIncludeFoldersForDiffs);
}

// Needs createMenus to have run, since the tool bar shows the same action objects as the menus; a
// state set on one therefore appears in both places.
void CMainFrame::createBars()
{
    m_wndToolBar = addToolBar(QStringLiteral("Main"));
    m_wndToolBar->setObjectName(QStringLiteral("MainToolBar"));
    m_wndToolBar->setMovable(false);
    m_wndToolBar->addAction(m_actRefresh);
    m_wndToolBar->addSeparator();
    for (int i = 0; i < 4; ++i)
        m_wndToolBar->addAction(m_actNavigate[i]);
    m_wndToolBar->addAction(m_actFilter);
    m_wndToolBar->addAction(m_actPreferences);
    // The view's single-item file commands; each asks the side when both sides have the name.
    const auto command = [this](QStyle::StandardPixmap icon, const QString& tip, void (CZandrelView::*handler)()) {
        QAction* act = m_wndToolBar->addAction(CachedStandardIcon(style(), icon), tip, m_pView, handler);
        act->setToolTip(tip);
        return act;
    };
    QAction* newFolder = command(QStyle::SP_FileDialogNewFolder, QStringLiteral("Create a new folder"),
                                 &CZandrelView::OnNewFolder);
    QAction* deleteThis = command(QStyle::SP_TrashIcon, QStringLiteral("Delete this ([Ctrl+/Shft+] Del)"),
                                  &CZandrelView::OnDeleteThis);
    QAction* renameThis = command(QStyle::SP_FileDialogDetailedView, QStringLiteral("Rename this (Ctrl/Shft+F2)"),
                                  &CZandrelView::OnRenameThis);
    command(QStyle::SP_FileDialogContentsView, QStringLiteral("Links two folders/Files"),
            &CZandrelView::OnLinkFoldersFiles);
    // First and last selected row being equal means exactly one row, which a new folder needs.
    // With rows 3 to 5 selected, new folder is off while delete can be on. Delete looks at the
    // first row only and refuses "..", and the test for first >= 0 must stay in front, because it
    // keeps GetTreeItem from being asked for row -1.
    const auto updateFileCommands = [this, newFolder, deleteThis, renameThis] {
        const int first = m_pView->GetFirstSelectedRow();
        newFolder->setEnabled(first >= 0 && first == m_pView->GetLastSelectedRow());
        deleteThis->setEnabled(first >= 0 && m_pView->GetTreeItem(first)->strName != QStringLiteral(".."));
        renameThis->setEnabled(m_pView->CanRenameSelection());
    };
    // The rename rule looks at every selected row, and a file operation that removes the selected
    // rows one by one changes the selection at each: the buttons follow once the events are next
    // processed, not once per change.
    m_fileCommandsUpdate.setSingleShot(true);
    m_fileCommandsUpdate.setInterval(0);
    connect(&m_fileCommandsUpdate, &QTimer::timeout, this, updateFileCommands);
    connect(m_pView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_fileCommandsUpdate.isActive())
            m_fileCommandsUpdate.start();
    });
    // Called once directly, since the signal above reports changes and the buttons need a state
    // before the first one.
    updateFileCommands();
    m_wndToolBar->addSeparator();
    m_wndToolBar->addAction(m_actHelpContents);
    addToolBarBreak();

    m_wndReBar = addToolBar(QStringLiteral("Folders"));
    m_wndReBar->setObjectName(QStringLiteral("ReBar"));
    m_wndReBar->setMovable(false);
    m_wndReBar->setFloatable(false);
    m_wndReBar->setContentsMargins(0, 0, 0, 0);
    m_wndReBar->layout()->setSpacing(0);
    m_wndLeftPathBar = new CComboToolBar(0, m_wndReBar);
    m_wndRightPathBar = new CComboToolBar(1, m_wndReBar);
    m_wndReBar->addWidget(m_wndLeftPathBar);
    m_wndReBar->addWidget(m_wndRightPathBar);
    connectPathBar(m_wndLeftPathBar, 0);
    connectPathBar(m_wndRightPathBar, 1);

    m_wndStatusBar = statusBar();
    for (int pane = 0; pane < 3; ++pane) {
        m_statusPanes[pane] = new QLabel(m_wndStatusBar);
        m_statusPanes[pane]->setTextInteractionFlags(Qt::NoTextInteraction);
        m_wndStatusBar->addWidget(m_statusPanes[pane]);
    }
    // The first pane takes no width; SetStatusPaneWidths holds it at 0 too and shares the bar
    // between the other two.
    m_statusPanes[0]->setFixedWidth(0);
}

// Binds one path bar to its side. The completer is removed so that typed paths are not filled in.
// The event filter goes on both the box and its edit field, because focus and key events may
// arrive at either one.
void CMainFrame::connectPathBar(CComboToolBar* bar, int side)
{
    CDropCombo* combo = bar->m_wndCombo;
    combo->setCompleter(nullptr);
    combo->installEventFilter(this);
    if (combo->lineEdit()) {
        // On leaving the edit field the box itself would choose the entry that matches the typed
        // text (without regard to case) and report it as chosen, which opens it: only Enter and
        // a choice from the list open a folder.
        disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
        combo->lineEdit()->installEventFilter(this);
        connect(combo->lineEdit(), &QLineEdit::returnPressed, this, [this, side] { m_pView->OpenTypedPath(side); });
    }
    // Qt sends activated for a user's choice and not for setCurrentIndex, so AddFolderToHistory
    // can select an entry without opening the folder a second time.
    connect(combo, &QComboBox::activated, this, [this, side](int index) { m_pView->OnPathComboCloseUp(side, index); });
    // The reload button depends on the text in the box, so the command states follow as it is
    // edited.
    connect(combo, &QComboBox::editTextChanged, this, &CMainFrame::UpdateCommandUI);
    connect(bar->m_wndBrowse, &QPushButton::clicked, m_pView,
            side == 0 ? &CZandrelView::OnOpenLeftFolder : &CZandrelView::OnOpenRightFolder);
    connect(bar->m_wndReload, &QToolButton::clicked, m_pView,
            side == 0 ? &CZandrelView::OnReloadLeft : &CZandrelView::OnReloadRight);
    connect(bar->m_wndSetRoot, &QToolButton::clicked, this, [this, side] { m_pView->OnMakeFolderRoot(side); });
}

// Finds the side whose box or edit field got the event, tells the view about focus changes, and
// diverts Copy and Paste. Events of other objects pass through both rounds untouched and go to the
// base class.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    for (int side = 0; side < 2; ++side) {
        // The bar is tested first because the combo box is reached through it, and events can
        // arrive before both bars exist.
        CDropCombo* combo = PathBar(side) ? PathCombo(side) : nullptr;
        if (!combo || (watched != combo && watched != combo->lineEdit()))
            continue;
        // The opened list takes the focus for a moment and gives it back: that is neither a
        // loss of focus nor a new one (a new one would take typed text for the text to restore).
        const bool popup = (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
                           && static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason;
        // Copy and Paste in a path bar take its whole text.
        if (event->type() == QEvent::KeyPress && watched == combo->lineEdit()) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Paste)) {
                if (key->matches(QKeySequence::Copy))
                    m_pView->OnCopyToClipboard();
                else
                    m_pView->OnPaste();
                // Returning true ends the event here; the edit field would otherwise carry out its
                // own copy or paste as well.
                return true;
            }
        }
        if (event->type() == QEvent::FocusIn && !popup) {
            // Focus moving between the box and its own edit field is no loss: the FocusOut branch
            // also requires that the box no longer has the focus.
            m_pView->OnPathComboSetFocus(side);
        } else if (event->type() == QEvent::FocusOut && !popup && !combo->hasFocus()) {
            m_pView->OnPathComboKillFocus(side);
        }
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Roots and history ---------------------------------------------------------------------

bool CMainFrame::OpenDocument(const QString& path)
{
    // The title and the command states are updated after a failed open as well, and the result is
    // passed on for the caller to act on.
    const bool opened = m_pDoc->OnOpenDocument(path);
    OnUpdateFrameTitle();
    UpdateCommandUI();
    return opened;
}

// Opens both roots through the document in one step. If that fails, the method returns before
// touching the title or the commands. The head start is passed by reference, so the document can
// take it over from the caller.
bool CMainFrame::OpenBothFolders(const QString& left, const QString& right, std::unique_ptr<ListingHeadStart>& headStart)
{
    if (!m_pDoc->OpenBothRoots(left, right, headStart))
        return false;
    OnUpdateFrameTitle();
    UpdateCommandUI();
    return true;
}

// Puts a folder on top of the stored history and of one side's box. The stored list is common to
// both sides, yet the other box is not changed until the history is loaded again. A blank path
// adds nothing, but the focus still goes to the view.
void CMainFrame::AddFolderToHistory(const QString& path, int side)
{
    const QString folder = path.trimmed();
    if (!folder.isEmpty()) {
        RegSaveMRUEntry(m_strHistoryKey, folder, kFolderHistorySize);
        CDropCombo* combo = PathCombo(side);
        // Goes backwards because entries are removed on the way. Case is ignored, so opening
        // c:\data replaces an entry C:\Data instead of standing beside it.
        for (int i = combo->count() - 1; i >= 0; --i) {
            if (combo->PathAt(i).compare(folder, Qt::CaseInsensitive) == 0)
                combo->removeItem(i);
        }
        combo->InsertPath(0, folder);
        combo->setCurrentIndex(0);
    }
    m_pView->setFocus();
}

// Cancelling, or picking the folder that is already the left root, changes nothing. m_nNextFile
// names the slot the document fills next, so it is set to 0 for the left side before the open.
void CMainFrame::OpenLeftFolder()
{
    RootFolders& roots = GetRootFolders();
    QString folder = roots.m_strFiles[0];
    if (!BrowseForFolder(this, LoadResString(IDS_SELECT_FIRST_FOLDER), folder) || folder == roots.m_strFiles[0])
        return;
    const int previous = roots.m_nNextFile;
    roots.m_nNextFile = 0;
    if (OpenDocument(folder)) {
        // A value of 2 before the open is put back afterwards, so replacing the left folder does
        // not make the right slot the next one to fill. Other earlier values are left as the open
        // set them.
        if (previous == 2)
            roots.m_nNextFile = 2;
        AddFolderToHistory(folder, 0);
    } else {
        roots.m_nNextFile = previous;
    }
    UpdateCommandUI();
}

void CMainFrame::OpenRightFolder()
{
    // The picker starts at the root of the slot before the open one; with no root set there is
    // none, and the command is disabled.
    RootFolders& roots = GetRootFolders();
    // Also guards the index below: 1 reads slot 0 and 2 reads slot 1, whereas 0 would read in
    // front of the array.
    if (roots.m_nNextFile <= 0 || roots.m_nNextFile > 2)
        return;
    QString folder = roots.m_strFiles[roots.m_nNextFile - 1];
    if (!BrowseForFolder(this, LoadResString(IDS_SELECT_SECOND_FOLDER), folder) || folder == roots.m_strFiles[1])
        return;
    // The slot is set to 1 so that the document fills the right side. A failed open puts the old
    // value back, so that the next open does not go to the wrong side.
    const int previous = roots.m_nNextFile;
    roots.m_nNextFile = 1;
    if (OpenDocument(folder))
        AddFolderToHistory(folder, 1);
    else
        roots.m_nNextFile = previous;
    UpdateCommandUI();
}

// ---- Bars, panes, title ----------------------------------------------------------------------

void CMainFrame::SetPathBarsRedraw(bool on)
{
    // Updates stay off until this is called again with true, so a caller that switches them off
    // must switch them on again.
    for (int side = 0; side < 2; ++side) {
        CDropCombo* combo = PathCombo(side);
        combo->setUpdatesEnabled(on);
        if (on)
            combo->update();
    }
}

// A width of -1 means half the central widget, or half the frame if there is none: 1000 pixels
// give each bar 500. The call also moves the focus to the view, so a path being typed loses it.
void CMainFrame::ResizePathBars(int width)
{
    if (width == -1)
        width = (centralWidget() ? centralWidget()->width() : this->width()) / 2;
    if (m_wndReBar) {
        m_wndLeftPathBar->ResizeBar(width);
        m_wndRightPathBar->ResizeBar(width);
    }
    if (m_pView)
        m_pView->setFocus();
}

// Panes are numbered 0 to 2; another number, or a pane not yet created, is ignored.
void CMainFrame::SetStatusPaneText(int pane, const QString& text)
{
    if (pane >= 0 && pane < 3 && m_statusPanes[pane])
        m_statusPanes[pane]->setText(text);
}

QString CMainFrame::StatusPaneText(int pane) const
{
    return pane >= 0 && pane < 3 && m_statusPanes[pane] ? m_statusPanes[pane]->text() : QString();
}

// Testing the first pane is enough because createBars makes the three together.
void CMainFrame::SetStatusPaneWidths(int halfWidth)
{
    if (!m_statusPanes[0])
        return;
    m_statusPanes[0]->setFixedWidth(0);
    m_statusPanes[1]->setFixedWidth(halfWidth);
    m_statusPanes[2]->setFixedWidth(halfWidth);
}

// The title does not follow the filter by itself, so code that may have changed the filter calls
// this afterwards.
void CMainFrame::OnUpdateFrameTitle()
{
    setWindowTitle(m_filter.m_bFilterOn ? QStringLiteral("Zandrel - Filtered View") : QStringLiteral("Zandrel"));
}

void CMainFrame::UpdateUndoCommandUI()
{
    m_actEditUndo->setEnabled(m_pView->CanUndo());
    m_actEditRedo->setEnabled(m_pView->CanRedo());
    m_actAvailableUndos->setEnabled(m_pView->HasUndoHistory());
}

// Sets the states that depend on the roots, the path texts, the model and the timer. Pointers are
// tested so that a call during construction skips what has not been made yet. It is cheap to call
// again, as it only reads state and sets it on the controls.
void CMainFrame::UpdateCommandUI()
{
    const RootFolders& roots = GetRootFolders();
    const bool bothRoots = !roots.m_strFiles[0].isEmpty() && !roots.m_strFiles[1].isEmpty();
    // Matches OpenRightFolder, which refuses to run while the next slot is 0.
    const bool rightPickerUsable = roots.m_nNextFile != 0;
    if (m_actOpenRight)
        m_actOpenRight->setEnabled(rightPickerUsable);
    if (m_wndRightPathBar)
        m_wndRightPathBar->m_wndBrowse->setEnabled(rightPickerUsable);
    for (int side = 0; side < 2; ++side) {
        // Tests the text now in the box, which need not be the open root. While a path is being
        // typed, the button is off until the text names an existing directory.
        if (CComboToolBar* bar = PathBar(side))
            bar->m_wndReload->setEnabled(IsDirectory(bar->m_wndCombo->CurrentPath()));
    }
    for (QAction* copy : m_actCopyDiff) {
        if (copy)
            copy->setEnabled(bothRoots);
    }
    const bool canRefresh = m_pView && m_pView->Model().OnUpdateRefresh();
    if (m_actRefresh)
        m_actRefresh->setEnabled(canRefresh);
    if (m_actRescan)
        m_actRescan->setEnabled(canRefresh);
    if (m_actEnableUndo && m_pView)
        m_actEnableUndo->setChecked(m_pView->m_bEnableUndo);
    if (m_actEnableAutoRefresh) {
        // The interval can be chosen only while auto refresh is stopped, and exactly one of enable
        // and disable is offered at a time.
        m_actAutoRefreshInterval->setEnabled(!IsAutoRefreshRunning());
        m_actEnableAutoRefresh->setEnabled(!IsAutoRefreshRunning());
        m_actDisableAutoRefresh->setEnabled(IsAutoRefreshRunning());
    }
}

// ---- Window placement ------------------------------------------------------------------------

WINDOWPLACEMENT CMainFrame::GetWindowPlacement() const
{
    return PlacementOf(*this);
}

// Returns false both when nothing is stored and when the stored text cannot be parsed, so the
// caller needs just one fallback.
bool CMainFrame::LoadWindowPlacement(WINDOWPLACEMENT& placement) const
{
    const QString text = GetProfileString(kSettings, QStringLiteral("WindowPos"));
    return !text.isEmpty() && ParseWindowPlacement(text, placement);
}

void CMainFrame::SaveWindowPlacement(const WINDOWPLACEMENT& placement)
{
    WriteProfileString(kSettings, QStringLiteral("WindowPos"), FormatWindowPlacement(placement));
}

// Shows the frame at start. Without a usable stored placement it is shown or hidden with the size
// it already has; otherwise the placement is applied and the folder history goes into both path
// boxes.
void CMainFrame::RestoreWindow(unsigned showCmd)
{
    WINDOWPLACEMENT placement;
    if (!LoadWindowPlacement(placement)) {
        if (showCmd == SW_HIDE)
            hide();
        else
            show();
        return;
    }
    // A plain SW_SHOWNORMAL leaves the stored state in force, so a window that was closed
    // maximized can open that way. A different request from the caller overrides it.
    if (showCmd != SW_SHOWNORMAL)
        placement.showCmd = showCmd;
    ApplyPlacement(*this, placement);

    QStringList history;
    RegLoadMRUList(m_strHistoryKey, history);
    for (int side = 0; side < 2; ++side) {
        CDropCombo* combo = PathCombo(side);
        // Inserting at the front turns the list round, so the last entry loaded stands on top.
        for (const QString& entry : history) {
            if (!entry.isEmpty())
                combo->InsertPath(0, entry);
        }
        // Qt makes the first item added to an empty box the current one. Clearing the index and
        // the text keeps a history entry from looking like an open folder.
        combo->setCurrentIndex(-1);
        combo->clearEditText();
    }
    UpdateCommandUI();
}

// The placement is taken here because the window is still in its shown state when the close event
// arrives. The flags are zeroed before saving, and the event is accepted in each case, so closing
// asks nothing.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    WINDOWPLACEMENT placement = GetWindowPlacement();
    placement.flags = 0;
    SaveWindowPlacement(placement);
    StopTimers();
    event->accept();
}

// ---- Auto refresh ----------------------------------------------------------------------------

void CMainFrame::armRefreshTimer()
{
    // The product is computed in 64 bits and capped, as QTimer takes an int of milliseconds: 120
    // seconds give 120000, and from 2147484 seconds on the cap INT_MAX applies. Starting a running
    // timer restarts its count.
    m_refreshTimer.start(static_cast<int>(qMin<quint64>(quint64(m_nRefreshInterval) * 1000, INT_MAX)));
    m_nRefreshTimer = kRefreshTimerId;
    m_tRefreshStart = nowSeconds();
}

void CMainFrame::killRefreshTimer()
{
    m_refreshTimer.stop();
    m_nRefreshTimer = 0;
}

// Remembers whether auto refresh was on before stopping it, because that could not be told
// afterwards. RestartTimers uses the remembered value.
void CMainFrame::StopTimers()
{
    m_bRefreshWasRunning = IsAutoRefreshRunning();
    killRefreshTimer();
}

// Starts the timer again only if StopTimers found it running, so an auto refresh the user had
// switched off stays off.
void CMainFrame::RestartTimers()
{
    if (!IsAutoRefreshRunning() && m_bRefreshWasRunning)
        armRefreshTimer();
}

// Changes the running timer but not the stored switch; OnEnableAutoRefresh and
// OnDisableAutoRefresh write that themselves.
void CMainFrame::ToggleAutoRefresh()
{
    if (IsAutoRefreshRunning())
        killRefreshTimer();
    else
        armRefreshTimer();
    UpdateCommandUI();
}

// Handles one tick: stops the timer, checks the stored switch, starts the next period, and
// refreshes if the tick came on time and TickRefreshes agrees. The time is passed in, so elapsed
// time depends on the argument and not on a second look at the clock.
void CMainFrame::OnTimer(qint64 now)
{
    const double elapsed = static_cast<double>(now - m_tRefreshStart);
    LogText(QStringLiteral("OnTimer(): start=%1, finish=%2, elapse=%3, interval=%4")
                .arg(m_tRefreshStart)
                .arg(now)
                .arg(elapsed, 0, 'f', 0)
                .arg(m_nRefreshInterval));
    killRefreshTimer();
    // The switch is read from the profile at each tick, so a change stored there takes effect now.
    // A nonzero value leaves the timer stopped, and the menu has to be told.
    if (GetProfileInt(kMisc, QStringLiteral("AutoRefreshDisabled"), 1) != 0) {
        UpdateCommandUI();
        return;
    }
    armRefreshTimer();
    // Replaces the start that armRefreshTimer has just taken from the clock, so the next tick is
    // measured from the time passed in.
    m_tRefreshStart = now;
    // With an interval of 120 seconds, a tick after 122 goes on and one after 123 is dropped. The
    // next period has already begun above, so a late tick skips one refresh without ending auto
    // refresh.
    if (elapsed > static_cast<double>(m_nRefreshInterval) + 2.0)
        return;   // late: the program was busy or the machine asleep

    // The number of compared files is handed to TickRefreshes together with the elapsed time, so
    // the size of the comparison can weigh in the decision.
    const int compared = m_pView->CountDifferentFiles() + m_pView->CountSameFiles();
    // Read once and kept, so that the two log switches below stay paired even if the setting
    // changes during the refresh.
    const bool sideLog = GetProfileInt(kMisc, QStringLiteral("LogRefresh"), 0) == 1;
    if (sideLog)
        SwitchLogFile(false, QStringLiteral("timer"), QStringLiteral("txt"));
    LogPrintf("OnTimer(): Determining AutoRefresh() by # of files (=%d)", compared);
    if (TickRefreshes(elapsed, m_nRefreshInterval, compared))
        m_pView->Model().AutoRefresh();
    if (sideLog)
        SwitchLogFile(true, QStringLiteral("alt"), QStringLiteral("log"));
}

// Storing 0 is as necessary as starting the timer: OnTimer reads the switch and would stop again
// at the first tick if it still said disabled. A timer that is already running keeps its count.
void CMainFrame::OnEnableAutoRefresh()
{
    if (!IsAutoRefreshRunning())
        ToggleAutoRefresh();
    WriteProfileInt(kMisc, QStringLiteral("AutoRefreshDisabled"), 0);
    UpdateCommandUI();
}

// Storing 1 also keeps auto refresh off at the next start, where the constructor reads the same
// switch.
void CMainFrame::OnDisableAutoRefresh()
{
    if (IsAutoRefreshRunning())
        ToggleAutoRefresh();
    WriteProfileInt(kMisc, QStringLiteral("AutoRefreshDisabled"), 1);
    UpdateCommandUI();
}

// The dialog hands a chosen interval back through the callback, so it needs no knowledge of the
// frame's timer.
void CMainFrame::OnAutoRefreshInterval()
{
    TimerInterval dialog(this, m_nRefreshInterval, [this](unsigned seconds) { SetRefreshInterval(seconds); });
    dialog.DoModal();
}

// Applies the same rule as the constructor, so a value below the minimum is raised here too. A
// running timer is restarted and counts the new interval from now; a stopped one stays stopped.
void CMainFrame::SetRefreshInterval(unsigned seconds)
{
    m_nRefreshInterval = EffectiveRefreshInterval(seconds);
    if (IsAutoRefreshRunning())
        armRefreshTimer();
}

// Passes the frame's callback on, so that switches applied in this dialog also reach the desktop's
// file-manager actions.
void CMainFrame::OnShellMenus()
{
    ShellMenu dialog(this);
    dialog.onShellMenusApplied = onShellMenusApplied;
    dialog.DoModal();
}

// Both change marks are cleared first, so that afterwards they speak for this run of the dialog
// alone. The product-version setting is kept from before, since the view needs the old value to
// see whether it changed.
void CMainFrame::OnOptionsPreferences()
{
    const bool productVersion = m_pView->Model().m_bProductVersion;
    m_pView->m_bCompareOptionsChanged = false;
    m_pView->m_bColumnsChanged = false;
    {
        // The inner block destroys the dialog before the view follows the new settings.
        COptionsChange preferences(m_pView);
        preferences.DoModal();
    }
    m_pView->FollowPreferences(productVersion);
}

// Runs the filter dialog on the live filter and reloads the view if the filter differs afterwards.
// The comparison is with a copy taken before, and extensions are compared without regard to case,
// so a change from JPG to jpg causes no reload.
void CMainFrame::OnOptionsFilter()
{
    // The live filter is the application's own (not const); the frame and the view only read
    // it, apart from this dialog, which is where the user changes it.
    auto* filter = const_cast<DisplayFilter*>(&m_filter);
    const DisplayFilter before = *filter;
    CFilter dialog(m_pView, *filter);
    dialog.DoModal();
    // Save as default and Reset change the live filter at once, so a dialog cancelled after
    // them still has to show their effect.
    const bool changed = before.m_bFilterOn != filter->m_bFilterOn || before.m_bExpandAll != filter->m_bExpandAll
                         || before.m_nFilterFlags != filter->m_nFilterFlags
                         || before.m_strFilterExt.compare(filter->m_strFilterExt, Qt::CaseInsensitive) != 0;
    OnUpdateFrameTitle();
    // The diluted-colour choice belongs to the view and is not part of the comparison above, so a
    // repaint is done in any case to show it.
    m_pView->viewport()->update();
    if (changed)
        m_pView->ReloadAfterFilter();
}

// Called when the desktop session asks for data to be saved. The session manager is not passed on,
// so the frame neither asks the user anything nor holds up the end.
void CMainFrame::OnQueryEndSession()
{
    m_pView->ReleaseAll();
    // Should the end be cancelled after all, the program goes on with an empty list.
    m_pView->LookUpSiblingPrograms();
}
