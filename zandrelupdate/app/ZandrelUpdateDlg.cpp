/*
 * Keeps the updater alive out of sight and turns timer ticks, tray clicks and settings requests
 * into calls on the scheduler, which calls back through the host methods here to check, install,
 * show the icon or end. A check handles events while it waits, so any of these inputs can arrive
 * in the middle of one. OnCommand then parks the command in m_pendingCommand, and Check, Perform
 * and OnConfiguration release it through RunPendingCommand. The released command is queued, not
 * called directly, so the scheduler has its result before the command acts. The window must be
 * built first and then run with RunModal, which opens the channel and starts the scheduler.
 */
#include "zandrelupdate/app/ZandrelUpdateDlg.h"

#include "zandrelupdate/app/Config.h"
#include "zandrelupdate/app/UpdateInstanceChannel.h"
#include "zandrelupdate/app/ZandrelUpdateApp.h"
#include "zandrelupdate/core/ProcessQuery.h"
#include "zandrelupdate/core/UpdateTexts.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/log/LogSetup.h"
#include "Common/log/ProgramLog.h"

#include <QtCore/QTimer>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The two tray icons: a round badge with a downward arrow, in two colours for the flashing.
QIcon MakeIcon(const QColor& colour)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 30, 30);
    painter.setBrush(Qt::white);
    // The arrow is symmetric about x = 16: the head reaches 9 pixels to each side (7 and 25), the
    // shaft 4 (12 and 20), and the tip is at y = 26.
    const QPolygon arrow({QPoint(16, 26), QPoint(7, 15), QPoint(12, 15), QPoint(12, 6), QPoint(20, 6), QPoint(20, 15),
                          QPoint(25, 15)});
    painter.drawPolygon(arrow);
    return QIcon(pixmap);
}

QString CommandText(int command)
{
    switch (command) {
    case kInstallPatches:
        return QStringLiteral("Install &updates");
    case kInstallUpgrade:
        return QStringLiteral("Install the &upgrade");
    case kSettingsCommand:
        return QStringLiteral("&Settings...");
    default:
        return QStringLiteral("E&xit");
    }
}

} // namespace

CZandrelUpdateDlg::CZandrelUpdateDlg(CZandrelUpdateApp& app)
    : m_app(app), m_icon129(MakeIcon(QColor(0x1e, 0x6f, 0xc8))), m_icon130(MakeIcon(QColor(0xe0, 0x7a, 0x10)))
{
    setWindowTitle(UpdateText::kTitle);
    setWindowIcon(m_icon129);
    const UpdateSettings& settings = m_app.Settings();
    m_scheduler = std::make_unique<CUpdateScheduler>(
        *this, SchedulerSettings{settings.updatesFlag, settings.updatesIntervalMs, settings.notifyIntervalMs, m_app.UacOn()},
        m_app.InitialResult());
    // The channel is only created here; it starts listening in RunModal, so a window that is built
    // but not run takes no socket.
    m_channel = new CUpdateInstanceChannel(this);
    connect(m_channel, &CUpdateInstanceChannel::ConfigRequested, this, [this] {
        LogPrintf("Invoking /config while ZandrelUpdate is running...");
        OnCommand(kSettingsCommand);
    });
    // The session signal exists only on a GUI application; with any other kind the cast gives null
    // and the connection is left out.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            m_scheduler->OnEnd();
            LogPrintf("ZandrelUpdate received shutting down request from other process...");
        });
    }
}

CZandrelUpdateDlg::~CZandrelUpdateDlg()
{
    // The scheduler holds this window as its host, so it is ended while the timers and the icon
    // still exist. OnEnd may already have run at the end of the session, so it has to bear a
    // second call.
    m_scheduler->OnEnd();
    if (m_tray)
        m_tray->hide();
    LogPrintf("ZandrelUpdate exiting...");
    CloseLog();
}

void CZandrelUpdateDlg::RunModal()
{
    m_channel->Listen(UpdateInstanceSocketPath());
    m_scheduler->OnInitDialog();
    // Quitting a loop that is not running has no effect, so an end during OnInitDialog would be
    // lost and exec would wait on. m_ended carries it over.
    if (!m_ended)
        m_loop.exec();
}

QList<int> CZandrelUpdateDlg::TrayMenuCommands(int lastResult)
{
    // Starts from the full menu and takes out the install command that does not fit. A result that
    // is neither patches, upgrade nor none, such as an unreadable list, keeps both.
    QList<int> commands{kInstallPatches, kInstallUpgrade, kSettingsCommand, kExitCommand};
    if (lastResult == kUpdatePatches || lastResult == kUpdateNone)
        commands.removeOne(kInstallUpgrade);
    else if (lastResult == kUpdateUpgrade)
        commands.removeOne(kInstallPatches);
    return commands;
}

void CZandrelUpdateDlg::OnTrayNotify(QSystemTrayIcon::ActivationReason reason)
{
    // A left click or the context click (the right button's release) opens the menu.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context)
        return;
    // Read once, so that the log line and the menu speak of the same result.
    const int last = m_scheduler->LastResult();
    if (m_app.Settings().logAlways) {
        LogPrintf("SysTray -- clicked with UpgradeFlag=%d.", last);
        if (last == kUpdateNone)
            LogPrintf("SysTray -- Defaulting to 'patches'...");
    }
    QMenu menu;
    for (int command : TrayMenuCommands(last))
        menu.addAction(CommandText(command))->setData(command);
    if (QAction* chosen = menu.exec(QCursor::pos()))
        OnCommand(chosen->data().toInt());
}

// There is one slot for a waiting command: a second one that comes during the same check replaces
// the first. If the settings are open, the check is left running and the command waits until
// OnConfiguration releases it after the dialog has closed.
void CZandrelUpdateDlg::OnCommand(int command)
{
    if (m_app.CheckRun().IsRunning()) {
        // A background check gives way; the settings' own Check Now, which the user asked for,
        // is let finish.
        m_pendingCommand = command;
        if (!m_settingsOpen)
            m_app.CheckRun().Cancel();
        return;
    }
    switch (command) {
    case kInstallPatches:
    case kInstallUpgrade:
        // Both install commands make the same call; which of them was chosen is not passed on.
        m_scheduler->OnInstall();
        break;
    case kSettingsCommand:
        OnConfiguration();
        break;
    case kExitCommand:
        m_scheduler->OnExit();
        break;
    default:
        break;
    }
}

void CZandrelUpdateDlg::OnConfiguration()
{
    if (m_openConfig) {
        // One settings dialog at a time: a later request (the tray's, or another start's)
        // brings the open one to the front.
        LogPrintf("The settings are open already: brought to the front.");
        m_openConfig->raise();
        m_openConfig->activateWindow();
        return;
    }
    m_settingsOpenedFromTray = true;
    // The background window never shows: the dialog stands on its own on the screen.
    CConfig config(nullptr, m_app, true);
    m_settingsOpen = true;
    m_openConfig = &config;
    const int answer = config.RunModal();
    // config is a local object, so the pointer is cleared before it goes; a later request would
    // otherwise raise a dialog that no longer exists.
    m_openConfig = nullptr;
    m_settingsOpen = false;
    // Comes before the answer is looked at, so that a cancelled dialog releases the waiting
    // command too. Being queued, the command still runs after OnSettingsChanged below.
    RunPendingCommand();
    if (answer != IDOK)
        return;
    const UpdateSettings& settings = m_app.Settings();
    m_scheduler->OnSettingsChanged(
        SchedulerSettings{settings.updatesFlag, settings.updatesIntervalMs, settings.notifyIntervalMs, m_app.UacOn()});
}

// Makes one timer per id at its first start and reuses it; starting it again restarts it with the
// new interval.
void CZandrelUpdateDlg::StartTimer(int id, quint32 intervalMs)
{
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] {
            // The wait inside a check handles events, so a timer can fire there; without this test
            // OnTimer would be entered again from within itself.
            if (!m_app.CheckRun().IsRunning() && !m_settingsOpen)
                m_scheduler->OnTimer(id);
        });
    }
    // QTimer takes an int: an interval above 2147483647 ms would turn negative, so it is clipped
    // to that. 360 minutes, 21600000 ms, is far below.
    timer->start(int(std::min<quint32>(intervalMs, quint32(std::numeric_limits<int>::max()))));
}

void CZandrelUpdateDlg::StopTimer(int id)
{
    if (QTimer* timer = m_timers.value(id))
        timer->stop();
}

int CZandrelUpdateDlg::Check()
{
    const int r = m_app.CheckUpdateAvailability(true);
    m_app.NoteFailedCheck(r);
    RunPendingCommand();
    return r;
}

int CZandrelUpdateDlg::Perform()
{
    // The user is about to be asked: what the check does meanwhile is shown, with Cancel.
    const int r = m_app.Perform(true, true);
    RunPendingCommand();
    return r;
}

// Empties the slot before queuing, so a command is carried out once. 0 can mean none because the
// tray commands start at 32773. With this window as context, the queued call is dropped if the
// window is destroyed first.
void CZandrelUpdateDlg::RunPendingCommand()
{
    const int command = std::exchange(m_pendingCommand, 0);
    if (command != 0)
        QTimer::singleShot(0, this, [this, command] { OnCommand(command); });
}

bool CZandrelUpdateDlg::IsPatchRunning()
{
    return IsProcessRunning(kPatchProcessWord);
}

void CZandrelUpdateDlg::ShowTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        LogPrintf("No system tray on this desktop: the update waits for the next start or the settings.");
        return;
    }
    // The icon is made once and only hidden by RemoveTrayIcon, so a later showing reuses it and
    // the click handler is connected a single time.
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(m_icon129, this);
        connect(m_tray, &QSystemTrayIcon::activated, this, &CZandrelUpdateDlg::OnTrayNotify);
    }
    m_tray->setIcon(m_icon129);
    m_tray->setToolTip(UpdateText::kTrayTip);
    m_tray->show();
    m_tray->showMessage(UpdateText::kTitle, UpdateText::kBalloon, QSystemTrayIcon::NoIcon, 0);
}

void CZandrelUpdateDlg::RemoveTrayIcon()
{
    if (m_tray) {
        m_tray->hide();
        m_tray->setToolTip(QString());
    }
}

void CZandrelUpdateDlg::FlashTrayIcon()
{
    if (!m_tray || !m_tray->isVisible())
        return;
    // Steps 0 to 3 come at 0, 500, 1000 and 1500 ms. Even steps set m_icon130 and odd ones
    // m_icon129, so the flashing ends on the normal icon; an odd number of steps would leave the
    // other one standing.
    for (int step = 0; step < 4; ++step) {
        QTimer::singleShot(step * 500, this, [this, step] {
            if (m_tray)
                m_tray->setIcon(step % 2 ? m_icon129 : m_icon130);
        });
    }
}

void CZandrelUpdateDlg::EndDialog()
{
    m_ended = true;
    m_loop.quit();
}
