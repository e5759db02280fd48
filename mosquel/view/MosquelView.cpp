#include "mosquel/view/MosquelView.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/view/MosquelNetWait.h"
#include "mosquel/view/MosquelStatusRule.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kMisc = QStringLiteral("Misc.");

QString withTrailingSlash(const QString& folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// A remote folder path as the cache maps it: a leading "/", "\" read as "/".
QString normalisedRemoteFolder(QString text)
{
    text = text.trimmed();
    text.replace(u'\\', u'/');
    if (!text.startsWith(u'/'))
        text.prepend(u'/');
    return text;
}

} // namespace

CMosquelView::CMosquelView(CFolderViewFrame* frame, const DisplayFilter& filter, QWidget* parent)
    : CZandrelView(frame, filter, parent, QStringLiteral("Mosquel"), SettingsOwner::Program),
      m_cacheSide(GetSessionCacheRoot())
{
    CFolderListModel::SetImageRule(&MosquelItemImageRule);
    LoadMosquelSettings();
    CFolderCompareModel& model = Model();
    // Both sides through the program's own file systems; pairs by the FTP rule.
    model.SetFileSystem(0, &m_localSide);
    model.SetFileSystem(1, &m_cacheSide);
    model.m_fileStatusRule = &MosquelFileStatusByListing;
    // A local file's version is read when its pair's status or a cell needs it: most pairs
    // of a site seen for the first time are placeholders, which their sizes decide.
    model.m_nDeferredVersionSides = 1 << 0;
    model.m_versionCountsRule = &MosquelVersionCounts;
    model.m_nUnreadablePairStatus = STATUS_FILE_UNCOMPARED;
    model.m_nCompareTimestamp = 0;
    model.m_nCrcMode = 1;   // the whole file
    model.m_nCrcSkipIfBig = 0;
    // The tree is read one folder level at a time: threads started for each level cost more
    // than the few listings they would share.
    model.SetWorkerCount(1);
    m_nFtpTransferMode = 0;
    // The session's work runs on a worker thread (runNetworkWork): it pumps no events.
    m_cacheBuilder.SetRangeFromListing(true);
    m_jobs = std::make_unique<CMosquelJobRunner>(kMaxTransferWorkers, kJobDetachMs);
}

CMosquelView::~CMosquelView()
{
    // The running workers are cancelled and waited for, bounded; one stuck in a network call
    // beyond that is left to end on its own, cut off from the view (it reports nowhere and is
    // told nothing), so that it touches nothing of the view.
    // (A shut-down that already ran, from the frame's close, has had its wait.)
    ShutdownJobs(m_jobs->StopFlag() ? 0 : kJobShutdownMs);
    m_jobs->Detach();
    if (m_jobLink)
        m_jobLink->Detach();
    m_jobs.reset();
    // The text compare jobs go before the session they use.
    qDeleteAll(findChildren<CMosquelTextCompareJob*>(Qt::FindDirectChildrenOnly));
    m_session.OnDisconnectFtp();
    SaveMosquelSettings();
}

void CMosquelView::LoadMosquelSettings()
{
    m_nFontSize = GetProfileInt(kSettings, QStringLiteral("FontSize"), -11);
    m_strFontName = GetProfileString(kSettings, QStringLiteral("FontName"), QStringLiteral("Tahoma"));
    m_crSame = static_cast<COLORREF>(GetProfileInt(kSettings, QStringLiteral("ColorSame"), 0));
    m_crDiff = static_cast<COLORREF>(GetProfileInt(kSettings, QStringLiteral("ColorDiff"), 255));
    m_crLeftOnly = static_cast<COLORREF>(GetProfileInt(kSettings, QStringLiteral("ColorLeftOnly"), 39680));
    m_crRightOnly = static_cast<COLORREF>(GetProfileInt(kSettings, QStringLiteral("ColorRightOnly"), 16711680));
    m_crUnknown = static_cast<COLORREF>(GetProfileInt(kSettings, QStringLiteral("ColorUnknown"), 7801719));
    m_bUnknownColor = true;
    m_nFileVersion = GetProfileInt(kSettings, QStringLiteral("FileVersion"), 1);
    m_nShowTimestamp = GetProfileInt(kSettings, QStringLiteral("FileTimestamp"), 1);
    Model().m_nShowSize = GetProfileInt(kSettings, QStringLiteral("FileSize"), 1);
    m_bDetailTimestamp = GetProfileInt(kSettings, QStringLiteral("DetailTimestamp"), 0) != 0;
    m_bDeleteRowOfGoodXfer = GetProfileInt(kSettings, QStringLiteral("DeleteRowOfGoodXfer"), 1) != 0;
    g_bLogEnabled = GetProfileInt(kSettings, QStringLiteral("LogEnabled"), 0) != 0;
    m_bFullLog = GetProfileInt(kSettings, QStringLiteral("FullLog"), 0) != 0;
    m_bIncludeFoldersForDiffs = GetProfileInt(kSettings, QStringLiteral("IncludeFoldersForDiffs"), 1) != 0;
    WriteProfileInt(kSettings, QStringLiteral("IncludeFoldersForDiffs"), m_bIncludeFoldersForDiffs ? 1 : 0);
    m_bGridLines = GetProfileInt(kMisc, QStringLiteral("GridlinesEnabled"), 1) != 0;
    WriteProfileInt(kMisc, QStringLiteral("GridlinesEnabled"), m_bGridLines ? 1 : 0);
    m_nViewNonTextWith = GetProfileInt(kMisc, QStringLiteral("ViewNonTextWith"), 0);
    m_nSingleNonTextWith = GetProfileInt(kMisc, QStringLiteral("OpenSingleNonTextWith"), 0) == 1 ? 1 : 0;
    WriteProfileInt(kMisc, QStringLiteral("OpenSingleNonTextWith"), m_nSingleNonTextWith);
    m_nCacheDownloadLimit = qint64(GetProfileInt(kSettings, QStringLiteral("CacheDownloadSizeKB"), 10)) * 1024;
    // The version is read on both sides whatever the columns show: the compare rule needs it,
    // and a placeholder's "UNKNOWN" is how the rule knows one (the local side's when needed).
    Model().m_nShowVersion = 1;
    m_nColumnsPerSide = 1 + (m_nFileVersion == 1) + (m_nShowTimestamp == 1) + (Model().m_nShowSize == 1);
    m_nColumns = 2 * m_nColumnsPerSide;
    ComputeDiluted();
    ListModel()->SetDetailTimestamp(m_bDetailTimestamp);
}

void CMosquelView::SaveMosquelSettings()
{
    WriteProfileInt(kSettings, QStringLiteral("FontSize"), m_nFontSize);
    WriteProfileString(kSettings, QStringLiteral("FontName"), m_strFontName);
    WriteProfileInt(kSettings, QStringLiteral("ColorSame"), static_cast<int>(m_crSame));
    WriteProfileInt(kSettings, QStringLiteral("ColorDiff"), static_cast<int>(m_crDiff));
    WriteProfileInt(kSettings, QStringLiteral("ColorLeftOnly"), static_cast<int>(m_crLeftOnly));
    WriteProfileInt(kSettings, QStringLiteral("ColorRightOnly"), static_cast<int>(m_crRightOnly));
    WriteProfileInt(kSettings, QStringLiteral("ColorUnknown"), static_cast<int>(m_crUnknown));
    WriteProfileInt(kSettings, QStringLiteral("LogEnabled"), g_bLogEnabled ? 1 : 0);
    WriteProfileInt(kSettings, QStringLiteral("FullLog"), m_bFullLog ? 1 : 0);
    WriteProfileInt(kSettings, QStringLiteral("IncludeFoldersForDiffs"), m_bIncludeFoldersForDiffs ? 1 : 0);
    WriteProfileInt(kSettings, QStringLiteral("FileVersion"), m_nFileVersion);
    WriteProfileInt(kSettings, QStringLiteral("FileTimestamp"), m_nShowTimestamp);
    WriteProfileInt(kSettings, QStringLiteral("FileSize"), Model().m_nShowSize);
    WriteProfileInt(kSettings, QStringLiteral("DetailTimestamp"), m_bDetailTimestamp ? 1 : 0);
    WriteProfileInt(kSettings, QStringLiteral("DeleteRowOfGoodXfer"), m_bDeleteRowOfGoodXfer ? 1 : 0);
}

// ---- The FTP session -------------------------------------------------------------------------

int CMosquelView::runNetworkWork(const QString& text, const std::function<int(ProgressSink& progress)>& work)
{
    m_cacheBuilder.ClearProblems();
    m_bNetWaiting = true;
    CMosquelNetWait wait(this, m_session);
    const int result = wait.Run(text, work);
    m_bNetWaiting = false;
    m_bNetCancelled = wait.WasCancelled();
    m_nCancelToEndMs = wait.CancelToEndMs();
    if (m_bNetCancelled)
        m_session.Trace(TraceStatus, QStringLiteral("Cancelled."));
    std::vector<std::pair<JobOutcome, bool>> ended;
    ended.swap(m_deferredJobEnds);
    for (const auto& [outcome, rebuild] : ended)
        jobEnded(outcome, rebuild);
    return result;
}

void CMosquelView::reportListingProblems()
{
    reportListingProblems(m_cacheBuilder.ListingError(), m_cacheBuilder.RefusedEntries(), m_cacheBuilder.FailedDownloads());
}

QString NamesForBox(const QStringList& names)
{
    // A box as wide as the screen allows at most: a name longer than a line is shortened in
    // its middle, and past a few names the rest are counted (the trace names every one).
    constexpr int kShownNames = 8;
    constexpr int kNameCharacters = 72;
    QStringList lines;
    for (const QString& name : names.mid(0, kShownNames)) {
        if (name.size() <= kNameCharacters)
            lines << name;
        else
            lines << name.left(kNameCharacters / 2 - 1) + QStringLiteral("...") + name.right(kNameCharacters / 2 - 2);
    }
    if (names.size() > kShownNames)
        lines << FormatText("... and %d more (the trace names each one).", int(names.size() - kShownNames));
    return lines.join(u'\n');
}

void CMosquelView::reportListingProblems(const QString& listingError, const QStringList& refused,
                                         const QStringList& failedDownloads)
{
    if (m_bNetCancelled)
        return;
    if (!listingError.isEmpty())
        AppMessageBox(FormatText("The remote folder could not be listed:\n%s", listingError), MB_ICONERROR);
    if (!refused.isEmpty())
        AppMessageBox(FormatText("These remote entries cannot be kept in the cache, so they are not shown (their names "
                                 "are too long for the cache's file system):\n%s",
                                 NamesForBox(refused)),
                      MB_ICONWARNING);
    if (!failedDownloads.isEmpty())
        AppMessageBox(FormatText("These remote files could not be downloaded into the cache (they did not arrive as "
                                 "listed); they are shown as not downloaded:\n%s",
                                 NamesForBox(failedDownloads)),
                      MB_ICONWARNING);
}

bool CMosquelView::ConnectToSite(const CFtpSite& site, QString* message)
{
    // Connecting and listing the initial folder are one piece of work with one Cancel.
    bool connected = false;
    bool outside = false;
    QString folder;
    StopTimers();
    const int result = runNetworkWork(QStringLiteral("Connecting... please wait."), [&](ProgressSink& progress) {
        connected = m_session.ConnectFtp(site, &progress, message);
        if (!connected)
            return -1;
        if (!m_cacheSide.IsInside(m_session.m_strCacheFolder)) {
            outside = true;
            return -1;
        }
        m_cacheBuilder.SetTransferMode(m_nFtpTransferMode, kTextFileExtensions);
        folder = normalisedRemoteFolder(m_session.m_site.m_strInitialPath.isEmpty() ? QStringLiteral("/")
                                                                                   : m_session.m_site.m_strInitialPath);
        if (FtpPath2CachePath(folder, m_session.m_strCacheFolder).isEmpty())
            return -1;
        progress.SetText(QStringLiteral("Scanning ") + plat::displayPath(folder) + QStringLiteral("..."));
        progress.SetCountUnits(QStringLiteral("Bytes"), QStringLiteral("KBytes"));
        progress.Restart();
        return scanWork(folder, progress);
    });
    RestartTimers();
    // The connect closed the connection of the site shown before: whatever comes of it, the
    // rows of that site are not shown as if it were still there.
    if (outside) {
        // A cache folder outside the session cache root is never used.
        m_session.Trace(TraceError, QStringLiteral("The cache folder lies outside the cache root."));
        m_session.OnDisconnectFtp();
        showNoRemoteRoot();
        return false;
    }
    if (!connected) {
        // Cancelled or failed: no site is connected now.
        m_session.OnDisconnectFtp();
        showNoRemoteRoot();
        return false;
    }
    const QString cachePath = FtpPath2CachePath(folder, m_session.m_strCacheFolder);
    if (cachePath.isEmpty()) {
        showNoRemoteRoot();
        AppMessageBox(FormatText("The remote folder \"%s\" cannot be shown: its path leaves the site's folders.",
                                 plat::displayPath(folder)),
                      MB_ICONERROR);
        return false;
    }
    if (result != 1 && result != -99) {
        // Connected, but the initial folder could not be shown (the connection stays).
        showNoRemoteRoot();
        reportListingProblems();
        return false;
    }
    return showRemoteRoot(folder, cachePath);
}

void CMosquelView::DisconnectFtp()
{
    m_session.OnDisconnectFtp();
    showNoRemoteRoot();
}

void CMosquelView::showNoRemoteRoot()
{
    RootFolders* shown = roots();
    if (m_strRemoteRoot.isEmpty() && (!shown || shown->m_strFiles[1].isEmpty()))
        return; // no remote side shown: nothing to take away
    m_strRemoteRoot.clear();
    if (RootFolders* r = shown) {
        r->m_strFiles[1].clear();
        LoadAndFillList(r->m_strFiles[0], QString());
    }
}

int CMosquelView::listIntoCache(const QString& remoteFolder, bool force, ProgressSink* progress)
{
    m_cacheBuilder.SetTransferMode(m_nFtpTransferMode, kTextFileExtensions);
    const qint64 limit = m_session.m_site.m_nCacheLimit > 0 ? m_session.m_site.m_nCacheLimit : m_nCacheDownloadLimit;
    return m_cacheBuilder.ListFolderIntoCache(m_session.m_pFtpConnection, progress, withTrailingSlash(remoteFolder), nullptr,
                                              limit, false, force);
}

int CMosquelView::scanWork(const QString& folder, ProgressSink& progress)
{
    if (!m_session.CheckFtpConnection(m_session.m_pFtpConnection))
        return -1;
    MakeCacheFolder(m_session.m_strCacheFolder, folder, false);
    return listIntoCache(folder, false, &progress);
}

bool CMosquelView::showRemoteRoot(const QString& folder, const QString& cachePath)
{
    m_strRemoteRoot = folder.size() > 1 && folder.endsWith(u'/') ? folder.chopped(1) : folder;
    if (RootFolders* r = roots()) {
        r->m_strFiles[1] = cachePath;
        if (r->m_nNextFile < 1)
            r->m_nNextFile = 1;
        LoadAndFillList(r->m_strFiles[0], r->m_strFiles[1]);
    }
    reportListingProblems();
    return true;
}

bool CMosquelView::ScanFtpFolder(const QString& remoteFolder)
{
    const QString folder = normalisedRemoteFolder(remoteFolder);
    const QString cachePath = FtpPath2CachePath(folder, m_session.m_strCacheFolder);
    if (cachePath.isEmpty() || !m_cacheSide.IsInside(cachePath)) {
        AppMessageBox(FormatText("The remote folder \"%s\" cannot be shown: its path leaves the site's folders.",
                                 plat::displayPath(folder)),
                      MB_ICONERROR);
        return false;
    }
    StopTimers();
    const bool existed = m_cacheSide.Kind(cachePath) == 0;
    const int result = runNetworkWork(QStringLiteral("Scanning ") + plat::displayPath(folder) + QStringLiteral("..."),
                                      [&](ProgressSink& progress) { return scanWork(folder, progress); });
    RestartTimers();
    // An empty remote folder (-99) is shown empty; a failed or cancelled listing leaves the
    // root as it was (and no cache folder made for it).
    if (result != 1 && result != -99) {
        if (!existed)
            m_cacheSide.RemoveFolderWithoutFiles(cachePath);
        reportListingProblems();
        return false;
    }
    return showRemoteRoot(folder, cachePath);
}

bool CMosquelView::GoToTypedFtpFolder(const QString& text)
{
    if (text.trimmed().isEmpty() || !IsConnected())
        return false;
    const bool shown = ScanFtpFolder(text);
    if (shown && GetMainFrame())
        GetMainFrame()->AddFolderToHistory(m_strRemoteRoot, 1);
    return shown;
}

bool CMosquelView::OpenTypedLocalFolder(const QString& text)
{
    QString folder = text.trimmed();
    if (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    if (!IsDirectory(folder)) {
        if (!folder.isEmpty())
            AppMessageBox(FormatText("The following folder no longer exists:\n\t\"%s\"", folder), MB_ICONERROR);
        return false;
    }
    RootFolders* r = roots();
    if (!r)
        return false;
    r->m_strFiles[0] = folder;
    r->m_nNextFile = 1;
    LoadAndFillList(folder, r->m_strFiles[1]);
    if (GetMainFrame())
        GetMainFrame()->AddFolderToHistory(folder, 0);
    return true;
}

void CMosquelView::collectOpenFolders(struct_TreeItem* parent, QStringList& folders) const
{
    for (struct_TreeItem* child = parent->pFirstChild; child; child = child->pNext) {
        if (child->nType != TREEITEM_FOLDER || child->strName == u".." || !ItemHasSide(child, 1))
            continue;
        if (!child->bExpanded[1] && !child->pFirstChild)
            continue;
        folders << ItemFtpPath(child) + child->strName;
        collectOpenFolders(child, folders);
    }
}

bool CMosquelView::RefreshFromServer()
{
    RootFolders* r = roots();
    if (!r || r->m_strFiles[0].isEmpty())
        return false;
    bool ok = true;
    if (IsConnected() && !r->m_strFiles[1].isEmpty()) {
        // The folders to list are read from the tree here; the worker touches no item.
        QStringList folders{m_strRemoteRoot};
        collectOpenFolders(Model().m_pRoot, folders);
        StopTimers();
        ok = runNetworkWork(QStringLiteral("Refreshing ") + plat::displayPath(m_strRemoteRoot) + QStringLiteral("..."),
                            [&](ProgressSink& progress) {
                                bool all = true;
                                for (const QString& folder : folders) {
                                    progress.SetText(QStringLiteral("Scanning ") + plat::displayPath(folder)
                                                     + QStringLiteral("..."));
                                    const int result = listIntoCache(folder, false, &progress);
                                    all = all && (result == 1 || result == -99);
                                    if (progress.IsCancelled())
                                        return 0;
                                }
                                return all ? 1 : -1;
                            })
             == 1;
        RestartTimers();
        reportListingProblems();
    }
    Model().SemiRefresh();
    m_cacheSide.EndRead();
    assignFtpPaths(Model().m_pRoot);
    return ok;
}

// ---- The tree --------------------------------------------------------------------------------

void CMosquelView::LoadAndFillList(const QString& left, const QString& right)
{
    Model().LoadAndFillList(left, right, true);
    assignFtpPaths(Model().m_pRoot);
    if (ListModel()->RowCount() > 0 && GetFirstSelectedRow() < 0)
        SelectOnlyRow(0);
}

bool CMosquelView::PrepareFolderRead(struct_TreeItem* item)
{
    if (!item || !ItemHasSide(item, 1) || item->strName == u"..")
        return true;
    const QString cacheFolder = ItemFullPath(item, 1);
    if (IsFolderUpdated(cacheFolder))
        return true;
    const QString remote = ItemFtpPath(item) + item->strName;
    int result = -1;
    if (m_pListAhead) {
        // Expand-all: the folder is listed ahead on a connection of its own; its problems are
        // told once, when the whole is done.
        result = waitForListAhead(remote);
    } else {
        result = runNetworkWork(QStringLiteral("Scanning ") + plat::displayPath(remote) + QStringLiteral("..."),
                                [&](ProgressSink& progress) {
                                    if (!m_session.CheckFtpConnection(m_session.m_pFtpConnection))
                                        return -1;
                                    return listIntoCache(remote, false, &progress);
                                });
        reportListingProblems();
    }
    if (result == -99) {
        // The remote folder is empty: only the local side has anything to open.
        item->bHasChildren[1] = false;
        item->bExpanded[1] = false;
        item->nImage[1] = ICON_CLOSE;
        return true;
    }
    return result == 1;
}

void CMosquelView::RestartTimers()
{
    m_cacheSide.EndRead();
    CZandrelView::RestartTimers();
}

bool CMosquelView::ExpandRow(int row)
{
    struct_TreeItem* item = GetTreeItem(row);
    if (!item || item->nType != TREEITEM_FOLDER || item->bExpanded[0] || item->bExpanded[1])
        return false;
    HandleArrowKey(row, Qt::Key_Right, false);
    assignFtpPaths(item);
    return item->bExpanded[0] || item->bExpanded[1];
}

void CMosquelView::CollapseRow(int row)
{
    struct_TreeItem* item = GetTreeItem(row);
    if (item && item->nType == TREEITEM_FOLDER && (item->bExpanded[0] || item->bExpanded[1]))
        HandleArrowKey(row, Qt::Key_Left, false);
}

int CMosquelView::FindRow(const QString& name, int type) const
{
    for (int row = 0; row < ListModel()->RowCount(); ++row) {
        const struct_TreeItem* item = ListModel()->Item(row);
        if (item && item->nType == type && item->strName == name)
            return row;
    }
    return -1;
}

QString CMosquelView::ItemFtpPath(const struct_TreeItem* item)
{
    return ::ItemFtpPath(item, 1);
}

void CMosquelView::assignFtpPaths(struct_TreeItem* parent)
{
    if (!parent || m_session.m_strCacheFolder.isEmpty())
        return;
    for (struct_TreeItem* child = parent->pFirstChild; child; child = child->pNext) {
        SetItemFtpPath(child, 1,
                       ItemHasSide(child, 1) ? GetFtpPathFromLocalPath(child->strPath[1], m_session.m_strCacheFolder, true)
                                             : QString());
        assignFtpPaths(child);
    }
}

QStringList CMosquelView::DumpRows() const
{
    QStringList lines;
    const CFolderListModel* list = ListModel();
    for (int row = 0; row < list->RowCount(); ++row) {
        const struct_TreeItem* item = list->Item(row);
        QStringList cells;
        for (int column = 0; column < list->columnCount(); ++column)
            cells << list->CellText(row, column);
        lines << QStringLiteral("%1\t%2\t%3\t%4\t%5,%6")
                     .arg(item->nIndent)
                     .arg(item->nType == TREEITEM_FOLDER ? QStringLiteral("D") : QStringLiteral("F"))
                     .arg(item->nStatus)
                     .arg(cells.join(u'|'))
                     .arg(item->nImage[0])
                     .arg(item->nImage[1]);
    }
    return lines;
}

void CMosquelView::SetStatusPaneText(int pane, const QString& text)
{
    // The right pane names the site and the remote folder, not the cache: the cache folder of
    // the connection is taken off the front of the path (never searched for inside it).
    if (pane == 2 && !text.isEmpty() && !m_session.m_strCacheFolder.isEmpty()
        && (text == m_session.m_strCacheFolder || text.startsWith(m_session.m_strCacheFolder + u'/')))
        CZandrelView::SetStatusPaneText(pane, m_session.m_strServer
                                                  + GetFtpPathFromLocalPath(text, m_session.m_strCacheFolder, true));
    else if (pane == 2 && !text.isEmpty())
        CZandrelView::SetStatusPaneText(pane, m_session.m_strServer + m_strRemoteRoot);
    else
        CZandrelView::SetStatusPaneText(pane, text);
}

void CMosquelView::ResetFileList()
{
    ReleaseAll();
    SaveMosquelSettings();
}
