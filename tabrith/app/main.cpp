// Tabrith: compares two text files side by side.
#include "tabrith/app/TabrithApp.h"

#include "Common/ui/AppStart.h"

int main(int argc, char** argv)
{
    return RunProgram<CTabrithApp>(argc, argv);
}
