// The background dialog's timers driven by a fake clock: the check interval, the 60-second
// retries after an unreachable start, the reminders and the commands of the tray menu.
#include "zandrelupdate/core/UpdateScheduler.h"
#include "zandrelupdate/core/UpdateNames.h"

#include "Common/log/ProgramLog.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"

#include <QtCore/QList>
#include <QtCore/QMap>

#include <gtest/gtest.h>

#include <deque>
#include <unistd.h>

namespace {

constexpr quint32 kMinute = 60000;

// Periodic timers on a clock that only moves when the test says so; the checks give the
// results the test lists, one per check (the last one again when the list runs out).
class FakeDialog : public CUpdateDialogHost {
public:
    void StartTimer(int id, quint32 intervalMs) override
    {
        timers[id] = {intervalMs, now + intervalMs};
        starts.append({id, intervalMs});
    }
    void StopTimer(int id) override { timers.remove(id); }
    int Check() override
    {
        ++checks;
        checkTimes.append(now);
        const int r = results.empty() ? lastResult : results.front();
        if (!results.empty())
            results.pop_front();
        lastResult = r;
        return r;
    }
    int Perform() override
    {
        ++performs;
        return lastResult;
    }
    bool IsPatchRunning() override { return patchRunning; }
    void ShowTrayIcon() override { trayShown = true; }
    void RemoveTrayIcon() override { trayShown = false; }
    void FlashTrayIcon() override { ++flashes; }
    void EndDialog() override { ended = true; }

    // Moves the clock by ms, firing every timer that comes due on the way, in time order.
    void Advance(CUpdateScheduler& scheduler, quint64 ms)
    {
        const quint64 until = now + ms;
        while (!ended) {
            int next = 0;
            quint64 due = until + 1;
            for (auto it = timers.cbegin(); it != timers.cend(); ++it) {
                if (it.value().due < due) {
                    due = it.value().due;
                    next = it.key();
                }
            }
            if (next == 0)
                break;
            now = due;
            timers[next].due = now + timers[next].interval;
            scheduler.OnTimer(next);
        }
        if (!ended)
            now = until;
    }

    struct Timer {
        quint64 interval;
        quint64 due;
    };
    QMap<int, Timer> timers;
    QList<QPair<int, quint32>> starts;
    std::deque<int> results;
    int lastResult = kUpdateNone;
    QList<quint64> checkTimes;
    quint64 now = 0;
    int checks = 0;
    int performs = 0;
    int flashes = 0;
    bool patchRunning = false;
    bool trayShown = false;
    bool ended = false;
};

class UpdateScheduler : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_bLogTimestamp = false;
        m_logFile = CreateLogFileName(QStringLiteral("SchedulerTest"), QStringLiteral("log"), true);
        ASSERT_FALSE(m_logFile.isEmpty());
        g_bLogEnabled = true;
    }
    void TearDown() override
    {
        g_bLogEnabled = false;
        DeleteLogFile();
    }
    // The log as written so far (also after the dialog's end closed it).
    QString Log() const
    {
        QByteArray bytes;
        plat::readWholeFile(m_logFile, bytes);
        return QString::fromLocal8Bit(bytes);
    }
    static SchedulerSettings Settings(int flag, quint32 updates = 30, quint32 notify = 30)
    {
        return {flag, updates * kMinute, notify * kMinute, false};
    }
    FakeDialog m_dialog;
    QString m_logFile;
};

TEST_F(UpdateScheduler, AfterANormalStartItChecksAtTheInterval)
{
    CUpdateScheduler scheduler(m_dialog, Settings(0, 45), kUpdateNone);
    scheduler.OnInitDialog();
    m_dialog.Advance(scheduler, 4 * 45 * kMinute);
    EXPECT_EQ(m_dialog.checkTimes, (QList<quint64>{45 * kMinute, 90 * kMinute, 135 * kMinute, 180 * kMinute}));
    EXPECT_EQ(scheduler.Attempt(), 1) << "the counter stays at 1 after a normal start";
    EXPECT_TRUE(Log().contains(QLatin1String("Update availability will be checked every 45 minutes...")));
}

TEST_F(UpdateScheduler, AnUnreachableStartRetriesEveryMinuteUntilTheServerAnswers)
{
    struct Case {
        std::deque<int> results;
        QList<quint64> expectedChecks; // minutes
        const char* expectedLine;
        const char* why;
    };
    const Case cases[] = {
        {{kUpdateListUnreadable, kUpdateListUnreadable, kUpdateNone},
         {1, 2, 3, 33, 63},
         "Detected Updates not needed after 3 attempt. Running in background with a normal interval...",
         "reachable at the third tick: back to the interval"},
        {{kUpdateListUnreadable},
         {1, 2, 3, 4, 5, 35, 65},
         "Server is still down after 5 attempt. Back to the normal interval...",
         "still down at the fifth tick: back to the interval anyway"},
        {{kUpdateDownloadFailed, kUpdateNone},
         {1, 2, 32, 62},
         "Detected Updates not needed after 2 attempt.",
         "a failed download counts as not reaching the server"},
    };
    for (const Case& c : cases) {
        FakeDialog dialog;
        dialog.results = c.results;
        CUpdateScheduler scheduler(dialog, Settings(0), kUpdateListUnreadable);
        scheduler.OnInitDialog();
        dialog.Advance(scheduler, 65 * kMinute + 1);
        QList<quint64> minutes;
        for (quint64 t : dialog.checkTimes)
            minutes.append(t / kMinute);
        EXPECT_EQ(minutes, c.expectedChecks) << c.why;
        EXPECT_TRUE(Log().contains(QLatin1String(c.expectedLine))) << c.why;
        EXPECT_EQ(scheduler.Attempt(), 0) << c.why;
    }
}

TEST_F(UpdateScheduler, AFoundUpdateShowsTheIconAndRemindsAtTheNotifyInterval)
{
    m_dialog.results = {kUpdateNone, kUpdatePatches};
    CUpdateScheduler scheduler(m_dialog, Settings(0, 30, 10), kUpdateNone);
    scheduler.OnInitDialog();
    m_dialog.Advance(scheduler, 60 * kMinute);
    EXPECT_TRUE(m_dialog.trayShown);
    EXPECT_EQ(scheduler.RunningTimer(), kNotifyTimer);
    m_dialog.Advance(scheduler, 30 * kMinute);
    EXPECT_EQ(m_dialog.flashes, 3);
    EXPECT_EQ(m_dialog.checks, 2 + 3) << "after patches each reminder checks again";
    EXPECT_FALSE(m_dialog.timers.contains(kCheckTimer)) << "one timer at a time";

    // The patch program starts: the icon goes and the checks come back at the interval.
    m_dialog.patchRunning = true;
    m_dialog.Advance(scheduler, 10 * kMinute);
    EXPECT_FALSE(m_dialog.trayShown);
    EXPECT_EQ(scheduler.RunningTimer(), kCheckTimer);
    EXPECT_EQ(m_dialog.starts.back(), (QPair<int, quint32>{kCheckTimer, 30 * kMinute}));
}

TEST_F(UpdateScheduler, RemindersOfAnUpgradeDoNotCheckAgain)
{
    m_dialog.results = {kUpdateUpgrade};
    CUpdateScheduler scheduler(m_dialog, Settings(0, 30, 10), kUpdateNone);
    scheduler.OnInitDialog();
    m_dialog.Advance(scheduler, 30 * kMinute + 3 * 10 * kMinute);
    EXPECT_EQ(m_dialog.checks, 1);
    EXPECT_EQ(m_dialog.flashes, 3);
}

TEST_F(UpdateScheduler, CheckingOnlyAtStartEndsOrAsksAtTheFirstAnswer)
{
    struct Case {
        int initial;
        std::deque<int> results;
        bool ended;
        int performs;
        const char* line;
    };
    const Case cases[] = {
        {kUpdateNone, {kUpdateNone}, true, 0, "Terminating due to return stat 0 after 1 attempt..."},
        {kUpdateListUnreadable, {kUpdateListUnreadable, kUpdatePatches}, false, 1, "Server is up now after 2 attempt..."},
        {kUpdateListUnreadable, {kUpdateListUnreadable}, true, 0, "Updates not available even after 5 min..."},
        {kUpdateNone, {kUpdateDisabled}, true, 0, "Updates disabled. Terminating..."},
    };
    for (const Case& c : cases) {
        FakeDialog dialog;
        dialog.results = c.results;
        CUpdateScheduler scheduler(dialog, Settings(1), c.initial);
        scheduler.OnInitDialog();
        dialog.Advance(scheduler, 3 * 60 * kMinute);
        EXPECT_EQ(dialog.ended, c.ended) << c.line;
        EXPECT_EQ(dialog.performs, c.performs) << c.line;
        EXPECT_TRUE(Log().contains(QLatin1String(c.line))) << c.line;
        if (c.performs) {
            EXPECT_EQ(scheduler.RunningTimer(), 0) << "after asking no timer runs again";
        }
        // The dialog's end closed the log: the next case starts a fresh one.
        TearDown();
        ::unlink(plat::encodePath(m_logFile).constData());
        SetUp();
    }
}

TEST_F(UpdateScheduler, TrayCommandsAndChangedSettings)
{
    m_dialog.results = {kUpdatePatches};
    CUpdateScheduler scheduler(m_dialog, Settings(0, 30, 10), kUpdateNone);
    scheduler.OnInitDialog();
    m_dialog.Advance(scheduler, 30 * kMinute);
    ASSERT_EQ(scheduler.RunningTimer(), kNotifyTimer);

    // A changed check interval while the reminder runs only takes effect later.
    SchedulerSettings changed = Settings(0, 60, 10);
    scheduler.OnSettingsChanged(changed);
    EXPECT_EQ(scheduler.RunningTimer(), kNotifyTimer);
    EXPECT_TRUE(Log().contains(QLatin1String("Update interval changed from 30 to 60.")));

    m_dialog.results = {kUpdateNone};
    scheduler.OnInstall();
    EXPECT_EQ(m_dialog.performs, 1);
    EXPECT_FALSE(m_dialog.trayShown);
    EXPECT_EQ(m_dialog.starts.back(), (QPair<int, quint32>{kCheckTimer, 60 * kMinute}));

    // A changed notify interval while the check timer runs: logged, the check timer stays.
    scheduler.OnSettingsChanged(Settings(0, 60, 20));
    EXPECT_EQ(m_dialog.starts.back(), (QPair<int, quint32>{kCheckTimer, 60 * kMinute}));
    EXPECT_TRUE(Log().contains(QLatin1String("Notify interval changed from 10 to 20.")));

    scheduler.OnSettingsChanged(Settings(2, 60, 20));
    EXPECT_TRUE(m_dialog.ended) << "disabling in the settings ends the background program";
}

TEST_F(UpdateScheduler, ACheckStoppedForACommandConcludesNothing)
{
    struct Case {
        const char* why;
        int flag;
        int initial;
        std::deque<int> results;
        quint64 minutes;       // how long the clock runs
        bool ended;
        int lastResult;
        int runningTimer;
    } const cases[] = {
        {"checking only at start: a stopped check does not end the program", 1, kUpdateNone, {kUpdateCancelled}, 30, false,
         kUpdateNone, kCheckTimer},
        {"checking only at start: the next check that answers does", 1, kUpdateNone, {kUpdateCancelled, kUpdateNone}, 60, true,
         kUpdateNone, 0},
        {"a found update's reminder: the menu keeps the patches", 0, kUpdateNone, {kUpdatePatches, kUpdateCancelled}, 40, false,
         kUpdatePatches, kNotifyTimer},
        {"retries after an unreachable start: a stopped check is no attempt", 0, kUpdateListUnreadable,
         {kUpdateListUnreadable, kUpdateCancelled}, 3, false, kUpdateListUnreadable, kCheckTimer},
    };
    for (const Case& c : cases) {
        FakeDialog dialog;
        dialog.results = c.results;
        CUpdateScheduler scheduler(dialog, Settings(c.flag, 30, 10), c.initial);
        scheduler.OnInitDialog();
        dialog.Advance(scheduler, c.minutes * kMinute);
        EXPECT_EQ(dialog.ended, c.ended) << c.why;
        EXPECT_EQ(scheduler.LastResult(), c.lastResult) << c.why;
        EXPECT_EQ(scheduler.RunningTimer(), c.runningTimer) << c.why;
        if (c.initial == kUpdateListUnreadable) {
            EXPECT_EQ(scheduler.Attempt(), 2) << c.why << ": the first tick counted, the stopped ones not";
        }
        TearDown();
        ::unlink(plat::encodePath(m_logFile).constData());
        SetUp();
    }
}

TEST_F(UpdateScheduler, InstallWithAccountControlEndsTheDialog)
{
    m_dialog.results = {kUpdateUpgrade};
    SchedulerSettings settings = Settings(0);
    settings.uacOn = true;
    CUpdateScheduler scheduler(m_dialog, settings, kUpdateNone);
    scheduler.OnInitDialog();
    m_dialog.Advance(scheduler, 30 * kMinute);
    scheduler.OnInstall();
    EXPECT_TRUE(m_dialog.ended);
    EXPECT_TRUE(m_dialog.timers.isEmpty());
}

} // namespace
