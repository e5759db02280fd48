// Rondavy: compares and merges resource sources of several formats.
#include "rondavy/app/RondavyApp.h"

#include "Common/ui/AppStart.h"

int main(int argc, char** argv)
{
    return RunProgram<rondavy::CRondavyApp>(argc, argv);
}
