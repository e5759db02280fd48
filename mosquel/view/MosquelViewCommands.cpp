// CMosquelView: the commands of the view and their enabling, the refreshes, the roots set from a
// row, new folders, renames and deletes on either side.
#include "mosquel/view/MosquelView.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpTransfer.h"
#include "mosquel/ftp/TransferQueue.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/ops/FileOpsRules.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/files/LocalFileSystem.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/PrintfFormat.h"
#include "platform/PathEncoding.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cstdio>

using foldercompare::kDotDot;

namespace {

// A null item gives false, so callers can pass a row lookup straight in.
bool isFolderItem(const struct_TreeItem* item)
{
    return item && item->nType == TREEITEM_FOLDER;
}

// "/a/b" gives "/a", while "/a" and a text without any slash both give "/". The path must come
// without a trailing slash, since "/a/b/" would give "/a/b" and not the parent.
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

/// The remote parent of a remote folder ("/a/b/" gives "/a/"); "/" stays "/".
QString remoteParentOf(const QString& folder)
{
    // The trailing slash goes first, as the search below would otherwise find that one. "/a/b/"
    // becomes "/a/b" and is cut after the slash at index 2, giving "/a/"; "/" becomes empty, no
    // slash is found, and the result is "/" again.
    QString text = folder;
    if (text.endsWith(u'/'))
        text.chop(1);
    const qsizetype slash = text.lastIndexOf(u'/');
    return slash >= 0 ? text.left(slash + 1) : QStringLiteral("/");
}

/// True when a side's ".." stands at the top of that side (the file system's root on the
/// left, the site's "/" on the right).
bool isTopDotDot(const struct_TreeItem* item, int side)
{
    if (item->strName != kDotDot)
        return false;
    // The strPath of a ".." row is the folder being shown, whose parent the row leads to, so "/"
    // or an empty path means there is nowhere further up to go.
    if (side == 0)
        return item->strPath[0] == u"/" || item->strPath[0].isEmpty();
    return ::ItemFtpPath(item, 1) == u"/";
}

} // namespace

// ---- Enabling -------------------------------------------------------------------------------

int CMosquelView::CountSelectedOnSide(int side) const
{
    // The ".." rows are left out, so a selection of nothing but ".." counts as zero and keeps both
    // delete commands disabled. An item present on both sides counts for either side it is asked
    // about.
    int count = 0;
    for (const struct_TreeItem* item : selectedItems()) {
        if (ItemHasSide(item, side) && item->strName != kDotDot)
            ++count;
    }
    return count;
}

// Answers from the current roots, selection and connection without changing anything. The
// const_cast is there to reach roots(), and the pointer it returns is kept const. Most cases need
// more than one condition, so a command added here should test everything its handler relies on.
bool CMosquelView::IsCommandEnabled(int command) const
{
    const RootFolders* r = const_cast<CMosquelView*>(this)->roots();
    const bool leftRoot = r && !r->m_strFiles[0].isEmpty();
    const bool rightRoot = r && !r->m_strFiles[1].isEmpty();
    const std::vector<struct_TreeItem*> items = selectedItems();
    // Null unless exactly one row is selected, which switches the two set-top commands off for an
    // empty or a multiple selection.
    const struct_TreeItem* single = items.size() == 1 ? items.front() : nullptr;
    switch (command) {
    case CmdRefresh:
    case CmdSoftRefresh:
        return leftRoot || rightRoot;
    case CmdExpandAll:
        return ListModel()->RowCount() > 0;
    case CmdConnectFtp:
        return leftRoot;
    case CmdPaste:
        return leftRoot && !items.empty();
    case CmdDisconnectFtp:
    case CmdFtpFolderBox:
        return IsConnected();
    case CmdBrowseLocal:
    case CmdIncludeFoldersForDiffs:
        return true;
    case CmdReloadLeft:
        // The left box has to name a directory that exists at this moment, whereas for the right
        // box any text is enough.
        return !m_strLocalBoxText.isEmpty() && QFileInfo(m_strLocalBoxText).isDir();
    case CmdReloadRight:
        return !m_strFtpBoxText.isEmpty();
    case CmdViewWithTolvery:
        return CanViewSelectedWith(1);
    case CmdViewWithBrisnal:
        return CanViewSelectedWith(2);
    case CmdUpload:
    case CmdUploadSelected:
        return IsConnected() && IsCopyToEnabled(0);
    case CmdDownload:
    case CmdDownloadSelected:
    case CmdDownloadToCache:
        return IsConnected() && IsCopyToEnabled(1);
    case CmdSetTopLeft:
        // A ".." row passes here as long as it has a parent to go to; SetAsRoot then turns it into
        // that parent. The right side also needs the connection, because its new root has to be
        // listed on the site.
        return single && isFolderItem(single) && ItemHasSide(single, 0) && !isTopDotDot(single, 0);
    case CmdSetTopRight:
        return single && isFolderItem(single) && ItemHasSide(single, 1) && !isTopDotDot(single, 1) && IsConnected();
    case CmdDeleteLeft:
        return CountSelectedOnSide(0) > 0;
    case CmdDeleteRight:
        return IsConnected() && CountSelectedOnSide(1) > 0;
    case CmdEditUsingTabrith:
        // The first selected item alone decides; the extensions of the others are not looked at.
        return !items.empty() && IsExtensionInList(items.front()->strName, kTextFileExtensions);
    case CmdLinkFolders:
        return (leftRoot || rightRoot) && !IsLinkPicking();
    case CmdCopyHighlighted:
        return !items.empty();
    case CmdNextDiff:
        return HasDifferentFileBeyond(true);
    case CmdPrevDiff:
        return HasDifferentFileBeyond(false);
    case CmdNextAnyDiff:
        return HasAnyDiffBeyond(true);
    case CmdPrevAnyDiff:
        return HasAnyDiffBeyond(false);
    // A command without a case above counts as disabled, so a new one stays greyed out until it is
    // given a case.
    default:
        return false;
    }
}

bool CMosquelView::IsCommandChecked(int command) const
{
    return command == CmdIncludeFoldersForDiffs && m_bIncludeFoldersForDiffs;
}

// ---- Refreshes ------------------------------------------------------------------------------

void CMosquelView::OnRefresh()
{
    // One root is enough for a refresh. This return stands before the path bars stop redrawing, so
    // the two SetPathBarsRedraw calls below stay paired.
    RootFolders* r = roots();
    if (!r || (r->m_strFiles[0].isEmpty() && r->m_strFiles[1].isEmpty()))
        return;
    SetPathBarsRedraw(false);
    // The row is read before the refresh, which may replace the list and its selection. With
    // nothing selected a negative row is raised to 0.
    const int row = qMax(0, GetFirstSelectedRow());
    RefreshFromServer();
    // The old row is held within the new list: row 9 in a list that shrank to 5 rows selects row
    // 4. An empty list gets no selection.
    if (ListModel()->RowCount() > 0)
        SelectOnlyRow(qMin(row, ListModel()->RowCount() - 1));
    SetPathBarsRedraw(true);
}

// Differs from RebuildFileList in the model's refresh alone; the two steps after it are the same
// and belong to both.
void CMosquelView::AutoRefresh()
{
    Model().AutoRefresh();
    m_cacheSide.EndRead();
    // Comes last because it works on the root the model holds after the refresh; the FTP paths
    // have to be set for the items of that tree.
    assignFtpPaths(Model().m_pRoot);
}

void CMosquelView::RebuildFileList()
{
    Model().SemiRefresh();
    m_cacheSide.EndRead();
    assignFtpPaths(Model().m_pRoot);
}

// ---- Roots from rows --------------------------------------------------------------------------

bool CMosquelView::SetAsRoot(int row, int side)
{
    struct_TreeItem* item = GetTreeItem(row);
    // The line is logged before the row is checked, hence the empty text for a null item.
    LogPrintf("Entering SetAsRoot()... with view# %d, and text=[%s]", side, item ? item->strName : QString());
    if (!item || !isFolderItem(item)) {
        AppMessageBox(QStringLiteral("Internal Error: NULL pItem"), MB_ICONERROR);
        return false;
    }
    RootFolders* r = roots();
    if (!r)
        return false;
    // The right side changes its root through a listing of the site, so it needs the connection
    // and returns from within this block; everything below it is for the left side.
    if (side == 1) {
        if (!ItemHasSide(item, 1) || !IsConnected())
            return false;
        const QString holder = ::ItemFtpPath(item, 1);
        // Remote folders carry a trailing slash here. A row "b" held by "/a/" gives "/a/b/", and
        // the ".." row of "/a/b/" gives "/a/".
        const QString remote = item->strName == kDotDot ? remoteParentOf(holder) : holder + item->strName + u'/';
        m_session.Trace(TraceCommand, QStringLiteral("CWD %1").arg(plat::displayPath(remote)));
        // The root changes only when the folder could be listed.
        const bool shown = ScanFtpFolder(remote);
        m_session.Trace(TraceStatus, QStringLiteral("Ready for new command."));
        LogPrintf("Leaving SetAsRoot()...");
        return shown;
    }
    if (!ItemHasSide(item, 0))
        return false;
    // The local counterpart has no trailing slash: the ".." row of "/home/x" gives "/home", any
    // other row its own full path.
    const QString folder = item->strName == kDotDot ? parentOf(item->strPath[0]) : ItemFullPath(item, 0);
    // The directory is tested before the root is stored, so a folder that has gone from the disk
    // leaves m_strFiles[0] and the list as they were.
    if (!QFileInfo(folder).isDir())
        return false;
    r->m_strFiles[0] = folder;
    LogPrintf("UpdatePath() yields pMain->m_strFiles[%d] = [%s]", 0, folder);
    if (GetMainFrame())
        GetMainFrame()->AddFolderToHistory(folder, 0);
    // Both roots are passed, so the new left folder is compared with the right root that was
    // already set.
    LoadAndFillList(r->m_strFiles[0], r->m_strFiles[1]);
    if (ListModel()->RowCount() > 0)
        SelectOnlyRow(0);
    LogPrintf("Leaving SetAsRoot()...");
    return true;
}

// ---- New folders and renames ----------------------------------------------------------------

QString CMosquelView::CreateNewFolder(int side)
{
    // The left side is plain local work and goes to the base class; from here on the side is the
    // site.
    if (side != 1)
        return CZandrelView::CreateNewFolder(side);
    // The new folder's place is derived from the selection, so exactly one row must be selected.
    // Failing that, or without a connection, the empty result tells the caller that nothing was
    // made.
    if (GetSelectedItemCount() != 1 || !IsConnected())
        return {};
    struct_TreeItem* place = nullptr;
    const QString parent = targetFolderOfSelection(1, &place);
    // The parent is a path in the cache that mirrors the site. One outside the cache folder has no
    // counterpart on the site, so it is refused before anything is sent.
    if (parent.isEmpty() || !m_cacheSide.IsInside(parent)) {
        const std::vector<struct_TreeItem*> items = selectedItems();
        AppMessageBox(FormatText("Cannot copy [%s] due to its missing immediate parent",
                                 items.empty() ? QString() : items.front()->strName),
                      MB_ICONERROR);
        return {};
    }
    QString name = QStringLiteral("new_folder");
    // Counts up from 2 until a name is free in the parent's cache folder: "new_folder", then
    // "new_folder_2", "new_folder_3" and so on.
    for (int number = 2; QFileInfo::exists(parent + u'/' + name); ++number)
        name = QStringLiteral("new_folder_%1").arg(number);
    // The site makes the folder first; the cache and the row follow only when it did.
    const QString remoteParent = GetFtpPathFromLocalPath(parent, m_session.m_strCacheFolder, true);
    CFtpTransfer transfer(m_session, m_cacheBuilder);
    if (!transfer.MakeFtpDir(remoteParent, name))
        return {};
    const QString path = parent + u'/' + name;
    // Folders made here need no listing: each new one down to the folder is marked listed.
    QStringList made;
    // This has to run before mkpath, since afterwards every folder exists and the list would stay
    // empty. It climbs from the new folder to the first one that exists or lies outside the cache;
    // prepending puts the outermost first. With "/c/a" missing, "/c/a/new_folder" gives "/c/a" and
    // then "/c/a/new_folder".
    for (QString folder = path; !QFileInfo::exists(folder) && m_cacheSide.IsInside(folder); folder = parentOf(folder))
        made.prepend(folder);
    if (!QDir().mkpath(path)) {
        AppMessageBox(FormatText("Creating the folder [%s] failed.\n", path), MB_ICONERROR);
        return {};
    }
    for (const QString& folder : made)
        CreateUpdatedFile(folder);
    FileOps().ShowNewFolder(place, 1, path);
    // The tree has a new item now, which needs its FTP path before the row is used for a rename.
    assignFtpPaths(Model().m_pRoot);
    // The row is looked up by its full path on the right side, since its position is not known
    // here. If no row matches, the folder still exists and its path is returned, just without the
    // rename starting.
    const std::vector<struct_TreeItem*> rows = RowItems();
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        if (ItemHasSide(rows[row], 1) && ItemFullPath(rows[row], 1) == path) {
            BeginRename(row, 1);
            break;
        }
    }
    return path;
}

// Renames on the site first and lets the cache follow; if the cache cannot, the site's rename is
// taken back, so that both keep the same name. True means both sides agree on the new name. The
// item itself is not changed, which is why RenameItemSide rebuilds the list afterwards.
bool CMosquelView::RenameRemoteItem(struct_TreeItem* item, const QString& newName, QString* error)
{
    // These refusals leave the error text untouched, so a caller that starts with an empty one can
    // tell them from a failure that has something to report.
    if (!item || !ItemHasSide(item, 1) || item->strName == kDotDot || !IsConnected())
        return false;
    const QString cacheFolder = item->strPath[1];
    const QString remoteFolder = GetFtpPathFromLocalPath(cacheFolder, m_session.m_strCacheFolder, true);
    const QString oldName = item->strName;
    const bool folder = isFolderItem(item);
    CFtpTransfer transfer(m_session, m_cacheBuilder);
    if (!transfer.RenameFtpItem(m_session.m_pFtpConnection, remoteFolder, cacheFolder, oldName, newName, folder)) {
        if (error)
            *error = FormatText("Renaming %s to %s failed on FTP site.", oldName, newName);
        LogPrintf("Renaming %s to %s failed on FTP site.", oldName, newName);
        return false;
    }
    const QString from = cacheFolder + u'/' + oldName;
    const QString to = cacheFolder + u'/' + newName;
    // A file never downloaded has had its placeholder moved along by the site's rename; its
    // empty stand-in (and any real cache entry) follows here.
    const bool present = QFileInfo::exists(from) || QFileInfo(from).isSymLink();
    // With no entry under the old name there is nothing to move, and the cache counts as having
    // followed already.
    bool cacheOk = !present;
    // Both ends must lie inside the cache and the new name must be free. If one of these fails,
    // cacheOk stays false and the rename on the site is undone below.
    if (present && m_cacheSide.IsInside(from) && m_cacheSide.IsInside(to) && !QFileInfo::exists(to))
        cacheOk = LocalFileSystem::Instance().MoveNoReplace(from, to) == 0;
    if (cacheOk)
        return true;
    // The cache could not follow: the site's rename is taken back; when even that fails, the
    // folder's listing is dropped so that its next opening reads the site again.
    LogPrintf("RenameRemoteItem: the cache entry %s could not be renamed; taking the rename back", from);
    // The names are swapped to go back. The cache folder is passed empty this time, and the
    // placeholder is moved back separately below.
    if (transfer.RenameFtpItem(m_session.m_pFtpConnection, remoteFolder, QString(), newName, oldName, folder)) {
        // A placeholder that went along with the site's rename comes back too.
        const QString placeholder = folder ? QString() : FindPlaceholderInFolder(cacheFolder, newName);
        // Only the prefix made from the name is exchanged; whatever follows it in the
        // placeholder's name is carried over as it is. The startsWith test ensures that the cut by
        // the prefix's length falls in the right place.
        const QString newPrefix = GetPlaceholderPrefix(to);
        if (!placeholder.isEmpty() && placeholder.startsWith(newPrefix)) {
            const QString back = GetPlaceholderPrefix(from) + placeholder.mid(newPrefix.size());
            LocalFileSystem::Instance().MoveNoReplace(placeholder, back);
        }
        if (error)
            *error = FormatText("The cache entry of \"%s\" could not be renamed; the site keeps its old name.", oldName);
    } else {
        DeleteFileForce(cacheFolder + u'/' + kUpdatedMarker);
        if (error)
            *error = FormatText("The cache entry of \"%s\" could not be renamed; the folder is listed again when "
                                "it is next opened.",
                                oldName);
    }
    return false;
}

// Checks the name, hands the rename to RenameRemoteItem and reports its outcome: a message when
// there is an error text, and a failed row in the transfer list when there is one. The left side
// goes to the base class.
bool CMosquelView::RenameItemSide(int row, int side, const QString& newName)
{
    if (side != 1)
        return CZandrelView::RenameItemSide(row, side, newName);
    struct_TreeItem* item = GetTreeItem(row);
    // Trailing blanks go (a leading one is part of a name); a name that differs only in case is
    // a new name on the site.
    QString name = newName;
    // "a.txt  " becomes "a.txt", and a name made of blanks alone becomes empty and is refused by
    // the next test. That test compares exactly, so "A.txt" for "a.txt" goes through.
    while (name.endsWith(u' '))
        name.chop(1);
    if (!item || name.isEmpty() || name == item->strName)
        return false;
    // A name the site may not get is refused before anything is sent.
    if (HasIllegalNameCharacter(name)) {
        const QString text =
            QStringLiteral("ERROR:\n\nFilename (%1) contains at least one of the illegal characters; \\/:*?\"<>|")
                .arg(name);
        LogPrintf("%s", text);
        AppMessageBox(text, MB_ICONERROR);
        return false;
    }
    QString error;
    const bool renamed = RenameRemoteItem(item, name, &error);
    if (!renamed) {
        if (!error.isEmpty())
            AppMessageBox(error, MB_ICONERROR);
        if (m_pTransfers)
            m_pTransfers->AddThis(item->strName, QString(), ::ItemFtpPath(item, 1), QStringLiteral("RENAME"),
                                  QStringLiteral("Failed to rename."), QStringLiteral("Failed"));
        return false;
    }
    // The path is put together before the rebuild, because item may not outlive it. The renamed
    // row is then found again by this path, as sorting may have moved it.
    const QString path = item->strPath[1] + u'/' + name;
    RebuildFileList();
    static_cast<FileOpsRows*>(this)->SelectRowOfPath(path, 1);
    return true;
}

// ---- Delete -----------------------------------------------------------------------------------

int CMosquelView::AskWhichView(int command, bool oneItem, bool allowTop, const QString& prompt)
{
    // A side is marked as soon as one selected item exists there. A ".." at the top of its side
    // does not count unless allowTop is set, and with oneItem the first selected item decides
    // alone.
    bool named[2] = {false, false};
    for (const struct_TreeItem* item : selectedItems()) {
        for (int side = 0; side < 2; ++side) {
            if (ItemHasSide(item, side) && !item->strName.isEmpty() && (allowTop || !isTopDotDot(item, side)))
                named[side] = true;
        }
        if (oneItem)
            break;
    }
    return askSideOfNamed(named, command, prompt);
}

// Side 0 is the local folder and 1 the site; any other value reads as both, matching the 2 that
// DeleteSelectedItems takes.
QString CMosquelView::DeleteQuestion(int side)
{
    const QString where = side == 0   ? QStringLiteral("from the local folder")
                          : side == 1 ? QStringLiteral("from the FTP site")
                                      : QStringLiteral("from both the local folder and the FTP site");
    return QStringLiteral("Are you sure you want to delete the selected item(s) %1?\nThey cannot be restored.").arg(where);
}

// Works in two halves. Up to the question, every return leaves files, site and list untouched;
// after it the items are deleted one by one, failures are collected as text, and the list is
// repaired once at the end. Side is 0 for left, 1 for right and 2 for both.
void CMosquelView::DeleteSelectedItems(int side)
{
    LogPrintf("DeleteSelectedItems::[%ld] entering... with %d side to DEL", 0L, side);
    const std::vector<struct_TreeItem*> selected = selectedItems();
    if (selected.empty())
        return;
    const DeleteCheck check = FileOps().CheckDelete(selected, side);
    if (check == DeleteCheck::DotDot) {
        AppMessageBox(QStringLiteral("Deleting \"..\" isn't allowed."), MB_ICONERROR | MBF_REMEMBER_MESSAGE);
        LogPrintf("DeleteSelectedItems: cancelling COPY process...");
        return;
    }
    if (check == DeleteCheck::ParentChild) {
        AppMessageBox(QStringLiteral("You cannot delete the items with parent-child relation.\nPlease try again."),
                      MB_ICONERROR);
        LogPrintf("DeleteSelectedItems: cancelling DELETE process...");
        return;
    }
    // Deleting on both sides needs the connection too, so without it the left side is not touched
    // either.
    if ((side == 1 || side == 2) && !IsConnected())
        return;
    // Nothing deleted here comes back (no undo, the site keeps no copy): one question first,
    // the folder's when a folder with entries goes.
    const QString question = FileOps().HasFolderWithEntries(selected, side)
                                 ? QStringLiteral("At least one item is a folder.\nAre you sure you want to delete the "
                                                  "selected item(s) including the folder?")
                                 : DeleteQuestion(side);
    if (AppMessageBox(question, MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION) != IDYES) {
        LogPrintf("DeleteSelectedItems: cancelling DELETE process...");
        return;
    }

    BeginWaitCursor();
    // The wait cursor, the timers and the list update started from here are all ended after the
    // loop. A return added in between would leave the timers stopped and the list without updates.
    StopTimers();
    // Taken before any row goes, to place the selection afterwards.
    const int firstRow = GetFirstSelectedRow();
    std::vector<struct_TreeItem*> items = FileOps().ItemsOnSide(selected, side);
    QString errors;
    CFtpTransfer transfer(m_session, m_cacheBuilder);
    BeginListUpdate();
    // Goes from the last item to the first, so that a row taken out does not shift those still to
    // be handled, as long as items stands in row order.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        struct_TreeItem* item = *it;
        const bool folder = isFolderItem(item);
        LogPrintf("DeleteSelectedItems: calling DeleteItemEx() for %s...", item->strName);
        bool leftGone = false;
        bool rightGone = false;
        // The two sides are handled independently: with side 2 a failure on the left does not keep
        // the right from being tried, and both can add to errors.
        if ((side == 0 || side == 2) && ItemHasSide(item, 0)) {
            const QString path = ItemFullPath(item, 0);
            leftGone = folder ? DeleteDirectory(path) : DeleteFileForce(path);
            if (!leftGone)
                errors += FormatText("- Removing LEFT %s/%s\n", item->strPath[0], item->strName);
        }
        if ((side == 1 || side == 2) && ItemHasSide(item, 1)) {
            const QString cache = ItemFullPath(item, 1);
            const QString remoteFolder = GetFtpPathFromLocalPath(item->strPath[1], m_session.m_strCacheFolder, true);
            // A cache path outside the cache folder is turned into a failure text without asking
            // the site, and then takes the same way as a refusal by the site.
            const QString failure = m_cacheSide.IsInside(cache)
                ? transfer.RemoveFtpItem(remoteFolder, item->strName, folder)
                : QStringLiteral("The cache entry lies outside the cache.");
            // An empty text means success. In the failed row a folder is given by its whole remote
            // path and no name, so "b" in "/a/" appears as "/a/b/"; a file is given by its name
            // and the folder that holds it.
            if (!failure.isEmpty()) {
                // The site kept the item: it stays as it is, with a failed row to resubmit.
                if (m_pTransfers)
                    m_pTransfers->AddThis(folder ? QString() : item->strName, QString(),
                                          folder ? remoteFolder + item->strName + u'/' : remoteFolder,
                                          QStringLiteral("DELETE"),
                                          folder ? QStringLiteral("Failed to delete a folder.")
                                                 : QStringLiteral("Failed to delete a file."),
                                          QStringLiteral("Failed"));
                errors += failure + u'\n';
            } else {
                // The cache entry goes only after the site has removed the item. For a file the
                // placeholders go as well, or they would still stand for a file the site no longer
                // has.
                rightGone = folder ? DeleteDirectory(cache) : DeleteFileForce(cache);
                if (!folder)
                    DeletePlaceholders(cache);
                if (!rightGone)
                    errors += FormatText("- Removing RIGHT %s/%s\n", item->strPath[1], item->strName);
            }
        }
        // The last argument names what has gone: 2 for both sides, 0 for the left alone, 1 for the
        // right alone. An item that lost neither side keeps its row as it is.
        if (leftGone || rightGone)
            FileOps().UpdateItemAfterDelete(item, leftGone && rightGone ? 2 : leftGone ? 0 : 1);
    }
    // Items hold their row numbers, so these are put right and the model is told before the list
    // updates again and a row is selected.
    RenumberListItems();
    Model().RowsRenumbered();
    EndListUpdate();
    const int rows = ListModel()->RowCount();
    // Keeps the selection near its old place: first row 7 with 5 rows left selects row 4, and a
    // negative one selects row 0.
    if (rows > 0)
        SelectOnlyRow(qBound(0, firstRow, rows - 1));
    RestartTimers();
    EndWaitCursor();
    if (side == 1)
        m_session.Trace(TraceStatus, QStringLiteral("Ready for new command."));
    // The failures are shown together in one message, after the timers run again and the wait
    // cursor is gone.
    if (!errors.isEmpty())
        AppMessageBox(QStringLiteral("The following operation(s) failed:\n") + errors, MB_ICONERROR);
    LogPrintf("DeleteSelectedItems: leaving...");
}
