#pragma once
// CUndoEngine: the undo list of the folder view and everything done with it on the disk, with no
// widget. It performs the view's undoable file operations and records them (DeleteItem, CopyItem,
// MoveItem, CreateFolder, each inside an UndoCommand), sets aside what an operation destroys or
// overwrites, undoes and redoes records, rewrites the records' paths when a folder is renamed,
// and discards records with their backups.
//
// Rules that keep a user's file from ever being lost:
// - An item is set aside by a rename that never replaces (UndoDisk::MoveNoReplace) to a free
//   backup name ("$diffundo<tag><number>$<name>", then "$diffundo<tag><number>-2$<name>", ...);
//   putting it back never replaces either. A backup that cannot be made stops the operation for
//   that item, and nothing of it is deleted.
// - An operation that fails after its backup was made puts the backup back; when that too fails
//   the item's record is kept, so that Undo can bring it back.
// - An undo does its steps one by one and remembers the ones done (nUndoneSteps): a retry does
//   only the rest, and a record leaves the undo list only when every backup of it is back.
// - The undo of a created folder removes it only while no file is below it; the undo of a
//   file copy removes the copy only while it is still a copy of the source; the undo of a
//   folder copy removes the copy only while it holds nothing but copies of the source's files
//   and of the files of the folder it merged into, and no backup that a newer record names.
// - The undo of a move whose item was deleted since still puts back what the move replaced.
// - A folder move that stops part way (to another file system it goes entry by entry) is
//   recorded, and its undo moves what arrived back into what stayed, never replacing; so is a
//   move back that stops part way, and a retry finishes it.
// - A folder rename rewrites the other records' paths after it has succeeded, and only paths
//   that lie in the renamed folder (the whole leading path, followed by "/" or the end). Its
//   undo moves back only the paths that it moved (each record notes which), never one that
//   named the folder's new place before the rename.
// - Redo performs the operation again as the operation itself does it: what it deletes or
//   overwrites is set aside and its record goes on the undo list (with a new number), so that
//   it can be undone again; the redo record is freed, and the other records keep their backups.
//
// Messages go through AppMessageBox, progress through the progress window the caller gives
// for the run (SetProgress), logging through the program log. Everything runs on the thread of the caller.
#include "zandrel/undo/UndoDisk.h"
#include "zandrel/undo/UndoRecord.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class CUndoEngine;
class ProgressSink;

/// One command of the view (a delete, copy, move, rename or new folder of one or more items):
/// the group record that collects one child record per item done. With undo off it records
/// nothing. The group goes on the undo list by Finish (or the destructor) when it has a child; a
/// single command puts its one record on the list as a plain record.
class UndoCommand {
public:
    UndoCommand(CUndoEngine& engine, UndoOperation operation, ViewSide side, bool single = false);
    ~UndoCommand();
    UndoCommand(const UndoCommand&) = delete;
    UndoCommand& operator=(const UndoCommand&) = delete;

    /// True while records are made (undo was on when the command began).
    bool Recording() const { return m_group != nullptr; }
    /// The group being filled (null when not recording or after Finish).
    struct_UndoRecord* Group() const { return m_group; }
    /// Pushes the record(s) made, if any; returns the operation number pushed, or -1.
    int Finish();

private:
    friend class CUndoEngine;
    /// A child record of this command's number, filled as FillUndoRecord fills it.
    struct_UndoRecord* NewChild(int item, int type, int operation, int side, const QString& pathLeft,
                                const QString& pathRight, const QString& secondLeft, const QString& secondRight) const;
    void Add(struct_UndoRecord* child);

    CUndoEngine& m_engine;
    struct_UndoRecord* m_group = nullptr;
    bool m_single = false;
};

class CUndoEngine {
public:
    /// disk: where the work is done (null: the disk itself); it outlives the engine.
    explicit CUndoEngine(UndoDisk* disk = nullptr);
    /// Frees the records; touches no file (CleanAllUndoRecords discards the backups).
    ~CUndoEngine();
    CUndoEngine(const CUndoEngine&) = delete;
    CUndoEngine& operator=(const CUndoEngine&) = delete;

    UndoDisk& Disk() { return *m_disk; }

    /// Told how far each folder copy the engine makes is (a folder copied onto the other side,
    /// the copy that sets a folder aside, the copy of a redo), and able to stop it; empty: none.
    /// A stopped copy ends as a failed one (ECANCELED), with what arrived recorded for Undo.
    void SetTreeCopyProgress(TreeCopyProgressFn progress) { m_treeCopyProgress = std::move(progress); }
    /// The progress window of the operation the caller runs, null when none (and after the
    /// run): the clean-up steps it, and its Cancel stops a folder copy between entries.
    void SetProgress(ProgressSink* progress) { m_pProgress = progress; }
    /// The folders the engine works below (the compared roots), asked at the start of each
    /// operation, undo, redo and clean-up and held as roots of the disk while it runs
    /// (Common/files/FileSystem.h): a folder below them swapped for a link meanwhile is refused,
    /// never followed. Empty: none (paths are then taken as given).
    void SetRoots(std::function<QStringList()> roots) { m_roots = std::move(roots); }

    /// First record of the undo list, newest first.
    struct_UndoRecord* m_pUndoList = nullptr;
    /// The one record that Redo performs (children oldest first); null when none.
    struct_UndoRecord* m_pRedoList = nullptr;
    /// Operations make records.
    bool m_bEnableUndo = true;
    /// The run's tag, written into every record and backup name.
    QString m_strRunTag;
    /// While set, the clean-up writes what it deletes to the program log (the side log).
    bool m_bLogToSideFile = false;
    QString m_strSideLogFile;

    // ---- Operations that record themselves -------------------------------------------------
    /// Deletes the item on side (Left, Right or Both; left and right are its full paths). With
    /// a recording command the item is set aside instead. Returns 0 or the errno that stopped it
    /// (ENOENT: missing on a side; nothing is deleted then).
    int DeleteItem(UndoCommand& command, int row, int side, const QString& left, const QString& right);
    /// Copies source (file or folder) to target on targetSide (0 or 1), over an existing item of
    /// the same kind (a folder is merged into). Missing folders above target are made (recorded
    /// as one DirCreate of the topmost). Returns 0 or the errno of the failure; after a failure
    /// nothing is changed, or the change is recorded so that Undo takes it back.
    int CopyItem(UndoCommand& command, int row, int targetSide, const QString& source, const QString& target);
    /// Renames or moves source to target (recorded as Rename on side): a target that exists is
    /// replaced only when replace is set and both are files (it is set aside first, also when
    /// not recording, and comes back when the move fails); otherwise EEXIST. Missing folders
    /// above target are made as for CopyItem. A folder move that fails after part of the
    /// folder arrived (another file system) is recorded all the same, so that Undo moves that
    /// part back.
    int MoveItem(UndoCommand& command, int row, int side, const QString& source, const QString& target, bool replace);
    /// Makes the folder with every missing folder above it (recorded as one DirCreate per folder
    /// made). EEXIST when it exists.
    int CreateFolder(UndoCommand& command, int side, const QString& path);

    // ---- Records and backups ---------------------------------------------------------------
    /// Sets aside what the filled record's operation will destroy or overwrite: the deleted
    /// item(s) of a Delete (which is the deletion), the item at a Copy's target (moved aside, or
    /// for a folder copied aside), the item a Rename (move) replaces. strBackup names the backup
    /// actually used. Returns 0 or the errno; on failure nothing is left set aside, except where
    /// it could not be put back (the record then names it).
    int MakeUndoBackups(struct_UndoRecord* record);
    /// For an operation that did not go through: puts set-aside items back under their names
    /// and removes backup copies. True when nothing stays set aside.
    bool DiscardUndoBackups(struct_UndoRecord* record);
    void PushUndoRecord(struct_UndoRecord* record, struct_UndoRecord** list);
    /// MakeUndoBackups, then PushUndoRecord when it succeeded. Returns MakeUndoBackups' result.
    int BackupAndPushUndoRecord(struct_UndoRecord* record, struct_UndoRecord** list);
    /// Pops and frees the first record (its operation failed).
    void DropNewestUndoRecord(struct_UndoRecord** list);
    /// For a folder Rename record that has just been performed (back false) or undone (back
    /// true), in every other record of the undo list and the redo record (and extra, when
    /// given): performed, a path in the folder's old place names it in its new place (and the
    /// record notes that this rename moved it); undone, the paths that this rename moved go back,
    /// and so do those in the folder's new place of records made after it and not undone yet.
    void UpdateUndoPathsForFolderRename(struct_UndoRecord* record, bool back, struct_UndoRecord* extra = nullptr);
    /// In the paths of record that paths (UNDO_PATH_* and UNDO_BACKUP_* bits) lets through: a path
    /// equal to from, or beginning with from + "/", gets to in place of that leading part.
    /// Returns the bits of the paths replaced.
    static unsigned ReplaceUndoRecordPaths(struct_UndoRecord* record, const QString& from, const QString& to,
                                           unsigned paths = UNDO_ALL_PATHS);

    /// Deletes the backups of one plain record (only paths whose names are backup names). A
    /// record whose undo stopped part way is not deleted from: its undo is finished where it can
    /// be, silently, and what cannot be put back stays. Result of the last deletion tried.
    bool CleanUndoRecord(struct_UndoRecord* record);
    /// CleanUndoRecord for the record (or each child of it) and every record reached by pNext.
    void CleanUndoRecordList(struct_UndoRecord* record);
    /// Removes the stray copies (see m_strayCopies), then discards every record of the undo
    /// list with its backups, and the redo record; nothing more when the undo list is empty. report: the undo list goes to the side log first and
    /// window (when given, begun by the caller) shows the progress of the clean-up.
    void CleanAllUndoRecords(bool report, ProgressSink* window = nullptr);
    /// Writes the undo list to the program log.
    void LogUndoList();

    // ---- Undo and redo ---------------------------------------------------------------------
    /// Undoes the steps of one plain record still to do; failures are told in a message box
    /// ending "Undo item will stay in the list.". True when every step is done.
    bool UndoOneRecord(struct_UndoRecord* record) { return undoOne(record, true); }
    /// Performs one record's operation again through the operation itself (DeleteItem,
    /// CopyItem, MoveItem, CreateFolder), into command: what it deletes or overwrites is set
    /// aside and recorded as the operation does it. Tells nothing.
    bool RedoOneRecord(UndoCommand& command, struct_UndoRecord* record);
    /// UndoOneRecord of every child still to do (newest first, all tried but those that share a
    /// place with a newer child that stayed) or of the record.
    bool UndoRecordGroup(struct_UndoRecord* record);
    /// RedoOneRecord of every child in list order (oldest first) or of the record, as one new
    /// command (a new operation number) whose record goes on the undo list. True when every one
    /// succeeded.
    bool RedoRecordGroup(struct_UndoRecord* record);
    /// Removes the stray copies (see m_strayCopies), then undoes the record of the undo list
    /// with that number. When it is wholly undone it leaves the list and its copy (children
    /// oldest first) replaces the redo record; else it stays.
    bool UndoListRecord(int number);
    /// Performs the redo record again (RedoRecordGroup) and frees it. False when there is none
    /// or a step failed.
    bool RedoLastUndone();

    /// True when every step of the record's undo is done.
    static bool UndoComplete(const struct_UndoRecord* record);

private:
    friend class UndoCommand;
    /// The roots held for the work under way.
    QStringList roots() const { return m_roots ? m_roots() : QStringList(); }
    bool undoOne(struct_UndoRecord* record, bool report);
    /// True when a record of the undo list or the redo record newer than record names a backup
    /// that lies inside folder and is there.
    bool namesBackupInside(const QString& folder, const struct_UndoRecord* record) const;
    /// Moves what folder from holds into folder to, entry by entry, never replacing: a folder
    /// at both is merged in the same way, anything else whose name is taken stays. from goes
    /// once nothing is left in it. 0, or the first errno (EEXIST for a name taken).
    int moveBackInto(const QString& from, const QString& to);
    /// Moves item to a free backup name of record, starting at backup (updated to the name used).
    int setAside(const struct_UndoRecord* record, const QString& item, QString& backup);
    /// Copies folder to a free backup name of record, starting at backup (updated); all or
    /// nothing.
    int copyAside(const struct_UndoRecord* record, const QString& folder, QString& backup);
    /// Makes the missing folders of folder; created: the topmost made ("" when none), also when
    /// a deeper one could not be made and what was made could not be removed again.
    int makeFolders(const QString& folder, QString& created);
    /// Removes the folders made by makeFolders (as long as they hold no file); where that fails
    /// and the command records, a DirCreate record keeps them, so that Undo takes them away.
    void removeMadeFolders(UndoCommand* command, int side, const QString& created);
    int removeItem(const QString& path, int type);
    /// Removes a backup copy (or a file set aside) that no record is to name; one the disk
    /// refuses becomes a stray.
    void dropCopy(const QString& copy);
    void removeStrayCopies();
    void cleanStep(const QString& text);
    void cleanDelete(const QString& label, const QString& progress, const QString& logLine, const QString& path,
                     bool& result);

    /// Backup copies of folders made for operations that then failed, and files that a move
    /// without undo replaced (set aside until the move was done), which the disk would not
    /// let go at the time: no record names them, so they go as soon as the disk lets them
    /// (before each undo and at the clean-up), and never keep a folder made by an operation from
    /// being taken back. Folder renames keep their paths in line; one inside a folder set aside
    /// since stays listed until the folder is back or the records are discarded.
    QStringList m_strayCopies;
    std::unique_ptr<UndoDisk> m_ownDisk;
    UndoDisk* m_disk;
    TreeCopyProgressFn m_treeCopyProgress;
    ProgressSink* m_pProgress = nullptr;
    std::function<QStringList()> m_roots;
};
