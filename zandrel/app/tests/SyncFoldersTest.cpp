// Action > Sync Folders (Ctrl+D): which two folders the view hands the synchronisation library,
// through a stand-in of libSync.so loaded by its absolute path that writes down its arguments;
// a missing library; the auto refresh around the call.
#include "ZandrelTestSupport.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/ScopedEnv.h"

#include "platform/PathEncoding.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtWidgets/QMenuBar>

#include <utility>

namespace zandreltest {
namespace {

// The two folders of a call as the stand-in library writes them down.
QString Call(const QString& first, const QString& second)
{
    // The bar parts the two texts, so an empty side stays visible: Call({}, {}) is "|", and a
    // folder present only on the left gives its path followed by "|".
    return first + u'|' + second;
}

// Each test works on its own copy of the recording library and its own record file, both under the
// fixture's dir, so Calls() holds only the calls made by that test.
class SyncFoldersTest : public ZandrelFixture {
protected:
    SyncFoldersTest()
        : libraryFolder(dir.file("lib")), recordFile(dir.file("calls.bin")),
          recordEnv("SYNC_RECORD_FILE", plat::encodePath(recordFile))
    {
        // QFile::copy does not create missing folders, so the target folder has to exist first.
        QDir().mkpath(libraryFolder);
        EXPECT_TRUE(QFile::copy(QStringLiteral(SYNC_RECORDER_LIBRARY), libraryFolder + "/libSync.so"));
        // The trees supply one row for each case: a file and a folder present on both sides with
        // different content, and a folder that only the left side has.
        left.file("a.txt", "1").file("both/x", "1").folder("onlyLeft");
        right.file("a.txt", "2").file("both/x", "2");
    }

    std::unique_ptr<CMainFrame> Frame()
    {
        auto frame = MakeFrame();
        // The path belongs to the view, so it is set anew for each frame, before the first sync
        // command.
        View(*frame).m_strSyncLibrary = libraryFolder + "/libSync.so";
        return frame;
    }
    QStringList Calls() const { return RecordedSyncCalls(recordFile); }

    // Members are initialised in the order of their declaration: recordEnv is built from
    // recordFile, so it must stay below it.
    QString libraryFolder;
    QString recordFile;
    testsupport::ScopedEnv recordEnv;
};

TEST_F(SyncFoldersTest, TheLibraryGetsTheFoldersOfTheSelection)
{
    auto frame = Frame();
    CZandrelView& view = View(*frame);
    // Run before Open on purpose: the command still reaches the library, and this call becomes the
    // first entry in the record.
    view.OnActionSyncFolders();
    ASSERT_TRUE(Open(*frame));

    struct Case {
        QString row;   // empty: no row selected
        std::pair<QString, QString> folders;
        const char* why;
    } cases[] = {
        {"", {left.root(), right.root()}, "no selection: the folders of the first row (the roots)"},
        {"..", {left.root(), right.root()}, "'..': the folders shown at that level"},
        {"both", {left.path("both"), right.path("both")}, "a folder on both sides: its two full paths"},
        {"onlyLeft", {left.path("onlyLeft"), QString()}, "a side where the row is absent gives an empty text"},
        {"a.txt", {left.path("a.txt"), right.path("a.txt")}, "a file row: its full paths too"},
    };
    // Each case sets the selection afresh, then checks the pair twice: as the view computes it
    // here, and as the library received it, in the comparison after the loop.
    for (const Case& c : cases) {
        if (c.row.isEmpty())
            view.clearSelection();
        else
            view.SelectOnlyRow(RowOf(view, c.row));
        EXPECT_EQ(view.SyncFolderPair(), c.folders) << c.why;
        view.OnActionSyncFolders();
    }

    // The record is compared as a whole and in order: the call without folders, then one entry per
    // case, six in all. An extra or missing call fails too.
    QStringList expected = {Call({}, {})};
    for (const Case& c : cases)
        expected << Call(c.folders.first, c.folders.second);
    EXPECT_EQ(Calls(), expected) << "the first call, before any folder was open, had two empty texts";
    EXPECT_TRUE(Seen(answers).isEmpty()) << qPrintable(Seen(answers).join('\n'));
}

TEST_F(SyncFoldersTest, CtrlDIsTheActionMenusSyncFolders)
{
    auto frame = Frame();
    QAction* sync = nullptr;
    for (QAction* menu : frame->menuBar()->actions()) {
        // Other menu bar entries are skipped before menu() is dereferenced, so only the Action
        // entry needs to have a submenu.
        if (menu->text() != QLatin1String("&Action"))
            continue;
        for (QAction* entry : menu->menu()->actions()) {
            if (entry->text().startsWith(QLatin1String("S&ync Folders...")))
                sync = entry;
        }
    }
    // Stops the test here if no entry matched, since the lines below dereference the pointer.
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    // No folders are open in this frame, so the recorded call holds two empty texts.
    sync->trigger();
    EXPECT_EQ(Calls(), QStringList({Call({}, {})}));
}

TEST_F(SyncFoldersTest, AMissingLibraryIsReportedWithTheSystemsReason)
{
    // The answer is queued first because the box comes up inside OnActionSyncFolders.
    answers.answer(IDOK, "CMessageBoxDialog");
    auto frame = Frame();
    ASSERT_TRUE(Open(*frame));
    // Replaces the path that Frame() set; the folder "nowhere" is never created, so loading fails
    // with error 2. The expected text names the file without its folder.
    View(*frame).m_strSyncLibrary = dir.file("nowhere/libSync.so");
    View(*frame).OnActionSyncFolders();
    EXPECT_EQ(Seen(answers),
              QStringList({"CMessageBoxDialog: libSync.so: \tErrorCode: [2]=No such file or directory"}));
    EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(SyncFoldersTest, ALibraryWithoutTheExportIsIgnored)
{
    // A file that is there but no loadable library says so; a library without the export is
    // passed over in silence.
    answers.answer(IDOK, "CMessageBoxDialog");
    auto frame = Frame();
    // This is the path Frame() gave the view, so the text file written here takes the place of the
    // recorder.
    QFile notALibrary(dir.file("lib/libSync.so"));
    ASSERT_TRUE(notALibrary.remove());
    ASSERT_TRUE(notALibrary.open(QIODevice::WriteOnly));
    notALibrary.write("not an ELF file");
    // Closing flushes the buffered bytes, so the loader finds the full text on the disk.
    notALibrary.close();
    View(*frame).OnActionSyncFolders();
    EXPECT_EQ(Seen(answers), QStringList({"CMessageBoxDialog: libSync.so: \tErrorCode: [8]=Exec format error"}));

    View(*frame).m_strSyncLibrary = QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1");
    // The path is specific to one platform layout; where the file does not exist, this half of the
    // test is skipped.
    if (QFile::exists(View(*frame).m_strSyncLibrary)) {
        View(*frame).OnActionSyncFolders();
        // The count is still the one box from the unloadable file above.
        EXPECT_EQ(Seen(answers).size(), 1) << "nothing more shown";
    }
    EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(SyncFoldersTest, TheAutoRefreshIsPausedForTheCallAndTheListRefreshedAfter)
{
    // Stored before the frame is made, so that the frame starts with the auto refresh running, as
    // the assertion below requires.
    plat::Registry::setValue(plat::RegRoot::CurrentUser, "Software\\Varrick\\Zandrel\\Misc.", "AutoRefreshDisabled",
                             plat::RegValue::fromDWord(0));
    auto frame = Frame();
    ASSERT_TRUE(frame->IsAutoRefreshRunning());
    ASSERT_TRUE(Open(*frame));
    // Created after Open has read the folders, so its row can appear only through a later refresh.
    left.file("new.txt", "n");
    View(*frame).OnActionSyncFolders();
    EXPECT_TRUE(frame->IsAutoRefreshRunning()) << "running before, running after";
    EXPECT_NE(RowOf(View(*frame), "new.txt"), -1) << "refreshed after the call";

    // Second half: with the refresh switched off beforehand, the command must not turn it on.
    frame->ToggleAutoRefresh();
    ASSERT_FALSE(frame->IsAutoRefreshRunning());
    View(*frame).OnActionSyncFolders();
    EXPECT_FALSE(frame->IsAutoRefreshRunning()) << "off before, off after";
    // One call for each half: the library is reached whether or not the auto refresh was running.
    EXPECT_EQ(Calls().size(), 2);
}

} // namespace
} // namespace zandreltest
