// The main frame: the auto-refresh tick, the path combo boxes and Copy Diff Files.
#include "ZandrelTestSupport.h"

#include "platform/PathEncoding.h"

#include "zandrel/view/ComboToolBar.h"

#include "Common/ui/DropCombo.h"
#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/ProgressSink.h"
#include "Common/registry/RegistryHelpers.h"
#include "platform/Registry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QFocusEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace zandreltest {
namespace {

// The stored value is a negation: 0 lets auto-refresh run, 1 switches it off. A test that wants
// the timer running from the start calls this before MakeFrame, because the frame takes the
// setting up when it is created.
void SetAutoRefreshSwitch(int disabled)
{
    plat::Registry::setValue(plat::RegRoot::CurrentUser, "Software\\Varrick\\Zandrel\\Misc.", "AutoRefreshDisabled",
                             plat::RegValue::fromDWord(static_cast<quint32>(disabled)));
}

class FrameTest : public ZandrelFixture {};

TEST_F(FrameTest, TickRefreshesOnlyWhenOnTime)
{
    SetAutoRefreshSwitch(0);
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("a", "1");
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->IsAutoRefreshRunning()) << "switched on in the settings";
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    ASSERT_EQ(view.ListModel()->RowCount(), 2);
    left.file("new", "n");

    // The test supplies both the arming time and the current time in seconds, so nothing waits.
    // 1123 - 1000 = 123 is 3 seconds beyond the 120-second interval and one more than the rule
    // allows.
    frame->m_tRefreshStart = 1000;
    frame->OnTimer(1000 + 123);
    EXPECT_EQ(view.ListModel()->RowCount(), 2) << "a tick 123 seconds after arming only re-arms";
    EXPECT_TRUE(frame->IsAutoRefreshRunning());
    EXPECT_EQ(frame->m_tRefreshStart, 1123);

    // The late tick moved the start to 1123, so this one counts as 122 seconds after arming, the
    // last whole second that still refreshes.
    frame->OnTimer(1123 + 122);
    EXPECT_EQ(view.ListModel()->RowCount(), 3) << "122 seconds: refreshed";
    EXPECT_NE(RowOf(view, "new"), -1);
}

TEST_F(FrameTest, TickCountsOnlyComparedFiles)
{
    SetAutoRefreshSwitch(0);
    // 101 files on both sides, one above the limit of 100. Odd numbers are identical and even ones
    // differ, so the count takes in compared files whatever the result.
    for (int i = 0; i < 101; ++i) {
        left.file(QStringLiteral("f%1").arg(i), "x");
        right.file(QStringLiteral("f%1").arg(i), i % 2 ? "x" : "y");
    }
    for (int i = 0; i < 5; ++i)
        left.file(QStringLiteral("only%1").arg(i), "o");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    const int rows = view.ListModel()->RowCount();
    left.file("new", "n");

    frame->m_tRefreshStart = 5000;
    frame->OnTimer(5000 + 120);
    EXPECT_EQ(view.ListModel()->RowCount(), rows) << "101 compared files: no refresh";

    // Removing f0 from both sides brings the compared files down to 100. The rescan also picks up
    // new, the sixth left-only file, so the count taken after it can grow only through newer.
    ASSERT_TRUE(QFile::remove(right.path("f0")));
    ASSERT_TRUE(QFile::remove(left.path("f0")));
    view.Model().OnRescanFolders();
    const int before = view.ListModel()->RowCount();
    left.file("newer", "n");
    frame->m_tRefreshStart = 6000;
    frame->OnTimer(6000 + 120);
    EXPECT_EQ(view.ListModel()->RowCount(), before + 1) << "100 compared files and 6 left-only: refreshed";
}

TEST_F(FrameTest, TickStopsWhenSwitchedOffMeanwhile)
{
    SetAutoRefreshSwitch(0);
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->IsAutoRefreshRunning());
    // The frame is already running when the stored switch changes. The tick reads it again and
    // stops the timer, without a call that tells the frame directly.
    SetAutoRefreshSwitch(1);
    frame->OnTimer(frame->m_tRefreshStart + 10);
    EXPECT_FALSE(frame->IsAutoRefreshRunning());
}

TEST_F(FrameTest, EnableAndDisableAutoRefresh)
{
    auto frame = MakeFrame();
    EXPECT_FALSE(frame->IsAutoRefreshRunning());
    frame->OnEnableAutoRefresh();
    EXPECT_TRUE(frame->IsAutoRefreshRunning());
    {
        plat::RegValue value;
        plat::Registry::queryValue(plat::RegRoot::CurrentUser, "Software\\Varrick\\Zandrel\\Misc.",
                                   "AutoRefreshDisabled", value);
        EXPECT_EQ(value.number, 0u);
    }
    frame->StopTimers();
    EXPECT_FALSE(frame->IsAutoRefreshRunning()) << "a long operation stops the timer";
    frame->RestartTimers();
    EXPECT_TRUE(frame->IsAutoRefreshRunning()) << "and re-arms it afterwards";
    frame->OnDisableAutoRefresh();
    EXPECT_FALSE(frame->IsAutoRefreshRunning());
    // StopTimers and RestartTimers work as a pair that brings back the state found before;
    // otherwise a long operation would turn auto-refresh on for a user who had switched it off.
    frame->StopTimers();
    frame->RestartTimers();
    EXPECT_FALSE(frame->IsAutoRefreshRunning()) << "a timer that did not run stays off";
}

TEST_F(FrameTest, TypedAndChosenFolders)
{
    answers.always(IDOK, "CMessageBoxDialog");
    left.file("a", "1");
    right.file("b", "2");
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    // Index 0 is the left side and 1 the right, for the combo boxes, the root slots and the path
    // calls alike.
    CDropCombo* combo = frame->PathCombo(0);

    combo->setEditText(left.root());
    view.OpenTypedPath(0);
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], left.root());
    EXPECT_EQ(combo->itemText(0), left.root()) << "a typed folder joins the history";

    const QString vanished = dir.file("vanished");
    combo->setEditText(vanished);
    // A typed path that does not exist leaves the root as it was and restores the text of the box.
    // This message indents and quotes the path, unlike the one for a choice from the list further
    // down.
    view.OpenTypedPath(0);
    EXPECT_EQ(Seen(answers).last(), "CMessageBoxDialog: The following folder no longer exists:\n\t\"" + vanished + "\"");
    EXPECT_EQ(combo->currentText(), left.root()) << "the root is put back";

    // Choosing the entry that is the root already does nothing.
    view.OnPathComboSetFocus(0);
    const int seenBefore = answers.seen().size();
    view.OnPathComboCloseUp(0, 0);
    EXPECT_EQ(answers.seen().size(), seenBefore);
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[1], QString()) << "nothing was opened";

    // A vanished history entry chosen from the list: the message without tab and quotes.
    combo->addItem(vanished);
    view.OnPathComboSetFocus(0);
    view.OnPathComboCloseUp(0, combo->count() - 1);
    EXPECT_EQ(Seen(answers).last(), "CMessageBoxDialog: The following folder no longer exists:\n" + vanished);

    // An existing folder chosen from the right list opens as the right root.
    frame->PathCombo(1)->addItem(left.root());
    frame->PathCombo(1)->addItem(right.root());
    view.OnPathComboSetFocus(1);
    // Entry 1 is right.root(), added second. Opening it moves it up to index 0, so an index noted
    // before a choice is no longer good after it.
    view.OnPathComboCloseUp(1, 1);
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[1], right.root());
    EXPECT_EQ(frame->PathCombo(1)->itemText(0), right.root()) << "the chosen folder moves to the top";
}

TEST_F(FrameTest, AFolderNameByteThatIsNotUtf8ShowsAsItsEscapeAndOpensTheFolderItNames)
{
    answers.always(IDOK, "CMessageBoxDialog");
    // The byte 0xFE cannot occur in UTF-8. decodePath turns it into a string that still names the
    // folder, while the box shows the four characters \xFE; the displayed text alone therefore
    // names another path.
    const QString name = plat::decodePath("q\xFE");
    left.file(name + "/a", "1").file("other/b", "2");
    auto frame = MakeFrame();
    CZandrelView& view = View(*frame);
    CDropCombo* combo = frame->PathCombo(0);
    const QString folder = left.path(name);
    ASSERT_TRUE(frame->OpenDocument(folder));
    frame->AddFolderToHistory(folder, 0);
    EXPECT_EQ(combo->itemText(0), left.root() + QStringLiteral("/q\\xFE")) << "shown as the suite shows names";
    EXPECT_EQ(combo->currentText(), left.root() + QStringLiteral("/q\\xFE"));

    frame->AddFolderToHistory(left.path("other"), 0);
    view.OnPathComboSetFocus(0);
    view.OnPathComboCloseUp(0, 1);
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], folder) << "the entry opens the folder it names";
    EXPECT_TRUE(answers.seen().isEmpty()) << qPrintable(Seen(answers).join('\n'));
    EXPECT_EQ(combo->count(), 2) << "the entry moved to the top, not added again";

    // With other on top again the folder sits at index 1, and other becomes the root so that the
    // reload has something to change. It has to go by the selected entry, since the escaped text
    // names no folder that exists.
    frame->AddFolderToHistory(left.path("other"), 0);
    frame->OpenDocument(left.path("other"));
    combo->setCurrentIndex(1);
    view.OnReloadLeft();
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], folder) << "reload opens the folder shown";
}

TEST_F(FrameTest, TheStatusBarShowsANameByteThatIsNotUtf8AsItsEscape)
{
    const QString name = plat::decodePath("q\xFE");
    left.file(name + "/a", "1");
    right.file(name + "/a", "2");
    auto frame = MakeFrame();
    // The first folder opened fills the left slot and the second the right one, which panes 1 and
    // 2 show. The pending events run before the panes are read.
    ASSERT_TRUE(frame->OpenDocument(left.path(name)));
    ASSERT_TRUE(frame->OpenDocument(right.path(name)));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->StatusPaneText(1), left.root() + QStringLiteral("/q\\xFE"));
    EXPECT_EQ(frame->StatusPaneText(2), right.root() + QStringLiteral("/q\\xFE"));
}

TEST_F(FrameTest, ReloadOpensTheComboTextIntoItsSlot)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("a", "1");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CComboToolBar* bar = frame->PathBar(0);
    bar->m_wndCombo->setEditText(dir.file("missing"));
    EXPECT_FALSE(bar->m_wndReload->isEnabled()) << "enabled only for an existing folder";
    // The folder exists before its path goes into the box, so the text change finds it and enables
    // Reload.
    left.file("other/x", "x");
    bar->m_wndCombo->setEditText(left.path("other"));
    EXPECT_TRUE(bar->m_wndReload->isEnabled());
    View(*frame).OnReloadLeft();
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], left.path("other"));
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[1], right.root());
    EXPECT_EQ(bar->m_wndCombo->itemText(0), left.path("other"));
}

TEST_F(FrameTest, AReloadThatDidNotOpenLeavesTheHistoryAlone)
{
    for (int i = 0; i < 150; ++i)
        left.file(QStringLiteral("many/f%1").arg(i), "x");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    // The cancel is armed after Open so that it meets the reload of the 150 files and not the
    // first load.
    answers.always(IDCANCEL, "CProgressWnd");
    CComboToolBar* bar = frame->PathBar(0);
    bar->m_wndCombo->setEditText(left.path("many"));
    View(*frame).OnReloadLeft();
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], left.root()) << "the cancelled load put the root back";
    for (int i = 0; i < bar->m_wndCombo->count(); ++i)
        EXPECT_NE(bar->m_wndCombo->itemText(i), left.path("many"));
}

TEST_F(FrameTest, FoldersDifferingInCaseAreDifferentFolders)
{
    // These are two folders only on a case-sensitive file system. Each holds a file of its own, so
    // the row b shows that data was read and not Data.
    left.file("Data/a", "1").file("data/b", "2");
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->OpenDocument(left.path("Data")));
    CDropCombo* combo = frame->PathCombo(0);
    combo->setEditText(left.path("data"));
    View(*frame).OpenTypedPath(0);
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], left.path("data"));
    EXPECT_NE(RowOf(View(*frame), "b"), -1);
}

TEST_F(FrameTest, EnterInTheComboBoxOpensWhatWasTyped)
{
    answers.always(IDOK, "CMessageBoxDialog");
    left.file("Data/a", "1").file("data/b", "2");
    const QString vanished = dir.file("vanished");
    auto frame = MakeFrame();
    CDropCombo* combo = frame->PathCombo(0);
    QLineEdit* edit = combo->lineEdit();
    ASSERT_TRUE(edit);
    // A case-insensitive match with this entry, as QComboBox's own completer makes by default,
    // would open Data in place of the typed data.
    combo->addItem(left.path("Data"));
    combo->addItem(vanished);

    // Key events go to the line edit one by one, so the test takes the same road as a user,
    // completion included; the pending events run before the results are checked.
    auto typeAndEnter = [&](const QString& text) {
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    // A history entry that differs only in case is another folder.
    typeAndEnter(left.path("data"));
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], left.path("data"));
    EXPECT_NE(RowOf(View(*frame), "b"), -1);

    // A vanished folder typed as the history holds it: one message, the typed form.
    const int before = answers.seen().size();
    typeAndEnter(vanished);
    // The whole tail of the dialog list is compared, so a second box would fail the test: the path
    // is also a history entry, and taking it as a list choice too would add the other form of the
    // message.
    EXPECT_EQ(Seen(answers).mid(before),
              QStringList({"CMessageBoxDialog: The following folder no longer exists:\n\t\"" + vanished + "\""}));
    EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], left.path("data"));
}

TEST_F(FrameTest, TheFocusComingBackFromTheOpenedListIsNoNewFocus)
{
    // Text typed, the list opened and closed again, then the focus leaves: the box shows the
    // root again, and what was typed does not go into the folder history.
    left.file("a", "1");
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->OpenDocument(left.root()));
    frame->AddFolderToHistory(left.root(), 0);
    CDropCombo* combo = frame->PathCombo(0);
    QLineEdit* edit = combo->lineEdit();
    ASSERT_TRUE(edit);
    edit->setFocus();
    QCoreApplication::processEvents();
    const QString typed = dir.file("half-typed");
    edit->setText(typed);
    // PopupFocusReason is what tells a focus returning from the closed list from one that arrives
    // anew. The typed text must not become the state the box falls back to when the focus leaves.
    QFocusEvent back(QEvent::FocusIn, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(edit, &back);
    View(*frame).setFocus();
    QCoreApplication::processEvents();

    EXPECT_EQ(combo->currentText(), left.root());
    QStringList history;
    // The history exists twice, in the settings and in the combo box, and the typed text must be
    // in neither.
    RegLoadMRUList(frame->m_strHistoryKey, history);
    EXPECT_FALSE(history.contains(typed)) << qPrintable(history.join(' '));
    for (int i = 0; i < combo->count(); ++i)
        EXPECT_NE(combo->itemText(i), typed);
}

TEST_F(FrameTest, LeavingTheComboBoxOpensNothing)
{
    // Only Enter and a choice from the list open a folder; text typed over an empty box that
    // matches a history entry stays text when the focus leaves.
    left.file("a", "1");
    auto frame = MakeFrame();
    CDropCombo* combo = frame->PathCombo(0);
    combo->addItem(left.root());
    // Leaves the box empty while its entry stays in the list.
    combo->setCurrentIndex(-1);
    QLineEdit* edit = combo->lineEdit();
    ASSERT_TRUE(edit);
    // The second text matches the entry only when case is ignored, so both an exact and a loose
    // match are tried.
    for (const QString& typed : {left.root(), left.root().toUpper()}) {
        edit->setFocus();
        QCoreApplication::processEvents();
        edit->clear();
        QTest::keyClicks(edit, typed);
        View(*frame).setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(frame->GetRootFolders().m_strFiles[0], QString()) << qPrintable(typed);
        EXPECT_EQ(View(*frame).ListModel()->RowCount(), 0) << qPrintable(typed);
    }
}

class CopyDiffTest : public ZandrelFixture {
protected:
    // sub/a.txt and top.txt differ between the sides, same.txt is identical and only.txt is
    // left-only, so each source folder has two files to copy.
    CopyDiffTest() : target(dir.file("target"))
    {
        answers.always(IDOK, "CMessageBoxDialog");
        left.file("sub/a.txt", "left a").file("sub/same.txt", "s").file("sub/only.txt", "o").file("top.txt", "1");
        right.file("sub/a.txt", "right a!").file("sub/same.txt", "s").file("top.txt", "22");
        QDir().mkpath(target.root());
    }
    testsupport::TreeBuilder target;
};

TEST_F(CopyDiffTest, FromBothFoldersIntoSideFolders)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    // Source 2 means both folders, 0 the left one. With both, two differing files from two sides
    // make 4 copies, kept apart under _Left and _Right.
    EXPECT_EQ(frame->RunCopyDifferentFiles(target.root(), 2), 4);
    EXPECT_EQ(target.read("_Left/sub/a.txt"), QByteArray("left a"));
    EXPECT_EQ(target.read("_Right/sub/a.txt"), QByteArray("right a!"));
    EXPECT_EQ(target.read("_Left/top.txt"), QByteArray("1"));
    EXPECT_FALSE(QFile::exists(target.path("_Left/sub/only.txt"))) << "a left-only file is never copied";
    EXPECT_FALSE(QFile::exists(target.path("_Left/sub/same.txt"))) << "an identical file is never copied";
    EXPECT_EQ(Seen(answers).last(), "CMessageBoxDialog: 4 file(s) copied to " + target.root() + ".");
    EXPECT_EQ(View(*frame).ListModel()->RowCount(), 3) << "the list is not touched";
}

TEST_F(CopyDiffTest, FromTheLeftFolderKeepsRelativePaths)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    EXPECT_EQ(frame->RunCopyDifferentFiles(target.root(), 0), 2);
    EXPECT_EQ(target.read("sub/a.txt"), QByteArray("left a"));
    EXPECT_EQ(target.read("top.txt"), QByteArray("1"));
}

TEST_F(CopyDiffTest, FailedCopiesAreListed)
{
    // A plain file named sub blocks the folder of that name, so sub/a.txt fails; the run goes on
    // and top.txt makes the 1.
    target.file("sub", "a file where the folder would go");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    EXPECT_EQ(frame->RunCopyDifferentFiles(target.root(), 0), 1);
    const plat::DialogRequest& box = answers.seen().last();
    EXPECT_TRUE(box.text.startsWith("1 file(s) copied to " + target.root() + ".")) << qPrintable(box.text);
    EXPECT_TRUE(box.text.contains("The following operation(s) failed:\nCopy " + left.path("sub/a.txt")))
        << qPrintable(box.text);
    // 0xF0 masks the icon bits of the message-box style, so the button bits do not disturb the
    // comparison.
    EXPECT_EQ(box.style & 0xF0, MB_ICONWARNING) << "not reported as a plain success";
}

// Presses Cancel at the step whose text begins with a given line.
class CancellingSink : public ProgressSink {
public:
    explicit CancellingSink(QString at) : m_at(std::move(at)) {}
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return true; }
    // Returns true to stop the run. The flag stays set once raised, so later steps and IsCancelled
    // report the cancel too.
    bool StepIt(const QString& text, qint64) override
    {
        steps << text.section(u'\n', 0, 0);
        if (text.startsWith(m_at))
            m_cancelled = true;
        return m_cancelled;
    }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return m_cancelled; }
    QStringList steps;

private:
    QString m_at;
    bool m_cancelled = false;
};

TEST_F(CopyDiffTest, CancelStopsTheWholeRun)
{
    left.file("sub/deep/b.txt", "lb").file("zz.txt", "l");
    right.file("sub/deep/b.txt", "rb!").file("zz.txt", "rr");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    struct_TreeItem* tree = NewTreeItem();
    // The copy below walks this tree and not the view's list, so the folders are read to full
    // depth here. The flag is put back right after the load, and the test deletes the tree itself.
    view.Model().m_bReadWholeTree = true;
    ASSERT_TRUE(view.Model().LoadTwoFolders(left.root(), right.root(), tree, 0, true));
    view.Model().m_bReadWholeTree = false;

    CancellingSink sink(QStringLiteral("Processing a.txt"));
    CMainFrame::CopyDiffRun run;
    run.roots[0] = left.root();
    run.roots[1] = right.root();
    run.progress = &sink;
    EXPECT_TRUE(frame->CopyDifferentFiles(tree, 0, target.root(), run));
    delete tree;
    // Within sub the folder deep comes before a.txt, so b.txt is copied first. a.txt is copied
    // although its step returned true; the run stops after it, before top.txt and zz.txt.
    EXPECT_EQ(run.copied, 2) << "b.txt, and a.txt whose step saw Cancel";
    EXPECT_TRUE(QFile::exists(target.path("sub/a.txt")));
    EXPECT_FALSE(QFile::exists(target.path("top.txt"))) << "the enclosing levels stop too";
    EXPECT_FALSE(QFile::exists(target.path("zz.txt")));
    EXPECT_EQ(sink.steps.last(), QStringLiteral("Processing a.txt"));
}

TEST_F(CopyDiffTest, ACancelledRunSaysSo)
{
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    // Cancel at the very first step of the copy (the read before it runs without a window).
    answers.always(IDCANCEL, "CProgressWnd", "Copying the diff files");
    // The cancel is tied to the progress window with the copying text. It comes at the first step,
    // before a file has been copied, hence 0.
    EXPECT_EQ(frame->RunCopyDifferentFiles(target.root(), 0), 0);
    EXPECT_EQ(Seen(answers).last(),
              "CMessageBoxDialog: Copying the diff files to " + target.root() + " has been cancelled.");
}

} // namespace
} // namespace zandreltest
