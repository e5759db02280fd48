// Brisnal: compares two files byte for byte.
#include "brisnal/app/BrisnalApp.h"

#include "Common/ui/AppStart.h"

int main(int argc, char** argv)
{
    return RunProgram<CBrisnalApp>(argc, argv);
}
