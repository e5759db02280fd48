/*
 * Checks a progress window from outside: how it turns an upper bound into a bar range, what text
 * it shows, how it is cancelled, where it sits on screen and how rarely it repaints. Tests begin a
 * run, step it, then compare the position the window holds with what its bar and label show. The
 * two may differ, because steps that come too soon are counted but not painted. The fixture
 * supplies the clock that decides this, so time stands still until a test moves it. Many checks go
 * through the ProgressSink base as well, since the stepping code may know no more than that
 * interface.
 */
#include "Common/ui/ProgressWnd.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/RegistryHelpers.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "platform/RegistryHive.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Typed as qint64 so that products such as 5 * kGiB (5368709120) are computed in 64 bits instead
// of overflowing int.
constexpr qint64 kGiB = qint64(1) << 30;

// Finds the bar by its object name, so renaming the widget breaks the tests. The window must
// exist: after Hide on a modal run GetWindow returns null and this would dereference it.
QProgressBar* barOf(const CProgressWnd& wnd)
{
    return wnd.GetWindow()->findChild<QProgressBar*>(QStringLiteral("progressBar"));
}

QPushButton* cancelOf(const CProgressWnd& wnd)
{
    return wnd.GetWindow()->findChild<QPushButton*>(QStringLiteral("cancelButton"));
}

// Reads the label itself, that is, the text last painted. GetDisplayText instead gives the text of
// the current state, which can be ahead of the label while steps are throttled.
QString shownText(const CProgressWnd& wnd)
{
    return wnd.GetWindow()->findChild<QLabel*>(QStringLiteral("progressText"))->text();
}

// The value passes through quint32 because the registry stores a DWORD. A coordinate of -5 is
// written as 4294967291, and settingsInt turns it back into -5.
void setSettingsInt(const char* name, int value)
{
    plat::Registry::setValue(plat::RegRoot::CurrentUser, AppProfileKeyPath() + QStringLiteral("\\Settings"),
                             QString::fromLatin1(name), plat::RegValue::fromDWord(static_cast<quint32>(value)));
}

int settingsInt(const char* name)
{
    plat::RegValue value;
    plat::Registry::queryValue(plat::RegRoot::CurrentUser, AppProfileKeyPath() + QStringLiteral("\\Settings"),
                               QString::fromLatin1(name), value);
    return static_cast<int>(static_cast<quint32>(value.number));
}

} // namespace

// The window's clock is set through a static function and so is shared by all windows. Each test
// therefore installs its own clock and puts the former one back.
class ProgressWndTest : public ::testing::Test {
protected:
    // The repaint throttle reads a clock that the test moves (passTime), never the real one.
    void SetUp() override { m_previousClock = CProgressWnd::SetThrottleClock([this] { return m_nowMs; }); }
    // The installed clock captures this fixture, so it has to be replaced before the fixture is
    // destroyed; otherwise a later window would call into a dead object.
    void TearDown() override { CProgressWnd::SetThrottleClock(m_previousClock); }
    // Without a call to this, any number of steps happen at the same millisecond, which makes "too
    // soon for a repaint" certain rather than a matter of machine speed.
    void passTime(qint64 ms) { m_nowMs += ms; }

    // As a member it outlives the windows local to a test body, which write their position when
    // they are destroyed.
    testsupport::TempRegistry m_registry;

private:
    qint64 m_nowMs = 1000;
    std::function<qint64()> m_previousClock;
};

// Each row gives the bound and step passed to Begin, then the range, step and scale expected back.
// The scale is the divisor between the caller's units and the bar's: at 5 GB the bar runs to
// 5368709120 / 512 = 10485760.
TEST_F(ProgressWndTest, BeginTurnsTheUpperBoundIntoARange)
{
    struct Case {
        qint64 upper;
        unsigned step;
        // Stays in the caller's units even when a scale applies; only the bar is divided.
        qint64 rangeUpper;
        unsigned rangeStep;
        int scale;
        const char* why;
    };
    const Case cases[] = {
        {0, 1, 1, 1, 1, "0 becomes 1"},
        {-1, 7, 100, 1, 1, "all ones: 0 to 100 in steps of 1, whatever step was given"},
        {250, 5, 250, 5, 1, "as given"},
        {3 * kGiB, 1, 3 * kGiB, 1, 1, "below 2^32 no scale"},
        {qint64(1) << 32, 1, qint64(1) << 32, 1, 512, "2^32 switches to the scale of 512"},
        {5 * kGiB, 4096, 5 * kGiB, 4096, 512, "5 GB"},
        {qint64(1) << 50, 1, qint64(1) << 50, 1, 512, "a petabyte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"), true, true);
        wnd.Begin(c.upper, QStringLiteral("Reading"), c.step, true);
        EXPECT_EQ(wnd.GetLower(), 0);
        EXPECT_EQ(wnd.GetUpper(), c.rangeUpper);
        EXPECT_EQ(wnd.GetStep(), c.rangeStep);
        EXPECT_EQ(wnd.GetScale(), c.scale);

        // The bar counts in int: its maximum must be a positive value that the position reaches.
        QProgressBar* bar = barOf(wnd);
        // Two rows would overflow an int if passed on plainly: 3 GB has scale 1 but 3221225472 is
        // above INT_MAX, and a petabyte divided by 512 is still 2^41.
        EXPECT_GT(bar->maximum(), 0);
        // The exact maximum is compared only where the divided range fits an int. For the petabyte
        // row only the proportions below are checked.
        if (c.scale == 512 && c.rangeUpper / 512 <= INT_MAX) {
            EXPECT_EQ(bar->maximum(), c.rangeUpper / 512);
        }
        // Small ranges are left out because half of them is not a half: for an upper bound of 1, 1
        // / 2 is 0 and the bar would rightly stand at 0.
        if (c.rangeUpper >= 100) {
            wnd.SetPos(c.rangeUpper / 2);
            EXPECT_NEAR(double(bar->value()) / bar->maximum(), 0.5, 0.01);
        }
        // Rounding in the division must not leave the bar one short of full when the work is done.
        wnd.SetPos(c.rangeUpper);
        EXPECT_EQ(bar->value(), bar->maximum()) << "the bar reaches its end";
        wnd.Hide();
    }
}

// Each window starts at 0 and takes one step of the size pos, so pos is also the expected
// position. The percentage is cut, not rounded: 1 of 200 is 0.5 and shows as 0.
TEST_F(ProgressWndTest, CountLineShowsPositionRangeUnitAndPercent)
{
    struct Case {
        qint64 upper;
        qint64 pos;
        const char* unit;
        // Used in place of unit once the range is scaled, that is, from 2^32 on. The 3 GB row
        // names "KB" too but still counts in bytes.
        const char* scaledUnit;
        const char* stepText;
        const char* shown;
        const char* why;
    };
    // The scaled text counts in units of 1024 although the bar's scale is 512: 2^32 / 1024 =
    // 4194304 and 5 GB / 1024 = 5242880, which gives 80 %.
    const Case cases[] = {
        {100, 12, "files", "", "a.txt", "Reading\na.txt\n12 / 100 files (12 %) processed...", "unscaled"},
        {100, 12, "", "", "a.txt", "Reading\na.txt\n12 / 100  (12 %) processed...", "empty unit: two blanks"},
        {200, 1, "", "", "50% done", "Reading\n50% done\n1 / 200  (0 %) processed...", "a \"%\" shows as one"},
        {100, 12, "%d units", "", "a", "Reading\na\n12 / 100 %d units (12 %) processed...",
         "a unit text is shown as it is, never taken for a format"},
        {5 * kGiB, qint64(1) << 32, "bytes", "KB", "big.iso",
         "Reading\nbig.iso\n4194304 / 5242880 KB (80 %) processed...", "scaled: units of 1024"},
        {3 * kGiB, 3 * kGiB, "bytes", "KB", "", "Reading\n\n3221225472 / 3221225472 bytes (100 %) processed...",
         "just below 2^32 stays unscaled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"), true, true);
        wnd.SetCountUnits(QString::fromUtf8(c.unit), QString::fromUtf8(c.scaledUnit));
        wnd.Begin(c.upper, QStringLiteral("Reading"), 1, true);
        // A false return means not cancelled, so the caller carries on.
        EXPECT_FALSE(wnd.StepIt(QString::fromUtf8(c.stepText), c.pos));
        EXPECT_EQ(wnd.GetPos(), c.pos);
        EXPECT_EQ(shownText(wnd), QString::fromUtf8(c.shown)) << "the first step is painted at once";
        wnd.Hide();
    }

    // The base text already ends in a line break and must not get a second one; an empty line
    // would otherwise stand between it and the step's text.
    CProgressWnd plain(nullptr, QStringLiteral("Zandrel"));
    plain.Begin(10, QStringLiteral("Copying the selected files.\n"), 1, false);
    plain.StepIt(QStringLiteral("x"));
    EXPECT_EQ(shownText(plain), QStringLiteral("Copying the selected files.\nx\n")) << "no count line";
}

// With a range of 3 and a step of 2 the positions would be 2 and then 4. The second step
// overshoots, and the last argument of Begin decides whether that gives 0 or 3.
TEST_F(ProgressWndTest, SteppingPastTheEndWrapsOrStaysFull)
{
    CProgressWnd wrapping(nullptr, QStringLiteral("Zandrel"));
    wrapping.Begin(3, QString(), 2, false);
    wrapping.StepIt();
    wrapping.StepIt();
    EXPECT_EQ(wrapping.GetPos(), 0) << "without the count line the bar starts over";

    CProgressWnd full(nullptr, QStringLiteral("Zandrel"));
    full.Begin(3, QString(), 2, true);
    full.StepIt();
    full.StepIt();
    EXPECT_EQ(full.GetPos(), 3) << "with the count line the bar stays full";
    EXPECT_EQ(barOf(full)->value(), 3);
}

// For the scaled row, 4 GB less 1 GB leaves 3 GB, and the bar must stand at 3221225472 / 512 =
// 6291456.
TEST_F(ProgressWndTest, RewindTakesBytesBackButNeverBelowZero)
{
    struct Case {
        qint64 upper;
        qint64 pos;
        qint64 rewind;
        qint64 expected;
        const char* why;
    };
    const Case cases[] = {
        {10000, 4000, 1500, 2500, "a failed pass is taken back"},
        {10000, 4000, 4000, 0, "all of it"},
        {10000, 4000, 9000, 0, "more than was transferred: 0"},
        {10000, 4000, 0, 4000, "nothing to take back moves nothing (a step of 0 would be one step)"},
        {5 * kGiB, 4 * kGiB, kGiB, 3 * kGiB, "scaled: the bar follows in its own units"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CProgressWnd wnd(nullptr, QStringLiteral("Mosquel"), true, true);
        wnd.SetCountUnits(QStringLiteral("Bytes"), QStringLiteral("KBytes"));
        wnd.Begin(c.upper, QStringLiteral("Downloading"), 1, true);
        wnd.StepIt(QStringLiteral("f.bin"), c.pos);
        wnd.RewindBytes(c.rewind);
        EXPECT_EQ(wnd.GetPos(), c.expected);
        EXPECT_EQ(qint64(barOf(wnd)->value()), c.expected / wnd.GetScale());
        // Calls through the base class to prove that the override is reached. Twice the upper
        // bound is more than any position, so the result is 0 from wherever the first rewind
        // ended.
        ProgressSink& sink = wnd;
        sink.RewindBytes(c.upper * 2);
        EXPECT_EQ(wnd.GetPos(), 0) << "through the sink too";
        wnd.Hide();
    }
}

// The registered answer is good for one step. It cancels within the very step that is offered to
// it, so the first StepIt already returns true.
TEST_F(ProgressWndTest, CancelThroughTheHook)
{
    testsupport::DialogAnswers answers;
    answers.answer(IDCANCEL, QStringLiteral("CProgressWnd"));

    CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"), true, true);
    wnd.Begin(1000, QStringLiteral("Copying"), 1, true);
    EXPECT_TRUE(wnd.StepIt(QStringLiteral("first.txt")));
    EXPECT_TRUE(wnd.IsCancelled());
    EXPECT_FALSE(cancelOf(wnd)->isEnabled()) << "Cancel is pressed once";
    ASSERT_FALSE(answers.seen().isEmpty());
    EXPECT_EQ(answers.seen().first().kind, QStringLiteral("CProgressWnd"));
    EXPECT_EQ(answers.seen().first().buttons, QStringList{QStringLiteral("Cancel")});
    // The answer is spent by now, so this true can only come from the remembered flag.
    EXPECT_TRUE(wnd.StepIt(QStringLiteral("second.txt"))) << "the flag stays until Restart";

    // Restart undoes everything a cancelled run leaves behind: the flag, the position, the
    // disabled button and the old text including its step line.
    wnd.Restart(QStringLiteral("Next phase"));
    EXPECT_FALSE(wnd.IsCancelled());
    EXPECT_EQ(wnd.GetPos(), 0);
    EXPECT_TRUE(cancelOf(wnd)->isEnabled());
    EXPECT_EQ(shownText(wnd), QStringLiteral("Next phase\n"));
    EXPECT_FALSE(wnd.StepIt(QStringLiteral("third.txt"))) << "the one-shot answer is used up";
}

// Unlike the one-shot answer above, this one stands for every step, so a single step that listened
// to it would fail the loop.
TEST_F(ProgressWndTest, CancelNotAllowedIgnoresTheHook)
{
    testsupport::DialogAnswers answers;
    answers.always(IDCANCEL, QStringLiteral("CProgressWnd"));
    // The last argument forbids cancelling, which also leaves the Cancel button disabled.
    CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"), true, false);
    wnd.Begin(-1, QStringLiteral("Cleaning Undo records..."));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(wnd.StepIt());
    EXPECT_FALSE(cancelOf(wnd)->isEnabled());
}

// Key events are posted, not sent, so they wait in the queue until PumpMessages delivers them.
TEST_F(ProgressWndTest, CancelButtonAndEsc)
{
    CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"), true, true);
    wnd.Begin(100);
    wnd.StepIt();

    // During a run Esc does nothing; an explicit pump that allows it cancels.
    QCoreApplication::postEvent(wnd.GetWindow(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    wnd.PumpMessages(false);
    EXPECT_FALSE(wnd.IsCancelled());
    // The first Esc was delivered and dropped by the pump above, so a second one is needed.
    QCoreApplication::postEvent(wnd.GetWindow(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    wnd.PumpMessages(true);
    EXPECT_TRUE(wnd.IsCancelled());

    // Must come before the click: cancelling disabled the button, and Qt ignores click() on a
    // disabled button.
    wnd.Restart();
    cancelOf(wnd)->click();
    EXPECT_TRUE(wnd.StepIt()) << "a click on Cancel is seen by the next step";
}

// Steps "one" and "two" share the same clock reading, so only the first is painted. The position
// still counts both: 1, 2, 3 after "three", and 997 more make exactly 1000, which is painted with
// no time passed.
TEST_F(ProgressWndTest, StepsRepaintOnlyNowAndThen)
{
    CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"));
    wnd.Begin(1000, QString(), 1, true);
    wnd.StepIt(QStringLiteral("one"));
    EXPECT_TRUE(shownText(wnd).startsWith(QStringLiteral("one\n")));
    wnd.StepIt(QStringLiteral("two"));
    // The newest text is available at once although the label still shows the step before.
    EXPECT_TRUE(wnd.GetDisplayText().startsWith(QStringLiteral("two\n")));
    EXPECT_TRUE(shownText(wnd).startsWith(QStringLiteral("one\n"))) << "too soon for a repaint";
    passTime(CProgressWnd::kRepaintIntervalMs);
    wnd.StepIt(QStringLiteral("three"));
    EXPECT_TRUE(shownText(wnd).startsWith(QStringLiteral("three\n")));
    wnd.StepIt(QStringLiteral("last"), 997);
    EXPECT_TRUE(shownText(wnd).startsWith(QStringLiteral("last\n"))) << "the final step is always shown";
    EXPECT_EQ(barOf(wnd)->value(), 1000);
}

TEST_F(ProgressWndTest, PositionIsRememberedAndAnOffScreenOneIsCentred)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setSettingsInt("X_Progress", 40);
    setSettingsInt("Y_Progress", 30);
    // Taken after the two settings are written, so that only the rewrites made by the window
    // itself are counted.
    const quint64 rewrites = plat::reg::hiveRewrites();
    {
        CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"));
        EXPECT_EQ(wnd.GetWindow()->pos(), QPoint(40, 30));
        // The inner block ends right after the move, since the position is saved by the destructor
        // and not by the move.
        wnd.GetWindow()->move(60, 50);
    }
    EXPECT_EQ(plat::reg::hiveRewrites() - rewrites, 1u) << "both coordinates in one rewrite";
    EXPECT_EQ(settingsInt("X_Progress"), 60) << "saved when the window is destroyed";
    EXPECT_EQ(settingsInt("Y_Progress"), 50);

    // Only X is put off the screen; Y keeps the valid 50 saved above. One bad coordinate is enough
    // for the window to be centred both ways.
    setSettingsInt("X_Progress", screen.width() + 10);
    CProgressWnd off(nullptr, QStringLiteral("Zandrel"));
    // Measured on the frame, with a tolerance of 2 pixels for halving odd sizes.
    const QPoint centre = off.GetWindow()->frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(centre.y() - screen.center().y()), 2);
}

// Follows a modal window through its life: visible while stepping, destroyed by Hide, harmless to
// call without a window, and created anew only by GoModal.
TEST_F(ProgressWndTest, HideEndsTheRunAndLaterStepsThroughTheSinkDoNothing)
{
    {
        CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"), true, true);
        ProgressSink* sink = &wnd;
        wnd.Begin(10, QStringLiteral("Copying the selected files."));
        sink->StepIt(QStringLiteral("a"), 0);
        EXPECT_TRUE(wnd.GetWindow()->isVisible());
        EXPECT_EQ(wnd.GetWindow()->windowModality(), Qt::ApplicationModal);
        wnd.Hide();
        EXPECT_EQ(wnd.GetWindow(), nullptr) << "a modal run's window is destroyed";
        // Returns false, so code still stepping after Hide does not mistake the missing window for
        // a cancel.
        EXPECT_FALSE(sink->StepIt(QStringLiteral("b"))) << "without a window nothing happens";
        EXPECT_EQ(wnd.SetPos(5), wnd.GetPos());

        // Begin alone does not bring the window back; a caller that reuses the object after Hide
        // has to call GoModal.
        wnd.Begin(10);
        EXPECT_EQ(wnd.GetWindow(), nullptr) << "Begin needs a window";
        EXPECT_TRUE(wnd.GoModal());
        EXPECT_NE(wnd.GetWindow(), nullptr) << "GoModal re-creates it";
    }
}

// A Restart or Hide that was not virtual, or not overridden, would leave the window untouched here
// while direct calls still worked.
TEST_F(ProgressWndTest, RestartAndHideReachTheWindowThroughTheSink)
{
    // Code far down the call chain knows the window only as the sink it was handed.
    CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"), true, true);
    ProgressSink* sink = &wnd;
    wnd.Begin(10, QStringLiteral("First phase"));
    sink->StepIt(QStringLiteral("a"), 4);
    // Sets the cancel flag so that the Restart below has something to clear.
    wnd.OnCancel();

    sink->Restart(QStringLiteral("Second phase"));
    EXPECT_EQ(wnd.GetPos(), 0);
    EXPECT_FALSE(sink->IsCancelled());
    EXPECT_EQ(shownText(wnd), QStringLiteral("Second phase\n"));
    sink->StepIt(QStringLiteral("b"), 2);
    // Only the position goes back to 0; the last step's line "b" stays as well as the base text.
    sink->Restart();
    EXPECT_EQ(wnd.GetPos(), 0);
    EXPECT_EQ(wnd.GetDisplayText(), QStringLiteral("Second phase\nb\n")) << "no text: the base text stays";

    sink->Hide();
    EXPECT_EQ(wnd.GetWindow(), nullptr) << "the modal run's window is gone";
}

// The expected sizes follow from a margin of 10: 10 + 390 + 10 gives the width of 410, and the
// height has three such gaps, above the text, below it and below the button.
TEST_F(ProgressWndTest, LayoutKeepsBarLeftOfTheButtonBelowFourLines)
{
    CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"), true, true);
    wnd.Begin(240, QStringLiteral("Copying the selected files."), 1, true);
    wnd.SetCountUnits(QStringLiteral("files"), QString());
    wnd.StepIt(QStringLiteral("/home/user/projects/zandrel/src/ItemTree.cpp"), 96);
    QWidget* window = wnd.GetWindow();
    auto* text = window->findChild<QLabel*>(QStringLiteral("progressText"));
    QProgressBar* bar = barOf(wnd);
    QPushButton* cancel = cancelOf(wnd);

    EXPECT_EQ(text->geometry(), QRect(10, 10, 390, text->height()));
    // Four lines of the label's font, with 4 pixels of slack for how the height is worked out.
    EXPECT_GE(text->height(), 4 * text->fontMetrics().height() - 4);
    EXPECT_EQ(window->width(), 410);
    EXPECT_EQ(cancel->geometry().right(), text->geometry().right());
    // QRect::bottom() and right() name the last pixel inside, so a difference of 11 is a gap of 10
    // pixels.
    EXPECT_EQ(cancel->geometry().top(), text->geometry().bottom() + 11);
    EXPECT_EQ(bar->geometry().left(), 10);
    EXPECT_EQ(bar->geometry().right(), cancel->geometry().left() - 11);
    EXPECT_EQ(window->height(), text->height() + cancel->height() + 30);
    EXPECT_EQ(cancel->text(), QStringLiteral(" Cancel "));

    // Saves a picture of the window only when the variable names a directory; normally the test
    // ends with the checks above. Pending events are handled first so that the picture shows the
    // current state.
    if (const QByteArray dir = qgetenv("ZANDREL_GRAB_DIR"); !dir.isEmpty()) {
        QCoreApplication::processEvents();
        window->grab().save(plat::decodePath(dir) + QStringLiteral("/progress.png"));
    }
}

// The positions are 1, then 1 + 4 = 5, then 700 by SetPos. The text of "two" must still say 5, and
// the next step counts on from 700 to 701.
TEST_F(ProgressWndTest, AStepNotYetPaintedShowsTheCountOfItsOwnStep)
{
    // The text of a step is put together only when it is shown; it must still tell the count
    // the bar had at that step, not the one it has when it is shown.
    CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"));
    wnd.Begin(1000, QString(), 1, true);
    wnd.StepIt(QStringLiteral("one"));
    wnd.StepIt(QStringLiteral("two"), 4);
    wnd.SetPos(700);
    const QString pending = wnd.GetDisplayText();
    EXPECT_TRUE(pending.startsWith(QStringLiteral("two\n5 / 1000"))) << pending.toStdString();
    passTime(CProgressWnd::kRepaintIntervalMs);
    wnd.StepIt(QStringLiteral("three"));
    EXPECT_TRUE(shownText(wnd).startsWith(QStringLiteral("three\n701 / 1000"))) << shownText(wnd).toStdString();
    // Also drops the count line, as the exact comparison below shows.
    wnd.SetText(QStringLiteral("Next phase"));
    EXPECT_EQ(wnd.GetDisplayText(), QStringLiteral("Next phase\n")) << "a new text replaces the step";
}

TEST_F(ProgressWndTest, AFormattedStepShowsWhatTheFormattedTextWouldAndAPlainStepAfterItIsPlain)
{
    // A formatted step keeps its format and argument until it is shown; what it shows must be
    // what the text formatted at once shows, "%" in the argument included.
    CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"));
    wnd.Begin(1000, QString(), 1, true);
    wnd.StepIt(QStringLiteral("one"));
    // This step comes too soon to be painted, so the format and its argument are still held apart.
    // The "%d" in the argument must come out as text and not be read as a second placeholder.
    wnd.StepItFormatted(QStringLiteral("Assigning %s ..."), QStringLiteral("50%d off.txt"));
    EXPECT_TRUE(wnd.GetDisplayText().startsWith(QStringLiteral("Assigning 50%d off.txt ...\n2 / 1000")))
        << wnd.GetDisplayText().toStdString();
    passTime(CProgressWnd::kRepaintIntervalMs);
    // Painted at once because the interval has passed. "%%" in the format shrinks to one "%", as
    // in printf.
    wnd.StepItFormatted(QStringLiteral("100%% read\n%s"), QStringLiteral("b.txt"));
    EXPECT_TRUE(shownText(wnd).startsWith(QStringLiteral("100% read\nb.txt\n3 / 1000"))) << shownText(wnd).toStdString();
    // Follows formatted steps on purpose: a format or argument left over from them must not be
    // applied to this text.
    wnd.StepIt(QStringLiteral("plain %s"));
    EXPECT_TRUE(wnd.GetDisplayText().startsWith(QStringLiteral("plain %s\n4 / 1000")))
        << "a plain step is never a format";
}

TEST_F(ProgressWndTest, ABorrowedNameIsCopiedForTheStepsShownAndNeverKeptBorrowed)
{
    // A load steps once per listed name, lending the name from its listing's buffer, which is
    // written over (or freed) after the step: what the window shows must be the name of the
    // last step it painted, copied, with the count of the latest step.
    char16_t buffer[16] = {};
    // Lends the name as a step's caller would: fromRawData makes a QString that points into the
    // buffer without copying. The buffer is filled with "#" right after the step, so a window that
    // kept the pointer would show "#" signs. Names must fit its 16 units.
    const auto stepLending = [&buffer](ProgressSink& sink, const char* name) {
        const QString text = QString::fromLatin1(name);
        std::copy(text.utf16(), text.utf16() + text.size(), buffer);
        const bool cancelled = sink.StepItBorrowed(QStringLiteral("Processing\n%s"),
                                                   QString::fromRawData(reinterpret_cast<const QChar*>(buffer), text.size()));
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        return cancelled;
    };
    CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"));
    wnd.Begin(5, QStringLiteral("Reading"), 1, true);
    struct Case {
        const char* name;
        qint64 passMs;
        const char* display;   // after the buffer was written over
        const char* shown;
    };
    // The two texts differ after a throttled step. After "b.txt" the window can still name only
    // "a.txt", the last name it copied, but with the new count: 2 / 5, while the label stays at 1
    // / 5. The 1 ms before "d.txt" is not enough for a repaint.
    const Case cases[] = {
        {"a.txt", 0, "Reading\nProcessing\na.txt\n1 / 5", "Reading\nProcessing\na.txt\n1 / 5"},   // the first step shows
        {"b.txt", 0, "Reading\nProcessing\na.txt\n2 / 5", "Reading\nProcessing\na.txt\n1 / 5"},   // too soon: not copied
        {"c.txt", CProgressWnd::kRepaintIntervalMs, "Reading\nProcessing\nc.txt\n3 / 5", "Reading\nProcessing\nc.txt\n3 / 5"},
        {"d.txt", 1, "Reading\nProcessing\nc.txt\n4 / 5", "Reading\nProcessing\nc.txt\n3 / 5"},
        {"e.txt", 0, "Reading\nProcessing\ne.txt\n5 / 5", "Reading\nProcessing\ne.txt\n5 / 5"},   // fills the bar
        {"f.txt", 0, "Reading\nProcessing\ne.txt\n5 / 5", "Reading\nProcessing\ne.txt\n5 / 5"},   // past it, too soon
    };
    for (const Case& c : cases) {
        passTime(c.passMs);
        EXPECT_FALSE(stepLending(wnd, c.name));
        EXPECT_TRUE(wnd.GetDisplayText().startsWith(QString::fromLatin1(c.display))) << c.name << ": " << wnd.GetDisplayText().toStdString();
        EXPECT_TRUE(shownText(wnd).startsWith(QString::fromLatin1(c.shown))) << c.name << ": " << shownText(wnd).toStdString();
    }

    // While a hook answers, every step is handed to it with its own name, painted or not.
    CProgressWnd hooked(nullptr, QStringLiteral("Zandrel"));
    hooked.Begin(5, QStringLiteral("Reading"), 1, true);
    // Taken before any hook exists, so the window has a name of its own that it could wrongly hand
    // to the hook later.
    EXPECT_FALSE(stepLending(hooked, "g.txt"));
    testsupport::DialogAnswers answers;
    // Answers only a step whose text contains "i.txt". "h.txt" is therefore shown to the hook and
    // recorded, but not cancelled.
    answers.answer(IDCANCEL, QStringLiteral("CProgressWnd"), QStringLiteral("i.txt"));
    EXPECT_FALSE(stepLending(hooked, "h.txt"));
    EXPECT_TRUE(stepLending(hooked, "i.txt")) << "the hook saw the name of the step, not one kept before";
    // Two entries mean that "h.txt" was offered as well, although no time had passed and it was
    // not due for painting.
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_TRUE(answers.seen().at(0).text.contains(QStringLiteral("h.txt\n2 / 5"))) << answers.seen().at(0).text.toStdString();
    EXPECT_FALSE(hooked.GetDisplayText().contains(u'#'));

    // A sink that does not tell the steps apart copies every name.
    struct Recording : ProgressSink {
        // Keeps the texts beyond the step, when the buffer already holds "#" signs; a text still
        // borrowed would show them.
        QStringList steps;
        void SetRange(qint64, qint64, quint32) override {}
        qint64 SetPos(qint64) override { return 0; }
        bool SetText(const QString&) override { return true; }
        bool StepIt(const QString& text, qint64) override
        {
            steps << text;
            return false;
        }
        void PumpMessages(bool) override {}
        bool IsCancelled() const override { return false; }
    } recording;
    // Recording overrides StepIt but not StepItBorrowed, so the base class has to build the
    // finished text and pass it on to StepIt.
    stepLending(recording, "j.txt");
    EXPECT_EQ(recording.steps, QStringList{QStringLiteral("Processing\nj.txt")});
}

// StepTo sets an absolute position, where StepIt adds to it. The position changes at once in every
// row; only the bar and the label wait for the interval, and they move together.
TEST_F(ProgressWndTest, AStepToAPositionIsPaintedAtTheStepsPace)
{
    // A copy steps to each file's place in the count, once per file: the bar and the text
    // follow at the repaint interval, not at every file, and the step that fills the bar shows.
    CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"));
    wnd.Begin(1000, QString(), 1, true);
    wnd.StepIt(QStringLiteral("first"));
    ASSERT_EQ(barOf(wnd)->value(), 1);
    struct Case {
        qint64 pos;
        qint64 passMs;
        // Differs from pos in the rows that come too soon: after the step to 700 the bar still
        // stands at 499.
        int barAfter;
        const char* shownAfter;
    };
    const Case cases[] = {
        {500, 0, 1, "first\n1 / 1000"},                                    // too soon: nothing painted
        {499, CProgressWnd::kRepaintIntervalMs, 499, "to 499\n499 / 1000"},  // back one, when due
        {700, 1, 499, "to 499\n499 / 1000"},
        {1000, 0, 1000, "to 1000\n1000 / 1000"},                           // the bar fills: at once
    };
    for (const Case& c : cases) {
        passTime(c.passMs);
        const QString text = QStringLiteral("to %1").arg(c.pos);
        EXPECT_FALSE(wnd.StepTo(c.pos, text));
        EXPECT_EQ(wnd.GetPos(), c.pos);
        EXPECT_TRUE(wnd.GetDisplayText().startsWith(text + QStringLiteral("\n%1 / 1000").arg(c.pos)))
            << wnd.GetDisplayText().toStdString();
        EXPECT_EQ(barOf(wnd)->value(), c.barAfter) << c.pos;
        EXPECT_TRUE(shownText(wnd).startsWith(QString::fromLatin1(c.shownAfter))) << shownText(wnd).toStdString();
    }
}

// Reaching the end forces a repaint, but being at the end must not. The first two steps give 1 and
// 1 + 2 = 3, the full bar; the fifty that follow leave the position at 3 and the label unchanged.
TEST_F(ProgressWndTest, StepsPastAFullBarAreThrottledToo)
{
    // Callers that count fewer items than they step (a tree that grew since it was counted)
    // keep stepping a full bar: those steps must not each repaint and pump.
    CProgressWnd wnd(nullptr, QStringLiteral("Zandrel"));
    wnd.Begin(3, QString(), 1, true);
    wnd.StepIt(QStringLiteral("first"));
    wnd.StepIt(QStringLiteral("reaches the end"), 2);
    EXPECT_TRUE(shownText(wnd).startsWith(QStringLiteral("reaches the end\n"))) << "the step that fills the bar is shown";
    for (int i = 0; i < 50; ++i)
        wnd.StepIt(QStringLiteral("beyond %1").arg(i));
    EXPECT_EQ(wnd.GetPos(), 3);
    // The unpainted steps are not lost: the window holds the text of the latest one, the last of
    // the loop.
    EXPECT_TRUE(wnd.GetDisplayText().startsWith(QStringLiteral("beyond 49\n")));
    EXPECT_TRUE(shownText(wnd).startsWith(QStringLiteral("reaches the end\n"))) << "too soon for a repaint";
    passTime(CProgressWnd::kRepaintIntervalMs);
    wnd.StepIt(QStringLiteral("later"));
    EXPECT_TRUE(shownText(wnd).startsWith(QStringLiteral("later\n")));
}
