// Pellusk: searches, and replaces, text in the files of folder trees.
#include "pellusk/app/PelluskApp.h"

#include "Common/ui/AppStart.h"

int main(int argc, char** argv)
{
    return RunProgram<pellusk::CPelluskApp>(argc, argv);
}
