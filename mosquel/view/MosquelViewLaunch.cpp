// CMosquelView: opening a row (Enter, double-click), the programs files and file pairs go to,
// and the text compare jobs on cached remote files.
#include "mosquel/view/MosquelView.h"

#include "mosquel/ftp/FtpCache.h"
#include "zandrel/model/FileChecksum.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/system/SiblingPrograms.h"
#include "Common/text/TextEncoding.h"
#include "Common/ui/ProgressWnd.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/Process.h"

namespace {

// Opens what the user picked: a file row or a file pair goes to a program, while a ".." row, or a
// local and a remote folder picked together, moves the roots. Both entry points,
// ENTERkeyOnThisItemID and OnLinkItemsPicked, first have DownloadPlaceholder fetch a remote file
// whose content the cache lacks, then pass the two paths to LaunchForItem. There PlanLaunch picks
// the route and the switch carries it out. Remote files go by their path in the cache folder,
// which is turned back into a site path to talk to the site or the user.
QString parentFolder(const QString& path, QChar separator = u'/')
{
    const qsizetype slash = path.lastIndexOf(separator);
    // A slash at position 0 or none at all gives the separator alone: "/pub" and "pub" both become
    // "/", while "/pub/docs" becomes "/pub".
    return slash <= 0 ? QString(separator) : path.left(slash);
}

} // namespace

// The slash added to the cache folder keeps a sibling out: with "/c/site", "/c/site2/a" does not
// match. The cache folder itself does not count as inside. Without the test for an empty cache
// folder the prefix would be "/" and match every absolute path.
bool CMosquelView::IsInCache(const QString& path) const
{
    return !path.isEmpty() && !m_session.m_strCacheFolder.isEmpty()
           && path.startsWith(m_session.m_strCacheFolder + u'/');
}

QString CMosquelView::CachePathOfItem(const struct_TreeItem* item) const
{
    return item && ItemHasSide(item, 1) ? ItemFullPath(item, 1) : QString();
}

// Returns 1 when the file was fetched, 0 when the user declined or cancelled, and -1 when the
// connection or the transfer failed. Callers may open the file only on 1.
int CMosquelView::DownloadPlaceholder(const QString& cachePath, qint64 size)
{
    const QString remote = GetFtpPathFromLocalPath(cachePath, m_session.m_strCacheFolder, false);
    const QString shown = plat::displayPath(remote);
    if (size >= kBigDownloadSize && AppMessageBox(BigDownloadQuestion(size), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 0;
    if (!m_session.CheckFtpConnection(m_session.m_pFtpConnection)) {
        m_session.Trace(TraceError, QStringLiteral("Downloading %1 failed.").arg(shown));
        return -1;
    }
    CProgressWnd window(this, QStringLiteral("Mosquel"), true, true);
    window.SetCountUnits(QStringLiteral("Bytes"), QStringLiteral("KBytes"));
    window.Begin(size, QStringLiteral("Downloading ") + shown + QStringLiteral(".\n"), 1024, true);
    CFtpTransfer transfer(m_session, m_cacheBuilder);
    transfer.SetTransferMode(m_nFtpTransferMode, kTextFileExtensions);
    transfer.SetProgressWindow(&window);
    const int result = transfer.DownloadFile(m_session.m_pFtpConnection, -1, remote, cachePath, size, m_nFtpTransferMode);
    window.Hide();
    // Cancel is tested before the result, so a transfer that returned 1 still counts as cancelled
    // if the user pressed Cancel in its window.
    if (result == 0 || window.IsCancelled()) {
        m_session.Trace(TraceStatus, QStringLiteral("Downloading a temporary file cancelled."));
        return 0;
    }
    if (result != 1) {
        m_session.Trace(TraceError, QStringLiteral("Downloading %1 failed.").arg(shown));
        return -1;
    }
    m_session.Trace(TraceStatus, QStringLiteral("Ready for new command."));
    return 1;
}

void CMosquelView::ENTERkeyOnThisItemID(int row)
{
    struct_TreeItem* item = GetTreeItem(row);
    if (!item || (item->nType != TREEITEM_FILE && item->strName != u"..")) {
        // Folders open and close as in the folder view; their remote side is listed first
        // (PrepareFolderRead).
        CZandrelView::ENTERkeyOnThisItemID(row);
        if (item)
            assignFtpPaths(item);
        return;
    }
    LogPrintf("ENTERkeyOnThisItemID:: Double-click/ENTER key on item [%d] (= 1st Dir[%s], 2nd Dir[%s])", row,
              item->strPath[0], item->strPath[1]);
    if (item->nType == TREEITEM_FILE) {
        const QString left = ItemHasSide(item, 0) ? ItemFullPath(item, 0) : QString();
        const QString right = CachePathOfItem(item);
        qint64 size = 0;
        // GetCachedFileSize is true just for a file still to be fetched; for others the download
        // is skipped and the launch goes ahead. Anything but 1 ends here, with nothing launched.
        if (!right.isEmpty() && GetCachedFileSize(right, &size) && DownloadPlaceholder(right, size) != 1)
            return;
        LaunchForItem(left, right);
        return;
    }
    // "..": each root one level up; the left one stays at the file system's root, the remote one
    // at the site's.
    RootFolders* r = roots();
    if (!r)
        return;
    QString left = r->m_strFiles[0];
    if (!item->strPath[0].isEmpty() && !left.isEmpty() && !plat::isRoot(left))
        left = parentFolder(left);
    // The climb starts from the folder on the site, not from m_strFiles[1], which names its cache.
    QString remote = m_strRemoteRoot;
    if (!item->strPath[1].isEmpty() && !remote.isEmpty() && remote != u"/")
        remote = parentFolder(remote);
    // Both sides are at their top already, or have no path in this row: the list need not be read
    // again.
    if (left == r->m_strFiles[0] && remote == m_strRemoteRoot)
        return;
    BeginWaitCursor();
    r->m_strFiles[0] = left;
    if (remote != m_strRemoteRoot) {
        // A successful scan reloads the list with both roots. If it fails, the list is loaded
        // here, so that the left root stored above still shows, beside the right root on record.
        if (!ScanFtpFolder(remote))
            LoadAndFillList(left, r->m_strFiles[1]);
    } else {
        LoadAndFillList(left, r->m_strFiles[1]);
    }
    SelectOnlyRow(0);
    EndWaitCursor();
}

// Either path may be empty, for a row with one side. The plan returned tells which route was
// chosen, not whether the program started: a failed start is just logged.
LaunchPlan CMosquelView::LaunchForItem(const QString& left, const QString& right)
{
    LaunchInput in;
    in.left = left;
    in.right = right;
    in.leftBinary = !left.isEmpty() && IsBinaryFile(left);
    in.rightBinary = !right.isEmpty() && IsBinaryFile(right);
    in.leftInCache = IsInCache(left);
    in.rightInCache = IsInCache(right);
    const QString& tabrith = Model().m_strTabrithPath;
    // A Tabrith path that does not exist on disk is passed as empty, so PlanLaunch can take a
    // filled one as present. The other two program paths go in unchecked.
    in.tabrithPath = !tabrith.isEmpty() && PathExists(tabrith) ? tabrith : QString();
    in.tolveryPath = Model().m_strTolveryPath;
    in.brisnalPath = m_strBrisnalPath;
    in.viewNonTextWith = m_nViewNonTextWith;
    in.singleNonTextWith = m_nSingleNonTextWith;
    const LaunchPlan plan = PlanLaunch(in);
    QString error;
    switch (plan.route) {
    case LaunchRoute::Nothing: break;
    case LaunchRoute::TextCompareJob: StartTextCompareJob(left, right); break;
    case LaunchRoute::TextCompareNow:
        if (!StartProgram(plan.start, &error))
            LogPrintf("Reason for failure of comparing %s and %s: %s", left, right, error);
        LogPrintf("Comparing [%s] & [%s]", left, right);
        break;
    case LaunchRoute::Viewer:
        if (!StartProgram(plan.start, &error))
            LogPrintf("Reason for failure of launching Tolvery: %s", error);
        break;
    case LaunchRoute::Hex:
        if (!StartProgram(plan.start, &error))
            LogPrintf("Reason for failure of launching Brisnal: %s", error);
        break;
    case LaunchRoute::Checksum: {
        quint32 leftCrc = 0;
        quint32 rightCrc = 0;
        // Success travels in its own flag because 0 is also a valid checksum.
        const bool leftOk = GetFileCRC32(left, leftCrc) == 0;
        const bool rightOk = GetFileCRC32(right, rightCrc) == 0;
        AppMessageBox(ChecksumVerdictText(leftOk, leftCrc, rightOk, rightCrc), MB_ICONERROR);
        break;
    }
    case LaunchRoute::NativeApp:
        // Anything that could run (a program, a script, a launcher) is asked about every time.
        LaunchNativeApp(left.isEmpty() ? right : left);
        break;
    }
    return plan;
}

// Returns null, and leaves the current job alone, when Tabrith is missing or both paths are empty.
// Otherwise m_pCompareJob names the newest job, though older ones may still be running.
CMosquelTextCompareJob* CMosquelView::StartTextCompareJob(const QString& left, const QString& right)
{
    const QString& tabrith = Model().m_strTabrithPath;
    if (tabrith.isEmpty() || !PathExists(tabrith) || (left.isEmpty() && right.isEmpty()))
        return nullptr;
    // A finished job before it goes; one still waiting for its program stays until it ends.
    if (m_pCompareJob && !m_pCompareJob->IsRunning())
        delete m_pCompareJob;
    else if (m_pCompareJob)
        connect(m_pCompareJob, &CMosquelTextCompareJob::finished, m_pCompareJob, &QObject::deleteLater);
    // The pointer to a job still running is lost here; the connection made above, from that job to
    // its own deleteLater, is what frees it.
    m_pCompareJob = new CMosquelTextCompareJob(m_session, m_cacheBuilder, SiblingPairStart(tabrith, left, right), left,
                                               right, m_nFtpTransferMode, this);
    // Set before Start, so that even a job that ends at once has its refresh.
    m_pCompareJob->SetRefresh([this] { AutoRefresh(); });
    m_pCompareJob->Start();
    return m_pCompareJob;
}

CMosquelTextCompareJob* CMosquelView::StartTextCompareThread(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    return StartTextCompareJob(path, QString());
}

void CMosquelView::OnLinkItemsPicked(const QString& first, const QString& second, bool folders, int side)
{
    // The cache folder itself counts as remote here, unlike in IsInCache, since the site's top
    // folder can be picked too.
    const auto onSite = [this](const QString& path) {
        return !path.isEmpty() && (path == m_session.m_strCacheFolder || IsInCache(path));
    };
    if (folders) {
        const bool firstRemote = onSite(first);
        const bool secondRemote = onSite(second);
        if (firstRemote && secondRemote) {
            AppMessageBox(QStringLiteral("You cannot link two FTP folders.\nAt least one folder must be in Left-view, i.e. "
                                         "Local folder.\n\nLinking folders is ignored."),
                          MB_ICONERROR);
            return;
        }
        if (!firstRemote && !secondRemote) {
            const QString zandrel = GetZandrelPath();
            QString error;
            if (zandrel.isEmpty() || !plat::startDetached(zandrel, plat::siblingArguments({}, {first, second}), {}, &error))
                LogPrintf("Reason for failure of launching Zandrel: %s", error);
            return;
        }
        // One local folder and one remote: the remote one is listed and shown as the right
        // root beside the local one as the left root.
        RootFolders* r = roots();
        if (!r)
            return;
        const QString local = firstRemote ? second : first;
        const QString remote = GetFtpPathFromLocalPath(firstRemote ? first : second, m_session.m_strCacheFolder, true);
        const QString before = r->m_strFiles[0];
        // ScanFtpFolder reloads both roots, so the left one must be in place first; a failed scan
        // puts the former one back.
        r->m_strFiles[0] = local;
        if (!ScanFtpFolder(remote)) {
            r->m_strFiles[0] = before;
            AppMessageBox(QStringLiteral("Sorry. Failed to download cache files for the ftp view. Aborting..."),
                          MB_ICONERROR);
            return;
        }
        if (GetMainFrame()) {
            GetMainFrame()->AddFolderToHistory(local, 0);
            GetMainFrame()->AddFolderToHistory(m_strRemoteRoot, 1);
        }
        return;
    }
    qint64 size = 0;
    // Unlike Enter on a row, a link pick tells the user in a box when the download failed or was
    // cancelled.
    if (side == 1 && GetCachedFileSize(second, &size)) {
        const QString shown = plat::displayPath(GetFtpPathFromLocalPath(second, m_session.m_strCacheFolder, false));
        const int result = DownloadPlaceholder(second, size);
        if (result == -1) {
            AppMessageBox(QStringLiteral("Downloading ") + shown + QStringLiteral(" failed."), MB_ICONERROR);
            return;
        }
        if (result != 1) {
            AppMessageBox(QStringLiteral("Downloading ") + shown + QStringLiteral(" cancelled."), MB_ICONINFORMATION);
            return;
        }
    }
    LaunchForItem(first, second);
}
