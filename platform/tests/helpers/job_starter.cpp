// Starts a job as the suite starts its helpers (ChildProcess with endWithStarter): the program
// and arguments after the first argument, then writes "<guard pid> <group>" to the file named by
// the first argument and waits for the job. The process tests kill this starter while its job
// runs.
#include "platform/Process.h"

#include <QtCore/QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 100;
    QStringList args;
    for (int i = 3; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    plat::ProcessOptions options;
    options.endWithStarter = true;
    plat::ChildProcess job;
    if (!job.start(QString::fromLocal8Bit(argv[2]), args, options))
        return 101;
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 102;
    std::fprintf(out, "%d %d\n", int(job.pid()), int(job.processGroup()));
    std::fclose(out);
    job.waitForFinished(-1);
    return job.exitCode();
}
