/*
 * Decides from plain values whether a drop or a paste may go ahead and what kind of transfer an
 * item calls for, and builds the texts shown to the user. Drop and paste first rule out what has
 * no usable target, then share one comparison of the source paths with the destination folder. An
 * empty result stands for Ignore, so an early return without values is silent, while a refusal
 * carries its message. No state is kept between calls; the search for placeholder items and the
 * size lookup read the disk and the cache.
 */
#include "mosquel/view/MosquelDropRules.h"

#include "mosquel/ftp/FtpCache.h"
#include "zandrel/ops/FileOpsRules.h"

#include "Common/files/FileHelpers.h"

namespace {

const QString kErrorCopying = QStringLiteral("Error Copying File or Folder");
const QString kErrorMoving = QStringLiteral("Error Moving File or Folder");

DropCheck refuse(const QString& message, const QString& title = {})
{
    return {DropStep::Refuse, message, title};
}

QString missingParent()
{
    return QStringLiteral("Can't copy due to its missing immediate parent...");
}

// A folder copied onto itself or below itself would copy without end.
DropCheck checkUnderSource(const QStringList& paths, const QString& destination, const QString& targetName, bool copy)
{
    // The first path that clashes refuses the whole batch, so the remaining items are not copied
    // either.
    for (const QString& path : paths) {
        // Has to come before the wider test below, which is also true for equal paths and would
        // give the wrong message.
        if (destination == path) {
            QString stem;
            QString extension;
            // For "/home/u/site.old" the name is "site.old" and the message speaks of "site".
            SplitNameExtension(path.mid(path.lastIndexOf(u'/') + 1), stem, extension);
            return refuse(SameFolderRefusal(stem), kErrorCopying);
        }
        // Catches a destination such as "/a/b/c" for the source "/a/b".
        if (IsSameOrInside(destination, path)) {
            return refuse(QStringLiteral("Cannot %1 %2: The destination folder is under the source folder")
                              .arg(copy ? QStringLiteral("copy") : QStringLiteral("move"), targetName),
                          copy ? kErrorCopying : kErrorMoving);
        }
    }
    // Also the answer for a move: the copy flag changes just the wording of the refusal above.
    return {DropStep::Copy, {}, {}};
}

} // namespace

// The order of the checks decides which message the user gets, and the path comparison comes last
// because it needs a destination folder.
DropCheck CheckDrop(const DropInput& in)
{
    if (in.paths.isEmpty() || in.side < 0 || in.side > 1)
        return {};
    if (!in.sideHasRoot) {
        // Asked before the connection hint, so a site side whose bar still holds a text is
        // reported as an empty destination. Own rows dragged to a site side with no text in its
        // bar still get the hint.
        if (in.barHasText || (in.ownDrag && in.side == 0))
            return refuse(DestinationEmptyText(), kErrorCopying);
        if (in.side == 1)
            return refuse(QStringLiteral("In order to drag-and-drop file/folder on FTP view, you must connect to FTP "
                                         "server first."));
        // From here on the side is the local one and the items come from outside this view.
        if (in.paths.size() > 1)
            return refuse(QStringLiteral("Multiple items aren't allowed to drop on the empty view.\nDrop only one "
                                         "folder item."));
        // A single file cannot become a root and is ignored without a message.
        return in.singleIsFolder ? DropCheck{DropStep::OpenAsLeftRoot, {}, {}} : DropCheck{};
    }
    if (!in.listHasRows)
        return {};
    // One folder from elsewhere dropped on a file of the local side opens that folder.
    if (!in.ownDrag && in.side == 0 && in.paths.size() == 1 && in.singleIsFolder && !in.targetIsFolder)
        return {DropStep::OpenAsLeftRoot, {}, {}};
    // Checked before the path comparison, which has no meaning without a folder to compare with.
    if (in.destinationFolder.isEmpty())
        return refuse(missingParent());
    return checkUnderSource(in.paths, in.destinationFolder, in.targetName, in.copy);
}

// The same closing checks as for a drop, with the selected row in place of the row under the
// point. A paste counts as a copy, so a refusal says "copy".
DropCheck CheckPaste(int side, bool hasSelection, const QStringList& paths, const QString& destinationFolder,
                     const QString& targetName)
{
    if ((side != 0 && side != 1) || !hasSelection || paths.isEmpty())
        return {};
    if (destinationFolder.isEmpty())
        return refuse(missingParent());
    return checkUnderSource(paths, destinationFolder, targetName, true);
}

// The destination is looked at first, then the source. The copy flag matters just when both are on
// the same side: a move from the site to the local side is still a Download, and a move from the
// local side to the site is still an Upload.
CopyKind PlanCopyKind(int sourceSide, int destinationSide, bool copy)
{
    if (destinationSide == 1)
        return sourceSide == 1 ? (copy ? CopyKind::CopyWithinSite : CopyKind::MoveWithinSite) : CopyKind::Upload;
    if (sourceSide == 1)
        return CopyKind::Download;
    // Items from outside the view (side -1) are copied even when a move was asked for: (-1, 0,
    // false) gives LocalCopy, while (0, 0, false) gives LocalMove.
    return copy || sourceSide < 0 ? CopyKind::LocalCopy : CopyKind::LocalMove;
}

QString CopyKindOperation(CopyKind kind)
{
    // There is no default label, so a compiler can warn when a new kind is added without a text
    // here.
    switch (kind) {
    case CopyKind::Upload: return QStringLiteral("UPLOAD");
    case CopyKind::Download: return QStringLiteral("DOWNLOAD");
    case CopyKind::CopyWithinSite: return QStringLiteral("COPYFTP");
    case CopyKind::MoveWithinSite: return QStringLiteral("RENAME");
    case CopyKind::LocalCopy:
    case CopyKind::LocalMove: break;
    }
    return {};
}

QString DestinationEmptyText()
{
    return QStringLiteral("Can't copy since the destination view is empty.");
}

QString SameFolderRefusal(const QString& stem)
{
    return QStringLiteral("Cannot copy %1: The destination folder is the same as the source folder").arg(stem);
}

QString CopyWithinSiteQuestion()
{
    return QStringLiteral(
        "You are about to copy a file/folder within FTP server, which takes long,\nsince Standard FTP command doesn't "
        "support this operation.\nA normal way to accomplish this COPY within FTP server is,\ndownload the file/folder "
        "to your local drive and then upload it over FTP destination.\n\nMosquel will do the same, i.e. download it to "
        "a cache location and then upload it to FTP server.\nDo you want to continue?");
}

QString LostConnectionLine()
{
    return QStringLiteral("Tried to copy the file/dir, but the FTP connection was lost.");
}

VirtualItems FindVirtualItems(const QStringList& cachePaths, const QString& cacheFolder)
{
    VirtualItems items;
    for (const QString& path : cachePaths) {
        if (IsDirectory(path)) {
            const QString remote = GetFtpPathFromLocalPath(path, cacheFolder, true);
            // Matches names that begin with kDummyFile1 less its last two characters, whatever
            // their ending. As this test comes before the placeholder count, a folder that meets
            // both is listed once, as empty.
            if (!FindFirstMatchingFile(path + u'/' + kDummyFile1.left(kDummyFile1.size() - 2) + u'*').isEmpty())
                items.emptyFolders << remote;
            else if (CountPlaceholders(path) > 0)
                items.foldersWithRemoteItems << remote;
        } else if (GetFileSize64(path) <= 0) {
            // Reached for a length of 0 and for a negative result; a file with content is left out
            // of the lists.
            items.emptyFiles << GetFtpPathFromLocalPath(path, cacheFolder, false);
        }
    }
    return items;
}

// Builds one block for each list that has entries, in a fixed order, and closes with advice
// covering all of them. Each heading is singular or plural by its own list.
QString VirtualItemsWarning(const VirtualItems& items)
{
    const auto list = [](const QStringList& paths) {
        QString text;
        for (const QString& path : paths)
            text += QStringLiteral("\n\t- ") + path;
        return text;
    };
    QStringList parts;
    // In these statements + binds tighter than <<, so heading and paths are joined first and go
    // into parts as one block.
    if (!items.emptyFolders.isEmpty())
        parts << (items.emptyFolders.size() == 1
                      ? QStringLiteral("The following folder dragged from FTP view is a virtual folder which is empty,\nso "
                                       "it may contain file(s)/folder(s) in FTP server:")
                      : QStringLiteral("The following folders dragged from FTP view are virtual folders which are "
                                       "empty,\nso they may contain file(s)/folder(s) in FTP server:"))
                       + list(items.emptyFolders);
    if (!items.foldersWithRemoteItems.isEmpty())
        parts << (items.foldersWithRemoteItems.size() == 1
                      ? QStringLiteral("The following folder dragged from FTP view is a virtual folder\nwhich also "
                                       "contains file(s)/folder(s) in FTP server:")
                      : QStringLiteral("The following folders dragged from FTP view are a virtual folder\nwhich also "
                                       "contain file(s)/folder(s) in FTP server:"))
                       + list(items.foldersWithRemoteItems);
    if (!items.emptyFiles.isEmpty())
        parts << (items.emptyFiles.size() == 1
                      ? QStringLiteral("The following file dragged from FTP view is a virtual file which is empty:")
                      : QStringLiteral("The following files dragged from FTP view are virtual files which are empty:"))
                       + list(items.emptyFiles);
    if (parts.isEmpty())
        return {};
    // Counts across all three lists: one folder and one file each get a singular heading, but the
    // closing advice says "them".
    const qsizetype count = items.emptyFolders.size() + items.foldersWithRemoteItems.size() + items.emptyFiles.size();
    const QString it = count == 1 ? QStringLiteral("it") : QStringLiteral("them");
    // arg() applies to the last literal alone and fills both of its %1 marks. The paths are joined
    // outside it, so a path that contains "%1" stays as it is.
    return parts.join(QStringLiteral("\n\n"))
           + QStringLiteral("\n\nPlease delete %1 from Windows Explorer.\nThen do either \"Download to Cache Location\" or "
                            "\"Download\",\nand drag %1 to Explorer again.")
                 .arg(it);
}

qint64 ReplaceQuestionSize(const QString& path)
{
    qint64 size = 0;
    // An existing file of length 0 does not end here, because it may be the placeholder of a
    // remote file.
    if (GetFileSizeIfExists(path, size) && size > 0)
        return size;
    qint64 remote = 0;
    // Without a recorded remote size, an empty file is shown with its own length of 0.
    return GetCachedFileSize(path, &remote) ? remote : size;
}
