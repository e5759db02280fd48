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
#include "Common/ui/ProgressWnd.h"
#include "platform/PathEncoding.h"

#include <QtCore/QMimeData>
#include <QtWidgets/QApplication>

namespace {

QString nameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString folderOf(const QString& path)
{
    return path.left(path.lastIndexOf(u'/'));
}

void showRefusal(const DropCheck& check)
{
    if (check.step == DropStep::Refuse)
        AppMessageBox(check.message, MB_ICONERROR, 0, check.title);
}

} // namespace

int CMosquelView::SideOfPath(const QString& path) const
{
    if (IsInCache(path))
        return 1;
    const RootFolders* r = Model().GetRootFolders();
    if (r && !r->m_strFiles[0].isEmpty() && IsSameOrInside(path, r->m_strFiles[0]))
        return 0;
    return -1;
}

void CMosquelView::OnRowDragEnded(const QStringList& paths, int side, bool intoOtherProgram)
{
    if (side != 1 || !intoOtherProgram)
        return;
    const QString warning = VirtualItemsWarning(FindVirtualItems(paths, m_session.m_strCacheFolder));
    if (!warning.isEmpty())
        AppMessageBox(warning, MB_ICONEXCLAMATION);
}

bool CMosquelView::DropMimeData(const QMimeData* data, const QPoint& point)
{
    DropInput in;
    in.paths = FilesOfMimeData(data);
    in.side = GetSideFromX(point.x());
    RootFolders* r = roots();
    in.sideHasRoot = r && (in.side == 0 || in.side == 1) && !r->m_strFiles[in.side].isEmpty();
    const int rows = ListModel()->RowCount();
    in.listHasRows = rows > 0;
    in.ownDrag = data && data->hasFormat(QStringLiteral("application/x-") + m_cfItems);
    in.singleIsFolder = in.paths.size() == 1 && IsDirectory(in.paths.front());
    const QModelIndex index = indexAt(point);
    struct_TreeItem* item = rows > 0 ? GetTreeItem(index.isValid() ? index.row() : rows - 1) : nullptr;
    if (item) {
        in.targetIsFolder = item->nType != TREEITEM_FILE;
        in.targetName = item->strName;
        struct_TreeItem* place = nullptr;
        if (in.side == 0 || in.side == 1)
            in.destinationFolder = FileOps().TargetFolderOf(item, in.side, &place);
    }
    DropCheck check = CheckDrop(in);
    if (check.step == DropStep::Copy && in.ownDrag && m_bRightButtonDrag) {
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

int CMosquelView::transferOneItem(CFtpTransfer& transfer, CopyKind kind, const QString& source,
                                  const QString& destination, bool isFolder)
{
    FtpConnectionPtr& connection = m_session.m_pFtpConnection;
    const QString& cache = m_session.m_strCacheFolder;
    const QString remoteSource = GetFtpPathFromLocalPath(source, cache, false);
    const QString remoteDestination = GetFtpPathFromLocalPath(destination, cache, false);
    switch (kind) {
    case CopyKind::Upload:
        if (isFolder) {
            std::vector<FailedTransfer> failed;
            const int result = transfer.UploadDir(connection, -1, source, remoteDestination, &failed);
            // The cache shows what now stands on the site.
            if (result == 1 && !IsDirectory(destination)) {
                QString error;
                CopyDirectory(source, destination, error, true, nullptr, false);
            }
            return result;
        }
        return transfer.UploadFile(connection, -1, source, remoteDestination, GetFileSize64(source),
                                   m_nFtpTransferMode);
    case CopyKind::Download:
        if (isFolder) {
            int count = 0;
            const int result = transfer.DownloadDir(connection, -1, remoteSource, &count, -1, true, true);
            if (result != 1)
                return result;
            QString error;
            if (CopyDirectory(source, destination, error, true, nullptr, false) != COPYDIR_ALL) {
                AppMessageBox(QStringLiteral("Copy failed due to one of the following reasons:\n\t- Sharing "
                                             "violation\n\t- Not enough memory\n\t- No more disk space"),
                              MB_ICONERROR);
                return -1;
            }
            return 1;
        }
        return transfer.DownloadFile(connection, -1, remoteSource, destination, -1, m_nFtpTransferMode);
    case CopyKind::CopyWithinSite:
        return transfer.CopyFtp2Ftp(connection, -1, remoteSource, remoteDestination, isFolder);
    case CopyKind::MoveWithinSite:
        if (!transfer.RenameFtp2Ftp(connection, remoteSource, remoteDestination)) {
            m_session.Trace(TraceError, QStringLiteral("Failed to rename %1 to :%2")
                                            .arg(plat::displayPath(remoteSource), plat::displayPath(remoteDestination)));
            return -1;
        }
        // The cache follows the site only once the site has moved the item.
        if (isFolder)
            return MoveDirectory(source, destination) ? 1 : -1;
        if (qint64 size = 0; GetCachedFileSize(source, &size)) {
            // The placeholder moves along under the new name: "$mosquel" + name + ";size;time".
            const QString placeholder = FindPlaceholderFile(source);
            const QString oldPrefix = kPlaceholderPrefix + nameOf(source) + u';';
            if (!placeholder.isEmpty() && nameOf(placeholder).startsWith(oldPrefix))
                MoveFileReplace(placeholder, folderOf(destination) + u'/' + kPlaceholderPrefix + nameOf(destination)
                                                 + u';' + nameOf(placeholder).mid(oldPrefix.size()));
        }
        return MoveFileReplace(source, destination) ? 1 : -1;
    case CopyKind::LocalCopy:
    case CopyKind::LocalMove: break;
    }
    return -1;
}

int CMosquelView::CopyFilesDirsTo(const QStringList& paths, const QString& targetFolder, int side, bool copy)
{
    if (paths.isEmpty() || (side != 0 && side != 1))
        return 0;
    const DropCheck check = CheckPaste(side, true, paths, targetFolder, nameOf(targetFolder));
    if (check.step != DropStep::Copy) {
        showRefusal(check);
        return 0;
    }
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
    CProgressWnd window(this, QStringLiteral("Mosquel"), true, true);
    window.SetCountUnits(QStringLiteral("Bytes"), QStringLiteral("KBytes"));
    CFtpTransfer transfer(m_session, m_cacheBuilder);
    transfer.SetTransferMode(m_nFtpTransferMode, kTextFileExtensions);
    transfer.SetProgressWindow(&window);
    bool yesToAll = false;
    QStringList donePaths;
    for (const QString& source : paths) {
        if (source.isEmpty())
            continue;
        const QString name = nameOf(source);
        const bool isFolder = IsDirectory(source);
        QString destination = targetFolder + u'/' + name;
        if (PathExists(destination)) {
            if (folderOf(source) == targetFolder) {
                // An item dropped into its own folder becomes its copy.
                QString stem;
                QString extension;
                SplitNameExtension(name, stem, extension);
                const QString copyName = NextCopyName(stem, extension, [&](const QString& candidate) {
                    return PathExists(targetFolder + u'/' + candidate);
                });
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
                if (answer == REPLACE_CANCEL)
                    break;
                if (answer == REPLACE_NO)
                    continue;
                yesToAll = answer == REPLACE_YES_TO_ALL;
            }
        }
        window.Begin(isFolder ? -1 : std::max<qint64>(1, GetFileSize64(source)),
                     CopyKindOperation(kind) + u' ' + plat::displayPath(name) + u'\n', 1024, true);
        const int result = transferOneItem(transfer, kind, source, destination, isFolder);
        if (result == 1)
            donePaths << destination;
        if (result == 0 || window.IsCancelled())
            break;
    }
    window.Hide();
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
    EndWaitCursor();
    return static_cast<int>(donePaths.size());
}
