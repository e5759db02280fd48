// The view's undo commands: thin callers of the undo engine (m_undo) that add what only the
// view knows: the wait cursor, the refresh of the rows and the selection of the items an undo or
// redo brought back, the boxes, the progress of a reported clean-up and the stored switch.
#include "zandrel/view/ZandrelView.h"

#include "Common/registry/AppProfile.h"
#include "zandrel/ops/FileOpsRules.h"
#include "zandrel/view/UndoHistoryDlg.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/undo/UndoStrings.h"
#include "zandrel/undo/UndoTexts.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/ui/ProgressWnd.h"
#include "platform/Paths.h"

#include <QtCore/QItemSelectionModel>

namespace {

// The paths of an item of a record that may name a listed item now (never a backup).
QStringList listedPathsOf(const struct_UndoRecord* item)
{
    QStringList paths;
    for (const QString& path : {item->strPath[0], item->strPath[1], item->strBackup[0], item->strBackup[1]}) {
        if (!path.isEmpty() && !IsUndoBackupFileName(UndoNameOf(path)) && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

} // namespace

void CZandrelView::OnEditUndo()
{
    if (!CanUndo())
        return;
    BeginWaitCursor();
    UndoListRecord(m_pUndoList->nUndoNo);
    EndWaitCursor();
}

bool CZandrelView::UndoListRecord(int number)
{
    if (!m_undo.UndoListRecord(number))
        return false;
    m_model.AutoRefresh();
    SelectUndoneItems(m_pRedoList);
    return true;
}

void CZandrelView::OnEditRedo()
{
    if (!m_pRedoList)
        return;
    BeginWaitCursor();
    // RedoLastUndone frees the record; the copy says what to select afterwards.
    struct_UndoRecord* done = CopyUndoRecord(m_pRedoList);
    const bool redone = m_undo.RedoLastUndone();
    m_model.AutoRefresh();
    if (redone)
        SelectUndoneItems(done);
    FreeUndoRecord(&done);
    EndWaitCursor();
}

void CZandrelView::OnEditAvailableUndos()
{
    if (!HasUndoHistory())
        return;
    CUndoHistory dialog(this);
    dialog.DoModal();
}

void CZandrelView::OnShowUndoList()
{
    if (m_bEnableUndo)
        ShowUndoList();
}

void CZandrelView::ShowUndoList()
{
    AppMessageBox(UndoListBoxText(m_pUndoList), MB_OK, 0, LoadResString(IDS_UNDO_LIST_TITLE));
}

void CZandrelView::OnOptionsEnableUndo()
{
    const bool wasOn = m_bEnableUndo;
    m_bEnableUndo = !wasOn;
    if (wasOn)
        CleanAllUndoRecords(true);
    WriteProfileInt(QStringLiteral("Misc."), QStringLiteral("EnableUndo"), m_bEnableUndo ? 1 : 0);
}

void CZandrelView::CleanAllUndoRecords(bool report)
{
    if (!m_pUndoList)
        return;
    if (!report) {
        m_undo.CleanAllUndoRecords(false);
        return;
    }
    // Modal and without Cancel: the main window waits until every backup is dealt with.
    CProgressWnd window(this, QStringLiteral("Zandrel"), true, false);
    window.Begin(-1, LoadResString(IDS_UNDO_CLEANING), 1, false);
    m_undo.CleanAllUndoRecords(true, &window);
}

void CZandrelView::openFoldersHolding(const QString& path)
{
    const RootFolders* roots = m_model.GetRootFolders();
    if (!roots)
        return;
    // The names from the root of the path's side down to the folder holding the item.
    QStringList names;
    for (int side = 0; side < 2 && names.isEmpty(); ++side) {
        const QString& root = roots->m_strFiles[side];
        if (!root.isEmpty() && path != root && IsSameOrInside(path, root))
            names = path.mid(plat::addTrailingSeparator(root).size()).split(QLatin1Char('/'));
    }
    if (!names.isEmpty())
        names.removeLast();
    struct_TreeItem* folder = m_model.m_pRoot;
    for (const QString& name : std::as_const(names)) {
        folder = FindChildItem(folder, TREEITEM_FOLDER, name);
        if (!folder || GetTreeItem(folder->nItem) != folder)
            return;
        // A folder without records below it is closed, or was left empty and lost its records
        // and its has-entries mark with its last entry: it is read as an expansion reads it.
        if (!folder->pFirstChild)
            m_model.ExpandWithProgress(folder, folder->nItem, false);
        if (!folder->pFirstChild)
            return;
    }
}

void CZandrelView::SelectUndoneItems(struct_UndoRecord* record)
{
    QItemSelectionModel* selection = selectionModel();
    if (!record || !selection)
        return;
    struct Named {
        QString path;
        int type;
    };
    std::vector<Named> named;
    ForEachUndoItem(record, [&](struct_UndoRecord* item) {
        if (item->nOperation == UNDO_DIRCREATE)
            return;   // a folder the undo took away, or one a redo made empty
        for (const QString& path : listedPathsOf(item))
            named.push_back({path, item->nType});
    });
    BeginListUpdate();
    for (const Named& item : named) {
        if (PathExists(item.path))
            openFoldersHolding(item.path);
    }
    EndListUpdate();

    const int remembered = GetFirstSelectedRow();
    selection->clearSelection();
    int first = -1;
    for (const Named& item : named) {
        int side = -1;
        const int row = FindTreeItemIndexByPath(item.path, m_model.m_pRoot, side, item.type);
        // A record below a closed folder keeps the number of a row it no longer has.
        const struct_TreeItem* shown = row >= 0 && row < ListModel()->RowCount() ? GetTreeItem(row) : nullptr;
        if (!shown || (ItemFullPath(shown, 0) != item.path && ItemFullPath(shown, 1) != item.path))
            continue;
        selection->select(ListModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (first < 0 || row < first)
            first = row;
    }
    if (first < 0) {
        SelectOnlyRow(remembered);
        return;
    }
    selection->setCurrentIndex(ListModel()->index(first, 0), QItemSelectionModel::NoUpdate);
    scrollTo(ListModel()->index(first, 0));
}
