// CMosquelView: the worker jobs. The window thread gathers each job's input from the tree,
// makes its transfer row and hands the job its facts by value; the job runs on the bounded
// pool with a connection of its own and reports through its row and the trace only. When a
// job ends, the window thread brings the tree up to date with the disk (AutoRefresh): no
// worker reads or changes the tree.
#include "mosquel/view/MosquelView.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpTransfer.h"
#include "mosquel/ftp/TransferQueue.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/PrintfFormat.h"
#include "Common/text/StringTable.h"
#include "platform/PathEncoding.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

using foldercompare::kDotDot;

namespace {

constexpr int kDifferentLevelsString = 157;

// An empty folder comes back as "/", so a caller that means "no folder" has to test for it before
// the call, as cacheRootFolder does.
QString withTrailingSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

/// A size text of the listing ("1,234,567") as a number; -1 when it is none.
qint64 sizeFromText(QString text)
{
    text.remove(u',');
    bool ok = false;
    // The result of toLongLong alone can't tell a failure from a real size of 0, so ok decides:
    // "0" gives 0, while an empty text or one with letters in it gives -1.
    const qint64 size = text.trimmed().toLongLong(&ok);
    return ok ? size : -1;
}

} // namespace

// Taken on the window thread, once for a whole selection. The jobs work from this copy, so a
// change of the session or of the transfer mode after the start doesn't reach a job still waiting
// in the pool.
FtpJobSite CMosquelView::JobSite() const
{
    FtpJobSite site;
    site.site = m_session.m_site;
    site.server = m_session.m_strServer;
    site.cacheFolder = m_session.m_strCacheFolder;
    site.transferMode = m_nFtpTransferMode;
    site.textExtensions = kTextFileExtensions;
    return site;
}

JobSinks CMosquelView::jobSinks()
{
    // The link follows the queue the view reports to now.
    if (!m_jobLink || m_jobLinkRows != m_pTransfers) {
        // Jobs started earlier can still hold the old link through their own sinks, so replacing
        // m_jobLink alone would not part them from the former queue.
        if (m_jobLink)
            m_jobLink->Detach();
        m_jobLink = std::make_shared<JobLink>(m_pTransfers, &m_trace);
        m_jobLinkRows = m_pTransfers;
    }
    JobSinks sinks;
    sinks.link = m_jobLink;
    sinks.cleanRow = m_bDeleteRowOfGoodXfer;
    sinks.stop = m_jobs->SharedStopFlag();
    return sinks;
}

// The cache folder that stands for the remote root, without a slash at its end: prepareCopyJobs
// compares it with plain folder paths and adds the slash itself. Empty while there is no remote
// root or no cache folder.
QString CMosquelView::cacheRootFolder() const
{
    if (m_strRemoteRoot.isEmpty() || m_session.m_strCacheFolder.isEmpty())
        return {};
    QString folder = FtpPath2CachePath(withTrailingSlash(m_strRemoteRoot), m_session.m_strCacheFolder);
    // Every slash at the end goes, but a lone "/" stays, since chopping it would leave an empty
    // path.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

void CMosquelView::startJob(std::function<JobOutcome()> work, bool rebuild)
{
    // Counts jobs whose end the tree has not taken in yet, not jobs still running: it goes down in
    // jobEnded. An end put off into m_deferredJobEnds therefore still counts as open until
    // expandTrees replays it, with the same rebuild choice.
    ++m_nJobsOpen;
    m_jobs->Start(std::move(work), this, [this, rebuild](const JobOutcome& outcome) {
        // While a listing runs on its worker the tree stays as it is: the job's end is taken in
        // after it.
        if (m_bNetWaiting)
            m_deferredJobEnds.emplace_back(outcome, rebuild);
        else
            jobEnded(outcome, rebuild);
    });
}

void CMosquelView::jobEnded(const JobOutcome& outcome, bool rebuild)
{
    --m_nJobsOpen;
    // Failures of a worker go to the trace: no worker shows a box.
    for (const QString& line : outcome.errors.split(u'\n', Qt::SkipEmptyParts))
        m_session.Trace(TraceError, line.trimmed());
    // The items selected before (those the drop's earlier jobs made among them) stay selected
    // through the list's refill.
    QStringList kept;
    // Each selected item is remembered as text, the side's digit before the path, such as
    // "1/cache/a.txt". Item pointers and row numbers can't be relied on across the refill below.
    // An item on both sides leaves two keys, and either one finds it again.
    if (!outcome.selectPath.isEmpty()) {
        for (const struct_TreeItem* item : selectedItems()) {
            for (int side = 0; side < 2; ++side) {
                if (ItemHasSide(item, side))
                    kept << QString::number(side) + ItemFullPath(item, side);
            }
        }
    }
    if (rebuild)
        RebuildFileList();
    else
        AutoRefresh();
    if (!kept.isEmpty()) {
        // Read again after the refill, as the rows may have moved. Select without Clear adds to
        // the selection, so a row matched on both sides is just selected twice, with no change the
        // second time.
        const std::vector<struct_TreeItem*> items = RowItems();
        for (int row = 0; row < static_cast<int>(items.size()); ++row) {
            for (int side = 0; side < 2; ++side) {
                if (ItemHasSide(items[row], side) && kept.contains(QString::number(side) + ItemFullPath(items[row], side)))
                    selectionModel()->select(ListModel()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    }
    // Shown once the tree and the selection are up to date, so the list behind the box already
    // reflects the job's end.
    if (!outcome.box.isEmpty())
        AppMessageBox(outcome.box, MB_ICONERROR);
    if (outcome.result == 1 && !outcome.selectPath.isEmpty() && (outcome.selectSide == 0 || outcome.selectSide == 1))
        selectJobResult(outcome);
}

void CMosquelView::selectJobResult(const JobOutcome& outcome)
{
    // The item the job made is selected in place of the one it came from, when both have rows
    // and they differ. (On the window thread, which alone changes the tree and the rows.)
    const int side = outcome.selectSide;
    // -1 stands for "no row". The made item has to match on the side the job names, while the item
    // it came from may match on either side.
    int made = -1;
    int from = -1;
    const std::vector<struct_TreeItem*> items = RowItems();
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        for (int s = 0; s < 2; ++s) {
            if (!ItemHasSide(items[row], s))
                continue;
            const QString path = ItemFullPath(items[row], s);
            if (s == side && path == outcome.selectPath)
                made = row;
            if (path == outcome.deselectPath)
                from = row;
        }
    }
    // With no row for the new item the old selection is left alone. When both paths belong to one
    // row, say row 4 with the file on the left and on the right, made and from are both 4 and
    // there is nothing to move.
    if (made < 0 || made == from)
        return;
    if (from >= 0)
        selectionModel()->select(ListModel()->index(from, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    selectionModel()->select(ListModel()->index(made, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    scrollTo(ListModel()->index(made, 0));
}

// Lets the open jobs finish, unlike ShutdownJobs, which tells them to stop. True means that each
// job's end has also been taken into the tree. While m_bNetWaiting is set the ends are only
// stored, so the count can't reach 0 and the wait runs to its deadline.
bool CMosquelView::WaitForJobs(int ms)
{
    QDeadlineTimer deadline(ms);
    while (m_nJobsOpen > 0 && !deadline.hasExpired()) {
        // The ends of the jobs are delivered as events to this thread: sleeping alone would keep
        // m_nJobsOpen where it is until the deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending, so without this short sleep the
        // loop would keep a processor busy.
        if (m_nJobsOpen > 0)
            QThread::msleep(2);
    }
    // One more round after the loop, which is also the only one when ms is 0 and the deadline has
    // passed from the start.
    QCoreApplication::processEvents();
    return m_nJobsOpen == 0;
}

bool CMosquelView::ShutdownJobs(int ms)
{
    // No pool means that no job was started, so there is nothing to wait for.
    if (!m_jobs)
        return true;
    // The flag goes up and the rows are cancelled before the wait. The other way round, the wait
    // would spend its time on jobs nobody had told to stop.
    m_jobs->StopFlag() = true;
    if (m_pTransfers) {
        QVector<int> active;
        // The ids are gathered from a snapshot first and cancelled in one call, so the rows are
        // not walked while OnCancel works on them.
        for (const TransferEntry& row : m_pTransfers->snapshot()) {
            if (row.hasBar)
                active << row.id;
        }
        m_pTransfers->OnCancel(active);
    }
    const bool done = m_jobs->WaitForAll(ms);
    if (!done)
        LogPrintf("ShutdownJobs: %d job(s) still running after %d ms", m_jobs->Pending(), ms);
    return done;
}

// ---- Upload and download of the selection -------------------------------------------------------

bool CMosquelView::prepareCopyJobs(int direction, bool cacheOnly, std::vector<CopyJob>& jobs)
{
    // The direction is the side written to: 1 uploads from side 0, 0 downloads from side 1. On a
    // false return jobs may already hold the items before the failing one, and folders may have
    // been made for them; the callers then start none of the jobs.
    const int source = 1 - direction;
    const std::vector<struct_TreeItem*> items = selectedItems();
    const QString cacheRoot = cacheRootFolder();
    for (struct_TreeItem* item : items) {
        if (!ItemHasSide(item, source) || item->strName == kDotDot)
            continue;
        bool missing = false;
        // A cache-only download goes to the folder the item already has on the cache side.
        // Otherwise the matching folder on the other side is worked out, and it is empty when
        // there is none.
        const QString destination = cacheOnly ? item->strPath[1] : FileOps().GetItemFolderPath(item, direction, missing);
        // An upload passes through the cache, so its destination must lie inside it.
        if (destination.isEmpty() || (direction == 1 && !m_cacheSide.IsInside(destination))) {
            AppMessageBox(FormatText("Cannot copy [%s] due to its missing immediate parent", item->strName), MB_ICONERROR);
            return false;
        }
        if (!QFileInfo(destination).isDir()) {
            // Folders made here: on the cache side each new one is marked listed, since it
            // holds what this program put there.
            QStringList made;
            // Has to run before mkpath, after which nothing would be missing. With destination
            // "/c/a/b" and only "/c" on the disk, it collects "/c/a/b", then "/c/a", and stops at
            // "/c"; prepending leaves the topmost folder first.
            for (QString folder = destination; !folder.isEmpty() && !QFileInfo::exists(folder);
                 folder = folder.section(u'/', 0, -2))
                made.prepend(folder);
            if (!QDir().mkpath(destination)) {
                AppMessageBox(FormatText("- Copying [%s] due to its missing immediate parent and failure of "
                                         "SHCreateDirectoryEx().",
                                         item->strName),
                              MB_ICONERROR);
                return false;
            }
            if (direction == 1) {
                for (const QString& folder : made) {
                    // The added slash keeps a neighbour out: with the root "/c/site", "/c/site/x"
                    // matches but "/c/site2" does not. Folders made above the root are not marked,
                    // as their other contents on the server have not been listed.
                    if (folder.startsWith(cacheRoot + u'/') || folder == cacheRoot)
                        CreateUpdatedFile(folder);
                }
            }
        }
        if (!cacheOnly)
            FileOps().MarkAncestorsPresent(item, direction);
        CopyJob job;
        job.direction = direction;
        job.cacheOnly = cacheOnly;
        job.isFolder = item->nType == TREEITEM_FOLDER;
        job.name = item->strName;
        // In a cache-only download destination is itself the item's cache folder, so localFolder
        // and cacheFolder are the same path.
        job.localFolder = direction == 0 ? destination : item->strPath[0];
        job.cacheFolder = direction == 1 ? destination : item->strPath[1];
        // Derived from the cache folder, whose layout below the session's cache folder mirrors the
        // server's paths.
        job.remoteFolder = GetFtpPathFromLocalPath(job.cacheFolder, m_session.m_strCacheFolder, true);
        // Only a single file coming down has a size in the listing; uploads and folders carry -1
        // for unknown.
        job.size = direction == 0 && !job.isFolder ? sizeFromText(item->strSize[1]) : -1;
        jobs.push_back(job);
    }
    return true;
}

void CMosquelView::CopySelectedItems(int direction)
{
    LogPrintf("CopySelectedItems: starting COPY process...");
    const int source = 1 - direction;
    if (!m_pTransfers || !IsConnected() || !IsCopyToEnabled(source))
        return;
    for (const struct_TreeItem* item : selectedItems()) {
        // Asked once for the whole selection, at the first folder present on both sides; the break
        // skips the rest. Files that exist on both sides don't bring up the question.
        if (item->nType == TREEITEM_FOLDER && item->nStatus == STATUS_DIR_BOTH) {
            const QString text = (direction == 1 ? QStringLiteral("You are about to overwrite the existing folder from "
                                                                  "Left to Right.")
                                                 : QStringLiteral("You are about to overwrite the existing folder from "
                                                                  "Right to Left."))
                + u'\n' + QStringLiteral("If there are same filenames, they will be overritten. Do you want to continue?");
            if (AppMessageBox(text, MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION) != IDYES) {
                LogPrintf("CopySelectedItems: cancelling COPY process...");
                return;
            }
            break;
        }
    }
    std::vector<CopyJob> jobs;
    // The whole selection is prepared before the first job starts, so one item without a
    // destination stops the copy with nothing transferred. The timers are still running here, so
    // the returns above need no RestartTimers.
    if (!prepareCopyJobs(direction, false, jobs))
        return;
    StopTimers();
    const QString operation = direction == 1 ? QStringLiteral("UPLOAD") : QStringLiteral("DOWNLOAD");
    const FtpJobSite site = JobSite();
    const JobSinks sinks = jobSinks();
    for (CopyJob& job : jobs) {
        LogPrintf("CopySelectedItems: %s %s %s...", direction == 1 ? "Uploading" : "Downloading",
                  job.isFolder ? "folder" : "file", job.name);
        // The row comes before the job, because the lambda copies job and with it the rowId it
        // reports to. An id set after startJob would never reach the worker.
        job.rowId = m_pTransfers->Progress_Init(0, job.isFolder ? job.name + u'/' : job.name, QString(), QString(),
                                                operation, QStringLiteral("Waiting..."));
        startJob([site, job, sinks] { return RunCopyJob(site, job, sinks); }, false);
    }
    m_session.Trace(TraceStatus, QStringLiteral("Ready for new command."));
    RestartTimers();
    LogPrintf("CopySelectedItems: Leaving...");
}

void CMosquelView::DownloadSelectedToCache()
{
    LogPrintf("CacheSelectedItems: entering...");
    if (!m_pTransfers || !IsConnected() || !IsCopyToEnabled(1))
        return;
    // The items go into their own cache folders: they must all come from one folder level.
    const std::vector<struct_TreeItem*> selected = selectedItems();
    for (const struct_TreeItem* item : selected) {
        if (item->strName == kDotDot) {
            LogPrintf("CacheSelectedItems: cancelling CACHE process...");
            return;
        }
        // Depth is what is compared, each item against the first one: items from two different
        // folders at the same depth pass, and each goes to its own cache folder.
        if (item->nIndent != selected.front()->nIndent) {
            AppMessageBox(LoadResString(kDifferentLevelsString,
                                        QStringLiteral("Multi-selected items to copy have the different folder levels.\n"
                                                       "Please select the items in the same folder and try again.")),
                          MB_ICONERROR | MBF_REMEMBER_MESSAGE);
            LogPrintf("CacheSelectedItems: cancelling COPY process...");
            return;
        }
    }
    std::vector<CopyJob> jobs;
    // Direction 0 with cacheOnly set: the source is the remote side and nothing is written on the
    // left.
    if (!prepareCopyJobs(0, true, jobs))
        return;
    const FtpJobSite site = JobSite();
    const JobSinks sinks = jobSinks();
    for (CopyJob& job : jobs) {
        job.rowId = m_pTransfers->Progress_Init(0, job.isFolder ? job.name + u'/' : job.name, QStringLiteral("Cache"),
                                                QString(), QStringLiteral("DOWNLOAD"), QStringLiteral("Waiting..."));
        startJob([site, job, sinks] { return RunCopyJob(site, job, sinks); }, false);
    }
    m_session.Trace(TraceStatus, QStringLiteral("Ready for new command."));
}

// ---- Resubmitted rows ----------------------------------------------------------------------------

bool CMosquelView::ResubmitTransfer(int id, const QString& fileName, const QString& localPath, const QString& ftpPath,
                                    const QString& operation, const QString& message)
{
    // Upper case is for the comparisons only; the job gets the operation text as it came. The
    // return value is true only for a delete that has succeeded by then. A job just started or a
    // rename just opened returns false, since its outcome is not known yet.
    const QString kind = operation.toUpper();
    if (kind == u"DOWNLOAD" || kind == u"UPLOAD" || kind == u"COPYFTP") {
        if (!m_pTransfers || !IsConnected())
            return false;
        ResubmitJob job;
        job.rowId = id;
        job.fileName = fileName;
        job.localPath = localPath;
        job.ftpPath = ftpPath;
        job.operation = operation;
        job.message = message;
        const FtpJobSite site = JobSite();
        const JobSinks sinks = jobSinks();
        // Only COPYFTP asks for a full rebuild of the list at its end; uploads and downloads make
        // do with AutoRefresh.
        startJob([site, job, sinks] { return RunResubmitJob(site, job, sinks); }, kind == u"COPYFTP");
        return false;
    }
    if (kind == u"DELETE")
        return resubmitDelete(id, fileName, ftpPath);
    if (kind == u"RENAME") {
        // Items on the remote side carry their cache path in the tree, so the server path is
        // turned into one before the rows are searched.
        const QString cachePath = FtpPath2CachePath(ftpPath + fileName, m_session.m_strCacheFolder);
        int row = -1;
        for (int r = 0; r < ListModel()->RowCount(); ++r) {
            const struct_TreeItem* item = GetTreeItem(r);
            if (item && ItemHasSide(item, 1) && ItemFullPath(item, 1) == cachePath) {
                row = r;
                break;
            }
        }
        // The item may have no row now, for instance in a folder that is closed, and a rename
        // needs a row to edit in.
        if (row < 0)
            return false;
        SelectOnlyRow(row);
        m_session.Trace(TraceInfo, QStringLiteral("RETRY: renaming \"%1\".").arg(plat::displayPath(ftpPath)));
        BeginRename(row, 1);
        return false;
    }
    return false;
}

// Runs at once on the window thread over the session's own connection, not as a job on the pool.
// The server is asked first, and the cache copy goes only after it has agreed, so a refused delete
// keeps the item in the tree.
bool CMosquelView::resubmitDelete(int id, const QString& fileName, const QString& ftpPath)
{
    Q_UNUSED(id);
    if (!IsConnected())
        return false;
    CFtpTransfer transfer(m_session, m_cacheBuilder);
    // For a folder row ftpPath is the folder itself and fileName only tells the kind; for a file
    // row ftpPath is the folder that holds fileName.
    if (IsFolderRowName(fileName)) {
        QString folder = ftpPath;
        while (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        m_session.Trace(TraceInfo, QStringLiteral("RETRY: deleting \"%1\".").arg(plat::displayPath(ftpPath)));
        const QString cache = FtpPath2CachePath(folder, m_session.m_strCacheFolder);
        if (transfer.RemoveFtpDir(m_session.m_pFtpConnection, folder)) {
            // The path is derived from the row's text, so the recursive delete on the disk is held
            // to paths inside the cache.
            if (m_cacheSide.IsInside(cache))
                DeleteDirectory(cache);
            AutoRefresh();
            m_session.Trace(TraceInfo, QStringLiteral("\"%1\" deleted.").arg(plat::displayPath(ftpPath)));
            return true;
        }
        // What is left is listed afresh at the next opening.
        if (m_cacheSide.IsInside(cache))
            DeleteFileInFolderTree(cache, kUpdatedMarker);
        m_session.Trace(TraceError, QStringLiteral("failed to delete \"%1\"").arg(plat::displayPath(ftpPath)));
        return false;
    }
    m_session.Trace(TraceInfo, QStringLiteral("RETRY: deleting \"%1\".").arg(plat::displayPath(fileName)));
    // The two parts are joined as plain text: without the slash "/pub" and "a.txt" would name
    // "/puba.txt".
    const QString folder = withTrailingSlash(ftpPath);
    if (transfer.RemoveFtpFile(m_session.m_pFtpConnection, folder + fileName, false)) {
        m_session.Trace(TraceCommand, QStringLiteral("\"%1\" successfully deleted").arg(plat::displayPath(fileName)));
        const QString cache = FtpPath2CachePath(folder + fileName, m_session.m_strCacheFolder);
        // A file only listed so far is present in the cache as a placeholder, so both forms are
        // removed before AutoRefresh reads the disk; one left behind could bring the row back.
        if (m_cacheSide.IsInside(cache)) {
            DeleteFileForce(cache);
            DeletePlaceholders(cache);
        }
        AutoRefresh();
        m_session.Trace(TraceInfo, QStringLiteral("\"%1\" deleted.").arg(plat::displayPath(fileName)));
        return true;
    }
    m_session.Trace(TraceError, QStringLiteral("failed to delete \"%1\"").arg(plat::displayPath(fileName)));
    return false;
}
