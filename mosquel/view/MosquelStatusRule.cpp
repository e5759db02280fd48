/*
 * Judges a pair present on both sides from its listed versions and size texts, and picks the icon
 * that goes with the result.
 */
#include "mosquel/view/MosquelStatusRule.h"

#include "mosquel/view/MosquelSideFileSystem.h"
#include "zandrel/model/TreeItem.h"

int MosquelFileStatusByListing(const struct_TreeItem* item)
{
    // Tested first, since a local version text other than "UNKNOWN" would otherwise make the pair
    // different even at equal sizes.
    if (ItemVersion(item, 1) == kUnknownVersion) {
        // Only a placeholder stands for the remote file: its size is all there is to compare.
        return item->strSize[0] != item->strSize[1] ? STATUS_FILE_DIFF : STATUS_FILE_UNCOMPARED;
    }
    if (ItemVersion(item, 0) != ItemVersion(item, 1) || item->strSize[0] != item->strSize[1])
        return STATUS_FILE_DIFF;
    return -1;
}

bool MosquelVersionCounts(const struct_TreeItem* item, int side)
{
    // Side 1 counts in every case, as its version is what reveals a placeholder.
    return side != 0 || ItemVersion(item, 1) != kUnknownVersion;
}

QString MosquelItemImageRule(struct_TreeItem* item, int side)
{
    if (item->nType == TREEITEM_FILE && item->nStatus == STATUS_FILE_UNCOMPARED) {
        item->nImage[0] = item->nImage[1] = ICON_UNKNOWN_FILE;
        return item->strName;
    }
    return ApplyItemImageRule(item, side);
}
