#pragma once
// The background dialog's timers without widgets: timer 123 checks for updates (every 60 s
// after a start that did not reach the server, up to the fifth such tick or the first that
// reaches it, else every UpdatesInterval); a found update shows the tray icon and timer 456
// reminds every NotifyInterval. One timer runs at a time. The dialog (or a test) gives the
// scheduler its timers, its check and its tray icon through CUpdateDialogHost and calls the
// handlers below when a timer fires or the user picks a command.
#include <QtCore/QString>

class CUpdateDialogHost {
public:
    virtual ~CUpdateDialogHost() = default;
    /// A periodic timer: fires every intervalMs until stopped.
    virtual void StartTimer(int id, quint32 intervalMs) = 0;
    virtual void StopTimer(int id) = 0;
    /// CheckUpdateAvailability with downloads; kUpdateCancelled when a command of the user
    /// stopped it (the scheduler then goes on as before the check).
    virtual int Check() = 0;
    /// OnPerform with the question; kUpdateCancelled as for Check.
    virtual int Perform() = 0;
    virtual bool IsPatchRunning() = 0;
    virtual void ShowTrayIcon() = 0;
    virtual void RemoveTrayIcon() = 0;
    virtual void FlashTrayIcon() = 0;
    /// Ends the dialog, and with it the program.
    virtual void EndDialog() = 0;
};

constexpr int kCheckTimer = 123;
constexpr int kNotifyTimer = 456;
constexpr quint32 kRetryIntervalMs = 60000;

struct SchedulerSettings {
    int updatesFlag = 0;
    quint32 updatesIntervalMs = 30 * 60000;
    quint32 notifyIntervalMs = 30 * 60000;
    bool uacOn = false;
};

class CUpdateScheduler {
public:
    CUpdateScheduler(CUpdateDialogHost& host, SchedulerSettings settings, int initialResult);

    void OnInitDialog();
    void OnTimer(int id);
    /// Install picked from the tray menu.
    void OnInstall();
    void OnExit();
    /// The settings dialog closed with OK: the new settings take effect as the dialog's rules say.
    void OnSettingsChanged(const SchedulerSettings& settings);
    /// The session ends or the dialog is destroyed.
    void OnEnd();

    int RunningTimer() const { return m_runningTimer; }
    int Attempt() const { return m_attempt; }
    /// The result the tray menu goes by.
    int LastResult() const { return m_lastResult; }
    bool Ended() const { return m_ended; }
    const SchedulerSettings& Settings() const { return m_settings; }

private:
    void Start(int id, quint32 intervalMs);
    void Stop();
    void End();
    void OnCheckTimer();
    void OnNotifyTimer();

    CUpdateDialogHost& m_host;
    SchedulerSettings m_settings;
    int m_initialResult;
    int m_runningTimer = 0;
    int m_attempt = 1;
    int m_lastResult = 0;
    bool m_trayShown = false;
    bool m_ended = false;
};
