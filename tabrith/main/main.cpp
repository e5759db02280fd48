// Tabrith: compares two text files side by side.
#include "tabrith/main/TabrithApp.h"

#include "Common/ui/AppStart.h"

int main(int argc, char** argv)
{
    return RunProgram<CTabrithApp>(argc, argv);
}
