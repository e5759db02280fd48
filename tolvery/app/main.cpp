// Tolvery: shows documents and renders them to PostScript and PDF.
#include "tolvery/app/TolveryApp.h"

#include "Common/ui/MessageBoxDialog.h"
#include "platform/PathEncoding.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    UseSuiteMessageBox();
    CTolveryApp app;
    // Paths whose bytes are not UTF-8 keep them (Qt's own list would replace them).
    const CTolveryApp::StartResult start = app.InitInstance(plat::decodeArguments(argc, argv));
    if (!start.run) {
        app.ExitInstance();
        return start.exitCode;
    }
    const int code = QApplication::exec();
    app.ExitInstance();
    return code;
}
