// The file operations of the folder view: the disk through the undo engine, then the tree and
// its rows item by item.
#include "zandrel/ops/FolderFileOps.h"

#include "zandrel/ops/FileOpsRules.h"
#include "zandrel/model/FolderCompareModel.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/undo/UndoEngine.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/LocalFileSystem.h"
#include "platform/PathEncoding.h"


#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstring>

using foldercompare::kDotDot;

namespace {

bool isFolder(const struct_TreeItem* item)
{
    return item->nType == TREEITEM_FOLDER;
}

} // namespace

// strerror gives its text in the encoding of the locale, hence the local 8-bit conversion.
QString FileErrorText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

CFolderFileOps::CFolderFileOps(CFolderCompareModel& model, CUndoEngine& undo, FileOpsRows& rows)
    : m_model(model), m_undo(undo), m_rows(rows)
{
    // The engine fetches the roots through this callback, so it gets the folders that are open at
    // the moment it asks, not those open at construction.
    m_undo.SetRoots([this] { return rootPaths(); });
}

CFolderFileOps::~CFolderFileOps()
{
    // The callback captures this, and the engine is only referenced here and can outlive the
    // object, so the callback is taken back before the object goes.
    m_undo.SetRoots({});
}

// Empty until the model has its root folders; after that it has exactly two entries, indexed by
// side, and either may be an empty string.
QStringList CFolderFileOps::rootPaths() const
{
    const RootFolders* roots = m_model.GetRootFolders();
    if (!roots)
        return {};
    return {roots->m_strFiles[0], roots->m_strFiles[1]};
}

// Builds one guard for the undo engine's disk that covers both roots, and one more for a side
// whose file system is a different object. With both sides on the undo disk there is one guard,
// with one side elsewhere there are two. Callers that also create an UndoCommand declare the
// result before it, so the command is destroyed first and the roots are still held while it ends.
std::vector<std::unique_ptr<HeldRoots>> CFolderFileOps::holdRoots() const
{
    const QStringList roots = rootPaths();
    std::vector<std::unique_ptr<HeldRoots>> held;
    held.push_back(std::make_unique<HeldRoots>(m_undo.Disk(), roots));
    for (int side = 0; side < 2 && side < roots.size(); ++side) {
        FileSystem& fs = m_model.SideFileSystem(side);
        if (&fs != &m_undo.Disk())
            held.push_back(std::make_unique<HeldRoots>(fs, QStringList{roots[side]}));
    }
    return held;
}

// Gives the folder that contains the item on one side, without the item's own name. A present item
// answers from its stored path; for an absent one missing is set and the path is derived from the
// nearest ancestor present on that side. For c in a/b/c, where only a exists and lies in /R, names
// becomes [b], base is /R/a and the result is /R/a/b. An empty result means that no folder could
// be derived.
QString CFolderFileOps::GetItemFolderPath(const struct_TreeItem* item, int side, bool& missing) const
{
    missing = false;
    if (!item->strPath[side].isEmpty())
        return item->strPath[side];
    missing = true;
    const struct_TreeItem* parent = item->pParent;
    const struct_TreeItem* root = m_model.m_pRoot;
    if (!parent)
        return {};
    if (parent != root && ItemHasSide(parent, side))
        return ItemFullPath(parent, side);
    // Climb while the ancestors are absent on that side, collecting their names.
    QStringList names;
    const struct_TreeItem* ancestor = parent;
    while (ancestor && ancestor != root && !ItemHasSide(ancestor, side)) {
        names.prepend(ancestor->strName);
        ancestor = ancestor->pParent;
    }
    QString base;
    if (ancestor && ancestor != root) {
        base = ItemFullPath(ancestor, side);
    } else {
        // No ancestor is present, so the root folder of this side is needed. A top-level entry
        // that is present here stores it as its containing folder; the model's root path serves
        // when there is no such entry.
        for (const struct_TreeItem* top = root->pFirstChild; top && base.isEmpty(); top = top->pNext) {
            if (top->strName != kDotDot && ItemHasSide(top, side))
                base = top->strPath[side];
        }
        if (base.isEmpty() && m_model.GetRootFolders())
            base = m_model.GetRootFolders()->m_strFiles[side];
    }
    if (base.isEmpty())
        return {};
    if (names.isEmpty())
        return base;
    // A base of "/" already ends in the separator. Chopped to nothing and joined with [a, b] it
    // gives /a/b, where the unchopped one would give //a/b.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + names.join(QLatin1Char('/'));
}

// Resolves a row to a folder: a folder stands for itself, a file for its parent, the ".." row for
// its stored path. place receives the matching tree item and may come back as null, the root or
// the ".." item; ShowNewFolder treats these three as the top level. The path is returned even when
// the folder does not exist on that side yet.
QString CFolderFileOps::TargetFolderOf(struct_TreeItem* item, int side, struct_TreeItem** place) const
{
    if (item->strName == kDotDot) {
        *place = item;
        return item->strPath[side];
    }
    if (!isFolder(item))
        item = item->pParent;
    *place = item;
    bool missing = false;
    // At the top level the folder wanted is the one that contains the first entry. That entry need
    // not be present on this side, as its folder can be derived; with no entry at all the result
    // is empty.
    if (!item || item == m_model.m_pRoot) {
        struct_TreeItem* first = m_model.m_pRoot->pFirstChild;
        return first ? GetItemFolderPath(first, side, missing) : QString();
    }
    if (ItemHasSide(item, side))
        return ItemFullPath(item, side);
    // The folder is absent on this side, so the answer is where it would be: its derived
    // containing folder plus its own name.
    const QString folder = GetItemFolderPath(item, side, missing);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + item->strName;
}

// ---- Copy to the other side ------------------------------------------------------------------

bool CFolderFileOps::CanCopyTo(const std::vector<struct_TreeItem*>& selected, int sourceSide) const
{
    // Sides are 0 for left and 1 for right, so subtracting from 1 gives the opposite side.
    const int target = 1 - sourceSide;
    if (selected.empty())
        return false;
    for (const struct_TreeItem* item : selected) {
        if (item->strName == kDotDot || !ItemHasSide(item, sourceSide))
            return false;
    }
    // The target side shows a folder: its root is set.
    const RootFolders* roots = m_model.GetRootFolders();
    if (!roots || roots->m_strFiles[target].isEmpty())
        return false;
    // Only the first item is compared. Equal folders mean that source and target would be the same
    // entry, so there is nothing to copy.
    bool missing = false;
    return GetItemFolderPath(selected.front(), sourceSide, missing)
           != GetItemFolderPath(selected.front(), target, missing);
}

// Adds up files and bytes ahead of a copy. A file counts as 1 even when its status cannot be read,
// but then adds no bytes; a folder counts as the number FolderSize leaves in count. itemFiles gets
// one entry for each item in the order of items, so the index passed to the callbacks of
// CopyItemsTo fits it when both get the same list.
CopyWork CFolderFileOps::CountCopyWork(const std::vector<struct_TreeItem*>& items, int sourceSide) const
{
    CopyWork work;
    FileSystem& fs = m_model.SideFileSystem(sourceSide);
    for (const struct_TreeItem* item : items) {
        const QString path = ItemFullPath(item, sourceSide);
        qint64 count = 1;
        if (isFolder(item)) {
            count = 0;
            work.bytes += fs.FolderSize(path, count, true, false);
        } else {
            plat::FileStat st;
            if (fs.Status(path, st, true) && !st.isDir)
                work.bytes += std::max<qint64>(0, st.size);
        }
        work.itemFiles.push_back(count);
        work.files += count;
    }
    return work;
}

// Copies the items in order under one UndoCommand. Both callbacks receive the item's index, may be
// empty, and end the batch by returning false. A failed item does not stop the others: CopyItemTo
// notes it in errors or sets reread, and the loop goes on. Finish is reached after a stop as well,
// so what was copied until then still belongs to a finished command.
void CFolderFileOps::CopyItemsTo(const std::vector<struct_TreeItem*>& items, int targetSide,
                                 const std::function<bool(size_t)>& beforeItem,
                                 const std::function<bool(size_t)>& afterItem, QString& errors, bool& reread)
{
    const auto held = holdRoots();
    UndoCommand command(m_undo, UNDO_COPY, ViewSide(targetSide));
    for (size_t i = 0; i < items.size(); ++i) {
        if (beforeItem && !beforeItem(i))
            break;   // no row, file or folder, is copied after a stop
        CopyItemTo(items[i], targetSide, command, errors, reread);
        if (afterItem && !afterItem(i))
            break;
    }
    command.Finish();
}

// The disk comes first, and the tree is changed only when the engine returned 0, so a failed copy
// leaves the row as it was. A failed folder also sets reread, since part of it may have arrived.
bool CFolderFileOps::CopyItemTo(struct_TreeItem* item, int targetSide, UndoCommand& command, QString& errors,
                                bool& reread)
{
    const int source = 1 - targetSide;
    bool missing = false;
    const QString targetFolder = GetItemFolderPath(item, targetSide, missing);
    // With an empty folder the target below would become "/" plus the name, an entry at the top of
    // the file system, so the item is refused instead.
    if (targetFolder.isEmpty()) {
        errors += QStringLiteral("- Copying [%1] due to its missing immediate parent, which is considered "
                                 "IMPOSSIBLE.\n")
                      .arg(item->strName);
        return false;
    }
    const QString sourceFolder = item->strPath[source];
    const QString from = ItemFullPath(item, source);
    const QString to = targetFolder + QLatin1Char('/') + item->strName;
    const int err = m_undo.CopyItem(command, item->nItem, targetSide, from, to);
    if (err == 0) {
        // Ancestors go first, so that the item's own path is then taken from a parent already
        // present on the target side.
        MarkAncestorsPresent(item, targetSide);
        UpdateItemAfterCopy(targetSide, item, true);
        return true;
    }
    if (isFolder(item)) {
        // What part of the tree arrived is not known row by row: the rows are read again.
        reread = true;
        if (err == ECANCELED)
            return false;   // stopped by Cancel in the progress window: no failure to report
        errors += QStringLiteral("- Copying [%1/%2/*.*] \n  to [%3/%4/*.*]\n")
                      .arg(sourceFolder, item->strName, targetFolder, item->strName);
    } else {
        errors += QStringLiteral("- Copying [%1/%2]\n  to [%3/%4]\n  Reason: %5\n")
                      .arg(sourceFolder, item->strName, targetFolder, item->strName, FileErrorText(err));
    }
    return false;
}

// Called once something has been created on a side where folders above it may have been absent.
// Each ancestor below the root, except a ".." item, gets the status of a folder on both sides and
// a rewritten row. The item itself is not changed; that is left to the caller.
void CFolderFileOps::MarkAncestorsPresent(struct_TreeItem* item, int side)
{
    const int source = 1 - side;
    std::vector<struct_TreeItem*> absent;
    // For a file in a/b this collects b and then a; the reversed walk below therefore handles a
    // before b.
    for (struct_TreeItem* a = item->pParent; a && a != m_model.m_pRoot; a = a->pParent)
        absent.push_back(a);
    // Outermost first, so that each one's folder is derived from a present parent.
    for (auto it = absent.rbegin(); it != absent.rend(); ++it) {
        struct_TreeItem* ancestor = *it;
        if (ancestor->strName == kDotDot)
            continue;
        // Only an ancestor that was absent takes its path, expanded state and icon anew; one
        // already present keeps its own.
        if (!ItemHasSide(ancestor, side)) {
            bool missing = false;
            ancestor->strPath[side] = GetItemFolderPath(ancestor, side, missing);
            ancestor->bExpanded[side] = ancestor->bExpanded[source];
            ancestor->nImage[side] = ancestor->nImage[source];
        }
        ancestor->nStatus = STATUS_DIR_BOTH;
        ancestor->bHasChildren[side] = true;
        m_rows.RewriteRow(ancestor);
    }
}

// Brings the record in line with a finished copy by taking over the source side's values. An item
// absent on the source was not copied, so it is left alone together with everything below it. A
// folder is updated before its children, because their paths are derived from a parent that must
// be present by then.
void CFolderFileOps::UpdateItemAfterCopy(int side, struct_TreeItem* item, bool recursive)
{
    const int source = 1 - side;
    if (!ItemHasSide(item, source))
        return;
    bool missing = false;
    if (isFolder(item)) {
        item->strPath[side] = GetItemFolderPath(item, side, missing);
        item->nStatus = STATUS_DIR_BOTH;
        item->bHasChildren[side] = item->bHasChildren[source];
        item->bExpanded[side] = item->bExpanded[source];
        item->nImage[side] = item->nImage[source];
    } else {
        item->strPath[side] = GetItemFolderPath(item, side, missing);
        // A version not read on the source side is not read on the copy either: the status pass
        // takes one read version against one skipped for a difference. One put off is read
        // from the copy when it is needed.
        if (ItemVersionSkipped(item, source))
            SkipItemVersion(item, side);
        else if (ItemVersionDeferred(item, source))
            DeferItemVersion(item, side);
        else
            SetItemVersion(item, side, ItemVersion(item, source));
        item->strTime[side] = item->strTime[source];
        item->strSize[side] = item->strSize[source];
        item->nSize[side] = item->nSize[source];
        SetItemLink(item, side, ItemIsLink(item, source));   // a link is copied as a link
        // Both icons are set, not just the target's: the source may have been marked as different
        // or as present on one side only.
        item->nImage[0] = item->nImage[1] = ICON_SAME;
        item->nStatus = STATUS_FILE_SAME;
    }
    m_rows.RewriteRow(item);
    if (recursive) {
        for (struct_TreeItem* child = item->pFirstChild; child; child = child->pNext)
            UpdateItemAfterCopy(side, child, true);
    }
}

// ---- Delete ----------------------------------------------------------------------------------

DeleteCheck CFolderFileOps::CheckDelete(const std::vector<struct_TreeItem*>& selected, int side) const
{
    // The whole selection is searched for ".." before the nesting test starts, so DotDot is the
    // answer when both apply.
    for (const struct_TreeItem* item : selected) {
        if (item->strName == kDotDot)
            return DeleteCheck::DotDot;
    }
    // A selected item inside another selected folder, on a side being deleted.
    for (const struct_TreeItem* folder : selected) {
        if (!isFolder(folder))
            continue;
        // Side 2 means both sides. Otherwise just the side being deleted is tested, and nesting on
        // the other side does not matter.
        for (int s = 0; s < 2; ++s) {
            if ((side != 2 && side != s) || !ItemHasSide(folder, s))
                continue;
            const QString folderPath = ItemFullPath(folder, s);
            for (const struct_TreeItem* other : selected) {
                if (other == folder || !ItemHasSide(other, s))
                    continue;
                // With /R/a and /R/a/b selected the second lies inside the first and the answer is
                // ParentChild; /R/ab next to /R/a passes.
                if (IsSameOrInside(ItemFullPath(other, s), folderPath))
                    return DeleteCheck::ParentChild;
            }
        }
    }
    return DeleteCheck::Ok;
}

// Side 0 looks at the left flag, 1 at the right one and 2 at either, as "side != 1" holds for both
// 0 and 2. The answer comes from the flags in the tree, not from the disk.
bool CFolderFileOps::HasFolderWithEntries(const std::vector<struct_TreeItem*>& selected, int side) const
{
    for (const struct_TreeItem* item : selected) {
        if (isFolder(item) && ((side != 1 && item->bHasChildren[0]) || (side != 0 && item->bHasChildren[1])))
            return true;
    }
    return false;
}

// Keeps the order of the selection, which matters because DeleteItems walks its list from the back
// and needs it in ascending row order. With side 2 nothing is filtered out.
std::vector<struct_TreeItem*> CFolderFileOps::ItemsOnSide(const std::vector<struct_TreeItem*>& selected,
                                                          int side) const
{
    std::vector<struct_TreeItem*> work;
    for (struct_TreeItem* item : selected) {
        if (side == 2 || ItemHasSide(item, side))
            work.push_back(item);
    }
    return work;
}

// Deletes on disk side by side and lets the tree follow only for the sides that succeeded. A
// failure is added to errors and the remaining items are still tried. The list must be in
// ascending row order. first and firstRow describe the first item as it was at the start, and
// firstGone tells that its record has been removed, so the pointer must be checked against it
// before use.
DeleteOutcome CFolderFileOps::DeleteItems(const std::vector<struct_TreeItem*>& items, int side, bool forGood)
{
    const auto held = holdRoots();
    DeleteOutcome outcome;
    if (items.empty())
        return outcome;
    outcome.first = items.front();
    // Read now, because the record may have been removed by the time the loop ends.
    outcome.firstRow = outcome.first->nItem;
    // With undo off (or for good) the command records nothing and the engine deletes at once.
    const bool wasEnabled = m_undo.m_bEnableUndo;
    if (forGood)
        m_undo.m_bEnableUndo = false;
    UndoCommand command(m_undo, UNDO_DELETE, ViewSide(side));
    // The switch is needed only while the command is constructed. Restoring it at once keeps a
    // delete for good from turning undo off for later commands.
    m_undo.m_bEnableUndo = wasEnabled;
    // Last row first: deleting a row leaves the rows above it where they are.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        struct_TreeItem* item = *it;
        bool gone[2] = {false, false};
        for (int s = 0; s < 2; ++s) {
            if ((side != 2 && side != s) || !ItemHasSide(item, s))
                continue;
            const QString path = ItemFullPath(item, s);
            const int err =
                m_undo.DeleteItem(command, item->nItem, s, s == 0 ? path : QString(), s == 1 ? path : QString());
            if (err == 0)
                gone[s] = true;
            else
                outcome.errors += (s == 0 ? QStringLiteral("- Removing LEFT %1/%2\n")
                                          : QStringLiteral("- Removing RIGHT %1/%2\n"))
                                      .arg(item->strPath[s], item->strName);
        }
        // Nothing was deleted, so the row still shows what is on disk.
        if (!gone[0] && !gone[1])
            continue;
        // A side is settled when the item was absent there or has just been deleted. For a pair of
        // which only the left went, gone is {true, false} and the result is false: the row stays
        // for the right side. This must be worked out before the update below, which can remove
        // the record.
        const bool removedWhole = (!ItemHasSide(item, 0) || gone[0]) && (!ItemHasSide(item, 1) || gone[1]);
        outcome.firstGone = outcome.firstGone || (removedWhole && item == outcome.first);
        UpdateItemAfterDelete(item, gone[0] && gone[1] ? 2 : gone[0] ? 0 : 1);
    }
    command.Finish();
    return outcome;
}

// side is the one that was deleted, or 2 for both. left and right tell which side survives:
// deleting the right of a pair passes 1 and makes left true. When neither survives, the record
// goes together with its row; otherwise it stays as a one-sided item. CopyPathsTo also uses this
// for an entry that was moved away.
void CFolderFileOps::UpdateItemAfterDelete(struct_TreeItem* item, int side)
{
    const bool left = ItemHasSide(item, 0) && side == 1;
    const bool right = ItemHasSide(item, 1) && side == 0;
    struct_TreeItem* parent = item->pParent;
    if (!left && !right) {
        if (isFolder(item))
            m_model.RemoveFolderItemAndRows(item, item->nItem);
        else
            m_model.RemoveItemAndRow(item, item->nItem);
        return;
    }
    const int kept = left ? 0 : 1;
    const int removed = 1 - kept;
    if (isFolder(item)) {
        m_model.RemoveSideFromSubtree(item, removed);
        MakeFolderItemOneSided(kept, item);
        item->nImage[removed] = ICON_BLANK_DIR;
    } else {
        MakeTreeItemOneSided(kept, item);
        item->nImage[removed] = ICON_BLANK_FILE;
        item->nImage[kept] = kept == 0 ? ICON_1ST : ICON_2ND;
    }
    // The parent may have lost its last entry on the removed side, and HasFolderWithEntries relies
    // on this flag.
    if (parent)
        m_model.UpdateFolderHasChildren(parent, removed);
    m_rows.RewriteRow(item);
}

// ---- Rename, new folder, touch ---------------------------------------------------------------

RenameOutcome CFolderFileOps::RenameItemSide(struct_TreeItem* item, int row, int side, const QString& newText)
{
    const auto held = holdRoots();
    RenameOutcome outcome;
    outcome.name = newText;
    // Trailing blanks are cut before the comparisons, so "a.txt " typed for a.txt counts as no
    // change and a name of blanks alone counts as empty. Both return with the outcome's kind as it
    // was constructed.
    while (outcome.name.endsWith(QLatin1Char(' ')))
        outcome.name.chop(1);
    // Names differing only in case are different names here: such a rename is a real one.
    if (outcome.name.isEmpty() || outcome.name == item->strName)
        return outcome;
    // Among others this refuses "/", which would turn the new name into a path leading to another
    // folder.
    if (HasIllegalNameCharacter(outcome.name)) {
        outcome.kind = RenameOutcome::IllegalName;
        return outcome;
    }
    outcome.from = ItemFullPath(item, side);
    outcome.to = item->strPath[side] + QLatin1Char('/') + outcome.name;
    {
        // The engine records the rename, and rewrites the older records' paths of a folder, only
        // after the rename has been done.
        UndoCommand command(m_undo, UNDO_RENAME, ViewSide(side), true);
        // The last argument is the replace flag that CopyPathsTo also passes; a rename does not
        // ask for an existing entry to be replaced.
        outcome.err = m_undo.MoveItem(command, row, side, outcome.from, outcome.to, false);
        command.Finish();
    }
    if (outcome.err != 0) {
        outcome.kind = RenameOutcome::Failed;
        return outcome;
    }
    const int other = 1 - side;
    // The other side keeps the old name, so the existing record is made one-sided for it. When the
    // left of a pair a.txt is renamed to b.txt, this record stays as a.txt on the right, and the
    // refresh below brings in b.txt on the left.
    if (ItemHasSide(item, other)) {
        if (isFolder(item)) {
            m_model.RemoveSideFromSubtree(item, side);
            MakeFolderItemOneSided(other, item);
            item->nImage[side] = ICON_BLANK_DIR;
        } else {
            MakeTreeItemOneSided(other, item);
            item->nImage[side] = ICON_BLANK_FILE;
            item->nImage[other] = other == 0 ? ICON_1ST : ICON_2ND;
        }
        m_rows.RewriteRow(item);
    }
    // The entry under its new name becomes a record of its own.
    m_model.SemiRefresh();
    outcome.kind = RenameOutcome::Renamed;
    return outcome;
}

// Takes the first free name of "New Folder", "New Folder (2)", "New Folder (3)" and so on; there
// is no "(1)". path is set before the folder is created, so it holds the attempted path on failure
// too. The result is the engine's error code. The tree is not changed here; ShowNewFolder does
// that.
int CFolderFileOps::CreateNewFolder(const QString& parent, int side, QString& path)
{
    const auto held = holdRoots();
    QString name = QStringLiteral("New Folder");
    FileSystem& fs = m_model.SideFileSystem(side);
    for (int n = 2; fs.Exists(parent + QLatin1Char('/') + name); ++n)
        name = QStringLiteral("New Folder (%1)").arg(n);
    path = parent + QLatin1Char('/') + name;
    UndoCommand command(m_undo, UNDO_DIRCREATE, ViewSide(side));
    const int err = m_undo.CreateFolder(command, side, path);
    command.Finish();
    return err;
}

// Expects the folder to be on disk already and place to come from TargetFolderOf. When the
// parent's entries are in the tree, one record is inserted and the rows are filled again;
// otherwise the parent is read from disk and the new folder comes in with its other entries.
// Either way its row ends up selected, and the list update is closed on both paths.
void CFolderFileOps::ShowNewFolder(struct_TreeItem* place, int side, const QString& path)
{
    CFolderCompareHost& host = m_model.Host();
    struct_TreeItem* root = m_model.m_pRoot;
    const bool atTop = !place || place == root || place->strName == kDotDot;
    struct_TreeItem* parent = atTop ? root : place;
    if (!atTop) {
        MarkAncestorsPresent(place, side);
        // MarkAncestorsPresent stops short of place itself, so place gets its own path and status
        // here.
        if (!ItemHasSide(place, side)) {
            bool missing = false;
            place->strPath[side] = GetItemFolderPath(place, side, missing);
            place->bExpanded[side] = place->bExpanded[1 - side];
            place->nStatus = STATUS_DIR_BOTH;
        }
    }
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    host.BeginListUpdate();
    if (atTop || parent->pFirstChild) {
        // The parent's entries are in the tree: the new folder gets a record of its own there (or
        // joins its twin on the other side), and the rows are laid out again from the tree.
        if (!atTop && !parent->bHasChildren[side]) {
            // This is the parent's first entry on this side, so the side is switched from empty to
            // an open folder.
            parent->bHasChildren[side] = true;
            parent->bExpanded[side] = true;
            parent->nImage[side] = ICON_OPEN;
        }
        struct_TreeItem* item = NewTreeItem();
        item->nType = TREEITEM_FOLDER;
        item->nStatus = side == 0 ? STATUS_DIR_LEFT : STATUS_DIR_RIGHT;
        // Top-level entries have indent 1, and deeper ones have one more than their parent.
        item->nIndent = atTop ? 1 : parent->nIndent + 1;
        item->strPath[side] = folder;
        item->strName = name;
        // The returned pointer must be used from here on: when the new folder joins its twin, the
        // record in the tree is not the one passed in.
        item = InsertTreeItem(item, parent);
        item->nImage[side] = ICON_CLOSE;
        host.FillListFromTree(root->pFirstChild, false);
        // The row number is read after the refill, which lays out the rows anew.
        host.SelectOnlyRow(item->nItem);
    } else {
        // The parent's entries are not in the tree yet. There is no record of the new folder in
        // hand after the read, so its row is found by path.
        parent->bHasChildren[side] = true;
        m_rows.RewriteRow(parent);
        m_model.ReadFolderBothSides(parent, false);
        m_rows.SelectRowOfPath(path, side);
    }
    host.EndListUpdate();
}

void CFolderFileOps::TouchItem(struct_TreeItem* item, int side)
{
    const auto held = holdRoots();
    // One time for both sides, so that a touched pair shows the same time.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const plat::FileTime time = plat::toFileTime(now.tv_sec, now.tv_nsec);
    for (int s = 0; s < 2; ++s) {
        if ((side != 2 && side != s) || !ItemHasSide(item, s))
            continue;
        // Access and modification times (there is no creation time to set); a file that cannot
        // be written is passed over, and the refresh shows what happened.
        m_model.SideFileSystem(s).SetTimes(ItemFullPath(item, s), time, time);
    }
    // Path and side are worked out before the refresh, so the row can be found again without using
    // item afterwards. The left side is preferred when the item has both.
    const QString path = ItemFullPath(item, ItemHasSide(item, 0) ? 0 : 1);
    const int shownSide = ItemHasSide(item, 0) ? 0 : 1;
    CFolderCompareHost& host = m_model.Host();
    host.BeginListUpdate();
    m_model.SemiRefresh();
    m_rows.SelectRowOfPath(path, shownSide);
    host.EndListUpdate();
}

// ---- Paste and drop --------------------------------------------------------------------------

int CFolderFileOps::CopyPathsTo(const QStringList& paths, const QString& targetFolder, int side, bool copy,
                                const std::function<int(PasteClash, const QString&, const QString&)>& askReplace,
                                QStringList& donePaths, bool& allDone)
{
    const auto held = holdRoots();
    // Turns false when an item is refused or fails. Answering No or Cancel to a question leaves it
    // as it is, so it does not say that everything was copied.
    allDone = true;
    QStringList items;
    for (const QString& path : paths) {
        if (!path.isEmpty())
            items.append(path);
    }
    // A paste needs one definite side, so the value 2 for both sides is turned away here as well.
    if (items.isEmpty() || targetFolder.isEmpty() || (side != 0 && side != 1))
        return 0;
    const QString errorTitle = QStringLiteral("Error Copying File or Folder");
    FileSystem& targetFs = m_model.SideFileSystem(side);
    int answer = REPLACE_YES;   // REPLACE_YES_TO_ALL once given: no further question
    int done = 0;
    {
        UndoCommand command(m_undo, copy ? UNDO_COPY : UNDO_RENAME, ViewSide(side));
        for (const QString& source : items) {
            const QString name = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
            QString base, ext;
            SplitNameExtension(name, base, ext);
            // The paths pasted or dropped come from the desktop: the local disk's.
            const bool folder = LocalFileSystem::Instance().Kind(source) == 0;
            // Refuses /a onto /a or into /a/b, but lets it go to /ab. The test in both directions
            // that follows recognizes the same folder even when one of the paths ends in "/".
            if (folder && IsSameOrInside(targetFolder, source)) {
                // A folder copied into itself or below itself would copy its own copy again.
                AppMessageBox(targetFolder == source || IsSameOrInside(source, targetFolder)
                                  ? QStringLiteral("Cannot copy %1: The destination folder is the same as the source "
                                                   "folder")
                                        .arg(base)
                                  : QStringLiteral("Cannot copy %1: The destination folder is a subfolder of the "
                                                   "source folder.")
                                        .arg(base),
                              MB_ICONERROR, 0, errorTitle);
                allDone = false;
                continue;
            }
            const QString existing = targetFolder + QLatin1Char('/') + name;
            QString target = existing;
            bool replace = false;
            if (targetFs.Exists(existing)) {
                if (existing == source) {
                    // Pasted into its own folder: a copy name, without a question.
                    const QString copyName = NextCopyName(
                        base, ext, [&](const QString& n) { return targetFs.Exists(targetFolder + QLatin1Char('/') + n); });
                    // An empty result means that all names were taken. The first copy name carries
                    // no number, so the highest one tried is kMaxCopyNames - 1, which is 99.
                    if (copyName.isEmpty()) {
                        AppMessageBox(QStringLiteral("Cannot copy %1: every copy name up to \"%2 - Copy (%3)\" is "
                                                     "taken.")
                                          .arg(name, base)
                                          .arg(kMaxCopyNames - 1),
                                      MB_ICONERROR, 0, errorTitle);
                        allDone = false;
                        continue;
                    }
                    target = targetFolder + QLatin1Char('/') + copyName;
                } else {
                    // A plain Yes holds for one clash only; after Yes to all the callback is not
                    // asked again in this call.
                    if (answer != REPLACE_YES_TO_ALL) {
                        const PasteClash kind = folder              ? PasteClash::Folder
                                                : items.size() > 1 ? PasteClash::MultiFile
                                                                   : PasteClash::SingleFile;
                        answer = askReplace(kind, source, existing);
                    }
                    // Cancel ends the batch but undoes nothing: the command is still finished for
                    // the items already done.
                    if (answer == REPLACE_CANCEL)
                        break;
                    if (answer == REPLACE_NO)
                        continue;
                    replace = true;
                }
            }
            // The other operations pass the item's row number here; a pasted path has no row at
            // hand, hence -1.
            const int err = copy ? m_undo.CopyItem(command, -1, side, source, target)
                                 : m_undo.MoveItem(command, -1, side, source, target, replace);
            if (err != 0) {
                allDone = false;
                AppMessageBox(folder ? QStringLiteral("Copy failed due to one of the following reasons:\n\t- Sharing "
                                                      "violation\n\t- Not enough memory\n\t- No more disk space")
                                           + QStringLiteral("\n  [%1]").arg(source)
                                     : QStringLiteral("Copy failed...\n  Reason: ") + FileErrorText(err)
                                           + QStringLiteral("\n  [%1]").arg(source),
                              MB_ICONERROR);
                continue;
            }
            ++done;
            // The real target is reported, which may carry a copy name instead of the source's
            // name.
            donePaths.append(target);
            if (!copy) {
                // The moved item's row no longer shows it on the side it came from.
                int foundSide = -1;
                // The source may lie outside both folders shown; then no row is found and the tree
                // needs no change. Otherwise foundSide tells which side of the row has lost its
                // entry.
                const int row = FindTreeItemIndexByPath(source, m_model.m_pRoot, foundSide, -1);
                if (struct_TreeItem* moved = row >= 0 ? m_rows.ItemOfRow(row) : nullptr; moved && foundSide >= 0) {
                    UpdateItemAfterDelete(moved, foundSide);
                    // The next moved item's row is found by its number.
                    m_rows.RenumberRows();
                }
            }
        }
        command.Finish();
    }
    if (done > 0 && allDone)
        m_model.SemiRefresh();
    return done;
}
