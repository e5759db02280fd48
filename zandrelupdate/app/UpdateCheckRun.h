#pragma once
// The network part of an update check (CUpdateCheck::FinishCheck) on a worker thread, while the
// window thread goes on handling its events: it paints, takes the tray's clicks, the settings
// request of a second start and the end of the session. With a progress window the user sees
// what the check does (the list being read, the bytes of a download) and may press Cancel;
// Cancel, or Cancel() from the window thread, ends the check within a second, also while the
// server says nothing at all. One check runs at a time per object.
#include <QtCore/QString>

#include <atomic>

class CUpdateCheck;
class QWidget;

class CUpdateCheckRun {
public:
    /// Runs check.FinishCheck(download) on a worker and returns its result (kUpdateCancelled
    /// when it was stopped). With a progress title a progress window with Cancel, owned by
    /// owner, shows while it runs. Call on the window thread, after check.BeginCheck.
    int Run(CUpdateCheck& check, bool download, QWidget* owner = nullptr, const QString& progressTitle = {});

    bool IsRunning() const { return m_running; }
    /// Stops the running check, if any; Run then returns soon after.
    void Cancel() { m_cancel = true; }

private:
    bool m_running = false;
    std::atomic<bool> m_cancel{false};
};
