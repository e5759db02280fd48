/*
 * Decides from the command line and the settings what one start of the program does, and carries
 * it out. The constructor works out folders, rights and the settings key and builds the
 * CUpdateCheck; Run then loads the settings and either serves one switch or takes the plain start,
 * which looks for an update and may stay on in the background. CheckUpdateAvailability prepares a
 * check on the calling thread and leaves the network part to CUpdateCheckRun's worker. Perform
 * adds the installation and passes failures to TellFailure, whose flags later decide the exit code
 * and whether the log is kept.
 */
#include "zandrelupdate/app/ZandrelUpdateApp.h"

#include "zandrelupdate/app/Config.h"
#include "zandrelupdate/app/UpdateInstanceChannel.h"
#include "zandrelupdate/app/ZandrelUpdateDlg.h"
#include "zandrelupdate/core/ProcessQuery.h"
#include "zandrelupdate/core/UpdateSignature.h"
#include "zandrelupdate/core/UpdateTexts.h"

#include "Common/files/LocalFileSystem.h"
#include "Common/feedback/Messages.h"
#include "Common/log/LogSetup.h"
#include "Common/log/ProgramLog.h"
#include "platform/PathEncoding.h"
#include "platform/SpecialFolders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <unistd.h>

#include <cstdio>

// Both the folder and its parent must be writable: for /opt/zandrel that means /opt/zandrel and
// /opt. The prefix should carry no trailing slash, or absolutePath() would name the folder itself
// and the parent would go untested; the constructor passes a cleaned path.
bool IsInstallAllowed(const QString& prefix)
{
    const QFileInfo info(prefix);
    return info.isDir() && ::access(plat::encodePath(info.absoluteFilePath()).constData(), W_OK) == 0
           && ::access(plat::encodePath(info.absolutePath()).constData(), W_OK) == 0;
}

// The prefix is the folder above the program: /opt/zandrel/bin gives /opt/zandrel. cleanPath works
// on the text alone and does not resolve symbolic links.
CZandrelUpdateApp::CZandrelUpdateApp(const QString& programFolder)
    : m_programFolder(programFolder),
      m_programPath(programFolder + QStringLiteral("/ZandrelUpdate")),
      m_prefix(QDir::cleanPath(programFolder + QStringLiteral("/.."))),
      m_patchProgram(programFolder + QLatin1Char('/') + kPatchProgramName)
{
    // These values come first because LoadSettings needs them: m_isAdmin and m_key are passed to
    // LoadUpdateSettings, and m_key itself depends on m_uacOn.
    m_isAdmin = IsInstallAllowed(m_prefix);
    m_uacOn = IsUacOn();
    m_key = SettingsKeyFor(m_uacOn);
    m_downloadFolder = plat::specialFolder(plat::SpecialFolder::LocalAppData, true) + QStringLiteral("/zandrel");
    ::mkdir(plat::encodePath(m_downloadFolder).constData(), 0700);

    UpdateCheckContext context;
    context.downloadFolder = m_downloadFolder;
    context.publicKey = BuiltInUpdatePublicKey();
    context.isProcessRunning = [](const QString& word) { return IsProcessRunning(word); };
    m_check = std::make_unique<CUpdateCheck>(context);
    // The callback captures this and writes into m_check's context, so the app object must stay in
    // place for as long as the check can call it.
    m_check->Context().reloadSettings = [this] { LoadSettings(); };
}

CZandrelUpdateApp::CZandrelUpdateApp() : CZandrelUpdateApp(QCoreApplication::applicationDirPath())
{
}

// Runs at the start and again whenever the check calls reloadSettings, so whatever depends on a
// setting is derived anew here: the log switches, the download address and the public key.
void CZandrelUpdateApp::LoadSettings()
{
    LoadUpdateSettings(m_settings, m_key, m_isAdmin);
    ApplyLogSettings();
    UpdateCheckContext& context = m_check->Context();
    context.downloadUrl = m_settings.downloadUrl;
    const std::optional<QByteArray> key = UpdatePublicKeyFromSetting(m_settings.publicKeyText);
    if (!key)
        LogPrintf("ERROR: \"PublicKey\" is not a key of 64 hex digits; nothing downloaded will verify.");
    // A malformed key becomes an empty one rather than leaving the previous key in force.
    context.publicKey = key.value_or(QByteArray());
}

void CZandrelUpdateApp::ApplyLogSettings()
{
    // Either setting turns the log on; LogAlways wins over a LogEnabled that is off.
    g_bLogEnabled = m_settings.logEnabled || m_settings.logAlways;
    g_nLogMaxSize = m_settings.maxLogfileSize;
}

void CZandrelUpdateApp::DeleteLogIfOff()
{
    // m_keepLog is set by LogFailure, so a log that holds a failure survives even with logging
    // off.
    if (!g_bLogEnabled && !m_keepLog)
        DeleteLogFile();
}

int CZandrelUpdateApp::CheckUpdateAvailability(bool download, QWidget* progressOwner, bool showProgress)
{
    // When BeginCheck declines, no worker starts and the caller sees the same result as for no
    // update.
    if (!m_check->BeginCheck(download))
        return kUpdateNone;
    // An empty title tells Run to show no progress window.
    return m_run.Run(*m_check, download, progressOwner, showProgress ? UpdateText::kTitle : QString());
}

int CZandrelUpdateApp::Perform(bool ask, bool showProgress)
{
    // Unlike Check Now, this check also downloads what it finds.
    const int r = CheckUpdateAvailability(true, nullptr, showProgress);
    const PerformContext context{m_patchProgram, m_prefix, m_forced, m_settings.logAlways, {}};
    // The check's result goes in whatever it was; PerformFoundUpdate returns the final one, and
    // that is what gets tested for failure.
    const int result = PerformFoundUpdate(*m_check, context, ask, r);
    // A run that asks has a window to tell the failure in; the others have their standard
    // error and their exit code.
    if (result == kUpdateDownloadFailed || result == kUpdateListUnreadable)
        TellFailure(result, ask);
    return result;
}

void CZandrelUpdateApp::NoteFailedCheck(int result)
{
    // Only a failed download is noted, and only in the log: no window, no message on standard
    // error and no change to the exit code.
    if (result == kUpdateDownloadFailed)
        LogFailure(QStringLiteral("ERROR: An update was found but not downloaded: %1").arg(FailureReason(result)));
}

QString CZandrelUpdateApp::FailureReason(int result) const
{
    // The check's own error text comes first; the general sentences serve only when it left none.
    if (!m_check->LastError().isEmpty())
        return m_check->LastError();
    return result == kUpdateListUnreadable ? QStringLiteral("the list of updates could not be read from the server.")
                                           : QStringLiteral("a file the update needs could not be downloaded.");
}

void CZandrelUpdateApp::LogFailure(const QString& line)
{
    // Whatever "LogEnabled" says: the line is written, and the log is kept at the end.
    const bool enabled = g_bLogEnabled;
    // The switch is global, so it is put back right after the one line; otherwise later lines
    // would be logged against the user's setting.
    g_bLogEnabled = true;
    LogPrintf("%s", line);
    g_bLogEnabled = enabled;
    m_keepLog = true;
}

void CZandrelUpdateApp::TellFailure(int result, bool window)
{
    const QString text = result == kUpdateListUnreadable
        ? QStringLiteral("No update could be checked: %1").arg(FailureReason(result))
        : QStringLiteral("The update was not installed: %1").arg(FailureReason(result));
    LogFailure(QStringLiteral("ERROR: ") + text);
    if (window) {
        AppMessageBox(text, MB_OK | MB_ICONERROR, 0, UpdateText::kTitle);
    } else {
        std::fprintf(stderr, "ZandrelUpdate: %s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        // Makes Run return 1 at the end of a start with a switch.
        m_failed = true;
    }
}

int CZandrelUpdateApp::RunBackground()
{
    CZandrelUpdateDlg dialog(*this);
    dialog.RunModal();
    return 0;
}

int CZandrelUpdateApp::RunConfig()
{
    // The order of the tests matters: rights first, then an open settings window, and only then a
    // running instance, so no request is sent while a window is already open.
    if (!m_isAdmin) {
        AppMessageBox(QStringLiteral("You do not have administrative privileges to configure\nZandrelUpdate settings..."),
                      MB_OK | MB_ICONERROR, 0, UpdateText::kTitle);
        return 0;
    }
    if (IsConfigWindowOpen()) {
        LogPrintf("Another instance with the title \"Zandrel Updates Configurations\" is running,");
        AppMessageBox(FormatText(UpdateText::kConfigOpen, UpdateText::kConfigTitle), MB_OK | MB_ICONERROR, 0, UpdateText::kTitle);
        return 0;
    }
    if (IsProcessRunning(QStringLiteral("ZandrelUpdate"))) {
        LogPrintf("Another instance with the title \"ZandrelUpdate\" is running,");
        // Once the running instance has taken the request it shows the settings itself, and this
        // process is done.
        if (SendConfigRequest(UpdateInstanceSocketPath()))
            return 0;
        LogPrintf("The running instance does not answer; the settings open here.");
    }
    // The dialog (and its lock) is gone before the background runs, so that a later "config"
    // start finds the background instance rather than an open settings window.
    const bool taken = CConfig(nullptr, *this, false).RunModal() == IDOK;
    // m_settings already holds the new choice, since the dialog writes into it directly. Only 0,
    // checking at intervals, needs a process that stays.
    if (taken && m_settings.updatesFlag == 0)
        return RunBackground();
    return 0;
}

StartResult CZandrelUpdateApp::InitInstance(const QStringList& args)
{
    return StartResult::Done(Run(args));
}

int CZandrelUpdateApp::Run(const QStringList& args)
{
    g_bLogTimestamp = false;
    // The log gets its name before the settings load, because LoadSettings may already write a
    // line about a bad key.
    CreateLogFileName(QStringLiteral("Zandrel Updates"), QStringLiteral("log"), true);
    LoadSettings();
    LogPrintf("DownloadDir %s", m_downloadFolder);

    const UpdateCommand command = ParseUpdateCommand(args);
    if (command.which != UpdateSwitch::None) {
        LogPrintf("argv[1]=%s", command.argument);
        switch (command.which) {
        case UpdateSwitch::Tray: {
            if (!m_isAdmin) {
                LogPrintf("Terminating due to non-admin account...");
                return 0;
            }
            if (command.setupCleanup) {
                QString parentName;
                const pid_t parent = GetParentProcessInfo(parentName);
                // The clean-up looks at the process that started this one: if a file of that name
                // lies in the download folder, it is taken for the downloaded program. Started
                // from a shell, for example, there is normally no such file and nothing is waited
                // for.
                if (parent != 0 && !parentName.isEmpty()) {
                    const QString file = m_downloadFolder + QLatin1Char('/') + parentName;
                    LogPrintf("Checking the existance of %s...", file);
                    if (QFileInfo::exists(file)) {
                        // Waits up to 600,000 ms, ten minutes, for the parent to end; the removal
                        // follows in either case.
                        WaitForProcessEnd(parent, 10 * 60 * 1000);
                        LogPrintf("Deleting it...");
                        LocalFileSystem::Instance().RemoveFile(file);
                    }
                }
                const QString setup = m_downloadFolder + QLatin1Char('/') + kSetupFileName;
                if (QFileInfo::exists(setup)) {
                    // The argument is in seconds, and the thread handles no events meanwhile.
                    QThread::sleep(30);
                    LocalFileSystem::Instance().RemoveFile(setup);
                }
                // Only the set-up's clean-up start ends here under account control; the
                // background dialog of a user's own "tray" start runs either way.
                if (m_uacOn)
                    return 0;
            }
            return RunBackground();
        }
        case UpdateSwitch::Config:
            // May last as long as the background dialog, which RunConfig can run before it
            // returns; the log is dealt with afterwards.
            RunConfig();
            break;
        case UpdateSwitch::CallMe:
            LogPrintf("OnPerform() returned %d", Perform(false));
            break;
        case UpdateSwitch::Force2Update: {
            // Set before Perform, which copies it into its PerformContext.
            m_forced = true;
            const int r = Perform(false);
            LogPrintf("OnPerform() returned %d", r);
            // The installation could not go ahead yet, so the process stays on in the background
            // instead of ending.
            if (r == kUpdateStillRunning)
                return RunBackground();
            break;
        }
        case UpdateSwitch::OnlyCheckAndReturn:
            // Nothing is downloaded or installed; the result is only stored.
            StoreCheckStat(CheckUpdateAvailability(false));
            break;
        default:
            break;
        }
        DeleteLogIfOff();
        return m_failed ? 1 : 0;
    }

    // From here on it is a start without a switch, which needs write rights, the patch program and
    // a flag other than 2.
    if (!m_isAdmin) {
        LogPrintf("Terminating due to non-admin account...");
        return 0;
    }
    if (!QFileInfo::exists(m_patchProgram)) {
        // The installation program comes with the suite; it is never downloaded on its own.
        LogPrintf("%s does not exist. The suite's installation is incomplete; no update can be installed.", m_patchProgram);
        return 0;
    }
    if (m_settings.updatesFlag == 2) {
        DeleteLogIfOff();
        return 0;
    }
    m_initialResult = Perform(true);
    // With nothing to install, a set-up file left in the download folder is removed. After other
    // results, such as a failure or a cancelled check, it stays.
    if (m_initialResult == kUpdateNone || m_initialResult == kUpdateDisabled) {
        const QString setup = m_downloadFolder + QLatin1Char('/') + kSetupFileName;
        LogPrintf("Checking the existance of %s...", setup);
        if (QFileInfo::exists(setup)) {
            LogPrintf("Deleting it...");
            LocalFileSystem::Instance().RemoveFile(setup);
        }
    }
    if (m_initialResult == kUpdateDisabled) {
        CloseLog();
        return 0;
    }
    // Flag 1, checking only when started, also goes on to the background dialog; a value outside 0
    // to 2 ends the program here.
    if (m_settings.updatesFlag == 0 || m_settings.updatesFlag == 1) {
        LogPrintf("ZandrelUpdate is now running in background...");
        return RunBackground();
    }
    CloseLog();
    return 0;
}
