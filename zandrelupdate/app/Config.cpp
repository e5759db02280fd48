/*
 * Shows the stored update settings as widgets and writes them back on OK, with a lock file as the
 * sign of an open window. The constructor takes the lock and fills the widgets from the app's live
 * UpdateSettings; the dialog writes to those settings in OnOk, after Exchange has accepted both
 * interval fields. Intervals are minutes on screen and milliseconds in the settings. OnCheckNow
 * passes the same Exchange before it runs a check through the app, and a user who agrees to update
 * goes through OnOk before the program is started again.
 */
#include "zandrelupdate/app/Config.h"

#include "zandrelupdate/app/ZandrelUpdateApp.h"
#include "zandrelupdate/core/UpdateTexts.h"

#include "Common/feedback/Messages.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"
#include "platform/TempFolder.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The largest accepted interval, 360 minutes, becomes 21,600,000 ms and fits a quint32.
constexpr quint32 kMinuteMs = 60000;

QString LockPath()
{
    const QString folder = plat::privateTempFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/ZandrelUpdate.config.lock");
}

// An exclusive lock on the lock file; -1 when another holder has it or there is no file.
int TakeLock()
{
    const QString path = LockPath();
    if (path.isEmpty())
        return -1;
    // The file stays behind after use, so its presence means nothing; only the lock on it counts.
    // O_CLOEXEC keeps the descriptor, and the lock with it, out of programs started from here.
    const int fd = ::open(plat::encodePath(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    // LOCK_NB refuses at once instead of waiting. The lock belongs to this one open, so a second
    // open in the same process is refused too, and the kernel drops it when the holder ends, even
    // by a crash.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor; closing it releases the lock.
    return fd;
}

} // namespace

bool IsConfigWindowOpen()
{
    // Asks by trying to take the lock: success means nobody held it, and the close gives it back
    // at once, so the answer holds only for this moment. Without a private temporary folder the
    // answer is false.
    const int fd = TakeLock();
    if (fd < 0)
        return !LockPath().isEmpty();
    ::close(fd);
    return false;
}

CConfig::CConfig(QWidget* owner, CZandrelUpdateApp& app, bool fromTray)
    : QDialog(owner), m_app(app), m_fromTray(fromTray), m_lockFd(TakeLock())
{
    setWindowTitle(UpdateText::kConfigTitle);
    auto* layout = new QVBoxLayout(this);

    auto* when = new QGroupBox(QStringLiteral("Check for updates"), this);
    auto* whenLayout = new QVBoxLayout(when);
    m_flag = new QButtonGroup(this);
    const QString choices[] = {QStringLiteral("At intervals while running in the background"),
                               QStringLiteral("Only when started"), QStringLiteral("Never (disabled)")};
    // The button ids 0, 1 and 2 are the values of updatesFlag: OnOk stores checkedId() as it is,
    // so reordering the choices would change what stored settings mean.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QRadioButton(choices[i], when);
        m_flag->addButton(button, i);
        whenLayout->addWidget(button);
    }
    layout->addWidget(when);

    auto* form = new QFormLayout;
    m_updates = new QLineEdit(this);
    m_notify = new QLineEdit(this);
    form->addRow(QStringLiteral("Check every (minutes, 5 to 360):"), m_updates);
    form->addRow(QStringLiteral("Remind every (minutes, 5 to 360):"), m_notify);
    layout->addLayout(form);
    m_logAlways = new QCheckBox(QStringLiteral("Always keep a log"), this);
    layout->addWidget(m_logAlways);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* defaults = buttons->addButton(QStringLiteral("&Defaults"), QDialogButtonBox::ResetRole);
    QPushButton* checkNow = buttons->addButton(QStringLiteral("Check &Now"), QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    connect(defaults, &QPushButton::clicked, this, &CConfig::OnDefaults);
    connect(checkNow, &QPushButton::clicked, this, &CConfig::OnCheckNow);
    // When saving fails, OnOk has already closed the dialog through reject; accept may follow only
    // on success.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (OnOk())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    const UpdateSettings& settings = m_app.Settings();
    // button() returns null for an unknown id, so a stored flag out of range is pulled in first: 7
    // selects button 2, -3 selects button 0.
    m_flag->button(std::clamp(settings.updatesFlag, 0, 2))->setChecked(true);
    // Integer division: 1800000 ms shows as 30, and a part of a minute is dropped.
    m_updates->setText(QString::number(settings.updatesIntervalMs / kMinuteMs));
    m_notify->setText(QString::number(settings.notifyIntervalMs / kMinuteMs));
    m_logAlways->setChecked(settings.logAlways);
}

CConfig::~CConfig()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

int CConfig::RunModal()
{
    raise();
    activateWindow();
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("CConfig"), windowTitle(), 131), m_taken,
                              [this] { return OnOk(); });
}

QString CConfig::UpdatesIntervalText() const
{
    return m_updates->text();
}

QString CConfig::NotifyIntervalText() const
{
    return m_notify->text();
}

void CConfig::SetIntervals(const QString& updates, const QString& notify)
{
    m_updates->setText(updates);
    m_notify->setText(notify);
}

void CConfig::OnDefaults()
{
    // Only the widgets change here; the settings keep their values until OnOk runs.
    m_flag->button(0)->setChecked(true);
    m_updates->setText(QStringLiteral("30"));
    m_notify->setText(QStringLiteral("30"));
    m_logAlways->setChecked(false);
}

// Reads both fields in order and stops at the first bad one, which gets the focus with its text
// selected. On false the outputs may be half filled, so callers must not use them.
bool CConfig::Exchange(quint32& updates, quint32& notify)
{
    for (QLineEdit* edit : {m_updates, m_notify}) {
        bool ok = false;
        // toUInt fails on empty text, "-5" and "7.5"; blanks around the number are allowed. 4 and
        // 361 are refused, 5 and 360 pass.
        const uint value = edit->text().trimmed().toUInt(&ok);
        if (!ok || value < 5 || value > 360) {
            AppMessageBox(QStringLiteral("Please enter an integer between 5 and 360."), MB_OK | MB_ICONEXCLAMATION, 0,
                          UpdateText::kTitle);
            edit->setFocus();
            edit->selectAll();
            return false;
        }
        (edit == m_updates ? updates : notify) = value;
    }
    return true;
}

bool CConfig::OnOk()
{
    quint32 updates = 0;
    quint32 notify = 0;
    if (!Exchange(updates, notify))
        return false;
    // This is the app's own object, not a copy: RunConfig reads updatesFlag from it once the
    // dialog has closed.
    UpdateSettings& settings = m_app.Settings();
    settings.updatesFlag = m_flag->checkedId();
    settings.updatesIntervalMs = updates * kMinuteMs;
    settings.notifyIntervalMs = notify * kMinuteMs;
    settings.logAlways = m_logAlways->isChecked();
    // A key that cannot be written closes the dialog without a word, as cancelled.
    m_taken = SaveConfigSettings(settings, m_app.SettingsKey());
    if (!m_taken)
        reject();
    return m_taken;
}

void CConfig::OnCheckNow()
{
    // The check does not use these numbers; a bad field merely stops Check Now before the network
    // is touched.
    quint32 updates = 0;
    quint32 notify = 0;
    if (!Exchange(updates, notify))
        return;
    // The check runs on a worker under a progress window with Cancel; this dialog stays painted.
    const int r = m_app.CheckUpdateAvailability(false, this, true);
    // Read after the check has returned: its worker has been joined by then and no longer writes
    // to this object.
    const CUpdateCheck& check = m_app.Check();
    const unsigned info = MB_OK | MB_ICONINFORMATION;
    switch (r) {
    case kUpdateCancelled:
        return;
    case kUpdateNone:
        AppMessageBox(QStringLiteral("NO update is available..."), info, 0, UpdateText::kTitle);
        return;
    case kUpdateListUnreadable:
        AppMessageBox(QStringLiteral("Failed to get information from server...\n\n") + check.LastError(), info, 0, UpdateText::kTitle);
        return;
    case kUpdateDisabled:
        AppMessageBox(QStringLiteral("Update is currently disabled on the server."), info, 0, UpdateText::kTitle);
        return;
    default:
        break;
    }
    // Past this point r is one of two values, so each test below for one of them also decides the
    // other.
    if (r != kUpdatePatches && r != kUpdateUpgrade)
        return;
    if (m_fromTray) {
        const QString found = r == kUpdatePatches
                                  ? QStringLiteral("Zandrel Patch Updates are available!!!") + check.FoundUpdateText() + QStringLiteral("\n\n")
                                  : FormatText("Zandrel Upgrade for Version %s is available!!!\n\n", check.OfferedVersion());
        AppMessageBox(found + QStringLiteral("Since Zandrel Update is currently running, you will be notified soon."), info, 0,
                      UpdateText::kTitle);
        return;
    }
    const QString question = r == kUpdateUpgrade
                                 ? FormatText(UpdateText::kAskUpgrade, check.OfferedVersion(), check.OfferedVersion())
                                 : check.FoundUpdateText().isEmpty() ? UpdateText::kAskPatches
                                                                     : UpdateText::kAskPatchList + QLatin1Char('\n') + check.FoundUpdateText();
    if (AppMessageBox(question, MB_YESNO | MB_ICONQUESTION, 0, UpdateText::kTitle) != IDYES)
        return;
    // Saved before the start, because the new process loads its settings for itself.
    if (!OnOk())
        return;
    // If the program cannot be started, the dialog stays open with the settings already saved.
    if (plat::startDetached(m_app.ProgramPath(), {QStringLiteral("-callme")}))
        reject();
}
