// CZandrelView: expanding, collapsing and entering folders. A load reads one level of each root;
// deeper folders are read when they are expanded, and collapsing frees their records again, so
// that the next expansion reads the disk afresh.
#include "zandrel/view/ZandrelView.h"

#include "zandrel/model/ZandrelStrings.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"

#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/ui/ProgressWnd.h"
#include "platform/Paths.h"

namespace {

const QString kDotDotName = QStringLiteral("..");

// An item is open when either side is expanded, so Enter and the arrow keys collapse a folder that
// was opened on one side only.
bool isOpen(const struct_TreeItem* item)
{
    return item->bExpanded[0] || item->bExpanded[1];
}

} // namespace

// Takes a click at view coordinates. It returns true only when the point lies in the expander box
// of a side that has children; otherwise nothing has changed.
bool CZandrelView::ExpandFolder(int x, int y)
{
    const QPoint point(x, y);
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return false;
    const int row = index.row();
    struct_TreeItem* item = GetTreeItem(row);
    if (!item)
        return false;
    const int side = GetSideFromX(x);
    if ((side != 0 && side != 1) || !item->bHasChildren[side] || !HitExpanderBox(ExpanderBoxOfRow(row, side), point))
        return false;

    BeginWaitCursor();
    BeginListUpdate();
    // The clicked side alone decides the direction here, but a collapse closes both sides.
    if (item->bExpanded[side])
        CollapseEx(item, row);
    else
        m_model.ExpandWithProgress(item, row, false);
    EndListUpdate();
    RedrawListItem(row);
    EndWaitCursor();
    return true;
}

// Opens the item and inserts the rows below it, returning the row of the last one inserted. The
// caller's row is moved along with it, so a walk down the list can go on from there: with row 4
// and three child rows, they go in at 5 to 7 and row becomes 7. If there is nothing to open, row
// stays as it was.
int CZandrelView::ExpandFolderItem(struct_TreeItem* item, int& row, bool recursive)
{
    // One closed side with children is enough, even when the other side is already open.
    const bool closedSide =
        (item->bHasChildren[0] && !item->bExpanded[0]) || (item->bHasChildren[1] && !item->bExpanded[1]);
    // An open folder that shows no rows below it (a filter on differences left it none, and the
    // last one shown went since) also gets the rows of the records just read into it.
    const bool openWithoutRows = !closedSide && isOpen(item)
                                 && !(row + 1 < ListModel()->RowCount() && IsDescendantOf(GetTreeItem(row + 1), item));
    if (!closedSide && !openWithoutRows)
        return row;
    m_model.MarkFolderItemOpen(item, recursive);
    RewriteRowCells(row, item);

    // The rows are built first and inserted in one call, so the model changes once however many
    // children there are.
    std::vector<struct_TreeItem*> items;
    CollectTreeRows(item->pFirstChild, items);
    std::vector<CFolderListModel::Row> rows;
    rows.reserve(items.size());
    for (struct_TreeItem* child : items)
        rows.push_back(CFolderListModel::MakeRow(child));
    ListModel()->InsertRows(row + 1, std::move(rows));
    row += static_cast<int>(items.size());
    // The rows below the insertion have moved down, so the row numbers kept in the items must be
    // set again.
    RenumberListItems();
    return row;
}

// Relies on the descendants of a folder standing directly below it without a gap: the count ends
// at the first row that belongs elsewhere. A folder without rows gives a count of 0.
void CZandrelView::CollapseFolderRows(struct_TreeItem* item, int row)
{
    int count = 0;
    while (row + 1 + count < ListModel()->RowCount() && IsDescendantOf(GetTreeItem(row + 1 + count), item))
        ++count;
    ListModel()->RemoveRows(row + 1, count);
}

void CZandrelView::CollapseAndFreeChildren(struct_TreeItem* item, int row)
{
    // The rows must go before the records, because counting them looks at the child items that the
    // next call frees.
    CollapseFolderRows(item, row);
    FreeTreeItems(item);
    for (int side = 0; side < 2; ++side) {
        // A side without children keeps its flag and image, since it was never a folder that could
        // be opened.
        if (item->bHasChildren[side]) {
            item->bExpanded[side] = false;
            item->nImage[side] = ICON_CLOSE;
        }
    }
    RewriteRowCells(row, item);
    RenumberListItems();
}

// The collapse behind the expander box, Enter and the Left key. Pointers to items below the folder
// are dead afterwards.
void CZandrelView::CollapseEx(struct_TreeItem* item, int row)
{
    CollapseAndFreeChildren(item, row);
    m_model.UpdateHasChildren(item->pParent);
    m_model.RebuildListIfEmpty(row);
    LogPrintf("CollapseEx for %s", item->strName);
}

// Opens whatever the row stands for: a file on both sides is compared, a file on one side is
// opened alone, a folder is toggled, and ".." moves the roots up one level and loads again.
void CZandrelView::ENTERkeyOnThisItemID(int row)
{
    LogPrintf("Entering ENTERkeyOnThisItemID()... with selected item #%d", row);
    struct_TreeItem* item = GetTreeItem(row);
    if (!item) {
        LogPrintf("pItem retrieved using item #d is NULL... Returning...");
        return;
    }
    LogPrintf("Double-click/ENTER key on item [%d] (= 1st Dir[%s], 2nd Dir[%s])", row, item->strPath[0],
              item->strPath[1]);

    if (item->nType == TREEITEM_FILE) {
        if (ItemHasSide(item, 0) && ItemHasSide(item, 1))
            CompareTwoFiles(ItemFullPath(item, 0), ItemFullPath(item, 1));
        else
            OpenSingleFile(ItemFullPath(item, ItemHasSide(item, 0) ? 0 : 1));
    } else if (item->strName != kDotDotName) {
        BeginWaitCursor();
        BeginListUpdate();
        if (isOpen(item))
            CollapseEx(item, row);
        else
            m_model.ExpandWithProgress(item, row, false);
        EndListUpdate();
        RedrawListItem(row);
        // Collapsing or expanding can change the number of rows, so the row is checked again
        // before scrolling to it.
        if (row < ListModel()->RowCount())
            scrollTo(ListModel()->index(row, 0));
        EndWaitCursor();
    } else if (RootFolders* roots = m_model.GetRootFolders()) {
        // Going up: each side moves to its root's parent; the file system's root stays.
        const QString before[2] = {roots->m_strFiles[0], roots->m_strFiles[1]};
        // A side with an empty path is left alone, so the two roots can move independently.
        for (int side = 0; side < 2; ++side) {
            if (!item->strPath[side].isEmpty() && !plat::isRoot(item->strPath[side]))
                ChangePathLevel(roots->m_strFiles[side], kDotDotName);
        }
        // With both sides already at the top neither root has changed, and the load is skipped.
        if (roots->m_strFiles[0] != before[0] || roots->m_strFiles[1] != before[1]) {
            BeginWaitCursor();
            BeginListUpdate();
            RemoveTrailingBackslash(roots->m_strFiles[0]);
            RemoveTrailingBackslash(roots->m_strFiles[1]);
            m_model.m_bReadWholeTree = m_displayFilter.m_bFilterOn && m_displayFilter.m_bExpandAll && roots->m_nNextFile == 2;
            m_model.LoadAndFillList(roots->m_strFiles[0], roots->m_strFiles[1], false);
            SelectOnlyRow(0);
            EndListUpdate();
            RedrawNow();
            if (row < ListModel()->RowCount())
                scrollTo(ListModel()->index(row, 0));
            EndWaitCursor();
        }
    }
    LogPrintf("Leaving ENTERkeyOnThisItemID()...");
}

// Right opens a closed folder or steps into an open one; Left closes an open folder or moves to
// the parent. On a file only Left acts, and the ".." row ignores both.
void CZandrelView::HandleArrowKey(int row, int key, bool readWholeTree)
{
    struct_TreeItem* item = GetTreeItem(row);
    if (!item || item->strName == kDotDotName)
        return;
    BeginWaitCursor();
    if (item->nType == TREEITEM_FOLDER) {
        BeginListUpdate();
        if (key == Qt::Key_Right) {
            if (isOpen(item)) {
                // The first child is preferred, then the next row. For an open folder without
                // children on the last row the target stays -1.
                int target = -1;
                if (item->pFirstChild)
                    target = item->pFirstChild->nItem;
                else if (row + 1 < ListModel()->RowCount())
                    target = row + 1;
                SelectOnlyRow(target);
            } else {
                m_model.ExpandWithProgress(item, row, readWholeTree);
            }
        } else if (key == Qt::Key_Left) {
            if (isOpen(item)) {
                CollapseEx(item, row);
            } else if (!item->pParent) {
                // A folder at the top level has no parent to move to, so it stays selected.
                SelectOnlyRow(row);
            } else if (item->pParent->nItem >= 0) {
                // A negative nItem is no row number, so such a parent is not selected.
                SelectOnlyRow(item->pParent->nItem);
            }
        }
        EndListUpdate();
        RedrawListItem(row);
    } else if (key == Qt::Key_Left && item->pParent && item->pParent->nItem >= 0) {
        SelectOnlyRow(item->pParent->nItem);
        RedrawListItem(row);
    }
    // The selection is read again because the branches above may have moved it; the scroll follows
    // the new row, not the one the key was pressed on.
    const int selected = GetFirstSelectedRow();
    if (selected >= 0)
        scrollTo(ListModel()->index(selected, 0));
    EndWaitCursor();
}
