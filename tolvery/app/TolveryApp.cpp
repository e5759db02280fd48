/*
 * Runs the program from start to exit. InitInstance reads the settings, finds the converter and
 * Ghostscript, parses the command line and then either converts one document without a main window
 * or shows the frame and opens up to two documents. Its order matters, because each early end must
 * come before anything is shown. Frames and views reach the shared state through Get, and
 * ExitInstance stores the child windows' show command.
 */
#include "tolvery/app/TolveryApp.h"

#include "tolvery/app/MainFrame.h"

#include "rendition/DocumentConverter.h"
#include "rendition/Ghostscript.h"
#include "rendition/ui/OivtDownload.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/FileInfo.h"
#include "platform/Registry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cstdio>
#include <QtPrintSupport/QPrinter>

namespace {

CTolveryApp* g_app = nullptr;
const QString kAppSettings = QStringLiteral("Settings");

} // namespace

CTolveryApp::CTolveryApp()
{
    g_app = this;
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Tolvery"));
    m_strModulePath = QCoreApplication::applicationFilePath();
}

CTolveryApp::~CTolveryApp()
{
    // The frame is destroyed while Get still returns this object, because its child windows call
    // Get in their event handling.
    m_pMainWnd.reset();
    if (g_app == this)
        g_app = nullptr;
}

CTolveryApp* CTolveryApp::Get()
{
    return g_app;
}

QPrinter& CTolveryApp::PrintSetup()
{
    // Made at the first request and then kept, so settings made on it last until the program ends.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

StartResult CTolveryApp::InitInstance(const QStringList& args)
{
    m_strViewerPath = FindDocumentConverter();
    m_nChildShowCmd = m_nChildShowCmdStored = GetProfileInt(kAppSettings, QStringLiteral("FulShowCmd"), 3);

    CreateLogFileName(QStringLiteral("Tolvery"), QStringLiteral("log"));
    const int logEnabled = GetProfileInt(kAppSettings, QStringLiteral("LogEnabled"), 0);
    // Written back even when it was missing, so the value exists after the first run.
    WriteProfileInt(kAppSettings, QStringLiteral("LogEnabled"), logEnabled);
    g_bLogEnabled = logEnabled != 0;
    // Each run starts a fresh log under its new name.
    DeleteFileForce(GetLogFileName());

    m_strGsPath = psu_FindGhostscript();
    m_bPSPrinter = psu_IsPSPrinterInstalled();

    m_line = ParseTolveryCommandLine(args);
    // Comes before the registration check, which would otherwise end this run with code 1 on a
    // program not yet registered.
    if (m_line.registration)
        return StartResult::Done(0);
    // An unregistered program ends before it shows anything: no notice, question or window,
    // not even for an instant.
    plat::RegValue value;
    if (plat::Registry::queryValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString(), value)
            != plat::RegOk
        || value.text.isEmpty()) {
        LogPrintf("Tolvery.exe is not registered; ending.");
        return StartResult::Done(1);
    }
    m_rendition = CTolveryRendition(DocumentToPdf(m_strViewerPath, m_strGsPath));
    // Set after the assignment above, which replaces the whole object.
    m_rendition.m_bKeepPS = m_line.keepPs;

    // A batch run shows no window: the main frame is made only for the program's windows.
    const auto mainFrame = [this] {
        if (!m_pMainWnd)
            m_pMainWnd = std::make_unique<CMainFrame>();
        return m_pMainWnd.get();
    };
    if (!IsViewerLoaded() && !m_line.batch) {
        // Without the converter the documents and flags are dropped, and the frame opens empty
        // after the notice.
        m_line = TolveryCommandLine();
        OivtDownload notice(mainFrame());
        notice.DoModal();
    }
    if (m_line.batch && m_line.document1.isEmpty()) {
        const QString text = FormatString(
            "The following commandline does not include the filename:\n%s\n\nDo you want to quit?", m_line.commandLineCopy);
        if (AppMessageBox(text, MB_YESNO | MB_ICONQUESTION, 61207) == IDYES)
            return StartResult::Done(1);
        // Answering No carries on as a normal start with an empty frame.
        m_line.batch = false;
    }
    // Shown before documents are opened, so tiling works with the area's real size.
    if (!m_line.batch)
        mainFrame()->RestoreWindowPlacement(SW_SHOWNORMAL);

    m_line.document1 = AbsoluteArgumentPath(m_line.document1);
    m_line.document2 = AbsoluteArgumentPath(m_line.document2);
    if (m_line.batch)
        return StartResult::Done(m_rendition.RunBatch(m_line) ? 0 : 1);
    if (!m_line.document1.isEmpty()) {
        plat::FileStat status;
        // A folder opens nothing, and the second document is skipped with it. A path that cannot
        // be examined still goes to OpenDocument, which reports the error.
        if (!(plat::statPath(m_line.document1, status) && status.isDir)) {
            m_strOpenFolder = QFileInfo(m_line.document1).path();
            if (!m_pMainWnd->OpenDocument(m_line.document1))
                return StartResult::Done(1);
            if (!m_line.document2.isEmpty() && !m_pMainWnd->OpenDocument(m_line.document2))
                return StartResult::Done(1);
        }
    }
    if (m_line.tileVertically)
        m_pMainWnd->TileVertically();
    m_pMainWnd->show();
    return StartResult::Run();
}

int CTolveryApp::ExitInstance()
{
    if (m_nChildShowCmd != m_nChildShowCmdStored)
        WriteProfileInt(kAppSettings, QStringLiteral("FulShowCmd"), m_nChildShowCmd);
    m_nChildShowCmdStored = m_nChildShowCmd;
    return 0;
}

bool CTolveryApp::OnEsc(qint64 nowMs)
{
    // Presses at 5000 and 6800 are 1800 ms apart and exit; at 5000 and 7500 the second becomes a
    // new first press. The reset to -1 means no press is pending.
    if (m_escTime >= 0 && nowMs - m_escTime <= 2000) {
        m_escTime = -1;
        return true;
    }
    m_escTime = nowMs;
    return false;
}
