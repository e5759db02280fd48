// bench_text_report: the text report of a folder comparison (TextReport.h), built from the
// rows of a real comparison made by the folder compare model, at a number of rows and at ten
// times that number. It prints, for the normal and the spreadsheet layout, the time per 1,000
// rows of building the text and of writing the file (UTF-8), so that a cost growing faster
// than the rows shows as a larger figure at 10x.
//
//   bench_text_report [rows (default 100000)]
//
// The two trees are made in memory (the in-memory file system of the tests), so that no run
// writes a million files to the disk; the reports go to a temporary folder below $TMPDIR.
// Each figure is the best of five runs, in wall-clock time and in the processor time of the
// process (which a loaded machine disturbs less).
//
// Memory: before the timed runs, each layout's report is written once with the resident
// high-water mark reset before it, and the bench prints what was resident with the comparison
// loaded (the records, the list and the in-memory trees), the peak while the report was
// written and the difference, which is what writing the report adds (goal: at most 50 MB at
// any number of rows).
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "zandrel/report/TextReport.h"

#include "bench/BenchSandbox.h"
#include "bench/BenchSupport.h"
#include "bench/BenchTwoCores.h"

#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareHost.h"
#include "zandrel/model/FolderCompareModel.h"
#include "zandrel/model/RootFolders.h"
#include "zandrel/model/TreeItem.h"

#include "testsupport/files/MemoryFileSystem.h"

#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr int kFilesPerFolder = 100;
using Clock = std::chrono::steady_clock;

double processSeconds()
{
    struct timespec now;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

/// The best wall-clock and processor seconds of the runs.
struct Times {
    double wall = 1e9;
    double cpu = 1e9;
};

template <typename F>
Times bestOf(F run)
{
    Times best;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        const double startCpu = processSeconds();
        run();
        best.cpu = std::min(best.cpu, processSeconds() - startCpu);
        best.wall = std::min(best.wall, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

/// The list of the comparison as rows in a vector.
class RowsHost : public CFolderCompareHost {
public:
    std::vector<struct_TreeItem*> rows;
    void ClearListAndColumns() override { rows.clear(); }
    void FillListFromTree(struct_TreeItem* first, bool) override
    {
        rows.clear();
        CollectTreeRows(first, rows);
    }
    void DeleteListRow(int row, const struct_TreeItem*) override { rows.erase(rows.begin() + row); }
    bool ListHasRows() const override { return !rows.empty(); }
    int GetFirstSelectedRow() const override { return -1; }
    void SelectOnlyRow(int) override {}
};

/// Two trees of about rows entries: folders of 100 files, a quarter of the files identical, a
/// quarter different, a quarter on each side alone.
void BuildTrees(testsupport::MemoryFileSystem& fs, long rows)
{
    const long folders = std::max(1L, rows / (kFilesPerFolder + 1));
    for (long f = 0; f < folders; ++f) {
        const QString folder = QStringLiteral("/folder%1").arg(f, 6, 10, QLatin1Char('0'));
        fs.makeFolders(QStringLiteral("/L") + folder);
        fs.makeFolders(QStringLiteral("/R") + folder);
        for (int i = 0; i < kFilesPerFolder; ++i) {
            const QString name = folder + QStringLiteral("/file%1.txt").arg(i, 3, 10, QLatin1Char('0'));
            const int kind = i % 4;
            if (kind != 3)
                fs.writeFile(QStringLiteral("/L") + name, "content");
            if (kind != 2)
                fs.writeFile(QStringLiteral("/R") + name, kind == 1 ? "other content" : "content");
            fs.setTimes(QStringLiteral("/L") + name, 1767350000 + i);
            fs.setTimes(QStringLiteral("/R") + name, 1767350000 + i * (kind == 1 ? 2 : 1));
        }
    }
}

struct Figures {
    long rows = 0;
    Times build[2];   // normal text, spreadsheet
    Times write[2];
    long long loadedBytes = 0;      // resident with the comparison loaded
    long long loadPeakBytes = 0;    // the peak of the load
    long long writePeakBytes[2] = {0, 0};   // the peak while the report was written
};

Figures Measure(long wanted, const QString& outFolder)
{
    bench::ResetPeakBytes();
    testsupport::MemoryFileSystem fs;
    BuildTrees(fs, wanted);
    RowsHost host;
    DisplayFilter filter;
    CFolderCompareModel model(host, filter);
    model.SetFileSystem(0, &fs);
    model.SetFileSystem(1, &fs);
    RootFolders roots;
    roots.m_strFiles[0] = QStringLiteral("/L");
    roots.m_strFiles[1] = QStringLiteral("/R");
    roots.m_nNextFile = 2;
    model.SetRootFolders(&roots);
    model.m_bReadWholeTree = true;
    if (!model.LoadAndFillList(roots.m_strFiles[0], roots.m_strFiles[1], false)) {
        std::fprintf(stderr, "the comparison could not be loaded\n");
        std::exit(1);
    }
    ReportSource source;
    source.rows.assign(host.rows.begin(), host.rows.end());
    source.leftRoot = roots.m_strFiles[0];
    source.rightRoot = roots.m_strFiles[1];
    ReportColumns columns;
    columns.versionLabel = QStringLiteral("Version: ");
    columns.timeLabel = QStringLiteral("Time: ");
    columns.sizeLabel = QStringLiteral("Size: ");
    columns.bytesLabel = QStringLiteral(" bytes");

    Figures figures;
    figures.rows = long(source.rows.size());
    const QString path = outFolder + QStringLiteral("/report.txt");
    const auto write = [&](int option) {
        if (!WriteReport(path, source, option, TE_UTF8, 0, columns)) {
            std::fprintf(stderr, "the report could not be written\n");
            std::exit(1);
        }
    };
    // Before anything else has been built, so that no text of an earlier run is resident.
    figures.loadPeakBytes = bench::ProcStatusBytes("VmHWM:");
    figures.loadedBytes = bench::ProcStatusBytes("VmRSS:");
    for (int layout = 0; layout < 2; ++layout) {
        bench::ResetPeakBytes();
        write(6 + layout);
        figures.writePeakBytes[layout] = bench::ProcStatusBytes("VmHWM:");
    }
    for (int layout = 0; layout < 2; ++layout) {
        const int option = 6 + layout;
        figures.build[layout] = bestOf([&] { (void)BuildReportText(source, option, 0, columns).size(); });
        figures.write[layout] = bestOf([&] { write(option); });
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const long rows = argc > 1 ? std::atol(argv[1]) : 100000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: bench_text_report [rows]\n");
        return 2;
    }
    QTemporaryDir out;
    if (!out.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    // The model reads its settings: from a registry of the run's own.
    bench::UseSandbox(out.path());
    bench::PrintCoresHeading();
    std::printf("text report of a folder comparison, ms per 1,000 rows (best of %d)\n", kRuns);
    std::printf("%10s  %-12s %10s %10s %12s %12s\n", "rows", "layout", "build", "build cpu", "build+write",
                "b+w cpu");
    const auto perThousand = [](double seconds, long count) { return seconds * 1e6 / double(count); };
    const auto mb = [](long long bytes) { return double(bytes) / 1e6; };
    std::vector<Figures> all;
    for (const long scale : {1L, 10L}) {
        const Figures f = Measure(rows * scale, out.path());
        all.push_back(f);
        for (int layout = 0; layout < 2; ++layout) {
            std::printf("%10ld  %-12s %10.3f %10.3f %12.3f %12.3f\n", f.rows, layout == 0 ? "normal" : "spreadsheet",
                        perThousand(f.build[layout].wall, f.rows), perThousand(f.build[layout].cpu, f.rows),
                        perThousand(f.write[layout].wall, f.rows), perThousand(f.write[layout].cpu, f.rows));
        }
        std::fflush(stdout);
    }
    std::printf("\nresident memory, MB (the report written as UTF-8)\n");
    std::printf("%10s  %-12s %12s %12s %14s %12s\n", "rows", "layout", "loaded", "load peak", "writing peak",
                "added");
    bool withinGoal = true;
    for (const Figures& f : all) {
        for (int layout = 0; layout < 2; ++layout) {
            const long long added = f.writePeakBytes[layout] - f.loadedBytes;
            withinGoal = withinGoal && added <= 50'000'000;
            std::printf("%10ld  %-12s %12.1f %12.1f %14.1f %12.1f\n", f.rows, layout == 0 ? "normal" : "spreadsheet",
                        mb(f.loadedBytes), mb(f.loadPeakBytes), mb(f.writePeakBytes[layout]), mb(added));
        }
    }
    std::printf("(added: the writing peak less what was resident before it; goal at most 50 MB: %s)\n\n",
                withinGoal ? "met" : "MISSED");
    return bench::AlsoOnTwoCores(argv, 0);
}
