// Tolvery: shows documents and renders them to PostScript and PDF.
#include "tolvery/app/TolveryApp.h"

#include "Common/ui/AppStart.h"

int main(int argc, char** argv)
{
    return RunProgram<CTolveryApp>(argc, argv);
}
