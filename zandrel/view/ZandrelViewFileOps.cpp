// The folder view's file operations on selected rows: Copy to Right / Copy to Left, Delete,
// rename in place, New Folder, Touch, copy or move of outside paths into a folder, the question
// for the side a command acts on, and the pick of two items to link.
// The view gathers the selection and the answers, runs the operation through its CFolderFileOps
// (zandrel/ops: the disk through the undo engine, then the tree), and shows the outcome: boxes,
// progress window, the rows selected.
#include "zandrel/view/ZandrelView.h"

#include "zandrel/view/CopyConfirmDlg.h"
#include "zandrel/ops/FolderFileOps.h"
#include "zandrel/view/FolderListModel.h"
#include "zandrel/view/MultiRenameSheet.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareTexts.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/feedback/ProgressSink.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/FileTextFormat.h"
#include "Common/ui/ProgressWnd.h"
#include "Common/ui/WhichViewQuestion.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"

#include <QtCore/QItemSelectionModel>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

using foldercompare::kDotDot;

namespace {

const QString kFailedHeader = QStringLiteral("The following operation(s) failed:\n");

bool isFolder(const struct_TreeItem* item)
{
    return item->nType == TREEITEM_FOLDER;
}

/// The in-place name editor: Esc ends the edit without a change. The keys that end the edit
/// end there: the list below would take Enter for opening its row.
class RenameEdit : public QLineEdit {
public:
    RenameEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent) {}
    // Set by BeginRename. While it is empty, Esc goes to the line edit like other keys.
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && onEscape) {
            // Accepted before the callback runs, so that Esc does not travel on to the list. The
            // callback schedules this editor for deletion, and the base class never sees the key.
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

// Returns the selected rows in ascending order without duplicates, so front() is the topmost
// selected row; the commands below rely on that.
std::vector<int> CZandrelView::SelectedRows() const
{
    std::vector<int> rows;
    const QItemSelectionModel* selection = selectionModel();
    if (!selection)
        return rows;
    // Read off the ranges, many selected rows cost a step each: the selection model's own list
    // asks every row of every range about every range and column, and a file operation that
    // removes the selected rows one by one asks again after each.
    for (const QItemSelectionRange& range : selection->selection()) {
        const bool whole = selectsWholeRows(range);
        for (int row = range.top(); row <= range.bottom(); ++row) {
            // In a range that does not span the full width, a row counts only if the selection
            // model finds all of it selected.
            if (whole || selection->isRowSelected(row, QModelIndex()))
                rows.push_back(row);
        }
    }
    // Ranges come in no fixed order, and two of them can cover different columns of one row: 7, 3,
    // 3 becomes 3, 7.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}


void CZandrelView::RewriteRow(struct_TreeItem* item)
{
    // Called for every item a file operation did: the row is looked up, not the whole list copied.
    if (ListModel()->Item(item->nItem) == item)
        RewriteRowCells(item->nItem, item);
}

struct_TreeItem* CZandrelView::ItemOfRow(int row) const
{
    return GetTreeItem(row);
}

void CZandrelView::RenumberRows()
{
    RenumberListItems();
}

// Returns the items in row order. The pointers are borrowed from the tree and do not outlive a
// collapse of the folder above them.
std::vector<struct_TreeItem*> CZandrelView::selectedItems() const
{
    std::vector<struct_TreeItem*> selected;
    const std::vector<struct_TreeItem*> items = RowItems();
    for (const int row : SelectedRows())
        selected.push_back(items.at(row));
    return selected;
}

// Takes the side copied from, while CopySelectedItemsTo takes the side copied to.
bool CZandrelView::IsCopyToEnabled(int sourceSide) const
{
    return m_fileOps.CanCopyTo(selectedItems(), sourceSide);
}

// Copies the selected items to the given side, 1 for Left to Right and 0 for the reverse. All
// questions come first, then the copy runs with timers and redrawing held, and failures are
// collected into one box at the end.
void CZandrelView::CopySelectedItemsTo(int targetSide)
{
    const int source = 1 - targetSide;
    if (!IsCopyToEnabled(source))
        return;
    const std::vector<struct_TreeItem*> items = selectedItems();
    LogPrintf("starting COPY process...");

    // The first folder present on both sides raises the questions, and the loop then ends, so they
    // are asked once however many such folders are selected. Without such a folder the copy starts
    // unasked.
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
            if (AppMessageBox(text, MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION) != IDYES) {
                LogPrintf("cancelling COPY process...");
                return;
            }
            break;
        }
    }

    // Counted ahead of the copy, because the totals decide whether a progress window is shown and
    // set the length of its bar.
    const CopyWork work = m_fileOps.CountCopyWork(items, source);

    // From here to RestartTimers the function must not return early: timers, path bars and list
    // updates are held and have to be released again.
    StopTimers();
    SetPathBarsRedraw(false);
    BeginListUpdate();
    std::unique_ptr<CProgressWnd> progress;
    // The base for the bar's position. After two items with 3 and 5 files it is 8, so when the
    // engine reports 2 files done in the next folder, the bar goes to 10.
    qint64 filesBefore = 0;   // of the items done
    if (work.NeedsProgress()) {
        // The bar counts files, inside a folder too: the engine tells how far its folder copy
        // is, between files and between the chunks of a big one, and stops it on Cancel.
        progress = std::make_unique<CProgressWnd>(this, QStringLiteral("Zandrel"), true, true);
        // At least 1, so that a copy of empty folders alone does not give the bar a length of 0.
        progress->Begin(std::max<qint64>(work.files, 1), QStringLiteral("Copying the selected files.\n"));
        m_undo.SetProgress(progress.get());
        // The callback refers to local variables of this function and must be taken back before
        // they go. Its own lastName lasts from call to call, which is what tells a new file from
        // another chunk of the same one.
        m_undo.SetTreeCopyProgress([&, lastName = QString()](const TreeCopyProgress& done) mutable {
            if (done.name != lastName) {
                // The next file of the folder: the bar moves on and shows its name, painted at
                // the window's pace (SetPos would repaint the bar for every file).
                lastName = done.name;
                return progress->StepTo(filesBefore + done.files, done.name);
            }
            // The name is unchanged, so only the bytes of the current file have grown.
            return progress->ReportFileBytes(done.name, done.bytes, work.bytes);
        });
    } else {
        BeginWaitCursor();
    }

    QString errors;
    bool reread = false;
    m_fileOps.CopyItemsTo(
        items, targetSide,
        [&](size_t i) {
            // Without a window there is no Cancel, and every item goes ahead.
            if (!progress)
                return true;
            // The bar is set back to the count of finished files before each item, whatever was
            // reported during the last one.
            progress->SetPos(filesBefore);
            progress->StepIt(items[i]->strName, 0);
            progress->PumpMessages();
            return !progress->IsCancelled();
        },
        [&](size_t i) {
            // Adds the number counted beforehand, so that the base stays in step with the total
            // given to the bar.
            filesBefore += work.itemFiles[i];
            return !(progress && progress->IsCancelled());
        },
        errors, reread);
    // Cleared while the window and the counters it refers to still exist.
    m_undo.SetTreeCopyProgress({});

    if (progress) {
        // The undo engine holds a bare pointer to the window, so it is told to forget it before
        // the window is destroyed.
        m_undo.SetProgress(nullptr);
        progress.reset();
    } else {
        EndWaitCursor();
    }
    if (reread)
        m_model.SemiRefresh();
    EndListUpdate();
    SetPathBarsRedraw(true);
    RestartTimers();
    // The box waits until the progress window is gone and the view is live again. Items that were
    // copied stay copied.
    if (!errors.isEmpty())
        AppMessageBox(kFailedHeader + errors, MB_ICONERROR);
    LogPrintf("finishing COPY process...");
}

// Deletes one side of the selected items. The selection is checked as a whole before anything is
// touched, so a ".." or a parent selected together with its child stops the entire command.
// forGood means deletion without undo and adds a question when folders with entries are involved.
void CZandrelView::DeleteSelectedItems(int side, bool forGood)
{
    const std::vector<struct_TreeItem*> selected = selectedItems();
    if (selected.empty())
        return;
    switch (m_fileOps.CheckDelete(selected, side)) {
    case DeleteCheck::DotDot:
        AppMessageBox(QStringLiteral("Deleting \"..\" isn't allowed."), MB_ICONERROR | MBF_REMEMBER_MESSAGE);
        return;
    case DeleteCheck::ParentChild:
        AppMessageBox(QStringLiteral("You cannot delete the items with parent-child relation.\n"
                                     "Please try again."),
                      MB_ICONERROR);
        return;
    case DeleteCheck::Ok:
        break;
    }
    if (m_fileOps.HasFolderWithEntries(selected, side)) {
        if (!confirmFilteredFolderOperation(QStringLiteral("deleting a folder may delete"), "FilterDirDelete_01"))
            return;
        // With undo the folder is set aside, not removed: nothing more is asked.
        if (forGood
            && AppMessageBox(QStringLiteral("At least one item is a folder.\nAre you sure you want to delete "
                                            "the selected item(s) including the folder?"),
                             MB_YESNO | MB_ICONQUESTION | MBF_REMEMBER_QUESTION)
                   != IDYES)
            return;
    }

    // Selected items that do not exist on this side are left out; if none remain, the command ends
    // silently.
    const std::vector<struct_TreeItem*> work = m_fileOps.ItemsOnSide(selected, side);
    if (work.empty())
        return;

    BeginWaitCursor();
    BeginListUpdate();
    const DeleteOutcome outcome = m_fileOps.DeleteItems(work, side, forGood);
    // The rows below a removed one moved up: the commands that follow find the records' rows by
    // their numbers.
    RenumberListItems();
    // The selection goes to the first item worked on, or to the row before it once it is gone.
    const int rowCount = ListModel()->RowCount();
    // If the first item went from row 5, row 4 is chosen; if it went from row 0, row 0 is. An
    // emptied list gives min(0, -1), which is -1, and the check below then selects nothing. If the
    // item still has its row, its freshly set number is used.
    const int selectRow = outcome.firstGone ? std::min(std::max(outcome.firstRow - 1, 0), rowCount - 1)
                                            : outcome.first->nItem;
    if (selectRow >= 0 && selectRow < rowCount) {
        SelectOnlyRow(selectRow);
        scrollTo(ListModel()->index(selectRow, 0));
    }
    EndListUpdate();
    EndWaitCursor();
    if (!outcome.errors.isEmpty())
        AppMessageBox(kFailedHeader + outcome.errors, MB_ICONERROR);
}

// Selects the first row whose full path on the given side matches exactly. If there is none, the
// selection stays as it was.
bool CZandrelView::SelectRowOfPath(const QString& path, int side)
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

// Renames one side of a row and returns true only if the name really changed. An unchanged name
// ends quietly, while an illegal name or a failure is shown in a box. The row, side and item are
// checked here because the call comes from an editor that may have been open for a while.
bool CZandrelView::RenameItemSide(int row, int side, const QString& newText)
{
    const std::vector<struct_TreeItem*> items = RowItems();
    if (row < 0 || row >= static_cast<int>(items.size()) || (side != 0 && side != 1))
        return false;
    struct_TreeItem* item = items[row];
    if (!ItemHasSide(item, side) || item->strName == kDotDot)
        return false;
    const RenameOutcome outcome = m_fileOps.RenameItemSide(item, row, side, newText);
    switch (outcome.kind) {
    case RenameOutcome::Unchanged:
        return false;
    case RenameOutcome::IllegalName:
        AppMessageBox(QStringLiteral("ERROR:\n\nFilename (%1) contains at least one of the illegal characters; "
                                     "\\/:*?\"<>|")
                          .arg(outcome.name),
                      MB_ICONERROR);
        return false;
    case RenameOutcome::Failed:
        AppMessageBox(QStringLiteral("Renaming from [%1] to [%2] failed.").arg(outcome.from, outcome.to)
                          + QLatin1Char('\n') + FileErrorText(outcome.err),
                      MB_OK);
        return false;
    case RenameOutcome::Renamed:
        break;
    }
    // The item is looked up by its new path, as its row number need not be the same after the
    // rename.
    SelectRowOfPath(outcome.to, side);
    return true;
}

// Opens the editor over the row's name and returns at once. The rename itself happens later, when
// Enter is pressed, using the row and column remembered here.
void CZandrelView::BeginRename(int row, int side)
{
    const std::vector<struct_TreeItem*> items = RowItems();
    if (row < 0 || row >= static_cast<int>(items.size()) || !ItemHasSide(items[row], side)
        || items[row]->strName == kDotDot)
        return;
    // An edit still open ends without a rename.
    delete std::exchange(m_editName, nullptr);
    // At least 1, because the Enter handler divides by it.
    const int perSide = std::max(m_nColumnsPerSide, 1);
    m_nEditRow = row;
    // The column carries the side: with 4 columns per side, side 1 is stored as 4, and 4 / 4 gives
    // 1 again on Enter.
    m_nEditColumn = side * perSide;
    auto* editor = new RenameEdit(items[row]->strName, viewport());
    m_editName = editor;
    m_editName->setObjectName(QStringLiteral("renameEdit"));
    // Scrolling comes first, because visualRect gives the row's position at the current scroll
    // offset.
    scrollTo(model()->index(row, 0));
    const QRect rowRect = visualRect(model()->index(row, 0));
    // Until the column layout has a width, half of the viewport stands in for it.
    const int half = m_columnLayout.m_nHalfWidth > 0 ? m_columnLayout.m_nHalfWidth : viewport()->width() / 2;
    // For side 1, a half width of 400 and an indent of 2, the editor starts at 400 + 32 + 18 = 450
    // and is 200 wide. A negative indent counts as 0.
    m_editName->setGeometry(side * half + std::max(items[row]->nIndent, 0) * 16 + 18, rowRect.y(), half / 2, rowRect.height());
    m_editName->selectAll();
    m_editName->show();
    m_editName->setFocus();
    // The handlers keep this pointer to tell their own editor from a later one held in m_editName.
    QLineEdit* edit = m_editName;
    // Shared by all the ways an edit can end. The editor is in the middle of its own signal or key
    // handler at that moment, so it is deleted later, from the event loop, and not on the spot.
    const auto endEdit = [this, edit] {
        m_nEditRow = -1;
        m_nEditColumn = -1;
        m_editName = nullptr;
        edit->deleteLater();
    };
    // Enter renames; Esc and losing the focus end the edit without a change.
    connect(edit, &QLineEdit::returnPressed, this, [this, edit, endEdit, perSide] {
        // Row, side and text are read before endEdit, which resets the row and column to -1.
        const int editRow = m_nEditRow;
        const int editSide = m_nEditColumn / perSide;
        const QString text = edit->text();
        endEdit();
        // The edit goes, and the keys would go nowhere: the list takes them again, as after Esc.
        setFocus();
        // The rename comes last, as it may show a message box or change the rows; by then the
        // editor is no longer registered with the view.
        RenameItemSide(editRow, editSide, text);
    });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, endEdit] {
        // A line edit sends this signal after Enter as well as on losing the focus. After Enter or
        // Esc m_editName no longer points to this editor, so the edit is not ended twice.
        if (m_editName == edit)
            endEdit();
    });
    editor->onEscape = [this, edit, endEdit] {
        if (m_editName == edit)
            endEdit();
        // The edit has ended before the focus moves, so the focus loss this causes finds nothing
        // left to do.
        setFocus();
    };
}

// Gives the folder a new entry would go into, but only for a selection of exactly one row;
// otherwise the result is empty and place is not set.
QString CZandrelView::targetFolderOfSelection(int side, struct_TreeItem** place)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return {};
    return m_fileOps.TargetFolderOf(RowItems().at(rows.front()), side, place);
}

// Creates a folder on the given side, adds it to the tree and opens its name for editing. The
// editor is still open on return, so the path returned is the one the folder was created with, not
// the name the user types. An empty result means that nothing was created.
QString CZandrelView::CreateNewFolder(int side)
{
    struct_TreeItem* place = nullptr;
    const QString parent = targetFolderOfSelection(side, &place);
    if (parent.isEmpty())
        return {};
    QString path;
    if (const int err = m_fileOps.CreateNewFolder(parent, side, path); err != 0) {
        AppMessageBox(QStringLiteral("Creating the folder [%1] failed.\n").arg(path) + FileErrorText(err),
                      MB_ICONERROR);
        return {};
    }
    m_fileOps.ShowNewFolder(place, side, path);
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

// Works on a single selected file; with several rows or a folder selected it does nothing.
void CZandrelView::TouchSelectedItems(int side)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    struct_TreeItem* item = RowItems().at(rows.front());
    if (isFolder(item))
        return;
    m_fileOps.TouchItem(item, side);
}

// Copies or moves outside paths into a folder and returns how many were done. The file operations
// call back for each clash, and the dialog's result is handed to them as the answer.
int CZandrelView::CopyFilesDirsTo(const QStringList& paths, const QString& targetFolder, int side, bool copy)
{
    BeginWaitCursor();
    QStringList donePaths;
    bool allDone = true;
    const int done = m_fileOps.CopyPathsTo(
        paths, targetFolder, side, copy,
        [this](PasteClash clash, const QString& source, const QString& existing) {
            const CCopyReplaceDlg::Kind kind = clash == PasteClash::Folder      ? CCopyReplaceDlg::Folder
                                               : clash == PasteClash::MultiFile ? CCopyReplaceDlg::MultiFile
                                                                                : CCopyReplaceDlg::SingleFile;
            CCopyReplaceDlg dialog(kind, source, existing, this);
            return dialog.DoModal();
        },
        donePaths, allDone);
    // After a partial run the old selection is kept.
    if (done > 0 && allDone) {
        // The rows of the new items; when the target folder is shown closed, the folder's row.
        selectionModel()->clearSelection();
        bool shown = false;
        const std::vector<struct_TreeItem*> rows = RowItems();
        for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
            // The new items are recognised by the paths reported back, compared on the target side
            // only, so the same name on the other side does not match.
            if (ItemHasSide(rows[row], side) && donePaths.contains(ItemFullPath(rows[row], side))) {
                selectionModel()->select(ListModel()->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
                shown = true;
            }
        }
        if (!shown)
            SelectRowOfPath(targetFolder, side);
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
    // Collects which sides the selection exists on. With singleRow only the topmost selected row
    // is asked; otherwise one row on the left and another on the right are enough to name both
    // sides.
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
    return askSideOfNamed(named, command, prompt);
}

// Asks only when there is a choice: no side gives -1, one side is returned directly, and both
// bring up the question, where cancelling gives -1 as well.
int CZandrelView::askSideOfNamed(const bool named[2], int command, const QString& prompt)
{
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
    // The rows are sorted, so this looks at the topmost selected one.
    if (rows.empty() || RowItems().at(rows.front())->strName == kDotDot)
        return;
    const int side = AskWhichSide(3, false, false,
                                  QStringLiteral("Please select which side of the selected item(s) to delete."));
    // When undo is switched off the deletion is for good, which makes DeleteSelectedItems ask
    // about folders.
    if (side >= 0)
        DeleteSelectedItems(side, !m_bEnableUndo);
}

// A single row may be anything but "..". Several rows must all be files, and on each side they
// must share one folder, though the left folder may differ from the right one. Files missing on a
// side do not count for that side.
bool CZandrelView::CanRenameSelection() const
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return false;
    if (rows.size() == 1)
        return GetTreeItem(rows.front())->strName != kDotDot;
    QString folder[2];
    for (const int row : rows) {
        const struct_TreeItem* item = GetTreeItem(row);
        if (item->nType != TREEITEM_FILE)
            return false;
        for (int side = 0; side < 2; ++side) {
            if (!ItemHasSide(item, side))
                continue;
            // The first file found on a side sets the folder that the later ones are compared
            // with.
            if (folder[side].isEmpty())
                folder[side] = item->strPath[side];
            else if (folder[side] != item->strPath[side])
                return false;
        }
    }
    return true;
}

// One row is edited in place, and several go to the multiple rename. The side must already be
// decided, so -1 is turned away here.
void CZandrelView::RenameOnSide(int side)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty() || (side != 0 && side != 1))
        return;
    if (rows.size() == 1)
        BeginRename(rows.front(), side);
    else
        RenameSeveralOnSide(side);
}

void CZandrelView::RenameSeveralOnSide(int side)
{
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

// The side is fixed by the command, so nothing is asked; if the topmost selected item has no left
// side, nothing happens.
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
    // Root dots are kept here, unlike for the other commands: ".." at the file system's root leads
    // nowhere, but it still names a side on which a folder can be created.
    const int side = AskWhichSide(2, true, true, QStringLiteral("Please select which view to create a new folder."));
    if (side == 0 || side == 1)
        CreateNewFolder(side);
}

// Entries can be hidden only while the filter is on, so without it the answer is yes unasked.
// Copying and deleting pass different keys, which give their boxes different numbers.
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
    // During the pick these two flags tell kinds apart, not sides: m_bLinkPickLeft means a folder
    // is still accepted, m_bLinkPickRight a file. Both are open until the first item is chosen.
    m_bLinkPickLeft = true;
    m_bLinkPickRight = true;
    BeginLinkItems();
}

void CZandrelView::BeginLinkItems()
{
    viewport()->setCursor(Qt::CrossCursor);
    // An empty m_strLinkLeft marks that the first item is still to be picked, so old paths must
    // not remain here.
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

// Handles one click of the link pick. The first valid click stores a path and settles whether
// folders or files are being linked; the second must be of the same kind and completes the pick. A
// click that does not fit beeps and leaves the pick running.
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
        // "/home/work" gives "/home". For "/home" the only slash is at 0, and the result is "/"
        // instead of an empty string.
        path = slash > 0 ? shown.left(slash) : QStringLiteral("/");
    }
    if (m_strLinkLeft.isEmpty()) {
        m_strLinkLeft = path;
        viewport()->setCursor(Qt::PointingHandCursor);
        // The other kind is ruled out for the second click: after a folder no file is accepted,
        // and after a file no folder.
        if (folder)
            m_bLinkPickRight = false;
        else
            m_bLinkPickLeft = false;
        SelectOnlyRow(index.row());
        return;
    }
    // Both picks may come from the same side, as only the kind is compared.
    if ((folder && !m_bLinkPickLeft) || (!folder && !m_bLinkPickRight)) {
        QApplication::beep();
        return;
    }
    SelectOnlyRow(index.row());
    m_strLinkRight = path;
    // Copied before EndLinkPick, which clears the member. The pick is over before the items are
    // opened, so the cursor and flags are back to normal by then.
    const QString first = m_strLinkLeft;
    EndLinkPick();
    OnLinkItemsPicked(first, path, folder, side);
}

// Two folders are opened in a newly started, detached process that gets both paths as arguments,
// so this view keeps its own folders. Two files are compared from here. The order of the paths is
// the order of the clicks.
void CZandrelView::OnLinkItemsPicked(const QString& first, const QString& second, bool folders, int side)
{
    Q_UNUSED(side);
    if (folders) {
        QString error;
        if (!plat::startDetached(m_strModulePath, plat::siblingArguments({}, {first, second}), {}, &error))
            AppMessageBox(QStringLiteral("Zandrel could not be started:\n%1\n%2").arg(m_strModulePath, error),
                          MB_ICONERROR);
    } else {
        CompareTwoFiles(first, second);
    }
}
