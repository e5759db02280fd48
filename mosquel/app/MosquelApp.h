#pragma once
// CMosquelApp: the start of the FTP compare program: the registration switches that end it at
// once, the main frame, the first local folder (the argument, else the newest of the history
// that is no cache folder, else the folder picker), and the exit that guards running transfers.
#include "Common/ui/AppStart.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class CMainFrame;

class CMosquelApp {
public:
    CMosquelApp();
    ~CMosquelApp();

    /// Start-up with the program's arguments (without the program itself). Done(0): the program
    /// ends without a window.
    StartResult InitInstance(const QStringList& arguments);
    /// The newest local folder of the history that does not lie in the session cache; entries
    /// that do are removed from the history.
    static QString GetLastLocalFolder();
    /// File > Exit: asks while transfers run; false when the user chose to stay.
    bool OnAppExit();

    CMainFrame* Frame() const { return m_pFrame.get(); }
    QString m_strProgramPath;
    QString m_strDataFolder;

private:
    std::unique_ptr<CMainFrame> m_pFrame;
};

/// True for a lone registration switch: "-Reg", "/Reg", "-Unreg" or "/Unreg" in any case.
bool IsRegistrationSwitch(const QStringList& arguments);
