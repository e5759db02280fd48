// The dialog "Synchronize Folders" on real folders: its settings, the pending flag, the recent
// folders, the previews and the runs it starts, the backup list with restore and clean-up, and
// the outcome "Sync Stat".
#include "DropPaths.h"
#include "sync/ui/SyncApp.h"
#include "sync/ui/SyncMergeDir.h"

#include "sync/engine/SyncBackupStore.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/files/LocalFileSystem.h"
#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/ui/ReportListCtrl.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/files/ForwardingFileSystem.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/TreeContents.h"
#include "testsupport/WithoutRootFileAccess.h"

#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <sys/stat.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString kSection = QStringLiteral("SyncMerge");
// The same text is expected from a synchronisation and from a preview whose folder has gone.
const QString kFoldersMissing =
    QStringLiteral("Either folder name is empty or it is not a folder.\nSet it first and try again.");

// Gives each test two folders, one and two, with a registry and scripted dialog answers of its
// own. The constructor builds both folders from dir, so dir must be declared before them. Most
// tests drive the dialog's handlers directly and read the outcome through ReadSyncStat, the
// profile, the recorded messages and the files.
class SyncMergeDirTest : public ::testing::Test {
protected:
    SyncMergeDirTest() : one(dir.file("one")), two(dir.file("two"))
    {
        one.folder("");
        two.folder("");
    }

    // Calls OnInitDialog itself instead of DoModal, so no modal loop runs and the test can work
    // the controls one by one.
    std::unique_ptr<CSyncMergeDir> Open(const QString& folder1, const QString& folder2)
    {
        auto dialog = std::make_unique<CSyncMergeDir>(folder1, folder2);
        dialog->OnInitDialog();
        return dialog;
    }
    std::unique_ptr<CSyncMergeDir> OpenBoth() { return Open(one.root(), two.root()); }

    // The cast gives null when the control is of another class, so an id must fit the helper it is
    // passed to.
    static QLineEdit* Edit(CSyncMergeDir& dialog, int id) { return qobject_cast<QLineEdit*>(dialog.Control(id)); }
    static QAbstractButton* Button(CSyncMergeDir& dialog, int id)
    {
        return qobject_cast<QAbstractButton*>(dialog.Control(id));
    }
    // True only when Apply and OK are both enabled; a false result says that at least one of them
    // is not.
    static bool CanApply(CSyncMergeDir& dialog)
    {
        return Button(dialog, CSyncMergeDir::IDC_APPLY)->isEnabled() && Button(dialog, IDOK)->isEnabled();
    }
    // Filters by the kind of window, so that reports (BigEdit) and message boxes can be checked
    // apart; progress windows do not get between them.
    QStringList Messages(const QString& kind = QStringLiteral("CMessageBoxDialog")) const
    {
        QStringList texts;
        for (const plat::DialogRequest& request : answers.seen()) {
            if (request.kind == kind)
                texts << request.text;
        }
        return texts;
    }
    // Oldest entry first, the reverse of the order in which the recent-folders dialog lists them.
    static QStringList RecentFolders()
    {
        QStringList list;
        RegLoadMRUList(QString::fromUtf16(kSyncRecentFoldersKey), list);
        return list;
    }
    static QStringList Row(ReportListCtrl& list, int row)
    {
        QStringList cells;
        for (int column = 0; column < list.GetColumnCount(); ++column)
            cells << list.GetItemText(row, column);
        return cells;
    }

    testsupport::TempRegistry registry;
    testsupport::TempDir dir;
    testsupport::TreeBuilder one;
    testsupport::TreeBuilder two;
    testsupport::DialogAnswers answers;
    CSyncApp::ModuleState state;
};

TEST_F(SyncMergeDirTest, OpeningTakesTheLastFoldersOrTheFolderOfAFile)
{
    one.file("a.txt", "a");
    // The profile must be filled before the dialog opens, since the settings are read on opening.
    WriteProfileString(kSection, "Last Sync Folder1", one.root());
    WriteProfileString(kSection, "Last Sync Folder2", two.root());
    WriteProfileInt(kSection, "Sync Direction", 2);
    auto last = Open({}, {});
    EXPECT_EQ(Edit(*last, CSyncMergeDir::IDC_FOLDER1)->text(), one.root()) << "two empty texts: the last folders";
    EXPECT_EQ(Edit(*last, CSyncMergeDir::IDC_FOLDER2)->text(), two.root());
    EXPECT_TRUE(Button(*last, CSyncMergeDir::IDC_TWO_TO_ONE)->isChecked());
    EXPECT_TRUE(Button(*last, CSyncMergeDir::IDC_MODE_SYNC)->isChecked());
    EXPECT_TRUE(CanApply(*last)) << "both folders filled: a synchronisation is pending";
    // The key was not written by the test; the default of -1 tells a value of 0 that was stored
    // from a key that is absent.
    EXPECT_EQ(GetProfileInt(kSection, "Create Bacup", -1), 0) << "each setting is written straight back";

    // Only one text is empty here, so the saved folders are not used: the second edit stays empty
    // although the profile still holds a folder for it.
    auto file = Open(one.path("a.txt"), QString());
    EXPECT_EQ(Edit(*file, CSyncMergeDir::IDC_FOLDER1)->text(), one.root()) << "a file stands for its folder";
    EXPECT_EQ(Edit(*file, CSyncMergeDir::IDC_FOLDER2)->text(), QString());
    EXPECT_FALSE(CanApply(*file)) << "one folder empty: nothing pending";
}

TEST_F(SyncMergeDirTest, AfterAnApplyEveryChangedControlMakesTheNextOnePending)
{
    answers.always(IDOK, "CMessageBoxDialog");
    // Each case gets a new dialog and applies first, which lowers the pending flag; the one change
    // that follows must then raise it by itself.
    struct Case {
        const char* control;
        std::function<void(CSyncMergeDir&)> change;
    } cases[] = {
        {"direction", [](CSyncMergeDir& d) { Button(d, CSyncMergeDir::IDC_ONE_TO_TWO)->click(); }},
        {"backup box", [](CSyncMergeDir& d) { Button(d, CSyncMergeDir::IDC_BACKUP)->click(); }},
        {"one-side box", [](CSyncMergeDir& d) { Button(d, CSyncMergeDir::IDC_ONE_SIDE)->click(); }},
        {"exclude box", [](CSyncMergeDir& d) { Button(d, CSyncMergeDir::IDC_EXCLUDE)->click(); }},
        {"extension text", [](CSyncMergeDir& d) { Edit(d, CSyncMergeDir::IDC_EXCLUDE_TEXT)->setText("obj"); }},
        {"folder text", [](CSyncMergeDir& d) { Edit(d, CSyncMergeDir::IDC_FOLDER2)->setText(d.m_strFolder1); }},
    };
    for (const Case& c : cases) {
        auto dialog = OpenBoth();
        dialog->OnApply();
        ASSERT_FALSE(CanApply(*dialog)) << "nothing is pending right after an Apply";
        c.change(*dialog);
        EXPECT_TRUE(CanApply(*dialog)) << c.control;
    }

    // Once raised, the flag stays until the next Apply.
    auto dialog = OpenBoth();
    // The second click does not take back what the first one raised: the flag records that
    // something changed and does not compare the settings with those last applied.
    dialog->OnApply();
    Button(*dialog, CSyncMergeDir::IDC_ONE_TO_TWO)->click();
    Button(*dialog, CSyncMergeDir::IDC_BOTH)->click();
    EXPECT_TRUE(CanApply(*dialog));
    // Pending also needs both folder texts, so emptying one disables the buttons even with the
    // flag raised a moment ago.
    Edit(*dialog, CSyncMergeDir::IDC_FOLDER1)->setText(QString());
    EXPECT_FALSE(CanApply(*dialog)) << "an empty folder text makes nothing pending";
}

TEST_F(SyncMergeDirTest, ApplyNormalisesTheExtensionText)
{
    answers.always(IDOK, "CMessageBoxDialog");
    auto dialog = OpenBoth();
    Button(*dialog, CSyncMergeDir::IDC_EXCLUDE)->click();
    // Split at the commas this is " TMP", " ", "" and " obj ". Trimming and dropping the blanks
    // leaves TMP,obj in the edit, while the member and the profile hold the lower-case form
    // tmp,obj.
    Edit(*dialog, CSyncMergeDir::IDC_EXCLUDE_TEXT)->setText(" TMP, ,, obj ");
    dialog->OnApply();
    EXPECT_EQ(Edit(*dialog, CSyncMergeDir::IDC_EXCLUDE_TEXT)->text(), "TMP,obj");
    EXPECT_EQ(dialog->m_strLastExtList, "tmp,obj");
    EXPECT_EQ(GetProfileString(kSection, "File Ext to exclude"), "tmp,obj");
    EXPECT_EQ(GetProfileInt(kSection, "Exclude Sepcified File Extensions", -1), 1);
    // Apply puts the normalised text into the edit itself; that change must not count as one by
    // the user, or the buttons would be enabled again at once.
    EXPECT_FALSE(CanApply(*dialog)) << "the text Apply normalised is what was applied";

    // Here the profile is written by the click and not by Apply, and the new text still makes a
    // synchronisation pending.
    Button(*dialog, CSyncMergeDir::IDC_DEFAULT_EXTENSIONS)->click();
    EXPECT_EQ(Edit(*dialog, CSyncMergeDir::IDC_EXCLUDE_TEXT)->text(),
              "aps,suo,ncb,user,dep,obj,exp,res,ilk,pch,pdb,idb,cod,trg,tlb,wixobj,_ip,brk,dbg,inx,map,obs,tmp");
    EXPECT_EQ(GetProfileString(kSection, "File Ext to exclude"),
              Edit(*dialog, CSyncMergeDir::IDC_EXCLUDE_TEXT)->text())
        << "written at once";
    EXPECT_TRUE(CanApply(*dialog));
}

TEST_F(SyncMergeDirTest, RecentFoldersComeFromBrowseDropAndApplyNotFromTyping)
{
    answers.always(IDOK, "CMessageBoxDialog").answer(IDOK, "BrowseForFolder");
    auto dialog = Open({}, {});
    QLineEdit* folder1 = Edit(*dialog, CSyncMergeDir::IDC_FOLDER1);
    // The last text is a complete, existing folder: even that is not saved, so it is the way the
    // text came in that matters and not whether it is valid.
    for (const QString& partial : {QString("/"), dir.path().left(4), one.root()})
        folder1->setText(partial);
    EXPECT_EQ(RecentFolders(), QStringList()) << "typing saves nothing";

    // The scripted answer names no folder, so the choice is the one already in the edit.
    dialog->OnBrowse(1);
    EXPECT_EQ(RecentFolders(), QStringList({one.root()})) << "Browse saves the chosen folder";

    ASSERT_TRUE(synctest::DropPaths(*dialog->Control(CSyncMergeDir::IDC_FOLDER2), {two.root()}));
    EXPECT_EQ(dialog->m_strFolder2, two.root());
    EXPECT_EQ(RecentFolders(), QStringList({one.root(), two.root()})) << "a drop saves the folder";
    EXPECT_TRUE(CanApply(*dialog)) << "the drop's change is taken like typing";

    // Makes another folder the newest. Without it the list would already end in one, two, and the
    // saves made by Apply could not be told from the earlier ones. Saving a folder again moves its
    // entry to the end and adds no second one.
    RegSaveMRUEntry(QString::fromUtf16(kSyncRecentFoldersKey), dir.path(), kSyncRecentFoldersMax);
    dialog->OnApply();
    EXPECT_EQ(RecentFolders(), QStringList({dir.path(), one.root(), two.root()})) << "Apply saves both folders";
}

TEST_F(SyncMergeDirTest, OkKeepsTheResultOfTheOperationItRan)
{
    answers.always(IDOK, "CMessageBoxDialog");
    auto dialog = OpenBoth();
    // Removed only after the dialog has opened with both folders, so the synchronisation is still
    // pending and OK does run it.
    ASSERT_TRUE(QDir(two.root()).removeRecursively());
    dialog->OnOK();
    EXPECT_EQ(Messages(), QStringList({kFoldersMissing}));
    EXPECT_EQ(ReadSyncStat(), -1) << "the failed synchronisation is not reported as success";
    // The dialog closes with IDOK even though the run failed; the outcome is found in ReadSyncStat
    // alone.
    EXPECT_EQ(dialog->result(), IDOK);
}

TEST_F(SyncMergeDirTest, OkRunsThePendingSynchronisation)
{
    answers.answer(IDOK, "CSyncMergeDir").always(IDOK, "CMessageBoxDialog");
    // Both texts are three bytes long, so the sizes agree, and the times, 1000000000 seconds
    // apart, make the file in one the newer.
    one.file("a.txt", "new").mtime("a.txt", 2000000000);
    two.file("a.txt", "old").mtime("a.txt", 1000000000);
    CSyncMergeDir dialog(one.root(), two.root());
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(two.read("a.txt"), "new");
    // The value counts the files backed up, so 0 is a success here; failure and Cancel are
    // negative.
    EXPECT_EQ(ReadSyncStat(), 0) << "no backups: 0 files backed up";
    EXPECT_EQ(GetProfileString(kSection, "Last Sync Folder2"), two.root());
    EXPECT_EQ(dialog.BackupList().GetColumnCount(), 0) << "rows and columns go with OK";
}

TEST_F(SyncMergeDirTest, CancelReportsMinusTwoAfterAnApply)
{
    answers.always(IDOK, "CMessageBoxDialog");
    one.file("a.txt", "new").mtime("a.txt", 2000000000);
    two.file("a.txt", "old").mtime("a.txt", 1000000000);
    auto dialog = OpenBoth();
    dialog->OnApply();
    EXPECT_EQ(ReadSyncStat(), 0) << "no backup: 0 files backed up";
    // Cancel replaces the 0 of the finished run by -2, but the files that Apply has copied stay as
    // they are.
    dialog->OnCancel();
    EXPECT_EQ(ReadSyncStat(), -2);
    EXPECT_EQ(dialog->result(), IDCANCEL);
}

TEST_F(SyncMergeDirTest, TheOverwritePreviewExcludesWhatApplyWouldExclude)
{
    answers.always(IDOK, "CMessageBoxDialog").answer(IDOK, "BigEdit");
    // Both names get the same contents and times on each side, so only the exclusion can keep
    // a.tmp out of the report.
    for (const char* name : {"a.tmp", "b.txt"}) {
        one.file(name, "new").mtime(name, 2000000000);
        two.file(name, "old").mtime(name, 1000000000);
    }
    auto dialog = OpenBoth();
    Button(*dialog, CSyncMergeDir::IDC_EXCLUDE)->click();
    // Upper case on purpose: it has to match the extension of a.tmp.
    Edit(*dialog, CSyncMergeDir::IDC_EXCLUDE_TEXT)->setText("TMP");
    Button(*dialog, CSyncMergeDir::IDC_PREVIEW_OVERWRITES)->click();
    // The report window opens from within the click, so its text is already recorded here.
    const QStringList reports = Messages("BigEdit");
    ASSERT_EQ(reports.size(), 1) << qPrintable(Messages().join('\n'));
    EXPECT_TRUE(reports[0].contains(two.path("b.txt"))) << qPrintable(reports[0]);
    EXPECT_FALSE(reports[0].contains("a.tmp")) << "excluded before any Apply, as Apply would";
    EXPECT_EQ(two.read("b.txt"), "old") << "a preview writes nothing";
    EXPECT_EQ(qobject_cast<QLabel*>(dialog->Control(CSyncMergeDir::IDC_STATUS))->text(), QString())
        << "the status line is cleared after the scan";

    Button(*dialog, CSyncMergeDir::IDC_ONE_TO_TWO)->click();
    // The folder goes after the dialog has taken it in, so the preview has to check it again when
    // its button is clicked.
    QDir(two.root()).removeRecursively();
    Button(*dialog, CSyncMergeDir::IDC_PREVIEW_ONE_SIDE)->click();
    EXPECT_EQ(Messages().last(), kFoldersMissing);
}

// The disk as the dialog's worker reaches it. Each time the worker reads a status or lists a
// folder, the text of the status line is taken on the window's thread, after every text the
// worker sent it before (each text once, blanks left out).
class StatusLineWatch : public testsupport::ForwardingFileSystem {
public:
    StatusLineWatch() : ForwardingFileSystem(LocalFileSystem::Instance()) {}
    bool Status(const QString& path, plat::FileStat& out, bool followLink) override
    {
        look();
        return ForwardingFileSystem::Status(path, out, followLink);
    }
    int ListFolder(const QString& folder, bool followLink, std::vector<FolderEntry>& entries, bool* sawDotDot) override
    {
        look();
        return ForwardingFileSystem::ListFolder(folder, followLink, entries, sawDotDot);
    }

    QLabel* status = nullptr;
    QStringList seen;

private:
    void look()
    {
        // Until the test sets the label, nothing is recorded, so reads during opening do not
        // count. A call on the label's own thread must return too: a blocking call from a thread
        // to itself would wait forever.
        if (!status || QThread::currentThread() == status->thread())
            return;
        // Events posted to a thread are handled in order, so the requests posted earlier have put
        // their text in the label by now. The worker waits until the lambda has run, so the list
        // needs no lock.
        QMetaObject::invokeMethod(
            status,
            [this] {
                // Only a repeat of the last text is dropped; a text that came back after a
                // different one would be listed again.
                if (!status->text().isEmpty() && (seen.isEmpty() || seen.last() != status->text()))
                    seen << status->text();
            },
            Qt::BlockingQueuedConnection);
    }
};

TEST_F(SyncMergeDirTest, PreviewsShowTheirPhasesInTheStatusLine)
{
    answers.always(IDOK, "CMessageBoxDialog").always(IDOK, "BigEdit");
    one.file("a.txt", "new").mtime("a.txt", 2000000000);
    two.file("a.txt", "old").mtime("a.txt", 1000000000);
    one.file("only1.txt", "1");
    two.file("only2.txt", "2");
    StatusLineWatch disk;
    // The file system goes in through the constructor, and the label is handed to it only after
    // OnInitDialog.
    CSyncMergeDir dialog(one.root(), two.root(), nullptr, &disk);
    dialog.OnInitDialog();
    disk.status = qobject_cast<QLabel*>(dialog.Control(CSyncMergeDir::IDC_STATUS));
    // The worker reads the disk while it scans and when it compares the times of a.txt.
    const struct {
        int button;
        QStringList seen;
    } cases[] = {
        {CSyncMergeDir::IDC_PREVIEW_OVERWRITES,
         {"Phase 1/4: Scanning both folders...", "Phase 4/4: Comparing a.txt"}},
        {CSyncMergeDir::IDC_PREVIEW_ONE_SIDE,
         {"Phase 1/4: Scanning both folders...", "Phase 2/4: Processing only1.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The list outlives a case, so it starts empty for each button.
        disk.seen.clear();
        Button(dialog, c.button)->click();
        EXPECT_EQ(disk.seen, c.seen);
        EXPECT_EQ(disk.status->text(), QString()) << "cleared at the end";
    }
    EXPECT_EQ(Messages("BigEdit").size(), 2);
}

TEST_F(SyncMergeDirTest, ARunWithBackupsIsListedAndRestoredByTheDialog)
{
    answers.always(IDOK, "CMessageBoxDialog");
    // The file sub/a.txt differs in time and text, while same.txt has the same text on both sides.
    // Only the first is replaced, so one file is backed up.
    one.file("sub/a.txt", "new a").mtime("sub/a.txt", 2000000000).file("same.txt", "s");
    two.file("sub/a.txt", "old a").mtime("sub/a.txt", 1000000000).file("same.txt", "s");
    // Taken before the run, as the state that the restore has to bring back.
    const auto before = testsupport::treeContents(two.root());
    auto dialog = OpenBoth();
    Button(*dialog, CSyncMergeDir::IDC_BACKUP)->click();
    dialog->OnApply();
    EXPECT_EQ(two.read("sub/a.txt"), "new a");
    EXPECT_EQ(ReadSyncStat(), 1) << "one file backed up";
    ReportListCtrl& list = dialog->BackupList();
    ASSERT_EQ(list.GetItemCount(), 1);
    // The columns are the row number, the run's stamp, its backup folder, the number of files and
    // the two folders.
    const QStringList row = Row(list, 0);
    EXPECT_EQ(row.value(0), "000");
    EXPECT_EQ(row.value(1), dialog->m_strStamp);
    EXPECT_EQ(row.value(2), dialog->Store().RunFolder(dialog->m_strStamp));
    EXPECT_EQ(row.mid(3), QStringList({"1", one.root(), two.root()}));
    EXPECT_FALSE(list.isEnabled()) << "the list takes part in restore and clean-up only";

    Button(*dialog, CSyncMergeDir::IDC_MODE_RESTORE)->click();
    EXPECT_TRUE(list.isEnabled());
    // A restore works on the selected run, so the row is selected before Apply is expected to be
    // available.
    list.topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(CanApply(*dialog));
    EXPECT_TRUE(Button(*dialog, CSyncMergeDir::IDC_VIEW_BACKUP)->isEnabled());
    dialog->OnApply();
    EXPECT_EQ(testsupport::treeContents(two.root()), before) << "the state before the run, byte for byte";
    EXPECT_EQ(ReadSyncStat(), 1);
    // A run that has been restored is taken out of the list.
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(Messages().last(), "Restoring the previous backup to\n\n" + one.root() + "\n" + two.root() + "\n\nwas done.");
}

TEST_F(SyncMergeDirTest, CleanupRemovesTheSelectedRunsAndRenumbers)
{
    answers.always(IDOK, "CMessageBoxDialog");
    QStringList stamps;
    {
        SyncBackupStore store(LocalFileSystem::Instance());
        // The three runs begin within moments of each other, yet each needs a stamp of its own,
        // because the stamp names both its folder and its registry key.
        for (int i = 0; i < 3; ++i) {
            int error = 0;
            stamps << store.BeginRun(QDateTime::currentDateTime(), one.root(), two.root(), error);
            ASSERT_FALSE(stamps.last().isEmpty()) << error;
        }
    }
    auto dialog = OpenBoth();
    ReportListCtrl& list = dialog->BackupList();
    ASSERT_EQ(list.GetItemCount(), 3);
    Button(*dialog, CSyncMergeDir::IDC_MODE_CLEANUP)->click();
    // Clears whatever the dialog has selected, so that exactly rows 0 and 2 are chosen and the
    // middle run is left.
    list.clearSelection();
    list.topLevelItem(0)->setSelected(true);
    list.topLevelItem(2)->setSelected(true);
    EXPECT_FALSE(Button(*dialog, CSyncMergeDir::IDC_VIEW_BACKUP)->isEnabled()) << "two rows: no folder to view";
    ASSERT_TRUE(CanApply(*dialog));
    dialog->OnApply();
    // Two runs were removed and the value is still 1, so after a clean-up it is not the number of
    // runs.
    EXPECT_EQ(ReadSyncStat(), 1);
    ASSERT_EQ(list.GetItemCount(), 1);
    // The run that stays was in row 1 and now carries the number 000: the numbers follow the rows
    // and do not belong to the runs.
    EXPECT_EQ(Row(list, 0).mid(0, 2), QStringList({"000", stamps[1]}));
    EXPECT_FALSE(QDir(dialog->Store().RunFolder(stamps[0])).exists());
    EXPECT_FALSE(plat::Registry::keyExists(plat::RegRoot::CurrentUser,
                                           QString::fromUtf16(kSyncBackupsKey) + u'\\' + stamps[2]));
}

TEST_F(SyncMergeDirTest, OnlyTheRunsOlderThanAWeekAreOfferedAndRemoved)
{
    // The Yes is tied to the text of the question; other message boxes get OK.
    answers.answer(IDYES, "CMessageBoxDialog", "older than a week").always(IDOK, "CMessageBoxDialog");
    const QDateTime now = QDateTime::currentDateTime();
    QStringList stamps;
    {
        SyncBackupStore store(LocalFileSystem::Instance());
        int error = 0;
        // Nine and eight days are past the limit of a week, one day and none are not, so the first
        // two stamps are to go and the last two to stay.
        for (const QDateTime& when : {now.addDays(-9), now.addDays(-8), now.addDays(-1), now})
            stamps << store.BeginRun(when, one.root(), two.root(), error);
    }
    auto dialog = OpenBoth();
    // The question is asked while the dialog opens, before any control is used, and the list is
    // then filled with what is left.
    EXPECT_EQ(Messages().value(0), "There are 2 backups older than a week.\n\nDo you want to remove them?");
    ReportListCtrl& list = dialog->BackupList();
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(Row(list, 0).mid(0, 2), QStringList({"000", stamps[2]}));
    EXPECT_EQ(Row(list, 1).mid(0, 2), QStringList({"001", stamps[3]}));
}

TEST_F(SyncMergeDirTest, AnOldRunWhoseFolderCannotBeDeletedStaysListed)
{
    answers.answer(IDYES, "CMessageBoxDialog", "older than a week").always(IDOK, "CMessageBoxDialog");
    const QDateTime now = QDateTime::currentDateTime();
    SyncBackupStore store(LocalFileSystem::Instance());
    int error = 0;
    const QString old = store.BeginRun(now.addDays(-9), one.root(), two.root(), error);
    const QString recent = store.BeginRun(now, one.root(), two.root(), error);
    ASSERT_FALSE(old.isEmpty());
    // Both runs have to be stored before this folder loses its write permission, since their own
    // folders are created in it.
    const QByteArray base = plat::encodePath(store.Base());
    // Deleting a folder needs write permission on its parent. Mode 0555 takes that away but still
    // lets the runs be read, so the removal fails while the list can be built.
    ASSERT_EQ(::chmod(base.constData(), 0555), 0);
    {
        // Root is not held back by permission bits, so the dialog has to run without that right
        // for the deletion to fail. The block ends this before the mode is set back.
        testsupport::WithoutRootFileAccess asUser;
        auto dialog = OpenBoth();
        // With a single old run the question is worded in the singular.
        EXPECT_EQ(Messages().value(0), "There is one backup older than a week.\n\nDo you want to remove it?");
        ReportListCtrl& list = dialog->BackupList();
        ASSERT_EQ(list.GetItemCount(), 2) << "the run whose folder stayed is still listed";
        EXPECT_EQ(Row(list, 0).mid(0, 2), QStringList({"000", old}));
        // The registry entry must stay as long as the folder does; without it the backup would
        // remain on the disk with nothing to list it by.
        EXPECT_TRUE(plat::Registry::keyExists(plat::RegRoot::CurrentUser,
                                              QString::fromUtf16(kSyncBackupsKey) + u'\\' + old))
            << "and still registered";
    }
    ::chmod(base.constData(), 0755);
}

TEST_F(SyncMergeDirTest, CancelInTheProgressWindowLeavesEveryFileOldOrNew)
{
    answers.always(IDOK, "CMessageBoxDialog").answer(IDCANCEL, "CProgressWnd");
    for (int i = 0; i < 50; ++i) {
        // Padded to two digits, so the names run from f00.txt to f49.txt.
        const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0'));
        // Each text carries the name of its file, so a mix-up between files would show as well as
        // a mix of old and new.
        one.file(name, "new " + name.toUtf8()).mtime(name, 2000000000);
        two.file(name, "old " + name.toUtf8()).mtime(name, 1000000000);
    }
    auto dialog = OpenBoth();
    Button(*dialog, CSyncMergeDir::IDC_BACKUP)->click();
    dialog->OnApply();
    int replaced = 0;
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0'));
        const QByteArray content = two.read(name);
        // A file cut off halfway through the copy would match neither text.
        EXPECT_TRUE(content == "new " + name.toUtf8() || content == "old " + name.toUtf8()) << qPrintable(name);
        replaced += content.startsWith("new") ? 1 : 0;
    }
    // How many files are done when Cancel is noticed depends on the timing of the two threads, so
    // the test asks only that some were left.
    EXPECT_LT(replaced, 50) << "Cancel stopped the run";
    EXPECT_LT(ReadSyncStat(), 0) << "a cancelled run is no success for the host";
}

} // namespace
