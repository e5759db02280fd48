#pragma once
// The checks a drop or a paste onto the compare view of the FTP compare program makes before
// anything is copied, and what each item then becomes (a copy on the local disk, an upload, a
// download, a copy or a move within the site), decided without widgets. Each refusal carries
// the message and the title the user sees; nothing is changed before a refusal.
#include <QtCore/QString>
#include <QtCore/QStringList>

enum class DropStep {
    Ignore,          ///< nothing happens, nothing is said
    Refuse,          ///< the message box below, nothing happens
    OpenAsLeftRoot,  ///< the one dropped folder becomes the left root
    Copy,            ///< the items go into the destination folder
};

struct DropCheck {
    DropStep step = DropStep::Ignore;
    QString message;
    QString title;   ///< empty: the program's name
};

struct DropInput {
    int side = -1;               ///< side under the point: 0 local, 1 the site; -1 outside both
    bool sideHasRoot = false;    ///< that side shows a folder
    bool barHasText = false;     ///< that side's folder bar holds a text (it may name a folder the side lost)
    bool listHasRows = false;
    bool ownDrag = false;        ///< a drag of this view's own rows
    QStringList paths;           ///< the dropped items
    bool singleIsFolder = false; ///< the one dropped item is a folder
    bool targetIsFolder = false; ///< the row under the point is a folder
    QString targetName;          ///< that row's name
    QString destinationFolder;   ///< the folder the items go into; empty when none can be derived
    bool copy = true;            ///< false: a move (the drop menu's Move Here)
};

/// The check of a drop of paths at a point of the list. On a side that shows no folder: the
/// site's side asks for a connection first, the local side takes one folder from elsewhere as
/// its root; a side whose folder bar still names a folder, and the view's own rows dragged to
/// the local side, have nowhere to copy to (DestinationEmptyText).
DropCheck CheckDrop(const DropInput& in);
/// The refusal of a copy onto a side that shows no folder.
QString DestinationEmptyText();

/// The check of a paste of the clipboard's files into destinationFolder on side (no selected
/// row, or no files: nothing; a folder pasted into itself or below itself: refused).
DropCheck CheckPaste(int side, bool hasSelection, const QStringList& paths, const QString& destinationFolder,
                     const QString& targetName);

/// What one item of a drop or paste becomes, by the side that holds it (-1 outside the view,
/// 0 local, 1 the site's cache) and the side it goes to.
enum class CopyKind { LocalCopy, LocalMove, Upload, Download, CopyWithinSite, MoveWithinSite };
CopyKind PlanCopyKind(int sourceSide, int destinationSide, bool copy);
/// The transfer row's operation text of a kind ("UPLOAD", "DOWNLOAD", "COPYFTP", "RENAME"; empty
/// for the local kinds).
QString CopyKindOperation(CopyKind kind);

/// The refusal of a folder dropped onto itself (stem: the name up to its last dot).
QString SameFolderRefusal(const QString& stem);
/// The question before a copy within the site (a download followed by an upload).
QString CopyWithinSiteQuestion();
/// The trace line when the items go to or come from the site without a connection.
QString LostConnectionLine();

/// What a drag of remote items into another program leaves behind: folders of the cache made
/// without their files (empty virtual folders), folders holding placeholders of files not
/// downloaded, and files that are only placeholders (empty), each by its remote path.
struct VirtualItems {
    QStringList emptyFolders;
    QStringList foldersWithRemoteItems;
    QStringList emptyFiles;
    bool IsEmpty() const { return emptyFolders.isEmpty() && foldersWithRemoteItems.isEmpty() && emptyFiles.isEmpty(); }
};
/// Sorts the dragged cache paths into VirtualItems (named by their remote paths below
/// cacheFolder); downloaded files and complete folders are not listed.
VirtualItems FindVirtualItems(const QStringList& cachePaths, const QString& cacheFolder);
/// The warning shown after such a drag; empty when nothing is listed.
QString VirtualItemsWarning(const VirtualItems& items);

/// The size the replace question shows for a file: its own length, or, for the empty cache file
/// of a remote file not downloaded, the remote size its placeholder records.
qint64 ReplaceQuestionSize(const QString& path);
