// CFolderCompareModel: loading two root folders. The worker pool lists the folders of both sides
// and sorts each listing into display order, walking the trees ahead of the main thread, which
// merges the listings into the item tree in tree order as they become ready; then the status
// pass runs over what was read. A progress window shows for big loads and its Cancel stops the
// read. Listings begun at start (ListingHeadStart) can also be merged there on a thread of
// their own, into a tree the load takes over whole.
#include "zandrel/model/FolderCompareModel.h"

#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"
#include "Common/system/WorkerPool.h"

#include "Common/files/FolderTree.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/PrintfFormat.h"
#include "platform/Paths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

using namespace foldercompare;

struct ListedFolder;

/// What the listings of one tree share: the entries listed and not yet merged, and the listings
/// the workers left for the merge to queue once that count passed lookAhead, in the order they
/// were left (about tree order).
struct ListingBacklog {
    std::atomic<qint64> heldEntries{0};
    qint64 lookAhead = 0;
    std::mutex mutex;
    std::deque<ListedFolder*> waiting;   ///< each with its resume task, none run yet
    ListedFolder* root = nullptr;        ///< the tree's root listing, which owns the backlog
};

/// One side's folder as a worker listed it, for the merge on the main thread. Everything but
/// ready is written by the worker before it sets ready, and read by the main thread after.
///
/// A whole tree's listings wait for the merge (the right side's all through the left side's
/// merge), so they are kept packed: the names of a folder in one string, the facts of each entry
/// in a small fixed record, and a name becomes a string of its own only when it is merged.
struct ListedFolder {
    /// The root's: declared first, so that it goes after the listings below, which count on it.
    std::unique_ptr<ListingBacklog> ownBacklog;
    struct Packed {
        qint64 size;
        plat::FileTime modified;
        quint32 nameStart;
        quint32 nameLength : 29;
        quint32 isFolder : 1;
        quint32 isLink : 1;
        quint32 isRegular : 1;
    };
    QString names;                      ///< every entry's name, one after the other
    std::vector<Packed> entries;        ///< in display order
    bool sawDotDot = false;
    int error = 0;                      ///< errno of a listing that failed (then no entries)
    /// Whole tree: the listing of each entry that is a folder (no link, no undo backup), by
    /// entry (empty when no entry is such a folder); the main thread drops each once merged.
    std::vector<std::unique_ptr<ListedFolder>> subFolders;
    /// One level: what each entry that is a folder holds (FolderHasItemsQuick): 1 items, 0
    /// none, below 0 the negated errno of a folder that cannot be looked into (empty when no
    /// entry is such a folder).
    std::vector<int> subFolderItems;
    std::atomic<bool> ready{false};
    /// The listing's task when the lister of its parent found enough listed ahead of the merge
    /// and left it in the backlog (see kLookAheadEntries): set before the parent is ready, then
    /// run or queued by the main thread only, which takes the listing out of the backlog first.
    std::function<void()> resume;
    /// The tree's backlog (the root's own); this listing's entries count in it while it lives.
    ListingBacklog* backlog = nullptr;
    /// The root's: listings the merge is done with while listings below them may still be
    /// queued, under way or in the backlog (a folder not descended into, a merge cancelled). They
    /// stay until the load's pool is drained, which is before the root goes.
    std::vector<std::unique_ptr<ListedFolder>> parked;

    ListedFolder() = default;
    ListedFolder(const ListedFolder&) = delete;
    ListedFolder& operator=(const ListedFolder&) = delete;
    ~ListedFolder()
    {
        if (backlog)
            backlog->heldEntries.fetch_sub(static_cast<qint64>(entries.size()), std::memory_order_relaxed);
    }

    size_t size() const { return entries.size(); }
    /// Entry i with its name borrowed from names (no copy: most names of the second side read
    /// are only compared with the first side's): valid while the listing lives. What keeps the
    /// name makes a copy of its own (ownedName).
    FolderEntry entry(size_t i) const
    {
        const Packed& packed = entries[i];
        FolderEntry unpacked;
        unpacked.name = QString::fromRawData(names.constData() + packed.nameStart, packed.nameLength);
        unpacked.isFolder = packed.isFolder;
        unpacked.isLink = packed.isLink;
        unpacked.isRegular = packed.isRegular;
        unpacked.size = packed.size;
        unpacked.modified = packed.modified;
        return unpacked;
    }
    /// Keeps a sorted listing, packed.
    void pack(const std::vector<FolderEntry>& listed)
    {
        qsizetype length = 0;
        for (const FolderEntry& entry : listed)
            length += entry.name.size();
        names.reserve(length);
        entries.reserve(listed.size());
        for (const FolderEntry& entry : listed) {
            entries.push_back({entry.size, entry.modified, static_cast<quint32>(names.size()),
                               static_cast<quint32>(entry.name.size()), entry.isFolder, entry.isLink,
                               entry.isRegular});
            names += entry.name;
        }
    }
    /// ListingHasItems of the listing.
    bool hasItems() const
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (IsListedItem(entry(i)))
                return true;
        }
        return false;
    }
};

/// The progress window of a merge ahead, which has none of its own: it counts the merge's
/// steps, keeps the name of a step when the load waiting for the merge asks for one, keeps the
/// text the merge sets, and hands the merge the Cancel pressed in the load's window. The merge's
/// thread steps it; the load's thread reads it.
class MergeRelay final : public LoadProgressWindow {
public:
    void Begin(qint64 upper, const QString& text) override
    {
        Q_UNUSED(upper);
        SetText(text);
    }
    void EnableCancel(bool enable) override { Q_UNUSED(enable); }
    void Hide() override {}
    void SetRange(qint64 lower, qint64 upper, quint32 step) override
    {
        Q_UNUSED(lower);
        Q_UNUSED(upper);
        Q_UNUSED(step);
    }
    qint64 SetPos(qint64 pos) override { return m_steps.exchange(pos, std::memory_order_relaxed); }
    bool SetText(const QString& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text = text;
        ++m_textsSet;
        return !text.isEmpty();
    }
    bool StepIt(const QString& text, qint64 delta = 0) override
    {
        step(delta == 0 ? 1 : delta, text);
        return IsCancelled();
    }
    bool StepItFormatted(const QString& format, const QString& argument) override
    {
        Q_UNUSED(format);
        step(1, argument);
        return IsCancelled();
    }
    bool StepItBorrowed(const QString& format, const QString& borrowed) override
    {
        Q_UNUSED(format);
        step(1, borrowed);
        return IsCancelled();
    }
    void PumpMessages(bool escCancels = false) override { Q_UNUSED(escCancels); }
    bool IsCancelled() const override { return m_cancelled.load(std::memory_order_relaxed); }

    // ---- The waiting load's side ----------------------------------------------------------
    void Cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    qint64 Steps() const { return m_steps.load(std::memory_order_relaxed); }
    /// The name of a later step is kept (TakeName).
    void WantName() { m_nameWanted.store(true, std::memory_order_relaxed); }
    /// The name kept since the last call into name; false (name as it was) when none was.
    bool TakeName(QString& name)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_hasName)
            return false;
        name = std::move(m_name);
        m_hasName = false;
        return true;
    }
    /// The text set last into text when it was set since the count seen; seen becomes the count.
    bool TakeText(quint64& seen, QString& text)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_textsSet == seen)
            return false;
        seen = m_textsSet;
        text = m_text;
        return true;
    }

private:
    void step(qint64 delta, const QString& name)
    {
        // Only the merge's thread steps: a plain store of the sum will do.
        m_steps.store(m_steps.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
        if (!m_nameWanted.load(std::memory_order_relaxed))
            return;
        m_nameWanted.store(false, std::memory_order_relaxed);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = QString(name.constData(), name.size());   // a copy of its own: name may be borrowed
        m_hasName = true;
    }

    std::atomic<qint64> m_steps{0};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_nameWanted{true};
    std::mutex m_mutex;
    QString m_name;
    bool m_hasName = false;
    QString m_text;
    quint64 m_textsSet = 0;
};

namespace {

/// The host of a merge ahead's model: it has no list.
class MergeHost final : public CFolderCompareHost {
public:
    void ClearListAndColumns() override {}
    void FillListFromTree(struct_TreeItem* first, bool createColumns) override
    {
        Q_UNUSED(first);
        Q_UNUSED(createColumns);
    }
    void DeleteListRow(int row, const struct_TreeItem* item) override
    {
        Q_UNUSED(row);
        Q_UNUSED(item);
    }
    bool ListHasRows() const override { return false; }
    int GetFirstSelectedRow() const override { return -1; }
    void SelectOnlyRow(int row) override { Q_UNUSED(row); }
};

// The step line of a load's progress window: the text, a line break and the entry's name.
QString stepLineFormat()
{
    return QString(textProcessing()).replace(u'%', QStringLiteral("%%")) + QStringLiteral("\n%s");
}

// A copy of a name borrowed from a listing that outlives the listing.
QString ownedName(const QString& borrowed)
{
    return QString(borrowed.constData(), borrowed.size());
}

// The folder entries a listing descends into: folders of its own, never an undo backup.
bool isListedSubFolder(const FolderEntry& entry)
{
    return entry.isFolder && !entry.isLink && !IsUndoBackupFileName(entry.name);
}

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
    } else {
        m_host.ClearListAndColumns();   // columns made while the load waited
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
    m_sizeTexts.Clear();

    // Both sides are listed ahead, from now on while the count below runs; the left one first,
    // as it is merged first. The pool goes before the listings its tasks write to.
    std::unique_ptr<ListedFolder> listedLeft, listedRight;
    std::unique_ptr<WorkerPool> pool;
    qint64 count = -1;
    const bool atTop = !root->pParent;
    // The head start taken over while its count or its merge still runs: the merge does not wait
    // for the count, and a merge ahead is waited for in place of the merge.
    std::unique_ptr<ListingHeadStart> adopted;
    ListingHeadStart* counting = nullptr;
    ListingHeadStart* merging = nullptr;
    // Listings begun ahead serve only the load they were begun for; any other drops them, and
    // so does a load that would merge them otherwise than the merge ahead does.
    if (std::unique_ptr<ListingHeadStart> headStart = std::move(m_headStart)) {
        const bool mergeAhead = headStart->m_mergeThread.joinable();
        if (atTop && m_bReadWholeTree && headStart->m_fs[0] == m_fs[0] && headStart->m_fs[1] == m_fs[1]
            && headStart->m_workers == m_nWorkers && headStart->m_left == left && headStart->m_right == right && !right.isEmpty()
            && (!mergeAhead || (indent == 0 && mergedAsThisModel(*headStart)))) {
            if (mergeAhead) {
                merging = headStart.get();
            } else {
                listedLeft = std::move(headStart->m_listedLeft);
                listedRight = std::move(headStart->m_listedRight);
                pool = std::move(headStart->m_pool);
            }
            if (headStart->m_countThread.joinable()) {
                if (headStart->m_countDone.load(std::memory_order_acquire)) {
                    headStart->m_countThread.join();
                    count = headStart->m_count;
                } else {
                    counting = headStart.get();
                }
            }
            if (merging || counting)
                adopted = std::move(headStart);
        }
    }
    if (!pool && !merging) {
        pool = std::make_unique<WorkerPool>(m_nWorkers);
        if (!right.isEmpty())
            listedRight = listFolderAhead(*pool, 1, right, atTop, m_bReadWholeTree);
        listedLeft = listFolderAhead(*pool, 0, left, atTop, m_bReadWholeTree);
    }

    // The window exists for every load but shows, and is stepped, only above the thresholds.
    std::unique_ptr<LoadProgressWindow> progress = m_host.CreateLoadProgress(cancelAllowed);
    // Whether to show progress is decided as the count of the first root's entries and the
    // size of its files would decide it; the size is only needed while the count is small.
    // Without a window nothing is shown: the walk over the first tree that counts is left out.
    bool showProgress = false;
    if (progress && counting) {
        m_pendingCount = {counting, progress.get(), left, FormatText(textReading(), left), 0};
    } else if (progress) {
        if (count < 0)
            count = m_fs[0]->CountEntries(left, m_bReadWholeTree, nullptr);
        showProgress = showsLoadProgress(left, count);
    }
    LoadProgressWindow* previousActive = m_pActiveProgress;
    m_pActiveProgress = nullptr;
    if (progress && showProgress) {
        m_pActiveProgress = progress.get();
        progress->Begin(2 * count, FormatText(textReading(), left));
    }

    bool completed = true;
    if (merging) {
        completed = takeMergeAhead(*merging, root);
        // Its listings and pool are left as a merge here leaves its own.
        listedLeft = std::move(merging->m_listedLeft);
        listedRight = std::move(merging->m_listedRight);
        pool = std::move(merging->m_pool);
    } else {
        completed = mergeListedRoots(*pool, left, listedLeft, right, listedRight.get(), root, indent, atTop);
    }
    // Listings never merged (below a folder the merge did not descend into, or after a cancel)
    // are dropped, those under way end; the threads stay for the status pass's checksums.
    pool->Drain();
    listedLeft.reset();
    listedRight.reset();
    // A count that has not arrived by the end of the merge is not waited for: the status pass
    // runs without a window then, as the merge did.
    if (m_pendingCount.counting)
        settlePendingCount(false);
    m_pendingCount = PendingCount();
    adopted.reset();
    if (completed) {
        beginStatusPassProgress();
        WorkerPool* const previousPool = m_pLoadPool;
        m_pLoadPool = pool.get();
        AssignDiffStatus(right.isEmpty(), root);
        m_pLoadPool = previousPool;
    } else {
        FreeTreeItems(root);
    }
    pool.reset();

    if (progress && m_pActiveProgress == progress.get())
        progress->Hide();
    m_pActiveProgress = previousActive;
    m_host.RestartTimers();
    return completed;
}

bool CFolderCompareModel::mergeListedRoots(WorkerPool& pool, const QString& left,
                                           std::unique_ptr<ListedFolder>& listedLeft, const QString& right,
                                           ListedFolder* listedRight, struct_TreeItem* root, int indent, bool atTop)
{
    int counter = 0;
    if (!readListedFolder(pool, left, *listedLeft, root, indent, 0, counter, m_bReadWholeTree, atTop))
        return false;
    if (!listedRight)
        return true;
    // Done with, unless listings below folders it did not descend into may still be written by
    // the pool (they go once it is drained).
    if (listedLeft->parked.empty())
        listedLeft.reset();
    if (m_pActiveProgress)
        m_pActiveProgress->SetText(FormatText(textReading(), right));
    else if (m_pendingCount.counting)
        m_pendingCount.text = FormatText(textReading(), right);
    return readListedFolder(pool, right, *listedRight, root, indent, 1, counter, m_bReadWholeTree, atTop);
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

QString CFolderCompareModel::readVersion(int side, const QString& path)
{
    return m_fs[side]->FileVersionText(path, m_bProductVersion);
}

void CFolderCompareModel::ReadDeferredVersion(struct_TreeItem* item, int side)
{
    if (item->nType == TREEITEM_FILE && ItemVersionDeferred(item, side) && ItemHasSide(item, side))
        SetItemVersion(item, side, readVersion(side, ItemFullPath(item, side)));
}

struct_TreeItem* CFolderCompareModel::newFileRecord(const QString& folder, const FolderEntry& entry, int side, int indent)
{
    struct_TreeItem* item = NewTreeItem();
    item->nType = TREEITEM_FILE;
    item->nStatus = side == 0 ? STATUS_FILE_LEFT : STATUS_FILE_RIGHT;
    item->nIndent = indent;
    item->strName = entry.name;
    setFileSide(item, folder, entry, side);
    return item;
}

void CFolderCompareModel::setFileSide(struct_TreeItem* item, const QString& folder, const FolderEntry& entry, int side)
{
    item->strPath[side] = folder;
    item->strTime[side] = m_timeTexts.Text(entry.modified);
    if (m_nShowVersion == 1 && (m_nDeferredVersionSides & (1 << side)) != 0)
        DeferItemVersion(item, side);
    else if (m_nShowVersion == 1)
        SetItemVersion(item, side, readVersion(side, plat::joinPath(folder, entry.name)));
    else
        SkipItemVersion(item, side);
    item->nSize[side] = static_cast<quint64>(entry.size);
    item->strSize[side] = m_sizeTexts.Text(entry.size);
    item->bListedRegular[side] = entry.isRegular;
    SetItemLink(item, side, entry.isLink);
}

void CFolderCompareModel::insertFileRecord(struct_TreeItem* parent, const QString& folder, const FolderEntry& entry,
                                           int side, int indent, struct_TreeItem*& previous)
{
    // Most files of the second side read join the record of the first: their side goes into it
    // at once, as InsertTreeItem would merge it, instead of into a record made to be freed. The
    // listing and the children are in the same order, so the twin is mostly the record after the
    // one the entry before stands in.
    struct_TreeItem* next = previous ? previous->pNext : parent->pFirstChild;
    struct_TreeItem* twin = next && next->nType == TREEITEM_FILE && next->strName == entry.name
                                ? next
                                : FindTwinToMerge(parent, TREEITEM_FILE, entry.name);
    if (!twin) {
        FolderEntry owned = entry;
        owned.name = ownedName(entry.name);
        previous = InsertTreeItem(newFileRecord(folder, owned, side, indent), parent);
        return;
    }
    setFileSide(twin, folder, entry, side);
    if (twin->nStatus != (side == 0 ? STATUS_FILE_LEFT : STATUS_FILE_RIGHT))
        twin->nStatus = STATUS_FILE_UNCOMPARED;
    previous = twin;
}

bool CFolderCompareModel::ReadFolderSide(const QString& folder, struct_TreeItem* parent, int indent, int side,
                                         int& counter, bool wholeTree)
{
    if (folder.isEmpty())
        return false;
    // Only a root may be reached through a link; a folder below it is never descended that way.
    const bool atTop = !parent->pParent;
    std::unique_ptr<ListedFolder> listed;
    WorkerPool pool(m_nWorkers);   // goes before the listing its tasks write to
    listed = listFolderAhead(pool, side, folder, atTop, wholeTree);
    return readListedFolder(pool, folder, *listed, parent, indent, side, counter, wholeTree, atTop);
}

namespace {

/// Has the pool list folder (and, for the whole tree, every folder below it that is no link)
/// ahead of the merge.
std::unique_ptr<ListedFolder> listAhead(WorkerPool& pool, FileSystem& source, const QString& folder,
                                        bool followLink, bool wholeTree, qint64 lookAhead)
{
    auto listed = std::make_unique<ListedFolder>();
    listed->ownBacklog = std::make_unique<ListingBacklog>();
    listed->ownBacklog->lookAhead = lookAhead;
    listed->backlog = listed->ownBacklog.get();
    listed->backlog->root = listed.get();
    // The task and the listings it queues reach their nodes by plain pointers: a node lives until
    // the main thread has merged it, which it does only once the node is ready, and the pool is
    // drained or destroyed (its tasks run out or dropped) before the nodes that are not merged.
    // The backlog lives in the root, which goes last.
    struct Lister {
        WorkerPool& pool;
        FileSystem& source;
        bool wholeTree;
        void operator()(ListedFolder* node, QString path, bool followLink) const
        {
            // One list per thread, kept from folder to folder: it would grow anew for each.
            thread_local std::vector<FolderEntry> entries;
            entries.clear();
            node->error = source.ListFolder(path, followLink, entries, &node->sawDotDot);
            // The suite's own temporary files are no rows; a user's file of such a name is.
            LeaveOutOwnTemporaryFiles(source, path, entries);
            sortListing(entries);
            // Most folders of a big tree hold files only: they need no slot per entry.
            if (std::any_of(entries.begin(), entries.end(), isListedSubFolder)) {
                if (wholeTree)
                    node->subFolders.resize(entries.size());
                else
                    node->subFolderItems.resize(entries.size());
            }
            // Counted before the node is ready: the merge takes the count off when it drops it.
            ListingBacklog& backlog = *node->backlog;
            const qint64 aheadOfMerge =
                backlog.heldEntries.fetch_add(static_cast<qint64>(entries.size()), std::memory_order_relaxed)
                + static_cast<qint64>(entries.size());
            const bool leaveToMerge = aheadOfMerge > backlog.lookAhead;
            // Queued last to first, so that the pool, newest first, lists them in tree order.
            for (size_t i = entries.size(); i-- > 0;) {
                if (!isListedSubFolder(entries[i]))
                    continue;
                const QString subFolder = plat::joinPath(path, entries[i].name);
                if (!wholeTree) {
                    int error = 0;
                    const bool hasItems = source.FolderHasItems(subFolder, error);
                    node->subFolderItems[i] = error ? -error : (hasItems ? 1 : 0);
                    continue;
                }
                node->subFolders[i] = std::make_unique<ListedFolder>();
                ListedFolder* sub = node->subFolders[i].get();
                sub->backlog = node->backlog;
                const Lister lister = *this;
                if (leaveToMerge)
                    sub->resume = [lister, sub, subFolder] { lister(sub, subFolder, false); };
                else
                    pool.Submit([lister, sub, subFolder] { lister(sub, subFolder, false); });
            }
            if (leaveToMerge && !node->subFolders.empty()) {
                std::lock_guard<std::mutex> lock(backlog.mutex);
                for (const std::unique_ptr<ListedFolder>& sub : node->subFolders) {
                    if (sub)
                        backlog.waiting.push_back(sub.get());
                }
            }
            node->pack(entries);
            node->ready.store(true, std::memory_order_release);
            // The list of a very wide folder is not kept for the small ones after it.
            constexpr size_t kKeptEntries = 4096;
            if (entries.capacity() > kKeptEntries)
                std::vector<FolderEntry>().swap(entries);
            else
                entries.clear();
        }
    };
    const Lister lister{pool, source, wholeTree};
    ListedFolder* node = listed.get();
    pool.Submit([lister, node, folder, followLink] { lister(node, folder, followLink); });
    return listed;
}

} // namespace

std::unique_ptr<ListedFolder> CFolderCompareModel::listFolderAhead(WorkerPool& pool, int side, const QString& folder,
                                                                   bool followLink, bool wholeTree)
{
    return listAhead(pool, *m_fs[side], folder, followLink, wholeTree, m_nLookAheadEntries);
}

ListingHeadStart::ListingHeadStart(FileSystem& leftFs, FileSystem& rightFs, const QString& left, const QString& right,
                                   int workers)
    : m_fs{&leftFs, &rightFs}, m_left(left), m_right(right), m_workers(workers),
      m_pool(std::make_unique<WorkerPool>(workers))
{
    // The order of a load's own start: the right side first, the left one is merged first.
    m_listedRight = listAhead(*m_pool, rightFs, right, true, true, CFolderCompareModel::kLookAheadEntries);
    m_listedLeft = listAhead(*m_pool, leftFs, left, true, true, CFolderCompareModel::kLookAheadEntries);
    try {
        m_countThread = std::thread([this] {
            m_count = m_fs[0]->CountEntries(m_left, true, &m_stopCount);
            m_countDone.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the load counts for itself.
    }
}

ListingHeadStart::~ListingHeadStart()
{
    stopMerge();
    m_stopCount = true;
    if (m_countThread.joinable())
        m_countThread.join();
}

void ListingHeadStart::MergeAhead(const DisplayFilter& filter, int showVersion, bool productVersion,
                                  int deferredVersionSides)
{
    if (m_merger || !m_listedLeft || !m_listedRight)
        return;
    m_mergeFilter = std::make_unique<DisplayFilter>(filter);
    m_mergeHost = std::make_unique<MergeHost>();
    m_merger = std::make_unique<CFolderCompareModel>(*m_mergeHost, *m_mergeFilter);
    m_merger->SetFileSystem(0, m_fs[0]);
    m_merger->SetFileSystem(1, m_fs[1]);
    m_merger->m_nShowVersion = showVersion;
    m_merger->m_bProductVersion = productVersion;
    m_merger->m_nDeferredVersionSides = deferredVersionSides;
    m_merger->m_bReadWholeTree = true;
    m_merger->m_bHoldReadErrors = true;
    m_mergeRelay = std::make_unique<MergeRelay>();
    m_merger->m_pActiveProgress = m_mergeRelay.get();
    try {
        m_mergeThread = std::thread([this] {
            bool completed = false;
            std::exception_ptr error;
            try {
                completed = m_merger->mergeListedRoots(*m_pool, m_left, m_listedLeft, m_right, m_listedRight.get(),
                                                       m_merger->m_pRoot, 0, true);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_mergeMutex);
                m_mergeCompleted = completed;
                m_mergeError = error;
                m_mergeDone = true;
            }
            m_mergeEnded.notify_all();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the load merges the listings itself.
        m_merger.reset();
    }
}

void ListingHeadStart::stopMerge()
{
    if (!m_mergeThread.joinable())
        return;
    m_mergeRelay->Cancel();
    m_mergeThread.join();
}

bool CFolderCompareModel::showsLoadProgress(const QString& root, qint64 count)
{
    if (count > kProgressEntryThreshold)
        return true;
    qint64 counted = 0;
    return m_fs[0]->FolderSize(root, counted, m_bReadWholeTree, true) > kProgressSizeThreshold;
}

bool CFolderCompareModel::stepPendingCount()
{
    ++m_pendingCount.steps;
    if (m_pendingCount.counting->m_countDone.load(std::memory_order_acquire))
        settlePendingCount(true);
    return m_pActiveProgress != nullptr;
}

void CFolderCompareModel::settlePendingCount(bool wait)
{
    PendingCount pending = std::exchange(m_pendingCount, PendingCount());
    ListingHeadStart& counting = *pending.counting;
    if (!wait && !counting.m_countDone.load(std::memory_order_acquire))
        return;   // its head start stops it when it goes
    counting.m_countThread.join();
    const qint64 count = counting.m_count;
    if (!showsLoadProgress(pending.root, count))
        return;
    m_pActiveProgress = pending.window;
    m_pActiveProgress->Begin(2 * count, pending.text);
    m_pActiveProgress->SetPos(pending.steps);
}

bool CFolderCompareModel::mergedAsThisModel(const ListingHeadStart& ahead) const
{
    const CFolderCompareModel& merger = *ahead.m_merger;
    const DisplayFilter& filter = *ahead.m_mergeFilter;
    return filter.m_bFilterOn == m_filter.m_bFilterOn && filter.m_nFilterFlags == m_filter.m_nFilterFlags
           && filter.m_strFilterExt == m_filter.m_strFilterExt && filter.m_bExpandAll == m_filter.m_bExpandAll
           && merger.m_nShowVersion == m_nShowVersion && merger.m_bProductVersion == m_bProductVersion
           && merger.m_nDeferredVersionSides == m_nDeferredVersionSides;
}

bool CFolderCompareModel::takeMergeAhead(ListingHeadStart& ahead, struct_TreeItem* root)
{
    // The window follows the merge about every kTickMs: its position, its text, the name of a
    // recent step; a Cancel pressed there stops the merge.
    constexpr int kTickMs = 100;
    MergeRelay& relay = *ahead.m_mergeRelay;
    const QString stepFormat = stepLineFormat();
    quint64 textsSeen = 0;   // the merge sets a text when it reaches the right root
    QString name;
    const auto follow = [&](bool pump) {
        const qint64 steps = relay.Steps();
        QString text;
        const bool textChanged = relay.TakeText(textsSeen, text);
        if (m_pendingCount.counting) {
            m_pendingCount.steps = steps;
            if (textChanged)
                m_pendingCount.text = text;
            if (m_pendingCount.counting->m_countDone.load(std::memory_order_acquire))
                settlePendingCount(true);
        } else if (textChanged && m_pActiveProgress) {
            m_pActiveProgress->SetText(text);
        }
        if (!m_pActiveProgress)
            return;
        if (!pump) {
            m_pActiveProgress->SetPos(steps);
            return;
        }
        relay.TakeName(name);
        // The step to the merge's position shows the name and runs the window's events.
        m_pActiveProgress->SetPos(std::max<qint64>(steps - 1, 0));
        if (m_pActiveProgress->StepItFormatted(stepFormat, name))
            relay.Cancel();
        relay.WantName();
    };
    m_host.PrepareToShowRows();   // while the merge runs
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(ahead.m_mergeMutex);
            if (ahead.m_mergeEnded.wait_for(lock, std::chrono::milliseconds(kTickMs), [&ahead] { return ahead.m_mergeDone; }))
                break;
        }
        follow(true);
    }
    ahead.m_mergeThread.join();
    follow(false);
    for (const auto& [error, folder] : ahead.m_merger->m_heldReadErrors)
        LogError(error, "Folder [%s] could not be read", folder);
    if (ahead.m_mergeError)
        std::rethrow_exception(ahead.m_mergeError);
    if (!ahead.m_mergeCompleted || isProgressCancelled())
        return false;
    MoveTreeChildren(ahead.m_merger->m_pRoot, root);
    return true;
}

void CFolderCompareModel::AdoptListingHeadStart(std::unique_ptr<ListingHeadStart> headStart)
{
    m_headStart = std::move(headStart);
}

void CFolderCompareModel::markReadError(struct_TreeItem* item, int side, const QString& folder, int error)
{
    SetItemReadError(item, side, error);
    if (error != 0 && m_bHoldReadErrors)
        m_heldReadErrors.emplace_back(error, folder);
    else if (error != 0)
        LogError(error, "Folder [%s] could not be read", folder);
}

void CFolderCompareModel::queueBacklog(WorkerPool& pool, ListingBacklog& backlog)
{
    // Below half the look-ahead the pool gets a few listings of the backlog at once: the workers
    // then wake once for a run of folders, not once for each.
    if (backlog.heldEntries.load(std::memory_order_relaxed) >= backlog.lookAhead / 2)
        return;
    constexpr int kQueuedAtOnce = 16;
    ListedFolder* next[kQueuedAtOnce];
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(backlog.mutex);
        for (; count < kQueuedAtOnce && !backlog.waiting.empty(); ++count) {
            next[count] = backlog.waiting.front();
            backlog.waiting.pop_front();
        }
    }
    // Queued last to first: the pool, newest first, takes them in tree order.
    while (count-- > 0) {
        std::function<void()> task = std::move(next[count]->resume);
        next[count]->resume = nullptr;
        pool.Submit(std::move(task));
    }
}

void CFolderCompareModel::waitForListing(WorkerPool& pool, ListedFolder& listed)
{
    if (listed.ready.load(std::memory_order_acquire))
        return;
    // A listing its parent's lister left in the backlog is made here and now, as the merge
    // needs it (queued, it would cost a sleep and a wake-up of this thread); the ones left before
    // it are queued on the way, and what it finds below is listed ahead by the pool.
    if (listed.resume) {
        ListingBacklog& backlog = *listed.backlog;
        for (;;) {
            ListedFolder* next = nullptr;
            {
                std::lock_guard<std::mutex> lock(backlog.mutex);
                next = backlog.waiting.front();
                backlog.waiting.pop_front();
            }
            if (next == &listed)
                break;
            std::function<void()> task = std::move(next->resume);
            next->resume = nullptr;
            pool.Submit(std::move(task));
        }
        std::function<void()> task = std::move(listed.resume);
        listed.resume = nullptr;
        task();
        return;
    }
    pool.WaitUntil([&listed] { return listed.ready.load(std::memory_order_acquire); },
                   [this] {
                       if (m_pActiveProgress)
                           m_pActiveProgress->PumpMessages(false);
                   });
}

bool CFolderCompareModel::readListedFolder(WorkerPool& pool, const QString& folder, ListedFolder& listed,
                                           struct_TreeItem* parent, int indent, int side, int& counter,
                                           bool wholeTree, bool topLevel)
{
    waitForListing(pool, listed);
    if (!topLevel)
        markReadError(parent, side, folder, listed.error);
    bool progress = m_pActiveProgress != nullptr;
    // The step line is the text, a line break and the entry's name, formatted only when shown.
    QString stepFormat = progress ? stepLineFormat() : QString();

    // The top level starts with the ".." record of a listing that holds ".." (every folder
    // that can be listed; one that cannot has no entries at all).
    if (topLevel && listed.sawDotDot)
        InsertTreeItem(newFolderRecord(folder, kDotDot, side, indent), parent);

    struct_TreeItem* previous = nullptr;   // the record the last entry read stands in
    for (size_t i = 0; i < listed.size(); ++i) {
        const FolderEntry entry = listed.entry(i);
        if (!progress && m_pActiveProgress) {   // the count arrived below this folder
            progress = true;
            stepFormat = stepLineFormat();
        }
        if (progress) {
            stepProgress(stepFormat, entry.name);   // copied only if the window keeps it
        } else if (m_pendingCount.counting && stepPendingCount()) {
            progress = true;
            stepFormat = stepLineFormat();
        }
        if (IsUndoBackupFileName(entry.name)) {
            // an undo backup, never listed
        } else if (entry.isFolder) {
            ++counter;
            struct_TreeItem* item = newFolderRecord(folder, ownedName(entry.name), side, indent + 1);
            ListedFolder* sub = wholeTree && !entry.isLink ? listed.subFolders[i].get() : nullptr;
            bool hasItems = false;
            if (entry.isLink) {
                hasItems = false;   // listed, never descended
            } else if (wholeTree) {
                waitForListing(pool, *sub);
                hasItems = sub->hasItems();
                markReadError(item, side, plat::joinPath(folder, entry.name), sub->error);
            } else {
                const int items = listed.subFolderItems[i];
                hasItems = items > 0;
                markReadError(item, side, plat::joinPath(folder, entry.name), items < 0 ? -items : 0);
            }
            item->bHasChildren[side] = hasItems;
            item->bExpanded[side] = hasItems && wholeTree;
            struct_TreeItem* standing = InsertTreeItem(item, parent);
            previous = standing;
            bool mergedWhole = false;
            if (standing->bHasChildren[side] && sub) {
                mergedWhole = readListedFolder(pool, plat::joinPath(folder, entry.name), *sub, standing, indent + 1,
                                               side, counter, wholeTree, false);
            }
            if (sub) {
                // Merged: the listing is not needed any more. Unless every listing below it was
                // merged too, one may still be written by a task or wait in the backlog: it stays
                // with the root.
                std::unique_ptr<ListedFolder> done = std::move(listed.subFolders[i]);
                if (!mergedWhole && !done->subFolders.empty())
                    listed.backlog->root->parked.push_back(std::move(done));
                done.reset();
                queueBacklog(pool, *listed.backlog);
            }
        } else if (PassesExtensionFilter(m_filter, entry.name)) {
            ++counter;
            insertFileRecord(parent, folder, entry, side, indent + 1, previous);
        }
        if (isProgressCancelled())
            break;
    }
    return !isProgressCancelled();
}
