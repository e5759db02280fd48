// Zandrel: compares two folder trees side by side.
#include "zandrel/TestHooks.h"
#include "zandrel/ZandrelApp.h"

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
