// Pellusk: searches, and replaces, text in the files of folder trees.
#include "pellusk/app/PelluskApp.h"

#include "Common/ui/MessageBoxDialog.h"
#include "platform/PathEncoding.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    UseSuiteMessageBox();
    pellusk::CPelluskApp app;
    // Paths whose bytes are not UTF-8 keep them (Qt's own list would replace them).
    app.InitInstance(plat::decodeArguments(argc, argv));
    return app.Run();
}
