// CMosquelView: the list's keys where they differ from the folder view's (the site's side is
// deleted, renamed and made a root through the site, Alt+arrows upload and download), and the
// context menu opened from the keyboard.
#include "mosquel/view/MosquelView.h"

#include "mosquel/ftp/FtpCache.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/StringTable.h"

#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QMenu>

namespace {

constexpr int kMultipleItemsString = 187;
constexpr int kDeleteSideString = 188;

bool isKeysFolderItem(const struct_TreeItem* item)
{
    return item && item->nType != TREEITEM_FILE;
}

} // namespace

QString CMosquelView::KeySidePath(int row, int side) const
{
    const struct_TreeItem* item = row >= 0 ? GetTreeItem(row) : nullptr;
    if (!item || (side != 0 && side != 1) || !ItemHasSide(item, side) || item->strName.isEmpty())
        return {};
    return item->strName == u".." ? item->strPath[side] : ItemFullPath(item, side);
}

void CMosquelView::listOwnKey(QKeyEvent* event)
{
    // A list of rows moves nothing between cells: these keys do nothing of their own there.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_F8:
    case Qt::Key_F12:
        event->accept();
        return;
    default: break;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool CMosquelView::OnMosquelKeyDown(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;

    if (mods & Qt::AltModifier) {
        // Alt+Right uploads the selection, Alt+Left downloads it (the Edit menu's keys).
        if (!ctrl && !shift && (key == Qt::Key_Right || key == Qt::Key_Left)) {
            const int direction = key == Qt::Key_Right ? 1 : 0;
            if (IsCommandEnabled(direction == 1 ? CmdUpload : CmdDownload))
                CopySelectedItems(direction);
            event->accept();
            return true;
        }
        return false;
    }
    // The menu key arrives as a context menu event of its own (contextMenuEvent).
    if (key == Qt::Key_Menu) {
        event->accept();
        return true;
    }

    const int selected = GetSelectedItemCount();
    const bool oneRowKey = key == Qt::Key_Right || key == Qt::Key_Insert || key == Qt::Key_R || key == Qt::Key_F8
                           || key == Qt::Key_F12;
    if (selected > 1 && oneRowKey) {
        AppMessageBox(LoadResString(kMultipleItemsString,
                                    QStringLiteral("Sorry,\nMultiple items not allowed for this operation.")),
                      MB_ICONERROR);
        listOwnKey(event);
        return true;
    }
    if (selected == 0
        && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Insert || key == Qt::Key_R
            || key == Qt::Key_F12)) {
        listOwnKey(event);
        return true;
    }

    const int first = GetFirstSelectedRow();
    struct_TreeItem* item = first >= 0 ? GetTreeItem(first) : nullptr;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Ctrl+Right opens the folder with every folder below it (listed ahead on connections
        // of their own); otherwise one remote folder is listed per key.
        if (key == Qt::Key_Right && ctrl && isKeysFolderItem(item) && !item->bExpanded[0] && !item->bExpanded[1])
            ExpandTree(first);
        else
            HandleArrowKey(first, key, false);
        break;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (selected == 0) {
            SelectListItem(qMax(0, rowAt(0)));
            event->accept();
            return true;
        }
        if (ctrl) {
            ScrollKeepingSelection(first, key == Qt::Key_Down);
            event->accept();
            return true;
        }
        break;
    case Qt::Key_Insert:
        if (isKeysFolderItem(item)) {
            const bool left = ItemHasSide(item, 0);
            const bool right = ItemHasSide(item, 1);
            // Shift wins over Ctrl.
            if (shift) {
                if (right)
                    SetAsRoot(item, 1, item->strName);
            } else if (ctrl) {
                if (left)
                    SetAsRoot(item, 0, item->strName);
            } else if (left || right) {
                SetAsRoot(item, left && right ? 2 : left ? 0 : 1, item->strName);
            }
        }
        break;
    case Qt::Key_Delete: {
        // Without Ctrl or Shift the side is asked (both only when both have the items).
        const int side = shift ? 1
                         : ctrl ? 0
                                : AskWhichView(3, false, false,
                                               LoadResString(kDeleteSideString, QStringLiteral("Please select which side of "
                                                                                               "the selected item(s) to "
                                                                                               "delete.")));
        if (side >= 0)
            DeleteSelectedItems(side);
        break;
    }
    case Qt::Key_R:
        if (ctrl && item && !isKeysFolderItem(item))
            LaunchResourceCompare(KeySidePath(first, 0), KeySidePath(first, 1));
        break;
    case Qt::Key_F8:
        if (selected > 0 && (shift || ctrl)) {
            const QString names = GetSelectedNames(shift ? 1 : 0, true, false);
            if (!names.isEmpty())
                PDFRendition(names);
        }
        break;
    case Qt::Key_F12:
        if (shift || ctrl) {
            const int side = shift ? 1 : 0;
            const QString path = KeySidePath(first, side);
            if (!path.isEmpty() && !isKeysFolderItem(item)) {
                // A remote file only listed so far is fetched into the cache first.
                qint64 size = 0;
                if (side == 1 && GetCachedFileSize(path, &size) && DownloadPlaceholder(path, size) != 1)
                    break;
                LaunchNativeApp(path);
            }
        }
        break;
    case Qt::Key_C:
        // Ctrl+C: the local side's selected items to the clipboard (the site's are only in the
        // cache).
        if (ctrl && !shift) {
            CopySelectedItemsToClipboard(0);
            event->accept();
            return true;
        }
        return false;
    case Qt::Key_V:
        // Ctrl+V: the clipboard's text into a folder bar with the focus, else its files into the
        // selected row's folder on the side asked.
        if (ctrl && !shift) {
            OnPaste();
            event->accept();
            return true;
        }
        return false;
    case Qt::Key_T:
        // Ctrl+T is the frame's Connect to FTP; the times of the cache's files are not the
        // view's to change.
        if (ctrl)
            break;
        return false;
    default:
        return false;
    }
    // After every key the list's own handling runs.
    listOwnKey(event);
    return true;
}

void CMosquelView::keyPressEvent(QKeyEvent* event)
{
    // A link pick takes every key, and an open rename its own: the folder view's handling.
    if (IsLinkPicking()) {
        CZandrelView::keyPressEvent(event);
        return;
    }
    // During a drag of the rows keys get only the list's own handling.
    if (m_bDragStarted) {
        QTableView::keyPressEvent(event);
        return;
    }
    if (OnMosquelKeyDown(event))
        return;
    CZandrelView::keyPressEvent(event);
}

QPoint CMosquelView::KeyboardMenuPoint() const
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return {-1, -1};
    const QRect rect = visualRect(ListModel()->index(rows.front(), 0));
    // The row's name cell on the left; a row with nothing on the left opens the site's menu.
    const struct_TreeItem* item = GetTreeItem(rows.front());
    const bool left = item && ItemHasSide(item, 0) && !item->strName.isEmpty();
    const int x = left ? rect.left() + 8 : columnViewportPosition(ListModel()->columnCount() / 2) + 8;
    return {x, rect.center().y()};
}

void CMosquelView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() != QContextMenuEvent::Keyboard) {
        CZandrelView::contextMenuEvent(event);
        return;
    }
    // The menu key: the menu of the one selected row, at that row.
    EndLinkPick();
    event->accept();
    const QPoint point = KeyboardMenuPoint();
    if (point.x() < 0)
        return;
    scrollTo(ListModel()->index(GetFirstSelectedRow(), 0));
    QMenu menu(this);
    if (BuildContextMenu(menu, point))
        menu.exec(viewport()->mapToGlobal(point));
}
