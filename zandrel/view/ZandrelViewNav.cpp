// The folder view's selection operations, the jumps between differences, its keys and the
// small Edit, View and Options commands that act on the list as a whole.
#include "zandrel/view/ZandrelView.h"

#include "zandrel/view/NotAvailable.h"
#include "zandrel/model/DifferenceRules.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/text/StringTable.h"
#include "Common/ui/Clipboard.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>

namespace {

// Answers which rows are selected, moves the selection to the next row that differs, and decides
// what a key does in the list. The jumps read the rows in list order: a Has...Beyond check looks
// past the selection for a target, and jumpToDiff then clears the selection and selects that
// target. SelectListItem adds a row and moves the selection mark, so code that wants a single row
// calls DeselectAllItems first. OnKeyDown returns true for a key it has dealt with and false for
// one left to others. The commands for the whole list copy, reset, refill or rescan it.
constexpr int kMultipleItemsStringId = 187;

bool isAltCombination(const QKeyEvent* event)
{
    return (event->modifiers() & Qt::AltModifier) != 0;
}

} // namespace

// ---- Selection -------------------------------------------------------------------------------

int CZandrelView::GetSelectedItemCount() const
{
    return static_cast<int>(SelectedRows().size());
}

int CZandrelView::GetLastSelectedRow() const
{
    return selectedRowSpan().second;
}

std::pair<int, int> CZandrelView::selectedRowSpan() const
{
    // -1 in both places means that no row is selected; GetLastSelectedRow passes that on as it is.
    std::pair<int, int> span{-1, -1};
    const QItemSelectionModel* selection = selectionModel();
    if (!selection)
        return span;
    // A row counts as SelectedRows counts it: all of its cells selected. The list selects whole
    // rows, so a range's first and last rows are the ones.
    for (const QItemSelectionRange& range : selection->selection()) {
        // For a range over all columns the row test can be skipped, so both loops stop at their
        // first step, however many rows the range has.
        const bool whole = selectsWholeRows(range);
        for (int row = range.top(); row <= range.bottom(); ++row) {
            if (whole || selection->isRowSelected(row, QModelIndex())) {
                // The starting -1 must be replaced and not compared, as it would win every min.
                // The ranges come in no fixed order: 7 to 9 followed by 2 to 3 gives first 7, then
                // 2, and the span is 2 to 9.
                span.first = span.first < 0 ? row : std::min(span.first, row);
                break;
            }
        }
        for (int row = range.bottom(); row >= range.top(); --row) {
            if (whole || selection->isRowSelected(row, QModelIndex())) {
                // Here -1 needs no special case, since any row is greater.
                span.second = std::max(span.second, row);
                break;
            }
        }
    }
    return span;
}

bool CZandrelView::selectsWholeRows(const QItemSelectionRange& range) const
{
    // Column numbers start at 0, so with 10 columns a whole row reaches from 0 to 9.
    return range.left() == 0 && range.right() == ListModel()->columnCount() - 1;
}

bool CZandrelView::IsRowSelected(int row) const
{
    return row >= 0 && row < ListModel()->RowCount() && selectionModel()->isRowSelected(row, QModelIndex());
}

int CZandrelView::GetSelectionEdge(bool last, bool deselect)
{
    // The rows are read before the selection is cleared; the other way round there would be no
    // edge left to return.
    const std::vector<int> rows = SelectedRows();
    if (deselect)
        DeselectAllItems();
    // No selection gives 0 and not -1. A forward jump then starts its search at row 1, the same
    // place where hasRowBeyond starts.
    if (rows.empty())
        return 0;
    return last ? rows.back() : rows.front();
}

void CZandrelView::DeselectAllItems()
{
    selectionModel()->clearSelection();
}

void CZandrelView::SelectListItem(int row)
{
    const int count = ListModel()->RowCount();
    // -1 is the "no row" value of the other methods and is ignored here, so their results can be
    // passed on directly.
    if (row == -1 || count == 0)
        return;
    // A row past the end becomes the last one: 12 in a list of 10 rows selects row 9.
    row = qMin(row, count - 1);
    const QModelIndex index = ListModel()->index(row, 0);
    SetSelectionMark(row);
    // Select adds to what is selected already, and Rows extends the one cell to its whole row.
    selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

int CZandrelView::GetSelectionMark() const
{
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

void CZandrelView::SetSelectionMark(int row)
{
    if (row < 0 || row >= ListModel()->RowCount()) {
        // An invalid index takes the mark away, and NoUpdate keeps the selected rows as they are.
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    // The list's own current index is also where a Shift-selection starts from; setting it
    // through the list would replace the selection, which stays as it is.
    const QItemSelection kept = selectionModel()->selection();
    setCurrentIndex(ListModel()->index(row, 0));
    // Puts back the selection copied above, in place of what setCurrentIndex made of it.
    selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect);
}

QString CZandrelView::GetSelectedNames(int side, bool withPaths, bool keepDriveDots) const
{
    QStringList names;
    // Each side has its own block of columns with the name in front. With 5 columns per side, the
    // names are in column 0 on the left and column 5 on the right.
    const int column = side * m_nColumnsPerSide;
    for (int row : SelectedRows()) {
        // An empty name cell means that the row has nothing on this side, so mixed selections give
        // just the items that exist there.
        const QString name = ListModel()->CellText(row, column);
        if (name.isEmpty())
            continue;
        const struct_TreeItem* item = GetTreeItem(row);
        // The ".." of the file system's root names nothing an operation could act on.
        if (!keepDriveDots && item && name == QLatin1String("..") && DisplayName(item, name, side) != name)
            return {};
        // With paths asked for, the result has the form "/a/x.txt|/a/y.txt". The bar is the
        // separator, so receivers have to split at it.
        names.append(withPaths && item ? item->strPath[side] + u'/' + name : name);
    }
    return names.join(u'|');
}

struct_TreeItem* CZandrelView::FindTreeItemByRow(struct_TreeItem* item, int row) const
{
    // Depth first, and only below the given item, which is not tested itself. A null item gives
    // null.
    for (struct_TreeItem* child = item ? item->pFirstChild : nullptr; child; child = child->pNext) {
        if (child->nItem == row)
            return child;
        // A child's whole subtree is searched before its next sibling, in the order in which a
        // tree is listed.
        if (struct_TreeItem* found = FindTreeItemByRow(child, row))
            return found;
    }
    return nullptr;
}

// ---- Counts and jumps ------------------------------------------------------------------------

int CZandrelView::CountAnyDiffItems() const
{
    // The :: is needed because this method hides the free function of the same name, which does
    // the counting.
    return ::CountAnyDiffItems(RowItems(), m_bIncludeFoldersForDiffs);
}

bool CZandrelView::hasRowBeyond(bool forward, bool (*matches)(const struct_TreeItem* item, bool includeFolders)) const
{
    const std::pair<int, int> span = selectedRowSpan();
    // The search begins outside the selection. With rows 2 to 9 selected, forward starts at 10 and
    // backward at 1. With none selected, forward starts at row 1 and backward finds nothing.
    const int current = span.first < 0 ? 0 : (forward ? span.second : span.first);
    const CFolderListModel* rows = ListModel();
    for (int row = forward ? current + 1 : current - 1; row >= 0 && row < rows->RowCount(); row += forward ? 1 : -1) {
        if (matches(rows->Item(row), m_bIncludeFoldersForDiffs))
            return true;
    }
    return false;
}

bool CZandrelView::HasDifferentFileBeyond(bool forward) const
{
    // The lambda captures nothing, so it converts to the plain function pointer that hasRowBeyond
    // takes. The folder switch is ignored, as this search is for files only.
    return hasRowBeyond(forward, [](const struct_TreeItem* item, bool) { return IsDifferentFileItem(item); });
}

bool CZandrelView::HasAnyDiffBeyond(bool forward) const
{
    return hasRowBeyond(forward, IsAnyDiffItem);
}

void CZandrelView::jumpToDiff(bool anyDiff, bool forward, bool fromEnd)
{
    const std::vector<struct_TreeItem*> rows = RowItems();
    const int count = static_cast<int>(rows.size());
    int row;
    // From an end the search includes the first or last row itself, and the selection is gone even
    // if nothing matches. The first and last commands use this way without a check beforehand.
    if (fromEnd) {
        DeselectAllItems();
        row = forward ? 0 : count - 1;
    } else {
        // Steps off the edge of the old selection and clears it in the same call, so callers
        // should know that there is a target before they come here.
        row = GetSelectionEdge(forward, true) + (forward ? 1 : -1);
    }
    for (; row >= 0 && row < count; row += forward ? 1 : -1) {
        const struct_TreeItem* item = rows[row];
        // Has to use the same tests as the Has...Beyond methods; otherwise a jump they allow could
        // clear the selection and find no row.
        if (item && (anyDiff ? IsAnyDiffItem(item, m_bIncludeFoldersForDiffs) : IsDifferentFileItem(item))) {
            SelectListItem(row);
            scrollTo(ListModel()->index(row, 0));
            return;
        }
    }
}

void CZandrelView::OnViewNextDiff()
{
    // Without this check a jump with no target would still clear the selection, and the user would
    // lose the place in the list.
    if (HasDifferentFileBeyond(true))
        jumpToDiff(false, true, false);
}

void CZandrelView::OnViewPrevDiff()
{
    if (HasDifferentFileBeyond(false))
        jumpToDiff(false, false, false);
}

void CZandrelView::OnViewNextAnyDiff()
{
    if (HasAnyDiffBeyond(true))
        jumpToDiff(true, true, false);
}

void CZandrelView::OnViewPrevAnyDiff()
{
    if (HasAnyDiffBeyond(false))
        jumpToDiff(true, false, false);
}

void CZandrelView::OnViewFirstDiff()
{
    jumpToDiff(false, true, true);
}

void CZandrelView::OnViewLastDiff()
{
    jumpToDiff(false, false, true);
}

void CZandrelView::OnViewFirstAnyDiff()
{
    jumpToDiff(true, true, true);
}

void CZandrelView::OnViewLastAnyDiff()
{
    jumpToDiff(true, false, true);
}

// ---- Edit, View and Options commands ---------------------------------------------------------

QString CZandrelView::SelectedRowsText() const
{
    // One line per selected row, a tab after each cell, the last one included. A cell is cut to
    // 260 characters.
    QString text;
    const int columns = ListModel()->columnCount();
    for (int row : SelectedRows()) {
        for (int column = 0; column < columns; ++column)
            text += ListModel()->CellText(row, column).left(260) + u'\t';
        text += QStringLiteral("\r\n");
    }
    return text;
}

void CZandrelView::OnEditCopyHighlighted()
{
    if (GetSelectedItemCount() == 0)
        return;
    if (CopyTextToClipboard(SelectedRowsText()))
        LogText(QStringLiteral("Edit->Copy : contents in clipboard..."));
    else
        LogText(QStringLiteral("Edit->Copy : to clipboard failed"));
}

void CZandrelView::OnEditSelectAll()
{
    // There must be a row 0 for the scroll below.
    if (!ListHasRows())
        return;
    selectAll();
    scrollTo(ListModel()->index(0, 0));
}

void CZandrelView::OnViewReset()
{
    // The list is emptied before the root folders are forgotten. With m_nNextFile back at 0 and
    // both names empty, ReloadAfterFilter does not rescan either.
    ClearListAndColumns();
    if (RootFolders* roots = m_model.GetRootFolders()) {
        roots->m_nNextFile = 0;
        roots->m_strFiles[0].clear();
        roots->m_strFiles[1].clear();
    }
    viewport()->repaint();
}

void CZandrelView::OnViewIncludeFoldersToDiffs()
{
    // Only the switch changes here. The counts and the jumps read it each time they run, so the
    // next one follows it.
    m_bIncludeFoldersForDiffs = !m_bIncludeFoldersForDiffs;
}

void CZandrelView::FollowPreferences(bool productVersionBefore)
{
    SaveSettings();
    // The grid lines follow their stored switch ("GridlinesEnabled"), which the sheet leaves.
    ApplyGridLines();
    setFont(m_fontList);
    horizontalHeader()->setFont(m_fontHeader);
    // The font size may be negative, so its absolute value is used: -12 gives a row height of 14.
    SetRowHeight(qAbs(m_nFontSize) + 2);
    // Fonts and row height apply to an empty list too; the steps below need a tree.
    if (!ListHasRows() || !m_model.m_pRoot)
        return;
    BeginWaitCursor();
    BeginListUpdate();
    // The argument is the setting from before the change, as the model already holds the new one.
    // Refreshing and setting the states come before the fill, so that the rows are made from the
    // updated tree.
    if (productVersionBefore != m_model.m_bProductVersion)
        m_model.Refresh2Dirs();
    if (m_bCompareOptionsChanged)
        m_model.ReStatusAllFiles(m_model.m_pRoot);
    FillListFromTree(m_model.m_pRoot->pFirstChild, m_bColumnsChanged);
    EndListUpdate();
    EndWaitCursor();
}

void CZandrelView::ReloadAfterFilter()
{
    const RootFolders* roots = m_model.GetRootFolders();
    // A value of 2 is taken to mean that both root folders are set.
    const bool bothRoots = roots && roots->m_nNextFile == 2;
    // Set before the rescan, so that it already applies there. The arrow keys read the same flag
    // in OnKeyDown.
    m_model.m_bReadWholeTree = m_displayFilter.m_bFilterOn && m_displayFilter.m_bExpandAll && bothRoots;
    if (roots && !roots->m_strFiles[0].isEmpty())
        m_model.OnRescanFolders();
}

// ---- Keys ------------------------------------------------------------------------------------

void CZandrelView::ScrollKeepingSelection(int row, bool down)
{
    const int count = ListModel()->RowCount();
    if (row < 0 || row >= count)
        return;
    QScrollBar* bar = verticalScrollBar();
    // rowAt gives -1 when no row lies at that height, and row 0 is used then.
    const int top = rowAt(0) < 0 ? 0 : rowAt(0);
    // The inner qMax prevents a division by zero and the outer one a page of no rows.
    const int perPage = qMax(1, viewport()->height() / qMax(1, rowHeight(0)));
    if (down) {
        bar->setValue(bar->value() + 1);
        const int rowTop = rowViewportPosition(row);
        const bool hidden = rowTop < 0 || rowTop + rowHeight(row) > viewport()->height();
        // Going down, the list scrolls first and the row is checked afterwards. If it is no longer
        // fully visible, the new top row is selected instead, except when it was the last row.
        if (hidden && row != count - 1) {
            const int newTop = rowAt(0) < 0 ? 0 : rowAt(0);
            DeselectAllItems();
            SelectListItem(newTop);
        }
    } else {
        const int rowTop = rowViewportPosition(row);
        // Going up, the check comes before the scroll and so allows for one more row height. In a
        // viewport of 200 with rows of 20, a row at 165 would end at 205 afterwards, and counts as
        // leaving.
        const bool leaves = viewport()->height() < rowTop + 2 * rowHeight(row) || rowTop < 0;
        if (leaves && row != 0) {
            DeselectAllItems();
            // Picks the last full row after the scroll, if one step of the bar is one row: with
            // top 30 and 10 rows per page it is 38, and rows 29 to 38 are visible then.
            SelectListItem(qBound(0, top + perPage - 2, count - 1));
        }
        bar->setValue(bar->value() - 1);
    }
}

QString CZandrelView::rowSidePath(int row, int side) const
{
    const struct_TreeItem* item = row >= 0 ? GetTreeItem(row) : nullptr;
    const QString name = item ? ListModel()->CellText(row, side * m_nColumnsPerSide) : QString();
    // Empty when there is no row, no item or no name on this side, so callers can test the path
    // alone.
    return name.isEmpty() ? QString() : item->strPath[side] + u'/' + name;
}

bool CZandrelView::OnKeyDown(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;

    // A link pick takes every key before this (keyPressEvent).
    if (key == Qt::Key_Escape) {
        // The flag lives in the model and is cleared below by any other key that gets here, which
        // is what makes the two presses consecutive.
        if (m_model.m_bEscapePending) {
            // Two Esc presses with nothing between them end the program.
            m_model.m_bEscapePending = false;
            window()->close();
        } else {
            m_model.m_bEscapePending = true;
        }
        event->accept();
        return true;
    }
    m_model.m_bEscapePending = false;

    if (key == Qt::Key_Tab) {
        // Tab held down is a modifier of Delete; the list's cells are not stepped through.
        m_bTabDown = true;
        event->accept();
        return true;
    }

    // The menu key needs nothing here: the window system turns it into a context menu event
    // of its own (reason Keyboard), which the context menu answers.
    const int selected = GetSelectedItemCount();
    if (m_bDragStarted)
        return false;

    // Alt with a key is a command of the frame (copy between the sides, the jumps); a jump
    // that has nowhere to go is disabled, and its key then does nothing at all.
    if (isAltCombination(event)) {
        // Accepting these four keeps the list from moving its selection. Other Alt keys are
        // returned unhandled.
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End) {
            event->accept();
            return true;
        }
        return false;
    }
    const bool oneRowKey = key == Qt::Key_Right || key == Qt::Key_Insert || key == Qt::Key_F8 || key == Qt::Key_F12
                           || key == Qt::Key_R;
    // Tested before the cases below, so each of them can rely on there being no more than one
    // selected row.
    if (selected > 1 && oneRowKey) {
        AppMessageBox(LoadResString(kMultipleItemsStringId,
                                    QStringLiteral("Sorry,\nMultiple items not allowed for this operation.")),
                      MB_ICONERROR);
        event->accept();
        return true;
    }
    if (selected == 0
        && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Insert || key == Qt::Key_F12
            || key == Qt::Key_R))
        return key == Qt::Key_Left || key == Qt::Key_Right;   // the list would only move a cell

    const int first = GetFirstSelectedRow();
    const struct_TreeItem* item = first >= 0 ? GetTreeItem(first) : nullptr;
    switch (key) {
    case Qt::Key_F12:
        // Ctrl means the left side and Shift the right; with both held Shift wins. F8 below
        // follows the same rule.
        if (ctrl || shift) {
            const QString path = rowSidePath(first, shift ? 1 : 0);
            if (!path.isEmpty())
                LaunchNativeApp(path);
        }
        event->accept();
        return true;
    case Qt::Key_F8:
        if (ctrl || shift) {
            // The last argument is false, so ".." at the file system's root gives an empty text
            // and nothing is rendered.
            const QString names = GetSelectedNames(shift ? 1 : 0, true, false);
            if (!names.isEmpty())
                PDFRendition(names);
        }
        event->accept();
        return true;
    case Qt::Key_Insert: {
        // Only a folder row can become a root: Insert makes it the root of the sides that have
        // it, Ctrl+Insert of the left side, Shift+Insert of the right.
        if (item && item->nType == TREEITEM_FOLDER) {
            if (shift)
                OnMakeFolderRoot(1);
            else if (ctrl)
                OnMakeFolderRoot(0);
            else if (CanSetAsRoot()) {
                struct_TreeItem* folder = RowItems().at(static_cast<size_t>(first));
                const bool hasLeft = ItemHasSide(folder, 0);
                const bool hasRight = ItemHasSide(folder, 1);
                // 2 stands for both sides, 0 for the left and 1 for the right, so a folder found
                // on one side only replaces that root alone.
                SetAsRoot(folder, hasLeft && hasRight ? 2 : hasLeft ? 0 : 1, folder->strName);
            }
        }
        event->accept();
        return true;
    }
    case Qt::Key_R:
        if (ctrl) {
            // A file missing on one side gives an empty path for it, and the left path always goes
            // first.
            if (item && item->nType == TREEITEM_FILE)
                LaunchResourceCompare(rowSidePath(first, 0), rowSidePath(first, 1));
            event->accept();
            return true;
        }
        return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The last argument is true for Ctrl+Right, and for both arrows while the whole tree is
        // being read.
        HandleArrowKey(first, key, (ctrl && key == Qt::Key_Right) || m_model.m_bReadWholeTree);
        event->accept();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool down = key == Qt::Key_Down;
        if (selected == 0) {
            // With nothing selected, the first press only selects a row: the marked one or,
            // without a mark, the top visible one. It does not move yet.
            int row = GetSelectionMark();
            if (row < 0)
                row = qMax(0, rowAt(0));
            SelectListItem(row);
            event->accept();
            return true;
        }
        if (ctrl) {
            ScrollKeepingSelection(first, down);
            event->accept();
            return true;
        }
        if (!shift) {
            // The list moves on from the edge of the selection in the key's direction.
            const int from = down ? GetLastSelectedRow() : first;
            // Shrinks the selection to its edge and puts the mark there. The key is then returned
            // unhandled, and the list makes the step itself.
            DeselectAllItems();
            SelectListItem(from);
        }
        return false;
    }
    default:
        return false;
    }
}
