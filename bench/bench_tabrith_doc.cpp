// bench_tabrith_doc: the compare document against the compare engine alone.
//
//   bench_tabrith_doc [--lines N] [--runs N] [--edit-lines N] [--edits N]
//
// Writes a pair of ASCII files (default 1,000,000 lines each, LF line ends, the same bytes on
// every run) into a temporary folder below $TMPDIR, the right one with 1 % of its lines
// changed, removed or added at scattered places, and measures:
//   - the compare engine alone on the pair (CDiffDriver::CompareFiles), in a fresh process
//     and again in a process that has run it once (memory the allocator kept, as a rescan);
//   - loading both sides into side buffers (both at once, as the open reads them), the part
//     of opening that is the editor's;
//   - opening the pair in the compare document (both sides loaded, compared, ghost lines
//     placed), with its ratio to the engine's time;
//   - on a pair of --edit-lines lines (default 100,000): a one-character edit followed by the
//     rescan, --edits times (default 20): mean and worst.
// The first three take turns --runs times (default 5), each in a child process of its own
// forked for that one measurement, so that every step starts as the program's open does: from
// a small process whose memory the step touches first (the kernel zeroes every page), never on
// memory that an earlier step left with the allocator. (Measured one after the other in one
// process, the first step to fill fresh memory paid for its first touch and the next ones
// reused it: loading both sides then took longer than the whole open that includes it.) Each
// prints the best wall-clock time and the best processor time (user and system, all threads)
// of its runs, with the page faults of that run, and its peak memory; the open's ratio to the
// engine is printed for the best figures and as the median of the ratios of each run's two
// processor times (measured seconds apart).
// Peak memory is the resident high-water mark of the child above its size before the step;
// the largest of the runs is printed, and the open's against the two files' size. The option store is not registered: the document runs with the options' defaults and
// no registry is read or written.
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "bench/BenchSupport.h"
#include "bench/BenchTwoCores.h"
#include "tabrith/core/doc/TabrithDoc.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <functional>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using bench::Stopwatch;

/// The resident high-water mark in bytes.
long long peakBytes() { return bench::ProcStatusBytes("VmHWM:"); }

long long currentBytes() { return bench::ProcStatusBytes("VmRSS:"); }

/// One measured step, as a child process reports it.
struct Sample {
    double wall = 0;
    double cpu = 0;
    long faults = 0;
    long long peak = 0;
    int value = -1;   ///< what the step returns (blocks found; -1 on failure)
    int extra = 0;    ///< a second number the step gives (lines of a side)
};

/// Runs step in a child process forked for it and returns what was measured there: wall-clock
/// and processor time, page faults and the peak of resident memory above the child's size
/// before the step (before, when given, runs in the child first, untimed). value -1 when the step failed or the child did not report.
Sample measureInChild(const std::function<int(int& extra)>& step, const std::function<void()>& before = {})
{
    Sample sample;
    int fds[2];
    if (::pipe(fds) != 0)
        return sample;
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (before)
            before();
        Sample own;
        const long long base = currentBytes();
        bench::ResetPeakBytes();
        const Stopwatch start;
        own.value = step(own.extra);
        own.wall = start.wallMs();
        own.cpu = start.cpuMs();
        own.faults = start.faultCount();
        own.peak = peakBytes() - base;
        const bool written = ::write(fds[1], &own, sizeof own) == ssize_t(sizeof own);
        // No destructors, no exit handlers: the child's objects die with it.
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    if (pid > 0) {
        Sample got;
        if (::read(fds[0], &got, sizeof got) == ssize_t(sizeof got))
            sample = got;
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    ::close(fds[0]);
    return sample;
}

/// The best of several runs of one step: the least wall-clock time and the least processor
/// time (each of its own run), the page faults of the run with the least processor time, and
/// the largest peak of resident memory above the size before the step.
struct Figure {
    double wall = 0;
    double cpu = 0;
    long faults = 0;
    long long peak = 0;
    int runs = 0;
    std::vector<double> cpuOfRun;

    void take(const Sample& sample)
    {
        const double w = sample.wall;
        const double c = sample.cpu;
        const long f = sample.faults;
        if (runs == 0 || w < wall)
            wall = w;
        if (runs == 0 || c < cpu) {
            cpu = c;
            faults = f;
        }
        peak = std::max(peak, sample.peak);
        cpuOfRun.push_back(c);
        ++runs;
    }
    void print(const char* what) const
    {
        std::printf("%-26s %8.1f ms (processor %8.1f ms, %7ld page faults), peak +%.1f MB\n", what, wall, cpu,
                    faults, peak / 1e6);
    }
};

/// The median over the runs of the ratio of a's processor time to b's in the same run: steps
/// of one run lie seconds apart, where the best of each may come from minutes apart on a
/// machine whose load changes.
double medianRatioOfRuns(const Figure& a, const Figure& b)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.cpuOfRun.size() && i < b.cpuOfRun.size(); ++i)
        ratios.push_back(a.cpuOfRun[i] / b.cpuOfRun[i]);
    return ratios.empty() ? 0 : bench::Median(std::move(ratios));
}

/// Writes the pair; returns the two sizes added.
long long writePair(const QString& left, const QString& right, int lines)
{
    QByteArray l, r;
    l.reserve(qsizetype(lines) * 48);
    r.reserve(qsizetype(lines) * 48);
    std::uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % 100);
    };
    for (int i = 0; i < lines; ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + " of the text, with some words\n";
        l += line;
        switch (next()) {
        case 0: {
            const int kind = next() % 3;
            if (kind == 0)
                r += "changed " + line;
            else if (kind == 1)
                r += line + "an added line " + QByteArray::number(i) + "\n";
            // kind 2: removed
            break;
        }
        default:
            r += line;
        }
    }
    QFile lf(left), rf(right);
    if (!lf.open(QIODevice::WriteOnly) || !rf.open(QIODevice::WriteOnly) || lf.write(l) != l.size()
        || rf.write(r) != r.size()) {
        std::fprintf(stderr, "cannot write the files\n");
        std::exit(1);
    }
    return l.size() + r.size();
}

/// The compare engine alone on the pair; the number of blocks found, or -1 on failure.
int runEngine(const QString& left, const QString& right)
{
    CDiffRangeList list;
    list.Reset();
    CDiffDriver driver;
    driver.SetPaths(left, right, true);
    driver.SetDiffList(&list);
    driver.SetCreateDiffList(true);
    return driver.CompareFiles() ? list.GetSize() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    int lines = 1000000;
    int editLines = 100000;
    int edits = 20;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--lines"))
            lines = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--edit-lines"))
            editLines = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--edits"))
            edits = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString left = dir.filePath("left.txt");
    const QString right = dir.filePath("right.txt");
    const long long bytes = writePair(left, right, lines);
    bench::PrintCoresHeading();
    std::printf("pair: %d lines, %.1f MB together; best of %d runs\n", lines, bytes / 1e6, runs);

    // The three steps take turns, each in objects of its own made before and destroyed after
    // its measurement, so that each starts with the files in the page cache and the memory of
    // the step before it given back.
    Figure engine, engineAgain, loading, open;
    int blocks = 0, docBlocks = 0, docLines = 0;
    for (int run = 0; run < runs; ++run) {
        const Sample e = measureInChild([&](int&) { return runEngine(left, right); });
        if (e.value < 0) {
            std::fprintf(stderr, "engine failed\n");
            return 1;
        }
        engine.take(e);
        blocks = e.value;
        // The engine again in a process that has run it once: on memory the allocator kept,
        // as a rescan finds it.
        const Sample again = measureInChild([&](int&) { return runEngine(left, right); },
                                            [&] { runEngine(left, right); });
        engineAgain.take(again);
        // The part of the open that is the editor's loading of the two files, read as the
        // open reads them (both at once).
        const Sample l = measureInChild([&](int&) {
            CTabrithDoc doc;
            int leftReadOnly = 0, rightReadOnly = 0;
            QString leftError, rightError;
            int rightRead = 0;
            std::thread reader([&] { rightRead = doc.GetBuffer(false).ReadSideFile(right, rightReadOnly, -1, 0, rightError); });
            const int leftRead = doc.GetBuffer(true).ReadSideFile(left, leftReadOnly, -1, 0, leftError);
            reader.join();
            return leftRead != 0 && rightRead != 0 ? 0 : -1;
        });
        if (l.value < 0) {
            std::fprintf(stderr, "cannot load the pair\n");
            return 1;
        }
        loading.take(l);
        const Sample o = measureInChild([&](int& lines) {
            CTabrithDoc doc;
            if (doc.OpenDocuments(left, right, 0, 0, 0, 0) != 0)
                return -1;
            lines = doc.GetBuffer(true).GetLineCount();
            return doc.GetDiffList().GetSize();
        });
        if (o.value < 0) {
            std::fprintf(stderr, "document failed to open the pair\n");
            return 1;
        }
        open.take(o);
        docBlocks = o.value;
        docLines = o.extra;
    }
    engine.print("engine alone:");
    engineAgain.print("engine run again:");
    loading.print("loading both sides alone:");
    open.print("document open:");
    std::printf("  %d blocks by the engine, %d by the document, %d lines a side\n", blocks, docBlocks, docLines);
    std::printf("  time ratio document/engine: %.2f, processor time ratio %.2f, median of the runs' processor time "
                "ratios %.2f (target <= 3)\n",
                open.wall / engine.wall, open.cpu / engine.cpu, medianRatioOfRuns(open, engine));
    std::printf("  against the engine run again: time ratio %.2f, processor time ratio %.2f, median %.2f\n",
                open.wall / engineAgain.wall, open.cpu / engineAgain.cpu, medianRatioOfRuns(open, engineAgain));
    std::printf("  peak memory / files' size:  %.2f (target <= 8)\n", double(open.peak) / double(bytes));
    {
        const QString smallLeft = dir.filePath("small-left.txt");
        const QString smallRight = dir.filePath("small-right.txt");
        writePair(smallLeft, smallRight, editLines);
        CTabrithDoc doc;
        if (doc.OpenDocuments(smallLeft, smallRight, 0, 0, 0, 0) != 0)
            return 1;
        double total = 0, worst = 0, cpu = 0;
        for (int i = 0; i < edits; ++i) {
            CDiffTextBuffer& buffer = doc.GetBuffer(true);
            const int line = (buffer.GetLineCount() / (edits + 1)) * (i + 1);
            const Stopwatch start;
            int endLine = 0, endChar = 0;
            buffer.InsertText(nullptr, line, 0, QStringLiteral("x"), endLine, endChar);
            doc.RescanAndRefresh(false);
            const double ms = start.wallMs();
            cpu += start.cpuMs();
            total += ms;
            worst = std::max(worst, ms);
        }
        std::printf("edit + rescan on %d lines: mean %.1f ms (processor %.1f ms), worst %.1f ms over %d (target < 100)\n",
                    editLines, total / edits, cpu / edits, worst, edits);
    }
    return bench::AlsoOnTwoCores(argv, 0);
}
