#pragma once
// The tree behind the folder view: reads two root folders into one merged item tree, compares
// the file pairs, assigns statuses, indents and row numbers, reads folders on demand, and keeps
// a loaded comparison up to date by refreshing it against the disk. It owns the tree and holds
// no widget: the folder view (CZandrelView) owns one and is its CFolderCompareHost; tests host
// it with plain vectors.
//
// The tree is the main thread's alone (a merge begun at start builds a tree of its own on its
// thread, which the load takes over whole once that thread has ended). A load and a status
// pass have the disk read by a bounded pool of workers (folders listed, pairs checksummed) and
// take the results on the main thread in the tree's order, so that they give exactly what one
// thread reading everything in turn gives. A load reports through the progress window it opens
// and stops when its Cancel is pressed.
//
// The operations are spread over several sources by concern: FolderCompareModel.cpp
// (construction, settings), FolderLoad.cpp (reading two roots), StatusPass.cpp (statuses and
// comparing), FolderExpand.cpp (reading a folder on demand), FolderRefresh.cpp (rescan and
// refresh) and FolderRows.cpp (keeping the host's rows in step with the tree).
#include "zandrel/model/FileChecksum.h"
#include "zandrel/model/FolderCompareHost.h"
#include "zandrel/model/RootFolders.h"
#include "Common/files/FolderEntries.h"

#include <QtCore/QString>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

struct DisplayFilter;
struct ListedFolder;
struct ListingBacklog;
class CFolderCompareModel;
class MergeRelay;
class FileSystem;
class WorkerPool;

/// The listings of two roots, and the count of the left one's entries that sizes the progress
/// bar, begun before the model that merges them is ready: the program starts them while it
/// builds its window. A model adopts them for a load of exactly these roots with the whole tree
/// read; any other load drops them (their pool stops at once).
///
/// The head start can also merge the listings into an item tree of its own, on a thread of its
/// own (MergeAhead). A load whose display filter and version settings are those the merge ran
/// with takes the tree over, showing the merge's progress in its own window while it waits;
/// Cancel there stops the merge. Any other load stops the merge and lists both roots afresh.
class ListingHeadStart {
public:
    /// Lists left through leftFs and right through rightFs.
    ListingHeadStart(FileSystem& leftFs, FileSystem& rightFs, const QString& left, const QString& right,
                     int workers);
    ~ListingHeadStart();
    ListingHeadStart(const ListingHeadStart&) = delete;
    ListingHeadStart& operator=(const ListingHeadStart&) = delete;

    /// Starts merging the listings as a load would with this filter and these version settings
    /// (CFolderCompareModel's m_nShowVersion, m_bProductVersion, m_nDeferredVersionSides). At most
    /// once; without a thread to be had the load merges them itself.
    void MergeAhead(const DisplayFilter& filter, int showVersion, bool productVersion, int deferredVersionSides);

private:
    friend class CFolderCompareModel;
    /// Stops a merge under way and waits for its thread.
    void stopMerge();
    FileSystem* m_fs[2];
    QString m_left, m_right;
    int m_workers;
    /// The count runs on a thread of its own: the load waits for it alone, not for every
    /// listing that ends meanwhile. A head start that is dropped stops it.
    qint64 m_count = -1;
    std::atomic<bool> m_stopCount{false};
    std::atomic<bool> m_countDone{false};   ///< m_count is set; the thread is ending
    std::thread m_countThread;
    /// The merge ahead: the filter it runs with, the model that merges into its own root, the
    /// progress it reports (steps, the entry's name, Cancel) and its end.
    std::unique_ptr<DisplayFilter> m_mergeFilter;
    std::unique_ptr<CFolderCompareHost> m_mergeHost;
    std::unique_ptr<CFolderCompareModel> m_merger;
    std::unique_ptr<MergeRelay> m_mergeRelay;
    std::thread m_mergeThread;
    std::mutex m_mergeMutex;
    std::condition_variable m_mergeEnded;
    bool m_mergeDone = false;        ///< under m_mergeMutex: the thread is ending
    bool m_mergeCompleted = false;   ///< set before m_mergeDone: every entry was merged
    std::exception_ptr m_mergeError; ///< set before m_mergeDone: what the merge threw
    // Declared before the pool, destroyed after it: the pool's tasks write into them.
    std::unique_ptr<ListedFolder> m_listedLeft, m_listedRight;
    std::unique_ptr<WorkerPool> m_pool;
};
struct struct_TreeItem;
class WorkerPool;

class CFolderCompareModel {
public:
    /// host and filter outlive the model; the filter is the application's live state.
    CFolderCompareModel(CFolderCompareHost& host, const DisplayFilter& filter);
    ~CFolderCompareModel();
    CFolderCompareModel(const CFolderCompareModel&) = delete;
    CFolderCompareModel& operator=(const CFolderCompareModel&) = delete;

    // ---- What the compare looks at ("Settings" section of the program's key) ---------------
    int m_nShowVersion = 0;            ///< "FileVersion": 1 reads and compares versions
    bool m_bProductVersion = false;    ///< "DisplayProductVer": product instead of file version
    int m_nCompareTimestamp = 0;       ///< "CompareTimestamp": not 0, the time texts must match
    int m_nShowSize = 1;               ///< "FileSize": 1, the sizes must match
    int m_nCrcMode = 2;                ///< "CRC32": 0 none, 2 first blocks, else whole file
    int m_nCrcSkipIfBig = 1;           ///< "CRC32SkipIfBig": no checksum at or above the limit
    quint64 m_nCrcSkipSize = 1048576;  ///< "CRC32SizeToSkipMBytes" in bytes

    /// A program's own rule for a file present on both sides, in place of the rule of the
    /// settings above: the status it gives, or -1 when the content (the checksum) decides.
    /// Empty: the settings' rule.
    std::function<int(const struct_TreeItem*)> m_fileStatusRule;
    /// The status of a pair whose content decides but cannot be read whole: different by
    /// default; a program that shows such a pair as not compared sets STATUS_FILE_UNCOMPARED.
    int m_nUnreadablePairStatus = 1;
    /// Sides (bit 1 << side) whose versions are put off when read versions are on: a file's
    /// version there is read only once something needs it, a status that depends on it
    /// (m_versionCountsRule) or a cell or a report that shows it (ReadDeferredVersion).
    /// 0: every version is read with its listing.
    int m_nDeferredVersionSides = 0;
    /// Whether the status of a pair depends on a put-off version of side (the other side's
    /// version is read when it is asked). Empty: it always does.
    std::function<bool(const struct_TreeItem*, int side)> m_versionCountsRule;

    /// Reads a side's version that was put off (nothing else).
    void ReadDeferredVersion(struct_TreeItem* item, int side);

    /// Reads the settings above from HKCU "Software\Varrick\<programKey>\Settings".
    void LoadCompareSettings(const QString& programKey = QStringLiteral("Zandrel"));

    // ---- State ----------------------------------------------------------------------------
    struct_TreeItem* m_pRoot;          ///< the tree's root record (never shown)
    bool m_bReadWholeTree = false;     ///< the next load reads every sub-folder at once
    bool m_bEscapePending = false;     ///< a first Esc was pressed (cleared by a load)
    bool m_bPrinting = false;          ///< a print is being prepared: refresh and rescan wait
    QString m_strTabrithPath;          ///< the sibling programs, looked up by the view
    QString m_strTolveryPath;

    /// The roots the model loads, rescans and refreshes: those of the document the model
    /// belongs to (CZandrelDoc hands them over), null while it belongs to none; without roots
    /// nothing is loaded. Not owned.
    void SetRootFolders(RootFolders* roots) { m_pRoots = roots; }
    RootFolders* GetRootFolders() const { return m_pRoots; }
    /// The file system of a side (0 left, 1 right): every listing, status, content and version
    /// of that side is read through it (null: the local disk). Not owned; it is called from
    /// worker threads.
    void SetFileSystem(int side, FileSystem* fs);
    FileSystem& SideFileSystem(int side) const { return *m_fs[side]; }
    /// Keeps listings begun ahead for the next load (see ListingHeadStart).
    void AdoptListingHeadStart(std::unique_ptr<ListingHeadStart> headStart);
    /// Threads that read the disk for loads and status passes; 1 reads everything on the
    /// calling thread. WorkerPool::DefaultWorkers() to begin with.
    void SetWorkerCount(int workers);
    int WorkerCount() const { return m_nWorkers; }
    /// How many entries of a tree the workers list ahead of the merge before the listings they
    /// find wait for the merge to queue them: listings held further ahead only fill fresh
    /// memory (a page fault for every 4 KiB), while the merge cannot take them any faster.
    static constexpr qint64 kLookAheadEntries = 16384;
    /// Sets that number (at least 1) for the loads to come.
    void SetLookAheadEntries(qint64 entries) { m_nLookAheadEntries = std::max<qint64>(1, entries); }
    ChecksumCache& GetChecksumCache() { return m_checksums; }
    CFolderCompareHost& Host() { return m_host; }
    const DisplayFilter& Filter() const { return m_filter; }

    // ---- Loading and comparing ------------------------------------------------------------
    /// Clears the list and the tree, loads both roots and fills the list. True when the load
    /// completed; after a failed or cancelled load the list stays empty.
    bool LoadAndFillList(const QString& left, const QString& right, bool cancelAllowed);
    /// Reads both roots under root and assigns statuses. False for an empty left root, no roots
    /// (no document), or Cancel.
    bool LoadTwoFolders(const QString& left, const QString& right, struct_TreeItem* root, int indent,
                        bool cancelAllowed);
    /// Reads the entries of one side's folder into parent's children (the whole tree below it
    /// when asked). False for an empty path or Cancel.
    bool ReadFolderSide(const QString& folder, struct_TreeItem* parent, int indent, int side, int& counter,
                        bool wholeTree);
    /// The status pass after reading, from start (the root or a folder just read).
    void AssignDiffStatus(bool noRightRoot, struct_TreeItem* start);
    /// Indent, number and status of every record below parent; drops the files the display
    /// filter's difference rule hides.
    void AssignIndentAndStatus(struct_TreeItem* parent, int depth, int& counter);
    /// The status of one record, comparing a two-sided file by the enabled properties.
    void SetItemStatus(struct_TreeItem* item);
    /// SetItemStatus for every file record below parent.
    void ReStatusAllFiles(struct_TreeItem* parent);

    // ---- Reading on demand ----------------------------------------------------------------
    /// Entries of a folder record's folder (left side when present, else right) as
    /// GetFolderSize counts them; its size is added to size. 0 for null or a record that
    /// already has children.
    qint64 CountFolderItems(struct_TreeItem* item, qint64& size, bool recursive);
    /// The count of CountFolderItems without the size (no status call per entry).
    qint64 CountFolderItemsOnly(struct_TreeItem* item, bool recursive);
    /// Expanding with a progress window (a click on the expander box, Enter, the Right key):
    /// counts the folder's entries (recursively when asked); above 100 the host's progress
    /// window shows while ReadFolderBothSides reads the folder (whole tree when
    /// m_bReadWholeTree is set) and inserts the rows after row, which shows item.
    void ExpandWithProgress(struct_TreeItem* item, int row, bool recursiveCount);
    /// The progress window of the load or expansion under way, null when none shows.
    const LoadProgressWindow* ActiveProgress() const { return m_pActiveProgress; }
    /// Reads a folder record's children on both sides, assigns their statuses and has the host
    /// open the folder and insert their rows (CFolderCompareHost::ExpandFolderItem after the
    /// record's row, nItem), all while the frame's timers are stopped. A side whose folder has
    /// no entries is marked empty. True when anything was read.
    bool ReadFolderBothSides(struct_TreeItem* item, bool wholeTree);
    /// Marks every side of the folder that has entries open (recursive: every sub-folder below
    /// it is opened afresh the same way, also one whose entries all stayed unread).
    void MarkFolderItemOpen(struct_TreeItem* item, bool recursive);

    // ---- Refresh and rescan ---------------------------------------------------------------
    /// True when at least one root is set (enables Refresh and Rescan).
    bool OnUpdateRefresh() const;
    /// Reloads both roots and selects the row that was selected.
    void OnRescanFolders();
    /// Refreshes against the disk; refills the list only when something changed.
    void AutoRefresh();
    /// Refreshes and refills the list in any case.
    void SemiRefresh();
    /// Walks the whole tree against the disk and runs the status pass; true when anything
    /// changed (then the caller refills the list).
    bool Refresh2Dirs();
    /// Brings the children of parent up to date, recursively.
    void RescanFileList(struct_TreeItem* parent, bool& changed);
    /// True when the folder record vanished from every side it had (the caller removes it).
    bool CheckFolderItemExists(struct_TreeItem* item, bool& changed);
    /// Re-tests whether a folder holds entries on side 0, 1 or 2 (both); true when a flag
    /// changed.
    bool UpdateFolderHasChildren(struct_TreeItem* item, int side);
    /// Re-tests both sides of a folder record.
    void UpdateHasChildren(struct_TreeItem* item);
    /// Brings the file records of first's level up to date.
    void RescanFilesOfFolder(struct_TreeItem* first, bool& changed);
    /// Remove a vanished record with its rows (a folder with its shown descendants).
    void RemoveFolderItemAndRows(struct_TreeItem* item, int row);
    void RemoveItemAndRow(struct_TreeItem* item, int row);
    /// Rebuilds the list when it lost its rows, and selects a row.
    void RebuildListIfEmpty(int row);
    /// The host has given every row's record its row number again (after rows were removed
    /// outside a refresh): no removed row lies above a record's number any more.
    void RowsRenumbered() { m_deletedRows.clear(); }
    /// After one side of a folder was deleted on disk: that side leaves every record below the
    /// folder, keeping the rows in step.
    void RemoveSideFromSubtree(struct_TreeItem* folder, int side);

private:
    friend class ListingHeadStart;
    /// Merges the listed roots under root (the right one only when given), switching the
    /// progress text between them. False on Cancel.
    bool mergeListedRoots(WorkerPool& pool, const QString& left, std::unique_ptr<ListedFolder>& listedLeft,
                          const QString& right, ListedFolder* listedRight, struct_TreeItem* root, int indent,
                          bool atTop);
    /// Whether a head start's merge ran with this model's filter and version settings.
    bool mergedAsThisModel(const ListingHeadStart& ahead) const;
    /// Waits for a head start's merge, showing its progress in the load's window (and deciding a
    /// pending count), and moves its tree under root. False when it was cancelled.
    bool takeMergeAhead(ListingHeadStart& ahead, struct_TreeItem* root);
    /// Has the pool list folder (and, for the whole tree, every folder below it that is no
    /// link) ahead of the merge.
    std::unique_ptr<ListedFolder> listFolderAhead(WorkerPool& pool, int side, const QString& folder, bool followLink,
                                                  bool wholeTree);
    /// Merges one side's listed folder into parent's children, waiting for the listings as it
    /// reaches them. topLevel: a root's listing, which leads with "..".
    bool readListedFolder(WorkerPool& pool, const QString& folder, ListedFolder& listed, struct_TreeItem* parent,
                          int indent, int side, int& counter, bool wholeTree, bool topLevel);
    void waitForListing(WorkerPool& pool, ListedFolder& listed);
    /// Queues listings of the tree's backlog once the merge has caught up with the workers.
    void queueBacklog(WorkerPool& pool, ListingBacklog& backlog);
    /// A folder record's side whose listing failed (error not 0) is marked and logged, one that
    /// was listed (0) loses its mark.
    void markReadError(struct_TreeItem* item, int side, const QString& folder, int error);
    bool readFolderBothSides(struct_TreeItem* item, int row, bool wholeTree);
    struct_TreeItem* newFolderRecord(const QString& folder, const QString& name, int side, int indent);
    struct_TreeItem* newFileRecord(const QString& folder, const FolderEntry& entry, int side, int indent);
    /// Sets a file record's side from its listing entry (what newFileRecord sets of the side).
    void setFileSide(struct_TreeItem* item, const QString& folder, const FolderEntry& entry, int side);
    /// Links the record of a listed file under parent as InsertTreeItem(newFileRecord(...))
    /// would, without a record of its own for a file that joins its twin of the other side.
    /// previous: the child of parent that the entry listed before stands in (null for the first
    /// entry), set to the one this entry stands in.
    void insertFileRecord(struct_TreeItem* parent, const QString& folder, const FolderEntry& entry, int side,
                          int indent, struct_TreeItem*& previous);
    QString readVersion(int side, const QString& path);
    /// FolderHasItems of a record's folder on side: a folder below the roots is never looked
    /// into through a link.
    bool recordFolderHasItems(int side, const QString& path) const;
    bool isProgressCancelled() const;
    void stepProgress(const QString& text);
    /// A step whose line is FormatText(format, argument), formatted only if it is shown. The
    /// argument may borrow a listing's buffer: it is copied only when the window keeps it.
    void stepProgress(const QString& format, const QString& argument);
    /// The status pass begins: the active progress window says so and Cancel goes off.
    void beginStatusPassProgress();
    /// Identical, different, or m_nUnreadablePairStatus when a side cannot be read.
    int checksumStatus(const struct_TreeItem* item);
    /// The status a file record's listing gives it, or -1 when its content (the checksum)
    /// decides. Versions are taken as they stand.
    int statusByListing(const struct_TreeItem* item) const;
    /// The status of a file pair of which a side is a symbolic link: identical when both are
    /// links with the same target text (and, where times are compared, the same time of the
    /// links themselves); different otherwise. Nothing is followed.
    int linkPairStatus(const struct_TreeItem* item) const;
    /// Checksums every pair below start whose status they will decide, on the workers, for the
    /// status pass that follows; nothing with one worker (the pass computes them in turn).
    void prefetchChecksums(struct_TreeItem* start);
    /// The file pairs below parent that the pass reads (added to pairs, when given), in tree
    /// order; their count. cachedFiles, when given, is increased by the files of those pairs
    /// that the pass is expected to read through the checksum cache.
    struct PrefetchedPair;
    size_t collectChecksumPairs(struct_TreeItem* parent, std::vector<PrefetchedPair>* pairs,
                                size_t* cachedFiles = nullptr) const;
    void assignIndentAndStatus(struct_TreeItem* parent, int depth, int& counter);
    void reStatusAllFiles(struct_TreeItem* parent);
    void rescanFilesOfLevel(struct_TreeItem* level, struct_TreeItem* child, bool& changed);
    void checkFileRecords(struct_TreeItem* first, bool& changed);
    int currentRow(int numberedRow) const;
    void deleteRow(int numberedRow, const struct_TreeItem* item);
    void deleteListItem(struct_TreeItem* item, int row);
    RootFolders* roots() const { return m_pRoots; }
    QString rootFolder(int side) const;

    CFolderCompareHost& m_host;
    const DisplayFilter& m_filter;
    RootFolders* m_pRoots = nullptr;
    FileSystem* m_fs[2];
    std::unique_ptr<ListingHeadStart> m_headStart;
    ChecksumCache m_checksums;
    int m_nWorkers;
    /// The pool of the load under way, for the status pass that ends it (null otherwise).
    WorkerPool* m_pLoadPool = nullptr;
    qint64 m_nLookAheadEntries = kLookAheadEntries;
    /// The checksums prefetchChecksums computed for the status pass under way, by record.
    struct PrefetchedPair {
        const struct_TreeItem* item;
        int error[2];
        quint32 crc[2];
    };
    std::vector<PrefetchedPair> m_prefetched;
    /// While a status pass runs on one thread: each side's folder whose files it reads, held
    /// open for them (the files of a folder come one after the other), with its path.
    struct HeldFolders {
        bool active = false;
        std::unique_ptr<OpenedFolder> folder[2];
        QString path[2];
    } m_heldFolders;
    /// Ends a status pass: the checksums read ahead and the folders held open go.
    void endStatusPass();
    FileTimeTexts m_timeTexts;
    FileSizeTexts m_sizeTexts;
    /// A merge ahead keeps the folders it could not read, with their errno, for the load that
    /// takes its tree to log (the program reads the log's settings while the merge runs).
    bool m_bHoldReadErrors = false;
    std::vector<std::pair<int, QString>> m_heldReadErrors;
    bool m_bStatusPassChanged = false;
    /// The progress window of the running load or expansion, which the helpers below it step
    /// and ask for Cancel; null when none shows.
    LoadProgressWindow* m_pActiveProgress = nullptr;
    /// A load that took over listings begun ahead merges while their count of the first root
    /// still runs: whether its window shows is decided when the count arrives, at the position
    /// the merge has reached by then.
    struct PendingCount {
        ListingHeadStart* counting = nullptr;   ///< null: no count pending
        LoadProgressWindow* window = nullptr;
        QString root;                           ///< the first root, counted
        QString text;                           ///< the window's text for the side being merged
        qint64 steps = 0;                       ///< the steps the window would have made so far
    } m_pendingCount;
    /// Whether a load of the first root shows its progress window: more than a few entries
    /// (count), or files holding many bytes.
    bool showsLoadProgress(const QString& root, qint64 count);
    /// A step of the merge while the count is pending; true once the count has arrived and the
    /// window shows (the step itself is then counted in its position).
    bool stepPendingCount();
    /// Decides the pending count's window with the count in hand (waiting for it when wait).
    void settlePendingCount(bool wait);
    /// List rows (as numbered before a refresh began) deleted since, ascending: the row a record
    /// has now is its number less the deleted rows above it.
    std::vector<int> m_deletedRows;
};
