/*
 * Decides from a row's type and status whether it is a difference, and lets two of the counters
 * run those same predicates over the rows, so their totals agree with row-by-row tests.
 */
#include "zandrel/model/DifferenceRules.h"

#include "zandrel/model/TreeItem.h"

#include <algorithm>

bool IsDifferentFileItem(const struct_TreeItem* item)
{
    return item && item->nType == TREEITEM_FILE && item->nStatus == STATUS_FILE_DIFF;
}

bool IsAnyDiffItem(const struct_TreeItem* item, bool includeFolders)
{
    if (!item)
        return false;
    // Anything but the identical status counts, so a file status added later would too.
    if (item->nType == TREEITEM_FILE)
        return item->nStatus != STATUS_FILE_SAME;
    // A folder with any other status is not counted, even when files inside it differ.
    return includeFolders && (item->nStatus == STATUS_DIR_LEFT || item->nStatus == STATUS_DIR_RIGHT);
}

int CountDifferentFiles(const std::vector<struct_TreeItem*>& rows)
{
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), IsDifferentFileItem));
}

int CountSameFiles(const std::vector<struct_TreeItem*>& rows)
{
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const struct_TreeItem* item) {
        return item && item->nType == TREEITEM_FILE && item->nStatus == STATUS_FILE_SAME;
    }));
}

int CountAnyDiffItems(const std::vector<struct_TreeItem*>& rows, bool includeFolders)
{
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [includeFolders](const struct_TreeItem* item) {
        return IsAnyDiffItem(item, includeFolders);
    }));
}
