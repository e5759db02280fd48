// CFolderCompareModel: keeping the host's rows in step with the tree while records are removed.
// During a refresh rows are deleted by the numbers the records had when the list was filled;
// m_deletedRows turns such a number into the row the record shows now.
#include "zandrel/model/FolderCompareModel.h"

#include "zandrel/model/TreeItem.h"

#include <algorithm>

namespace {

// Every record below item in tree order that has a list row.
void collectShownDescendants(const struct_TreeItem* item, std::vector<struct_TreeItem*>& out)
{
    for (struct_TreeItem* child = item->pFirstChild; child; child = child->pNext) {
        if (child->nItem >= 0)
            out.push_back(child);
        collectShownDescendants(child, out);
    }
}

} // namespace

int CFolderCompareModel::currentRow(int numberedRow) const
{
    const auto above = std::lower_bound(m_deletedRows.begin(), m_deletedRows.end(), numberedRow);
    return numberedRow - static_cast<int>(above - m_deletedRows.begin());
}

void CFolderCompareModel::deleteRow(int numberedRow, const struct_TreeItem* item)
{
    if (numberedRow < 0)
        return;   // a record added since the list was filled has no row
    m_host.DeleteListRow(currentRow(numberedRow), item);
    m_deletedRows.insert(std::upper_bound(m_deletedRows.begin(), m_deletedRows.end(), numberedRow), numberedRow);
}

void CFolderCompareModel::deleteListItem(struct_TreeItem* item, int row)
{
    deleteRow(row, item);
    DeleteTreeItem(item);
}

void CFolderCompareModel::RemoveFolderItemAndRows(struct_TreeItem* item, int row)
{
    // Collapse first: the rows of the shown descendants go, then the child records.
    std::vector<struct_TreeItem*> shown;
    collectShownDescendants(item, shown);
    for (struct_TreeItem* descendant : shown)
        deleteRow(descendant->nItem, descendant);
    FreeTreeItems(item);
    for (int side = 0; side < 2; ++side) {
        item->bExpanded[side] = false;
        if (item->nImage[side] == ICON_OPEN)
            item->nImage[side] = ICON_CLOSE;
    }
    RemoveItemAndRow(item, row);
}

void CFolderCompareModel::RemoveItemAndRow(struct_TreeItem* item, int row)
{
    struct_TreeItem* parent = item->pParent;
    deleteListItem(item, row);
    UpdateHasChildren(parent);
    RebuildListIfEmpty(row);
}

void CFolderCompareModel::RebuildListIfEmpty(int row)
{
    if (!m_host.ListHasRows()) {
        std::vector<struct_TreeItem*> rows;
        CollectTreeRows(m_pRoot->pFirstChild, rows);
        int target = row < 0 ? 0 : row;
        if (!rows.empty() && target >= static_cast<int>(rows.size()))
            target = static_cast<int>(rows.size()) - 1;
        m_host.ClearListAndColumns();
        m_host.FillListFromTree(m_pRoot->pFirstChild, true);
        // The list now shows the tree as it is numbered: no deleted rows lie above any record.
        m_deletedRows.clear();
        m_host.SelectOnlyRow(target);
        m_host.RedrawNow();
        row = target;
    }
    if (m_host.GetFirstSelectedRow() < 0)
        m_host.SelectOnlyRow(row);
}

void CFolderCompareModel::RemoveSideFromSubtree(struct_TreeItem* folder, int side)
{
    if (!folder)
        return;
    const int other = 1 - side;
    const bool hadChildren = folder->pFirstChild != nullptr;
    struct_TreeItem* child = folder->pLastChild;
    while (child) {
        struct_TreeItem* previous = child->pPrev;
        if (child->nType == TREEITEM_FOLDER)
            RemoveSideFromSubtree(child, side);
        child->strPath[side].clear();
        if (child->nType == TREEITEM_FILE) {
            SetItemVersion(child, side, QString());
            child->strTime[side].clear();
            child->strSize[side].clear();
            child->nSize[side] = 0;
            child->nImage[side] = ICON_BLANK_FILE;
            if (ItemHasSide(child, other)) {
                child->nStatus = other == 0 ? STATUS_FILE_LEFT : STATUS_FILE_RIGHT;
                child->nImage[other] = other == 0 ? ICON_1ST : ICON_2ND;
                m_host.RewriteRowCells(child->nItem, child);
            }
        } else {
            child->nImage[side] = ICON_BLANK_DIR;
            child->bExpanded[side] = false;
            child->bHasChildren[side] = false;
            SetItemReadError(child, side, 0);
            if (ItemHasSide(child, other)) {
                child->nStatus = other == 0 ? STATUS_DIR_LEFT : STATUS_DIR_RIGHT;
                m_host.RewriteRowCells(child->nItem, child);
            }
        }
        if (!ItemHasSide(child, other)) {
            if (child->nItem >= 0)
                m_host.DeleteListRow(child->nItem, child);
            DeleteTreeItem(child);
        }
        child = previous;
    }
    if (hadChildren && !folder->pFirstChild) {
        for (int s = 0; s < 2; ++s) {
            folder->bExpanded[s] = false;
            folder->bHasChildren[s] = false;
            if (folder->nImage[s] == ICON_OPEN)
                folder->nImage[s] = ICON_CLOSE;
        }
    }
}
