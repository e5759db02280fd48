#pragma once
// CBrisnalApp: the application object of the hex compare program. It names the program
// "Brisnal" of "Varrick", sets up the log, checks the files of the command line, and then
// either runs the conversion tool alone ("-HexConvert") or shows the main frame with the files.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class CMainFrame;

class CBrisnalApp {
public:
    CBrisnalApp();
    ~CBrisnalApp();
    CBrisnalApp(const CBrisnalApp&) = delete;
    CBrisnalApp& operator=(const CBrisnalApp&) = delete;

    enum class StartResult {
        Run,      // the main window is up: run the event loop
        Finished, // the conversion tool ran and was closed: end with 0
        Failed,   // a file of the command line is missing or a folder: end with 1
    };
    /// Starts the program for args (without the program name).
    StartResult InitInstance(const QStringList& args);

    CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }

    /// The program file (the About box reads its version).
    QString m_strModulePath;

private:
    std::unique_ptr<CMainFrame> m_pMainWnd;
};
