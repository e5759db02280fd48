#pragma once
// CZandrelApp: the application object of the folder compare program. It sets up the process
// (settings key, message boxes), answers a lone registration switch, acts on the rest of the
// command line (one action per run), and holds the live state of the display filter, which the
// reading of the trees, the drawing and the title obey.
#include "zandrel/app/CommandLine.h"
#include "zandrel/model/DisplayFilter.h"

#include "Common/feedback/Messages.h"
#include "Common/ui/AppStart.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class CMainFrame;
class CZandrelDoc;
class ListingHeadStart;

class CZandrelApp : public QObject, public DisplayFilter {
    Q_OBJECT

public:
    /// Names the program "Zandrel" of "Varrick" (its settings live under HKCU
    /// "Software\Varrick\Zandrel") and makes every message box a CMessageBoxDialog.
    CZandrelApp();
    ~CZandrelApp() override;
    CZandrelApp(const CZandrelApp&) = delete;
    CZandrelApp& operator=(const CZandrelApp&) = delete;

    QString m_strModulePath;
    bool m_bPdfShellOpenFailed = false;
    /// The next OpenDocumentFile does nothing (a drop being handled has opened already).
    bool m_bSkipNextOpen = false;

    /// Sets the program up for the command line args (without the program name). Run keeps
    /// the program running with its main window shown; Done(0) ends it (after a switch was acted
    /// on, after files were handed to a sibling program, or after a failure).
    StartResult InitInstance(const QStringList& args);
    /// The stored display filter into the filter members.
    void LoadFilterSettings();
    /// The stored display filter into a filter.
    static void ReadFilterSettings(DisplayFilter& into);
    /// Opens a path through the document; the document, or null.
    CZandrelDoc* OpenDocumentFile(const QString& path);
    /// The program's message box: a CMessageBoxDialog over the active window.
    int DoMessageBox(const QString& text, unsigned style, unsigned promptId, const QString& title = QString());

    void OnAppExit();
    void OnAppAbout();
    void OnHelpContents();
    void OnHelpHotkeys();

    CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }
    /// The start-up's plan, for the program's own checks.
    const StartPlan& LastStartPlan() const { return m_lastPlan; }

private:
    bool actOnCommandLine(const QStringList& args);
    void showMainWindow();
    /// For a command line that compares two folders with every sub-folder read, begins their
    /// listings; null otherwise.
    static std::unique_ptr<ListingHeadStart> beginListingAhead(const QStringList& args);
    /// The command line's -FILTER switch, over the stored filter.
    static void ApplyCommandLineFilter(DisplayFilter& filter, const ZandrelCommandLine& commandLine);

    std::unique_ptr<CMainFrame> m_pMainWnd;
    /// Listings begun before the window was built, until the load of both roots takes them.
    std::unique_ptr<ListingHeadStart> m_listingHeadStart;
    AppMessageBoxHandler m_previousHandler;
    StartPlan m_lastPlan;
};

/// The application object, null when none exists.
CZandrelApp* GetZandrelApp();
