// Brisnal: compares two files byte for byte.
#include "brisnal/app/BrisnalApp.h"

#include "Common/ui/MessageBoxDialog.h"
#include "platform/PathEncoding.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    UseSuiteMessageBox();
    CBrisnalApp app;
    // Paths whose bytes are not UTF-8 keep them (Qt's own list would replace them).
    switch (app.InitInstance(plat::decodeArguments(argc, argv))) {
    case CBrisnalApp::StartResult::Run:
        return QApplication::exec();
    case CBrisnalApp::StartResult::Finished:
        return 0;
    case CBrisnalApp::StartResult::Failed:
        break;
    }
    return 1;
}
