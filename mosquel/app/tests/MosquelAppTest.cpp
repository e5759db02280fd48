/*
 * Tests the program's start, main frame, document, preferences and small helpers with real frames,
 * temporary folders and the stored profile. Settings that a frame reads while it is built are
 * written to the profile first, so the order of those lines matters. Modal dialogs are answered by
 * DialogAnswers or a DialogDriver, which must exist before the command that opens the dialog.
 * Timer ticks, mouse events and drops are fed in by direct calls, so no test waits for a clock or
 * a user. One test connects to an FTP server of its own on the local machine.
 */
#include "mosquel/app/MainFrame.h"
#include "mosquel/app/MosquelApp.h"
#include "mosquel/app/MosquelCommon.h"
#include "mosquel/app/MosquelDoc.h"
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/testserver/LoopbackSite.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"
#include "mosquel/ftp/ui/CConnectDlg.h"
#include "mosquel/ftp/ui/COptionsChange.h"
#include "mosquel/ftp/ui/CTraceView.h"
#include "mosquel/view/MosquelView.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/files/FileHelpers.h"
#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/ui/DropCombo.h"
#include "platform/PathEncoding.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/ui/DialogDriver.h"
#include "zandrel/view/AutoRefreshIntervalDlg.h"

#include <gtest/gtest.h>

#include <tuple>

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolBar>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

const QString kMisc = QStringLiteral("Misc.");

// Sets the organization and application names before each test. It does not clear the profile, so
// a test writes the values it depends on itself.
class MosquelAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
        QCoreApplication::setApplicationName(QStringLiteral("Mosquel"));
    }
};

TEST_F(MosquelAppTest, TheLastLocalFolderSkipsAndPurgesCacheFolders)
{
    const QString cache = GetSessionCacheRoot();
    // The work folder is saved first and the cache folder second, so the cache folder is the
    // newest. The lookup has to pass over it and return the older one.
    RegSaveMRUEntry(kLocalHistoryKey, QStringLiteral("/home/u/work"), 20);
    RegSaveMRUEntry(kLocalHistoryKey, cache + QStringLiteral("/h;u/pub"), 20);
    EXPECT_EQ(CMosquelApp::GetLastLocalFolder(), QStringLiteral("/home/u/work"));
    QStringList left;
    RegLoadMRUList(kLocalHistoryKey, left);
    EXPECT_EQ(left, QStringList({"/home/u/work"}));

    // Only cache folders: nothing is left and nothing is returned.
    RegSaveMRUEntry(kLocalHistoryKey, cache.toUpper() + QStringLiteral("/X"), 20);
    // Here the prefix is the work folder's parent, so "/home/u/work" is the entry that gets purged
    // and the cache folder is the one kept.
    EXPECT_EQ(RegGetLastMRUEntry(kLocalHistoryKey, QStringLiteral("/home/u"), false), cache.toUpper() + "/X");
    left.clear();
    RegLoadMRUList(kLocalHistoryKey, left);
    EXPECT_EQ(left, QStringList({cache.toUpper() + "/X"}));
    // The entry was stored in upper case and still counts as a cache folder, because the prefix is
    // compared without regard to case.
    EXPECT_EQ(CMosquelApp::GetLastLocalFolder(), QString());
}

TEST_F(MosquelAppTest, AnExistenceTestDeletesAStaleCaseOnlyInsideTheCache)
{
    TempDir dir;
    TreeBuilder(dir.path()).file("cache/Pub/a.txt", "cached").file("home/Docs/keep.txt", "mine");
    const QString cache = dir.path() + "/cache";
    // The name matches the disk exactly, so the folder is reported and left in place.
    EXPECT_TRUE(IsExistingFolder(cache + "/Pub", true, cache));
    // Without the exact case the test only looks, and names differ by case on this system.
    EXPECT_FALSE(IsExistingFolder(cache + "/pub", false, cache));
    EXPECT_TRUE(PathExists(cache + "/Pub"));
    // Outside the cache nothing is deleted, whatever the case.
    EXPECT_FALSE(IsExistingFolder(dir.path() + "/home/docs", true, cache));
    EXPECT_EQ(TreeBuilder(dir.path()).read("home/Docs/keep.txt"), QByteArray("mine"));
    // This path begins with the cache root's text but climbs out of it with "..", so a plain
    // prefix test would let "Docs" be deleted.
    EXPECT_FALSE(IsExistingFolder(cache + "/../home/docs", true, cache));
    EXPECT_EQ(TreeBuilder(dir.path()).read("home/Docs/keep.txt"), QByteArray("mine"));
    // In the cache the stale entry of another case goes.
    EXPECT_FALSE(IsExistingFolder(cache + "/pub", true, cache));
    EXPECT_FALSE(PathExists(cache + "/Pub"));
    EXPECT_FALSE(IsExistingFolder(QString(), true, cache));
}

TEST_F(MosquelAppTest, SmallFileFunctions)
{
    TempDir dir;
    // The UTF-16 sample gives its length of 6, the byte-order mark and two characters of two bytes
    // each. Without it the array would end at the first zero byte, after three bytes.
    TreeBuilder(dir.path())
        .file("a.txt", "abc")
        .file("sub/b.txt", "b")
        .file(".hidden/c.txt", "c")
        .file("u16.txt", QByteArray("\xFF\xFEh\0i\0", 6))
        .file("two", "ab");
    QStringList list;
    ListFolderFilesRecursive(dir.path(), {}, list, true, true, true);
    // The order in which a folder is listed is not fixed, so the names are sorted before they are
    // compared.
    list.sort();
    // Neither ".hidden/" nor the file in it appears, since a folder beginning with "." is not
    // entered. The folder "sub" is listed with its slash and its file with the path from the root.
    EXPECT_EQ(list, QStringList({"a.txt", "sub/", "sub/b.txt", "two", "u16.txt"}));
    // Starts at -1, a value no file can have, so the 3 below must have come from the call.
    qint64 size = -1;
    EXPECT_TRUE(GetExistingFileSize(dir.path() + "/a.txt", &size));
    EXPECT_EQ(size, 3);
    EXPECT_FALSE(GetExistingFileSize(dir.path() + "/none", &size));
    // The size still holds 3 from the first file, because the failed call before this one did not
    // touch it. The 0 checked next is therefore really written for the folder.
    EXPECT_TRUE(GetFileSizeAllowLocked(dir.path() + "/sub", &size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(GetFileSizeAllowLocked(QString(), &size));
    EXPECT_EQ(IsUnicodeTextFile(dir.path() + "/u16.txt"), 1);
    EXPECT_EQ(IsUnicodeTextFile(dir.path() + "/two"), 0);
    EXPECT_EQ(IsUnicodeTextFile(dir.path() + "/a.txt"), 0);
}

TEST_F(MosquelAppTest, RegistrationSwitchesAlone)
{
    // Covers both leading characters and mixed letter case.
    for (const char* word : {"-Reg", "/Reg", "-UNREG", "/unreg"})
        EXPECT_TRUE(IsRegistrationSwitch({QString::fromLatin1(word)})) << word;
    // A switch followed by another argument is no registration call, so the program would start as
    // usual.
    EXPECT_FALSE(IsRegistrationSwitch({"-Reg", "x"}));
    EXPECT_FALSE(IsRegistrationSwitch({"/tmp"}));
    CMosquelApp app;
    // The start must end before a main frame is made, which is why Frame() is null afterwards.
    EXPECT_FALSE(StartProgram(app, {"/UNREG"}).Runs());
    EXPECT_EQ(app.Frame(), nullptr);
}

TEST_F(MosquelAppTest, AFolderArgumentIsOpenedWithoutItsSlash)
{
    TempDir dir;
    TreeBuilder(dir.path()).file("f.txt", "x");
    CMosquelApp app;
    // The slash is added on purpose. The left root and the first entry of the path box must both
    // come out without it.
    ASSERT_TRUE(StartProgram(app, {dir.path() + "/"}).Runs());
    CMainFrame* frame = app.Frame();
    EXPECT_EQ(frame->m_strFiles[0], dir.path());
    EXPECT_EQ(frame->PathCombo(0)->itemText(0), dir.path());
    // In these tests FindRow is given 1 with the name of a file and 0 with the name of a folder. A
    // result of 0 or more is a row that was found.
    EXPECT_GE(frame->View()->FindRow("f.txt", 1), 0);
    // The document refuses a file before it touches the roots, so the left root checked next is
    // still the folder.
    EXPECT_FALSE(frame->Document()->OnOpenDocument(dir.path() + "/f.txt")) << "a file is no local root";
    EXPECT_EQ(frame->m_strFiles[0], dir.path());
    // The local root goes into the history when the frame goes.
    frame->close();
}

TEST_F(MosquelAppTest, AFolderNameByteThatIsNotUtf8ShowsAsItsEscapeInTheBar)
{
    TempDir dir;
    // The byte FE never occurs in valid UTF-8, so the name has to pass through decodePath to
    // become a QString that can be turned back into the same bytes.
    const QString folder = dir.file(plat::decodePath("q\xFE"));
    TreeBuilder(folder).file("f.txt", "x");
    CMosquelApp app;
    ASSERT_TRUE(StartProgram(app, {folder}).Runs());
    CMainFrame* frame = app.Frame();
    EXPECT_EQ(frame->m_strFiles[0], folder) << "the folder of the argument, byte for byte";
    EXPECT_EQ(frame->PathCombo(0)->itemText(0), dir.path() + QStringLiteral("/q\\xFE"));
    // The box shows the escape as readable text but must hand back the real path; opening the
    // shown text would look for a folder that does not exist.
    EXPECT_EQ(frame->PathCombo(0)->CurrentPath(), folder);
    frame->close();
}

TEST_F(MosquelAppTest, TheTimerIntervalIsAtLeastTwoMinutes)
{
    // 119 and 120 stand on both sides of the limit: the first is raised to 120, the second is
    // kept.
    struct Case {
        int stored;
        unsigned interval;
    } cases[] = {{0, 120}, {60, 120}, {119, 120}, {120, 120}, {300, 300}};
    for (const Case& c : cases) {
        WriteProfileInt(kMisc, QStringLiteral("TimerIntervalInSecond"), c.stored);
        // A new frame is built for each case after the value is written, since the interval is
        // checked here without any command having run.
        CMainFrame frame;
        EXPECT_EQ(frame.RefreshInterval(), c.interval) << c.stored;
        // The raised value is also written back, so a stored 60 reads as 120 afterwards.
        EXPECT_EQ(GetProfileInt(kMisc, QStringLiteral("TimerIntervalInSecond"), 0), int(c.interval)) << c.stored;
    }
}

TEST_F(MosquelAppTest, TheIntervalDialogIsTheFolderComparesAndReachedByTheHook)
{
    // Auto refresh is switched off before the frame is built, because the interval command does
    // nothing while the timer runs.
    WriteProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), 1);
    WriteProfileInt(kMisc, QStringLiteral("TimerIntervalInSecond"), 300);
    CMainFrame frame;
    ASSERT_FALSE(frame.IsTimerRunning());
    // The cases build on one another, starting from 300. Typing 30 gives 120, 600 is taken as it
    // is, 45 with Cancel leaves the 600, "abc" gives the lowest value of 120, and 86400 shows that
    // a whole day is accepted.
    struct Case {
        QString typed;
        int answer;
        unsigned interval; // the frame's and the stored value afterwards
    } cases[] = {{"30", IDOK, 120}, {"600", IDOK, 600}, {"45", IDCANCEL, 600}, {"abc", IDOK, 120}, {"86400", IDOK, 86400}};
    for (const Case& c : cases) {
        QString shown;
        zandreltest::DialogDriver<TimerInterval> driver(QStringLiteral("TimerInterval"), [&](TimerInterval& dialog) {
            shown = dialog.m_wndInterval->text();
            dialog.m_wndInterval->setText(c.typed);
            return c.answer;
        });
        // Read before the command runs, since OK changes the interval and the dialog must have
        // shown the old one.
        const unsigned before = frame.RefreshInterval();
        frame.OnChangeTimerInterval();
        EXPECT_EQ(driver.runs(), 1) << qPrintable(c.typed);
        EXPECT_EQ(shown, QString::number(before)) << "the dialog shows the frame's interval";
        EXPECT_EQ(frame.RefreshInterval(), c.interval) << qPrintable(c.typed);
        EXPECT_EQ(GetProfileInt(kMisc, QStringLiteral("TimerIntervalInSecond"), -1), int(c.interval)) << qPrintable(c.typed);
    }

    // While the timer runs the command does nothing.
    WriteProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), 0);
    testsupport::DialogAnswers answers;
    // Switching the timer on asks a question, and the Yes has to be queued before
    // ToggleAutoRefresh is called.
    answers.answer(IDYES, {}, QStringLiteral("start the timer"));
    frame.ToggleAutoRefresh(true);
    ASSERT_TRUE(frame.IsTimerRunning());
    // This driver would answer OK if the dialog came up. Its count of 0 proves that the command
    // stopped before opening it.
    zandreltest::DialogDriver<TimerInterval> untouched(QStringLiteral("TimerInterval"), [](TimerInterval&) { return IDOK; });
    frame.OnChangeTimerInterval();
    EXPECT_EQ(untouched.runs(), 0);
}

TEST_F(MosquelAppTest, TimerTicksRefreshOnlyWhenOnTime)
{
    // Both values are written before the frame is built, since the frame starts its timer from
    // them.
    WriteProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), 0);
    WriteProfileInt(kMisc, QStringLiteral("TimerIntervalInSecond"), 120);
    CMainFrame frame;
    ASSERT_TRUE(frame.IsTimerRunning());
    // With an interval of 120, a tick 123 after arming is late and one 122 after it is still on
    // time. ArmedAt() is read anew for the second tick because the late one armed the timer again.
    EXPECT_FALSE(frame.OnRefreshTick(frame.ArmedAt() + 123)) << "a late tick re-arms without refreshing";
    EXPECT_TRUE(frame.IsTimerRunning());
    EXPECT_TRUE(frame.OnRefreshTick(frame.ArmedAt() + 122));

    // Switched off by the setting: the tick stops the timer.
    WriteProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), 1);
    // The setting is changed after the frame was built, so the tick itself has to read it again.
    EXPECT_FALSE(frame.OnRefreshTick(frame.ArmedAt() + 1));
    EXPECT_FALSE(frame.IsTimerRunning());

    // Start/Stop asks first; No changes nothing, Yes starts it and clears the setting.
    testsupport::DialogAnswers answers;
    // The answers are used in order: the first call gets No and the second Yes.
    answers.answer(IDNO, {}, QStringLiteral("start the timer")).answer(IDYES, {}, QStringLiteral("start the timer"));
    frame.ToggleAutoRefresh(true);
    EXPECT_FALSE(frame.IsTimerRunning());
    frame.ToggleAutoRefresh(true);
    EXPECT_TRUE(frame.IsTimerRunning());
    EXPECT_EQ(GetProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), -1), 0);
}

TEST_F(MosquelAppTest, AutoRefreshOffAtStartArmsNoTimer)
{
    WriteProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), 1);
    CMainFrame frame;
    EXPECT_FALSE(frame.IsTimerRunning());
    // Puts the setting back to on, since the stored value outlives the frame.
    WriteProfileInt(kMisc, QStringLiteral("DisableAutoRefresh"), 0);
}

TEST_F(MosquelAppTest, ClosingWhileTransfersRunAsks)
{
    CMainFrame frame;
    frame.show();
    // Registers a transfer in the pane without any connection, which is enough for the frame to
    // count as busy.
    frame.Transfers().Progress_Init(100, QStringLiteral("f.txt"), QStringLiteral("/l/"), QStringLiteral("/r/"),
                                    QStringLiteral("UPLOAD"), QStringLiteral("In Progress."));
    ASSERT_TRUE(frame.IsTransferActive());
    testsupport::DialogAnswers answers;
    answers.answer(IDNO, {}, QStringLiteral("isn't complete")).answer(IDYES, {}, QStringLiteral("isn't complete"));
    // A marker text no real layout would produce. If it survives the refused close, nothing was
    // saved; after the accepted close it must have been replaced by two heights.
    WriteProfileString(QStringLiteral("Settings"), QStringLiteral("ViewsHeights"), QStringLiteral("untouched"));
    EXPECT_FALSE(frame.close());
    EXPECT_EQ(GetProfileString(QStringLiteral("Settings"), QStringLiteral("ViewsHeights")), QStringLiteral("untouched"));
    EXPECT_TRUE(frame.close());
    // Only the number of fields is checked, since the values themselves depend on the screen and
    // the window manager.
    EXPECT_EQ(GetProfileString(QStringLiteral("Settings"), QStringLiteral("WindowPos")).split(u',').size(), 10);
    EXPECT_EQ(GetProfileString(QStringLiteral("Settings"), QStringLiteral("XferWidths")).split(u',').size(), 6);
    const QStringList heights = GetProfileString(QStringLiteral("Settings"), QStringLiteral("ViewsHeights")).split(u',');
    ASSERT_EQ(heights.size(), 2);
    // The first height stored is the size of the upper part of the outer splitter, as the closed
    // frame still reports it.
    EXPECT_EQ(heights[0].toInt(), frame.OuterSplitter()->sizes().value(0));
}

TEST_F(MosquelAppTest, ARemoteFolderJoinsItsSiteHistoryOnce)
{
    CMainFrame frame;
    // The key is set by hand, so the history can be tested without connecting to a site.
    frame.m_strFtpHistoryKey = QStringLiteral("Software\\Varrick\\Mosquel\\MRU\\127.0.0.1;tester");
    frame.AddFtpFolderToHistory(QStringLiteral("/pub"));
    frame.AddFtpFolderToHistory(QStringLiteral("/docs"));
    // This name is trimmed and matches "/pub" without regard to case. It therefore replaces that
    // entry and moves to the front, leaving "/PUB" and "/docs". The blank name on the next line
    // adds nothing.
    frame.AddFtpFolderToHistory(QStringLiteral(" /PUB "));
    frame.AddFtpFolderToHistory(QStringLiteral("   "));
    CDropCombo* combo = frame.PathCombo(1);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("/PUB"));
    // Loading the list again shows that the order was stored in the key and not just kept in the
    // box.
    frame.LoadFtpFolderHistory(frame.m_strFtpHistoryKey);
    EXPECT_EQ(frame.PathCombo(1)->itemText(0), QStringLiteral("/PUB"));
}

TEST_F(MosquelAppTest, TheSiteManagerAddsWebTextExtensionsThroughTheFrame)
{
    CMainFrame frame;
    CConnectDlg dialog(QString(), &frame);
    ASSERT_TRUE(dialog.m_pExtensions->isEnabled());
    testsupport::DialogAnswers answers;
    // The answer is tied to the extension dialog by its class name. It can only be used up if the
    // button really opened that dialog.
    answers.answer(IDCANCEL, QStringLiteral("CWebTextFileExt"));
    dialog.m_pExtensions->click();
    EXPECT_EQ(answers.unusedAnswers(), 0);
    ASSERT_EQ(answers.seen().size(), 1);
}

TEST_F(MosquelAppTest, TheBarsButtonsShowTheirTips)
{
    CMainFrame frame;
    frame.show();
    // What the pointer resting on each button of the bars shows (the tip a button shows is
    // its own; its action's tip when it stands for an action). A button that does not fit
    // shows the same tip in the bar's extension.
    QStringList shown;
    for (QToolBar* bar : frame.findChildren<QToolBar*>()) {
        // The search goes through all levels below the bar, so buttons inside nested widgets are
        // found as well.
        for (QAbstractButton* button : bar->findChildren<QAbstractButton*>())
            shown << button->toolTip();
    }
    // Each tip must be among those collected; further buttons with other tips do not make the test
    // fail.
    for (const char* tip : {"Soft Refresh (F5)", "Paste (Ctrl+V)", "Set this folder on Top", "Delete selected item(s)",
                            "Upload the selected item(s)", "Delete selected items on FTP site",
                            "Download selected items from FTP site", "Download selected items to cache location for diff",
                            "Reload Left-view", "Reload Right-view", "Browse local folder"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(tip))) << tip << " among: " << shown.join(u'|').toStdString();
    frame.close();
}

TEST_F(MosquelAppTest, RowsDroppedOnTheWindowOutsideTheListAreRefused)
{
    TempDir dir;
    TreeBuilder(dir.path()).file("a.txt", "a");
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(frame.OpenDocument(dir.path()));
    CMosquelView* view = frame.View();
    const int row = view->FindRow(QStringLiteral("a.txt"), 1);
    ASSERT_GE(row, 0);
    testsupport::DialogAnswers answers;
    // The refusal is shown in a message box, which would block the test without a standing answer.
    answers.always(IDOK, QStringLiteral("CMessageBoxDialog"));
    int drags = 0;
    // The pointer lets the row go over the trace pane.
    CZandrelView::SetRowDragRunner([&](QDrag& drag) {
        ++drags;
        QWidget* pane = frame.TracePane();
        const QPoint at = pane->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(pane, &enter);
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDropEvent drop(at, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(pane, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    });
    const QPoint at = view->visualRect(view->ListModel()->index(row, 0)).center();
    QCursor::setPos(view->viewport()->mapToGlobal(at));
    // A press, a move of one pixel, a move beyond Qt's drag distance, then the release. The
    // one-pixel move is too short to begin a drag, so only the longer one may start it.
    for (const auto& [type, point, buttons] :
         {std::tuple{QEvent::MouseButtonPress, at, Qt::MouseButtons(Qt::LeftButton)},
          std::tuple{QEvent::MouseMove, at + QPoint(1, 0), Qt::MouseButtons(Qt::LeftButton)},
          std::tuple{QEvent::MouseMove, at + QPoint(QApplication::startDragDistance() + 4, 0), Qt::MouseButtons(Qt::LeftButton)},
          std::tuple{QEvent::MouseButtonRelease, at, Qt::MouseButtons()}}) {
        // Qt gives a move event no button of its own and reports the held one in the set of
        // buttons, so the two arguments differ for moves.
        QMouseEvent event(type, QPointF(point), QPointF(view->viewport()->mapToGlobal(point)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    }
    // The runner is set on the class and refers to local variables of this test, so it must be
    // removed before they go out of scope.
    CZandrelView::SetRowDragRunner({});
    EXPECT_EQ(drags, 1) << "the mouse started a drag";
    // Exactly one message is expected, so a second warning for the same drop would fail here.
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen().front().text, QStringLiteral("You dropped the item(s) on the invalid area."));
    frame.close();
}

} // namespace

TEST_F(MosquelAppTest, TheViewsCommandsHaveTheirKeysAndFollowTheSelection)
{
    TempDir dir;
    TreeBuilder(dir.path()).file("a.txt", "a").file("d/x.txt", "x");
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(frame.OpenDocument(dir.path()));
    using V = CMosquelView;
    // Pairs commands with the shortcuts their actions must carry, including some with two modifier
    // keys.
    const struct {
        int command;
        QKeySequence key;
    } keys[] = {
        {V::CmdRefresh, QKeySequence(Qt::CTRL | Qt::Key_F5)},
        {V::CmdUpload, QKeySequence(Qt::ALT | Qt::Key_Right)},
        {V::CmdDownload, QKeySequence(Qt::ALT | Qt::Key_Left)},
        {V::CmdNextDiff, QKeySequence(Qt::ALT | Qt::Key_Down)},
        {V::CmdPrevAnyDiff, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Up)},
        {V::CmdViewWithTolvery, QKeySequence(Qt::CTRL | Qt::Key_F)},
        {V::CmdViewWithBrisnal, QKeySequence(Qt::Key_F9)},
    };
    for (const auto& k : keys) {
        QAction* action = frame.CommandAction(k.command);
        // A command without an action ends the test here, before the pointer is used.
        ASSERT_TRUE(action) << k.command;
        EXPECT_EQ(action->shortcut(), k.key) << k.command;
    }
    // The bar buttons follow the selection as it changes, once the events are processed.
    V* view = frame.View();
    // The row is a local file: it can be deleted on the left but cannot become the root, and with
    // no site connected the upload and the delete on the right stay off.
    view->SelectOnlyRow(view->FindRow(QStringLiteral("a.txt"), 1));
    // The actions are brought up to date through the event loop, so checking them without this
    // line would see their earlier state.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.CommandAction(V::CmdDeleteLeft)->isEnabled());
    EXPECT_FALSE(frame.CommandAction(V::CmdSetTopLeft)->isEnabled());
    EXPECT_FALSE(frame.CommandAction(V::CmdUploadSelected)->isEnabled()) << "no site connected";
    EXPECT_FALSE(frame.CommandAction(V::CmdDeleteRight)->isEnabled());
    // A folder, unlike the file before, can be set on top, so that command must now be on.
    view->SelectOnlyRow(view->FindRow(QStringLiteral("d"), 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame.CommandAction(V::CmdSetTopLeft)->isEnabled());
    EXPECT_TRUE(frame.CommandAction(V::CmdRefresh)->isEnabled());
    // Set on top from the bar: the folder becomes the local root.
    frame.CommandAction(V::CmdSetTopLeft)->trigger();
    EXPECT_EQ(frame.m_strFiles[0], dir.path() + "/d");
    // "x.txt" lies in "d", so finding its row shows that the comparison was loaded again for the
    // new root.
    EXPECT_GE(view->FindRow(QStringLiteral("x.txt"), 1), 0);
    frame.close();
}

TEST_F(MosquelAppTest, ThePreferencesOkGivesTheViewItsColumnsAndTransferOptionsAndStoresThem)
{
    TempDir dir;
    TreeBuilder(dir.path()).file("a.txt", "a");
    CMainFrame frame;
    ASSERT_TRUE(frame.OpenDocument(dir.path()));
    CMosquelView* view = frame.View();
    // Taken before the dialog runs, so the check below does not depend on how many columns the
    // view starts with.
    const int columnsBefore = view->model()->columnCount();
    QAction* preferences = nullptr;
    // The action is looked up by its full menu text, including the tab and the key name, so a
    // change to that text fails the assertion after the loop.
    for (QAction* action : frame.findChildren<QAction*>()) {
        if (action->text() == QStringLiteral("&Preferences...\tF6"))
            preferences = action;
    }
    ASSERT_TRUE(preferences);
    EXPECT_EQ(preferences->shortcut(), QKeySequence(Qt::Key_F6));

    // The driver changes the fields as a user would and returns IDOK, which makes the dialog hand
    // its values to the view.
    zandreltest::DialogDriver<mosquel::COptionsChange> driver(QStringLiteral("COptionsChange"),
                                                              [](mosquel::COptionsChange& dialog) {
                                                                  dialog.m_chkSize->setChecked(false);
                                                                  dialog.m_chkDeleteRowOfGoodXfer->setChecked(false);
                                                                  dialog.m_editCacheDownloadSizeKB->setText("25");
                                                                  return IDOK;
                                                              });
    preferences->trigger();
    EXPECT_EQ(driver.runs(), 1);
    EXPECT_EQ(view->Model().m_nShowSize, 0);
    EXPECT_EQ(view->model()->columnCount(), columnsBefore - 2) << "each side lost its size column";
    EXPECT_FALSE(view->m_bDeleteRowOfGoodXfer);
    // The dialog takes kilobytes and the view keeps bytes: 25 becomes 25600.
    EXPECT_EQ(view->m_nCacheDownloadLimit, 25 * 1024);
    // Stored at once, in the program's own values.
    EXPECT_EQ(GetProfileInt(QStringLiteral("Settings"), QStringLiteral("FileSize"), -1), 0);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Settings"), QStringLiteral("DeleteRowOfGoodXfer"), -1), 0);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Settings"), QStringLiteral("CacheDownloadSizeKB"), -1), 25);
    // The default of -1 comes back only if no such value is stored, which is what this check wants
    // to see.
    EXPECT_EQ(GetProfileInt(QStringLiteral("Settings"), QStringLiteral("CRC32"), -1), -1)
        << "none of the folder compare's own settings";
}

TEST_F(MosquelAppTest, TheRightPaneNamesTheRemoteFolderOfTheSelection)
{
    TempDir local;
    TempDir remote;
    TreeBuilder(local.path()).file("a.txt", "a");
    // A remote folder named like a part of the cache's own path.
    TreeBuilder(remote.path()).file("cache/deep.txt", "d").file("top.txt", "t");
    QString why;
    // The server is started on the remote folder before the frame exists. Its port is asked for
    // afterwards, when the site to connect to is described.
    const auto server = FtpTestServer::startReal(remote.path(), ftptest::kLogin, ftptest::kPassword, 0, &why);
    ASSERT_TRUE(server) << why.toStdString();
    CMainFrame frame;
    frame.show();
    ASSERT_TRUE(frame.OpenDocument(local.path()));
    CMosquelView* view = frame.View();
    ASSERT_TRUE(view->ConnectToSite(ftptest::siteFor(server->port())));
    // "deep.txt" gets a row only after its folder has been expanded, so this has to happen before
    // the loop selects it.
    ASSERT_TRUE(view->ExpandRow(view->FindRow(QStringLiteral("cache"), 0)));
    // The pane must show the host followed by the file's folder with a closing slash. A file
    // directly below the remote root gives the host and a single slash.
    const struct {
        const char* name;
        const char* pane;
    } cases[] = {{"deep.txt", "127.0.0.1/cache/"}, {"top.txt", "127.0.0.1/"}};
    for (const auto& c : cases) {
        view->SelectOnlyRow(view->FindRow(QString::fromLatin1(c.name), 1));
        // Called directly so that the pane is up to date for the next line without running the
        // event loop.
        view->OnItemChanged();
        EXPECT_EQ(frame.StatusPane(2)->text(), QString::fromLatin1(c.pane)) << c.name;
    }
    frame.close();
}
