// CFolderCompareModel: rescan and refresh. A rescan loads both roots again; a refresh walks the
// loaded tree against the disk (new folders and files, vanished records, changed times, sizes
// and versions, folders that gained or lost entries) and runs the status pass again.
#include "zandrel/model/FolderCompareModel.h"

#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"

#include "Common/files/FileHelpers.h"
#include "Common/files/FileSystem.h"
#include "Common/files/FolderTree.h"
#include "Common/log/ProgramLog.h"
#include "platform/Paths.h"

using namespace foldercompare;

namespace {

// The folder holding a level's entries on a side, as the new-folder scan finds it: the first
// child's folder, else the parent's own full path; empty when neither is known.
QString levelFolderOfChildren(const struct_TreeItem* parent, const struct_TreeItem* first, int side)
{
    // Children carry the folder they lie in, not their own full path, so the first child's strPath
    // already is the folder to list. It can be blank for one side when that child exists only on
    // the other.
    if (first && !first->strPath[side].isEmpty())
        return first->strPath[side];
    return ItemFullPath(parent, side);
}

bool folderHasItems(FileSystem& fs, const QString& path)
{
    int error = 0;
    // The error code stops here; callers see just the yes or no answer.
    return fs.FolderHasItems(path, error);
}

} // namespace

// Answers false for an empty path, a failed Status call and a symbolic link, so a linked folder
// counts as having no entries. The new-folder scan in RescanFileList applies the same rule through
// entry.isLink.
bool CFolderCompareModel::recordFolderHasItems(int side, const QString& path) const
{
    if (path.isEmpty())
        return false;
    plat::FileStat st;
    if (!m_fs[side]->Status(path, st, false) || st.isSymlink)
        return false;
    return folderHasItems(*m_fs[side], path);
}

bool CFolderCompareModel::OnUpdateRefresh() const
{
    // One root is enough: a comparison with a single side filled can still be refreshed.
    return !rootFolder(0).isEmpty() || !rootFolder(1).isEmpty();
}

void CFolderCompareModel::OnRescanFolders()
{
    if (m_bPrinting || !OnUpdateRefresh())
        return;
    m_host.SetPathBarsRedraw(false);
    // The selection is remembered by row number, because loading builds the list anew. With
    // nothing selected, the first row is selected afterwards.
    int row = m_host.GetFirstSelectedRow();
    if (row < 0)
        row = 0;
    LoadAndFillList(rootFolder(0), rootFolder(1), false);
    m_host.SelectOnlyRow(row);
    m_host.SetPathBarsRedraw(true);
    m_host.RedrawNow();
}

// Refills the list only when Refresh2Dirs reports a change, so a run that finds nothing leaves the
// rows as they are. SemiRefresh refills in either case.
void CFolderCompareModel::AutoRefresh()
{
    if (m_bPrinting || !m_pRoot)
        return;
    LogPrintf("Entering AutoRefresh()...");
    if (OnUpdateRefresh()) {
        // Read before the tree and the list change; a value of -1 means no row was selected and
        // none is selected afterwards.
        const int row = m_host.GetFirstSelectedRow();
        if (Refresh2Dirs()) {
            LogPrintf("1 or more changes detected during auto-refresh...");
            m_host.BeginWaitCursor();
            m_host.BeginListUpdate();
            m_host.FillListFromTree(m_pRoot->pFirstChild, false);
            m_host.RedrawNow();
            if (row != -1)
                m_host.SelectOnlyRow(row);
            m_host.EndListUpdate();
            m_host.EndWaitCursor();
        } else {
            LogPrintf("No changes detected during directory re-scanning. Skipping Refreshing...");
        }
    }
    LogPrintf("Leaving AutoRefresh()...");
}

void CFolderCompareModel::SemiRefresh()
{
    if (m_bPrinting || !m_pRoot)
        return;
    LogPrintf("Entering SemiRefresh()...");
    const int row = m_host.GetFirstSelectedRow();
    Refresh2Dirs();
    m_host.BeginWaitCursor();
    m_host.FillListFromTree(m_pRoot->pFirstChild, false);
    m_host.RedrawNow();
    m_host.SelectOnlyRow(row);
    m_host.EndWaitCursor();
    LogPrintf("Leaving SemiRefresh()...");
}

// Returns true when the list no longer matches the tree and has to be filled again; the filling is
// left to the caller. The code below uses m_pRoot without testing it, so callers do that first, as
// AutoRefresh and SemiRefresh do.
bool CFolderCompareModel::Refresh2Dirs()
{
    if (m_bPrinting)
        return false;
    LogPrintf("Entering Refresh2Dirs()...");
    m_host.BeginWaitCursor();
    m_host.BeginListUpdate();
    bool changed = false;
    // Emptied here and again after the status pass, so nothing collected in one refresh carries
    // over into the next.
    m_deletedRows.clear();
    m_timeTexts.Clear();
    m_sizeTexts.Clear();
    RescanFileList(m_pRoot, changed);
    m_host.EndListUpdate();

    if (RootFolders* folders = roots()) {
        for (int side = 0; side < 2; ++side) {
            QString& root = folders->m_strFiles[side];
            // PathType 0 drops the root of that side. As root is a reference, clearing it changes
            // the model's own folder and not a copy.
            if (root.isEmpty() || m_fs[side]->PathType(root) == 0)
                continue;
            root.clear();
            // The ".." record is the first child, and levelFolderOfChildren takes a level's folder
            // from the first child. Its path therefore has to go together with the root, or the
            // next refresh would still list the old folder.
            struct_TreeItem* dotDot = m_pRoot->pFirstChild;
            if (dotDot && dotDot->strName == kDotDot)
                dotDot->strPath[side].clear();
            // Side 0 writes to pane 1 and side 1 to pane 2.
            m_host.SetStatusPaneText(side + 1, QString());
            changed = true;
        }
    }

    // The status pass may drop records the list still shows, or change their images: then the
    // list must be filled again, so it counts as a change.
    m_bStatusPassChanged = false;
    int counter = 0;
    // Runs after the walk and the root check, so that it judges records whose sides are already up
    // to date.
    AssignIndentAndStatus(m_pRoot, 1, counter);
    changed = changed || m_bStatusPassChanged;
    m_deletedRows.clear();

    LogPrintf("Leaving Refresh2Dirs()...");
    m_host.EndWaitCursor();
    return changed;
}

// Handles one level in a fixed order: new folders of both sides, then the existing folders with
// recursion into those that have children, then the files. A level without any records on entry is
// skipped, so a refresh does not load folders that were not loaded before.
void CFolderCompareModel::RescanFileList(struct_TreeItem* parent, bool& changed)
{
    if (m_bPrinting || !parent)
        return;
    LogPrintf("Entering RescanFileList()...");
    if (!parent->pFirstChild)
        return;

    // New folders of this level, side by side.
    for (int side = 0; side < 2; ++side) {
        const QString folder = levelFolderOfChildren(parent, parent->pFirstChild, side);
        if (folder.isEmpty())
            continue;
        std::vector<FolderEntry> entries;
        // The second argument is true just for the top level, whose parent record has no parent
        // itself.
        m_fs[side]->ListFolder(folder, !parent->pParent, entries, nullptr);
        for (const FolderEntry& entry : entries) {
            if (!entry.isFolder || IsUndoBackupFileName(entry.name))
                continue;
            const QString fullPath = plat::joinPath(folder, entry.name);
            // The lookup goes by full path, so a folder of the same name known only on the other
            // side does not count as found. It goes on to InsertTreeItem.
            if (FindSiblingFolderByPath(fullPath, parent->pFirstChild))
                continue;
            changed = true;
            struct_TreeItem* item = newFolderRecord(folder, entry.name, side, -1);
            item->bHasChildren[side] = !entry.isLink && folderHasItems(*m_fs[side], fullPath);
            item->bExpanded[side] = false;
            struct_TreeItem* standing = InsertTreeItem(item, parent);
            // InsertTreeItem may hand back a record already in the tree. Example: "src" is
            // expanded on the left and now appears on the right. The right side is expanded as
            // well, and the level below is rescanned at once so that its right-hand entries get
            // in.
            if (standing->bExpanded[1 - side]) {
                standing->bExpanded[side] = true;
                RescanFileList(standing, changed);
            }
        }
    }

    // Existing children in sibling order.
    bool sawFile = false;
    // Read again here, since the insertions above may have put a new record in front.
    struct_TreeItem* child = parent->pFirstChild;
    while (child) {
        // Taken before the check, because the record may be removed below and its pNext could then
        // no longer be read.
        struct_TreeItem* next = child->pNext;
        if (CheckFolderItemExists(child, changed)) {
            changed = true;
            RemoveFolderItemAndRows(child, child->nItem);
            child = next;
            continue;
        }
        if (child->pFirstChild) {
            RescanFileList(child, changed);
        } else if (child->nType == TREEITEM_FILE) {
            // Files follow the folders: this is the first file of the level.
            sawFile = true;
            // The two calls cover all files of the level, the first by listing the folders and the
            // second by walking the remaining siblings, which is why the loop ends here.
            RescanFilesOfFolder(child, changed);
            checkFileRecords(child, changed);
            break;
        }
        child = next;
    }
    if (!sawFile) {
        // Also a level whose records all vanished is looked at, so that files that appeared in
        // it meanwhile are not missed.
        rescanFilesOfLevel(parent, parent->pFirstChild, changed);
    }
    LogPrintf("Leaving RescanFileList()...");
}

void CFolderCompareModel::checkFileRecords(struct_TreeItem* first, bool& changed)
{
    struct_TreeItem* item = first;
    while (item) {
        struct_TreeItem* next = item->pNext;
        if (item->nType != TREEITEM_FILE) {
            item = next;
            continue;
        }
        const bool has[2] = {ItemHasSide(item, 0), ItemHasSide(item, 1)};
        // A side the record does not have counts as not existing, and the disk is not asked for
        // it.
        const bool exists[2] = {has[0] && m_fs[0]->Exists(ItemFullPath(item, 0)),
                                has[1] && m_fs[1]->Exists(ItemFullPath(item, 1))};
        if (!exists[0] && !exists[1]) {
            RemoveItemAndRow(item, item->nItem);
            changed = true;
        } else if (has[0] && has[1] && (!exists[0] || !exists[1])) {
            // Example: both sides were present and only the right file is left, so exists is
            // {false, true} and gone is 0. The record stays, with its left path, version, time and
            // size blanked.
            const int gone = exists[0] ? 1 : 0;
            item->strPath[gone].clear();
            SetItemVersion(item, gone, QString());
            item->strTime[gone].clear();
            item->strSize[gone].clear();
            item->nSize[gone] = 0;
            changed = true;
            struct_TreeItem* parent = item->pParent;
            // The lost file may have been the last entry of its folder on that side; an empty
            // folder must not stay expanded. The top level is left out, as its parent record has
            // no parent.
            if (parent && parent->pParent && !recordFolderHasItems(gone, ItemFullPath(parent, gone)))
                parent->bExpanded[gone] = false;
        }
        item = next;
    }
}

// Returns true when the folder is gone from each side the record had; the caller then removes it
// with its rows. Otherwise the record stays, and a side that vanished is cleared here. Files and
// ".." are never reported as gone.
bool CFolderCompareModel::CheckFolderItemExists(struct_TreeItem* item, bool& changed)
{
    if (item->nType == TREEITEM_FILE || item->strName == kDotDot)
        return false;
    const bool has[2] = {ItemHasSide(item, 0), ItemHasSide(item, 1)};
    if (has[0] != has[1]) {
        const int side = has[0] ? 0 : 1;
        if (!m_fs[side]->Exists(ItemFullPath(item, side))) {
            changed = true;
            return true;
        }
        if (UpdateFolderHasChildren(item, side))
            changed = true;
        return false;
    }
    if (!has[0])
        return false;   // a record with no side left is the status pass's to judge
    const bool exists[2] = {m_fs[0]->Exists(ItemFullPath(item, 0)), m_fs[1]->Exists(ItemFullPath(item, 1))};
    if (!exists[0] && !exists[1]) {
        changed = true;
        return true;
    }
    if (!exists[0] || !exists[1]) {
        const int gone = exists[0] ? 1 : 0;
        item->strPath[gone].clear();
        item->bHasChildren[gone] = false;
        // Collapsed before the call below. If the remaining side has gained entries,
        // UpdateFolderHasChildren copies this flag to it, so it ends up collapsed too.
        item->bExpanded[gone] = false;
        changed = true;
        UpdateFolderHasChildren(item, 1 - gone);
        return false;
    }
    // Any side value other than 0 or 1 means both sides.
    if (UpdateFolderHasChildren(item, 2))
        changed = true;
    return false;
}

// Brings bHasChildren in line with the disk and adjusts the expanded state to it. Returns true
// only if a flag flipped; a folder that merely swapped one entry for another reports no change.
bool CFolderCompareModel::UpdateFolderHasChildren(struct_TreeItem* item, int side)
{
    if (!item || item->nType != TREEITEM_FOLDER || item->strName == kDotDot)
        return false;
    if (side == 0 || side == 1) {
        const bool now = recordFolderHasItems(side, ItemFullPath(item, side));
        if (now == item->bHasChildren[side])
            return false;
        item->bHasChildren[side] = now;
        if (now) {
            // A side that gained entries follows the other one, so both halves of the row open and
            // close together.
            item->bExpanded[side] = item->bExpanded[1 - side];
        } else {
            item->bExpanded[side] = false;
            item->nImage[side] = ICON_CLOSE;
        }
        return true;
    }
    // Both sides: 0 unchanged, 1 gained, -1 lost.
    int delta[2];
    for (int s = 0; s < 2; ++s) {
        const bool now = recordFolderHasItems(s, ItemFullPath(item, s));
        // Must be worked out before the flag is overwritten. Example: the flag was true and the
        // folder is now empty, which gives -1.
        delta[s] = now == item->bHasChildren[s] ? 0 : (now ? 1 : -1);
        item->bHasChildren[s] = now;
    }
    const int left = delta[0], right = delta[1];
    if (left == 0 && right == 0)
        return false;
    if (left == 0) {
        if (right < 0)
            item->bExpanded[1] = false;
        else
            item->bExpanded[1] = item->bExpanded[0];
    } else if (left > 0) {
        if (right > 0) {
            // Neither side had entries before, so there is no expanded state to take over.
            item->bExpanded[0] = item->bExpanded[1] = false;
        } else {
            item->bExpanded[0] = item->bExpanded[1];
        }
    } else {
        if (right == 0)
            item->bExpanded[0] = false;
        else if (right < 0)
            item->bExpanded[0] = item->bExpanded[1] = false;
        else
            item->bExpanded[1] = item->bExpanded[0];
    }
    return true;
}

// Sets the flags without reporting a change and, unlike UpdateFolderHasChildren, never expands a
// side. It swaps the icon only where the open one is showing, so other images are kept.
void CFolderCompareModel::UpdateHasChildren(struct_TreeItem* item)
{
    if (!item || item->strName.isEmpty())
        return;
    for (int side = 0; side < 2; ++side) {
        item->bHasChildren[side] = recordFolderHasItems(side, ItemFullPath(item, side));
        if (!item->bHasChildren[side]) {
            item->bExpanded[side] = false;
            if (item->nImage[side] == ICON_OPEN)
                item->nImage[side] = ICON_CLOSE;
        }
    }
}

void CFolderCompareModel::RescanFilesOfFolder(struct_TreeItem* first, bool& changed)
{
    if (first)
        rescanFilesOfLevel(first->pParent, first, changed);
}

// Lists the level's folder on each side, updates the records of files already known and inserts
// the others. A null child is allowed: the folder then comes from the level record or, at the top,
// from the root.
void CFolderCompareModel::rescanFilesOfLevel(struct_TreeItem* level, struct_TreeItem* child, bool& changed)
{
    if (!level)
        return;
    for (int side = 0; side < 2; ++side) {
        const QString root = rootFolder(side);
        if (root.isEmpty())
            continue;
        QString folder = child ? child->strPath[side] : QString();
        if (folder.isEmpty()) {
            if (!ItemHasSide(level, 0) && !ItemHasSide(level, 1)) {
                if (level->pParent)
                    continue;
                folder = root;   // the top level of that side is its root
            } else if (!ItemHasSide(level, side)) {
                // The level's folder does not exist on this side, so there is nothing to list.
                continue;
            } else {
                folder = ItemFullPath(level, side);
            }
        }
        std::vector<FolderEntry> entries;
        m_fs[side]->ListFolder(folder, !level->pParent, entries, nullptr);
        LeaveOutOwnTemporaryFiles(*m_fs[side], folder, entries);
        for (const FolderEntry& entry : entries) {
            if (entry.isFolder || IsUndoBackupFileName(entry.name))
                continue;
            const QString timeText = m_timeTexts.Text(entry.modified);
            const QString size = m_sizeTexts.Text(entry.size);
            struct_TreeItem* item = FindChildItem(level, TREEITEM_FILE, entry.name);
            // The name alone is not enough. Example: "a.txt" is known only on the left and the
            // right folder now lists it; neither strPath equals the right folder, so it is treated
            // as a new file below.
            if (item && item->strPath[0] != folder && item->strPath[1] != folder)
                item = nullptr;
            if (item) {
                item->bListedRegular[side] = entry.isRegular;
                if (ItemIsLink(item, side) != entry.isLink) {
                    SetItemLink(item, side, entry.isLink);
                    changed = true;
                }
                // The displayed texts are compared, so a difference that does not show in the text
                // is not counted as a change.
                if (item->strTime[side].compare(timeText, Qt::CaseInsensitive) != 0) {
                    item->strTime[side] = timeText;
                    changed = true;
                }
                if (item->strSize[side].compare(size, Qt::CaseInsensitive) != 0) {
                    item->strSize[side] = size;
                    item->nSize[side] = static_cast<quint64>(entry.size);
                    changed = true;
                }
                // A version put off stays so: it is read when it is needed.
                if (m_nShowVersion == 1 && !ItemVersionDeferred(item, side)) {
                    const QString version = readVersion(side, plat::joinPath(folder, entry.name));
                    // A version that was skipped earlier is stored even if the text read now is
                    // the same, since the record was not up to date until this read.
                    if (ItemVersionSkipped(item, side) || version != ItemVersion(item, side)) {
                        SetItemVersion(item, side, version);
                        changed = true;
                    }
                }
                continue;
            }
            // A refresh lists no more than a load would: the extension filter holds here too.
            if (!PassesExtensionFilter(m_filter, entry.name))
                continue;
            changed = true;
            InsertTreeItem(newFileRecord(folder, entry, side, -1), level);
        }
    }
}
