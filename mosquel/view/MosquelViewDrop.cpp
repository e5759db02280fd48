// CMosquelView: drops onto the list and the copies of drops and pastes, to, from and within the
// FTP site.
#include "mosquel/view/MosquelView.h"

#include "mosquel/ftp/FtpCache.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/ops/FileOpsRules.h"
#include "zandrel/ops/FolderFileOps.h"
#include "zandrel/view/CopyConfirmDlg.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/FileTextFormat.h"
#include "platform/PathEncoding.h"
#include "Common/ui/DropCombo.h"

#include <QtCore/QMimeData>
#include <QtWidgets/QApplication>

namespace {

// "/a/b.txt" gives "b.txt". Without a slash the search returns -1, the cut starts at 0 and the
// whole text comes back.
QString dropNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// "/a/b.txt" gives "/a" without a trailing slash, so callers add their own before a name. "/b.txt"
// gives an empty text, which still joins correctly to "/b.txt".
QString dropFolderOf(const QString& path)
{
    return path.left(path.lastIndexOf(u'/'));
}

// An ignored drop is not a refusal and stays silent.
void showRefusal(const DropCheck& check)
{
    if (check.step == DropStep::Refuse)
        AppMessageBox(check.message, MB_ICONERROR, 0, check.title);
}

} // namespace

// The cache is asked first, so a path in it belongs to the site even if the left root happens to
// contain the cache folder. A path under neither, such as one from elsewhere on the disk, gives
// -1.
int CMosquelView::SideOfPath(const QString& path) const
{
    if (IsInCache(path))
        return 1;
    const RootFolders* r = Model().GetRootFolders();
    if (r && !r->m_strFiles[0].isEmpty() && IsSameOrInside(path, r->m_strFiles[0]))
        return 0;
    return -1;
}

// Items of the site may exist in the cache as placeholders without their content, and another
// program would receive just that; hence the warning for drags that leave this one.
void CMosquelView::OnRowDragEnded(const QStringList& paths, int side, bool intoOtherProgram)
{
    if (side != 1 || !intoOtherProgram)
        return;
    const QString warning = VirtualItemsWarning(FindVirtualItems(paths, m_session.m_strCacheFolder));
    if (!warning.isEmpty())
        AppMessageBox(warning, MB_ICONEXCLAMATION);
}

// Collects the facts of the drop in a DropInput, lets CheckDrop decide, and then ignores, refuses,
// opens a left root or copies. True means a root was opened or at least one item was handled.
bool CMosquelView::DropMimeData(const QMimeData* data, const QPoint& point)
{
    DropInput in;
    in.paths = FilesOfMimeData(data);
    in.side = GetSideFromX(point.x());
    RootFolders* r = roots();
    // The side is checked before it serves as an index, since a point may belong to neither list
    // side.
    in.sideHasRoot = r && (in.side == 0 || in.side == 1) && !r->m_strFiles[in.side].isEmpty();
    if ((in.side == 0 || in.side == 1) && GetMainFrame() && GetMainFrame()->PathCombo(in.side))
        in.barHasText = !GetMainFrame()->PathCombo(in.side)->currentText().trimmed().isEmpty();
    const int rows = ListModel()->RowCount();
    in.listHasRows = rows > 0;
    in.ownDrag = data && data->hasFormat(QStringLiteral("application/x-") + m_cfItems);
    in.singleIsFolder = in.paths.size() == 1 && IsDirectory(in.paths.front());
    const QModelIndex index = indexAt(point);
    // A drop below the rows counts as one on the last row; an empty list gives no target item, and
    // CheckDrop has to decide without one.
    struct_TreeItem* item = rows > 0 ? GetTreeItem(index.isValid() ? index.row() : rows - 1) : nullptr;
    if (item) {
        in.targetIsFolder = item->nType != TREEITEM_FILE;
        in.targetName = item->strName;
        struct_TreeItem* place = nullptr;
        if (in.side == 0 || in.side == 1)
            in.destinationFolder = FileOps().TargetFolderOf(item, in.side, &place);
    }
    DropCheck check = CheckDrop(in);
    // A right-button drag within the list asks what to do: 0 cancels, 1 copies and any other
    // choice moves. As this can change in.copy, the drop is checked a second time.
    if (check.step == DropStep::Copy && in.ownDrag && m_bRightButtonDrag) {
        // The target row is marked while the menu is open and cleared straight afterwards, before
        // the cancel can return.
        m_nDropHiliteRow = item ? item->nItem : -1;
        const int choice = ShowDropMenu(point, in.side, in.destinationFolder, !in.targetIsFolder, in.paths);
        m_nDropHiliteRow = -1;
        if (choice == 0)
            return false;
        in.copy = choice == 1;
        check = CheckDrop(in);
    }
    switch (check.step) {
    case DropStep::Ignore: return false;
    case DropStep::Refuse: showRefusal(check); return false;
    case DropStep::OpenAsLeftRoot: {
        QString folder = in.paths.front();
        LogPrintf("ProcessDropFiles:: processing a dropfile on 1st Dir[%s]", folder);
        return OpenTypedLocalFolder(folder);
    }
    case DropStep::Copy: break;
    }
    BeginListUpdate();
    const int done = CopyFilesDirsTo(in.paths, in.destinationFolder, in.side, in.copy);
    EndListUpdate();
    return done > 0;
}

// Renames on the site and then moves the cache entry to match. Source and destination are cache
// paths, from which the remote ones are derived. False can also mean that the site moved the item
// but the cache move failed.
bool CMosquelView::moveWithinSite(const QString& source, const QString& destination, bool isFolder)
{
    const QString& cache = m_session.m_strCacheFolder;
    const QString remoteSource = GetFtpPathFromLocalPath(source, cache, isFolder);
    const QString remoteDestination = GetFtpPathFromLocalPath(destination, cache, isFolder);
    CFtpTransfer transfer(m_session, m_cacheBuilder);
    // The remote path of a folder ends in a slash, which is taken off for the rename: "/a/b/"
    // becomes "/a/b". The size test keeps "/" from becoming empty.
    const auto bare = [](QString path) {
        while (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
        return path;
    };
    if (!transfer.RenameFtp2Ftp(m_session.m_pFtpConnection, bare(remoteSource), bare(remoteDestination))) {
        LogPrintf("CopyFilesDirsTo:: RenameFtp2Ftp() failed.");
        if (m_pTransfers)
            m_pTransfers->AddThis(QString(), QString(), remoteSource, QStringLiteral("RENAME"),
                                  QStringLiteral("Failed to rename it to :") + remoteDestination,
                                  QStringLiteral("Failed"));
        return false;
    }
    LogPrintf("CopyFilesDirsTo:: RenameFtp2Ftp() successul.");
    // The cache follows the site only once the site has moved the item.
    if (isFolder)
        return MoveDirectory(source, destination);
    // The call is used as a test for a placeholder here; the size it fills in is not needed.
    if (qint64 size = 0; GetCachedFileSize(source, &size)) {
        // The placeholder moves along under the new name: "$mosquel" + name + ";size;time".
        const QString placeholder = FindPlaceholderFile(source);
        // Including the ";" makes the whole name match, not just its beginning. Moving "a.txt" to
        // "b.txt" turns "$mosquela.txt;12;t" into "$mosquelb.txt;12;t", with size and time kept.
        const QString oldPrefix = kPlaceholderPrefix + dropNameOf(source) + u';';
        if (!placeholder.isEmpty() && dropNameOf(placeholder).startsWith(oldPrefix))
            MoveFileReplace(placeholder, dropFolderOf(destination) + u'/' + kPlaceholderPrefix + dropNameOf(destination) + u';'
                                             + dropNameOf(placeholder).mid(oldPrefix.size()));
    }
    return MoveFileReplace(source, destination);
}

// The lambda holds its own copies of site, job and sinks, so it depends neither on the caller's
// job, which ends with the loop pass, nor on this view.
void CMosquelView::startDropJob(const DropJob& job)
{
    const FtpJobSite site = JobSite();
    const JobSinks sinks = jobSinks();
    startJob([site, job, sinks] { return RunDropJob(site, job, sinks); }, true);
}

// Handles drops and pastes alike. Purely local work goes to the base class, a move within the site
// is done at once, and everything else is started as jobs. The result counts moves done or jobs
// started, so with jobs it says nothing about whether they succeed.
int CMosquelView::CopyFilesDirsTo(const QStringList& paths, const QString& targetFolder, int side, bool copy)
{
    if (paths.isEmpty() || (side != 0 && side != 1))
        return 0;
    const DropCheck check = CheckPaste(side, true, paths, targetFolder, dropNameOf(targetFolder));
    if (check.step != DropStep::Copy) {
        showRefusal(check);
        return 0;
    }
    // The first path decides the source side, and with it the kind of copy, for the whole list.
    const int sourceSide = SideOfPath(paths.front());
    const CopyKind kind = PlanCopyKind(sourceSide, side, copy);
    if (kind == CopyKind::LocalCopy || kind == CopyKind::LocalMove)
        return CZandrelView::CopyFilesDirsTo(paths, targetFolder, side, copy);
    if (!m_session.m_pFtpConnection) {
        m_session.Trace(TraceError, LostConnectionLine());
        return 0;
    }
    if (kind == CopyKind::CopyWithinSite
        && AppMessageBox(CopyWithinSiteQuestion(), MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION,
                         GetStringCodeSum(QStringLiteral("CopyWithinFTP")))
               != IDYES) {
        LogPrintf("CopyFilesDirsTo:: %s. Leaving...", QStringLiteral("copy within the FTP site declined"));
        return 0;
    }
    LogPrintf("CopyFilesDirsTo:: %s of %d item(s) to [%s]", CopyKindOperation(kind), int(paths.size()), targetFolder);
    BeginWaitCursor();
    const bool withJobs = kind != CopyKind::MoveWithinSite;
    if (withJobs)
        LogPrintf("CopyFilesDirsTo:: with Thread DragEachItemExThread()");
    else
        LogPrintf("CopyFilesDirsTo:: without Thread");
    const QString operation = CopyKindOperation(kind);
    const int sourceSideOfDrop = sourceSide;
    // Holds for this call alone, so the next drop asks again.
    bool yesToAll = false;
    int handled = 0;
    QStringList donePaths;
    for (const QString& source : paths) {
        if (source.isEmpty()) {
            LogPrintf("CopyFilesDirsTo:: empty strSrcFilename...");
            continue;
        }
        const QString name = dropNameOf(source);
        const bool isFolder = IsDirectory(source);
        QString destination = targetFolder + u'/' + name;
        if (PathExists(destination)) {
            if (dropFolderOf(source) == targetFolder) {
                // An item dropped into its own folder becomes its copy.
                QString stem;
                QString extension;
                SplitNameExtension(name, stem, extension);
                const QString copyName = NextCopyName(stem, extension, [&](const QString& candidate) {
                    return PathExists(targetFolder + u'/' + candidate);
                });
                // No free copy name was found, so this item is skipped and the others go on.
                if (copyName.isEmpty())
                    continue;
                destination = targetFolder + u'/' + copyName;
            } else if (!yesToAll) {
                const CCopyReplaceDlg::Kind dialogKind = isFolder            ? CCopyReplaceDlg::Folder
                                                         : paths.size() > 1 ? CCopyReplaceDlg::MultiFile
                                                                             : CCopyReplaceDlg::SingleFile;
                CCopyReplaceDlg dialog(dialogKind, source, destination, this);
                dialog.SetSizeRule(&ReplaceQuestionSize);
                const int answer = dialog.DoModal();
                // Cancel ends the loop but undoes nothing: earlier moves stay, started jobs run
                // on, and the closing steps below still take place. No skips just this item.
                if (answer == REPLACE_CANCEL)
                    break;
                if (answer == REPLACE_NO)
                    continue;
                yesToAll = answer == REPLACE_YES_TO_ALL;
            }
        }
        if (!withJobs) {
            // A move within the site is a rename there, done at once.
            if (moveWithinSite(source, destination, isFolder)) {
                donePaths << destination;
                ++handled;
            }
            continue;
        }
        // Every transfer runs as a job of its own, all of one drop at the same time; the
        // cache image or the local folder gets the item only once its transfer completed.
        DropJob job;
        job.source = source;
        job.destination = destination;
        job.sourceSide = sourceSideOfDrop;
        job.destinationSide = side;
        job.isFolder = isFolder;
        job.operation = operation;
        qint64 remoteSize = 0;
        job.sourceIsPlaceholder = sourceSideOfDrop == 1 && !isFolder && GetCachedFileSize(source, &remoteSize);
        // The row is made before the job starts, so the job has a row id to report to from the
        // beginning. A folder shows with a trailing slash, as in "dir/".
        job.rowId = m_pTransfers->Progress_Init(0, isFolder ? name + u'/' : name, QString(), QString(), operation,
                                                QStringLiteral("Waiting..."));
        startDropJob(job);
        ++handled;
    }
    LogPrintf("CopyFilesDirsTo:: while-loop done.");
    if (!withJobs) {
        LogPrintf("CopyFilesDirsTo:: after without Thread");
        // The moves changed the cache behind the list, so it is rebuilt first. The moved items are
        // then found by their new paths and selected together, as the rows from before no longer
        // apply.
        RebuildFileList();
        if (!donePaths.isEmpty()) {
            selectionModel()->clearSelection();
            const std::vector<struct_TreeItem*> items = RowItems();
            for (int row = 0; row < static_cast<int>(items.size()); ++row) {
                if (ItemHasSide(items[row], side) && donePaths.contains(ItemFullPath(items[row], side)))
                    selectionModel()->select(ListModel()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
    } else {
        m_session.Trace(TraceStatus, QStringLiteral("Ready for new command."));
    }
    LogPrintf("CopyFilesDirsTo:: Leaving...");
    EndWaitCursor();
    return handled;
}
