// The backup list of the synchronisation dialog: one row per run of the backup store, the offer
// to remove runs older than a week when the dialog opens, restore and clean-up of the selected
// runs, the row of a run just made, and the view of a run's folder in the file manager.
#include "sync/ui/SyncMergeDir.h"

#include "sync/engine/SyncBackupStore.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/text/PrintfFormat.h"
#include "Common/ui/ReportListCtrl.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// Column positions in the list. FillBackupList inserts the columns in this order, and RowPath and
// AddBackupRow address cells by these values, so the enum and the insertion order must change
// together.
enum Column { kNumber = 0, kStamp = 1, kFolder = 2, kFiles = 3, kDir1 = 4, kDir2 = 5 };
// Each cell shows its path readably; the path itself, as the store names it, is kept beside it.
constexpr int kPathRole = Qt::UserRole + 1;

// Returns the stored text of a cell rather than the one on screen, which may have been altered for
// display. Everything handed to the store or to another program has to come from here. A row that
// does not exist gives an empty string.
QString RowPath(const ReportListCtrl& list, int row, int column)
{
    const QTreeWidgetItem* item = list.topLevelItem(row);
    return item ? item->data(column, kPathRole).toString() : QString();
}

} // namespace

// Appends one run at the end of the list. The row number counts from zero and is padded to three
// digits, so the first row reads 000 and the thirteenth 012.
void CSyncMergeDir::AddBackupRow(const QString& stamp, const QString& folder, qint64 files, const QString& dir1,
                                 const QString& dir2)
{
    const int row = m_pList->InsertItem(m_pList->GetItemCount(), FormatText("%.3d", m_pList->GetItemCount()));
    const QString texts[6] = {QString(), stamp, folder, FormatText("%I64d", files), dir1, dir2};
    // The number column is left out because InsertItem has already filled it and
    // RenumberBackupRows may rewrite it. The other cells keep their raw value under kPathRole; the
    // file count is shown without path conversion.
    for (const int column : {kStamp, kFolder, kFiles, kDir1, kDir2}) {
        m_pList->SetItemText(row, column, column == kFiles ? texts[column] : plat::displayPath(texts[column]));
        m_pList->topLevelItem(row)->setData(column, kPathRole, texts[column]);
    }
}

void CSyncMergeDir::FillBackupList()
{
    // The columns are created only while the list has none, so filling it again does not duplicate
    // them.
    if (m_pList->GetColumnCount() == 0) {
        m_pList->InsertColumn(kNumber, QStringLiteral("#"), LVCFMT_LEFT, 30);
        m_pList->InsertColumn(kStamp, QStringLiteral("Last Sync Time"), LVCFMT_LEFT, 105);
        m_pList->InsertColumn(kFolder, QStringLiteral("Backup Location"), LVCFMT_LEFT, 200);
        m_pList->InsertColumn(kFiles, QStringLiteral("# Files"), LVCFMT_RIGHT, 45);
        m_pList->InsertColumn(kDir1, QStringLiteral("Original Dir1"), LVCFMT_LEFT, 250);
        m_pList->InsertColumn(kDir2, QStringLiteral("Original Dir2"), LVCFMT_LEFT, 250);
    }
    std::vector<int> oldRows;
    {
        const QSignalBlocker blocker(m_pList);
        for (const SyncBackupRun& run : m_store->Runs(QDateTime::currentDateTime())) {
            // The count is taken before the row is added, so it equals the index the row is about
            // to get: with two rows listed, an old third run is recorded as 2.
            if (run.old)
                oldRows.push_back(m_pList->GetItemCount());
            AddBackupRow(run.stamp, run.folder, run.files, run.dir1, run.dir2);
        }
        if (m_pList->GetItemCount() > 0)
            m_pList->setCurrentItem(m_pList->topLevelItem(0));
    }
    OfferOldBackupRemoval(oldRows);
}

void CSyncMergeDir::OfferOldBackupRemoval(const std::vector<int>& oldRows)
{
    if (oldRows.empty())
        return;
    if (AppMessageBox(SyncOldBackupsQuestion(static_cast<int>(oldRows.size())), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Exactly the rows judged old go, from the last so that the others keep their places; a
    // run whose folder could not be deleted stays listed and registered.
    const QSignalBlocker blocker(m_pList);
    for (auto row = oldRows.rbegin(); row != oldRows.rend(); ++row) {
        if (m_store->Remove(RowPath(*m_pList, *row, kStamp)) == 0)
            m_pList->DeleteItem(*row);
    }
    // Deletions leave gaps in the number column: after the middle one of three rows goes, 000 and
    // 002 become 000 and 001.
    RenumberBackupRows();
    if (m_pList->GetItemCount() > 0)
        m_pList->setCurrentItem(m_pList->topLevelItem(0));
}

void CSyncMergeDir::RenumberBackupRows()
{
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
        m_pList->SetItemText(row, kNumber, FormatText("%.3d", row));
}

// The indexes come back in ascending order. RunBackupOperation depends on this when it walks them
// backwards to delete rows.
std::vector<int> CSyncMergeDir::SelectedBackupRows() const
{
    std::vector<int> rows;
    for (int row = 0; row < m_pList->GetItemCount(); ++row) {
        if (m_pList->topLevelItem(row)->isSelected())
            rows.push_back(row);
    }
    return rows;
}

// Lists a run only if it is registered under the backups key; an empty or unregistered stamp gives
// false and leaves the list unchanged. The two original folders are read from the registry, while
// the file count is the caller's.
bool CSyncMergeDir::AddRunRow(const QString& stamp, int backedUp)
{
    const QString key = QString::fromUtf16(kSyncBackupsKey) + u'\\' + stamp;
    if (stamp.isEmpty() || !plat::Registry::keyExists(plat::RegRoot::CurrentUser, key))
        return false;
    plat::RegValue dir1;
    plat::RegValue dir2;
    plat::Registry::queryValue(plat::RegRoot::CurrentUser, key, QStringLiteral("Dir1"), dir1);
    plat::Registry::queryValue(plat::RegRoot::CurrentUser, key, QStringLiteral("Dir2"), dir2);
    const QSignalBlocker blocker(m_pList);
    AddBackupRow(stamp, m_store->RunFolder(stamp), backedUp, dir1.text, dir2.text);
    return true;
}

// Restores or removes each selected run according to the mode, and returns -1 without touching
// anything when no row is selected.
int CSyncMergeDir::RunBackupOperation()
{
    const std::vector<int> rows = SelectedBackupRows();
    if (rows.empty())
        return -1;
    QString lastDir1;
    QString lastDir2;
    bool lastRestored = false;
    {
        const QSignalBlocker blocker(m_pList);
        // Going from the bottom up keeps the remaining indexes valid. With rows 1 and 4 selected,
        // deleting 4 leaves 1 in place; deleting 1 first would move the other run to row 3.
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            const QString stamp = RowPath(*m_pList, *row, kStamp);
            const QString folder = RowPath(*m_pList, *row, kFolder);
            int error = 0;
            if (m_nMode == kRestore) {
                lastDir1 = RowPath(*m_pList, *row, kDir1);
                lastDir2 = RowPath(*m_pList, *row, kDir2);
                QStringList failures;
                error = m_store->Restore(stamp, failures);
                lastRestored = error == 0;
                if (error != 0 && !failures.isEmpty()) {
                    // Files that did not go back keep the whole run: it is neither removed nor
                    // unlisted.
                    AppMessageBox(FormatText("Restoring the previous backup to\n%s\n\nfailed for the following "
                                             "file(s):\n%s",
                                             plat::displayPath(lastDir1 + u'\n' + lastDir2),
                                             plat::displayPath(failures.join(u'\n'))),
                                  MB_ICONERROR);
                    continue;
                }
            } else {
                error = m_store->Remove(stamp);
            }
            // A restore that returns 0 drops its row just as a clean-up does, so a restored run is
            // no longer offered.
            if (error == 0)
                m_pList->DeleteItem(*row);
            else
                AppMessageBox(SyncRemoveFailedText(folder), MB_ICONERROR);
        }
        RenumberBackupRows();
    }
    if (m_nMode == kRestore && lastRestored)
        AppMessageBox(SyncRestoreDoneText(lastDir1, lastDir2), MB_ICONINFORMATION);
    // The list's signals were blocked while rows were deleted, so the pending flag and the buttons
    // must be brought up to date explicitly.
    OnBackupListChanged();
    return 1;
}

void CSyncMergeDir::OnViewBackupFolder()
{
    const std::vector<int> rows = SelectedBackupRows();
    if (rows.size() != 1)
        return;
    // The raw folder path is passed as an argument of its own, because the displayed text need not
    // name the real folder.
    plat::startDetached(QStringLiteral("xdg-open"), QStringList{RowPath(*m_pList, rows.front(), kFolder)});
}

void CSyncMergeDir::OnBackupListChanged()
{
    // The list takes part in restore and clean-up only.
    if (m_nMode == kSynchronize)
        return;
    const size_t selected = SelectedBackupRows().size();
    // Restore needs exactly one run, clean-up at least one: two selected rows enable Apply and OK
    // for a clean-up but not for a restore. Viewing needs exactly one in either mode.
    m_bPending = (m_nMode == kRestore && selected == 1) || (m_nMode == kCleanup && selected >= 1);
    m_pViewBackup->setEnabled(m_nMode != kSynchronize && selected == 1);
    m_pApply->setEnabled(m_bPending);
    m_pOK->setEnabled(m_bPending);
    UpdateData(false);
}
