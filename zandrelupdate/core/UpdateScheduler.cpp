/*
 * Turns timer ticks and user commands into calls on the dialog host. OnInitDialog picks the first
 * check interval from the initial result; a tick then passes through OnTimer to a check, and a
 * found update either starts the installation at once (updatesFlag 1) or swaps the check timer for
 * a tray icon and the reminder timer. Start, Stop and End keep m_runningTimer, m_trayShown and
 * m_ended in step with the host.
 */
#include "zandrelupdate/core/UpdateScheduler.h"

#include "zandrelupdate/core/UpdateNames.h"

#include "Common/log/LogSetup.h"
#include "Common/log/ProgramLog.h"

namespace {

constexpr quint32 kMinuteMs = 60000;

// A result that says the server could not be reached or did not give what was needed.
bool Unreachable(int r)
{
    return r == kUpdateListUnreadable || r == kUpdateDownloadFailed;
}

} // namespace

CUpdateScheduler::CUpdateScheduler(CUpdateDialogHost& host, SchedulerSettings settings, int initialResult)
    : m_host(host), m_settings(settings), m_initialResult(initialResult), m_lastResult(initialResult)
{
}

void CUpdateScheduler::Start(int id, quint32 intervalMs)
{
    // Stopping first keeps to one running timer and also lets the same id start again with a new
    // interval.
    Stop();
    m_runningTimer = id;
    m_host.StartTimer(id, intervalMs);
}

void CUpdateScheduler::Stop()
{
    if (m_runningTimer != 0)
        m_host.StopTimer(m_runningTimer);
    // 0 stands for no timer, so a second Stop does nothing and OnTimer drops a tick that still
    // arrives from the stopped timer.
    m_runningTimer = 0;
}

void CUpdateScheduler::End()
{
    Stop();
    if (m_trayShown)
        m_host.RemoveTrayIcon();
    m_trayShown = false;
    CloseLog();
    // Set before EndDialog, so that an OnEnd called while the dialog closes returns at once. The
    // log is closed by now, so callers write their last lines before End.
    m_ended = true;
    m_host.EndDialog();
}

void CUpdateScheduler::OnInitDialog()
{
    Stop();
    if (Unreachable(m_initialResult)) {
        LogPrintf("Update availability will be checked every 60 sec for the first 5 minutes...");
        Start(kCheckTimer, kRetryIntervalMs);
    } else {
        LogPrintf("Update availability will be checked every %d minutes...", int(m_settings.updatesIntervalMs / kMinuteMs));
        Start(kCheckTimer, m_settings.updatesIntervalMs);
    }
}

void CUpdateScheduler::OnTimer(int id)
{
    if (m_ended || id != m_runningTimer)
        return;
    if (id == kCheckTimer)
        OnCheckTimer();
    else if (id == kNotifyTimer)
        OnNotifyTimer();
}

void CUpdateScheduler::OnCheckTimer()
{
    const int r = m_host.Check();
    // A check stopped for a command of the user concludes nothing: the timer goes on as it was.
    if (r == kUpdateCancelled)
        return;
    m_lastResult = r;
    // The result is kept even then, but nothing more is started if a handler ended the scheduler
    // while Check ran.
    if (m_ended)
        return;
    if (r == kUpdatePatches || r == kUpdateUpgrade) {
        // With updatesFlag 1 there is no tray step. The timer is stopped before Perform so that no
        // check tick comes in while it runs.
        if (m_settings.updatesFlag == 1) {
            LogPrintf("Server is up now after %d attempt...", m_attempt);
            Stop();
            m_host.Perform();
            m_attempt = 0;
            return;
        }
        LogPrintf("Zandrel Updates are ready to install. Waiting for the user to click the systray icon...");
        Stop();
        m_host.ShowTrayIcon();
        m_trayShown = true;
        LogPrintf("In next %d minutes, the user will be notified.", int(m_settings.notifyIntervalMs / kMinuteMs));
        Start(kNotifyTimer, m_settings.notifyIntervalMs);
        return;
    }
    if (r == kUpdateDisabled) {
        LogPrintf("Updates disabled. Terminating...");
        End();
        return;
    }
    // After a start that did not reach the server, m_attempt is 1 at the first tick and grows by
    // one per tick that finds no update, so the fifth such tick gets here. After a start that
    // reached the server it stays at 1 and this branch is not entered.
    if (m_attempt >= 5) {
        if (Unreachable(r))
            LogPrintf("Updates not available even after 5 min...");
        else
            LogPrintf("Updates not needed (return stat=%d)...", r);
        if (m_settings.updatesFlag == 1) {
            LogPrintf("Terminating...");
            End();
            return;
        }
        LogPrintf("Server is still down after %d attempt. Back to the normal interval...", m_attempt);
        Start(kCheckTimer, m_settings.updatesIntervalMs);
        // 0 ends the counting: the last step of this method increments only a nonzero m_attempt,
        // so later failures do not lead back into this branch.
        m_attempt = 0;
    } else if (m_settings.updatesFlag == 1) {
        if (Unreachable(r)) {
            LogPrintf("Server is still down after %d attempt...", m_attempt);
        } else {
            LogPrintf("Terminating due to return stat %d after %d attempt...", r, m_attempt);
            End();
            return;
        }
    } else if (Unreachable(r)) {
        LogPrintf("Server is down...");
    } else if (Unreachable(m_initialResult) && m_attempt != 0) {
        // The server answered during the one-minute retries, so the short interval has served its
        // purpose.
        LogPrintf("Detected Updates not needed after %d attempt. Running in background with a normal interval...", m_attempt);
        Start(kCheckTimer, m_settings.updatesIntervalMs);
        m_attempt = 0;
    } else {
        LogPrintf("Updates not available. Still running in background...");
    }
    if (Unreachable(m_initialResult) && m_attempt != 0)
        ++m_attempt;
}

void CUpdateScheduler::OnNotifyTimer()
{
    if (m_host.IsPatchRunning()) {
        Stop();
        if (m_trayShown)
            m_host.RemoveTrayIcon();
        m_trayShown = false;
        Start(kCheckTimer, m_settings.updatesIntervalMs);
        return;
    }
    // An upgrade already found is not checked again; another result is refreshed, because the tray
    // menu goes by it. A cancelled check leaves the earlier result.
    if (m_lastResult != kUpdateUpgrade) {
        const int r = m_host.Check();
        if (r != kUpdateCancelled)
            m_lastResult = r;
    }
    LogPrintf("Still waiting for the user to click the systray icon...");
    m_host.FlashTrayIcon();
}

void CUpdateScheduler::OnInstall()
{
    // Reminder and icon go before Perform, so neither a tick nor another click on the icon comes
    // in while it runs.
    Stop();
    if (m_trayShown)
        m_host.RemoveTrayIcon();
    m_trayShown = false;
    LogPrintf("The user just clicked \"Install\".");
    LogPrintf("ZandrelUpdate will re-scan availability of Updates for verification...");
    LogEmptyLine();
    const int r = m_host.Perform();
    if (r != kUpdateCancelled)
        m_lastResult = r;
    // Perform's result plays no part here: with uacOn the scheduler ends even after a cancelled
    // installation, otherwise it returns to the check timer.
    if (m_settings.uacOn) {
        End();
        return;
    }
    LogPrintf("Systray: Update availability will be checked every %d minutes...", int(m_settings.updatesIntervalMs / kMinuteMs));
    Start(kCheckTimer, m_settings.updatesIntervalMs);
}

void CUpdateScheduler::OnExit()
{
    Stop();
    LogPrintf("The user just clicked \"Exit\". Terminating ZandrelUpdate...");
    End();
}

// Restarts a timer only when its interval changed and it is the running one; a new interval for
// the other timer counts from its next Start. A flag of 1 or 2 ends the scheduler even if the flag
// was the same before.
void CUpdateScheduler::OnSettingsChanged(const SchedulerSettings& settings)
{
    const SchedulerSettings old = m_settings;
    m_settings = settings;
    if (settings.updatesIntervalMs != old.updatesIntervalMs) {
        LogPrintf("Update interval changed from %d to %d.", int(old.updatesIntervalMs / kMinuteMs),
                  int(settings.updatesIntervalMs / kMinuteMs));
        if (m_runningTimer == kCheckTimer)
            Start(kCheckTimer, settings.updatesIntervalMs);
    }
    if (settings.notifyIntervalMs != old.notifyIntervalMs) {
        LogPrintf("Notify interval changed from %d to %d.", int(old.notifyIntervalMs / kMinuteMs),
                  int(settings.notifyIntervalMs / kMinuteMs));
        if (m_runningTimer == kNotifyTimer)
            Start(kNotifyTimer, settings.notifyIntervalMs);
    }
    if (settings.updatesFlag == 1 || settings.updatesFlag == 2) {
        LogPrintf("ZandrelUpdate option changed to %s.",
                  settings.updatesFlag == 1 ? QStringLiteral("\"Logging Time only\"") : QStringLiteral("\"Disabled\""));
        LogPrintf("Therefore, the currently running ZandrelUpdate if any is termintating.");
        End();
    }
}

// Cleans up for an ending that comes from outside: unlike End it neither calls EndDialog nor
// closes the log.
void CUpdateScheduler::OnEnd()
{
    if (m_ended)
        return;
    Stop();
    if (m_trayShown)
        m_host.RemoveTrayIcon();
    m_trayShown = false;
    m_ended = true;
}
