#pragma once
// Undo records: one struct_UndoRecord per undoable step of a file operation of the folder view,
// and group records that hold one child per item of a multi-item command. The view keeps its
// records in one list, newest first, linked by pNext; a group's children are linked the same
// way, newest first. Records are made on the heap by the New... and Copy... functions and freed
// only by FreeUndoRecord and FreeUndoList; freeing never touches a file.
//
// What the paths of a record hold (s is the record's side, o the other side):
//   Delete     strPath[i]: the deleted item on side i (both for Both); strBackup[i]: its backup
//   Copy       strPath[s]: the copy made on side s; strBackup[s]: the source it was copied from;
//              strBackup[o]: the backup of the item that stood at the copy's place, "" when none
//   Rename     strPath[s]: the path before, strBackup[s]: the path after the rename (or move);
//              strBackup[o]: the backup of an item that the move replaced, "" when none; a
//              folder whose move stopped part way lies at both (bMovedInPart)
//   DirCreate  strBackup[s]: the folder the operation created
//
// Backups lie beside their item, named "$diffundo", the run's tag, the operation number in four
// or more digits, "$" and the item's own name (UndoBackupPath), which every folder reader of the
// program skips.
#include "Common/files/FolderTree.h"   // IsUndoBackupFileName

#include <QtCore/QList>
#include <QtCore/QString>

/// What an undo record undoes.
enum UndoOperation : int {
    UNDO_DELETE = 0,
    UNDO_COPY = 1,
    UNDO_RENAME = 2,
    UNDO_DIRCREATE = 3,
};

/// The side of the folder view an operation works on.
enum ViewSide : int {
    SIDE_LEFT = 0,
    SIDE_RIGHT = 1,
    SIDE_BOTH = 2,
};

/// Steps of a record's undo that are done (nUndoneSteps): the first and second step of its
/// undo (a Delete on both sides: the left and the right backup moved back; a Copy: the copy
/// removed, the former item moved back; a Rename: the item renamed back, the replaced item moved
/// back). A retried undo does only the steps still missing.
inline constexpr unsigned UNDO_STEP_FIRST = 0x1;
inline constexpr unsigned UNDO_STEP_SECOND = 0x2;

/// The four paths of a record as bits (UndoPathRewrite::nPaths), in the order in which
/// CUndoEngine::ReplaceUndoRecordPaths goes through them.
inline constexpr unsigned UNDO_PATH_0 = 0x1;     ///< strPath[0]
inline constexpr unsigned UNDO_PATH_1 = 0x2;     ///< strPath[1]
inline constexpr unsigned UNDO_BACKUP_0 = 0x4;   ///< strBackup[0]
inline constexpr unsigned UNDO_BACKUP_1 = 0x8;   ///< strBackup[1]
inline constexpr unsigned UNDO_ALL_PATHS = 0xF;

/// Which paths of a record a folder rename moved into the folder's new place, so that the
/// rename's undo moves back those and no others (a path that named the new place already, such
/// as an item deleted there before, stays as it is).
struct UndoPathRewrite {
    quint64 nRename = 0;   ///< nSerial of the Rename record
    unsigned nPaths = 0;   ///< UNDO_PATH_* and UNDO_BACKUP_* bits
};

/// A new record's serial: unique in the process and rising, so that of two records the one made
/// later has the higher serial.
quint64 NewUndoSerial();

struct struct_UndoRecord {
    QString strTag;            ///< the run that made the record (the view's run tag)
    int nUndoNo = -1;          ///< operation number, shared by a group and its children
    int nItem = -1;            ///< list row of the item when recorded; -1 in a group
    int nType = -1;            ///< 0 folder, 1 file; -1 in a group
    int nSide = -1;            ///< ViewSide
    int nOperation = -1;       ///< UndoOperation; -1 in a blank group
    QString strBackup[2];      ///< second path per side (see the table above)
    QString strPath[2];        ///< item path per side (see the table above)
    struct_UndoRecord* pNext = nullptr;       ///< next record of the list, or next child
    struct_UndoRecord* pFirstChild = nullptr; ///< first child of a group (newest first)
    int nChildren = 0;         ///< number of children; 0 for a plain record
    unsigned nUndoneSteps = 0; ///< UNDO_STEP_* of an undo that stopped part way
    /// A folder Rename whose move (or the undo's move back) stopped part way, as a move to
    /// another file system does: the folder lies partly at strPath[s], partly at strBackup[s],
    /// and the undo moves what is at strBackup[s] back into the folder at strPath[s].
    bool bMovedInPart = false;
    quint64 nSerial = NewUndoSerial();   ///< the record's own, kept by its copies
    QList<UndoPathRewrite> pathRewrites; ///< folder renames that moved paths of this record
};

// ---- Operation numbers ---------------------------------------------------------------------

/// The last operation number handed out; -1 before the first (numbers count from 0 in a run and
/// are never reused).
int LastUndoNumber();
/// Starts the numbering of a new run: the next new number is 0.
void RestartUndoNumbering();

// ---- Backup names -------------------------------------------------------------------------

/// "<folder>/$diffundo<tag><number, at least four digits>$".
QString UndoBackupPrefix(const QString& folder, const QString& tag, int number);
/// The backup path of item (a full path) for an operation: the prefix in the item's own folder
/// followed by the item's name.
QString UndoBackupPath(const QString& item, const QString& tag, int number);
/// The longest name the file systems take, in bytes.
inline constexpr qsizetype kMaxNameBytes = 255;
/// path, or where its last name (a backup's) is longer than a name may be, path with that name
/// cut to fit: the backup prefix whole, the start of the item's name and "~" with eight hex digits
/// of the whole name. The record holds the item's own path, so the item comes back by its name.
QString FitUndoBackupPath(const QString& path);
/// The folder of a path (the part before its last "/"; "/" for an item of the root).
QString UndoFolderOf(const QString& path);
/// The name of a path (the part after its last "/").
QString UndoNameOf(const QString& path);
/// True when path is folder or lies below it (the whole of folder, followed by "/").
bool UndoPathInside(const QString& path, const QString& folder);

// ---- Records and lists (a list is passed as the address of its first-record pointer) --------

/// A record of tag; raises the operation number first when newNumber is set, and takes the
/// current number; then FillUndoRecord with the other arguments.
struct_UndoRecord* NewUndoRecord(const QString& tag, int item, int type, int operation, int side,
                                 const QString& pathLeft, const QString& pathRight, const QString& secondLeft,
                                 const QString& secondRight, bool newNumber);
/// A blank group record (row, kind, operation and side -1, no paths).
struct_UndoRecord* NewUndoGroupRecord(const QString& tag, bool newNumber);
/// Stores row, kind, operation, side and the two item paths, and derives strBackup: for Delete
/// the backup path of each deleted side (named after the second path's name); for Copy the
/// source on the target side and the backup path of the target on the other; for Rename and
/// DirCreate the second paths as given; nothing for any other operation.
void FillUndoRecord(struct_UndoRecord* record, int item, int type, int operation, int side, const QString& pathLeft,
                    const QString& pathRight, const QString& secondLeft, const QString& secondRight);
/// Puts child in front of the group's children; nothing for a null child.
void AddUndoChildRecord(struct_UndoRecord* child, struct_UndoRecord* group);
/// Puts record in front of the list; nothing for a null record.
void LinkUndoRecord(struct_UndoRecord* record, struct_UndoRecord** list);
/// Unlinks the first record and returns it (pNext cleared); null for an empty list.
struct_UndoRecord* PopUndoRecord(struct_UndoRecord** list);
/// Unlinks the first record with that operation number and returns it; null when none has it.
struct_UndoRecord* RemoveUndoRecord(int number, struct_UndoRecord** list);
/// The first record of the list with that operation number, left in the list; null when none.
struct_UndoRecord* FindUndoRecord(int number, struct_UndoRecord* list);
/// A new record equal to the list's first record, with copies of its children in reverse
/// order (oldest first, the order in which redo runs them) and no next; null for an empty list.
struct_UndoRecord* CopyUndoRecord(struct_UndoRecord* list);
/// Frees the record with its children and sets the pointer to null; nothing for null.
void FreeUndoRecord(struct_UndoRecord** record);
/// Pops and frees every record.
void FreeUndoList(struct_UndoRecord** list);

/// Calls fn for each child of a group in list order, or for the record itself when it has no
/// children (a plain record, or a blank group).
template <typename Fn>
void ForEachUndoItem(struct_UndoRecord* record, Fn fn)
{
    if (!record)
        return;
    if (record->nChildren > 0) {
        for (struct_UndoRecord* child = record->pFirstChild; child; child = child->pNext)
            fn(child);
    } else {
        fn(record);
    }
}
