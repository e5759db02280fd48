// The folder view's file operations on selected rows: Copy to Right / Copy to Left and Delete.
// Every change on the disk goes through the undo engine (m_undo), which records it and sets aside
// what it destroys; the tree and the rows are brought up to date item by item afterwards.
#include "zandrel/ZandrelView.h"

#include "zandrel/CopyConfirmDlg.h"
#include "zandrel/FileOpsRules.h"
#include "zandrel/FolderListModel.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/feedback/ProgressSink.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/ui/ProgressWnd.h"
#include "platform/PathEncoding.h"

#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QLineEdit>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory>

using foldercompare::kDotDot;

namespace {

/// Above these a copy shows a progress window with Cancel; below, the wait cursor.
constexpr qint64 kProgressFiles = 100;
// Passing either limit is enough: 101 tiny files or a single file of 30000001 bytes bring up the
// window, while exactly 100 files with exactly 30000000 bytes do not.
constexpr qint64 kProgressBytes = 30000000;

const QString kFailedHeader = QStringLiteral("The following operation(s) failed:\n");

// err is an errno value, the form in which the undo engine's calls report a failure, with 0 for
// success.
QString reasonText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool isFolder(const struct_TreeItem* item)
{
    return item->nType == TREEITEM_FOLDER;
}

} // namespace

std::vector<int> CZandrelView::SelectedRows() const
{
    std::vector<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model gives no promise of row order. Callers rely on ascending rows: front()
    // is taken as the topmost row, and deletion walks the list backwards.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CZandrelView::rewriteRow(struct_TreeItem* item)
{
    // The item's stored row number is trusted only if that row really holds this item. So callers
    // may pass an item that is not shown at the moment; nothing is drawn for it.
    const std::vector<struct_TreeItem*> items = RowItems();
    if (item->nItem >= 0 && item->nItem < static_cast<int>(items.size()) && items[item->nItem] == item)
        RewriteRowCells(item->nItem, item);
}

QString CZandrelView::GetItemFolderPath(const struct_TreeItem* item, int side, bool& missing) const
{
    // Yields the folder that holds the item on the given side, without the item's own name.
    // missing tells whether that folder was recorded (false) or had to be derived from the
    // ancestors (true); a derived folder need not exist on the disk.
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
    // Example: f.txt lies in a/b, and on this side a is /R/a but b is absent. The climb collects
    // "b" and stops at a, so the base is /R/a and the result /R/a/b. prepend keeps the names in
    // outer-to-inner order.
    const struct_TreeItem* ancestor = parent;
    while (ancestor && ancestor != root && !ItemHasSide(ancestor, side)) {
        names.prepend(ancestor->strName);
        ancestor = ancestor->pParent;
    }
    QString base;
    if (ancestor && ancestor != root) {
        base = ItemFullPath(ancestor, side);
    } else {
        // No ancestor exists on this side, so the base must be the side's root folder: taken from
        // the first top-level item present there, or else from the frame's root folders. ".." rows
        // are passed over.
        for (const struct_TreeItem* top = root->pFirstChild; top && base.isEmpty(); top = top->pNext) {
            if (top->strName != kDotDot && ItemHasSide(top, side))
                base = top->strPath[side];
        }
        if (base.isEmpty() && m_pFrame)
            base = m_pFrame->GetRootFolders().m_strFiles[side];
    }
    if (base.isEmpty())
        return {};
    if (names.isEmpty())
        return base;
    // A base of "/" becomes empty here, so that the join gives "/sub" and not "//sub".
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + names.join(QLatin1Char('/'));
}

bool CZandrelView::IsCopyToEnabled(int sourceSide) const
{
    // Sides are 0 for left and 1 for right, so 1 - side is the opposite one throughout these
    // methods.
    const int target = 1 - sourceSide;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return false;
    const std::vector<struct_TreeItem*> items = RowItems();
    // One selected row that is ".." or absent on the source side disables the copy for the whole
    // selection.
    for (const int row : rows) {
        const struct_TreeItem* item = items.at(row);
        if (item->strName == kDotDot || !ItemHasSide(item, sourceSide))
            return false;
    }
    if (items.empty())
        return false;
    // The target side shows a folder: its root is set.
    if (!m_pFrame || m_pFrame->GetRootFolders().m_strFiles[target].isEmpty())
        return false;
    // If both sides resolve to the same folder, the copy would write files onto themselves. The
    // first selected row stands for the others in this test.
    const struct_TreeItem* first = items.at(rows.front());
    bool missing = false;
    return GetItemFolderPath(first, sourceSide, missing) != GetItemFolderPath(first, target, missing);
}

void CZandrelView::markAncestorsPresent(struct_TreeItem* item, int side)
{
    const int source = 1 - side;
    std::vector<struct_TreeItem*> absent;
    for (struct_TreeItem* a = item->pParent; a && a != m_model.m_pRoot; a = a->pParent)
        absent.push_back(a);
    // Outermost first, so that each one's folder is derived from a present parent.
    for (auto it = absent.rbegin(); it != absent.rend(); ++it) {
        struct_TreeItem* ancestor = *it;
        if (ancestor->strName == kDotDot)
            continue;
        if (!ItemHasSide(ancestor, side)) {
            bool missing = false;
            ancestor->strPath[side] = GetItemFolderPath(ancestor, side, missing);
            ancestor->bExpanded[side] = ancestor->bExpanded[source];
            ancestor->nImage[side] = ancestor->nImage[source];
        }
        // Status and child flag are set even for an ancestor that was already on this side,
        // because a new entry has just arrived below it.
        ancestor->nStatus = STATUS_DIR_BOTH;
        ancestor->bHasChildren[side] = true;
        rewriteRow(ancestor);
    }
}

void CZandrelView::UpdateItemAfterCopy(int side, struct_TreeItem* item, bool recursive)
{
    const int source = 1 - side;
    // An item that exists on the target only was not touched by the copy, so it keeps its state,
    // and the recursion does not go below it.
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
        // A file that was already on this side keeps its recorded folder; only a new one gets a
        // derived folder.
        item->strPath[side] = GetItemFolderPath(item, side, missing);
        // A version not read on the source side is not read on the copy either: the status pass
        // takes one read version against one skipped for a difference.
        if (item->bVersionSkipped[source])
            SkipItemVersion(item, side);
        else
            SetItemVersion(item, side, ItemVersion(item, source));
        // The copy's values are carried over from the source side's record instead of being read
        // from the disk again.
        item->strTime[side] = item->strTime[source];
        item->strSize[side] = item->strSize[source];
        item->nSize[side] = item->nSize[source];
        item->nImage[0] = item->nImage[1] = ICON_SAME;
        item->nStatus = STATUS_FILE_SAME;
    }
    rewriteRow(item);
    // The item is brought up to date before its children, since each child's folder on this side
    // is derived from its parent.
    if (recursive) {
        for (struct_TreeItem* child = item->pFirstChild; child; child = child->pNext)
            UpdateItemAfterCopy(side, child, true);
    }
}

bool CZandrelView::copyItemTo(struct_TreeItem* item, int targetSide, UndoCommand& command, QString& errors,
                              bool& reread)
{
    const int source = 1 - targetSide;
    bool missing = false;
    // The folder is worked out before the engine runs, while the item may still be absent on the
    // target side. An empty answer means no base was found, and nothing is copied.
    const QString targetFolder = GetItemFolderPath(item, targetSide, missing);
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
        // The ancestors come first: UpdateItemAfterCopy derives the item's folder from its parent,
        // which must by then be recorded on the target side.
        markAncestorsPresent(item, targetSide);
        UpdateItemAfterCopy(targetSide, item, true);
        return true;
    }
    if (isFolder(item)) {
        errors += QStringLiteral("- Copying [%1/%2/*.*] \n  to [%3/%4/*.*]\n")
                      .arg(sourceFolder, item->strName, targetFolder, item->strName);
        // What part of the tree arrived is not known row by row: the rows are read again.
        reread = true;
    } else {
        errors += QStringLiteral("- Copying [%1/%2]\n  to [%3/%4]\n  Reason: %5\n")
                      .arg(sourceFolder, item->strName, targetFolder, item->strName, reasonText(err));
    }
    return false;
}

void CZandrelView::CopySelectedItemsTo(int targetSide)
{
    const int source = 1 - targetSide;
    // The condition is tested again here, so a call with nothing selected, or with a selection
    // that cannot be copied, ends without effect.
    if (!IsCopyToEnabled(source))
        return;
    const std::vector<int> rows = SelectedRows();
    // Rows are turned into items once, before anything changes; the loops below go through the
    // items and not the selection.
    std::vector<struct_TreeItem*> items;
    for (const int row : rows)
        items.push_back(RowItems().at(row));

    // The question comes at the first folder present on both sides, and one Yes covers the whole
    // selection. Selected files that exist on both sides raise no question here.
    for (struct_TreeItem* item : items) {
        if (isFolder(item) && item->nStatus == STATUS_DIR_BOTH) {
            const QString text = (targetSide == 1 ? QStringLiteral("You are about to overwrite the existing folder "
                                                                   "from Left to Right.")
                                                  : QStringLiteral("You are about to overwrite the existing folder "
                                                                   "from Right to Left."))
                                 + QLatin1Char('\n')
                                 + QStringLiteral("Are you sure you want to delete the selected item(s) including "
                                                  "the folder?");
            if (AppMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES)
                return;
            break;
        }
    }

    qint64 files = 0;
    qint64 bytes = 0;
    for (struct_TreeItem* item : items) {
        const QString path = ItemFullPath(item, source);
        if (isFolder(item)) {
            qint64 count = 0;
            bytes += GetFolderSize(path, count, true, false);
            files += count;
        } else {
            // A negative size counts as 0, so it cannot pull the total below the limit that
            // decides on the progress window.
            bytes += std::max<qint64>(0, GetFileSize64(path));
            ++files;
        }
    }

    // The progress window lets events be handled in the middle of the copy, so the timers are
    // stopped first. Timers, path bars and list updates are restored in reverse order below; a new
    // early return between the two places would leave them off.
    StopTimers();
    SetPathBarsRedraw(false);
    BeginListUpdate();
    std::unique_ptr<CProgressWnd> progress;
    if (files > kProgressFiles || bytes > kProgressBytes) {
        progress = std::make_unique<CProgressWnd>(this, QStringLiteral("Zandrel"), true, true);
        // The range is the number of selected items, because the loop steps once per item: a
        // folder of 5000 files is a single step.
        progress->Begin(static_cast<qint64>(items.size()), QStringLiteral("Copying the selected files.\n"));
        g_pProgressWnd = progress.get();
    } else {
        BeginWaitCursor();
    }

    QString errors;
    bool reread = false;
    {
        // One command spans the whole selection. Its block ends before the rows are read again,
        // and Finish also runs after Cancel, so the items copied until then belong to the command.
        UndoCommand command(m_undo, UNDO_COPY, ViewSide(targetSide));
        for (struct_TreeItem* item : items) {
            if (progress) {
                progress->StepIt(item->strName);
                progress->PumpMessages();
                if (progress->IsCancelled())
                    break;   // no row, file or folder, is copied after Cancel
            }
            // The result is not needed: a failure adds its text to errors, and the loop goes on
            // with the next item.
            copyItemTo(item, targetSide, command, errors, reread);
        }
        command.Finish();
    }

    if (progress) {
        // The global pointer is cleared before the window is destroyed, so that it never points to
        // a dead window.
        g_pProgressWnd = nullptr;
        progress.reset();
    } else {
        EndWaitCursor();
    }
    // The rows are read again while the list update is still open. The error box comes last, when
    // timers and drawing are back, because it waits for the user.
    if (reread)
        m_model.SemiRefresh();
    EndListUpdate();
    SetPathBarsRedraw(true);
    RestartTimers();
    if (!errors.isEmpty())
        AppMessageBox(kFailedHeader + errors, MB_ICONERROR);
}

// side is 0 for left, 1 for right and 2 for both. All refusals and questions come before the first
// deletion, so a return up to that point leaves disk and rows as they were.
void CZandrelView::DeleteSelectedItems(int side, bool forGood)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    std::vector<struct_TreeItem*> selected;
    for (const int row : rows)
        selected.push_back(RowItems().at(row));
    for (const struct_TreeItem* item : selected) {
        if (item->strName == kDotDot) {
            AppMessageBox(QStringLiteral("Deleting \"..\" isn't allowed."), MB_ICONERROR);
            return;
        }
    }
    // A selected item inside another selected folder, on a side being deleted.
    for (const struct_TreeItem* folder : selected) {
        if (!isFolder(folder))
            continue;
        for (int s = 0; s < 2; ++s) {
            // This test recurs below: side s takes part if it was asked for, directly or through
            // 2, and the item exists there.
            if ((side != 2 && side != s) || !ItemHasSide(folder, s))
                continue;
            const QString folderPath = ItemFullPath(folder, s);
            for (const struct_TreeItem* other : selected) {
                if (other == folder || !ItemHasSide(other, s))
                    continue;
                // With /L/a and /L/a/f.txt both selected, deleting the folder takes the file with
                // it, and the file's own entry in the list would have nothing left to delete.
                if (IsSameOrInside(ItemFullPath(other, s), folderPath)) {
                    AppMessageBox(QStringLiteral("You cannot delete the items with parent-child relation.\n"
                                                 "Please try again."),
                                  MB_ICONERROR);
                    return;
                }
            }
        }
    }
    if (forGood) {
        for (const struct_TreeItem* item : selected) {
            // side != 1 means the left is being deleted (0 or 2), side != 0 the right (1 or 2). An
            // empty folder needs no question, and one Yes covers all the folders.
            if (isFolder(item) && ((side != 1 && item->bHasChildren[0]) || (side != 0 && item->bHasChildren[1]))) {
                if (AppMessageBox(QStringLiteral("At least one item is a folder.\nAre you sure you want to delete "
                                                 "the selected item(s) including the folder?"),
                                  MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return;
                break;
            }
        }
    }

    std::vector<struct_TreeItem*> work;
    for (struct_TreeItem* item : selected) {
        // Items absent on the chosen side are dropped silently; for both sides every item stays,
        // and the loop below skips whichever side it lacks.
        if (side == 2 || ItemHasSide(item, side))
            work.push_back(item);
    }
    if (work.empty())
        return;

    BeginWaitCursor();
    BeginListUpdate();
    QString errors;
    {
        // With undo off (or for good) the command records nothing and the engine deletes at once.
        const bool wasEnabled = m_undo.m_bEnableUndo;
        if (forGood)
            m_undo.m_bEnableUndo = false;
        UndoCommand command(m_undo, UNDO_DELETE, ViewSide(side));
        // The flag is lowered for the construction of the command only and put back at once, so
        // later commands find the former setting.
        m_undo.m_bEnableUndo = wasEnabled;
        // Last row first: deleting a row leaves the rows above it where they are.
        for (auto it = work.rbegin(); it != work.rend(); ++it) {
            struct_TreeItem* item = *it;
            // The sides are deleted one by one and may end differently, so success is noted for
            // each.
            bool gone[2] = {false, false};
            for (int s = 0; s < 2; ++s) {
                if ((side != 2 && side != s) || !ItemHasSide(item, s))
                    continue;
                const QString path = ItemFullPath(item, s);
                // The path goes into the parameter of its own side, and the other side's parameter
                // stays empty.
                const int err = m_undo.DeleteItem(command, item->nItem, s, s == 0 ? path : QString(),
                                                  s == 1 ? path : QString());
                if (err == 0)
                    gone[s] = true;
                else
                    errors += (s == 0 ? QStringLiteral("- Removing LEFT %1/%2\n")
                                      : QStringLiteral("- Removing RIGHT %1/%2\n"))
                                  .arg(item->strPath[s], item->strName);
            }
            if (!gone[0] && !gone[1])
                continue;
            // What remains is what was there and was not deleted. Example: a file on both sides,
            // both to go, the left deleted and the right refused: left is false, right is true, so
            // kept is 1 and removed is 0.
            const bool left = ItemHasSide(item, 0) && !gone[0];
            const bool right = ItemHasSide(item, 1) && !gone[1];
            struct_TreeItem* parent = item->pParent;
            // Nothing remains on either side, so the row goes away with the item, and the loop
            // moves on without rewriting it.
            if (!left && !right) {
                if (isFolder(item))
                    m_model.RemoveFolderItemAndRows(item, item->nItem);
                else
                    m_model.RemoveItemAndRow(item, item->nItem);
                continue;
            }
            // Exactly one side remains here: none was handled above, and both would mean that
            // nothing was deleted.
            const int kept = left ? 0 : 1;
            const int removed = 1 - kept;
            if (isFolder(item)) {
                // The items below lose the side as well; otherwise they would still claim a place
                // in a folder that is gone.
                m_model.RemoveSideFromSubtree(item, removed);
                MakeFolderItemOneSided(kept, item);
                item->nImage[removed] = ICON_BLANK_DIR;
            } else {
                MakeTreeItemOneSided(kept, item);
                item->nImage[removed] = ICON_BLANK_FILE;
                item->nImage[kept] = kept == 0 ? ICON_1ST : ICON_2ND;
            }
            // The parent may just have lost its last entry on the removed side, so its child flag
            // there is worked out again.
            if (parent)
                m_model.UpdateFolderHasChildren(parent, removed);
            rewriteRow(item);
        }
        command.Finish();
    }
    EndListUpdate();
    EndWaitCursor();
    if (!errors.isEmpty())
        AppMessageBox(QStringLiteral("The following operation(s) failed:\n") + errors, MB_ICONERROR);
}

bool CZandrelView::selectRowOfPath(const QString& path, int side)
{
    // The rows are searched from the top and compared exactly, capitals included. A path that is
    // not shown leaves the selection alone and gives false.
    const std::vector<struct_TreeItem*> items = RowItems();
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        if (ItemHasSide(items[row], side) && ItemFullPath(items[row], side) == path) {
            SelectOnlyRow(row);
            return true;
        }
    }
    return false;
}

bool CZandrelView::RenameItemSide(int row, int side, const QString& newText)
{
    const std::vector<struct_TreeItem*> items = RowItems();
    if (row < 0 || row >= static_cast<int>(items.size()) || (side != 0 && side != 1))
        return false;
    struct_TreeItem* item = items[row];
    if (!ItemHasSide(item, side) || item->strName == kDotDot)
        return false;
    QString name = newText;
    // Spaces at the end are cut before the comparison, so "a.txt " for a.txt counts as no change,
    // and a name of spaces alone counts as empty.
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    // Names differing only in case are different names here: such a rename is a real one.
    if (name.isEmpty() || name == item->strName)
        return false;
    if (HasIllegalNameCharacter(name)) {
        AppMessageBox(QStringLiteral("ERROR:\n\nFilename (%1) contains at least one of the illegal characters; "
                                     "\\/:*?\"<>|")
                          .arg(name),
                      MB_ICONERROR);
        return false;
    }
    const QString from = ItemFullPath(item, side);
    // The new path stays in the item's own folder, so this changes a name and never moves the
    // entry elsewhere.
    const QString to = item->strPath[side] + QLatin1Char('/') + name;
    int err = 0;
    {
        // The engine records the rename, and rewrites the older records' paths of a folder, only
        // after the rename has been done.
        UndoCommand command(m_undo, UNDO_RENAME, ViewSide(side), true);
        // The final false withholds leave to replace; CopyFilesDirsTo passes true in that place
        // once the user has agreed.
        err = m_undo.MoveItem(command, row, side, from, to, false);
        command.Finish();
    }
    if (err != 0) {
        AppMessageBox(QStringLiteral("Renaming from [%1] to [%2] failed.").arg(from, to) + QLatin1Char('\n')
                          + reasonText(err),
                      MB_OK);
        return false;
    }
    const int other = 1 - side;
    // The two sides no longer share a name, so the old record keeps only the other side. Example:
    // a.txt on both sides, the left renamed to b.txt: the row a.txt becomes right only, and the
    // refresh below adds b.txt.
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
        rewriteRow(item);
    }
    // The entry under its new name becomes a record of its own.
    m_model.SemiRefresh();
    // The refresh may have moved the rows, so the entry is found again by its path and not by row.
    selectRowOfPath(to, side);
    return true;
}

void CZandrelView::BeginRename(int row, int side)
{
    const std::vector<struct_TreeItem*> items = RowItems();
    if (row < 0 || row >= static_cast<int>(items.size()) || !ItemHasSide(items[row], side)
        || items[row]->strName == kDotDot)
        return;
    // At most one name editor exists; a former one is removed first, and deleting a null pointer
    // does nothing.
    delete m_editName;
    m_nEditRow = row;
    m_nEditColumn = side;
    m_editName = new QLineEdit(items[row]->strName, viewport());
    const QRect rowRect = visualRect(model()->index(row, 0));
    const int half = g_nHalfWidth > 0 ? g_nHalfWidth : viewport()->width() / 2;
    // With half at 400, side 1 and indent 2, the editor starts at 400 + 32 + 18 = 450 and is 200
    // wide. A negative indent counts as 0.
    m_editName->setGeometry(side * half + std::max(items[row]->nIndent, 0) * 16 + 18, rowRect.y(), half / 2, rowRect.height());
    m_editName->selectAll();
    m_editName->show();
    m_editName->setFocus();
    QLineEdit* edit = m_editName;
    // Enter renames; Esc and losing the focus end the edit without a change.
    connect(edit, &QLineEdit::returnPressed, this, [this, edit] {
        // Everything is read out and the members cleared before the rename. QLineEdit emits
        // editingFinished after returnPressed, and an error box can take the focus; with
        // m_editName null, the other handler then does nothing. deleteLater is used because the
        // editor is still in the middle of its own signal.
        const int editRow = m_nEditRow;
        const int editSide = m_nEditColumn;
        const QString text = edit->text();
        m_nEditRow = -1;
        m_nEditColumn = 0;
        m_editName = nullptr;
        edit->deleteLater();
        RenameItemSide(editRow, editSide, text);
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
        // Enter has already dealt with this editor, or a newer one has taken its place; the
        // members must not be cleared again.
        if (m_editName != edit)
            return;
        m_nEditRow = -1;
        m_nEditColumn = 0;
        m_editName = nullptr;
        edit->deleteLater();
    });
}

QString CZandrelView::targetFolderOfSelection(int side, struct_TreeItem** place)
{
    // The answer needs exactly one selected row. Otherwise it is empty and *place is not written,
    // so the caller must have initialised it.
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return {};
    struct_TreeItem* item = RowItems().at(rows.front());
    if (item->strName == kDotDot) {
        *place = item;
        return item->strPath[side];
    }
    // A file stands for the folder it lies in; a folder stands for itself.
    if (!isFolder(item))
        item = item->pParent;
    *place = item;
    // At the top level there is no folder item to ask, so the first top-level item supplies the
    // side's folder. *place may then be the root or null, which the caller has to allow for.
    if (!item || item == m_model.m_pRoot) {
        bool missing = false;
        struct_TreeItem* first = m_model.m_pRoot->pFirstChild;
        return first ? GetItemFolderPath(first, side, missing) : QString();
    }
    if (ItemHasSide(item, side))
        return ItemFullPath(item, side);
    bool missing = false;
    // The folder is absent on this side; the path it would have there is returned, although
    // nothing may exist at it yet.
    const QString folder = GetItemFolderPath(item, side, missing);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + item->strName;
}

QString CZandrelView::CreateNewFolder(int side)
{
    struct_TreeItem* place = nullptr;
    const QString parent = targetFolderOfSelection(side, &place);
    if (parent.isEmpty())
        return {};
    QString name = QStringLiteral("New Folder");
    // The tries run "New Folder", "New Folder (2)", "New Folder (3)" and so on until a name is
    // free in the parent.
    for (int n = 2; PathExists(parent + QLatin1Char('/') + name); ++n)
        name = QStringLiteral("New Folder (%1)").arg(n);
    const QString path = parent + QLatin1Char('/') + name;
    int err = 0;
    {
        UndoCommand command(m_undo, UNDO_DIRCREATE, ViewSide(side));
        err = m_undo.CreateFolder(command, side, path);
        command.Finish();
    }
    if (err != 0) {
        AppMessageBox(QStringLiteral("Creating the folder [%1] failed.\n").arg(path) + reasonText(err),
                      MB_ICONERROR);
        return {};
    }
    // The parent's entries are read again, so that the new folder shows in its place, open.
    if (place && place != m_model.m_pRoot && place->strName != kDotDot && isFolder(place)) {
        markAncestorsPresent(place, side);
        // markAncestorsPresent handles only the items above place, so place itself is recorded
        // here, after them, because its folder is derived from theirs.
        if (!ItemHasSide(place, side)) {
            bool missing = false;
            place->strPath[side] = GetItemFolderPath(place, side, missing);
            place->nStatus = STATUS_DIR_BOTH;
        }
        place->bHasChildren[side] = true;
        // A folder that is open on either side is not read here; the refresh below follows in both
        // cases.
        if (!place->bExpanded[0] && !place->bExpanded[1])
            m_model.ReadFolderBothSides(place, false);
    }
    m_model.SemiRefresh();
    selectRowOfPath(path, side);
    return path;
}

void CZandrelView::TouchSelectedItems(int side)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    struct_TreeItem* item = RowItems().at(rows.front());
    if (isFolder(item))
        return;
    // One time for both sides, so that a touched pair shows the same time.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The first entry is the access time, which UTIME_OMIT leaves as it is; the second is the
    // modification time, set to now.
    const struct timespec times[2] = {{0, UTIME_OMIT}, now};
    for (int s = 0; s < 2; ++s) {
        if ((side != 2 && side != s) || !ItemHasSide(item, s))
            continue;
        // Only the modification time exists to be set; a file that cannot be written is passed
        // over, and the refresh shows what happened.
        ::utimensat(AT_FDCWD, plat::encodePath(ItemFullPath(item, s)).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    const QString path = ItemFullPath(item, ItemHasSide(item, 0) ? 0 : 1);
    m_model.SemiRefresh();
    selectRowOfPath(path, ItemHasSide(item, 0) ? 0 : 1);
}

int CZandrelView::CopyFilesDirsTo(const QStringList& paths, const QString& targetFolder, int side, bool copy)
{
    // Empty paths are dropped first, so they neither count towards the result nor make a single
    // file look like several in the dialog below.
    QStringList items;
    for (const QString& path : paths) {
        if (!path.isEmpty())
            items.append(path);
    }
    if (items.isEmpty() || targetFolder.isEmpty() || (side != 0 && side != 1))
        return 0;
    const QString errorTitle = QStringLiteral("Error Copying File or Folder");
    BeginWaitCursor();
    // The answer lives across the loop: "yes to all" silences later questions, while a plain yes
    // or no holds for one item and the next conflict asks again.
    int answer = REPLACE_YES;   // REPLACE_YES_TO_ALL once given: no further question
    int done = 0;
    bool allDone = true;
    QStringList donePaths;
    {
        UndoCommand command(m_undo, copy ? UNDO_COPY : UNDO_RENAME, ViewSide(side));
        for (const QString& source : items) {
            // Without a slash lastIndexOf gives -1, so the text is taken from 0, which is the
            // whole of it.
            const QString name = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
            QString base, ext;
            SplitNameExtension(name, base, ext);
            // A symbolic link to a folder is treated like a file, so the test for copying a folder
            // into itself does not apply to it.
            const bool folder = QFileInfo(source).isDir() && !QFileInfo(source).isSymLink();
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
            if (PathExists(existing)) {
                if (existing == source) {
                    // Pasted into its own folder: a copy name, without a question.
                    const QString copyName = NextCopyName(
                        base, ext, [&](const QString& n) { return PathExists(targetFolder + QLatin1Char('/') + n); });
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
                    if (answer != REPLACE_YES_TO_ALL) {
                        const CCopyReplaceDlg::Kind kind = folder                ? CCopyReplaceDlg::Folder
                                                           : items.size() > 1 ? CCopyReplaceDlg::MultiFile
                                                                              : CCopyReplaceDlg::SingleFile;
                        CCopyReplaceDlg dialog(kind, source, existing, this);
                        answer = dialog.DoModal();
                    }
                    // Cancel ends the loop but not the method: Finish still runs, and what was
                    // done stays. Neither Cancel nor No clears allDone, so the items already done
                    // are still refreshed and selected.
                    if (answer == REPLACE_CANCEL)
                        break;
                    if (answer == REPLACE_NO)
                        continue;
                    replace = true;
                }
            }
            // The -1 stands where the other methods pass a row: these sources come from paths and
            // belong to no row. The consent to replace goes to MoveItem only.
            const int err = copy ? m_undo.CopyItem(command, -1, side, source, target)
                                 : m_undo.MoveItem(command, -1, side, source, target, replace);
            if (err != 0) {
                allDone = false;
                AppMessageBox(folder ? QStringLiteral("Copy failed due to one of the following reasons:\n\t- Sharing "
                                                      "violation\n\t- Not enough memory\n\t- No more disk space")
                                           + QStringLiteral("\n  [%1]").arg(source)
                                     : QStringLiteral("Copy failed...\n  Reason: ") + reasonText(err)
                                           + QStringLiteral("\n  [%1]").arg(source),
                              MB_ICONERROR);
                continue;
            }
            ++done;
            donePaths.append(target);
        }
        command.Finish();
    }
    if (done > 0 && allDone) {
        m_model.SemiRefresh();
        for (const QString& path : donePaths)
            selectRowOfPath(path, side);
    }
    EndWaitCursor();
    return done;
}
