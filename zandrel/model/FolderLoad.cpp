// CFolderCompareModel: loading two root folders. Each side is listed, sorted into display order
// and merged into the item tree; then the status pass runs over what was read. A progress
// window shows for big loads and its Cancel stops the read.
#include "zandrel/model/FolderCompareModel.h"

#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"

#include "Common/files/FolderTree.h"
#include "Common/text/PrintfFormat.h"
#include "platform/Paths.h"

#include <algorithm>

using namespace foldercompare;

namespace {

// Puts a listing into display order, so that its records are mostly appended to their parent.
void sortListing(std::vector<FolderEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return CompareTreeItemOrder(a.isFolder ? TREEITEM_FOLDER : TREEITEM_FILE, a.name,
                                    b.isFolder ? TREEITEM_FOLDER : TREEITEM_FILE, b.name) < 0;
    });
}

} // namespace

bool CFolderCompareModel::LoadAndFillList(const QString& left, const QString& right, bool cancelAllowed)
{
    m_host.BeginWaitCursor();
    m_host.BeginListUpdate();
    m_host.ClearListAndColumns();
    FreeTreeItems(m_pRoot);
    m_deletedRows.clear();
    const bool loaded = LoadTwoFolders(left, right, m_pRoot, 0, cancelAllowed);
    if (loaded) {
        m_host.FillListFromTree(m_pRoot->pFirstChild, true);
        m_host.SetStatusPaneText(1, left);
        m_host.SetStatusPaneText(2, right);
    }
    m_host.EndListUpdate();
    m_host.EndWaitCursor();
    return loaded;
}

bool CFolderCompareModel::LoadTwoFolders(const QString& left, const QString& right, struct_TreeItem* root, int indent,
                                         bool cancelAllowed)
{
    m_bEscapePending = false;
    if (left.isEmpty() || !roots())
        return false;
    m_host.StopTimers();
    m_timeTexts.Clear();

    // Whether to show progress is decided as the count of the first root's entries and the
    // size of its files would decide it; the size is only needed while the count is small.
    const qint64 count = CountFolderEntries(left, m_bReadWholeTree);
    bool showProgress = count > kProgressEntryThreshold;
    if (!showProgress) {
        qint64 counted = 0;
        showProgress = GetFolderSize(left, counted, m_bReadWholeTree, true) > kProgressSizeThreshold;
    }
    // The window exists for every load but shows, and is stepped, only above the thresholds.
    std::unique_ptr<LoadProgressWindow> progress = m_host.CreateLoadProgress(cancelAllowed);
    ProgressSink* previous = g_pProgressWnd;
    LoadProgressWindow* previousActive = m_pActiveProgress;
    g_pProgressWnd = nullptr;
    if (progress && showProgress) {
        g_pProgressWnd = m_pActiveProgress = progress.get();
        progress->Begin(2 * count, FormatText(textReading(), left));
    }

    bool completed = true;
    int counter = 0;
    if (!ReadFolderSide(left, root, indent, 0, counter, m_bReadWholeTree)) {
        completed = false;
    } else if (!right.isEmpty()) {
        if (g_pProgressWnd)
            g_pProgressWnd->SetText(FormatText(textReading(), right));
        completed = ReadFolderSide(right, root, indent, 1, counter, m_bReadWholeTree);
    }
    if (completed) {
        beginStatusPassProgress();
        AssignDiffStatus(right.isEmpty(), root);
    } else {
        FreeTreeItems(root);
    }

    if (progress && g_pProgressWnd == progress.get())
        progress->Hide();
    g_pProgressWnd = previous;
    m_pActiveProgress = previousActive;
    m_host.RestartTimers();
    return completed;
}

struct_TreeItem* CFolderCompareModel::newFolderRecord(const QString& folder, const QString& name, int side, int indent)
{
    struct_TreeItem* item = NewTreeItem();
    item->nType = TREEITEM_FOLDER;
    item->nStatus = side;   // only on the left (0) or only on the right (1)
    item->nIndent = indent;
    item->strPath[side] = folder;
    item->strName = name;
    return item;
}

QString CFolderCompareModel::readVersion(const QString& path)
{
    return m_pSource->FileVersionText(path, m_bProductVersion);
}

struct_TreeItem* CFolderCompareModel::newFileRecord(const QString& folder, const FolderEntry& entry, int side, int indent)
{
    struct_TreeItem* item = NewTreeItem();
    item->nType = TREEITEM_FILE;
    item->nStatus = side == 0 ? STATUS_FILE_LEFT : STATUS_FILE_RIGHT;
    item->nIndent = indent;
    item->strPath[side] = folder;
    item->strTime[side] = m_timeTexts.Text(entry.modified);
    if (m_nShowVersion == 1)
        item->strVersion[side] = readVersion(plat::joinPath(folder, entry.name));
    else
        item->strVersion[side] = m_strVersionPlaceholder;
    item->strName = entry.name;
    item->nSize[side] = static_cast<quint64>(entry.size);
    item->strSize[side] = sizeText(entry.size);
    return item;
}

bool CFolderCompareModel::ReadFolderSide(const QString& folder, struct_TreeItem* parent, int indent, int side,
                                         int& counter, bool wholeTree)
{
    if (folder.isEmpty())
        return false;
    // Only a root may be reached through a link; a folder below it is never descended that way.
    const bool atTop = !parent->pParent;
    std::vector<FolderEntry> entries;
    bool sawDotDot = false;
    ListFolderEntries(folder, atTop, entries, &sawDotDot);
    sortListing(entries);
    // The top level starts with the ".." record of a listing that holds ".." (every folder
    // that can be listed; one that cannot has no entries at all).
    return readListedFolder(folder, entries, parent, indent, side, counter, wholeTree, atTop && sawDotDot);
}

bool CFolderCompareModel::readListedFolder(const QString& folder, const std::vector<FolderEntry>& entries,
                                           struct_TreeItem* parent, int indent, int side, int& counter,
                                           bool wholeTree, bool dotDot)
{
    const bool progress = g_pProgressWnd != nullptr;
    const QString stepPrefix = progress ? textProcessing() + u'\n' : QString();

    if (dotDot)
        InsertTreeItem(newFolderRecord(folder, kDotDot, side, indent), parent);

    for (const FolderEntry& entry : entries) {
        if (progress)
            stepProgress(stepPrefix + entry.name);
        if (IsUndoBackupName(entry.name)) {
            // an undo backup, never listed
        } else if (entry.isFolder) {
            ++counter;
            struct_TreeItem* item = newFolderRecord(folder, entry.name, side, indent + 1);
            const QString subFolder = plat::joinPath(folder, entry.name);
            std::vector<FolderEntry> subEntries;
            bool hasItems = false;
            if (entry.isLink) {
                hasItems = false;   // listed, never descended
            } else if (wholeTree) {
                ListFolderEntries(subFolder, false, subEntries);
                hasItems = ListingHasItems(subEntries);
            } else {
                hasItems = FolderHasItemsQuick(subFolder);
            }
            item->bHasChildren[side] = hasItems;
            item->bExpanded[side] = hasItems && wholeTree;
            struct_TreeItem* standing = InsertTreeItem(item, parent);
            if (standing->bHasChildren[side] && wholeTree && !entry.isLink) {
                sortListing(subEntries);
                readListedFolder(subFolder, subEntries, standing, indent + 1, side, counter, wholeTree, false);
            }
        } else if (PassesExtensionFilter(m_filter, entry.name)) {
            ++counter;
            InsertTreeItem(newFileRecord(folder, entry, side, indent + 1), parent);
        }
        if (isProgressCancelled())
            break;
    }
    return !isProgressCancelled();
}
