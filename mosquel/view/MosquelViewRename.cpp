// CMosquelView: the multiple rename of the selection, on the local disk or on the FTP site and
// its cache.
#include "mosquel/view/MosquelView.h"

#include "mosquel/ftp/FtpCache.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/view/MultiRenameSheet.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/log/ProgramLog.h"
#include "platform/PathEncoding.h"

// Renames several selected rows of one folder and, on the remote side, carries the new names over
// to the FTP site. The rename sheet works on the files on disk, which for side 1 are the cached
// ones, so the cache is renamed first and the site follows item by item. Where the site does not
// follow, the cached item gets its old name back and is listed in the closing message. The result
// tells whether the sheet was shown, not whether every rename succeeded.
bool CMosquelView::MultiRenameOnSide(int side)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() < 2 || (side != 0 && side != 1))
        return false;
    QString folder;
    for (const int row : rows) {
        const struct_TreeItem* item = GetTreeItem(row);
        if (!item || !ItemHasSide(item, side))
            return false;
        // Null means that no row has been looked at yet; the first one sets the folder the others
        // must match.
        if (folder.isNull())
            folder = item->strPath[side];
        if (item->strPath[side] != folder) {
            AppMessageBox(QStringLiteral("All selected files must be in the same level."), MB_ICONERROR);
            return false;
        }
    }
    // The renames are not recorded for undo: an undo could not take the site's names back.
    const bool undo = m_bEnableUndo;
    m_bEnableUndo = false;
    RenameRunResult run;
    QList<MultiRenameSource> items;
    const bool shown = RenameSelectedItems(*this, ViewSide(side), &run, &items, RenameSheetForm::FtpCompare);
    // Restored ahead of the early return, so both ways out leave undo as it was.
    m_bEnableUndo = undo;
    if (side != 1 || run.renamed == 0)
        return shown;

    const QString remoteFolder = GetFtpPathFromLocalPath(folder, m_session.m_strCacheFolder, true);
    CFtpTransfer transfer(m_session, m_cacheBuilder);
    QString report;
    // Source i belongs to result path i, so the loop ends with the shorter list.
    for (qsizetype i = 0; i < items.size() && i < run.selectPaths.size(); ++i) {
        const MultiRenameSource& item = items.at(i);
        const QString oldPath = item.folder + u'/' + item.name;
        const QString newPath = run.selectPaths.at(i);
        if (newPath == oldPath)
            continue;
        const QString newName = newPath.mid(newPath.lastIndexOf(u'/') + 1);
        const bool isFolder = item.type != TREEITEM_FILE;
        // The connection is checked for each item: if it is lost midway, the remaining renames are
        // taken back in the cache and reported.
        if (m_session.CheckFtpConnection(m_session.m_pFtpConnection)
            && transfer.RenameFtpItem(m_session.m_pFtpConnection, remoteFolder, QString(), item.name, newName, isFolder)) {
            // A placeholder follows its file's new name.
            if (!isFolder && GetFileSize64(newPath) == 0) {
                const QString placeholder = FindPlaceholderInFolder(item.folder, item.name);
                const QString prefix = kPlaceholderPrefix + item.name + u';';
                const QString placeholderName = placeholder.mid(placeholder.lastIndexOf(u'/') + 1);
                // Just the name inside the placeholder's name changes: for a.txt renamed to b.txt,
                // the prefix followed by "a.txt;77" becomes the prefix followed by "b.txt;77". A
                // file that is really empty has no placeholder and is left alone.
                if (!placeholder.isEmpty() && placeholderName.startsWith(prefix))
                    MoveFileReplace(placeholder, item.folder + u'/' + kPlaceholderPrefix + newName + u';'
                                                     + placeholderName.mid(prefix.size()));
            }
            continue;
        }
        // The site kept the old name: so does the cache.
        if (isFolder)
            MoveDirectory(newPath, oldPath);
        else
            MoveFileReplace(newPath, oldPath);
        report += plat::displayPath(item.name) + QStringLiteral(" (renaming failed on FTP site)\n");
    }
    RebuildFileList();
    if (!report.isEmpty())
        AppMessageBox(QStringLiteral("The following file(s) couldn't be renamed:\n\n") + report, MB_OK);
    return shown;
}
