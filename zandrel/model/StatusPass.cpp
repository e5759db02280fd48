// CFolderCompareModel: the status pass. After a read every record gets its indent, row number
// and status; a file pair is compared by the enabled properties (version, time, size, content
// checksum), and the display filter's difference rule drops the records it hides.
#include "zandrel/model/FolderCompareModel.h"

#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"
#include "Common/system/WorkerPool.h"

#include "Common/log/ProgramLog.h"
#include "Common/text/PrintfFormat.h"

#include <algorithm>
#include <functional>

using namespace foldercompare;

void CFolderCompareModel::beginStatusPassProgress()
{
    if (!m_pActiveProgress)
        return;
    m_pActiveProgress->SetText(textSettingStatus());
    // Nothing checks for Cancel from here on: a button that does nothing is switched off.
    m_pActiveProgress->EnableCancel(false);
}

void CFolderCompareModel::AssignDiffStatus(bool noRightRoot, struct_TreeItem* start)
{
    if (!start)
        return;
    if (noRightRoot && !m_filter.m_bFilterOn) {
        for (struct_TreeItem* item = start->pFirstChild; item; item = item->pNext) {
            stepProgress(textAssigningDiff(), item->strName);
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
    prefetchChecksums(parent);
    m_heldFolders.active = true;
    assignIndentAndStatus(parent, depth, counter);
    endStatusPass();
}

void CFolderCompareModel::endStatusPass()
{
    m_prefetched = {};
    m_heldFolders = {};
}

void CFolderCompareModel::assignIndentAndStatus(struct_TreeItem* parent, int depth, int& counter)
{
    const QString format = m_pActiveProgress ? textAssigningIndent() : QString();
    struct_TreeItem* child = parent->pFirstChild;
    while (child) {
        if (m_pActiveProgress)
            stepProgress(format, child->strName);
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
            assignIndentAndStatus(child, depth + 1, counter);
        child = child->pNext;
    }
}

int CFolderCompareModel::checksumStatus(const struct_TreeItem* item)
{
    const auto prefetched = std::lower_bound(m_prefetched.begin(), m_prefetched.end(), item,
                                             [](const PrefetchedPair& pair, const struct_TreeItem* key) {
                                                 return std::less<>()(pair.item, key);
                                             });
    const bool known = prefetched != m_prefetched.end() && prefetched->item == item;
    const bool firstBlocks = m_nCrcMode == 2;
    quint32 crc[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
        int error = 0;
        if (known) {
            error = prefetched->error[side];
            crc[side] = prefetched->crc[side];
        } else if (m_heldFolders.active) {
            // The pass on one thread goes through the tree folder by folder.
            if (!m_heldFolders.folder[side] || m_heldFolders.path[side] != item->strPath[side]) {
                m_heldFolders.folder[side] = m_fs[side]->OpenFolderForFiles(item->strPath[side]);
                m_heldFolders.path[side] = item->strPath[side];
            }
            error = m_checksums.Compute(*m_heldFolders.folder[side], item->strName, firstBlocks, crc[side],
                                        item->bListedRegular[side], static_cast<qint64>(item->nSize[side]));
        } else {
            error = m_checksums.Compute(*m_fs[side], ItemFullPath(item, side), firstBlocks, crc[side],
                                        item->bListedRegular[side]);
        }
        if (error != 0) {
            // A pair whose content could not be read whole is shown as different: calling it
            // identical would hide a file that may well differ.
            LogError(error, "CRC32 of [%s] could not be computed", ItemFullPath(item, side));
            return m_nUnreadablePairStatus;
        }
    }
    return crc[0] != crc[1] ? STATUS_FILE_DIFF : STATUS_FILE_SAME;
}

size_t CFolderCompareModel::collectChecksumPairs(struct_TreeItem* parent, std::vector<PrefetchedPair>* pairs,
                                                 size_t* cachedFiles) const
{
    size_t count = 0;
    const bool firstBlocks = m_nCrcMode == 2;
    for (const struct_TreeItem* child = parent->pFirstChild; child; child = child->pNext) {
        if (child->nType == TREEITEM_FOLDER) {
            count += collectChecksumPairs(const_cast<struct_TreeItem*>(child), pairs, cachedFiles);
            continue;
        }
        if (!ItemHasSide(child, 0) || !ItemHasSide(child, 1))
            continue;
        // A version still to be read is read by the pass itself, which then decides.
        if (m_nShowVersion == 1 && (ItemVersionSkipped(child, 0) || ItemVersionSkipped(child, 1)))
            continue;
        if (ItemVersionDeferred(child, 0) || ItemVersionDeferred(child, 1))
            continue;
        if (statusByListing(child) < 0) {
            ++count;
            if (pairs)
                pairs->push_back({child, {0, 0}, {0, 0}});
            if (cachedFiles) {
                for (int side = 0; side < 2; ++side) {
                    if (!ChecksumCache::ReadsListedStart(firstBlocks, child->bListedRegular[side],
                                                         static_cast<qint64>(child->nSize[side])))
                        ++*cachedFiles;
                }
            }
        }
    }
    return count;
}

void CFolderCompareModel::prefetchChecksums(struct_TreeItem* start)
{
    m_prefetched.clear();
    if (!start || m_nCrcMode == 0)
        return;
    // One thread reads the pairs as the pass meets them: it needs only their count. The pool
    // gets them listed, in tree order, where it leaves its results: counted first, so that the
    // list is made at its size (one that grows moves into fresh memory each time it doubles).
    size_t cachedFiles = 0;
    const size_t count = collectChecksumPairs(start, nullptr, &cachedFiles);
    // Room at once for every file of the pass that goes through the cache, on one thread too: a
    // table that grows on the way moves all it holds each time it doubles. The first blocks of
    // a file listed with its size are read past the cache: a table made for them would only be
    // zeroed, on this thread, before any file is read.
    if (cachedFiles > 0)
        m_checksums.Reserve(m_checksums.Size() + qsizetype(cachedFiles));
    // A few pairs are read faster than threads start.
    constexpr size_t kBatch = 32;
    if (m_nWorkers <= 1 || count < kBatch)
        return;
    m_prefetched.reserve(count);
    collectChecksumPairs(start, &m_prefetched);
    const bool firstBlocks = m_nCrcMode == 2;
    {
        // The pass that ends a load runs on the load's own pool, whose threads are started.
        std::unique_ptr<WorkerPool> ownPool;
        if (!m_pLoadPool)
            ownPool = std::make_unique<WorkerPool>(m_nWorkers);
        WorkerPool& pool = m_pLoadPool ? *m_pLoadPool : *ownPool;
        // Newest first: the batches are queued from the end, so that the pool reads the files
        // in tree order, folder by folder.
        const size_t pairs = m_prefetched.size();
        for (size_t begin = (pairs - 1) / kBatch * kBatch;; begin -= kBatch) {
            pool.Submit([this, pairs, begin, firstBlocks] {
                const size_t end = std::min(begin + kBatch, pairs);
                // The files of one folder follow one another: each side's folder is opened
                // once for them, and the files are opened in it by name.
                std::unique_ptr<OpenedFolder> folders[2];
                const QString* folderPaths[2] = {nullptr, nullptr};
                for (size_t i = begin; i < end; ++i) {
                    PrefetchedPair& pair = m_prefetched[i];
                    const struct_TreeItem* item = pair.item;
                    for (int side = 0; side < 2; ++side) {
                        const QString& folder = item->strPath[side];
                        if (!folderPaths[side] || *folderPaths[side] != folder) {
                            folders[side] = m_fs[side]->OpenFolderForFiles(folder);
                            folderPaths[side] = &folder;
                        }
                        pair.error[side] = m_checksums.Compute(*folders[side], item->strName, firstBlocks,
                                                               pair.crc[side], item->bListedRegular[side],
                                                               static_cast<qint64>(item->nSize[side]));
                    }
                }
            });
            if (begin == 0)
                break;
        }
        pool.WaitAll([this] {
            if (m_pActiveProgress)
                m_pActiveProgress->PumpMessages(false);
        });
    }
    // Every pair is in m_prefetched now.
    std::sort(m_prefetched.begin(), m_prefetched.end(),
              [](const PrefetchedPair& a, const PrefetchedPair& b) { return std::less<>()(a.item, b.item); });
}

void CFolderCompareModel::SetItemStatus(struct_TreeItem* item)
{
    if (item->nType == TREEITEM_FILE && ItemHasSide(item, 0) && ItemHasSide(item, 1) && m_nShowVersion == 1) {
        // Versions are read late when the version compare was switched on after the load, and
        // a version put off is read here when the status depends on it.
        for (int side = 0; side < 2; ++side) {
            if (ItemVersionSkipped(item, side))
                SetItemVersion(item, side, readVersion(side, ItemFullPath(item, side)));
        }
        for (int side = 0; side < 2; ++side) {
            if (ItemVersionDeferred(item, side) && (!m_versionCountsRule || m_versionCountsRule(item, side)))
                ReadDeferredVersion(item, side);
        }
    }
    const int status = statusByListing(item);
    item->nStatus = status >= 0 ? status : checksumStatus(item);
}

int CFolderCompareModel::statusByListing(const struct_TreeItem* item) const
{
    if (item->nType == TREEITEM_FOLDER) {
        if (item->strPath[0].isEmpty())
            return STATUS_DIR_RIGHT;
        return item->strPath[1].isEmpty() ? STATUS_DIR_LEFT : STATUS_DIR_BOTH;
    }
    if (item->strPath[1].isEmpty())
        return STATUS_FILE_LEFT;
    if (item->strPath[0].isEmpty())
        return STATUS_FILE_RIGHT;
    if (m_fileStatusRule)
        return m_fileStatusRule(item);
    if (ItemIsLink(item, 0) || ItemIsLink(item, 1))
        return linkPairStatus(item);

    // A version on one side only is a difference of a pair present on both sides, and so is a
    // version read on one side only; two versions not read are no difference.
    if (ItemVersionSkipped(item, 0) != ItemVersionSkipped(item, 1))
        return STATUS_FILE_DIFF;
    const QString& version = ItemVersion(item, 0);
    if (version != ItemVersion(item, 1))
        return STATUS_FILE_DIFF;
    const bool timeEqual = m_nCompareTimestamp == 0 || item->strTime[0] == item->strTime[1];
    const bool sizeEqual = m_nShowSize != 1 || item->nSize[0] == item->nSize[1];
    if (!timeEqual || !sizeEqual)
        return STATUS_FILE_DIFF;
    if (m_nCrcMode == 0)
        return STATUS_FILE_SAME;
    // With the content compared, files of different sizes (sizes not compared as such) are
    // never identical, also where the checksum would see only their first blocks, or nothing of
    // big files.
    if (item->nSize[0] != item->nSize[1])
        return STATUS_FILE_DIFF;
    if (m_nCrcSkipIfBig != 0 && item->nSize[0] >= m_nCrcSkipSize)
        return STATUS_FILE_SAME;   // big files are not read
    return -1;
}

int CFolderCompareModel::linkPairStatus(const struct_TreeItem* item) const
{
    // A link and what it leads to are two things: a link never equals a file, and two links
    // are compared by what they hold, so that two links leading nowhere are no difference.
    if (!ItemIsLink(item, 0) || !ItemIsLink(item, 1))
        return STATUS_FILE_DIFF;
    QString target[2];
    FileTimeTexts times;
    QString time[2];
    for (int side = 0; side < 2; ++side) {
        const QString path = ItemFullPath(item, side);
        if (const int error = m_fs[side]->ReadLink(path, target[side])) {
            LogError(error, "The link [%s] could not be read", path);
            return STATUS_FILE_DIFF;
        }
        if (m_nCompareTimestamp != 0) {
            plat::FileStat status;
            if (!m_fs[side]->Status(path, status, false))
                return STATUS_FILE_DIFF;
            time[side] = times.Text(status.modified);
        }
    }
    return target[0] == target[1] && time[0] == time[1] ? STATUS_FILE_SAME : STATUS_FILE_DIFF;
}

void CFolderCompareModel::ReStatusAllFiles(struct_TreeItem* parent)
{
    if (!parent)
        return;
    prefetchChecksums(parent);
    m_heldFolders.active = true;
    reStatusAllFiles(parent);
    endStatusPass();
}

void CFolderCompareModel::reStatusAllFiles(struct_TreeItem* parent)
{
    for (struct_TreeItem* child = parent->pFirstChild; child; child = child->pNext) {
        if (child->nType == TREEITEM_FILE)
            SetItemStatus(child);
        else
            reStatusAllFiles(child);
    }
}
