#pragma once
// CZandrelUpdateApp: who may run the updater, where its settings live, what the one switch does
// (background dialog, settings, check at once, forced install, check and leave the result), and
// the check and installation objects the dialogs share.
//
// On this system "administrator" means being allowed to install: the user may write the suite's
// installed prefix and the folder that holds it (the installation switches the prefix by a
// rename there). The texts of the resource library are built into the program.
#include "zandrelupdate/app/UpdateCheckRun.h"
#include "zandrelupdate/core/UpdateCheck.h"
#include "zandrelupdate/core/UpdatePerform.h"
#include "zandrelupdate/core/UpdateSettings.h"
#include "zandrelupdate/core/UpdateSwitches.h"

#include "Common/ui/AppStart.h"

#include <QtCore/QStringList>

#include <memory>

class QWidget;

class CZandrelUpdateApp {
public:
    /// programFolder: the folder of the running program (the prefix is its parent).
    explicit CZandrelUpdateApp(const QString& programFolder);
    /// The running program's own folder.
    CZandrelUpdateApp();

    /// Acts on args (without the program name); the program ends once it is done: Done with the
    /// exit code.
    StartResult InitInstance(const QStringList& args);

    void LoadSettings();
    /// CheckUpdateAvailability: its network part on a worker (CUpdateCheckRun) while this thread
    /// handles its events; with showProgress a progress window with Cancel (owned by
    /// progressOwner) shows meanwhile, and a cancelled check gives kUpdateCancelled.
    int CheckUpdateAvailability(bool download, QWidget* progressOwner = nullptr, bool showProgress = false);
    /// OnPerform: a downloading check as CheckUpdateAvailability runs it, then the question and
    /// the start of the installation. A check or download that failed is told: in a box when
    /// the run asks (it has a window), else on standard error with the run's exit code 1; and
    /// in the log whatever "LogEnabled" says.
    int Perform(bool ask, bool showProgress = false);
    /// After a check of the background window: a found update whose download failed is logged
    /// whatever "LogEnabled" says.
    void NoteFailedCheck(int result);
    /// The check running on its worker, to be cancelled by a command that comes meanwhile.
    CUpdateCheckRun& CheckRun() { return m_run; }

    UpdateSettings& Settings() { return m_settings; }
    const UpdateSettingsKey& SettingsKey() const { return m_key; }
    CUpdateCheck& Check() { return *m_check; }
    bool UacOn() const { return m_uacOn; }
    bool IsAdmin() const { return m_isAdmin; }
    int InitialResult() const { return m_initialResult; }
    QString DownloadFolder() const { return m_downloadFolder; }
    QString ProgramPath() const { return m_programPath; }

private:
    int Run(const QStringList& args);
    int RunBackground();
    int RunConfig();
    void DeleteLogIfOff();
    void ApplyLogSettings();
    QString FailureReason(int result) const;
    /// Writes line to the log even while it is off, and keeps the log at the end.
    void LogFailure(const QString& line);
    void TellFailure(int result, bool window);

    QString m_programFolder;
    QString m_programPath;
    QString m_prefix;
    QString m_downloadFolder;
    QString m_patchProgram;
    bool m_uacOn = false;
    bool m_isAdmin = false;
    bool m_forced = false;
    int m_initialResult = 0;
    bool m_keepLog = false; ///< a failure was logged: the log stays whatever "LogEnabled" says
    bool m_failed = false;  ///< a run without a window failed: its exit code is 1
    UpdateSettingsKey m_key;
    UpdateSettings m_settings;
    std::unique_ptr<CUpdateCheck> m_check;
    CUpdateCheckRun m_run;
};

/// Whether this user may install into prefix (write the prefix and its parent folder).
bool IsInstallAllowed(const QString& prefix);
