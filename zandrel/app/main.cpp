// Zandrel: compares two folder trees side by side.
#include "zandrel/app/ZandrelApp.h"

#include "Common/ui/AppStart.h"

int main(int argc, char** argv)
{
    return RunProgram<CZandrelApp>(argc, argv);
}
