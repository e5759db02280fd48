// The folder view's file operations on selected rows: Copy to Right / Copy to Left and Delete.
// Every change on the disk goes through the undo engine (m_undo), which records it and sets aside
// what it destroys; the tree and the rows are brought up to date item by item afterwards.
#include "zandrel/ZandrelView.h"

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

#include <QtCore/QItemSelectionModel>

#include <algorithm>
#include <cstring>
#include <memory>

using foldercompare::kDotDot;

namespace {

/// Above these a copy shows a progress window with Cancel; below, the wait cursor.
constexpr qint64 kProgressFiles = 100;
constexpr qint64 kProgressBytes = 30000000;

const QString kFailedHeader = QStringLiteral("The following operation(s) failed:\n");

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
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CZandrelView::rewriteRow(struct_TreeItem* item)
{
    const std::vector<struct_TreeItem*> items = RowItems();
    if (item->nItem >= 0 && item->nItem < static_cast<int>(items.size()) && items[item->nItem] == item)
        RewriteRowCells(item->nItem, item);
}

QString CZandrelView::GetItemFolderPath(const struct_TreeItem* item, int side, bool& missing) const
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
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/') + names.join(QLatin1Char('/'));
}

bool CZandrelView::IsCopyToEnabled(int sourceSide) const
{
    const int target = 1 - sourceSide;
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return false;
    const std::vector<struct_TreeItem*> items = RowItems();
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
        ancestor->nStatus = STATUS_DIR_BOTH;
        ancestor->bHasChildren[side] = true;
        rewriteRow(ancestor);
    }
}

void CZandrelView::UpdateItemAfterCopy(int side, struct_TreeItem* item, bool recursive)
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
        // takes one read version against one skipped for a difference.
        if (item->bVersionSkipped[source])
            SkipItemVersion(item, side);
        else
            SetItemVersion(item, side, ItemVersion(item, source));
        item->strTime[side] = item->strTime[source];
        item->strSize[side] = item->strSize[source];
        item->nSize[side] = item->nSize[source];
        item->nImage[0] = item->nImage[1] = ICON_SAME;
        item->nStatus = STATUS_FILE_SAME;
    }
    rewriteRow(item);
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
    if (!IsCopyToEnabled(source))
        return;
    const std::vector<int> rows = SelectedRows();
    std::vector<struct_TreeItem*> items;
    for (const int row : rows)
        items.push_back(RowItems().at(row));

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
            bytes += std::max<qint64>(0, GetFileSize64(path));
            ++files;
        }
    }

    StopTimers();
    SetPathBarsRedraw(false);
    BeginListUpdate();
    std::unique_ptr<CProgressWnd> progress;
    if (files > kProgressFiles || bytes > kProgressBytes) {
        progress = std::make_unique<CProgressWnd>(this, QStringLiteral("Zandrel"), true, true);
        progress->Begin(static_cast<qint64>(items.size()), QStringLiteral("Copying the selected files.\n"));
        g_pProgressWnd = progress.get();
    } else {
        BeginWaitCursor();
    }

    QString errors;
    bool reread = false;
    {
        UndoCommand command(m_undo, UNDO_COPY, ViewSide(targetSide));
        for (struct_TreeItem* item : items) {
            if (progress) {
                progress->StepIt(item->strName);
                progress->PumpMessages();
                if (progress->IsCancelled())
                    break;   // no row, file or folder, is copied after Cancel
            }
            copyItemTo(item, targetSide, command, errors, reread);
        }
        command.Finish();
    }

    if (progress) {
        g_pProgressWnd = nullptr;
        progress.reset();
    } else {
        EndWaitCursor();
    }
    if (reread)
        m_model.SemiRefresh();
    EndListUpdate();
    SetPathBarsRedraw(true);
    RestartTimers();
    if (!errors.isEmpty())
        AppMessageBox(kFailedHeader + errors, MB_ICONERROR);
}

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
            if ((side != 2 && side != s) || !ItemHasSide(folder, s))
                continue;
            const QString folderPath = ItemFullPath(folder, s);
            for (const struct_TreeItem* other : selected) {
                if (other == folder || !ItemHasSide(other, s))
                    continue;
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
        m_undo.m_bEnableUndo = wasEnabled;
        // Last row first: deleting a row leaves the rows above it where they are.
        for (auto it = work.rbegin(); it != work.rend(); ++it) {
            struct_TreeItem* item = *it;
            bool gone[2] = {false, false};
            for (int s = 0; s < 2; ++s) {
                if ((side != 2 && side != s) || !ItemHasSide(item, s))
                    continue;
                const QString path = ItemFullPath(item, s);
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
            const bool left = ItemHasSide(item, 0) && !gone[0];
            const bool right = ItemHasSide(item, 1) && !gone[1];
            struct_TreeItem* parent = item->pParent;
            if (!left && !right) {
                if (isFolder(item))
                    m_model.RemoveFolderItemAndRows(item, item->nItem);
                else
                    m_model.RemoveItemAndRow(item, item->nItem);
                continue;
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
