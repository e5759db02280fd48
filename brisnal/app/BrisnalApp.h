#pragma once
// CBrisnalApp: the application object of the hex compare program. It names the program
// "Brisnal" of "Varrick", sets up the log, checks the files of the command line, and then
// either runs the conversion tool alone ("-HexConvert") or shows the main frame with the files.
#include "Common/ui/AppStart.h"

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

    /// Starts the program for args (without the program name): Run when the main window is up,
    /// Done(0) after the conversion tool ran and was closed, Done(1) when a file of the command
    /// line is missing or a folder.
    StartResult InitInstance(const QStringList& args);

    CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }

    /// The program file (the About box reads its version).
    QString m_strModulePath;

private:
    std::unique_ptr<CMainFrame> m_pMainWnd;
};
