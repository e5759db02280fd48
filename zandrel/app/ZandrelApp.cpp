#include "zandrel/app/ZandrelApp.h"

#include "rendition/ui/PdfRenditionSteps.h"

#include "Common/ui/AboutBox.h"
#include "Common/registry/AppProfile.h"
#include "zandrel/app/MainFrame.h"
#include "zandrel/view/MultiRenameSheet.h"
#include "zandrel/view/NotAvailable.h"
#include "zandrel/app/ShellRegistration.h"
#include "zandrel/model/SiblingHandOff.h"
#include "zandrel/view/ZandrelView.h"
#include "zandrel/model/ZandrelDoc.h"
#include "zandrel/model/FileChecksum.h"
#include "Common/files/LocalFileSystem.h"
#include "zandrel/model/FolderCompareModel.h"
#include "Common/system/WorkerPool.h"

#include "Common/ui/MessageBoxDialog.h"
#include "Common/ui/ProgressWnd.h"
#include "Common/log/ProgramLog.h"
#include "Common/files/FileHelpers.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/system/Shortcuts.h"
#include "platform/Registry.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>

namespace {

CZandrelApp* g_pApp = nullptr;

} // namespace

CZandrelApp* GetZandrelApp()
{
    return g_pApp;
}

CZandrelApp::CZandrelApp()
{
    g_pApp = this;
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Zandrel"));
    m_strModulePath = QCoreApplication::applicationFilePath().left(1024);
    m_previousHandler = SetAppMessageBoxHandler(
        [this](const QString& text, const QString& title, unsigned style, int helpId) {
            return DoMessageBox(text, style, static_cast<unsigned>(helpId), title);
        });
}

CZandrelApp::~CZandrelApp()
{
    m_pMainWnd.reset();
    SetAppMessageBoxHandler(std::move(m_previousHandler));
    if (g_pApp == this)
        g_pApp = nullptr;
}

int CZandrelApp::DoMessageBox(const QString& text, unsigned style, unsigned promptId, const QString& title)
{
    QWidget* parent = QApplication::activeWindow();
    if (!parent)
        parent = m_pMainWnd.get();
    CMessageBoxDialog box(parent, text, title, style, promptId);
    return box.DoModal();
}

StartResult CZandrelApp::InitInstance(const QStringList& args)
{
    switch (LoneRegistrationSwitch(args)) {
    case RegistrationSwitch::Register:
        RegisterShellIntegration(true);
        return StartResult::Done(0);
    case RegistrationSwitch::Unregister:
        RegisterShellIntegration(false);
        return StartResult::Done(0);
    case RegistrationSwitch::None:
        break;
    }

    // Reading two whole trees is the longest part of such a start: it begins now, while the
    // window is built, and the load of both roots takes the listings over.
    m_listingHeadStart = beginListingAhead(args);
    m_pMainWnd = std::make_unique<CMainFrame>(*this);
    SetMainFrame(m_pMainWnd.get());
    connect(m_pMainWnd->m_actAppAbout, &QAction::triggered, this, &CZandrelApp::OnAppAbout);
    connect(m_pMainWnd->m_actHelpContents, &QAction::triggered, this, &CZandrelApp::OnHelpContents);
    connect(m_pMainWnd->m_actHelpHotkeys, &QAction::triggered, this, &CZandrelApp::OnHelpHotkeys);
    LoadFilterSettings();

    if (args.isEmpty()) {
        showMainWindow();
        return StartResult::Run();
    }
    const bool keepRunning = actOnCommandLine(args);
    m_listingHeadStart.reset();   // a start that did not load both roots drops them
    return keepRunning ? StartResult::Run() : StartResult::Done(0);
}

void CZandrelApp::ApplyCommandLineFilter(DisplayFilter& filter, const ZandrelCommandLine& commandLine)
{
    if (!commandLine.bFilter)
        return;
    filter.m_bFilterOn = true;
    if (commandLine.nFilterFlags)
        filter.m_nFilterFlags = *commandLine.nFilterFlags;
    if (commandLine.strFilterExt)
        filter.m_strFilterExt = *commandLine.strFilterExt;
}

std::unique_ptr<ListingHeadStart> CZandrelApp::beginListingAhead(const QStringList& args)
{
    if (args.isEmpty())
        return {};
    const ZandrelCommandLine commandLine = ParseZandrelCommandLine(args);
    const StartPlan plan = PlanStartAction(commandLine);
    if (plan.action != StartAction::OpenFolders || plan.paths.size() < 2)
        return {};
    // The whole tree is read when the display filter is on with expand-all, as the stored
    // settings and the command line make it.
    DisplayFilter filter;
    ReadFilterSettings(filter);
    ApplyCommandLineFilter(filter, commandLine);
    if (!ShouldReadWholeTree(filter, true))
        return {};
    QString left = plan.paths[0];
    QString right = plan.paths[1];
    RemoveTrailingBackslash(left);
    RemoveTrailingBackslash(right);
    if (left.isEmpty() || right.isEmpty())
        return {};
    LocalFileSystem& local = LocalFileSystem::Instance();
    auto headStart = std::make_unique<ListingHeadStart>(local, local, left, right, WorkerPool::DefaultWorkers());
    // The listings are merged too, with the versions the view will read (it reads no version
    // late): a load with other settings lists both roots afresh.
    const QString settings = QStringLiteral("Settings");
    headStart->MergeAhead(filter, GetProfileInt(settings, QStringLiteral("FileVersion"), 0),
                          GetProfileInt(settings, QStringLiteral("DisplayProductVer"), 0) != 0, 0);
    return headStart;
}

void CZandrelApp::showMainWindow()
{
    m_pMainWnd->RestoreWindow(SW_SHOWNORMAL);
    m_pMainWnd->OnUpdateFrameTitle();
    m_pMainWnd->show();
}

bool CZandrelApp::actOnCommandLine(const QStringList& args)
{
    const ZandrelCommandLine commandLine = ParseZandrelCommandLine(args);
    ApplyCommandLineFilter(*this, commandLine);
    LogPrintf("cmd args = %s", args.join(u' ') + u' ');

    m_lastPlan = PlanStartAction(commandLine);
    switch (m_lastPlan.action) {
    case StartAction::Sync:
        // The main window stays hidden; the program ends when the synchronisation dialog closes.
        m_pMainWnd->GetActiveView()->CallSyncMerge(m_lastPlan.paths.value(0), m_lastPlan.paths.value(1));
        return false;
    case StartAction::Config:
        // The main window stays hidden; the program ends when the dialog closes.
        m_pMainWnd->OnShellMenus();
        return false;
    case StartAction::Pdf: {
        // The main window stays hidden; the program ends when the dialog closes.
        CZandrelView* view = m_pMainWnd->GetActiveView();
        view->m_bPdfBindModal = true;
        if (m_lastPlan.paths.value(0).isEmpty())
            view->CustomPDFRendition(QString());
        else
            view->PDFRendition(m_lastPlan.paths.value(0));
        // A PDF handed to the desktop is shown by the viewer should the desktop fail, also after
        // the dialog closed.
        FinishPendingPdfViews();
        return false;
    }
    case StartAction::SARename:
        // The main window stays hidden; the program ends when the sheet closes.
        StandAloneMultiRename(m_lastPlan.paths);
        return false;
    case StartAction::EmptyList:
        showMainWindow();
        return true;
    case StartAction::HandToSibling: {
        const CFolderCompareModel& model = m_pMainWnd->GetActiveView()->Model();
        HandFilesToSibling(m_lastPlan.paths, m_lastPlan.bBinary, model.m_strTabrithPath, model.m_strTolveryPath);
        return false;
    }
    case StartAction::OpenFolders:
        break;
    }

    m_pMainWnd->RestoreWindow(SW_SHOWNORMAL);
    // Two folders are read in one load; anything else is opened path by path.
    if (m_lastPlan.paths.size() < 2
        || !m_pMainWnd->OpenBothFolders(m_lastPlan.paths[0], m_lastPlan.paths[1], m_listingHeadStart)) {
        m_pMainWnd->OpenDocument(m_lastPlan.paths[0]);
        if (m_lastPlan.paths.size() > 1) {
            if (m_listingHeadStart)
                m_pMainWnd->GetActiveView()->Model().AdoptListingHeadStart(std::move(m_listingHeadStart));
            m_pMainWnd->OpenDocument(m_lastPlan.paths[1]);
        }
    }
    {
        // Both roots enter the history in one rewrite of the settings, and in none when they
        // already were its last two entries.
        plat::RegistryBatch batch;
        m_pMainWnd->AddFolderToHistory(m_lastPlan.paths[0], 0);
        if (m_lastPlan.paths.size() > 1)
            m_pMainWnd->AddFolderToHistory(m_lastPlan.paths[1], 1);
    }
    m_pMainWnd->OnUpdateFrameTitle();
    m_pMainWnd->show();
    return true;
}

void CZandrelApp::LoadFilterSettings()
{
    ReadFilterSettings(*this);
}

void CZandrelApp::ReadFilterSettings(DisplayFilter& into)
{
    const QString filter = QStringLiteral("Filter");
    into.m_nFilterFlags = static_cast<quint32>(GetProfileInt(filter, QStringLiteral("Flags"), 0));
    into.m_bFilterOn = IsFilterOnFlags(into.m_nFilterFlags);
    into.m_bExpandAll = GetProfileInt(filter, QStringLiteral("ExpandAll"), 0) == 1;
    if (!into.m_bFilterOn)
        return;

    // A stored include or exclude mode needs its extension list; without one it shows all.
    auto loadList = [&](FilterFlags mode, const QString& key) {
        QStringList list;
        RegLoadMRUList(ProfileSectionPath(filter) + u'\\' + key, list);
        into.m_strFilterExt = list.isEmpty() ? QString() : list.last();
        if (into.m_strFilterExt.isEmpty())
            into.m_nFilterFlags = (into.m_nFilterFlags & ~quint32(mode)) | FILTER_ALL_EXTENSIONS;
    };
    if (into.m_nFilterFlags & FILTER_INCLUDE_EXTENSIONS)
        loadList(FILTER_INCLUDE_EXTENSIONS, QStringLiteral("MRU_ext_inclusion"));
    else if (into.m_nFilterFlags & FILTER_EXCLUDE_EXTENSIONS)
        loadList(FILTER_EXCLUDE_EXTENSIONS, QStringLiteral("MRU_ext_exclusion"));
    if (!into.m_strFilterExt.isEmpty())
        into.m_strFilterExt = NormalizeFilterExtensions(into.m_strFilterExt);
}

CZandrelDoc* CZandrelApp::OpenDocumentFile(const QString& path)
{
    if (m_bSkipNextOpen) {
        m_bSkipNextOpen = false;
        return nullptr;
    }
    if (!m_pMainWnd)
        return nullptr;
    return m_pMainWnd->OpenDocument(path) ? m_pMainWnd->GetActiveDocument() : nullptr;
}

void CZandrelApp::OnAppExit()
{
    if (!m_pMainWnd)
        return;
    m_pMainWnd->StopTimers();
    m_pMainWnd->close();
}

void CZandrelApp::OnAppAbout()
{
    CAboutBox about(QStringLiteral("Zandrel"), m_strModulePath, 100, m_pMainWnd.get());
    about.SetContactText(QStringLiteral("For Bug Report or technical support, contact "));
    about.DoModal();
}

void CZandrelApp::OnHelpContents()
{
    OpenOnlineHelp(QStringLiteral("Zandrel.htm"));
}

void CZandrelApp::OnHelpHotkeys()
{
    OpenOnlineHelp(QStringLiteral("Appendix.htm"), QStringLiteral("_a_hotkeys"));
}
