#pragma once
// The merged tree of two folder trees: one struct_TreeItem per file or folder name, with a left
// and a right half (a half with an empty strPath is absent on that side). The folder list shows
// the tree as rows in tree order; each row's item data points at its record.
//
// Identity is case-sensitive, as the file system is: "Readme" and "README" in one folder are two
// records. Siblings are kept in display order: the ".." record first, then the folders, then the
// files, each group in case-insensitive name order with ties broken by code units.
//
// A parent with many children keeps an ordered index of them, so that looking up a twin and
// finding the insertion place cost O(log n) instead of a walk of the siblings. Records are linked
// only by InsertTreeItem and unlinked only by DeleteTreeItem and FreeTreeItems, which keep the
// index; the name of a linked record never changes (a rename on disk makes the record one-sided
// and the next refresh adds the new name as a record of its own).
#include <QtCore/QString>

#include <cstddef>
#include <memory>
#include <vector>

/// nStatus of a record. Files and folders use the same numbers for different meanings.
enum TreeItemStatus : int {
    STATUS_FILE_SAME = 0,         ///< file identical on both sides
    STATUS_FILE_DIFF = 1,         ///< file different
    STATUS_FILE_LEFT = 2,         ///< file only on the left
    STATUS_FILE_RIGHT = 3,        ///< file only on the right
    STATUS_FILE_UNCOMPARED = 4,   ///< on both sides, not compared yet (FTP form: not comparable)
    STATUS_DIR_LEFT = 0,          ///< folder only on the left
    STATUS_DIR_RIGHT = 1,         ///< folder only on the right
    STATUS_DIR_BOTH = 2,          ///< folder on both sides
};

/// Image of one side's name cell (index into the view's image list).
enum TreeItemImage : int {
    ICON_CLOSE = 0,
    ICON_OPEN = 1,
    ICON_SAME = 2,
    ICON_DIFF = 3,
    ICON_1ST = 4,
    ICON_2ND = 5,
    ICON_BLANK_DIR = 6,
    ICON_BLANK_FILE = 7,
    ICON_UNKNOWN_FILE = 8,   ///< FTP form: a pair that is not compared
};

inline constexpr int TREEITEM_FOLDER = 0;
inline constexpr int TREEITEM_FILE = 1;

class TreeChildIndex;

/// What few records carry, apart from the record: the ordered index of a parent with many
/// children, the listing errors of a folder that could not be read, the versions read when the
/// compare reads them, and the FTP compare program's form of the record (unused by the folder
/// compare program).
struct TreeItemExtra {
    std::unique_ptr<TreeChildIndex> pChildIndex;
    /// errno of the listing of the folder on each side; 0: listed (or not a folder).
    int nReadError[2] = {0, 0};
    QString strVersion[2];   ///< version text read per side (ItemVersion)
    QString strFtpPath[2];   ///< remote parent folder (right side only)
    int nXferId = -1;        ///< transfer row of the item's job
    int nCacheState = 0;     ///< state of the right side's cache entry
    /// Files: the side is a symbolic link itself (compared by its own facts, never followed).
    bool bLink[2] = {false, false};
};

/// Whether a side's version was read.
enum class ItemVersionState : quint8 {
    Read,       ///< read (empty: the file has none), or the side holds no file
    Skipped,    ///< not read: the compare read no versions when the record was made; it shows
                ///< as the placeholder text
    Deferred,   ///< not read yet: the compare reads it when a status, a cell or a report needs it
                ///< (CFolderCompareModel::ReadDeferredVersion)
};

struct struct_TreeItem {
    struct_TreeItem();
    /// Frees the subtree.
    ~struct_TreeItem();
    struct_TreeItem(const struct_TreeItem&) = delete;
    struct_TreeItem& operator=(const struct_TreeItem&) = delete;
    /// Records live in one arena of their own (TreeItem.cpp): a big tree is laid out in a few
    /// huge pages instead of hundreds of thousands of blocks of the general allocator.
    static void* operator new(std::size_t size);
    static void operator delete(void* record, std::size_t size) noexcept;

    // A tree holds hundreds of thousands of records: the fields are laid out without gaps, and
    // what few records carry lives in pExtra.
    int nType = TREEITEM_FOLDER;   ///< 0 folder, 1 file
    int nStatus = -1;              ///< TreeItemStatus
    int nIndent = -1;              ///< list indent: root -1, ".." 0, top level 1, +1 per level
    qint16 nImage[2] = {0, 0};     ///< TreeItemImage of the left and the right name cell
    int nItem = -1;                ///< number in tree order = list row
    // Bookkeeping of the children, kept by the functions of this header.
    int nChildCount = 0;
    bool bExpanded[2] = {false, false};
    bool bHasChildren[2] = {false, false};
    /// Whether the side's version was read (ItemVersion, ItemVersionState).
    ItemVersionState nVersionState[2] = {ItemVersionState::Read, ItemVersionState::Read};
    /// Files: the listing saw the side as a regular file of its own (no link, pipe or device).
    bool bListedRegular[2] = {false, false};
    QString strName;
    QString strPath[2];            ///< folder holding the entry per side; empty: absent there
    QString strTime[2];
    QString strSize[2];
    quint64 nSize[2] = {0, 0};

    struct_TreeItem* pNext = nullptr;
    struct_TreeItem* pPrev = nullptr;
    struct_TreeItem* pFirstChild = nullptr;
    struct_TreeItem* pLastChild = nullptr;
    struct_TreeItem* pParent = nullptr;

    std::unique_ptr<TreeItemExtra> pExtra;
};

/// The errno with which the listing of a folder record's side failed; 0 when it was listed.
inline int ItemReadError(const struct_TreeItem* item, int side)
{
    return item->pExtra ? item->pExtra->nReadError[side] : 0;
}
/// Records (error not 0) or clears the listing error of a side.
void SetItemReadError(struct_TreeItem* item, int side, int error);
/// True when a file record's side is a symbolic link itself (as its listing saw it).
inline bool ItemIsLink(const struct_TreeItem* item, int side)
{
    return item->pExtra && item->pExtra->bLink[side];
}
/// Records whether a file record's side is a link; few are, so only those carry the mark.
void SetItemLink(struct_TreeItem* item, int side, bool link);
/// The version text read for a side; empty when none was read or the file has none. Most
/// records carry no version, so the texts live in pExtra.
const QString& ItemVersion(const struct_TreeItem* item, int side);
/// Stores the version read for a side (empty: none), which is then no longer skipped.
void SetItemVersion(struct_TreeItem* item, int side, const QString& version);
/// Marks a side's version as not read, dropping a text read before.
void SkipItemVersion(struct_TreeItem* item, int side);
/// Marks a side's version as still to be read when needed, dropping a text read before.
void DeferItemVersion(struct_TreeItem* item, int side);
inline bool ItemVersionSkipped(const struct_TreeItem* item, int side)
{
    return item->nVersionState[side] == ItemVersionState::Skipped;
}
inline bool ItemVersionDeferred(const struct_TreeItem* item, int side)
{
    return item->nVersionState[side] == ItemVersionState::Deferred;
}
/// The version text a side shows: the placeholder ("skipped") for a version not read, else
/// ItemVersion (empty for one put off and not read yet).
QString ItemVersionText(const struct_TreeItem* item, int side);
/// The FTP form's remote parent folder of a side (empty when none is set).
inline QString ItemFtpPath(const struct_TreeItem* item, int side);
/// Sets (or, with an empty path, clears) the FTP form's remote parent folder of a side.
void SetItemFtpPath(struct_TreeItem* item, int side, const QString& path);
/// True when the record keeps an ordered index of its children.
inline bool HasChildIndex(const struct_TreeItem* item)
{
    return item->pExtra && item->pExtra->pChildIndex;
}

inline QString ItemFtpPath(const struct_TreeItem* item, int side)
{
    return item->pExtra ? item->pExtra->strFtpPath[side] : QString();
}

/// Bytes of memory held for records (the arena's blocks; not part of the general allocator's).
std::size_t TreeItemRecordBytesHeld();

/// A new record: status, indent and number -1, everything else empty.
struct_TreeItem* NewTreeItem();

/// Links item under parent in its display place. When parent already has a twin (same nType,
/// same name), item's side is merged into the twin and item is freed. Returns the record that
/// now stands for the entry.
struct_TreeItem* InsertTreeItem(struct_TreeItem* item, struct_TreeItem* parent);

/// Moves every child of from (with its subtree and from's index of them) under to, which has no
/// children; from is left without any.
void MoveTreeChildren(struct_TreeItem* from, struct_TreeItem* to);

/// The child of parent into which InsertTreeItem would merge a record of this nType and name
/// (its twin); null when InsertTreeItem would link such a record as a new child.
struct_TreeItem* FindTwinToMerge(const struct_TreeItem* parent, int type, const QString& name);

/// Display order of two siblings (<0, 0 or >0): ".." first, then folders, then files, names
/// without regard to case, ties broken by code units. 0 only for twins.
int CompareTreeItemOrder(int typeA, const QString& nameA, int typeB, const QString& nameB);

/// The first sibling from first on with the given nType and exactly this name; null when none.
struct_TreeItem* FindTwinItem(int type, const QString& name, struct_TreeItem* first);
/// The child of parent with the given nType and name, through the index when it has one.
struct_TreeItem* FindChildItem(const struct_TreeItem* parent, int type, const QString& name);
/// The last record of the sibling chain that holds item.
struct_TreeItem* GetLastSibling(struct_TreeItem* item);
/// True when ancestor is one of item's parents.
bool IsDescendantOf(const struct_TreeItem* item, const struct_TreeItem* ancestor);

/// Numbers every record below parent in tree order from counter on, raising it for each.
void NumberTreeItems(struct_TreeItem* parent, int& counter);
/// NumberTreeItems from 0; returns parent's first child.
struct_TreeItem* NumberTreeFromRoot(struct_TreeItem* parent);
/// The record below parent whose nItem is number; null when none (a walk of the tree).
struct_TreeItem* FindTreeItemByNumber(struct_TreeItem* parent, int number);

/// The file record below parent named as the last part of path whose left or right folder is
/// the rest of path; null when none.
struct_TreeItem* FindFileItemByPath(const QString& path, struct_TreeItem* parent);
/// The same test among the siblings of item, for folder records only, not descending.
struct_TreeItem* FindSiblingFolderByPath(const QString& path, struct_TreeItem* item);
/// The same test below parent for records of either kind.
struct_TreeItem* FindTreeItemByPath(const QString& path, struct_TreeItem* parent);
/// nItem of the record below parent (of nType type, or any for -1) whose left or right full path
/// is path; -1 when none. side: 2 both full paths match, 0 the left, 1 only the right, -1 none.
int FindTreeItemIndexByPath(const QString& path, struct_TreeItem* parent, int& side, int type);

/// Keeps one side of a file record; status 2 (left kept) or 3. A null item is ignored.
void MakeTreeItemOneSided(int side, struct_TreeItem* item);
/// Keeps one side of a folder record; status 0 (left kept) or 1. A null item is ignored.
void MakeFolderItemOneSided(int side, struct_TreeItem* item);

/// Frees every child of item with its subtree.
void FreeTreeItems(struct_TreeItem* item);
/// Frees item with its subtree after unlinking it; returns its former next sibling.
struct_TreeItem* DeleteTreeItem(struct_TreeItem* item);

/// The full path of a side (strPath, "/", strName); empty when the side is absent.
QString ItemFullPath(const struct_TreeItem* item, int side);
/// True when the record is present on that side.
inline bool ItemHasSide(const struct_TreeItem* item, int side)
{
    return !item->strPath[side].isEmpty();
}

/// The image rule of one side's name cell: stores the image (both entries for an identical or
/// different file, else only the side's) and returns the cell's text (the name, or empty for a
/// blank cell). A record whose status has no rule gets an empty text and no image change.
QString ApplyItemImageRule(struct_TreeItem* item, int side);

/// The records from first and its following siblings with their subtrees, in tree order: the
/// list's rows. Each record's nItem becomes its row.
void CollectTreeRows(struct_TreeItem* first, std::vector<struct_TreeItem*>& rows);
