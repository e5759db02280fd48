#include "tabrith/app/TabrithApp.h"

#include "tabrith/app/HandOver.h"
#include "tabrith/app/MainFrame.h"

#include "tabrith/core/options/TabrithOptions.h"
#include "tabrith/ui/TabrithClientArea.h"

#include "Common/files/LocalFileSystem.h"
#include "Common/files/FileChecks.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/registry/RegistryInt.h"
#include "Common/ui/MessageBoxDialog.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "platform/TempFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {

CTabrithApp* g_pApp = nullptr;

QString SettingsKey()
{
    return ProfileSectionPath(QStringLiteral("Settings"));
}

} // namespace

CTabrithApp* GetTabrithApp()
{
    return g_pApp;
}

CTabrithApp::CTabrithApp()
{
    g_pApp = this;
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Tabrith"));
    m_strModulePath = QCoreApplication::applicationFilePath().left(520);
    const QString folder = plat::privateTempFolder();
    if (!folder.isEmpty()) {
        m_strUntitledPath = folder + QStringLiteral("/Untitled");
        // Removes the name only: a link planted there is removed, never followed.
        LocalFileSystem::Instance().RemoveFile(m_strUntitledPath);
    }
    m_previousHandler = SetAppMessageBoxHandler(
        [this](const QString& text, const QString& title, unsigned style, int helpId) {
            return DoMessageBox(text, style, static_cast<unsigned>(helpId), title);
        });
}

CTabrithApp::~CTabrithApp()
{
    if (m_sessionWrite.joinable())
        m_sessionWrite.join();
    m_handOver.reset();
    m_pMainWnd.reset();
    if (!m_strUntitledPath.isEmpty())
        LocalFileSystem::Instance().RemoveFile(m_strUntitledPath);
    SetAppMessageBoxHandler(std::move(m_previousHandler));
    if (g_pApp == this)
        g_pApp = nullptr;
}

int CTabrithApp::PeekNextSessionId()
{
    const int session = RegReadInt(plat::RegRoot::CurrentUser, SettingsKey(), QStringLiteral("SessionID"), 0) + 1;
    return session > 99 ? 0 : session;
}

void CTabrithApp::StoreSessionId(int session)
{
    plat::Registry::setValue(plat::RegRoot::CurrentUser, SettingsKey(), QStringLiteral("SessionID"),
                             plat::RegValue::fromDWord(quint32(session)));
}

namespace {

QString sessionText(int session)
{
    return QStringLiteral("%1").arg(session, 2, 10, QLatin1Char('0'));
}

} // namespace

QString CTabrithApp::NextSessionId()
{
    const int session = PeekNextSessionId();
    StoreSessionId(session);
    return sessionText(session);
}

int CTabrithApp::DoMessageBox(const QString& text, unsigned style, unsigned promptId, const QString& title)
{
    QWidget* parent = QApplication::activeWindow();
    if (!parent && m_pMainWnd && m_pMainWnd->isVisible())
        parent = m_pMainWnd.get();
    CMessageBoxDialog box(parent, m_strSessionId, text, title, style, promptId);
    return box.DoModal();
}

StartResult CTabrithApp::InitInstance(const QStringList& args)
{
    CreateLogFileName(QStringLiteral("Tabrith"), QStringLiteral("log"));
    g_bLogEnabled = RegReadInt(plat::RegRoot::CurrentUser, SettingsKey(), QStringLiteral("LogEnabled"), 0) != 0;

    const TabrithCommandLine commandLine = ParseTabrithCommandLine(args);
    m_replaceRun = commandLine.replace && !commandLine.replace->isEmpty() && commandLine.paths.size() == 1
                   && (!commandLine.line || commandLine.line->isEmpty());
    // Files for a Tabrith that already runs go there; this start then ends.
    if (!m_replaceRun && !commandLine.paths.isEmpty()
        && HandOverToRunningProgram(HandOverSocketPath(), HandOverArguments(commandLine))) {
        LogPrintf("Command line handed over to the running program.");
        return StartResult::Done(0);
    }

    // The settings a start writes (the recent files, the window's place) reach the file in one
    // rewrite once the window is open, not in one locked rewrite with its two syncs to disk
    // each; on a start like the last one they leave the file as it was and nothing is written.
    // This run's session number changes the file on every start: it is stored on a thread of
    // its own once the batch is done, so the window is painted without waiting for the disk.
    // (Nothing in this process reads the stored number: the run keeps its own.)
    plat::RegistryBatch startWrites;
    const int session = PeekNextSessionId();
    m_strSessionId = sessionText(session);
    ResetMessageBoxes(m_strSessionId);
    RegisterTabrithOptions();

    m_pMainWnd = std::make_unique<CMainFrame>(*this);
    m_pMainWnd->GetDocument().SetUntitledPath(m_strUntitledPath);
    if (!m_replaceRun) {
        m_handOver = std::make_unique<CHandOverServer>();
        connect(m_handOver.get(), &CHandOverServer::CommandLineReceived, this, &CTabrithApp::OnHandOverCommandLine);
        if (!m_handOver->Listen(HandOverSocketPath()))
            LogPrintf("No command line hand-over: the socket could not be made.");
    }
    StartResult result = StartResult::Run();
    if (!OpenFromCommandLine(commandLine, false))
        result = StartResult::Done(1);
    else if (m_replaceRun)
        result = StartResult::Done(RunReplace() ? 0 : 1);
    startWrites.commit();
    try {
        m_sessionWrite = std::thread([session] { StoreSessionId(session); });
    } catch (const std::system_error&) {
        StoreSessionId(session); // no thread to be had: stored here
    }
    return result;
}

bool CTabrithApp::ExitInstance()
{
    return !m_pMainWnd || m_pMainWnd->GetDocument().SaveAllBeforeExit();
}

bool CTabrithApp::CreateUntitledFile()
{
    if (m_strUntitledPath.isEmpty())
        return false;
    const QByteArray path = plat::encodePath(m_strUntitledPath);
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Ours from an earlier start without files in this run: made anew, exclusively.
        LocalFileSystem::Instance().RemoveFile(m_strUntitledPath);
        fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool CTabrithApp::OpenFromCommandLine(const TabrithCommandLine& commandLine, bool handedOver)
{
    if (commandLine.line)
        m_strLineArg = *commandLine.line;
    if (!handedOver) {
        if (commandLine.replace)
            m_strReplace = *commandLine.replace;
        if (commandLine.replaceBy)
            m_strReplaceBy = *commandLine.replaceBy;
    }
    const QStringList& paths = commandLine.paths;
    for (int i = 0; i < qMin(2, int(paths.size())); ++i) {
        if (ValidateFilePath(paths[i], true) != VFP_OK)
            return false;
    }
    if (!m_replaceRun) {
        m_pMainWnd->RestoreWindowPos();
        m_pMainWnd->show();
        m_pMainWnd->raise();
        m_pMainWnd->activateWindow();
    }
    if (paths.size() >= 2)
        return m_pMainWnd->OpenFiles(paths[0], paths[1], 16, 16);
    if (paths.size() == 1)
        return m_pMainWnd->OpenFiles(paths[0], QString(), 16, 0);
    if (!CreateUntitledFile()) {
        LogPrintf("The untitled file %s could not be made.", m_strUntitledPath);
        return false;
    }
    return m_pMainWnd->OpenFiles(m_strUntitledPath, QString(), 16, 0);
}

void CTabrithApp::OnHandOverCommandLine(const QStringList& args)
{
    if (!m_pMainWnd)
        return;
    const TabrithCommandLine commandLine = ParseTabrithCommandLine(args);
    // An empty hand-over opens nothing.
    if (commandLine.paths.isEmpty())
        return;
    TabrithCommandLine allowed;
    allowed.paths = commandLine.paths;
    allowed.line = commandLine.line;
    if (!m_pMainWnd->GetDocument().SaveAndClearSides(3))
        return;
    OpenFromCommandLine(allowed, true);
}

QString CTabrithApp::TakeLineArgument()
{
    QString line = m_strLineArg;
    m_strLineArg.clear();
    return line;
}

bool CTabrithApp::RunReplace()
{
    int flags = 0;
    const QString findText = QuotedPart(m_strReplace, &flags);
    const QString replacement = QuotedPart(m_strReplaceBy);
    CTabrithEditView* pane = m_pMainWnd->GetClientArea()->GetPane(true);
    m_lastReplaceCount = findText.isEmpty() ? 0 : pane->ReplaceAll(findText, replacement, unsigned(flags));
    LogPrintf("Replace all of [%s] by [%s]: %d replaced.", findText, replacement, m_lastReplaceCount);
    // Hits may be left after a search that gave up: the file is not saved as if done.
    if (!findText.isEmpty() && pane->SearchStoppedEarly()) {
        LogPrintf("Replace all of [%s] stopped before the end of the file; the file was not saved.", findText);
        return false;
    }
    if (m_lastReplaceCount == 0)
        return true;
    return m_pMainWnd->GetDocument().OnFileSaveLeft();
}

void CTabrithApp::RequestIdleRescan()
{
    if (m_bIdleRescanPending)
        return;
    m_bIdleRescanPending = true;
    // A zero-time timer fires once the events already queued have been handled.
    QTimer::singleShot(0, this, [this] {
        if (!m_bIdleRescanPending)
            return;
        m_bIdleRescanPending = false;
        emit IdleRescan();
    });
}
