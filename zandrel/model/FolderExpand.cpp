// CFolderCompareModel: reading a folder record's children when it is expanded (a load reads one
// level unless the whole tree is asked for), with a progress window for big folders, and
// marking the folder open before the host inserts the children's rows.
#include "zandrel/model/FolderCompareModel.h"

#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"

#include "Common/files/FolderTree.h"
#include "Common/text/PrintfFormat.h"

using namespace foldercompare;

namespace {

// The folder a record's entries are counted in: its left folder when it has one, else its
// right; side receives which. Empty for null, a record that already has children, or none.
QString countedFolder(struct_TreeItem* item, int& side)
{
    side = 0;
    if (!item || item->pFirstChild)
        return {};
    QString folder = ItemFullPath(item, 0);
    if (folder.isEmpty())
        folder = ItemFullPath(item, side = 1);
    return folder;
}

} // namespace

qint64 CFolderCompareModel::CountFolderItems(struct_TreeItem* item, qint64& size, bool recursive)
{
    int side = 0;
    const QString folder = countedFolder(item, side);
    if (folder.isEmpty())
        return 0;
    qint64 count = 0;
    size += m_fs[side]->FolderSize(folder, count, recursive, true);
    return count;
}

qint64 CFolderCompareModel::CountFolderItemsOnly(struct_TreeItem* item, bool recursive)
{
    int side = 0;
    const QString folder = countedFolder(item, side);
    return folder.isEmpty() ? 0 : m_fs[side]->CountEntries(folder, recursive, nullptr);
}

void CFolderCompareModel::ExpandWithProgress(struct_TreeItem* item, int row, bool recursiveCount)
{
    // Only the count decides (whether a progress window shows): counted from the listing alone,
    // without the status call per entry that a size needs.
    const qint64 count = CountFolderItemsOnly(item, recursiveCount);
    // The window is made only when it shows: most folders are small, and a window costs more to
    // make than such a folder to read.
    std::unique_ptr<LoadProgressWindow> progress;
    if (count > kProgressEntryThreshold)
        progress = m_host.CreateLoadProgress(true);
    const bool shown = progress != nullptr;
    LoadProgressWindow* previousActive = m_pActiveProgress;
    if (shown) {
        m_pActiveProgress = progress.get();
        progress->Begin(2 * count, textReadingFolders());
    }
    readFolderBothSides(item, row, m_bReadWholeTree);
    if (shown) {
        progress->Hide();
        m_pActiveProgress = previousActive;
    }
}

bool CFolderCompareModel::ReadFolderBothSides(struct_TreeItem* item, bool wholeTree)
{
    return readFolderBothSides(item, item ? item->nItem : -1, wholeTree);
}

bool CFolderCompareModel::readFolderBothSides(struct_TreeItem* item, int row, bool wholeTree)
{
    if (!item || item->pFirstChild)
        return false;
    m_host.StopTimers();
    if (!m_host.PrepareFolderRead(item)) {
        m_host.RewriteRowCells(row, item);
        m_host.RestartTimers();
        return false;
    }
    const QString folders[2] = {ItemFullPath(item, 0), ItemFullPath(item, 1)};
    int counter = 0;
    bool completed = true;
    for (int side = 0; side < 2 && completed; ++side) {
        if (folders[side].isEmpty())
            continue;
        if (side == 1 && m_pActiveProgress)
            m_pActiveProgress->SetText(FormatText(textReading(), folders[side]));
        const int before = counter;
        if (!ReadFolderSide(folders[side], item, item->nIndent, side, counter, wholeTree)) {
            FreeTreeItems(item);
            completed = false;
            break;
        }
        if (counter == before) {
            item->bHasChildren[side] = false;
            item->bExpanded[side] = false;
            item->nImage[side] = ICON_CLOSE;
        }
    }
    const bool read = completed && counter > 0;
    if (read) {
        beginStatusPassProgress();
        AssignDiffStatus(folders[1].isEmpty(), item);
        if (m_pActiveProgress)
            m_pActiveProgress->SetText(textSettingGuiAttributes());
        // The rows go in before the timers run again: an auto refresh in between would find
        // records without rows.
        int last = row;
        m_host.ExpandFolderItem(item, last, wholeTree);
    } else {
        // A side found empty has lost its expander box.
        m_host.RewriteRowCells(row, item);
    }
    m_host.RestartTimers();
    return read;
}

void CFolderCompareModel::MarkFolderItemOpen(struct_TreeItem* item, bool recursive)
{
    if (!item || item->nType != TREEITEM_FOLDER)
        return;
    for (int side = 0; side < 2; ++side) {
        if (item->bHasChildren[side]) {
            item->bExpanded[side] = true;
            item->nImage[side] = ICON_OPEN;
        }
    }
    if (!recursive)
        return;
    // A sub-folder opens on the sides that hold entries, also when it has no records (every
    // entry hidden by the filter).
    for (struct_TreeItem* child = item->pFirstChild; child; child = child->pNext) {
        if (child->nType != TREEITEM_FOLDER)
            continue;
        child->bExpanded[0] = child->bExpanded[1] = false;
        MarkFolderItemOpen(child, true);
    }
}
