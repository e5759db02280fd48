/*
 * Brings the program up in a set order: the constructor sets the names first, because the settings
 * read later are filed under them, then the log is set up before any check can fail, and the paths
 * are checked before a window exists. The StartResult tells the caller whether to run on or to end
 * with a code.
 */
#include "brisnal/app/BrisnalApp.h"

#include "brisnal/app/BrisnalCommandLine.h"
#include "brisnal/app/MainFrame.h"
#include "brisnal/app/UnicodeHexConversionDlg.h"

#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "platform/FileInfo.h"

#include <QtCore/QCoreApplication>

CBrisnalApp::CBrisnalApp()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Brisnal"));
    m_strModulePath = QCoreApplication::applicationFilePath();
}

CBrisnalApp::~CBrisnalApp() = default;

StartResult CBrisnalApp::InitInstance(const QStringList& args)
{
    CreateLogFileName(QStringLiteral("Brisnal"), QStringLiteral("log"));
    g_bLogEnabled = GetProfileInt(QStringLiteral("Settings"), QStringLiteral("LogEnabled"), 0) != 0;

    const BrisnalCommandLine commandLine = ParseBrisnalCommandLine(args);
    // These checks come before the switch is looked at, so a missing file ends the start with 1
    // even when -HexConvert is given.
    for (const QString& path : commandLine.paths) {
        plat::FileStat stat;
        if (!plat::statPath(path, stat)) {
            AppMessageBox(QStringLiteral("Invalid file..."), MB_ICONERROR);
            return StartResult::Done(1);
        }
        if (stat.isDir) {
            AppMessageBox(QStringLiteral("You provided a folder instead of a file.\nTerminating..."), MB_ICONERROR);
            return StartResult::Done(1);
        }
    }
    if (commandLine.hexConvert) {
        CUnicodeHexConversion tool;
        tool.DoModal();
        return StartResult::Done(0);
    }

    m_pMainWnd = std::make_unique<CMainFrame>(m_strModulePath);
    m_pMainWnd->ApplyPlacement();
    // Each open reloads both sides, so with two paths the left file is loaded twice; a third path
    // was checked above but is not opened.
    for (int side = 0; side < qMin(2, int(commandLine.paths.size())); ++side)
        m_pMainWnd->GetDocument().OnOpenDocument(commandLine.paths[side]);
    m_pMainWnd->show();
    return StartResult::Run();
}
