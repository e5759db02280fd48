// ZandrelUpdate: checks the suite's download folder for a newer release and installs it.
#include "zandrelupdate/app/ZandrelUpdateApp.h"

#include "Common/ui/MessageBoxDialog.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("ZandrelUpdate"));
    application.setQuitOnLastWindowClosed(false);
    UseSuiteMessageBox();
    CZandrelUpdateApp app(QCoreApplication::applicationDirPath());
    return app.InitInstance(application.arguments().mid(1));
}
