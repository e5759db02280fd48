// bench_folder_load: a folder compare of two trees by the model and by the program, side by side
// with the single-threaded tools that do part of the same work, in one run on this machine:
//
//   find L R -printf "%s %T@\n"        listing floor: one stat of every entry
//   rsync -rn -i --delete L/ R/        compare by size and time, nothing copied
//   diff -rq L R                       reads every byte of every pair of equal size
//   model, by size and time            expand-all load, sizes and times compared
//   model, default settings            expand-all load, sizes and the checksum of the first
//                                      blocks of equal-size pairs (the program's defaults)
//   model, default, one thread         the same without the worker pool
//   model, expand-all, differences     default settings, display filter on "any different"
//   Zandrel, the same                  the program's own start (application object, frame,
//                                      view, rows) until the event loop is idle, in a child
//                                      process (bench_program_run) whose peak memory is measured
//
// Times are the best of three runs over a warm file-system cache; ratios are against find. Beside
// each wall time stands the processor time (user + system, the best of the same runs): of the
// child process as wait4 reports it, of the model as the process's own usage grew over the load
// (worker threads included), and of the program's whole child process (start to exit, so a
// little more than its wall time covers). The two figures the model is held to follow: the
// default settings on one thread against diff -rq's wall time, and the processor time of the
// default settings on the worker pool against diff -rq's; the page faults of those two loads
// follow them. diff -rq and those two loads take turns, three runs each, so that they meet the
// machine in the same state. The model's expand-all and the program's take turns seven times;
// beside the ratio of their best runs stands the ratio of their medians.
//
// Then the cold cache: before each run the page cache is dropped (sync, then 3 into
// /proc/sys/vm/drop_caches, which needs root; without it the part is skipped and says so), and
// diff -rq and the model's default settings take turns, kColdRuns each (the drop slows every
// other program on the machine for a moment, so the runs are few).
//
// Memory per record: the model's heap after a load without filter, and the program's peak
// resident size less that of the program started on two empty folders, per record read.
//
//   bench_folder_load [--flat] [--large] [files per side ...]   (default: 100000)
//   bench_folder_load --model [--workers N] [--look-ahead N] [--cold] [--look-first] [--by-path] [--default] [--no-ring] LEFT RIGHT
//   bench_folder_load --make small|own FILES FOLDER     makes the two trees in FOLDER/L and FOLDER/R
//
// The second form times the model's expand-all load with differences shown (what the program
// is measured against) once on two given folders, for profiling it beside bench_program_run;
// it prints the seconds, the processor seconds and the records. --workers sets the worker
// count (1: no thread started), --look-ahead the entries of a tree the workers list ahead of the
// merge (CFolderCompareModel::kLookAheadEntries by default), --cold drops the page cache first, --look-first makes a status
// call before each open of the checksum pass (as the pass did before it opened listed files at
// once), --by-path opens each checksummed file by its full path (as the pass did before it
// opened the files of a folder inside the folder held open), --default compares at the default
// settings without the display filter, --no-ring reads the starts of files with plain system
// calls instead of the submission rings.
//
// --large adds 400,000 files per side (making the trees takes a few minutes). --flat puts every
// file of a side into one folder instead of five levels, which shows the cost of very wide
// folders. The trees are made in a temporary folder below $TMPDIR and removed at the end.
#include "Common/files/LocalFileSystem.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/FolderCompareHost.h"
#include "zandrel/model/FolderCompareModel.h"
#include "zandrel/model/TreeItem.h"

#include "bench/BenchSupport.h"
#include "bench/BenchTwoCores.h"
#include "platform/FileStartRead.h"
#include "platform/PathEncoding.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr int kColdRuns = 2;
constexpr time_t kBaseTime = 1700000000;
constexpr quint32 kFilterAnyDifferent = FILTER_ALL_EXTENSIONS | FILTER_ANY_DIFFERENT;

using Clock = std::chrono::steady_clock;

// Bytes the heap hands out, blocks of their own mapping (big tables) included, and the blocks
// the tree's records are kept in.
size_t heapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd + TreeItemRecordBytesHeld();
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double processorSeconds(const struct rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// User and system time of this process so far, every thread's (ended ones too).
double ownProcessorSeconds()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return processorSeconds(usage);
}

// Page faults of this process so far (first touches of memory: on a virtual machine each costs
// about as much as a few system calls).
long ownPageFaults()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

/// The best wall time and the best processor time of some runs.
struct Cost {
    double wall = 1e9;
    double cpu = 1e9;
    void add(double wallSeconds, double cpuSeconds)
    {
        wall = std::min(wall, wallSeconds);
        cpu = std::min(cpu, cpuSeconds);
    }
    bool measured() const { return wall < 1e9; }
};

// Writes what the page cache holds back and drops it, with the folder and inode caches: the next
// run reads from the disk. False when the kernel refuses (not root).
bool dropCaches()
{
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool dropped = ::write(fd, "3", 1) == 1;
    ::close(fd);
    return dropped;
}

class BenchHost : public CFolderCompareHost {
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

bool writeBytes(const QByteArray& path, const char* bytes, size_t size, time_t mtime)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::write(fd, bytes, size) == ssize_t(size);
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ok = ::futimens(fd, times) == 0 && ok;
    ::close(fd);
    return ok;
}

bool writeFile(const QByteArray& path, qint64 size, time_t mtime)
{
    char buffer[256];
    for (qint64 i = 0; i < size && i < qint64(sizeof buffer); ++i)
        buffer[i] = static_cast<char>('a' + i % 26);
    return writeBytes(path, buffer, static_cast<size_t>(size), mtime);
}

// File i lives at d<i/10000 %10>/d<..>/d<..>/d<i/10 %10>/file<i>.dat: five levels, ten folders per
// folder, ten files per leaf folder (flat: all in the root). One pair in ten differs (half by
// size, half by time), one in fifty is only on the left and one in fifty only on the right.
bool buildTrees(const QString& leftRoot, const QString& rightRoot, int files, bool flat)
{
    for (int i = 0; i < files; ++i) {
        const QString folder = flat ? QString()
                                    : QStringLiteral("/d%1/d%2/d%3/d%4").arg(i / 10000 % 10).arg(i / 1000 % 10).arg(i / 100 % 10).arg(i / 10 % 10);
        const QString name = QStringLiteral("/file%1.dat").arg(i);
        const bool onLeft = i % 50 != 17;
        const bool onRight = i % 50 != 7;
        const qint64 size = 20 + i % 100;
        for (int side = 0; side < 2; ++side) {
            if ((side == 0 && !onLeft) || (side == 1 && !onRight))
                continue;
            const QString root = side == 0 ? leftRoot : rightRoot;
            if ((i % 10 == 0 || (flat && i < 2)) && !QDir().mkpath(root + folder))
                return false;
            const bool differs = side == 1 && i % 10 == 3;
            const qint64 fileSize = differs && i % 20 == 3 ? size + 1 : size;
            const time_t mtime = differs && i % 20 == 13 ? kBaseTime + 120 : kBaseTime;
            if (!writeFile(plat::encodePath(root + folder + name), fileSize, mtime))
                return false;
        }
    }
    return true;
}

// The trees of small files met outside the bench's own: files per side of 100 to 2,100 bytes
// in folders on three levels, 36 x 10 x 28 below the root for 100,000 files (10,477 folders a
// side, the root counted, as find counts them; other counts scale the top level), about ten
// files a folder at the bottom. Of the names, one in 51 is a file only on the left and one in 51
// only on the right; of the pairs, three in 49 differ in one byte at an equal size and time
// (only the content tells them apart: 6,000 of 98,000 pairs), the others are equal.
bool buildSmallFileTrees(const QString& leftRoot, const QString& rightRoot, int files)
{
    const int top = std::max(1, int(std::lround(36.0 * files / 100000)));
    const int leaves = top * 10 * 28;
    const int names = files + files / 50;   // pairs, left only and right only
    for (int leaf = 0; leaf < leaves; ++leaf) {
        for (const QString& root : {leftRoot, rightRoot}) {
            if (!QDir().mkpath(root + QStringLiteral("/t%1/m%2/f%3").arg(leaf / 280).arg(leaf / 28 % 10).arg(leaf % 28)))
                return false;
        }
    }
    std::vector<char> bytes;
    int pair = 0;
    for (int k = 0; k < names; ++k) {
        const int leaf = int(qint64(k) * leaves / names);
        const QString path = QStringLiteral("/t%1/m%2/f%3/s%4.bin").arg(leaf / 280).arg(leaf / 28 % 10).arg(leaf % 28).arg(k);
        const bool leftOnly = k % 51 == 17;
        const bool rightOnly = k % 51 == 34;
        const bool differs = !leftOnly && !rightOnly && pair++ % 49 % 16 == 5;   // 5, 21, 37 of 49
        bench::Numbers numbers(0x5eed0000ull + std::uint64_t(k));
        const size_t size = 100 + size_t(numbers.below(2001));
        bytes.resize(size);
        for (char& byte : bytes)
            byte = static_cast<char>(numbers.next());
        const size_t changed = size_t(numbers.below(int(size)));
        for (int side = 0; side < 2; ++side) {
            if ((side == 0 && rightOnly) || (side == 1 && leftOnly))
                continue;
            if (side == 1 && differs)
                bytes[changed] = static_cast<char>(bytes[changed] ^ 0x5a);
            const QString root = side == 0 ? leftRoot : rightRoot;
            if (!writeBytes(plat::encodePath(root + path), bytes.data(), size, kBaseTime))
                return false;
        }
    }
    return true;
}

struct ChildResult {
    double seconds = 0;
    double cpu = 0;       // user + system of the child
    int exitCode = -1;
    long peakKb = 0;
    std::string output;   // what the child wrote, when kept
};

// Runs a program with its output thrown away (or kept), timing it from start to end.
ChildResult runChild(const std::vector<std::string>& args, bool keepOutput = false)
{
    ChildResult result;
    int pipeFds[2] = {-1, -1};
    if (keepOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(keepOutput ? pipeFds[1] : devNull, STDOUT_FILENO);
        ::dup2(devNull, STDIN_FILENO);
        if (keepOutput)
            ::dup2(devNull, STDERR_FILENO);   // the offscreen platform's notes
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (keepOutput) {
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            result.output.append(buffer, static_cast<size_t>(got));
        ::close(pipeFds[0]);
    }
    int status = 0;
    struct rusage usage {};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        result.seconds = seconds(Clock::now() - start);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.peakKb = usage.ru_maxrss;
        result.cpu = processorSeconds(usage);
    }
    return result;
}

// One run of a program whose exit code must be in okCodeMask (bit n: code n), added to cost.
bool runOnce(const std::vector<std::string>& args, int okCodeMask, Cost& cost)
{
    const ChildResult result = runChild(args);
    if (result.exitCode < 0 || result.exitCode > 7 || !((1 << result.exitCode) & okCodeMask)) {
        std::fprintf(stderr, "%s ended with %d\n", args.front().c_str(), result.exitCode);
        return false;
    }
    cost.add(result.seconds, result.cpu);
    return true;
}

// The best of kRuns; nothing measured when a run fails.
Cost bestOf(const std::vector<std::string>& args, int okCodeMask)
{
    Cost best;
    for (int run = 0; run < kRuns; ++run) {
        if (!runOnce(args, okCodeMask, best))
            return {};
    }
    return best;
}

struct ModelSettings {
    int crcMode = 2;
    int compareTimestamp = 0;
    quint32 filterFlags = 0;
    int workers = 0;   // 0: the model's own choice
    bool lookBeforeOpen = false;   // every checksum opens as OpenForRead does (LookFirstDisk)
    bool byPath = false;           // every checksum opens its file by the full path (ByPathDisk)
    qint64 lookAhead = 0;          // entries listed ahead of the merge (0: the model's own choice)
};

// The local disk with the status call before every open that the checksum pass makes, also for
// files the listing saw as regular: the pass as it was before it opened listed files at once, so
// that one run shows what the call costs.
class LookFirstDisk final : public LocalFileSystem {
public:
    std::unique_ptr<OpenedFile> OpenListedFile(const QString& path, bool listedRegular, int& error) override
    {
        Q_UNUSED(listedRegular);
        return OpenForRead(path, error);
    }
    std::unique_ptr<OpenedFolder> OpenFolderForFiles(const QString& folder) override
    {
        return FileSystem::OpenFolderForFiles(folder);
    }
};

// The local disk opening every checksummed file by its full path, the kernel walking every
// folder of the path again for each file: the pass as it was before it opened the files of a
// folder inside the folder held open.
class ByPathDisk final : public LocalFileSystem {
public:
    std::unique_ptr<OpenedFolder> OpenFolderForFiles(const QString& folder) override
    {
        return FileSystem::OpenFolderForFiles(folder);
    }
};

struct LoadResult {
    double seconds = 1e9;
    double cpu = 1e9;    // best processor time of the runs (not necessarily the fastest one's)
    size_t records = 0;
    size_t heapBytes = 0;
    long pageFaults = 0;   // of the fastest run
    int different = 0, leftOnly = 0, rightOnly = 0, same = 0;
};

// Keeps in best the fastest of the runs and the least processor time of any of them.
void keepBest(LoadResult& best, const LoadResult& result)
{
    const double bestCpu = std::min(best.cpu, result.cpu);
    if (result.seconds < best.seconds)
        best = result;
    best.cpu = bestCpu;
}

LoadResult timeLoad(const QString& leftRoot, const QString& rightRoot, const ModelSettings& settings, int runs = kRuns,
                    bool cold = false)
{
    LoadResult best;
    for (int run = 0; run < runs; ++run) {
        if (cold)
            dropCaches();
        DisplayFilter filter;
        filter.m_nFilterFlags = settings.filterFlags;
        filter.m_bFilterOn = IsFilterOnFlags(settings.filterFlags);
        filter.m_bExpandAll = true;
        BenchHost host;
        RootFolders roots;
        roots.m_strFiles[0] = leftRoot;
        roots.m_strFiles[1] = rightRoot;
        roots.m_nNextFile = 2;
        LoadResult result;
        ::malloc_trim(0);
        const size_t heapBefore = heapInUse();
        {
            CFolderCompareModel model(host, filter);
            LookFirstDisk lookFirst;
            ByPathDisk byPath;
            if (settings.lookBeforeOpen) {
                model.SetFileSystem(0, &lookFirst);
                model.SetFileSystem(1, &lookFirst);
            } else if (settings.byPath) {
                model.SetFileSystem(0, &byPath);
                model.SetFileSystem(1, &byPath);
            }
            model.SetRootFolders(&roots);
            model.m_nShowVersion = 0;
            model.m_nCompareTimestamp = settings.compareTimestamp;
            model.m_nShowSize = 1;
            model.m_nCrcMode = settings.crcMode;
            model.m_bReadWholeTree = true;
            if (settings.workers > 0)
                model.SetWorkerCount(settings.workers);
            if (settings.lookAhead > 0)
                model.SetLookAheadEntries(settings.lookAhead);
            const double cpuBefore = ownProcessorSeconds();
            const long faultsBefore = ownPageFaults();
            const auto start = Clock::now();
            const bool loaded = model.LoadAndFillList(leftRoot, rightRoot, false);
            result.seconds = seconds(Clock::now() - start);
            result.cpu = ownProcessorSeconds() - cpuBefore;
            result.pageFaults = ownPageFaults() - faultsBefore;
            if (!loaded)
                std::fprintf(stderr, "load failed\n");
            result.heapBytes = heapInUse() - heapBefore;
            result.records = host.rows.size();
            for (const struct_TreeItem* item : host.rows) {
                if (item->nType != TREEITEM_FILE)
                    continue;
                switch (item->nStatus) {
                case STATUS_FILE_SAME: ++result.same; break;
                case STATUS_FILE_DIFF: ++result.different; break;
                case STATUS_FILE_LEFT: ++result.leftOnly; break;
                case STATUS_FILE_RIGHT: ++result.rightOnly; break;
                default: break;
                }
            }
        }
        keepBest(best, result);
    }
    return best;
}

// diff -rq and the model's default settings on the worker pool and on one thread, the three
// loads the goals compare, taking turns kRuns times so that all three meet the machine in the
// same state, as the expand-alls and the cold runs do: the best of each. Nothing is measured
// for diff once a run of it fails.
struct GoalLoads {
    Cost diff;
    LoadResult pool, serial;
};

GoalLoads timeGoalLoads(const std::string& l, const std::string& r, const QString& leftRoot, const QString& rightRoot)
{
    GoalLoads loads;
    bool diffRuns = true;
    for (int run = 0; run < kRuns; ++run) {
        if (diffRuns && !runOnce({"diff", "-rq", l, r}, 3, loads.diff)) {
            loads.diff = {};
            diffRuns = false;
        }
        keepBest(loads.pool, timeLoad(leftRoot, rightRoot, {2, 0, 0, 0}, 1));
        keepBest(loads.serial, timeLoad(leftRoot, rightRoot, {2, 0, 0, 1}, 1));
    }
    return loads;
}

// ---- The program in a child process ---------------------------------------------------------

struct ProgramResult {
    double seconds = -1;
    double cpu = 1e9;   // the whole child process's, best of the runs
    int rows = -1;
    long peakKb = 0;
};

// bench_program_run (beside this program) on two folders: the program's own start until it is
// idle, with everything it writes below sandbox.
ProgramResult timeProgram(const QString& sandbox, const QString& left, const QString& right, int runs = kRuns)
{
    ProgramResult best;
    for (int run = 0; run < runs; ++run) {
        const ChildResult child = runChild({ZANDREL_PROGRAM_RUN, plat::encodePath(sandbox).toStdString(),
                                            plat::encodePath(left).toStdString(), plat::encodePath(right).toStdString()},
                                           true);
        double taken = -1;
        int rows = -1;
        long peakKb = 0;
        if (child.exitCode != 0 || std::sscanf(child.output.c_str(), "%lf %d %ld", &taken, &rows, &peakKb) != 3) {
            std::fprintf(stderr, "the program run failed (%d)\n", child.exitCode);
            return {};
        }
        if (best.seconds < 0 || taken < best.seconds)
            best = {taken, best.cpu, rows, best.peakKb};
        best.peakKb = std::max(best.peakKb, peakKb);
        best.cpu = std::min(best.cpu, child.cpu);
    }
    return best;
}

// The model's expand-all with differences shown and the program's own, taking turns
// kExpandRuns times so that both meet the machine in the same state: the best of each, the
// program's largest peak, and the ratio of the two sides' medians (the best of a few runs of a
// half-second load swings by several per cent from one set of runs to the next).
constexpr int kExpandRuns = 7;

void timeExpandAll(const QString& sandbox, const QString& leftRoot, const QString& rightRoot, LoadResult& expandAll,
                   ProgramResult& program, double& medianRatio)
{
    expandAll = LoadResult();
    program = ProgramResult();
    std::vector<double> modelTimes;
    std::vector<double> programTimes;
    for (int run = 0; run < kExpandRuns; ++run) {
        const LoadResult model = timeLoad(leftRoot, rightRoot, {2, 0, kFilterAnyDifferent, 0}, 1);
        keepBest(expandAll, model);
        modelTimes.push_back(model.seconds);
        const ProgramResult once = timeProgram(sandbox, leftRoot, rightRoot, 1);
        if (program.seconds < 0 || (once.seconds >= 0 && once.seconds < program.seconds))
            program = {once.seconds, program.cpu, once.rows, program.peakKb};
        program.peakKb = std::max(program.peakKb, once.peakKb);
        program.cpu = std::min(program.cpu, once.cpu);
        if (once.seconds >= 0)
            programTimes.push_back(once.seconds);
    }
    medianRatio = bench::Median(programTimes) / bench::Median(modelTimes);
}

void printRow(const char* what, double secondsTaken, double cpu, double floor, const char* note = "")
{
    std::printf("  %-44s %8.3f s %6.2f  cpu %7.3f s %s\n", what, secondsTaken, secondsTaken / floor, cpu, note);
}

void printRow(const char* what, const Cost& cost, double floor, const char* note = "")
{
    printRow(what, cost.wall, cost.cpu, floor, note);
}

// The cold-cache part: diff -rq and the model's default settings, each run after a drop of the
// page cache, taking turns.
void coldCache(const std::string& l, const std::string& r, const QString& leftRoot, const QString& rightRoot)
{
    Cost diff;
    LoadResult model;
    for (int run = 0; run < kColdRuns; ++run) {
        if (!dropCaches()) {
            std::printf("  cold cache: skipped (the page cache cannot be dropped: /proc/sys/vm/drop_caches needs root)\n");
            return;
        }
        if (!runOnce({"diff", "-rq", l, r}, 3, diff))
            return;
        const LoadResult once = timeLoad(leftRoot, rightRoot, {2, 0, 0, 0}, 1, true);
        model.seconds = std::min(model.seconds, once.seconds);
        model.cpu = std::min(model.cpu, once.cpu);
    }
    std::printf("  cold cache (dropped before each run, best of %d):\n", kColdRuns);
    printRow("diff -rq, cold", diff, diff.wall);
    char note[64];
    std::snprintf(note, sizeof note, "(%.2f x diff -rq, cold)", model.seconds / diff.wall);
    printRow("model, default settings, cold", model.seconds, model.cpu, diff.wall, note);
}

enum class Shape { Own, Small };

// The figures the goals are held to, again: diff -rq, the model's default settings on the pool
// and on one thread, and the expand-all of the model and of the program, side by side.
void headlineFigures(const std::string& l, const std::string& r, const QString& leftRoot, const QString& rightRoot,
                     const QString& sandbox)
{
    const GoalLoads goals = timeGoalLoads(l, r, leftRoot, rightRoot);
    const Cost& diff = goals.diff;
    printRow("diff -rq (reads every byte of every pair)", diff, diff.wall);
    char note[128];
    const LoadResult& byDefault = goals.pool;
    std::snprintf(note, sizeof note, "(%.2f x diff -rq's processor time)", byDefault.cpu / diff.cpu);
    printRow("model, default settings", byDefault.seconds, byDefault.cpu, diff.wall, note);
    const LoadResult& serial = goals.serial;
    std::snprintf(note, sizeof note, "(%.2f x diff -rq)", serial.seconds / diff.wall);
    printRow("model, default settings, one thread", serial.seconds, serial.cpu, diff.wall, note);
    LoadResult expandAll;
    ProgramResult program;
    double medianRatio = -1;
    timeExpandAll(sandbox, leftRoot, rightRoot, expandAll, program, medianRatio);
    printRow("model, expand-all, differences shown", expandAll.seconds, expandAll.cpu, diff.wall);
    std::snprintf(note, sizeof note, "(%.2f x the model's, medians %.2f x; cpu of the whole process)",
                  program.seconds / expandAll.seconds, medianRatio);
    printRow("Zandrel, expand-all, differences shown", program.seconds, program.cpu, diff.wall, note);
    std::printf("  one thread against diff -rq: %.2f x its wall time; the worker pool: %.2f x its processor time; "
                "the program's expand-all: %.2f x the model's, medians %.2f x (load average %.1f)\n",
                serial.seconds / diff.wall, byDefault.cpu / diff.cpu, program.seconds / expandAll.seconds, medianRatio,
                bench::LoadAverage());
}

// Builds one shape of trees of files per side below base, prints every figure on them, and the
// goals' figures again on two cores; false when the trees cannot be made.
bool measureShape(const QString& base, const QString& sandbox, int files, Shape shape, bool flat)
{
    const QString folder = base + QStringLiteral("/%1-%2").arg(files).arg(shape == Shape::Own ? "own" : "small");
    const QString leftRoot = folder + QStringLiteral("/L");
    const QString rightRoot = folder + QStringLiteral("/R");
    if (shape == Shape::Own)
        std::printf("\n%d files per side of 20 to 119 bytes, %s (10 %% differing, 2 %% one-sided)\n", files,
                    flat ? "flat (one folder per side)" : "five levels, ten entries per folder");
    else
        std::printf("\n%d files per side of 100 to 2,100 bytes in three levels of folders, about ten files a folder "
                    "(6 %% of the pairs differing in content at an equal size, 2 %% one-sided)\n",
                    files);
    std::printf("  load average %.1f\n", bench::LoadAverage());
    std::fflush(stdout);
    if (!(shape == Shape::Own ? buildTrees(leftRoot, rightRoot, files, flat)
                              : buildSmallFileTrees(leftRoot, rightRoot, files))) {
        std::fprintf(stderr, "could not build the trees\n");
        return false;
    }
    const std::string l = plat::encodePath(leftRoot).toStdString();
    const std::string r = plat::encodePath(rightRoot).toStdString();
    const std::vector<std::string> find = {"find", l, r, "-printf", "%s %T@\n"};
    runChild(find);   // warms the cache

    const Cost floorCost = bestOf(find, 1);
    const double floor = floorCost.wall;
    printRow("find (both trees)", floorCost, floor);
    const Cost rsync = bestOf({"rsync", "-rn", "-i", "--delete", l + "/", r + "/"}, 1);
    if (rsync.measured())
        printRow("rsync -rn -i --delete", rsync, floor);
    else
        std::printf("  rsync -rn -i --delete: not run (tools/setup.sh: zandrel_install_bench_packages)\n");
    const GoalLoads goals = timeGoalLoads(l, r, leftRoot, rightRoot);
    const Cost& diff = goals.diff;
    printRow("diff -rq (reads every byte of every pair)", diff, floor);

    char note[128];
    const LoadResult bySize = timeLoad(leftRoot, rightRoot, {0, 1, 0, 0});
    note[0] = 0;
    if (rsync.measured())
        std::snprintf(note, sizeof note, "(%.2f x rsync)", bySize.seconds / rsync.wall);
    printRow("model, compare by size and time", bySize.seconds, bySize.cpu, floor, note);
    const LoadResult& byDefault = goals.pool;
    std::snprintf(note, sizeof note, "(%.2f x diff -rq)", byDefault.seconds / diff.wall);
    printRow("model, default settings", byDefault.seconds, byDefault.cpu, floor, note);
    const LoadResult& serial = goals.serial;
    std::snprintf(note, sizeof note, "(%.2f x diff -rq)", serial.seconds / diff.wall);
    printRow("model, default settings, one thread", serial.seconds, serial.cpu, floor, note);
    const LoadResult byPath = timeLoad(leftRoot, rightRoot, {2, 0, 0, 1, false, true});
    std::snprintf(note, sizeof note, "(%.2f x diff -rq)", byPath.seconds / diff.wall);
    printRow("  the same, each file opened by its full path", byPath.seconds, byPath.cpu, floor, note);
    const LoadResult byPathPool = timeLoad(leftRoot, rightRoot, {2, 0, 0, 0, false, true});
    std::snprintf(note, sizeof note, "(%.2f x diff -rq)", byPathPool.seconds / diff.wall);
    printRow("  worker pool, each file opened by its full path", byPathPool.seconds, byPathPool.cpu, floor, note);
    const LoadResult lookFirst = timeLoad(leftRoot, rightRoot, {2, 0, 0, 1, true});
    std::snprintf(note, sizeof note, "(%.2f x diff -rq)", lookFirst.seconds / diff.wall);
    printRow("  the same, a status call before each open", lookFirst.seconds, lookFirst.cpu, floor, note);
    const LoadResult lookFirstPool = timeLoad(leftRoot, rightRoot, {2, 0, 0, 0, true});
    std::snprintf(note, sizeof note, "(%.2f x diff -rq)", lookFirstPool.seconds / diff.wall);
    printRow("  worker pool, a status call before each open", lookFirstPool.seconds, lookFirstPool.cpu, floor,
             note);
    LoadResult expandAll;
    ProgramResult program;
    double medianRatio = -1;
    timeExpandAll(sandbox, leftRoot, rightRoot, expandAll, program, medianRatio);
    printRow("model, expand-all, differences shown", expandAll.seconds, expandAll.cpu, floor);
    std::snprintf(note, sizeof note, "(%.2f x the model's, medians %.2f x; cpu of the whole process)",
                  program.seconds / expandAll.seconds, medianRatio);
    printRow("Zandrel, expand-all, differences shown", program.seconds, program.cpu, floor, note);
    std::printf("  one thread against diff -rq: %.2f x its wall time; the worker pool: %.2f x its processor time\n",
                serial.seconds / diff.wall, byDefault.cpu / diff.cpu);
    std::printf("  page faults of a load at the default settings: %ld on one thread, %ld on the worker pool\n",
                serial.pageFaults, byDefault.pageFaults);
    coldCache(l, r, leftRoot, rightRoot);

    const QString emptyRoot = base + QStringLiteral("/empty");
    QDir().mkpath(emptyRoot + QStringLiteral("/L"));
    QDir().mkpath(emptyRoot + QStringLiteral("/R"));
    const ProgramResult idle = timeProgram(sandbox, emptyRoot + QStringLiteral("/L"), emptyRoot + QStringLiteral("/R"));
    const double records = double(bySize.records);
    std::printf("  records %zu (rows shown by the program: %d); statuses: %d identical, %d different, %d left only, "
                "%d right only\n",
                bySize.records, program.rows, byDefault.same, byDefault.different, byDefault.leftOnly,
                byDefault.rightOnly);
    std::printf("  memory: model %.0f B a record (%.0f B with the checksums of the default settings kept); Zandrel "
                "peak %.0f MB, %.0f B a record over its %.0f MB at rest\n",
                double(bySize.heapBytes) / records, double(byDefault.heapBytes) / records, program.peakKb / 1024.0,
                double(program.peakKb - idle.peakKb) * 1024.0 / records, idle.peakKb / 1024.0);

    cpu_set_t before;
    if (bench::HoldToTwoCores(before)) {
        std::printf("  on two cores (as under taskset -c %s; the worker pool takes as many threads), load average "
                    "%.1f:\n",
                    bench::CoreList(bench::AllowedCoreSet()).c_str(), bench::LoadAverage());
        std::fflush(stdout);
        headlineFigures(l, r, leftRoot, rightRoot, sandbox);
        bench::LetGoOfTwoCores(before);
    }
    std::fflush(stdout);
    QDir(folder).removeRecursively();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], "--model") == 0) {
        ModelSettings settings{2, 0, kFilterAnyDifferent, 0};
        bool cold = false;
        int arg = 2;
        for (; arg < argc - 2; ++arg) {
            if (std::strcmp(argv[arg], "--workers") == 0 && arg + 1 < argc - 2)
                settings.workers = std::atoi(argv[++arg]);
            else if (std::strcmp(argv[arg], "--cold") == 0)
                cold = true;
            else if (std::strcmp(argv[arg], "--look-first") == 0)
                settings.lookBeforeOpen = true;
            else if (std::strcmp(argv[arg], "--by-path") == 0)
                settings.byPath = true;
            else if (std::strcmp(argv[arg], "--look-ahead") == 0 && arg + 1 < argc - 2)
                settings.lookAhead = std::atoll(argv[++arg]);
            else if (std::strcmp(argv[arg], "--default") == 0)
                settings.filterFlags = 0;
            else if (std::strcmp(argv[arg], "--no-ring") == 0)
                plat::setFileStartRingsEnabled(false);
            else
                break;
        }
        if (arg != argc - 2) {
            std::fprintf(stderr, "bench_folder_load --model [--workers N] [--look-ahead N] [--cold] [--look-first] [--by-path] [--default] [--no-ring] LEFT RIGHT\n");
            return 2;
        }
        const LoadResult model = timeLoad(plat::decodePath(argv[arg]), plat::decodePath(argv[arg + 1]), settings, 1, cold);
        std::printf("%.6f s, cpu %.6f s, %zu records\n", model.seconds, model.cpu, model.records);
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "--make") == 0) {
        const long files = std::strtol(argv[3], nullptr, 10);
        const QString folder = plat::decodePath(argv[4]);
        const bool small = std::strcmp(argv[2], "small") == 0;
        if ((!small && std::strcmp(argv[2], "own") != 0) || files <= 0) {
            std::fprintf(stderr, "bench_folder_load --make own|small FILES FOLDER\n");
            return 2;
        }
        const bool made = small ? buildSmallFileTrees(folder + QStringLiteral("/L"), folder + QStringLiteral("/R"), int(files))
                                : buildTrees(folder + QStringLiteral("/L"), folder + QStringLiteral("/R"), int(files), false);
        return made ? 0 : 1;
    }
    std::vector<int> sizes;
    bool flat = false;
    bool large = false;
    std::vector<Shape> shapes = {Shape::Own, Shape::Small};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--flat") == 0)
            flat = true;
        else if (std::strcmp(argv[i], "--large") == 0)
            large = true;
        else if (std::strcmp(argv[i], "--own") == 0)
            shapes = {Shape::Own};
        else if (std::strcmp(argv[i], "--small-files") == 0)
            shapes = {Shape::Small};
        else {
            char* end = nullptr;
            const long files = std::strtol(argv[i], &end, 10);
            if (end == argv[i] || *end != '\0' || files <= 0) {
                std::fprintf(stderr, "bench_folder_load [--own | --small-files] [--flat] [--large] [FILES...]\n"
                                     "bench_folder_load --model [--workers N] [--look-ahead N] [--cold] [--look-first] [--by-path] [--default] [--no-ring] LEFT RIGHT\n"
                                     "bench_folder_load --make own|small FILES FOLDER\n");
                return 2;
            }
            sizes.push_back(int(files));
        }
    }
    if (sizes.empty())
        sizes = {100000};
    if (large)
        sizes.push_back(400000);
    if (flat)
        shapes = {Shape::Own};

    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/zandrel-bench-XXXXXX"));
    if (!base.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString sandbox = base.path() + QStringLiteral("/home");

    std::printf("%ld cores\n", ::sysconf(_SC_NPROCESSORS_ONLN));
    for (int files : sizes) {
        for (Shape shape : shapes) {
            if (!measureShape(base.path(), sandbox, files, shape, flat))
                return 1;
        }
    }
    return 0;
}
