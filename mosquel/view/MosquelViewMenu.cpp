// CMosquelView: the list's context menu, whose items depend on the side clicked, and Set as a
// Root from it.
#include "mosquel/view/MosquelView.h"

#include "mosquel/ftp/FtpCache.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/ops/FileOpsRules.h"
#include "zandrel/ops/FolderFileOps.h"
#include "zandrel/view/PropertiesDlg.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <QtWidgets/QMenu>

#include <cerrno>

namespace {

// Builds the context menu for the side under the mouse and carries out its Set as a Root item.
// BuildContextMenu works out the facts about the selection once, up front, and uses them to add,
// leave out or grey each item; the actions capture the paths or the side they need and call the
// view's other methods when triggered. SetAsRoot then turns the row into a new root for one side
// or both, and reads the remote folder from the site where one is involved.
bool isMenuFolderItem(const struct_TreeItem* item)
{
    return item && item->nType != TREEITEM_FILE;
}

} // namespace

// False means that nothing was added to menu: the point is not on a selected row, or the first
// selected row has nothing on that side. A link pick in progress is ended either way.
bool CMosquelView::BuildContextMenu(QMenu& menu, const QPoint& point)
{
    EndLinkPick();
    const QModelIndex index = indexAt(point);
    const int w = GetSideFromX(point.x());
    const std::vector<int> rows = SelectedRows();
    if (!index.isValid() || w < 0 || rows.empty() || !IsRowSelected(index.row()))
        return false;
    // The first selected row, which need not be the clicked one, supplies the name, the type and
    // the paths p and q.
    struct_TreeItem* item = RowItems().at(rows.front());
    if (!ItemHasSide(item, w) || item->strName.isEmpty())
        return false;
    const bool oneRow = rows.size() == 1;
    const bool dotDot = item->strName == u"..";
    const bool folder = isMenuFolderItem(item);
    const QString p = dotDot ? item->strPath[w] : ItemFullPath(item, w);
    const QString q = !ItemHasSide(item, 1 - w) ? QString() : dotDot ? item->strPath[1 - w] : ItemFullPath(item, 1 - w);
    const QStringList s = SelectedPathsOfSide(w);
    // The ".." of the file system's root or of the site's root leads nowhere.
    const bool topDots = dotDot && (w == 0 ? plat::isRoot(item->strPath[0]) : m_strRemoteRoot == u"/");
    const bool oneFolder = oneRow && folder && !topDots;
    const bool oneFile = oneRow && !folder;
    // With one row just ".." is grayed; with several, also a selection that has no path on this
    // side.
    const bool deleteGrayed = oneRow ? dotDot : (dotDot || s.isEmpty());

    if (oneFolder) {
        // The item is held by pointer, so this action is valid only while the row's item exists:
        // the list must not be rebuilt while the menu is open.
        menu.addAction(QStringLiteral("Set as a &Root\t[Ctrl+/Shft+] Ins"), this,
                       [this, item, w] { SetAsRoot(item, w, item->strName); });
        if (w == 0)
            menu.addAction(QStringLiteral("Windows Explorer\tCtrl+E"), this, [this] { OpenExplorer(0); });
    }
    if (w == 0) {
        // The two calls count sides differently: CopySelectedItems takes the side copied to,
        // IsCopyToEnabled the side clicked. Upload therefore pairs 1 with 0, and Download below
        // pairs 0 with 1.
        menu.addAction(QStringLiteral("Upload\tAlt+Right"), this, [this] { CopySelectedItems(1); })
            ->setEnabled(IsCopyToEnabled(0));
    } else {
        menu.addAction(QStringLiteral("Download to Cache Location"), this, [this] { DownloadSelectedToCache(); })
            ->setEnabled(IsCopyToEnabled(1));
        menu.addAction(QStringLiteral("Download\tAlt+Left"), this, [this] { CopySelectedItems(0); })
            ->setEnabled(IsCopyToEnabled(1));
    }
    menu.addAction(QStringLiteral("&Delete this\t[Ctrl+/Shft+] Del"), this,
                   [this, w] { DeleteSelectedItems(w); })
        ->setEnabled(!deleteGrayed);
    // On the site the item needs exactly one row; on the local side several will do.
    menu.addAction(QStringLiteral("&Rename this\tCtrl/Shft+F2"), this, [this, w] { RenameOnSide(w); })
        ->setEnabled(w == 1 ? oneRow && !dotDot : !deleteGrayed);
    menu.addAction(QStringLiteral("Create a new folder"), this, [this, w] { CreateNewFolder(w); })
        ->setEnabled(oneRow && !topDots);
    if (w == 1)
        menu.addAction(QStringLiteral("Edit using Tabrith"), this, [this, p] { StartTextCompareThread(p); })
            ->setEnabled(oneFile);
    menu.addSeparator();
    if (w == 0) {
        QMenu* sendTo = BuildSendToMenu(&menu);
        if (!m_listSendTo.empty()) {
            menu.addMenu(sendTo);
            connect(sendTo, &QMenu::triggered, this,
                    [this, p](QAction* action) { StartSendTo(action->data().toInt() - 48000, p); });
        }
        if (!m_strWinZipPath.isEmpty()) {
            // The paths are captured by value, so the archive gets the selection as it was when
            // the menu was built.
            menu.addAction(QStringLiteral("Add to Zip file..."), this, [this, s] {
                if (!StartProgram({m_strWinZipPath, s}))
                    AppMessageBox(QStringLiteral("Error occurred during opening Winzip."), MB_ICONERROR);
            })->setEnabled(!s.isEmpty());
        }
        menu.addAction(QStringLiteral("Render to PDF...\tCtrl/Shft+F8"), this,
                       [this] { PDFRendition(GetSelectedNames(0, true, false)); })
            ->setEnabled(!deleteGrayed);
    }
    if (oneRow && !folder) {
        menu.addAction(QStringLiteral("Open with &Native App\tCtrl/Shft+F12"), this, [this, p] { LaunchNativeApp(p); });
        menu.addAction(QStringLiteral("Open with &Favorite App"), this, [this, p] { RunFavoriteApp(p); });
    }
    // The items from here on are for the local side; the remote menu ends above.
    if (w == 0) {
        menu.addSeparator();
        menu.addAction(QStringLiteral("&Copy to Clipboard\tCtrl+C"), this, [this] { CopySelectedItemsToClipboard(0); })
            ->setEnabled(!s.isEmpty());
        menu.addAction(QStringLiteral("&Paste\tCtrl+V"), this, [this] { PasteFileFromClipboard(0); })
            ->setEnabled(!s.isEmpty() && ClipboardHasFiles());
        menu.addSeparator();
        menu.addAction(QStringLiteral("Search...\tCtrl+H"), this, [this, p] { LaunchSearch(p); })
            ->setEnabled(oneRow && !dotDot);
        if (oneFile)
            menu.addAction(QStringLiteral("&Advanced Resource file options...\tCtrl+R"), this,
                           [this, p, q] { LaunchResourceCompare(p, q); });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Properties"), this, [this] {
            CAttribChanges dialog(0, this, nullptr, CAttribChanges::Form::FtpCompare);
            dialog.DoModal();
        });
    }
    return true;
}

// Side 0 sets the left root, 1 the remote one and 2 both. A side on which the item does not exist
// is skipped, so 2 on a row found only locally changes just the left root.
void CMosquelView::SetAsRoot(struct_TreeItem* item, int side, const QString& name)
{
    if (!item || side < 0 || side > 2)
        return;
    QString remote;
    if (side != 0 && ItemHasSide(item, 1)) {
        if (name == u"..") {
            // The climb starts at the current remote root: "/pub/docs" gives "/pub", and "/pub"
            // gives "/".
            const qsizetype slash = m_strRemoteRoot.lastIndexOf(u'/');
            remote = slash <= 0 ? QStringLiteral("/") : m_strRemoteRoot.left(slash);
        } else {
            // No separator is put in between, so ItemFtpPath has to end with one.
            remote = ItemFtpPath(item) + name;
        }
    }
    if (side != 1 && ItemHasSide(item, 0)) {
        // ScanFtpFolder below reloads both roots: the left one is set first.
        if (!remote.isEmpty() && roots()) {
            // ChangePathLevel alters this copy in place, and the result is only stored. The base
            // class method is kept for the case without a remote folder, where no scan follows to
            // load the list.
            QString root = item->strPath[0];
            ChangePathLevel(root, name);
            roots()->m_strFiles[0] = root;
        } else {
            CZandrelView::SetAsRoot(item, 0, name);
        }
    }
    if (!remote.isEmpty() && ScanFtpFolder(remote) && GetMainFrame())
        GetMainFrame()->AddFolderToHistory(m_strRemoteRoot, 1);
}
