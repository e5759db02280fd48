#include "mosquel/view/MosquelDropRules.h"

#include "zandrel/ops/FileOpsRules.h"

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
    for (const QString& path : paths) {
        if (destination == path) {
            QString stem;
            QString extension;
            SplitNameExtension(path.mid(path.lastIndexOf(u'/') + 1), stem, extension);
            return refuse(SameFolderRefusal(stem), kErrorCopying);
        }
        if (IsSameOrInside(destination, path)) {
            return refuse(QStringLiteral("Cannot %1 %2: The destination folder is under the source folder")
                              .arg(copy ? QStringLiteral("copy") : QStringLiteral("move"), targetName),
                          copy ? kErrorCopying : kErrorMoving);
        }
    }
    return {DropStep::Copy, {}, {}};
}

} // namespace

DropCheck CheckDrop(const DropInput& in)
{
    if (in.paths.isEmpty() || in.side < 0 || in.side > 1)
        return {};
    if (!in.sideHasRoot) {
        if (in.side == 1)
            return refuse(QStringLiteral("In order to drag-and-drop file/folder on FTP view, you must connect to FTP "
                                         "server first."));
        if (in.paths.size() > 1)
            return refuse(QStringLiteral("Multiple items aren't allowed to drop on the empty view.\nDrop only one "
                                         "folder item."));
        return in.singleIsFolder ? DropCheck{DropStep::OpenAsLeftRoot, {}, {}} : DropCheck{};
    }
    if (!in.listHasRows)
        return {};
    // One folder from elsewhere dropped on a file of the local side opens that folder.
    if (!in.ownDrag && in.side == 0 && in.paths.size() == 1 && in.singleIsFolder && !in.targetIsFolder)
        return {DropStep::OpenAsLeftRoot, {}, {}};
    if (in.destinationFolder.isEmpty())
        return refuse(missingParent());
    return checkUnderSource(in.paths, in.destinationFolder, in.targetName, in.copy);
}

DropCheck CheckPaste(int side, bool hasSelection, const QStringList& paths, const QString& destinationFolder,
                     const QString& targetName)
{
    if ((side != 0 && side != 1) || !hasSelection || paths.isEmpty())
        return {};
    if (destinationFolder.isEmpty())
        return refuse(missingParent());
    return checkUnderSource(paths, destinationFolder, targetName, true);
}

CopyKind PlanCopyKind(int sourceSide, int destinationSide, bool copy)
{
    if (destinationSide == 1)
        return sourceSide == 1 ? (copy ? CopyKind::CopyWithinSite : CopyKind::MoveWithinSite) : CopyKind::Upload;
    if (sourceSide == 1)
        return CopyKind::Download;
    return copy || sourceSide < 0 ? CopyKind::LocalCopy : CopyKind::LocalMove;
}

QString CopyKindOperation(CopyKind kind)
{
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
