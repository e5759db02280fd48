#pragma once
// CMosquelView: the compare view of the FTP compare program. It is the folder compare's view
// (CZandrelView) with the FTP form of the record: the left side is a local folder, the right
// side the local cache of a folder on an FTP site, each read through its own file system
// (MosquelSideFileSystem), compared by the FTP rule (MosquelStatusRule.h) and drawn with the
// FTP images and the colour of pairs that are not compared. It owns the FTP session (the main
// connection, the cache folder, the protocol trace) and lists a remote folder into its cache
// before the folder is read: when the remote root is chosen, when a folder is expanded and
// when the comparison is refreshed from the server.
#include "zandrel/view/ZandrelView.h"

#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/FtpSession.h"
#include "mosquel/ftp/TraceLines.h"
#include "mosquel/view/MosquelDropRules.h"
#include "mosquel/view/MosquelJobs.h"
#include "mosquel/view/MosquelSideFileSystem.h"
#include "mosquel/view/MosquelTextCompareJob.h"

#include <QtCore/QStringList>

#include <memory>

class CFtpListAhead;
class CTransferQueue;

class CMosquelView : public CZandrelView {
    Q_OBJECT

public:
    CMosquelView(CFolderViewFrame* frame, const DisplayFilter& filter, QWidget* parent = nullptr);
    ~CMosquelView() override;

    // ---- Settings (HKCU "Software\Varrick\Mosquel") ----------------------------------------
    int m_nFileVersion = 1;             ///< "FileVersion": the version columns
    bool m_bDeleteRowOfGoodXfer = true; ///< "DeleteRowOfGoodXfer"
    bool m_bFullLog = false;            ///< "FullLog"
    /// Size limit of the files a listing into the cache downloads ("CacheDownloadSizeKB" x 1024).
    qint64 m_nCacheDownloadLimit = 10240;
    /// File transfer mode of this run: 0 auto detection, 1 text, 2 binary (not stored).
    int m_nFtpTransferMode = 0;
    void LoadMosquelSettings();
    void SaveMosquelSettings();
    /// The view's settings are the program's own (after the Preferences dialog, too).
    void SaveSettings() override { SaveMosquelSettings(); }
    /// The version columns follow "FileVersion"; the model reads versions on both sides
    /// whatever they show.
    bool ShowsVersionColumn() const override { return m_nFileVersion == 1; }

    // ---- The FTP session ---------------------------------------------------------------
    CFtpSession& Session() { return m_session; }
    TraceLines& Trace() { return m_trace; }
    bool IsConnected() const { return m_session.m_pFtpConnection != nullptr; }
    /// The remote folder shown as the right root ("" while none is).
    const QString& RemoteRoot() const { return m_strRemoteRoot; }
    /// Connects to the site and shows its initial folder as the right root. message receives
    /// the text to show when the connection could not be made. True when connected.
    bool ConnectToSite(const CFtpSite& site, QString* message = nullptr);
    /// Closes the connection; the right side of the list goes.
    void DisconnectFtp();
    /// Lists the remote folder into the cache and makes it the right root; the remote root
    /// changes only when that worked. A path that would leave the cache (an element "..", a
    /// control character) is refused with a message. True when the folder is shown.
    bool ScanFtpFolder(const QString& remoteFolder);
    /// The text typed into the remote folder box (Enter): ScanFtpFolder of it.
    bool GoToTypedFtpFolder(const QString& text);
    /// The text typed into the local folder box: that folder becomes the left root.
    bool OpenTypedLocalFolder(const QString& text);
    /// Lists the remote root and every remote folder shown open into the cache again, then
    /// brings the list up to date with both sides. True when every listing worked.
    bool RefreshFromServer();

    // ---- The tree --------------------------------------------------------------------------
    /// Replaces the tree and the list by the first level of the two roots (the right one may
    /// be empty).
    void LoadAndFillList(const QString& left, const QString& right);
    /// Expands the folder of a row as a click on its expander box does.
    bool ExpandRow(int row);
    /// Collapses the folder of a row.
    void CollapseRow(int row);
    /// Expand All Folders: every closed folder of the list opened with every folder below it,
    /// as opening them one by one would show them (rows, statuses and the cache alike). The
    /// remote folders are listed ahead on connections of their own (ListAheadConnections) while
    /// the window shows each folder as its listing is in; one progress window with Cancel for
    /// the whole (what was shown stays). False when nothing was opened.
    bool ExpandAll();
    /// Ctrl+Right: the folder of a row opened with every folder below it, as ExpandAll.
    bool ExpandTree(int row);
    /// How many connections of their own the listing ahead of ExpandAll opens (1 to 4).
    int m_nListAheadConnections = 4;
    /// The row of the record whose name and kind match at depth (level 1 is the top), searched
    /// in the rows; -1 when none.
    int FindRow(const QString& name, int type) const;
    /// The remote folder of a record's right side ("" when it has none): the site's path of the
    /// folder that holds it.
    static QString ItemFtpPath(const struct_TreeItem* item);
    /// One line per list row: indent, kind ("D" or "F"), status, the texts of every column (the
    /// left side's, then the right side's, "|" between them) and the two images.
    QStringList DumpRows() const;

    // ---- Opening files (MosquelViewLaunch.cpp) -----------------------------------------------
    /// One non-text file opened alone: 0 the desktop's opener (asking before anything that could
    /// run), 1 the document viewer or hex program ("Misc." "OpenSingleNonTextWith").
    int m_nSingleNonTextWith = 0;
    /// Enter or a double-click: a file (its remote side fetched first when only its placeholder
    /// is in the cache) goes to LaunchForItem; a folder opens or closes; ".." moves both roots
    /// up, the remote one within the site.
    void ENTERkeyOnThisItemID(int row) override;
    /// Hands a file or a file pair (either path may be empty) to its program; a text pair with a
    /// side in the cache runs as a text compare job. Returns the plan followed.
    LaunchPlan LaunchForItem(const QString& left, const QString& right);
    /// "Edit using Tabrith": the one cached file in a text compare job. Null for an empty path.
    CMosquelTextCompareJob* StartTextCompareThread(const QString& path);
    /// Starts a text compare job on the pair; null when it failed at once.
    CMosquelTextCompareJob* StartTextCompareJob(const QString& left, const QString& right);
    /// The text compare job started last (null when none); it stays until the view goes.
    CMosquelTextCompareJob* LastCompareJob() const { return m_pCompareJob; }
    /// Fetches the remote file of a placeholder in the cache (the size question from 5,000,000
    /// bytes, a progress window, no transfer row): 1 done, 0 refused or cancelled, -1 failed.
    int DownloadPlaceholder(const QString& cachePath, qint64 size);
    /// The end of Link Folders/Files. Two folders: both on the site are refused; both local open
    /// in the folder compare program; one of each become the two roots, the remote one listed
    /// into the cache first ("Sorry. Failed to download cache files for the ftp view.
    /// Aborting..." when that fails). Two files: a second one that is only a placeholder is
    /// fetched first (DownloadPlaceholder), then LaunchForItem.
    void OnLinkItemsPicked(const QString& first, const QString& second, bool folders, int side) override;
    /// True when path lies in the connection's cache folder.
    bool IsInCache(const QString& path) const;
    /// The cache path of a record's right side ("" when it has none).
    QString CachePathOfItem(const struct_TreeItem* item) const;

    // ---- Drops and paste (MosquelViewDrop.cpp) -----------------------------------------------
    /// A drop at a viewport point: the checks of CheckDrop (each refusal shown), a folder made the
    /// left root, the drop menu of a right-button drag of the view's rows, then CopyFilesDirsTo.
    bool DropMimeData(const QMimeData* data, const QPoint& point) override;
    /// Copies (or moves) the items into targetFolder on side: items between local folders as the
    /// folder view does; uploads, downloads and copies or moves within the site on the main
    /// connection with a progress window (Cancel stops after the item under way). Taken names get
    /// " - Copy" names when the item comes from that folder, else the replace question decides.
    /// Returns the number of items done.
    int CopyFilesDirsTo(const QStringList& paths, const QString& targetFolder, int side, bool copy) override;
    /// After a drag of remote items into another program: the warning about the items that are
    /// only placeholders or folders made without their files in the cache.
    void OnRowDragEnded(const QStringList& paths, int side, bool intoOtherProgram) override;
    /// The side of the view that holds path: 1 the cache, 0 below the left root, -1 elsewhere.
    int SideOfPath(const QString& path) const;

    // ---- Context menu and rename on the site (MosquelViewMenu.cpp) ---------------------------
    /// The list's context menu for the side clicked: the local side's items, or the site's
    /// (Download to Cache Location, Download, Edit using Tabrith; no Send To, clipboard, search
    /// or Properties). False when none is shown there (a row that is not selected, no side, no
    /// name on the side).
    bool BuildContextMenu(QMenu& menu, const QPoint& point) override;
    /// Set as a Root: the local side as the folder view does; the site's side lists the remote
    /// folder (name in the item's folder, ".." its parent) into the cache and shows it; both
    /// sides (2) set the local root first.
    void SetAsRoot(struct_TreeItem* item, int side, const QString& name) override;
    /// Several rows are renamed by MultiRenameOnSide.
    void RenameSeveralOnSide(int side) override { MultiRenameOnSide(side); }
    /// The multiple rename of the selected rows on side: all of one folder ("All selected files
    /// must be in the same level." otherwise), no undo records. On the site's side every item the
    /// run renamed in the cache is renamed on the site too; one the site refuses goes back to its
    /// old name in the cache and is reported. True when the sheet was shown.
    bool MultiRenameOnSide(int side);

    // ---- Keys (MosquelViewKeys.cpp) ---------------------------------------------------------
    /// The view's keys where they differ from the folder view's: Left and Right close and open a
    /// folder (one remote folder listed), Up and Down with no selection select the top row and
    /// with Ctrl scroll by a row, Insert (Ctrl left, Shift right) makes the folder a root,
    /// Delete (Ctrl left, Shift right, else both) deletes on the disk and on the site, Ctrl+R
    /// compares the file pair as resources, Ctrl/Shift+F8 renders the side's selection to PDF,
    /// Ctrl/Shift+F12 opens the side's file (a remote one fetched first), Alt+Right uploads and
    /// Alt+Left downloads. Several rows refuse Right, Insert, R, F8 and F12 with a box. False
    /// when the folder view's handling is to run.
    bool OnMosquelKeyDown(QKeyEvent* event);
    /// Where the menu key opens the context menu: on the one selected row's name cell (the left
    /// one, the site's when the row has no left item); x is -1 unless exactly one row is
    /// selected.
    QPoint KeyboardMenuPoint() const;
    /// The full path of a row's item on side ("" when it has none there; ".." its folder).
    QString KeySidePath(int row, int side) const;

    // ---- Printing (MosquelViewPrint.cpp) ----------------------------------------------------
    /// The title of a print and of the list's PDF: the local root, and " vs " and the remote
    /// folder on the site when one is shown.
    QString PrintListTitle() const override;

    // ---- CFolderCompareHost ----------------------------------------------------------------
    bool PrepareFolderRead(struct_TreeItem* item) override;
    /// The end of every load and expansion: the cache side's EndRead (the refreshes call it too).
    void RestartTimers() override;
    void SetStatusPaneText(int pane, const QString& text) override;

    /// Frees the tree and saves the settings (the end of a session).
    void ResetFileList();

    // ---- Commands and their enabling (MosquelViewCommands.cpp) ------------------------------
    /// The commands of the view and its bars, by the identifiers of the program's menus.
    enum Command {
        CmdRefresh = 32771,
        CmdUpload = 32785,
        CmdDownload = 32786,
        CmdNextDiff = 32787,
        CmdPaste = 32816,
        CmdPrevDiff = 32788,
        CmdSoftRefresh = 32812,
        CmdNextAnyDiff = 32834,
        CmdPrevAnyDiff = 32835,
        CmdViewWithTolvery = 32841,
        CmdIncludeFoldersForDiffs = 32861,
        CmdLinkFolders = 32873,
        CmdConnectFtp = 32883,
        CmdDisconnectFtp = 32884,
        CmdUploadSelected = 32887,
        CmdSetTopLeft = 32888,
        CmdDeleteLeft = 32889,
        CmdSetTopRight = 32892,
        CmdDeleteRight = 32894,
        CmdDownloadSelected = 32896,
        CmdDownloadToCache = 32899,
        CmdEditUsingTabrith = 32909,
        CmdViewWithBrisnal = 32925,
        CmdBrowseLocal = 32930,
        CmdFtpFolderBox = 32931,
        CmdReloadLeft = 32932,
        CmdReloadRight = 32933,
        CmdExpandAll = 32946,
        CmdCopyHighlighted = 57634,
    };
    /// Whether the command can run now (the menus and bars grey it out otherwise).
    bool IsCommandEnabled(int command) const;
    /// Whether the command shows checked.
    bool IsCommandChecked(int command) const;
    /// Selected rows whose name cell on side is neither empty nor "..".
    int CountSelectedOnSide(int side) const;
    /// The local folder box's text (Reload Left-view) and the remote one's (Reload Right-view),
    /// as the frame keeps them.
    QString m_strLocalBoxText;
    QString m_strFtpBoxText;

    /// Refresh (Ctrl+F5, also "Rescan Folders"): both roots read again, the listed remote
    /// folders listed anew; the focused row stays selected.
    void OnRefresh();
    /// Soft Refresh (F5, the frame's timer, the end of every job): the tree brought up to date
    /// with the disk; the list refilled only when something changed.
    void AutoRefresh();
    /// The same, with the list refilled in any case.
    void RebuildFileList();
    /// "Set this folder on Top": the row's folder (".." one level up) becomes the root of side;
    /// on the right the remote folder is listed first and the root changes only when that
    /// worked. True when the root changed.
    bool SetAsRoot(int row, int side);
    /// A new folder in the selected row's folder on side ("New Folder" on the left,
    /// "new_folder", "new_folder_2"... on the site), then its name opened for an in-place
    /// rename. On the right the site makes it first: nothing is shown when it could not.
    QString CreateNewFolder(int side) override;
    /// The end of an in-place rename; on the right side the site renames first (RenameRemoteItem).
    bool RenameItemSide(int row, int side, const QString& newName) override;
    /// Renames a remote item on the site and then its cache entry; when the cache entry cannot
    /// follow, the site's rename is taken back (or, failing that, the folder is listed again at
    /// its next opening), so that the two never disagree. error receives the text to show.
    bool RenameRemoteItem(struct_TreeItem* item, const QString& newName, QString* error);
    /// Deletes the selected rows' items on side (0 local, 1 the site and the cache, 2 both),
    /// after one question: string 178 when a selected folder has entries on a side deleted,
    /// else DeleteQuestion(side); anything but Yes deletes nothing. A remote delete that fails
    /// leaves the item and adds a failed "DELETE" row. The failures are shown at the end.
    void DeleteSelectedItems(int side);
    /// The question before items are deleted on side, which nothing brings back.
    static QString DeleteQuestion(int side);
    /// The side a command acts on: -1 when the selection names nothing (or the question is
    /// cancelled), the one side that names something without a question, else the answer of
    /// CWhichViewQuestion in mode command (2 Left and Right, 3 all three) with prompt. oneItem
    /// looks at the first selected row only; without allowTop a ".." at the top of a side (the
    /// file system's root on the left, the site's "/" on the right) names nothing.
    int AskWhichView(int command, bool oneItem, bool allowTop, const QString& prompt);

    // ---- Worker jobs (MosquelViewJobs.cpp) ---------------------------------------------------
    /// The most transfers that run at once; more wait in the queue as "Waiting...".
    static constexpr int kMaxTransferWorkers = 4;
    /// How long the end of the view waits for jobs it has cancelled; then the runner's own
    /// last wait, after which a job still stuck is left behind.
    static constexpr int kJobShutdownMs = 5000;
    static constexpr int kJobDetachMs = 500;
    /// The queue whose rows the jobs report to (the frame's; tests may give their own; without
    /// one the view keeps its own).
    void SetTransferQueue(CTransferQueue* queue) { m_pTransfers = queue ? queue : &m_ownTransfers; }
    CTransferQueue* TransferQueue() const { return m_pTransfers; }
    /// Upload (1, left to right) or download (0) of the selected rows: one job per row on the
    /// worker pool, each with its own connection and transfer row. Returns at once.
    void CopySelectedItems(int direction);
    /// Download of the selected remote rows into the cache only.
    void DownloadSelectedToCache();
    /// "&Resubmit" of a queue row: a download, upload or copy within the site runs again on a
    /// job of its own (false); a delete is repeated at once (true when it worked); a rename
    /// opens the item's in-place rename again.
    bool ResubmitTransfer(int id, const QString& fileName, const QString& localPath, const QString& ftpPath,
                          const QString& operation, const QString& message);
    /// Jobs started whose end the view has not yet taken in.
    int OpenJobs() const { return m_nJobsOpen; }
    /// Runs the window thread's events until every job has ended and been taken in, at most
    /// ms milliseconds; true when none is left.
    bool WaitForJobs(int ms);
    /// Cancels every active row and waits at most ms milliseconds for the workers; true when
    /// none is left running.
    bool ShutdownJobs(int ms);
    /// The site facts a job connects with.
    FtpJobSite JobSite() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    /// The list control's own handling of a key (nothing for the keys that would only move
    /// between cells).
    void listOwnKey(QKeyEvent* event);
    /// Gives every record below parent with a right side its remote folder.
    void assignFtpPaths(struct_TreeItem* parent);
    /// Lists remoteFolder (ending in "/") into the cache; the builder's result. Runs on the
    /// network worker (runNetworkWork).
    int listIntoCache(const QString& remoteFolder, bool force, ProgressSink* progress);
    /// Shows the listed remote folder (its cache image cachePath) as the root of the right side,
    /// and tells what the listing could not take in. True.
    /// The list without a remote side (the local folder alone), as after a disconnect.
    void showNoRemoteRoot();
    bool showRemoteRoot(const QString& folder, const QString& cachePath);
    /// The remote folders below parent that are shown open (to be listed again by a refresh).
    void collectOpenFolders(struct_TreeItem* parent, QStringList& folders) const;
    /// Runs work on a worker thread while the progress window waits with Cancel (the window
    /// keeps painting); the ends of transfer jobs that come meanwhile are taken in afterwards.
    /// Clears the listing problems first. Returns work's result.
    int runNetworkWork(const QString& text, const std::function<int(ProgressSink& progress)>& work);
    /// The listing of ScanFtpFolder on the worker: the connection checked, the folder listed.
    int scanWork(const QString& folder, ProgressSink& progress);
    /// After a listing: its failure, and the remote entries the cache could not hold, told in
    /// message boxes (a cancelled listing tells nothing).
    void reportListingProblems();
    void reportListingProblems(const QString& listingError, const QStringList& refused, const QStringList& failedDownloads);
    /// The folders opened one after the other in tree order, each with its sub-folders first,
    /// the remote ones listed ahead (ExpandAll, ExpandTree).
    bool expandTrees(const std::vector<struct_TreeItem*>& folders);
    /// Whether expand-all opens this folder: not "..", closed, and with entries on a side (a
    /// folder of the top level is opened as the Right key opens it, its entries untested).
    bool opensInExpandAll(const struct_TreeItem* item) const;
    /// The remote folder (ending in "/") of a record's right side; empty when it has none.
    QString remoteFolderOf(const struct_TreeItem* item) const;
    /// The result of the listing ahead of remoteFolder, waited for under the expand-all's
    /// progress window (listed next when it was not queued).
    int waitForListAhead(const QString& remoteFolder);
    /// The expand-all's progress window brought up to date (folders listed of those known).
    void showListAheadProgress(class CProgressWnd& window, const QString& folder) const;
    /// A move within the site of CopyFilesDirsTo: the site renames first, then the cache
    /// follows; a refusal of the site leaves a failed "RENAME" row. True when moved.
    bool moveWithinSite(const QString& source, const QString& destination, bool isFolder);
    /// Starts the job of one dropped item that needs a transfer.
    void startDropJob(const DropJob& job);
    RootFolders* roots() { return Model().GetRootFolders(); }

    /// Starts a job and counts it open until its end is taken in on the window thread.
    void startJob(std::function<JobOutcome()> work, bool rebuild);
    void jobEnded(const JobOutcome& outcome, bool rebuild);
    void selectJobResult(const JobOutcome& outcome);
    JobSinks jobSinks();
    /// Copy jobs for the selected rows toward side direction; false (and a box) when one of
    /// them has nowhere to go.
    bool prepareCopyJobs(int direction, bool cacheOnly, std::vector<CopyJob>& jobs);
    bool resubmitDelete(int id, const QString& fileName, const QString& ftpPath);
    /// The cache folder of the view's remote root (empty without one).
    QString cacheRootFolder() const;

    TraceLines m_trace;
    /// The view's own queue, used until the frame gives its own.
    CTransferQueue m_ownTransfers;
    CTransferQueue* m_pTransfers = &m_ownTransfers;
    int m_nJobsOpen = 0;
    std::unique_ptr<CMosquelJobRunner> m_jobs;
    /// The jobs' road to the queue and the trace; cut when the view goes or the queue changes.
    std::shared_ptr<JobLink> m_jobLink;
    CTransferQueue* m_jobLinkRows = nullptr;
    CFtpSession m_session{&m_trace};
    CFtpCacheBuilder m_cacheBuilder{m_session};
    MosquelSideFileSystem m_localSide;
    MosquelSideFileSystem m_cacheSide;
    QString m_strRemoteRoot;
    CMosquelTextCompareJob* m_pCompareJob = nullptr;
    /// While network work runs on its worker (runNetworkWork): the ends of jobs wait here.
    bool m_bNetWaiting = false;
    /// While an expand-all runs: its listing ahead and its wait, which PrepareFolderRead uses
    /// instead of a listing of its own.
    CFtpListAhead* m_pListAhead = nullptr;
    class CMosquelNetWait* m_pExpandWait = nullptr;
    bool m_bNetCancelled = false;
    std::vector<std::pair<JobOutcome, bool>> m_deferredJobEnds;

public:
    /// Whether Cancel was pressed during the last network work of the view.
    bool LastNetworkWorkCancelled() const { return m_bNetCancelled; }
    /// Milliseconds from Cancel to the end of the wait in the last network work (-1: none).
    qint64 LastCancelToEndMs() const { return m_nCancelToEndMs; }

private:
    qint64 m_nCancelToEndMs = -1;
};

/// The names a message box lists: each at most one line (a longer one shortened in its middle)
/// and the first few only, the rest counted, so that the box fits the screen whatever the names.
QString NamesForBox(const QStringList& names);
