// Mosquel: compares a local folder with a folder on an FTP site.
#include "mosquel/app/MosquelApp.h"

#include "Common/ui/AppStart.h"

int main(int argc, char** argv)
{
    return RunProgram<CMosquelApp>(argc, argv);
}
