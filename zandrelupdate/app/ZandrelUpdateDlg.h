#pragma once
// CZandrelUpdateDlg: the updater's background window. It never shows; it owns the timers, the
// tray icon (Qt's system tray icon where the desktop has one; without one the timers and checks
// run all the same and a found update waits for the next start or the settings), the tray menu,
// and the local channel on which a "config" start asks it for the settings. Its state machine is
// CUpdateScheduler.
//
// Checks run on a worker (CUpdateCheckRun) while this window goes on taking events. One check
// runs at a time: a timer that comes due while one runs, or while the settings are open, is let
// pass (the next one checks); a command of the tray menu or a settings request that comes while
// one runs is carried out as soon as it has ended, and stops it first unless it is the settings'
// Check Now.
#include "zandrelupdate/core/UpdateScheduler.h"

#include <QtCore/QEventLoop>
#include <QtCore/QMap>
#include <QtGui/QIcon>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QWidget>

#include <memory>

class QTimer;
class CConfig;
class CUpdateInstanceChannel;
class CZandrelUpdateApp;

/// Tray menu commands.
enum TrayCommand { kInstallPatches = 32773, kExitCommand = 32774, kSettingsCommand = 32776, kInstallUpgrade = 32778 };

class CZandrelUpdateDlg : public QWidget, public CUpdateDialogHost {
    Q_OBJECT

public:
    explicit CZandrelUpdateDlg(CZandrelUpdateApp& app);
    ~CZandrelUpdateDlg() override;

    /// Starts the check timer and runs until the dialog ends.
    void RunModal();

    /// The tray menu's commands for the last check result, in menu order.
    static QList<int> TrayMenuCommands(int lastResult);

    void OnTrayNotify(QSystemTrayIcon::ActivationReason reason);
    void OnConfiguration();
    void OnCommand(int command);
    CUpdateScheduler& Scheduler() { return *m_scheduler; }

    // CUpdateDialogHost
    void StartTimer(int id, quint32 intervalMs) override;
    void StopTimer(int id) override;
    int Check() override;
    int Perform() override;
    bool IsPatchRunning() override;
    void ShowTrayIcon() override;
    void RemoveTrayIcon() override;
    void FlashTrayIcon() override;
    void EndDialog() override;

private:
    /// After a check or the settings: the command that came meanwhile, on the next turn of the
    /// event loop.
    void RunPendingCommand();

    CZandrelUpdateApp& m_app;
    std::unique_ptr<CUpdateScheduler> m_scheduler;
    QMap<int, QTimer*> m_timers;
    QSystemTrayIcon* m_tray = nullptr;
    CUpdateInstanceChannel* m_channel = nullptr;
    QIcon m_icon129;
    QIcon m_icon130;
    QEventLoop m_loop;
    bool m_settingsOpenedFromTray = false;
    bool m_settingsOpen = false;
    /// The settings dialog while it is open (a request meanwhile raises it).
    CConfig* m_openConfig = nullptr;
    /// A command that came while a check ran, carried out when it has ended; 0 for none.
    int m_pendingCommand = 0;
    bool m_ended = false;
};
