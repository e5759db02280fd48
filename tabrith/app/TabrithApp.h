#pragma once
// CTabrithApp: the application object of the text compare program. It sets the program up
// (settings key, log, this run's session number, options, the main frame), opens the files of
// its command line, hands its command line to a Tabrith that already runs, takes command lines
// handed over to it, runs the deferred rescan when the program is idle, and routes every
// message box through the suite's box with answers remembered per session.
#include "tabrith/app/TabrithCommandLine.h"

#include "Common/feedback/Messages.h"
#include "Common/ui/AppStart.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <thread>

class CHandOverServer;
class CMainFrame;

class CTabrithApp : public QObject {
    Q_OBJECT

public:
    /// Names the program "Tabrith" of "Varrick" and removes an untitled file left by an
    /// earlier run.
    CTabrithApp();
    /// Removes the untitled file.
    ~CTabrithApp() override;
    CTabrithApp(const CTabrithApp&) = delete;
    CTabrithApp& operator=(const CTabrithApp&) = delete;

    /// Starts the program for args (without the program name): Run when the main window is up;
    /// Done(0) when a running Tabrith took the command line or the replace-all ran and its file
    /// was saved; Done(1) for a bad path, a failed open or a replace-all that was not saved.
    StartResult InitInstance(const QStringList& args);
    /// Asks about unsaved sides; false when the program must stay. The frame asks it when the
    /// window closes, so the start-up does not call it again after the loop.
    bool ExitInstance();

    /// Opens what a command line names into the main frame. A handed-over command line never
    /// carries the replace switches. False when a path is bad or the open failed.
    bool OpenFromCommandLine(const TabrithCommandLine& commandLine, bool handedOver);
    /// The arguments of a command line handed over by another start.
    void OnHandOverCommandLine(const QStringList& args);

    /// "Settings"/"SessionID" + 1 (00 after 99), written back; two digits.
    static QString NextSessionId();
    /// The number NextSessionId gives, read only: the start stores it off the window thread.
    static int PeekNextSessionId();
    /// Stores session as "Settings"/"SessionID".
    static void StoreSessionId(int session);
    /// A pane wants a rescan when the program is next idle.
    void RequestIdleRescan();
    int DoMessageBox(const QString& text, unsigned style, unsigned promptId, const QString& title = QString());

    CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }
    CHandOverServer* GetHandOverServer() const { return m_handOver.get(); }
    /// How many the last replace run replaced.
    int LastReplaceCount() const { return m_lastReplaceCount; }

    /// Takes "-LINE:" (emptied afterwards): what the frame's one-file open shows.
    QString TakeLineArgument();
    /// Whether this run is a replace-all that ends without a window.
    bool IsReplaceRun() const { return m_replaceRun; }
    /// Runs the replace-all of the command line on the left side and saves it; false, and
    /// nothing saved, when its search gave up before the end of the file (hits may be left).
    bool RunReplace();

    QString m_strModulePath;
    QString m_strUntitledPath;
    QString m_strLineArg;
    QString m_strReplace;
    QString m_strReplaceBy;
    QString m_strSessionId;

signals:
    /// The program is idle after a rescan request.
    void IdleRescan();

private:
    bool CreateUntitledFile();

    std::unique_ptr<CMainFrame> m_pMainWnd;
    std::unique_ptr<CHandOverServer> m_handOver;
    AppMessageBoxHandler m_previousHandler;
    bool m_bIdleRescanPending = false;
    bool m_replaceRun = false;
    int m_lastReplaceCount = 0;
    // Stores this run's session number: the rewrite of the settings file waits for the disk
    // twice, which the window need not wait for. Joined before the program goes.
    std::thread m_sessionWrite;
};

/// The application object, null when none exists.
CTabrithApp* GetTabrithApp();
