// CMainFrame: the menus and bar buttons of the compare view's commands, and their enabling,
// which follows the view's rules (CMosquelView::IsCommandEnabled) whenever a menu opens, the
// selection changes or a job ends.
#include "mosquel/app/MainFrame.h"

#include "mosquel/ftp/ui/CTransferListView.h"
#include "mosquel/view/MosquelView.h"

#include "Common/ui/DropCombo.h"

#include <QtCore/QItemSelectionModel>
#include <QtCore/QTimer>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>

// Needs m_pView, m_pTransferList and both folder boxes made beforehand, since it uses them without
// a check. It also counts on the menus already in the menu bar, because Edit, View and the Link
// command are placed by position. Running it twice would add every command a second time.
void CMainFrame::createCommandActions()
{
    CMosquelView* view = m_pView;
    // Makes one action and records it in m_commandActions, where UpdateCommandStates finds it.
    // With a menu the action comes from addCommand; without one it is made here and added to the
    // window itself, so that a shortcut works without a menu. A null bar means no button.
    auto add = [this](QMenu* menu, QToolBar* bar, int command, const QString& text, const QKeySequence& key,
                      const std::function<void()>& run) {
        QAction* action = menu ? addCommand(menu, text, key, run) : nullptr;
        if (!action) {
            action = new QAction(text, this);
            if (!key.isEmpty())
                action->setShortcut(key);
            // The lambda keeps its own copy of run, as the parameter is only a reference that ends
            // with this call.
            connect(action, &QAction::triggered, this, [run] { run(); });
            addAction(action);
        }
        if (bar)
            bar->addAction(action);
        m_commandActions.emplace_back(command, action);
        return action;
    };
    // The item commands stand on a bar of their own below the two folder bars, which keep
    // their width for the folder boxes: the local side's first, then the site's.
    addToolBarBreak();
    QToolBar* localBar = addToolBar(QStringLiteral("Items"));
    localBar->setObjectName(QStringLiteral("itemBar"));
    localBar->setMovable(false);
    // Both names stand for the same bar, so the order of the add calls below is the layout: local
    // buttons, separator, site buttons.
    QToolBar* ftpBar = localBar;

    QMenu* edit = new QMenu(QStringLiteral("&Edit"), this);
    // Inserting by index shifts what follows. With menus A and B, Edit goes before B and gives A,
    // Edit, B; View then goes in at index 2 and gives A, Edit, View, B. B, once at index 1, is
    // therefore at 3 when it is looked up below. If the index is past the end, value() gives null
    // and the menu is appended.
    menuBar()->insertMenu(menuBar()->actions().value(1), edit);
    // The argument of CopySelectedItems is the side copied to: 1 is the site, so an upload, and 0
    // the local folder, so a download. For DeleteSelectedItems and SetAsRoot below it is the side
    // acted on.
    add(edit, nullptr, CMosquelView::CmdUpload, QStringLiteral("&Upload\tAlt+Right"), QKeySequence(Qt::ALT | Qt::Key_Right),
        [view] { view->CopySelectedItems(1); });
    add(edit, nullptr, CMosquelView::CmdDownload, QStringLiteral("&Download\tAlt+Left"), QKeySequence(Qt::ALT | Qt::Key_Left),
        [view] { view->CopySelectedItems(0); });
    QAction* paste = add(edit, m_pMainBar, CMosquelView::CmdPaste, QStringLiteral("&Paste\tCtrl+V"),
                         QKeySequence(Qt::CTRL | Qt::Key_V), [view] { view->OnPaste(); });
    // Without a text of its own the button would take the menu text, which also holds the tab and
    // the key name.
    paste->setIconText(QStringLiteral("Paste"));
    paste->setToolTip(QStringLiteral("Paste (Ctrl+V)"));
    add(edit, nullptr, CMosquelView::CmdCopyHighlighted, QStringLiteral("Copy Highlighted Strings to Clipboard"), {},
        [view] { view->OnEditCopyHighlighted(); });

    QMenu* viewMenu = new QMenu(QStringLiteral("&View"), this);
    menuBar()->insertMenu(menuBar()->actions().value(2), viewMenu);
    add(viewMenu, nullptr, CMosquelView::CmdRefresh, QStringLiteral("&Refresh\tCtrl+F5"), QKeySequence(Qt::CTRL | Qt::Key_F5),
        [view] { view->OnRefresh(); });
    // A second action under the same command id: both are enabled together, but CommandAction
    // finds only the first, the one with Ctrl+F5.
    add(viewMenu, nullptr, CMosquelView::CmdRefresh, QStringLiteral("Res&can Folders"), {}, [view] { view->OnRefresh(); });
    add(viewMenu, nullptr, CMosquelView::CmdExpandAll, QStringLiteral("E&xpand All Folders"), {}, [view] { view->ExpandAll(); });
    viewMenu->addSeparator();
    add(viewMenu, nullptr, CMosquelView::CmdNextDiff, QStringLiteral("&Next Diff\tAlt+Down"),
        QKeySequence(Qt::ALT | Qt::Key_Down), [view] { view->OnViewNextDiff(); });
    add(viewMenu, nullptr, CMosquelView::CmdPrevDiff, QStringLiteral("&Prev Diff\tAlt+Up"), QKeySequence(Qt::ALT | Qt::Key_Up),
        [view] { view->OnViewPrevDiff(); });
    add(viewMenu, nullptr, CMosquelView::CmdNextAnyDiff, QStringLiteral("Nex&t Any Diff Item\tCtl+Alt+Down"),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Down), [view] { view->OnViewNextAnyDiff(); });
    add(viewMenu, nullptr, CMosquelView::CmdPrevAnyDiff, QStringLiteral("Pre&v Any Diff Item\tCtl+Alt+Up"),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up), [view] { view->OnViewPrevAnyDiff(); });
    QAction* include = add(viewMenu, nullptr, CMosquelView::CmdIncludeFoldersForDiffs,
                           QStringLiteral("&Include Folders to Diffs"), {}, [view] { view->OnViewIncludeFoldersToDiffs(); });
    // Being checkable is what makes UpdateCommandStates set the mark from IsCommandChecked. Qt
    // flips the mark by itself on a click, before the handler runs, so the view's answer has the
    // last word.
    include->setCheckable(true);
    viewMenu->addSeparator();
    add(viewMenu, nullptr, CMosquelView::CmdViewWithTolvery, QStringLiteral("View with &Tolvery\tCtrl+F"),
        QKeySequence(Qt::CTRL | Qt::Key_F), [view] { view->ViewSelectedWith(1); });
    add(viewMenu, nullptr, CMosquelView::CmdViewWithBrisnal, QStringLiteral("View with Brisnal\tF9"), QKeySequence(Qt::Key_F9),
        [view] { view->ViewSelectedWith(2); });

    // If there is no entry at index 3, or it opens no menu, the Link command gets no action and
    // CommandAction returns null for it.
    QMenu* action = menuBar()->actions().value(3) ? menuBar()->actions().value(3)->menu() : nullptr;
    if (action) {
        action->addSeparator();
        add(action, nullptr, CMosquelView::CmdLinkFolders, QStringLiteral("&Link Folders/Files"), {},
            [view] { view->OnLinkFoldersFiles(); });
    }

    // The bars: what acts on the local side beside the local folder, on the site beside the
    // remote one.
    add(nullptr, localBar, CMosquelView::CmdSetTopLeft, QStringLiteral("Set this folder on Top"), {},
        [view] { view->SetAsRoot(view->GetFirstSelectedRow(), 0); });
    add(nullptr, localBar, CMosquelView::CmdDeleteLeft, QStringLiteral("Delete selected item(s)"), {},
        [view] { view->DeleteSelectedItems(0); });
    // Does the same as Upload in the Edit menu but has its own id, so the view can enable the two
    // by different rules.
    add(nullptr, localBar, CMosquelView::CmdUploadSelected, QStringLiteral("Upload the selected item(s)"), {},
        [view] { view->CopySelectedItems(1); });
    localBar->addSeparator();
    add(nullptr, ftpBar, CMosquelView::CmdSetTopRight, QStringLiteral("Set this folder on Top"), {},
        [view] { view->SetAsRoot(view->GetFirstSelectedRow(), 1); });
    add(nullptr, ftpBar, CMosquelView::CmdDeleteRight, QStringLiteral("Delete selected items on FTP site"), {},
        [view] { view->DeleteSelectedItems(1); });
    add(nullptr, ftpBar, CMosquelView::CmdDownloadSelected, QStringLiteral("Download selected items from FTP site"), {},
        [view] { view->CopySelectedItems(0); });
    add(nullptr, ftpBar, CMosquelView::CmdDownloadToCache, QStringLiteral("Download to cache location"), {},
        [view] { view->DownloadSelectedToCache(); })
        ->setToolTip(QStringLiteral("Download selected items to cache location for diff"));

    // The queue reports to the view's jobs; its Resubmit runs rows again.
    m_pView->SetTransferQueue(&m_transfers);
    // The list only reports the row's values; the frame passes all six on unchanged and the view
    // does the work.
    connect(m_pTransferList, &CTransferListView::resubmitTransfer, this,
            [view](int id, const QString& fileName, const QString& localPath, const QString& ftpPath,
                   const QString& operation, const QString& message) {
                view->ResubmitTransfer(id, fileName, localPath, ftpPath, operation, message);
            });

    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
    // Every command's state looks at the selected rows, and a file operation that removes the
    // selected rows one by one changes the selection at each: the states follow once the events
    // are next processed, not once per change.
    m_pCommandStatesUpdate = new QTimer(this);
    // A repeating timer with interval 0 would fire on each pass of the event loop. As a single
    // shot it runs once per burst: 200 selection changes in one operation start it at the first
    // and find it active at the other 199.
    m_pCommandStatesUpdate->setSingleShot(true);
    m_pCommandStatesUpdate->setInterval(0);
    connect(m_pCommandStatesUpdate, &QTimer::timeout, this, [this] { UpdateCommandStates(); });
    // This listens to the selection model the view has now; one set later would have to be
    // connected again.
    if (m_pView->selectionModel()) {
        connect(m_pView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
            if (m_pCommandStatesUpdate && !m_pCommandStatesUpdate->isActive())
                m_pCommandStatesUpdate->start();
        });
    }
    for (int side = 0; side < 2; ++side)
        connect(m_combo[side], &QComboBox::editTextChanged, this, [this] { UpdateCommandStates(); });
    UpdateCommandStates();
}

// Searches in the order the actions were added, so the first one wins where an id occurs twice.
QAction* CMainFrame::CommandAction(int command) const
{
    for (const auto& [id, action] : m_commandActions) {
        if (id == command)
            return action;
    }
    return nullptr;
}

void CMainFrame::UpdateCommandStates()
{
    if (!m_pView)
        return;
    // The box texts go to the view before the loop, so that its answers below are for what the
    // boxes hold now. A box not yet made counts as empty.
    m_pView->m_strLocalBoxText = m_combo[0] ? m_combo[0]->CurrentPath() : QString();
    m_pView->m_strFtpBoxText = m_combo[1] ? m_combo[1]->currentText() : QString();
    for (const auto& [id, action] : m_commandActions) {
        // Disabling an action also turns off its shortcut, so the keys follow the same rules as
        // the menus and buttons.
        action->setEnabled(m_pView->IsCommandEnabled(id));
        if (action->isCheckable())
            action->setChecked(m_pView->IsCommandChecked(id));
    }
}
