// ZandrelTestRun: the folder compare program as the start-up tests run it. The same application
// object, frame and view as Zandrel, started through the same start-up; only the end differs:
// with the test dump variables set it answers the program's message boxes, writes what the
// start-up did to the dump file and ends instead of running the event loop. Built with the
// tests, never installed.
#include "zandrel/app/tests/run/TestHooks.h"
#include "zandrel/app/ZandrelApp.h"

#include "Common/ui/AppStart.h"

#include <memory>

int main(int argc, char** argv)
{
    ProgramProcess process(argc, argv);
    const QString dumpFile = TestDumpFile();
    std::unique_ptr<CTestDumpRecorder> recorder;
    if (!dumpFile.isEmpty())
        recorder = std::make_unique<CTestDumpRecorder>();

    CZandrelApp app;
    const StartResult start = StartProgram(app, process.Arguments());
    if (recorder)
        return WriteTestDump(dumpFile, TestDumpLines(app, start.Runs(), recorder->Lines())) ? 0 : 1;
    return process.Finish(start);
}
