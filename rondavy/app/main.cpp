// Rondavy: compares and merges resource sources of several formats.
#include "rondavy/app/RondavyApp.h"

#include "Common/ui/MessageBoxDialog.h"
#include "platform/PathEncoding.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    UseSuiteMessageBox();
    rondavy::CRondavyApp app;
    // Paths whose bytes are not UTF-8 keep them (Qt's own list would replace them).
    return app.InitInstance(plat::decodeArguments(argc, argv));
}
