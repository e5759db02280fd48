// ZandrelUpdate: checks the suite's download folder for a newer release and installs it.
#include "zandrelupdate/app/ZandrelUpdateApp.h"

#include "Common/ui/AppStart.h"

int main(int argc, char** argv)
{
    // The tray runs on while no window is shown.
    return RunProgram<CZandrelUpdateApp>(argc, argv, {.applicationName = QStringLiteral("ZandrelUpdate"),
                                                      .quitOnLastWindowClosed = false});
}
