/*
 * Starts the search program: the constructor names the profile, InitInstance prepares settings and
 * log before it creates the dialog, and Run shows the dialog and then destroys it.
 */
#include "pellusk/app/PelluskApp.h"

#include "pellusk/app/PelluskDlg.h"
#include "pellusk/app/PelluskSettings.h"

#include "Common/log/LogSetup.h"
#include "Common/log/ProgramLog.h"

#include <QtCore/QCoreApplication>

namespace pellusk {

CPelluskApp::CPelluskApp()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Pellusk"));
    ForgetBackupFolderAnswer();
}

CPelluskApp::~CPelluskApp() = default;

QString CPelluskApp::StartFolderOf(const QStringList& args)
{
    if (args.size() != 1)
        return {};
    QString folder = args.front();
    // Drops one quote left at the end of the argument: /data/src" becomes /data/src.
    if (folder.endsWith(u'"'))
        folder.chop(1);
    return folder;
}

StartResult CPelluskApp::InitInstance(const QStringList& args)
{
    // Comes first, so that the logging test and the dialog read the migrated settings.
    MigrateLegacySettings();
    if (LoggingEnabled()) {
        g_bLogEnabled = true;
        StartLog(QStringLiteral("Pellusk"));
    }
    m_pDialog = std::make_unique<CPelluskDlg>();
    m_pDialog->strStartFolder = StartFolderOf(args);
    return StartResult::Done(Run());
}

int CPelluskApp::Run()
{
    if (!m_pDialog)
        return 1;
    m_pDialog->DoModal();
    m_pDialog.reset();
    return 0;
}

} // namespace pellusk
