// bench_program_run: the folder compare program's own start on two folders, as its main() makes
// it (application object, main frame, view, rows), until nothing is left to do; prints the
// seconds taken, the rows shown and the peak resident size in KB. bench_folder_load runs it in
// a child process to time it and to measure its peak memory, with the display filter on "any
// different" and expand-all.
//
//   bench_program_run SANDBOX LEFT RIGHT
//
// Everything the program writes (its registry, its log and temporary files) goes below SANDBOX.
#include "bench/BenchSandbox.h"
#include "bench/ui/BenchZandrelApp.h"
#include "bench/BenchSupport.h"
#include "zandrel/app/MainFrame.h"
#include "zandrel/app/ZandrelApp.h"
#include "zandrel/view/ZandrelView.h"
#include "zandrel/model/DisplayFilter.h"

#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QDir>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The program's start on two folders, as main() makes it, until nothing is left to do; prints
// the seconds taken, the rows shown and the peak resident size.
int programRun(int argc, char** argv, const QString& sandbox, const QString& left, const QString& right)
{
    bench::UseSandbox(sandbox);
    // The display filter of the run is written before the clock starts (2.7 to 3.5 ms): that is
    // the benchmark's work, not the program's start. The program reads the settings' files
    // itself, as it does at any start.
    plat::Registry::resetCache();
    const QString filterKey = QStringLiteral("Software\\Varrick\\Zandrel\\Filter");
    plat::Registry::setValue(plat::RegRoot::CurrentUser, filterKey, QStringLiteral("Flags"),
                             plat::RegValue::fromDWord(FILTER_ALL_EXTENSIONS | FILTER_ANY_DIFFERENT));
    plat::Registry::setValue(plat::RegRoot::CurrentUser, filterKey, QStringLiteral("ExpandAll"),
                             plat::RegValue::fromDWord(1));
    plat::Registry::resetCache();
    const auto start = Clock::now();
    QApplication application(argc, argv);
    bench::ActAsZandrel();
    CZandrelApp app;
    if (!StartProgram(app, {left, right}).Runs())
        return 1;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    while (dispatcher->processEvents(QEventLoop::AllEvents))
        QCoreApplication::sendPostedEvents();
    const double taken = std::chrono::duration<double>(Clock::now() - start).count();
    const int rows = app.GetMainFrame() ? app.GetMainFrame()->GetActiveView()->ListModel()->RowCount() : -1;
    // The peak resident size of this process alone (a child's usage as its parent sees it starts
    // from the parent's size at the fork).
    const long peakKb = long(bench::ProcStatusBytes("VmHWM:") / 1024);
    std::printf("%.6f %d %ld\n", taken, rows, peakKb);
    std::fflush(stdout);
    // The program's own end is not part of the measurement.
    ::_exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_program_run SANDBOX LEFT RIGHT\n");
        return 2;
    }
    return programRun(argc, argv, plat::decodePath(argv[1]), plat::decodePath(argv[2]), plat::decodePath(argv[3]));
}
