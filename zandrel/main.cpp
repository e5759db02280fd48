// Zandrel: compares two folder trees side by side.
#include "zandrel/ZandrelApp.h"

#include "Common/ui/MessageBoxDialog.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    UseSuiteMessageBox();
    CZandrelApp app;
    return app.InitInstance(QApplication::arguments().mid(1)) ? QApplication::exec() : 0;
}
