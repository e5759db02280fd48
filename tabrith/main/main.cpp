// Tabrith: compares two text files side by side.
#include "tabrith/main/TabrithApp.h"

#include "Common/ui/MessageBoxDialog.h"
#include "Common/ui/PaintingThreads.h"
#include "Common/ui/StandardIcons.h"
#include "platform/PathEncoding.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    UseSuiteMessageBox();
    UseCachedBarIcons();
    LimitPaintingThreads();
    CTabrithApp app;
    // Paths whose bytes are not UTF-8 keep them (Qt's own list would replace them).
    switch (app.InitInstance(plat::decodeArguments(argc, argv))) {
    case CTabrithApp::StartResult::Run:
        return QApplication::exec();
    case CTabrithApp::StartResult::HandedOver:
    case CTabrithApp::StartResult::Replaced:
        return 0;
    case CTabrithApp::StartResult::Failed:
        break;
    }
    return 1;
}
