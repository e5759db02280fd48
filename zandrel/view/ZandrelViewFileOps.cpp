// The folder view's file operations on selected rows: Copy to Right / Copy to Left, Delete,
// rename in place, New Folder, Touch, copy or move of outside paths into a folder, the question
// for the side a command acts on, and the pick of two items to link.
// Every change on the disk goes through the undo engine (m_undo), which records it and sets aside
// what it destroys; the tree and the rows are brought up to date item by item afterwards.
#include "zandrel/view/ZandrelView.h"

#include "zandrel/view/CopyConfirmDlg.h"
#include "zandrel/ops/FileOpsRules.h"
#include "zandrel/view/FolderListModel.h"
#include "zandrel/view/MultiRenameSheet.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/feedback/ProgressSink.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/text/FileTextFormat.h"
#include "Common/text/TextEncoding.h"
#include "Common/ui/ProgressWnd.h"
#include "Common/ui/WhichViewQuestion.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"

#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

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

/// The in-place name editor: Esc ends the edit without a change. The keys that end the edit
/// end there: the list below would take Enter for opening its row.
class RenameEdit : public QLineEdit {
public:
    RenameEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && onEscape) {
            event->accept();
            onEscape();
            return;
        }
        QLineEdit::keyPressEvent(event);
        // A line edit hands Enter on to its parent once it has said returnPressed.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
    }
};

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
        if (base.isEmpty() && m_model.GetRootFolders())
            base = m_model.GetRootFolders()->m_strFiles[side];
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
    if (!m_model.GetRootFolders() || m_model.GetRootFolders()->m_strFiles[target].isEmpty())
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
        // What part of the tree arrived is not known row by row: the rows are read again.
        reread = true;
        if (err == ECANCELED)
            return false;   // stopped by Cancel in the progress window: no failure to report
        errors += QStringLiteral("- Copying [%1/%2/*.*] \n  to [%3/%4/*.*]\n")
                      .arg(sourceFolder, item->strName, targetFolder, item->strName);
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
            if (!confirmFilteredFolderOperation(QStringLiteral("copying a folder may copy"), "FilterDirCopy_01"))
                return;
            const QString text = (targetSide == 1 ? QStringLiteral("You are about to overwrite the existing folder "
                                                                   "from Left to Right.")
                                                  : QStringLiteral("You are about to overwrite the existing folder "
                                                                   "from Right to Left."))
                                 + QLatin1Char('\n')
                                 + QStringLiteral("Are you sure you want to delete the selected item(s) including "
                                                  "the folder?");
            if (AppMessageBox(text, MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION) != IDYES)
                return;
            break;
        }
    }

    qint64 files = 0;
    qint64 bytes = 0;
    std::vector<qint64> itemFiles;   // the files of each item, for the progress bar
    for (struct_TreeItem* item : items) {
        const QString path = ItemFullPath(item, source);
        qint64 count = 1;
        if (isFolder(item)) {
            count = 0;
            bytes += GetFolderSize(path, count, true, false);
        } else {
            bytes += std::max<qint64>(0, GetFileSize64(path));
        }
        itemFiles.push_back(count);
        files += count;
    }

    StopTimers();
    SetPathBarsRedraw(false);
    BeginListUpdate();
    std::unique_ptr<CProgressWnd> progress;
    qint64 filesBefore = 0;   // of the items done
    if (files > kProgressFiles || bytes > kProgressBytes) {
        // The bar counts files, inside a folder too: the engine tells how far its folder copy
        // is, between files and between the chunks of a big one, and stops it on Cancel.
        progress = std::make_unique<CProgressWnd>(this, QStringLiteral("Zandrel"), true, true);
        progress->Begin(std::max<qint64>(files, 1), QStringLiteral("Copying the selected files.\n"));
        g_pProgressWnd = progress.get();
        m_undo.SetTreeCopyProgress([&, lastName = QString()](const TreeCopyProgress& done) mutable {
            if (done.name != lastName) {
                // The next file of the folder: the bar moves on and shows its name.
                lastName = done.name;
                progress->SetPos(filesBefore + done.files - 1);
                return progress->StepIt(done.name);
            }
            return progress->ReportFileBytes(done.name, done.bytes, bytes);
        });
    } else {
        BeginWaitCursor();
    }

    QString errors;
    bool reread = false;
    {
        UndoCommand command(m_undo, UNDO_COPY, ViewSide(targetSide));
        for (size_t i = 0; i < items.size(); ++i) {
            struct_TreeItem* item = items[i];
            if (progress) {
                progress->SetPos(filesBefore);
                progress->StepIt(item->strName, 0);
                progress->PumpMessages();
                if (progress->IsCancelled())
                    break;   // no row, file or folder, is copied after Cancel
            }
            copyItemTo(item, targetSide, command, errors, reread);
            filesBefore += itemFiles[i];
            if (progress && progress->IsCancelled())
                break;
        }
        command.Finish();
    }
    m_undo.SetTreeCopyProgress({});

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
            AppMessageBox(QStringLiteral("Deleting \"..\" isn't allowed."), MB_ICONERROR | MBF_REMEMBER_MESSAGE);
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
    for (const struct_TreeItem* item : selected) {
        if (isFolder(item) && ((side != 1 && item->bHasChildren[0]) || (side != 0 && item->bHasChildren[1]))) {
            if (!confirmFilteredFolderOperation(QStringLiteral("deleting a folder may delete"), "FilterDirDelete_01"))
                return;
            // With undo the folder is set aside, not removed: nothing more is asked.
            if (forGood
                && AppMessageBox(QStringLiteral("At least one item is a folder.\nAre you sure you want to delete "
                                                "the selected item(s) including the folder?"),
                                 MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION)
                       != IDYES)
                return;
            break;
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
    struct_TreeItem* const first = work.front();
    const int firstRow = first->nItem;
    bool firstGone = false;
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
            const bool removedWhole = (!ItemHasSide(item, 0) || gone[0]) && (!ItemHasSide(item, 1) || gone[1]);
            firstGone = firstGone || (removedWhole && item == first);
            UpdateItemAfterDelete(item, gone[0] && gone[1] ? 2 : gone[0] ? 0 : 1);
        }
        command.Finish();
    }
    // The rows below a removed one moved up: the commands that follow find the records' rows by
    // their numbers.
    RenumberListItems();
    // The selection goes to the first item worked on, or to the row before it once it is gone.
    const int rowCount = ListModel()->RowCount();
    const int selectRow = firstGone ? std::min(std::max(firstRow - 1, 0), rowCount - 1) : first->nItem;
    if (selectRow >= 0 && selectRow < rowCount) {
        SelectOnlyRow(selectRow);
        scrollTo(ListModel()->index(selectRow, 0));
    }
    EndListUpdate();
    EndWaitCursor();
    if (!errors.isEmpty())
        AppMessageBox(QStringLiteral("The following operation(s) failed:\n") + errors, MB_ICONERROR);
}

void CZandrelView::UpdateItemAfterDelete(struct_TreeItem* item, int side)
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
    if (parent)
        m_model.UpdateFolderHasChildren(parent, removed);
    rewriteRow(item);
}

bool CZandrelView::selectRowOfPath(const QString& path, int side)
{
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
    const QString to = item->strPath[side] + QLatin1Char('/') + name;
    int err = 0;
    {
        // The engine records the rename, and rewrites the older records' paths of a folder, only
        // after the rename has been done.
        UndoCommand command(m_undo, UNDO_RENAME, ViewSide(side), true);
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
    selectRowOfPath(to, side);
    return true;
}

void CZandrelView::BeginRename(int row, int side)
{
    const std::vector<struct_TreeItem*> items = RowItems();
    if (row < 0 || row >= static_cast<int>(items.size()) || !ItemHasSide(items[row], side)
        || items[row]->strName == kDotDot)
        return;
    // An edit still open ends without a rename.
    delete std::exchange(m_editName, nullptr);
    const int perSide = std::max(m_nColumnsPerSide, 1);
    m_nEditRow = row;
    m_nEditColumn = side * perSide;
    auto* editor = new RenameEdit(items[row]->strName, viewport());
    m_editName = editor;
    m_editName->setObjectName(QStringLiteral("renameEdit"));
    scrollTo(model()->index(row, 0));
    const QRect rowRect = visualRect(model()->index(row, 0));
    const int half = m_columnLayout.m_nHalfWidth > 0 ? m_columnLayout.m_nHalfWidth : viewport()->width() / 2;
    m_editName->setGeometry(side * half + std::max(items[row]->nIndent, 0) * 16 + 18, rowRect.y(), half / 2, rowRect.height());
    m_editName->selectAll();
    m_editName->show();
    m_editName->setFocus();
    QLineEdit* edit = m_editName;
    const auto endEdit = [this, edit] {
        m_nEditRow = -1;
        m_nEditColumn = -1;
        m_editName = nullptr;
        edit->deleteLater();
    };
    // Enter renames; Esc and losing the focus end the edit without a change.
    connect(edit, &QLineEdit::returnPressed, this, [this, edit, endEdit, perSide] {
        const int editRow = m_nEditRow;
        const int editSide = m_nEditColumn / perSide;
        const QString text = edit->text();
        endEdit();
        // The edit goes, and the keys would go nowhere: the list takes them again, as after Esc.
        setFocus();
        RenameItemSide(editRow, editSide, text);
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, endEdit] {
        if (m_editName == edit)
            endEdit();
    });
    editor->onEscape = [this, edit, endEdit] {
        if (m_editName == edit)
            endEdit();
        setFocus();
    };
}

QString CZandrelView::targetFolderOfSelection(int side, struct_TreeItem** place)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return {};
    struct_TreeItem* item = RowItems().at(rows.front());
    if (item->strName == kDotDot) {
        *place = item;
        return item->strPath[side];
    }
    if (!isFolder(item))
        item = item->pParent;
    *place = item;
    if (!item || item == m_model.m_pRoot) {
        bool missing = false;
        struct_TreeItem* first = m_model.m_pRoot->pFirstChild;
        return first ? GetItemFolderPath(first, side, missing) : QString();
    }
    if (ItemHasSide(item, side))
        return ItemFullPath(item, side);
    bool missing = false;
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
    showNewFolder(place, side, path);
    // The user names the folder at once: its name cell opens for an in-place rename.
    const std::vector<struct_TreeItem*> items = RowItems();
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        if (ItemHasSide(items[row], side) && ItemFullPath(items[row], side) == path) {
            BeginRename(row, side);
            break;
        }
    }
    return path;
}

void CZandrelView::showNewFolder(struct_TreeItem* place, int side, const QString& path)
{
    struct_TreeItem* root = m_model.m_pRoot;
    const bool atTop = !place || place == root || place->strName == kDotDot;
    struct_TreeItem* parent = atTop ? root : place;
    if (!atTop) {
        markAncestorsPresent(place, side);
        if (!ItemHasSide(place, side)) {
            bool missing = false;
            place->strPath[side] = GetItemFolderPath(place, side, missing);
            place->bExpanded[side] = place->bExpanded[1 - side];
            place->nStatus = STATUS_DIR_BOTH;
        }
    }
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    BeginListUpdate();
    if (atTop || parent->pFirstChild) {
        // The parent's entries are in the tree: the new folder gets a record of its own there (or
        // joins its twin on the other side), and the rows are laid out again from the tree.
        if (!atTop && !parent->bHasChildren[side]) {
            parent->bHasChildren[side] = true;
            parent->bExpanded[side] = true;
            parent->nImage[side] = ICON_OPEN;
        }
        struct_TreeItem* item = NewTreeItem();
        item->nType = TREEITEM_FOLDER;
        item->nStatus = side == 0 ? STATUS_DIR_LEFT : STATUS_DIR_RIGHT;
        item->nIndent = atTop ? 1 : parent->nIndent + 1;
        item->strPath[side] = folder;
        item->strName = name;
        item = InsertTreeItem(item, parent);
        item->nImage[side] = ICON_CLOSE;
        FillListFromTree(root->pFirstChild, false);
        SelectOnlyRow(item->nItem);
    } else {
        parent->bHasChildren[side] = true;
        rewriteRow(parent);
        m_model.ReadFolderBothSides(parent, false);
        selectRowOfPath(path, side);
    }
    EndListUpdate();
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
    const struct timespec times[2] = {now, now};
    for (int s = 0; s < 2; ++s) {
        if ((side != 2 && side != s) || !ItemHasSide(item, s))
            continue;
        // Access and modification times (there is no creation time to set); a file that cannot
        // be written is passed over, and the refresh shows what happened.
        ::utimensat(AT_FDCWD, plat::encodePath(ItemFullPath(item, s)).constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    const QString path = ItemFullPath(item, ItemHasSide(item, 0) ? 0 : 1);
    const int shownSide = ItemHasSide(item, 0) ? 0 : 1;
    BeginListUpdate();
    m_model.SemiRefresh();
    selectRowOfPath(path, shownSide);
    EndListUpdate();
}

int CZandrelView::CopyFilesDirsTo(const QStringList& paths, const QString& targetFolder, int side, bool copy)
{
    QStringList items;
    for (const QString& path : paths) {
        if (!path.isEmpty())
            items.append(path);
    }
    if (items.isEmpty() || targetFolder.isEmpty() || (side != 0 && side != 1))
        return 0;
    const QString errorTitle = QStringLiteral("Error Copying File or Folder");
    BeginWaitCursor();
    int answer = REPLACE_YES;   // REPLACE_YES_TO_ALL once given: no further question
    int done = 0;
    bool allDone = true;
    QStringList donePaths;
    {
        UndoCommand command(m_undo, copy ? UNDO_COPY : UNDO_RENAME, ViewSide(side));
        for (const QString& source : items) {
            const QString name = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
            QString base, ext;
            SplitNameExtension(name, base, ext);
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
                    if (answer == REPLACE_CANCEL)
                        break;
                    if (answer == REPLACE_NO)
                        continue;
                    replace = true;
                }
            }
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
            if (!copy) {
                // The moved item's row no longer shows it on the side it came from.
                int foundSide = -1;
                const int row = FindTreeItemIndexByPath(source, m_model.m_pRoot, foundSide, -1);
                if (struct_TreeItem* moved = row >= 0 ? GetTreeItem(row) : nullptr; moved && foundSide >= 0) {
                    UpdateItemAfterDelete(moved, foundSide);
                    // The next moved item's row is found by its number.
                    RenumberListItems();
                }
            }
        }
        command.Finish();
    }
    if (done > 0 && allDone) {
        m_model.SemiRefresh();
        // The rows of the new items; when the target folder is shown closed, the folder's row.
        selectionModel()->clearSelection();
        bool shown = false;
        const std::vector<struct_TreeItem*> rows = RowItems();
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            if (ItemHasSide(rows[row], side) && donePaths.contains(ItemFullPath(rows[row], side))) {
                selectionModel()->select(ListModel()->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
                shown = true;
            }
        }
        if (!shown)
            selectRowOfPath(targetFolder, side);
    }
    EndWaitCursor();
    return done;
}

// ---- Side questions and the single-item commands --------------------------------------------

int CZandrelView::AskWhichSide(int command, bool singleRow, bool keepRootDots, const QString& prompt)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return -1;
    const std::vector<struct_TreeItem*> items = RowItems();
    bool named[2] = {false, false};
    for (const int row : rows) {
        const struct_TreeItem* item = items.at(row);
        for (int side = 0; side < 2; ++side) {
            if (!ItemHasSide(item, side))
                continue;
            // The ".." of a side shown at the file system's root leads nowhere.
            if (item->strName == kDotDot && !keepRootDots && item->strPath[side] == QStringLiteral("/"))
                continue;
            named[side] = true;
        }
        if (singleRow)
            break;
    }
    if (!named[0] && !named[1])
        return -1;
    if (!named[0] || !named[1])
        return named[0] ? 0 : 1;
    CWhichViewQuestion question(this, prompt, command);
    if (question.DoModal() != IDOK)
        return -1;
    return question.GetAnswer();
}

void CZandrelView::OnDeleteThis()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || RowItems().at(rows.front())->strName == kDotDot)
        return;
    const int side = AskWhichSide(3, false, false,
                                  QStringLiteral("Please select which side of the selected item(s) to delete."));
    if (side >= 0)
        DeleteSelectedItems(side, !m_bEnableUndo);
}

bool CZandrelView::CanRenameSelection() const
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return false;
    const std::vector<struct_TreeItem*> items = RowItems();
    if (rows.size() == 1)
        return items.at(rows.front())->strName != kDotDot;
    QString folder[2];
    for (const int row : rows) {
        const struct_TreeItem* item = items.at(row);
        if (item->nType != TREEITEM_FILE)
            return false;
        for (int side = 0; side < 2; ++side) {
            if (!ItemHasSide(item, side))
                continue;
            if (folder[side].isEmpty())
                folder[side] = item->strPath[side];
            else if (folder[side] != item->strPath[side])
                return false;
        }
    }
    return true;
}

void CZandrelView::RenameOnSide(int side)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || (side != 0 && side != 1))
        return;
    if (rows.size() == 1)
        BeginRename(rows.front(), side);
    else
        RenameSelectedItems(*this, ViewSide(side));
}

void CZandrelView::OnRenameThis()
{
    if (!CanRenameSelection())
        return;
    const int side = AskWhichSide(2, SelectedRows().size() == 1, false,
                                  QStringLiteral("Please select which side of the selected item to rename."));
    if (side == 0 || side == 1)
        RenameOnSide(side);
}

void CZandrelView::OnRenameLeft()
{
    const std::vector<int> rows = SelectedRows();
    if (!rows.empty() && ItemHasSide(RowItems().at(rows.front()), 0))
        RenameOnSide(0);
}

void CZandrelView::OnRenameRight()
{
    const std::vector<int> rows = SelectedRows();
    if (!rows.empty() && ItemHasSide(RowItems().at(rows.front()), 1))
        RenameOnSide(1);
}

bool CZandrelView::CanTouch() const
{
    const std::vector<int> rows = SelectedRows();
    return rows.size() == 1 && RowItems().at(rows.front())->nType == TREEITEM_FILE;
}

void CZandrelView::OnTouch()
{
    if (!CanTouch())
        return;
    const int side = AskWhichSide(3, true, false,
                                  QStringLiteral("Please select which side of the selected item to touch its timestamp."));
    if (side >= 0)
        TouchSelectedItems(side);
}

void CZandrelView::OnNewFolder()
{
    if (SelectedRows().size() != 1)
        return;
    const int side = AskWhichSide(2, true, true, QStringLiteral("Please select which view to create a new folder."));
    if (side == 0 || side == 1)
        CreateNewFolder(side);
}

bool CZandrelView::confirmFilteredFolderOperation(const QString& what, const char* key)
{
    if (!m_displayFilter.m_bFilterOn)
        return true;
    const QString text = QStringLiteral("Currently 'File Display Filter' is enabled.\nTherefore, %1 the items which "
                                        "aren't currently visible.\n\n")
                             .arg(what)
                         + QStringLiteral("Do you still want to continue?");
    return AppMessageBox(text, MB_YESNO | MB_ICONEXCLAMATION | MBF_REMEMBER_MESSAGE,
                         GetStringCodeSum(QString::fromLatin1(key)))
           == IDYES;
}

// ---- Link pick ------------------------------------------------------------------------------

void CZandrelView::OnLinkFoldersFiles()
{
    m_bLinkPickLeft = true;
    m_bLinkPickRight = true;
    BeginLinkItems();
}

void CZandrelView::BeginLinkItems()
{
    viewport()->setCursor(Qt::CrossCursor);
    m_strLinkLeft.clear();
    m_strLinkRight.clear();
}

void CZandrelView::EndLinkPick()
{
    viewport()->unsetCursor();
    m_bLinkPickLeft = false;
    m_bLinkPickRight = false;
    m_strLinkLeft.clear();
    m_strLinkRight.clear();
}

void CZandrelView::PickLinkItem(const QPoint& point)
{
    const QModelIndex index = indexAt(point);
    const int side = GetSideFromX(point.x());
    struct_TreeItem* item = index.isValid() ? GetTreeItem(index.row()) : nullptr;
    if (!item || !ItemHasSide(item, side)) {
        QApplication::beep();
        return;
    }
    const bool folder = isFolder(item);
    QString path = ItemFullPath(item, side);
    if (item->strName == kDotDot) {
        // The ".." row stands for the folder above the one shown.
        const QString shown = item->strPath[side];
        const qsizetype slash = shown.lastIndexOf(QLatin1Char('/'));
        path = slash > 0 ? shown.left(slash) : QStringLiteral("/");
    }
    if (m_strLinkLeft.isEmpty()) {
        m_strLinkLeft = path;
        viewport()->setCursor(Qt::PointingHandCursor);
        if (folder)
            m_bLinkPickRight = false;
        else
            m_bLinkPickLeft = false;
        SelectOnlyRow(index.row());
        return;
    }
    if ((folder && !m_bLinkPickLeft) || (!folder && !m_bLinkPickRight)) {
        QApplication::beep();
        return;
    }
    SelectOnlyRow(index.row());
    m_strLinkRight = path;
    const QString first = m_strLinkLeft;
    EndLinkPick();
    if (folder) {
        QString error;
        if (!plat::startDetached(m_strModulePath, plat::siblingArguments({}, {first, path}), {}, &error))
            AppMessageBox(QStringLiteral("Zandrel could not be started:\n%1\n%2").arg(m_strModulePath, error),
                          MB_ICONERROR);
    } else {
        CompareTwoFiles(first, path);
    }
}
