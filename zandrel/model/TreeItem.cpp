/*
 * Keeps the comparison tree: records linked to parent, siblings and children, each able to carry a
 * left and a right side. InsertTreeItem puts a record at its place in display order, or merges it
 * into a twin of the same type and name and deletes it. A parent with many children also gets a
 * sorted index over the same records, which has to change together with the links and the child
 * count. Numbers are given in a separate walk, depth first, so they go stale when records are
 * inserted or deleted. A parent owns its children: deleting a record deletes everything below it.
 */
#include "zandrel/model/TreeItem.h"

#include "zandrel/model/FolderCompareTexts.h"

#include "Common/system/RecordArena.h"
#include "Common/text/FileTextFormat.h"
#include "platform/Paths.h"

#include <cstring>
#include <set>
#include <utility>

namespace {

// Up to this many children a walk of the siblings is cheap enough, and an index would cost
// more than a third of a record (a set node) for each of them.
constexpr int kIndexThreshold = 64;

// Display groups: ".." leads, then folders, then files.
int displayGroup(int type, const QString& name)
{
    // Only a folder named ".." gets group 0; a file of that name stays in group 2 with the other
    // files.
    if (type == TREEITEM_FOLDER)
        return name == QLatin1String("..") ? 0 : 1;
    return 2;
}

int displayGroup(const struct_TreeItem* item)
{
    return displayGroup(item->nType, item->strName);
}

// A lookup key that stands in for a record, so that a search needs no temporary one. It only
// points to the name, which must outlive the search.
struct ChildKey {
    int group;
    const QString* name;
};

// CompareNoCaseAscending with a quick path for the common all-ASCII names: the same result,
// without the general case folding. As soon as two differing characters are not both ASCII,
// the general comparison decides.
int compareNames(const QString& a, const QString& b)
{
    // The shorter length bounds both loops. Where one name is the start of the other, the shorter
    // one sorts first, even if their case differs before that.
    const qsizetype common = qMin(a.size(), b.size());
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    int firstDifference = 0;
    qsizetype i = 0;
    // The common start four code units at a time: the names of one folder often share a long
    // one ("file1230.dat", "file1231.dat", ...), and equal code units decide nothing.
    for (; i + 4 <= common; i += 4) {
        // The words are tested for equality only, so byte order does not matter. "file1230.dat"
        // and "file1231.dat" agree on "file" and part at the second block; the loop below then
        // starts at index 4 and finds '0' before '1' at index 7.
        quint64 wordA, wordB;
        std::memcpy(&wordA, pa + i, sizeof wordA);
        std::memcpy(&wordB, pb + i, sizeof wordB);
        if (wordA != wordB)
            break;
    }
    for (; i < common; ++i) {
        const char16_t ca = pa[i].unicode(), cb = pb[i].unicode();
        if (ca == cb)
            continue;
        if (ca >= 0x80 || cb >= 0x80)
            return CompareNoCaseAscending(a, b);
        // Both characters are ASCII here, so adding 32 to a capital is the whole case folding.
        // "File2" against "file10": F and f fold alike, then '2' is above '1', so "File2" sorts
        // after "file10".
        const char16_t fa = (ca >= u'A' && ca <= u'Z') ? char16_t(ca + 32) : ca;
        const char16_t fb = (cb >= u'A' && cb <= u'Z') ? char16_t(cb + 32) : cb;
        if (fa != fb)
            return fa < fb ? -1 : 1;
        // The first difference in case alone is remembered, not returned, because a later letter
        // or the length outranks it. It decides between "A" and "a": the capital has the lower
        // code and comes first. Without it the two would count as equal, and the index, a set,
        // would drop one of them.
        if (firstDifference == 0)
            firstDifference = ca < cb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return firstDifference;
}

int compareKeys(int groupA, const QString& nameA, int groupB, const QString& nameB)
{
    if (groupA != groupB)
        return groupA < groupB ? -1 : 1;
    return compareNames(nameA, nameB);
}

// Display order. Total: two records compare equal only when they are twins.
struct ChildOrder {
    using is_transparent = void;
    bool operator()(const struct_TreeItem* a, const struct_TreeItem* b) const
    {
        return compareKeys(displayGroup(a), a->strName, displayGroup(b), b->strName) < 0;
    }
    // The two mixed forms, together with is_transparent, let the set's find take a ChildKey. All
    // three must give the same order, or a search would miss records that are in the set.
    bool operator()(const ChildKey& a, const struct_TreeItem* b) const
    {
        return compareKeys(a.group, *a.name, displayGroup(b), b->strName) < 0;
    }
    bool operator()(const struct_TreeItem* a, const ChildKey& b) const
    {
        return compareKeys(displayGroup(a), a->strName, b.group, *b.name) < 0;
    }
};

bool sortsBefore(const struct_TreeItem* a, const struct_TreeItem* b)
{
    return ChildOrder()(a, b);
}

void splitItemPath(const QString& path, QString& folder, QString& name)
{
    plat::splitPath(path, folder, name);
}

// An empty strPath means that the record is absent on that side. It is ruled out before the
// comparison, so an empty folder matches no record.
bool inFolder(const struct_TreeItem* item, const QString& folder)
{
    return (!item->strPath[0].isEmpty() && item->strPath[0] == folder)
        || (!item->strPath[1].isEmpty() && item->strPath[1] == folder);
}

// Adds what item knows of its side to the twin. The status of item tells which side that is: a
// left file that meets a right twin fills side 0, and the twin becomes STATUS_FILE_UNCOMPARED
// until a status pass decides. A twin that already has just that side is refreshed and keeps its
// one-sided status.
void mergeIntoTwin(struct_TreeItem* twin, const struct_TreeItem* item)
{
    auto takeSide = [&](int side) {
        twin->strPath[side] = item->strPath[side];
        if (item->pExtra && !item->pExtra->strFtpPath[side].isEmpty()) {
            if (!twin->pExtra)
                twin->pExtra = std::make_unique<TreeItemExtra>();
            twin->pExtra->strFtpPath[side] = item->pExtra->strFtpPath[side];
        }
        if (item->nType == TREEITEM_FILE) {
            // The state is copied after the version because SetItemVersion sets it to Read, which
            // would lose a Skipped or Deferred state.
            SetItemVersion(twin, side, ItemVersion(item, side));
            twin->nVersionState[side] = item->nVersionState[side];
            twin->strTime[side] = item->strTime[side];
            twin->strSize[side] = item->strSize[side];
            twin->nSize[side] = item->nSize[side];
            twin->bListedRegular[side] = item->bListedRegular[side];
            SetItemLink(twin, side, ItemIsLink(item, side));
        } else {
            twin->bExpanded[side] = item->bExpanded[side];
            twin->bHasChildren[side] = item->bHasChildren[side];
            SetItemReadError(twin, side, ItemReadError(item, side));
        }
    };
    if (item->nType == TREEITEM_FILE) {
        if (item->nStatus == STATUS_FILE_RIGHT) {
            takeSide(1);
            if (twin->nStatus != STATUS_FILE_RIGHT)
                twin->nStatus = STATUS_FILE_UNCOMPARED;
        } else if (item->nStatus == STATUS_FILE_LEFT) {
            takeSide(0);
            if (twin->nStatus != STATUS_FILE_LEFT)
                twin->nStatus = STATUS_FILE_UNCOMPARED;
        } else if (item->nStatus == STATUS_FILE_UNCOMPARED) {
            twin->nStatus = STATUS_FILE_UNCOMPARED;
        }
    } else {
        // Folders have no contents to compare, so two sides that meet become STATUS_DIR_BOTH at
        // once, with no uncompared state in between.
        if (item->nStatus == STATUS_DIR_RIGHT) {
            takeSide(1);
            if (twin->nStatus == STATUS_DIR_LEFT || twin->nStatus == STATUS_DIR_BOTH)
                twin->nStatus = STATUS_DIR_BOTH;
        } else if (item->nStatus == STATUS_DIR_LEFT) {
            takeSide(0);
            if (twin->nStatus == STATUS_DIR_RIGHT || twin->nStatus == STATUS_DIR_BOTH)
                twin->nStatus = STATUS_DIR_BOTH;
        } else if (item->nStatus == STATUS_DIR_BOTH) {
            twin->nStatus = STATUS_DIR_BOTH;
        }
    }
}

// Links item in front of next, or last when next is null. Only the pointers among the siblings and
// the parent's two ends change: the caller sets pParent, raises nChildCount and then calls
// addToIndex.
void linkBefore(struct_TreeItem* item, struct_TreeItem* parent, struct_TreeItem* next)
{
    if (!next) {
        item->pPrev = parent->pLastChild;
        item->pNext = nullptr;
        if (parent->pLastChild)
            parent->pLastChild->pNext = item;
        else
            parent->pFirstChild = item;
        parent->pLastChild = item;
        return;
    }
    item->pNext = next;
    item->pPrev = next->pPrev;
    if (next->pPrev)
        next->pPrev->pNext = item;
    else
        parent->pFirstChild = item;
    next->pPrev = item;
}

} // namespace

// Holds plain pointers and owns no record. The order is taken from type and name, so neither may
// change while a record is in the set.
class TreeChildIndex {
public:
    std::set<struct_TreeItem*, ChildOrder> items;
};

namespace {

TreeChildIndex* childIndex(const struct_TreeItem* parent)
{
    return parent->pExtra ? parent->pExtra->pChildIndex.get() : nullptr;
}

// Keeps the index of a parent that has many children (building it when the count passes the
// threshold) after item was linked.
void addToIndex(struct_TreeItem* item, struct_TreeItem* parent)
{
    // Once built, the index is kept even if deletions bring the count back under the threshold.
    // The end of the set is passed as a hint for a last child, which saves the search from the top
    // when a listing arrives in order.
    if (childIndex(parent)) {
        auto& items = childIndex(parent)->items;
        if (item == parent->pLastChild)
            items.insert(items.end(), item);
        else
            items.insert(item);
    } else if (parent->nChildCount > kIndexThreshold) {
        // With a threshold of 64 the 65th child builds the index. The walk below takes in the new
        // child too, which is why it must be linked and counted before this call.
        if (!parent->pExtra)
            parent->pExtra = std::make_unique<TreeItemExtra>();
        parent->pExtra->pChildIndex = std::make_unique<TreeChildIndex>();
        auto& items = parent->pExtra->pChildIndex->items;
        for (struct_TreeItem* child = parent->pFirstChild; child; child = child->pNext)
            items.insert(items.end(), child);
    }
}

} // namespace

int CompareTreeItemOrder(int typeA, const QString& nameA, int typeB, const QString& nameB)
{
    // The same order as InsertTreeItem uses, for callers that have names but no records yet.
    return compareKeys(displayGroup(typeA, nameA), nameA, displayGroup(typeB, nameB), nameB);
}

void SetItemReadError(struct_TreeItem* item, int side, int error)
{
    // The extra block is made only when there is something to keep. Clearing a value on a record
    // without one costs no memory; with a block present, zero has to be written over the old
    // value.
    if (!item->pExtra) {
        if (error == 0)
            return;
        item->pExtra = std::make_unique<TreeItemExtra>();
    }
    item->pExtra->nReadError[side] = error;
}

void SetItemLink(struct_TreeItem* item, int side, bool link)
{
    if (!item->pExtra) {
        if (!link)
            return;
        item->pExtra = std::make_unique<TreeItemExtra>();
    }
    item->pExtra->bLink[side] = link;
}

const QString& ItemVersion(const struct_TreeItem* item, int side)
{
    // A static empty string, so that a reference can be returned for a record without an extra
    // block. A reference into the block is good only as long as the record lives.
    static const QString none;
    return item->pExtra ? item->pExtra->strVersion[side] : none;
}

void SetItemVersion(struct_TreeItem* item, int side, const QString& version)
{
    // The state is set before the early return: an empty version that was read must differ from
    // one skipped or put off.
    item->nVersionState[side] = ItemVersionState::Read;
    if (!item->pExtra) {
        if (version.isEmpty())
            return;
        item->pExtra = std::make_unique<TreeItemExtra>();
    }
    item->pExtra->strVersion[side] = version;
}

void SkipItemVersion(struct_TreeItem* item, int side)
{
    // This call clears the old text but marks the version as Read, so the state has to be set
    // after it. DeferItemVersion needs the same order.
    SetItemVersion(item, side, QString());
    item->nVersionState[side] = ItemVersionState::Skipped;
}

void DeferItemVersion(struct_TreeItem* item, int side)
{
    SetItemVersion(item, side, QString());
    item->nVersionState[side] = ItemVersionState::Deferred;
}

QString ItemVersionText(const struct_TreeItem* item, int side)
{
    // Only a skipped version gets a text of its own; a deferred one shows as empty until it is
    // read.
    return ItemVersionSkipped(item, side) ? foldercompare::textSkipped() : ItemVersion(item, side);
}

namespace {

RecordArena& recordArena()
{
    // Never destroyed: a record may be freed as late as the static objects of the program.
    static RecordArena* const arena = new RecordArena(sizeof(struct_TreeItem), alignof(struct_TreeItem));
    return *arena;
}

} // namespace

void* struct_TreeItem::operator new(std::size_t size)
{
    // The arena hands out blocks of exactly one record size, so any other size goes to the global
    // heap. operator delete makes the same test on the size, which returns each block to where it
    // came from.
    return size == sizeof(struct_TreeItem) ? recordArena().Allocate() : ::operator new(size);
}

void struct_TreeItem::operator delete(void* record, std::size_t size) noexcept
{
    if (size == sizeof(struct_TreeItem))
        recordArena().Free(record);
    else
        ::operator delete(record);
}

std::size_t TreeItemRecordBytesHeld()
{
    return recordArena().BytesHeld();
}

struct_TreeItem::struct_TreeItem() = default;

struct_TreeItem::~struct_TreeItem()
{
    // Frees the subtree but does not unlink the record itself. A record that still has siblings or
    // a parent must go through DeleteTreeItem, or their pointers would lead to freed memory.
    FreeTreeItems(this);
}

struct_TreeItem* NewTreeItem()
{
    return new struct_TreeItem;
}

struct_TreeItem* FindTwinItem(int type, const QString& name, struct_TreeItem* first)
{
    // Looks from first onwards only, so pass the first sibling to cover them all. The name must
    // match exactly, case included.
    for (struct_TreeItem* item = first; item; item = item->pNext) {
        if (item->nType == type && item->strName == name)
            return item;
    }
    return nullptr;
}

struct_TreeItem* FindChildItem(const struct_TreeItem* parent, int type, const QString& name)
{
    if (!parent)
        return nullptr;
    if (childIndex(parent)) {
        const auto& items = childIndex(parent)->items;
        // The search goes by display group, and every type other than a folder shares group 2, so
        // the type is checked once more on the record found.
        const auto found = items.find(ChildKey{displayGroup(type, name), &name});
        return found != items.end() && (*found)->nType == type ? *found : nullptr;
    }
    return FindTwinItem(type, name, parent->pFirstChild);
}

struct_TreeItem* FindTwinToMerge(const struct_TreeItem* parent, int type, const QString& name)
{
    // As InsertTreeItem looks: what sorts after the last child has no twin.
    const struct_TreeItem* last = parent->pLastChild;
    // One comparison with the last child settles a listing that arrives in order, without a
    // search. An equal result is not below zero and goes on to the lookup, since the last child
    // may be the twin itself.
    if (!last || compareKeys(displayGroup(last), last->strName, displayGroup(type, name), name) < 0)
        return nullptr;
    return FindChildItem(parent, type, name);
}

// Takes over item: it is either linked below parent or merged and deleted. Callers must go on with
// the returned record, as the pointer they passed in may be dead. parent must not be null.
struct_TreeItem* InsertTreeItem(struct_TreeItem* item, struct_TreeItem* parent)
{
    item->pParent = parent;
    if (!parent->pFirstChild) {
        item->pNext = item->pPrev = nullptr;
        parent->pFirstChild = parent->pLastChild = item;
        parent->nChildCount = 1;
        return item;
    }
    // Siblings are always in display order, so an item that sorts after the last child has no
    // twin and goes last: the common case of a listing read in order.
    if (sortsBefore(parent->pLastChild, item)) {
        linkBefore(item, parent, nullptr);
        ++parent->nChildCount;
        addToIndex(item, parent);
        return item;
    }
    if (struct_TreeItem* twin = FindChildItem(parent, item->nType, item->strName)) {
        // Children of item are not carried over; they are deleted with it.
        mergeIntoTwin(twin, item);
        item->pParent = nullptr;
        delete item;
        return twin;
    }

    // No twin exists at this point, so the first sibling that sorts after item marks its place.
    // With children "a" and "c", a new "b" gets "c" as next.
    struct_TreeItem* next = nullptr;
    if (childIndex(parent)) {
        auto& items = childIndex(parent)->items;
        const auto after = items.upper_bound(item);
        next = after == items.end() ? nullptr : *after;
    } else {
        for (struct_TreeItem* sibling = parent->pFirstChild; sibling; sibling = sibling->pNext) {
            if (sortsBefore(item, sibling)) {
                next = sibling;
                break;
            }
        }
    }
    linkBefore(item, parent, next);
    ++parent->nChildCount;
    addToIndex(item, parent);
    return item;
}

struct_TreeItem* GetLastSibling(struct_TreeItem* item)
{
    if (!item)
        return nullptr;
    while (item->pNext)
        item = item->pNext;
    return item;
}

bool IsDescendantOf(const struct_TreeItem* item, const struct_TreeItem* ancestor)
{
    if (!item || !ancestor)
        return false;
    // Starts at the parent, so a record does not count as its own descendant.
    for (const struct_TreeItem* parent = item->pParent; parent; parent = parent->pParent) {
        if (parent == ancestor)
            return true;
    }
    return false;
}

// Numbers a folder before its contents and leaves parent itself alone; counter comes back as the
// next free number. Folder A with files x and y, followed by folder B, gives A 0, x 1, y 2 and B
// 3. Collapsed folders are numbered through as well.
void NumberTreeItems(struct_TreeItem* parent, int& counter)
{
    if (!parent)
        return;
    for (struct_TreeItem* child = parent->pFirstChild; child; child = child->pNext) {
        child->nItem = counter++;
        NumberTreeItems(child, counter);
    }
}

struct_TreeItem* NumberTreeFromRoot(struct_TreeItem* parent)
{
    int counter = 0;
    NumberTreeItems(parent, counter);
    return parent ? parent->pFirstChild : nullptr;
}

struct_TreeItem* FindTreeItemByNumber(struct_TreeItem* parent, int number)
{
    if (!parent)
        return nullptr;
    // Walks the tree record by record instead of relying on rising numbers, so gaps left by
    // deleted records do no harm. The cost grows with the size of the tree.
    for (struct_TreeItem* child = parent->pFirstChild; child; child = child->pNext) {
        if (child->nItem == number)
            return child;
        if (struct_TreeItem* found = FindTreeItemByNumber(child, number))
            return found;
    }
    return nullptr;
}

namespace {

// Depth-first search below parent for a record of the kind (-1 any) named name in folder.
struct_TreeItem* findByFolderAndName(struct_TreeItem* parent, const QString& folder, const QString& name, int type)
{
    for (struct_TreeItem* child = parent->pFirstChild; child; child = child->pNext) {
        // A record is tested before its children, so the first match in row order wins. One side
        // in the right folder is enough.
        if ((type < 0 || child->nType == type) && child->strName == name && inFolder(child, folder))
            return child;
        if (child->pFirstChild) {
            if (struct_TreeItem* found = findByFolderAndName(child, folder, name, type))
                return found;
        }
    }
    return nullptr;
}

} // namespace

struct_TreeItem* FindFileItemByPath(const QString& path, struct_TreeItem* parent)
{
    if (!parent || path.isEmpty())
        return nullptr;
    QString folder, name;
    splitItemPath(path, folder, name);
    return findByFolderAndName(parent, folder, name, TREEITEM_FILE);
}

struct_TreeItem* FindSiblingFolderByPath(const QString& path, struct_TreeItem* item)
{
    if (!item || path.isEmpty())
        return nullptr;
    QString folder, name;
    splitItemPath(path, folder, name);
    // Under a parent all siblings are searched, wherever item stands among them. Without a parent
    // the walk begins at item and misses what comes before it.
    if (item->pParent) {
        struct_TreeItem* found = FindChildItem(item->pParent, TREEITEM_FOLDER, name);
        // Names are unique per type among the children, so if this one lies in another folder
        // there is no second candidate to try.
        return found && inFolder(found, folder) ? found : nullptr;
    }
    for (struct_TreeItem* sibling = item; sibling; sibling = sibling->pNext) {
        if (sibling->nType == TREEITEM_FOLDER && sibling->strName == name && inFolder(sibling, folder))
            return sibling;
    }
    return nullptr;
}

struct_TreeItem* FindTreeItemByPath(const QString& path, struct_TreeItem* parent)
{
    if (!parent || path.isEmpty())
        return nullptr;
    QString folder, name;
    splitItemPath(path, folder, name);
    return findByFolderAndName(parent, folder, name, -1);
}

int FindTreeItemIndexByPath(const QString& path, struct_TreeItem* parent, int& side, int type)
{
    side = -1;
    if (!parent || path.isEmpty())
        return -1;
    QString folder, name;
    splitItemPath(path, folder, name);
    struct_TreeItem* found = findByFolderAndName(parent, folder, name, type);
    if (!found)
        return -1;
    // The search matched at least one side, so "not left" can only mean right. With the sides in
    // /l and /r, the path /r/a.txt gives side 1; side 2 needs both sides in the same folder.
    const bool left = found->strPath[0] == folder;
    const bool right = found->strPath[1] == folder;
    side = left && right ? 2 : (left ? 0 : 1);
    return found->nItem;
}

// side is the one that stays; the other is emptied. Images are not touched here, so
// ApplyItemImageRule has to run before the row shows the change.
void MakeTreeItemOneSided(int side, struct_TreeItem* item)
{
    if (!item)
        return;
    const int other = 1 - side;
    item->strPath[other].clear();
    SetItemVersion(item, other, QString());
    item->strTime[other].clear();
    item->strSize[other].clear();
    item->nSize[other] = 0;
    item->bListedRegular[other] = false;
    SetItemLink(item, other, false);
    item->nStatus = side == 0 ? STATUS_FILE_LEFT : STATUS_FILE_RIGHT;
}

// Changes this folder record only. Its children keep both their sides until the caller deals with
// them.
void MakeFolderItemOneSided(int side, struct_TreeItem* item)
{
    if (!item)
        return;
    const int other = 1 - side;
    item->strPath[other].clear();
    item->bExpanded[other] = false;
    item->bHasChildren[other] = false;
    SetItemReadError(item, other, 0);
    item->nStatus = side == 0 ? STATUS_DIR_LEFT : STATUS_DIR_RIGHT;
}

void FreeTreeItems(struct_TreeItem* item)
{
    if (!item)
        return;
    // The index goes first because it points at the children about to be deleted.
    if (item->pExtra)
        item->pExtra->pChildIndex.reset();
    // The list is detached before the first delete, so item already counts as empty while its
    // children go. Each child's destructor comes back here for its own children, which clears the
    // whole subtree; item itself stays usable.
    struct_TreeItem* child = item->pFirstChild;
    item->pFirstChild = item->pLastChild = nullptr;
    item->nChildCount = 0;
    while (child) {
        struct_TreeItem* next = child->pNext;
        child->pParent = nullptr;
        delete child;
        child = next;
    }
}

void MoveTreeChildren(struct_TreeItem* from, struct_TreeItem* to)
{
    // The links of to are overwritten below, so it must have no children. The assertion checks
    // this in debug builds only.
    Q_ASSERT(!to->pFirstChild);
    // A record whose children were deleted one by one may still have an empty index. Left in
    // place, it would make FindChildItem miss the children moved in from a parent without one.
    if (to->pExtra)
        to->pExtra->pChildIndex.reset();
    if (childIndex(from)) {
        if (!to->pExtra)
            to->pExtra = std::make_unique<TreeItemExtra>();
        // The index can move as a whole: it holds pointers to the children, and their order does
        // not depend on the parent.
        to->pExtra->pChildIndex = std::move(from->pExtra->pChildIndex);
    }
    to->pFirstChild = std::exchange(from->pFirstChild, nullptr);
    to->pLastChild = std::exchange(from->pLastChild, nullptr);
    to->nChildCount = std::exchange(from->nChildCount, 0);
    for (struct_TreeItem* child = to->pFirstChild; child; child = child->pNext)
        child->pParent = to;
}

// Unlinks and deletes item with all below it, and returns the next sibling so that a loop can
// delete and carry on. The numbers of the remaining records are left as they were.
struct_TreeItem* DeleteTreeItem(struct_TreeItem* item)
{
    if (!item)
        return nullptr;
    struct_TreeItem* next = item->pNext;
    if (struct_TreeItem* parent = item->pParent) {
        // The set finds the entry by comparing type and name, so this has to happen while the
        // record is still alive.
        if (childIndex(parent))
            childIndex(parent)->items.erase(item);
        if (parent->pFirstChild == item)
            parent->pFirstChild = item->pNext;
        if (parent->pLastChild == item)
            parent->pLastChild = item->pPrev;
        --parent->nChildCount;
    }
    if (item->pPrev)
        item->pPrev->pNext = item->pNext;
    if (item->pNext)
        item->pNext->pPrev = item->pPrev;
    delete item;
    return next;
}

QString ItemFullPath(const struct_TreeItem* item, int side)
{
    // An empty result means that the record does not exist on this side.
    if (!item || item->strPath[side].isEmpty())
        return {};
    return plat::joinPath(item->strPath[side], item->strName);
}

void SetItemFtpPath(struct_TreeItem* item, int side, const QString& path)
{
    if (path.isEmpty() && !item->pExtra)
        return;
    if (!item->pExtra)
        item->pExtra = std::make_unique<TreeItemExtra>();
    item->pExtra->strFtpPath[side] = path;
}

// Sets the image and returns the text for the cell of one side; the side where the item is absent
// gets a blank image and no text.
QString ApplyItemImageRule(struct_TreeItem* item, int side)
{
    const bool isLeft = side == 0;
    if (item->nType == TREEITEM_FILE) {
        // Same and different set both images in one call, while a one-sided status sets only the
        // side asked for, so the rule is run for each side. Any other status leaves the images
        // alone and returns an empty text.
        switch (item->nStatus) {
        case STATUS_FILE_SAME:
            item->nImage[0] = item->nImage[1] = ICON_SAME;
            return item->strName;
        case STATUS_FILE_DIFF:
            item->nImage[0] = item->nImage[1] = ICON_DIFF;
            return item->strName;
        case STATUS_FILE_LEFT:
            item->nImage[side] = isLeft ? ICON_1ST : ICON_BLANK_FILE;
            return isLeft ? item->strName : QString();
        case STATUS_FILE_RIGHT:
            item->nImage[side] = isLeft ? ICON_BLANK_FILE : ICON_2ND;
            return isLeft ? QString() : item->strName;
        default:
            return {};
        }
    }
    // Each side has its own expanded flag, so the two images of one folder can differ.
    const int folderImage = item->bExpanded[side] ? ICON_OPEN : ICON_CLOSE;
    switch (item->nStatus) {
    case STATUS_DIR_LEFT:
        item->nImage[side] = isLeft ? folderImage : ICON_BLANK_DIR;
        return isLeft ? item->strName : QString();
    case STATUS_DIR_RIGHT:
        item->nImage[side] = isLeft ? ICON_BLANK_DIR : folderImage;
        return isLeft ? QString() : item->strName;
    case STATUS_DIR_BOTH:
        item->nImage[side] = folderImage;
        return item->strName;
    default:
        return {};
    }
}

void CollectTreeRows(struct_TreeItem* first, std::vector<struct_TreeItem*>& rows)
{
    for (struct_TreeItem* item = first; item; item = item->pNext) {
        // The number is the index the record is about to get in rows. Starting with an empty
        // vector at the root's first child, this gives the same numbers as NumberTreeFromRoot.
        item->nItem = static_cast<int>(rows.size());
        rows.push_back(item);
        if (item->pFirstChild)
            CollectTreeRows(item->pFirstChild, rows);
    }
}
