/*
 * Shows the view's undo records as list rows and turns the selected rows into calls that undo,
 * discard or describe those records. DoModal fills the list through OnInitDialog before the dialog
 * runs, and the button handlers then work on the live list. Row order follows the linked list at
 * m_pUndoList, so a row's position and its record's position must stay equal; Undo and Remove All
 * therefore take away a row together with its record.
 */
#include "zandrel/view/UndoHistoryDlg.h"

#include "zandrel/view/ZandrelView.h"
#include "zandrel/undo/UndoStrings.h"
#include "zandrel/undo/UndoTexts.h"

#include "Common/feedback/Messages.h"
#include "Common/system/Shortcuts.h"
#include "Common/ui/DataTipListCtrl.h"
#include "Common/ui/DialogUnits.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

const QString kInternalsTitle = QStringLiteral("Undo Internals");

// Asked before Remove All: the backups it deletes cannot be brought back.
const QString kRemoveAllQuestion = QStringLiteral(
    "Remove all undo records and delete their backups?\n\nThe operations can no longer be undone afterwards.");

} // namespace

// Builds the widgets only; columns and rows wait for OnInitDialog. Everything made here has the
// dialog as its Qt parent or joins its layout, so nothing needs deleting by hand.
CUndoHistory::CUndoHistory(CZandrelView* view) : QDialog(view), m_pView(view)
{
    setWindowTitle(QStringLiteral("Undo List Dialog"));
    setObjectName(QStringLiteral("CUndoHistory"));
    resize(DialogUnitsToPixels(font(), 401, 198));

    m_list = new CDataTipListCtrl(this);
    m_list->setObjectName(QStringLiteral("UndoList"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* hint =
        new QLabel(QStringLiteral("Select one or more items in # column, and then click one of the buttons below."), this);

    struct Button {
        int id;
        const char* text;
        void (CUndoHistory::*handler)();
    };
    const Button buttons[] = {
        {IDC_HELP, "&Help", &CUndoHistory::OnHelp},
        {IDC_UNDO, "&Undo", &CUndoHistory::OnUndo},
        {IDC_REMOVE_ALL, "Remove &All", &CUndoHistory::OnRemoveAll},
        {IDC_DETAIL, "Detail Undo &Info", &CUndoHistory::OnDetailUndoInfo},
    };
    auto* row = new QHBoxLayout;
    for (const Button& button : buttons) {
        auto* push = new QPushButton(QString::fromLatin1(button.text), this);
        // Buttons in a QDialog are auto-default from the start, so Enter would press whichever has
        // the focus, Remove All included. Switched off, Enter goes to Close, the default button
        // below.
        push->setAutoDefault(false);
        connect(push, &QPushButton::clicked, this, button.handler);
        row->addWidget(push);
    }
    row->addStretch();
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &CUndoHistory::onClose);
    row->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(hint);
    layout->addLayout(row);
}

int CUndoHistory::DoModal()
{
    OnInitDialog();
    plat::DialogRequest request;
    request.kind = QStringLiteral("CUndoHistory");
    request.title = windowTitle();
    request.id = kTemplateId;
    request.buttons = {QStringLiteral("Help"), QStringLiteral("Undo"), QStringLiteral("Remove All"),
                       QStringLiteral("Detail Undo Info"), QStringLiteral("Close")};
    return plat::execModal(*this, request);
}

void CUndoHistory::OnInitDialog()
{
    // Rows and columns both go first, so showing the same dialog object again does not add a
    // second set of columns.
    m_list->DeleteAllItems();
    m_list->setColumnCount(0);
    m_list->setRootIsDecorated(false);
    m_list->InsertColumn(0, QStringLiteral("#"), LVCFMT_RIGHT, 30);
    m_list->InsertColumn(1, LoadResString(IDS_UNDO_COL_LAST_ACTION), LVCFMT_LEFT, 105);
    m_list->InsertColumn(2, LoadResString(IDS_UNDO_COL_FILES), LVCFMT_RIGHT, 45);
    m_list->InsertColumn(3, LoadResString(IDS_UNDO_COL_PATHS), LVCFMT_LEFT, 397);
    int index = 0;
    // Walks the records from the head, so index is both the row and the record's place in the
    // list. OnDetailUndoInfo relies on that match.
    for (const struct_UndoRecord* record = m_pView->m_pUndoList; record; record = record->pNext) {
        const UndoHistoryRow row = UndoHistoryRowOf(record);
        // A row that cannot be inserted would put every later row against the wrong record.
        if (m_list->InsertItem(index, row.number) != index)
            break;
        m_list->SetItemText(index, 1, row.action);
        m_list->SetItemText(index, 2, row.files);
        m_list->SetItemText(index, 3, row.paths);
        ++index;
    }
    if (m_list->GetItemCount() > 0) {
        SelectRows({0});
        m_list->setFocus();
    }
}

void CUndoHistory::SelectRows(const QList<int>& rows)
{
    m_list->clearSelection();
    for (int row : rows) {
        // A row number beyond the list yields no item and is passed over.
        if (QTreeWidgetItem* item = m_list->topLevelItem(row))
            item->setSelected(true);
    }
    // NoUpdate moves the current item alone. The default command would select just that item, so
    // asking for rows 0, 1 and 2 would leave only row 0 selected.
    if (!rows.isEmpty() && m_list->topLevelItem(rows.first()))
        m_list->setCurrentItem(m_list->topLevelItem(rows.first()), 0, QItemSelectionModel::NoUpdate);
}

QList<int> CUndoHistory::selectedRows() const
{
    QList<int> rows;
    for (QTreeWidgetItem* item : m_list->selectedItems())
        rows.append(m_list->indexOfTopLevelItem(item));
    // selectedItems promises no row order; OnUndo reads the first and last entries as the lowest
    // and highest row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

int CUndoHistory::numberOfRow(int row) const
{
    // A cell that holds no number gives -1 instead of the 0 that a failed toInt returns.
    bool ok = false;
    const int number = m_list->GetItemText(row, 0).toInt(&ok);
    return ok ? number : -1;
}

void CUndoHistory::OnUndo()
{
    // Taken once, before any row is deleted, so the count of records to undo stays fixed while the
    // live selection shrinks.
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // The rows are sorted and distinct, so the two ends prove an unbroken run from the top: 0, 1,
    // 2 passes because 2 is 3 - 1, while 0, 2 fails because 2 is not 2 - 1.
    if (rows.first() != 0 || rows.last() != rows.size() - 1) {
        AppMessageBox(LoadResString(IDS_UNDO_SELECT_FROM_TOP), MB_OK | MB_ICONERROR, IDS_UNDO_SELECT_FROM_TOP);
        return;
    }
    // The newest first; each undone row goes, so the next one is row 0 again. A record that
    // cannot be undone (the view has said so) stops the run.
    for (qsizetype done = 0; done < rows.size(); ++done) {
        if (!m_pView->UndoListRecord(numberOfRow(0)))
            break;
        m_list->DeleteItem(0);
    }
}

void CUndoHistory::OnRemoveAll()
{
    if (m_list->GetItemCount() == 0)
        return;
    if (AppMessageBox(kRemoveAllQuestion, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Counting down keeps the rows still to come at their numbers: of three rows, 2 goes first,
    // then 1, then 0.
    for (int row = m_list->GetItemCount() - 1; row >= 0; --row) {
        // The address of the list head is passed, so the head itself can change when its record is
        // taken out. The clean-up needs the record's contents and must come before it is freed.
        struct_UndoRecord* record = RemoveUndoRecord(numberOfRow(row), &m_pView->m_pUndoList);
        m_pView->m_undo.CleanUndoRecordList(record);
        FreeUndoRecord(&record);
        m_list->DeleteItem(row);
    }
}

void CUndoHistory::OnDetailUndoInfo()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) {
        AppMessageBox(LoadResString(IDS_UNDO_NONE_SELECTED), MB_OK, IDS_UNDO_NONE_SELECTED, kInternalsTitle);
        return;
    }
    // One flag per row, by position: rows 0 and 2 chosen out of four give true, false, true,
    // false.
    QList<bool> selected(m_list->GetItemCount(), false);
    for (int row : rows)
        selected[row] = true;
    AppMessageBox(UndoInternalsText(m_pView->m_pUndoList, selected), MB_OK, 0, kInternalsTitle);
}

void CUndoHistory::OnHelp()
{
    OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("_4.1_Undo_History"));
}

void CUndoHistory::reject()
{
    // The inherited reject would end with QDialog::Rejected, which is 0, not IDCANCEL. The rows
    // stay on this path, unlike in onClose; the next OnInitDialog clears them.
    done(IDCANCEL);
}

void CUndoHistory::onClose()
{
    m_list->DeleteAllItems();
    m_list->setColumnCount(0);
    done(IDOK);
}
