// ZandrelTestRun: the folder compare program as the start-up tests run it. The same application
// object, frame and view as Zandrel; only this start differs: with the test dump variables set
// it answers the program's message boxes, writes what the start-up did to the dump file and
// ends instead of running the event loop. Built with the tests, never installed.
#include "zandrel/app/tests/run/TestHooks.h"
#include "zandrel/app/ZandrelApp.h"

#include "Common/ui/MessageBoxDialog.h"

#include <QtWidgets/QApplication>

#include <memory>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    UseSuiteMessageBox();
    const QString dumpFile = TestDumpFile();
    std::unique_ptr<CTestDumpRecorder> recorder;
    if (!dumpFile.isEmpty())
        recorder = std::make_unique<CTestDumpRecorder>();

    CZandrelApp app;
    const bool run = app.InitInstance(QApplication::arguments().mid(1));
    if (recorder)
        return WriteTestDump(dumpFile, TestDumpLines(app, run, recorder->Lines())) ? 0 : 1;
    return run ? QApplication::exec() : 0;
}
