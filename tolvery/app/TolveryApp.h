#pragma once
// CTolveryApp: the document viewer's application object. It names the program "Tolvery" of
// "Varrick", sets up the log, finds the document converter and Ghostscript, reads the command
// line, and then either runs one batch conversion and ends, or shows the multiple-document main
// frame with up to two documents.
#include "tolvery/core/TolveryCommandLine.h"
#include "tolvery/core/TolveryRendition.h"

#include "Common/ui/AppStart.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

class CMainFrame;
class QPrinter;

class CTolveryApp {
public:
    CTolveryApp();
    ~CTolveryApp();
    CTolveryApp(const CTolveryApp&) = delete;
    CTolveryApp& operator=(const CTolveryApp&) = delete;

    /// The one application object of the process (null before construction).
    static CTolveryApp* Get();

    /// The start-up for args (without the program name). A batch run ends here: exit code 0
    /// when the output file was written, else 1.
    StartResult InitInstance(const QStringList& args);
    /// Stores the child frames' show command when it changed; the start-up calls it after the
    /// loop, or after a start that ended the program.
    int ExitInstance();

    /// Esc pressed at nowMs (a steady clock): true when it is the second press within 2 seconds,
    /// and the program is to exit; a later press starts the count again.
    bool OnEsc(qint64 nowMs);

    /// True when the document converter (the viewer's engine) is installed.
    bool IsViewerLoaded() const { return !m_strViewerPath.isEmpty(); }
    bool CanRenderPdf() const { return !m_strGsPath.isEmpty() && m_bPSPrinter; }

    CMainFrame* GetMainFrame() const { return m_pMainWnd.get(); }
    QPrinter& PrintSetup();

    QString m_strModulePath;
    QString m_strViewerPath;   ///< the document converter's program, "" when missing
    QString m_strGsPath;       ///< the Ghostscript console program, "" when missing
    bool m_bPSPrinter = false;
    TolveryCommandLine m_line; ///< flags and documents of the command line
    QString m_strOpenFolder;   ///< start folder of File Open: the folder of the last document
    CTolveryRendition m_rendition;

    /// Child frames' show command: 3 maximised, 1 normal.
    int m_nChildShowCmd = 3;
    int m_nChildShowCmdStored = 3;

private:
    std::unique_ptr<CMainFrame> m_pMainWnd;
    std::unique_ptr<QPrinter> m_printer;
    qint64 m_escTime = -1;
};
