/*
 * Starts the program and ends it. InitInstance makes the frame and opens one folder in it, the
 * single argument or else the last one in the local history, and turns to the folder picker when
 * that gives nothing to open. OnAppExit can refuse to end while transfers run.
 */
#include "mosquel/app/MosquelApp.h"

#include "mosquel/app/MainFrame.h"
#include "mosquel/app/MosquelCommon.h"
#include "mosquel/app/MosquelDoc.h"
#include "mosquel/ftp/FtpCache.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/registry/RegistryHelpers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

// The sole argument must match a whole word, in any letter case: "/REG" counts, "-Register" does
// not.
bool IsRegistrationSwitch(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return false;
    const QString& a = arguments.front();
    for (const char* word : {"-Reg", "/Reg", "-Unreg", "/Unreg"}) {
        if (a.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

CMosquelApp::CMosquelApp()
{
    m_strProgramPath = QCoreApplication::applicationFilePath();
    m_strDataFolder = GetProgramDataFolder();
    if (!PathExists(m_strDataFolder))
        QDir().mkpath(m_strDataFolder);
}

CMosquelApp::~CMosquelApp() = default;

QString CMosquelApp::GetLastLocalFolder()
{
    return RegGetLastMRUEntry(kLocalHistoryKey, GetSessionCacheRoot(), false);
}

StartResult CMosquelApp::InitInstance(const QStringList& arguments)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Mosquel"));
    if (IsRegistrationSwitch(arguments))
        return StartResult::Done(0);
    m_pFrame = std::make_unique<CMainFrame>();

    QString folder = arguments.size() == 1 ? arguments.front() : GetLastLocalFolder();
    if (folder.isEmpty()) {
        m_pFrame->show();
        m_pFrame->SelectLocalFolder();
    } else {
        // Takes off one trailing slash, "/work/site/" becoming "/work/site", but leaves the root
        // "/" as it is.
        if (folder.size() > 1 && folder.endsWith(u'/'))
            folder.chop(1);
        if (GetPathType(folder) != 0) {
            m_pFrame->show();
            m_pFrame->SelectLocalFolder();
        } else {
            // The placement is restored and the folder opened before the window is first shown.
            m_pFrame->RestoreViewHeights(Qt::WindowNoState);
            m_pFrame->Document()->OnOpenDocument(folder);
            m_pFrame->AddLocalFolderToHistory(folder);
        }
    }
    m_pFrame->show();
    return StartResult::Run();
}

bool CMosquelApp::OnAppExit()
{
    if (m_pFrame && m_pFrame->IsTransferActive()) {
        if (AppMessageBox(QStringLiteral("File transfer isn't complete yet. Do you really want to quit?"),
                          MB_YESNO | MB_ICONQUESTION)
            != IDYES)
            return false;
        // Must come before close(): from here IsTransferActive is false, so the transfers no
        // longer hold the window.
        m_pFrame->ClearActiveTransfers();
    }
    if (m_pFrame) {
        m_pFrame->StopRefreshTimer();
        m_pFrame->close();
    }
    return true;
}
