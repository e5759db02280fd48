// The engine's work on a worker thread with its progress shown on this thread: what reaches the
// view, Cancel reaching the worker and holding across phases, and the synchronisation's
// progress window.
#include "sync/ui/SyncApp.h"
#include "sync/ui/SyncProgressWnd.h"
#include "sync/ui/SyncWorker.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/AppProfile.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Notes what it is shown, on which thread, and presses Cancel at a given step.
class RecordingView : public SyncProgressView {
public:
    // Each call leaves a line in order, so the tests can check that begin comes first and end
    // comes last.
    void Begin() override { lines << "begin"; }
    void ShowPhase(const QString& text, bool restart) override
    {
        lines << (restart ? "restart " : "text ") + text;
        // Once a call arrives on another thread this stays false, so one wrong call among a
        // thousand still fails the test.
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    }
    void ShowRange(qint64 upper) override { lines << QStringLiteral("range %1").arg(upper); }
    void ShowStep(qint64 pos, const QString& text) override
    {
        // A step overwrites the one before instead of joining lines, so the tests depend on the
        // last step shown and not on how many of the worker's steps reached the view.
        lastStep = QStringLiteral("%1 %2").arg(pos).arg(text);
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        // -1 means Cancel is not pressed. With 3, position 3 or a later one presses it, so a view
        // that is not shown position 3 itself still cancels.
        if (cancelAt >= 0 && pos >= cancelAt)
            cancelled = true;
    }
    bool Cancelled() override { return cancelled; }
    // Carrying the last step into the end line lets one comparison prove both the final state and
    // that it was shown before End.
    void End() override { lines << "end " + lastStep; }

    QStringList lines;
    QString lastStep;
    qint64 cancelAt = -1;
    bool cancelled = false;
    bool onMainThread = true;
};

TEST(SyncWorkerTest, TheWorkersProgressShowsOnThisThread)
{
    RecordingView view;
    // Written on the worker and read on this thread, hence atomic.
    std::atomic<bool> onWorker{false};
    RunOnWorker(
        [&](ProgressSink& sink) {
            onWorker = QThread::currentThread() != qApp->thread();
            sink.Restart("Analyzing files to sync...");
            sink.SetRange(0, 1000, 1);
            // From 0 in steps of 1, a thousand calls end at position 1000 while the text counts
            // from f0 to f999, which is why the end line pairs 1000 with f999.
            for (int i = 0; i < 1000; ++i)
                sink.StepIt(QStringLiteral("Processing\nf%1").arg(i));
        },
        view);
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(view.onMainThread);
    EXPECT_EQ(view.lines.first(), "begin");
    EXPECT_TRUE(view.lines.contains("restart Analyzing files to sync..."));
    EXPECT_TRUE(view.lines.contains("range 1000"));
    EXPECT_EQ(view.lines.last(), "end 1000 Processing\nf999") << "the last state is shown before the end";
}

TEST(SyncWorkerTest, CancelStopsTheWorkerAndHoldsAcrossPhases)
{
    RecordingView view;
    view.cancelAt = 3;
    // Plain variables written by the worker through the captured references. The checks below read
    // them without a lock, which holds only because RunOnWorker returns after the job has ended.
    int steps = 0;
    bool cancelledAfterRestart = false;
    RunOnWorker(
        [&](ProgressSink& sink) {
            // Steps until Cancel arrives; the bound only keeps a broken bridge from hanging.
            while (!sink.StepIt("step") && steps < 100000000)
                ++steps;
            sink.Restart("next phase");
            cancelledAfterRestart = sink.IsCancelled();
        },
        view);
    EXPECT_LT(steps, 100000000) << "Cancel reached the worker";
    // Cancel needs position 3 to be shown. The third StepIt may already return true, which leaves
    // two counted steps, so the bound is 2 and not 3.
    EXPECT_GE(steps, 2);
    EXPECT_TRUE(cancelledAfterRestart) << "a new phase does not undo Cancel";
}

class SyncProgressWndTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so state goes before answers and registry do.
    testsupport::TempRegistry registry;
    testsupport::DialogAnswers answers;
    CSyncApp::ModuleState state;
};

TEST_F(SyncProgressWndTest, ABarSteppedPastItsBoundStartsAgainAtZero)
{
    CSyncProgressWnd progress(nullptr);
    progress.Begin();
    CProgressWnd& wnd = progress.Window();
    ASSERT_NE(wnd.GetWindow(), nullptr);
    EXPECT_EQ(wnd.GetWindow()->windowTitle(), "Folder Synchronization");
    EXPECT_TRUE(wnd.GetDisplayText().startsWith("Counting # of files to process..."));
    EXPECT_EQ(wnd.GetUpper(), 100);
    // The bound itself still counts as inside: 100 of 100 leaves the bar full, and 101 is the
    // first position that wraps to 0.
    progress.ShowStep(100, "f100");
    EXPECT_EQ(wnd.GetPos(), 100);
    progress.ShowStep(101, "f101");
    EXPECT_EQ(wnd.GetPos(), 0) << "more than 100 files while counting: the bar starts again";
    progress.ShowStep(2, "50% done");
    EXPECT_TRUE(wnd.GetDisplayText().contains("50% done")) << "a '%' is shown as it is";
    EXPECT_FALSE(wnd.GetDisplayText().contains("processed")) << "no count line";
    progress.End();
}

TEST_F(SyncProgressWndTest, CancelIsOfferedInEveryPhaseAndHolds)
{
    CSyncProgressWnd progress(nullptr);
    progress.Begin();
    // The search names no object, so it takes a push button of the window as Cancel. A second
    // button there could be picked in its place.
    auto* cancel = progress.Window().GetWindow()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isEnabled()) << "the run goes on in a worker: Cancel can stop it";
    progress.Window().OnCancel();
    EXPECT_TRUE(progress.Cancelled());
    progress.ShowPhase("Synchroning...", true);
    EXPECT_TRUE(progress.Cancelled()) << "a new phase keeps Cancel";
    EXPECT_FALSE(cancel->isEnabled());
    progress.End();
}

TEST_F(SyncProgressWndTest, ThePositionIsKeptInTheLibrarysProfile)
{
    // The x value alone is off the screen; y is an ordinary value. The window must still be moved.
    WriteProfileInt("Settings", "X_Progress", 100000);
    WriteProfileInt("Settings", "Y_Progress", 5);
    {
        // The inner block destroys the window before the profile is read again below.
        CSyncProgressWnd progress(nullptr);
        progress.Begin();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect frame = progress.Window().GetWindow()->frameGeometry();
        EXPECT_NE(frame.left(), 100000) << "a position off the screen centres the window";
        // QRect::right() is left + width - 1, the last column inside the rectangle; the comparison
        // allows one column more.
        EXPECT_LE(frame.right(), screen.right() + 1);
        progress.End();
    }
    EXPECT_EQ(ProfileSectionPath("Settings"), "Software\\Varrick\\Sync\\Settings");
    EXPECT_LT(GetProfileInt("Settings", "X_Progress", -1), 100000) << "saved when the window went";
}

} // namespace
