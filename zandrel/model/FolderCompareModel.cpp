#include "zandrel/model/FolderCompareModel.h"

#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"

#include "Common/files/FileHelpers.h"
#include "Common/text/FileTextFormat.h"
#include "Common/files/FolderTree.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/StringTable.h"
#include "platform/Paths.h"
#include "platform/Registry.h"

#include <algorithm>

namespace {

// Numbered texts of the load, with the wording used when the table lacks them.
QString textProcessing() { return LoadResString(9031, QStringLiteral("Processing")); }
QString textSkipped() { return LoadResString(9032, QStringLiteral("skipped")); }
QString textAssigningDiff() { return LoadResString(9033, QStringLiteral("Assigning Diff status for\n%s")); }
QString textReading() { return LoadResString(9034, QStringLiteral("Reading %s...")); }
QString textSettingStatus() { return LoadResString(9035, QStringLiteral("Setting Diff status and indent values...")); }
QString textAssigningIndent() { return LoadResString(9048, QStringLiteral("Assigning indent for\n%s")); }
QString textReadingFolders() { return LoadResString(185, QStringLiteral("Reading folder(s)...")); }
QString textSettingGuiAttributes() { return LoadResString(254, QStringLiteral("Setting GUI attributes...")); }

// A progress window is shown for loads above these.
constexpr qint64 kProgressEntryThreshold = 100;
constexpr qint64 kProgressSizeThreshold = 30000000;

const QString kDotDot = QStringLiteral("..");

int readProfileInt(const QString& programKey, const QString& name, int defaultValue)
{
    plat::RegValue value;
    const QString key = QStringLiteral("Software\\Varrick\\") + programKey + QStringLiteral("\\Settings");
    if (plat::Registry::queryValue(plat::RegRoot::CurrentUser, key, name, value) != plat::RegOk)
        return defaultValue;
    if (value.type == plat::RegType::DWord || value.type == plat::RegType::QWord)
        return static_cast<int>(static_cast<qint32>(value.number));
    bool ok = false;
    const int number = value.text.trimmed().toInt(&ok);
    return ok ? number : defaultValue;
}

QString sizeText(qint64 size)
{
    return GroupedCountText(size);
}

// Every record below item in tree order that has a list row.
void collectShownDescendants(const struct_TreeItem* item, std::vector<struct_TreeItem*>& out)
{
    for (struct_TreeItem* child = item->pFirstChild; child; child = child->pNext) {
        if (child->nItem >= 0)
            out.push_back(child);
        collectShownDescendants(child, out);
    }
}

// The folder holding a level's entries on a side, as the new-folder scan finds it: the first
// child's folder, else the parent's own full path; empty when neither is known.
QString levelFolderOfChildren(const struct_TreeItem* parent, const struct_TreeItem* first, int side)
{
    if (first && !first->strPath[side].isEmpty())
        return first->strPath[side];
    return ItemFullPath(parent, side);
}

// Puts a listing into display order, so that its records are mostly appended to their parent.
void sortListing(std::vector<FolderEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return CompareTreeItemOrder(a.isFolder ? TREEITEM_FOLDER : TREEITEM_FILE, a.name,
                                    b.isFolder ? TREEITEM_FOLDER : TREEITEM_FILE, b.name) < 0;
    });
}

// FolderHasItems of a record's folder: a folder below the roots is never looked into through a
// link.
bool recordFolderHasItems(const QString& path)
{
    if (path.isEmpty())
        return false;
    plat::FileStat st;
    if (!plat::statPath(path, st, false) || st.isSymlink)
        return false;
    return FolderHasItemsQuick(path);
}

} // namespace

CFolderCompareModel::CFolderCompareModel(CFolderCompareHost& host, const DisplayFilter& filter)
    : m_pRoot(NewTreeItem()), m_host(host), m_filter(filter), m_pSource(&DefaultCompareFileSource()),
      m_strVersionPlaceholder(textSkipped())
{
}

CFolderCompareModel::~CFolderCompareModel()
{
    delete m_pRoot;
}

void CFolderCompareModel::LoadCompareSettings(const QString& programKey)
{
    m_nShowVersion = readProfileInt(programKey, QStringLiteral("FileVersion"), 0);
    m_bProductVersion = readProfileInt(programKey, QStringLiteral("DisplayProductVer"), 0) != 0;
    m_nCompareTimestamp = readProfileInt(programKey, QStringLiteral("CompareTimestamp"), 0);
    m_nShowSize = readProfileInt(programKey, QStringLiteral("FileSize"), 1);
    m_nCrcMode = readProfileInt(programKey, QStringLiteral("CRC32"), 2);
    m_nCrcSkipIfBig = readProfileInt(programKey, QStringLiteral("CRC32SkipIfBig"), 1);
    const int megabytes = readProfileInt(programKey, QStringLiteral("CRC32SizeToSkipMBytes"), 1);
    m_nCrcSkipSize = static_cast<quint64>(static_cast<quint32>(megabytes)) * 1048576ULL;
}

void CFolderCompareModel::SetCompareFileSource(CompareFileSource* source)
{
    m_pSource = source ? source : &DefaultCompareFileSource();
    m_checksums.Clear();
}

QString CFolderCompareModel::rootFolder(int side) const
{
    const RootFolders* folders = roots();
    return folders ? folders->m_strFiles[side] : QString();
}

// ---- Progress ------------------------------------------------------------------------------

bool CFolderCompareModel::isProgressCancelled() const
{
    return g_pProgressWnd && g_pProgressWnd->IsCancelled();
}

void CFolderCompareModel::stepProgress(const QString& text)
{
    if (g_pProgressWnd)
        g_pProgressWnd->StepIt(text);
}

void CFolderCompareModel::beginStatusPassProgress()
{
    if (!g_pProgressWnd)
        return;
    g_pProgressWnd->SetText(textSettingStatus());
    // Nothing checks for Cancel from here on: a button that does nothing is switched off.
    if (m_pActiveProgress && g_pProgressWnd == m_pActiveProgress)
        m_pActiveProgress->EnableCancel(false);
}

// ---- Loading -------------------------------------------------------------------------------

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

void CFolderCompareModel::AssignDiffStatus(bool noRightRoot, struct_TreeItem* start)
{
    if (!start)
        return;
    if (noRightRoot && !m_filter.m_bFilterOn) {
        for (struct_TreeItem* item = start->pFirstChild; item; item = item->pNext) {
            if (g_pProgressWnd)
                stepProgress(FormatText(textAssigningDiff(), item->strName));
            item->nStatus = item->nType == TREEITEM_FILE ? STATUS_FILE_LEFT : STATUS_DIR_LEFT;
        }
        return;
    }
    int counter = start->nItem + 1;
    int depth = start->nIndent + 1;
    if (!start->pParent) {
        if (!start->pFirstChild)
            return;
        counter = 0;
        depth = start->pFirstChild->nIndent + 1;
    }
    AssignIndentAndStatus(start, depth, counter);
    struct_TreeItem* top = start;
    while (top->pParent)
        top = top->pParent;
    NumberTreeFromRoot(top);
}

void CFolderCompareModel::AssignIndentAndStatus(struct_TreeItem* parent, int depth, int& counter)
{
    const QString format = g_pProgressWnd ? textAssigningIndent() : QString();
    struct_TreeItem* child = parent->pFirstChild;
    while (child) {
        if (g_pProgressWnd)
            stepProgress(FormatText(format, child->strName));
        const int oldIndent = child->nIndent;
        const int oldStatus = child->nStatus;
        child->nIndent = child->strName == kDotDot ? 0 : depth;
        child->nItem = counter;
        SetItemStatus(child);
        if (child->nIndent != oldIndent || child->nStatus != oldStatus)
            m_bStatusPassChanged = true;
        if (!PassesStatusFilter(m_filter, child)) {
            child = DeleteTreeItem(child);
            m_bStatusPassChanged = true;
            continue;
        }
        ++counter;
        if (child->pFirstChild)
            AssignIndentAndStatus(child, depth + 1, counter);
        child = child->pNext;
    }
}

bool CFolderCompareModel::checksumsDiffer(const struct_TreeItem* item)
{
    const bool firstBlocks = m_nCrcMode == 2;
    quint32 crc[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        const QString path = ItemFullPath(item, side);
        const int error = m_checksums.Compute(*m_pSource, path, firstBlocks, crc[side]);
        if (error != 0) {
            // A pair whose content could not be read whole is shown as different: calling it
            // identical would hide a file that may well differ.
            LogError(error, "CRC32 of [%s] could not be computed", path);
            return true;
        }
    }
    return crc[0] != crc[1];
}

void CFolderCompareModel::SetItemStatus(struct_TreeItem* item)
{
    if (item->nType == TREEITEM_FOLDER) {
        if (item->strPath[0].isEmpty())
            item->nStatus = STATUS_DIR_RIGHT;
        else
            item->nStatus = item->strPath[1].isEmpty() ? STATUS_DIR_LEFT : STATUS_DIR_BOTH;
        return;
    }
    if (item->strPath[1].isEmpty()) {
        item->nStatus = STATUS_FILE_LEFT;
        return;
    }
    if (item->strPath[0].isEmpty()) {
        item->nStatus = STATUS_FILE_RIGHT;
        return;
    }

    if (m_nShowVersion == 1) {
        // Versions are read late when the version compare was switched on after the load.
        for (int side = 0; side < 2; ++side) {
            if (item->strVersion[side].compare(m_strVersionPlaceholder, Qt::CaseInsensitive) == 0)
                item->strVersion[side] = readVersion(ItemFullPath(item, side));
        }
    }
    const bool hasVersion[2] = {!item->strVersion[0].isEmpty(), !item->strVersion[1].isEmpty()};
    // A version on one side only is a difference of a pair present on both sides.
    if (hasVersion[0] != hasVersion[1] || (hasVersion[0] && item->strVersion[0] != item->strVersion[1])) {
        item->nStatus = STATUS_FILE_DIFF;
        return;
    }
    const bool timeEqual = m_nCompareTimestamp == 0 || item->strTime[0] == item->strTime[1];
    const bool sizeEqual = m_nShowSize != 1 || item->nSize[0] == item->nSize[1];
    if (!timeEqual || !sizeEqual) {
        item->nStatus = STATUS_FILE_DIFF;
        return;
    }
    if (m_nCrcMode == 0) {
        item->nStatus = STATUS_FILE_SAME;
        return;
    }
    // With the content compared, files of different sizes (sizes not compared as such) are
    // never identical, also where the checksum would see only their first blocks, or nothing of
    // big files.
    if (item->nSize[0] != item->nSize[1]) {
        item->nStatus = STATUS_FILE_DIFF;
        return;
    }
    if (m_nCrcSkipIfBig != 0 && item->nSize[0] >= m_nCrcSkipSize) {
        item->nStatus = STATUS_FILE_SAME;   // big files are not read
        return;
    }
    item->nStatus = checksumsDiffer(item) ? STATUS_FILE_DIFF : STATUS_FILE_SAME;
}

void CFolderCompareModel::ReStatusAllFiles(struct_TreeItem* parent)
{
    if (!parent)
        return;
    for (struct_TreeItem* child = parent->pFirstChild; child; child = child->pNext) {
        if (child->nType == TREEITEM_FILE)
            SetItemStatus(child);
        else
            ReStatusAllFiles(child);
    }
}

// ---- Reading on demand ---------------------------------------------------------------------

qint64 CFolderCompareModel::CountFolderItems(struct_TreeItem* item, qint64& size, bool recursive)
{
    if (!item || item->pFirstChild)
        return 0;
    QString folder = ItemFullPath(item, 0);
    if (folder.isEmpty())
        folder = ItemFullPath(item, 1);
    if (folder.isEmpty())
        return 0;
    qint64 count = 0;
    size += GetFolderSize(folder, count, recursive, true);
    return count;
}

void CFolderCompareModel::ExpandWithProgress(struct_TreeItem* item, int row, bool recursiveCount)
{
    std::unique_ptr<LoadProgressWindow> progress = m_host.CreateLoadProgress(true);
    qint64 size = 0;
    const qint64 count = CountFolderItems(item, size, recursiveCount);
    const bool shown = progress && count > kProgressEntryThreshold;
    ProgressSink* previous = g_pProgressWnd;
    LoadProgressWindow* previousActive = m_pActiveProgress;
    if (shown) {
        g_pProgressWnd = m_pActiveProgress = progress.get();
        progress->Begin(2 * count, textReadingFolders());
    }
    readFolderBothSides(item, row, m_bReadWholeTree);
    if (shown) {
        progress->Hide();
        g_pProgressWnd = previous;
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
    const QString folders[2] = {ItemFullPath(item, 0), ItemFullPath(item, 1)};
    int counter = 0;
    bool completed = true;
    for (int side = 0; side < 2 && completed; ++side) {
        if (folders[side].isEmpty())
            continue;
        if (side == 1 && g_pProgressWnd)
            g_pProgressWnd->SetText(FormatText(textReading(), folders[side]));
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
        if (g_pProgressWnd)
            g_pProgressWnd->SetText(textSettingGuiAttributes());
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

// ---- Refresh and rescan --------------------------------------------------------------------

bool CFolderCompareModel::OnUpdateRefresh() const
{
    return !rootFolder(0).isEmpty() || !rootFolder(1).isEmpty();
}

void CFolderCompareModel::OnRescanFolders()
{
    if (m_bPrinting || !OnUpdateRefresh())
        return;
    m_host.SetPathBarsRedraw(false);
    int row = m_host.GetFirstSelectedRow();
    if (row < 0)
        row = 0;
    LoadAndFillList(rootFolder(0), rootFolder(1), false);
    m_host.SelectOnlyRow(row);
    m_host.SetPathBarsRedraw(true);
    m_host.RedrawNow();
}

void CFolderCompareModel::AutoRefresh()
{
    if (m_bPrinting || !m_pRoot)
        return;
    LogPrintf("Entering AutoRefresh()...");
    if (OnUpdateRefresh()) {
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

bool CFolderCompareModel::Refresh2Dirs()
{
    if (m_bPrinting)
        return false;
    LogPrintf("Entering Refresh2Dirs()...");
    m_host.BeginWaitCursor();
    m_host.BeginListUpdate();
    bool changed = false;
    m_deletedRows.clear();
    m_timeTexts.Clear();
    RescanFileList(m_pRoot, changed);
    m_host.EndListUpdate();

    if (RootFolders* folders = roots()) {
        for (int side = 0; side < 2; ++side) {
            QString& root = folders->m_strFiles[side];
            if (root.isEmpty() || IsDirectory(root))
                continue;
            root.clear();
            struct_TreeItem* dotDot = m_pRoot->pFirstChild;
            if (dotDot && dotDot->strName == kDotDot)
                dotDot->strPath[side].clear();
            m_host.SetStatusPaneText(side + 1, QString());
            changed = true;
        }
    }

    // The status pass may drop records the list still shows, or change their images: then the
    // list must be filled again, so it counts as a change.
    m_bStatusPassChanged = false;
    int counter = 0;
    AssignIndentAndStatus(m_pRoot, 1, counter);
    changed = changed || m_bStatusPassChanged;
    m_deletedRows.clear();

    LogPrintf("Leaving Refresh2Dirs()...");
    m_host.EndWaitCursor();
    return changed;
}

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
        ListFolderEntries(folder, !parent->pParent, entries);
        for (const FolderEntry& entry : entries) {
            if (!entry.isFolder || IsUndoBackupName(entry.name))
                continue;
            const QString fullPath = plat::joinPath(folder, entry.name);
            if (FindSiblingFolderByPath(fullPath, parent->pFirstChild))
                continue;
            changed = true;
            struct_TreeItem* item = newFolderRecord(folder, entry.name, side, -1);
            item->bHasChildren[side] = !entry.isLink && FolderHasItemsQuick(fullPath);
            item->bExpanded[side] = false;
            struct_TreeItem* standing = InsertTreeItem(item, parent);
            if (standing->bExpanded[1 - side]) {
                standing->bExpanded[side] = true;
                RescanFileList(standing, changed);
            }
        }
    }

    // Existing children in sibling order.
    bool sawFile = false;
    struct_TreeItem* child = parent->pFirstChild;
    while (child) {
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
        const bool exists[2] = {has[0] && PathExists(ItemFullPath(item, 0)), has[1] && PathExists(ItemFullPath(item, 1))};
        if (!exists[0] && !exists[1]) {
            RemoveItemAndRow(item, item->nItem);
            changed = true;
        } else if (has[0] && has[1] && (!exists[0] || !exists[1])) {
            const int gone = exists[0] ? 1 : 0;
            item->strPath[gone].clear();
            item->strVersion[gone].clear();
            item->strTime[gone].clear();
            item->strSize[gone].clear();
            item->nSize[gone] = 0;
            changed = true;
            struct_TreeItem* parent = item->pParent;
            if (parent && parent->pParent && !recordFolderHasItems(ItemFullPath(parent, gone)))
                parent->bExpanded[gone] = false;
        }
        item = next;
    }
}

bool CFolderCompareModel::CheckFolderItemExists(struct_TreeItem* item, bool& changed)
{
    if (item->nType == TREEITEM_FILE || item->strName == kDotDot)
        return false;
    const bool has[2] = {ItemHasSide(item, 0), ItemHasSide(item, 1)};
    if (has[0] != has[1]) {
        const int side = has[0] ? 0 : 1;
        if (!PathExists(ItemFullPath(item, side))) {
            changed = true;
            return true;
        }
        if (UpdateFolderHasChildren(item, side))
            changed = true;
        return false;
    }
    if (!has[0])
        return false;   // a record with no side left is the status pass's to judge
    const bool exists[2] = {PathExists(ItemFullPath(item, 0)), PathExists(ItemFullPath(item, 1))};
    if (!exists[0] && !exists[1]) {
        changed = true;
        return true;
    }
    if (!exists[0] || !exists[1]) {
        const int gone = exists[0] ? 1 : 0;
        item->strPath[gone].clear();
        item->bHasChildren[gone] = false;
        item->bExpanded[gone] = false;
        changed = true;
        UpdateFolderHasChildren(item, 1 - gone);
        return false;
    }
    if (UpdateFolderHasChildren(item, 2))
        changed = true;
    return false;
}

bool CFolderCompareModel::UpdateFolderHasChildren(struct_TreeItem* item, int side)
{
    if (!item || item->nType != TREEITEM_FOLDER || item->strName == kDotDot)
        return false;
    if (side == 0 || side == 1) {
        const bool now = recordFolderHasItems(ItemFullPath(item, side));
        if (now == item->bHasChildren[side])
            return false;
        item->bHasChildren[side] = now;
        if (now) {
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
        const bool now = recordFolderHasItems(ItemFullPath(item, s));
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

void CFolderCompareModel::UpdateHasChildren(struct_TreeItem* item)
{
    if (!item || item->strName.isEmpty())
        return;
    for (int side = 0; side < 2; ++side) {
        item->bHasChildren[side] = recordFolderHasItems(ItemFullPath(item, side));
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
                continue;
            } else {
                folder = ItemFullPath(level, side);
            }
        }
        std::vector<FolderEntry> entries;
        ListFolderEntries(folder, !level->pParent, entries);
        for (const FolderEntry& entry : entries) {
            if (entry.isFolder || IsUndoBackupName(entry.name))
                continue;
            const QString timeText = m_timeTexts.Text(entry.modified);
            const QString size = sizeText(entry.size);
            struct_TreeItem* item = FindChildItem(level, TREEITEM_FILE, entry.name);
            if (item && item->strPath[0] != folder && item->strPath[1] != folder)
                item = nullptr;
            if (item) {
                if (item->strTime[side].compare(timeText, Qt::CaseInsensitive) != 0) {
                    item->strTime[side] = timeText;
                    changed = true;
                }
                if (item->strSize[side].compare(size, Qt::CaseInsensitive) != 0) {
                    item->strSize[side] = size;
                    item->nSize[side] = static_cast<quint64>(entry.size);
                    changed = true;
                }
                if (m_nShowVersion == 1) {
                    const QString version = readVersion(plat::joinPath(folder, entry.name));
                    if (version != item->strVersion[side]) {
                        item->strVersion[side] = version;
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

// ---- Rows ------------------------------------------------------------------------------------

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
            child->strVersion[side].clear();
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
