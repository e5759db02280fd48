// Zandrel: compares two folder trees side by side.
#include "zandrel/app/ZandrelApp.h"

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
    CZandrelApp app;
    // Paths whose bytes are not UTF-8 keep them (Qt's own list would replace them).
    return app.InitInstance(plat::decodeArguments(argc, argv)) ? QApplication::exec() : 0;
}
