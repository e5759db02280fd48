#pragma once
// CFolderFileOps: the file operations of the folder view without a widget: copying items to the
// other side, deleting one side or both, renaming, making a folder, touching a file's times and
// copying or moving outside paths into a folder, each followed by the bookkeeping of the item
// tree (sides marked present or gone, records made or removed, rows rewritten). Every change on
// the disk goes through the undo engine, which records it and sets aside what it destroys.
//
// The caller gathers the input (the selected items, the side, the user's answers) and shows
// the results: the texts of what failed, the rows to select. The rows are reached through the
// model's host (CFolderCompareHost) and the small FileOpsRows interface below.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

class CFolderCompareModel;
class HeldRoots;
class CUndoEngine;
class UndoCommand;
struct struct_TreeItem;

/// What the file operations ask of the list that shows the tree, beside the model's host.
class FileOpsRows {
public:
    virtual ~FileOpsRows() = default;
    /// Writes the row of item again, when a row shows it.
    virtual void RewriteRow(struct_TreeItem* item) = 0;
    /// Selects only the first row whose item has path on side; false when no row shows it.
    virtual bool SelectRowOfPath(const QString& path, int side) = 0;
    /// The record row shows; null past the rows.
    virtual struct_TreeItem* ItemOfRow(int row) const = 0;
    /// Gives every row's record its row number again after rows went.
    virtual void RenumberRows() = 0;
};

/// Above these a copy of items to the other side shows a progress window with Cancel.
inline constexpr qint64 kProgressFiles = 100;
inline constexpr qint64 kProgressBytes = 30000000;

/// The work of a copy of items to the other side, for its progress window.
struct CopyWork {
    qint64 files = 0;
    qint64 bytes = 0;
    std::vector<qint64> itemFiles;   ///< the files of each item (a folder's files inside it)
    /// The copy is large enough for a progress window.
    bool NeedsProgress() const { return files > kProgressFiles || bytes > kProgressBytes; }
};

/// What a selection to delete holds that stops the delete.
enum class DeleteCheck { Ok, DotDot, ParentChild };

/// The end of a delete.
struct DeleteOutcome {
    QString errors;               ///< one line per side that could not be removed
    int firstRow = -1;            ///< the row of the first item worked on, before the delete
    bool firstGone = false;       ///< that item's record went with its row
    struct_TreeItem* first = nullptr;
};

/// The end of a rename on one side.
struct RenameOutcome {
    enum Kind {
        Unchanged,     ///< empty name or the same name: nothing done
        IllegalName,   ///< the name holds a character a name may not hold
        Failed,        ///< the rename on the disk failed (err)
        Renamed,
    } kind = Unchanged;
    QString name;   ///< the new name, trailing spaces removed
    QString from;
    QString to;
    int err = 0;
};

/// The system's text for an error number, as the failure boxes of the operations give it.
QString FileErrorText(int err);

/// The answer of a replace question.
enum ReplaceAnswer : int {
    REPLACE_YES = 1,
    REPLACE_CANCEL = 2,
    REPLACE_YES_TO_ALL = 6,
    REPLACE_NO = 7,
};

/// The kind of a replace question of a paste: a folder, one file of several, one file alone.
enum class PasteClash { Folder, MultiFile, SingleFile };

class CFolderFileOps {
public:
    /// model, undo and rows outlive the operations. The engine is told the model's roots
    /// (CUndoEngine::SetRoots) while this lives.
    CFolderFileOps(CFolderCompareModel& model, CUndoEngine& undo, FileOpsRows& rows);
    ~CFolderFileOps();
    CFolderFileOps(const CFolderFileOps&) = delete;
    CFolderFileOps& operator=(const CFolderFileOps&) = delete;

    /// The folder in which the item lies, or would lie, on side; missing is set when the item
    /// is absent there. Empty when it cannot be derived.
    QString GetItemFolderPath(const struct_TreeItem* item, int side, bool& missing) const;
    /// The folder a new item goes into for the item on side: the folder the item is or lies in
    /// ("" when none); place is set to the record that folder belongs to (the tree's root or
    /// null at the top).
    QString TargetFolderOf(struct_TreeItem* item, int side, struct_TreeItem** place) const;

    // ---- Copy to the other side --------------------------------------------------------------
    /// The selected items can be copied from sourceSide: each is present there and is not
    /// "..", the target side has a root, and the first item does not lie in the same folder on
    /// both sides.
    bool CanCopyTo(const std::vector<struct_TreeItem*>& selected, int sourceSide) const;
    /// The files and bytes the items of sourceSide hold.
    CopyWork CountCopyWork(const std::vector<struct_TreeItem*>& items, int sourceSide) const;
    /// Copies the items to the same place on targetSide as one undo group. beforeItem(i) and
    /// afterItem(i) are asked around item i; false from either stops the copy. The failures are
    /// added to errors; reread is set when the tree no longer tells what arrived (a folder copy
    /// failed or stopped), and the rows must be read again.
    void CopyItemsTo(const std::vector<struct_TreeItem*>& items, int targetSide,
                     const std::function<bool(size_t)>& beforeItem, const std::function<bool(size_t)>& afterItem,
                     QString& errors, bool& reread);
    /// Copies one item to the other side; false when nothing of it was copied or only part.
    bool CopyItemTo(struct_TreeItem* item, int targetSide, UndoCommand& command, QString& errors, bool& reread);
    /// Mirrors the other side of the item (and with recursive, of its subtree) into side.
    void UpdateItemAfterCopy(int side, struct_TreeItem* item, bool recursive);
    /// Marks the item's ancestors present on side (their folders exist there now).
    void MarkAncestorsPresent(struct_TreeItem* item, int side);

    // ---- Delete ------------------------------------------------------------------------------
    /// Whether the selected items may be deleted on side (0, 1, 2 both): no "..", and no item
    /// inside another selected folder on a side being deleted.
    DeleteCheck CheckDelete(const std::vector<struct_TreeItem*>& selected, int side) const;
    /// A selected folder has entries on a side being deleted.
    bool HasFolderWithEntries(const std::vector<struct_TreeItem*>& selected, int side) const;
    /// The selected items present on side (all for 2).
    std::vector<struct_TreeItem*> ItemsOnSide(const std::vector<struct_TreeItem*>& selected, int side) const;
    /// Deletes the items (not empty) on side as one undo group, last row first; forGood deletes
    /// without undo backups. The records and rows follow; the caller renumbers the rows.
    DeleteOutcome DeleteItems(const std::vector<struct_TreeItem*>& items, int side, bool forGood);
    /// The tree and the rows after the item vanished from side (0, 1, 2 both): a record left
    /// with no side goes with its row (and a folder's subtree), else it becomes one-sided.
    void UpdateItemAfterDelete(struct_TreeItem* item, int side);

    // ---- Rename, new folder, touch -----------------------------------------------------------
    /// Renames the item of row on side (0, 1; present there, not "..") to newText without its
    /// trailing spaces; the rename is recorded for undo only once it has been done. After a
    /// rename the item's other side stays as a record of its own and the list is refreshed.
    RenameOutcome RenameItemSide(struct_TreeItem* item, int row, int side, const QString& newText);
    /// Makes "New Folder" ("New Folder (2)", ...) in parent on side, recorded for undo; path is
    /// set to the folder tried. Returns 0 or the error number.
    int CreateNewFolder(const QString& parent, int side, QString& path);
    /// Shows a folder just made at path on side in the tree and the rows, and selects its row: a
    /// record of its own under place when place's entries are in the tree, else place's entries
    /// are read.
    void ShowNewFolder(struct_TreeItem* place, int side, const QString& path);
    /// Sets the access and modification times of the file item on side (0, 1, 2 both) to one
    /// now; a side that cannot be written is passed over. The list is refreshed and the item's
    /// row selected.
    void TouchItem(struct_TreeItem* item, int side);

    // ---- Paste and drop ----------------------------------------------------------------------
    /// Copies (copy set) or moves the items at paths into targetFolder on side: a name that is
    /// taken gets " - Copy" names when the item comes from that very folder, else
    /// askReplace(kind, source, existing) answers (REPLACE_YES, REPLACE_YES_TO_ALL: no further
    /// question, REPLACE_NO, REPLACE_CANCEL: the rest is not done). A folder is never copied
    /// into itself or below itself. What cannot be done is told through AppMessageBox. One undo
    /// group; when every item was done the list is refreshed. donePaths are the new items'
    /// paths; allDone is false when an item was refused or failed. Returns the number done.
    int CopyPathsTo(const QStringList& paths, const QString& targetFolder, int side, bool copy,
                    const std::function<int(PasteClash, const QString&, const QString&)>& askReplace,
                    QStringList& donePaths, bool& allDone);

private:
    /// The two compared folders (empty where a side has none).
    QStringList rootPaths() const;
    /// Holds the roots on the engine's disk and the model's side file systems for the work under
    /// way, so that a folder below them swapped for a link meanwhile is refused, never followed.
    std::vector<std::unique_ptr<HeldRoots>> holdRoots() const;

    CFolderCompareModel& m_model;
    CUndoEngine& m_undo;
    FileOpsRows& m_rows;
};
