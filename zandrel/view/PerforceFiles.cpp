/*
 * Filters the rows by side and builds their paths; order and duplicates of rows are kept.
 */
#include "zandrel/view/PerforceFiles.h"

#include "zandrel/model/TreeItem.h"

QStringList PerforceFiles(const std::vector<const struct_TreeItem*>& rows, int side)
{
    QStringList files;
    for (const struct_TreeItem* item : rows) {
        if (ItemHasSide(item, side))
            files.append(ItemFullPath(item, side));
    }
    return files;
}
