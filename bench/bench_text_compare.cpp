// bench_text_compare: how long the text compare engine takes on pairs of large text files, and
// how much memory it needs, against GNU diff and git diff --no-index on the same pair.
//
//   bench_text_compare [--runs N] [LEFT RIGHT]
//
// Without files it writes its own pairs (the same bytes on every run) into a temporary folder
// below $TMPDIR: source-like text of 1,000,000 lines with 1 % and with 50 % of the lines
// changed, 100,000 new lines inserted into the middle of a 100,000-line file and of a
// 1,000,000-line file, text in which
// most lines are blank or closing braces, and four smaller shapes that make the search's two
// heuristics cut in. Given two files it measures that pair alone.
//
// git, and the profilers used to find where the engine spends its time, come with
// `zandrel_install_bench_packages` of tools/setup.sh. Configure a Release build folder
// (-DCMAKE_BUILD_TYPE=Release) for figures worth comparing.
//
// Every program runs as a child process with its output thrown away: the engine is
// bench_text_engine beside this program, the engine's core without Qt, which runs one compare
// as the text compare document does (difference blocks made) and reports the time of
// CompareFiles alone too. Each time is the
// best of N runs (default 5) after one run that warms the file cache, the three programs
// taking turns in each round; the memory is the largest peak resident size of the child over
// the runs. Beside the wall times stand the processor times (user and system, of the child
// from wait4, of CompareFiles from the process's clock), which a machine busy with other
// work disturbs far less; the ratios are given for both. Before the pairs it prints what the
// engine's process and diff take on two empty files: the floor under the small pairs' ratios,
// and beside it that of this program started with --engine, the same compare through the
// engine's Qt front end (CDiffDriver), whose process loads Qt Core as the text compare program
// does.
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "bench/BenchSupport.h"
#include "bench/BenchTwoCores.h"
#include "platform/PathEncoding.h"
#include "tabrith/engine/DiffDriver.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using bench::Numbers;

// ---- the engine side: one compare in this process ------------------------------------------

int runEngineOnce(const char* left, const char* right)
{
    CDiffDriver driver;
    CDiffRangeList list;
    timespec cpuStart {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
    list.Reset();
    driver.SetPaths(plat::decodePath(left), plat::decodePath(right), true);
    driver.SetDiffList(&list);
    driver.SetCreateDiffList(true);
    const auto start = std::chrono::steady_clock::now();
    const int ok = driver.CompareFiles();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timespec cpuEnd {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
    const double cpuSeconds = double(cpuEnd.tv_sec - cpuStart.tv_sec) + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9;
    if (!ok) {
        std::fprintf(stderr, "engine: %s\n", qPrintable(driver.GetLastFailureText()));
        return 2;
    }
    std::printf("%.6f %.6f %d\n", seconds, cpuSeconds, list.GetSize());
    return 0;
}

// ---- pairs of files ----------------------------------------------------------------------


/// Lines of program text: mostly unique statements at a few indentations, with some blank
/// lines and braces, about 30 bytes a line.
class SourceLines {
public:
    explicit SourceLines(std::uint64_t seed, int repeatedPercent) : m_n(seed), m_repeated(repeatedPercent) {}

    QByteArray next()
    {
        static const char* const words[] = {"count", "index", "buffer", "length", "result", "offset", "value",
                                            "name",  "total", "item",   "node",   "entry",  "limit",  "state"};
        static const char* const repeated[] = {"", "}", "    }", "{", "        }", "    return 0;", "        break;", ""};
        if (m_n.below(100) < m_repeated)
            return QByteArray(repeated[m_n.below(8)]) + '\n';
        QByteArray line(size_t(4 * (1 + m_n.below(3))), ' ');
        const char* a = words[m_n.below(14)];
        const char* b = words[m_n.below(14)];
        const int x = m_n.below(100000);
        const int y = m_n.below(1000);
        switch (m_n.below(6)) {
        case 0: line += "int " + QByteArray(a) + '_' + QByteArray::number(x) + " = " + b + "(" + QByteArray::number(y) + ");"; break;
        case 1: line += "if (" + QByteArray(a) + '_' + QByteArray::number(x) + " > " + QByteArray::number(y) + ") {"; break;
        case 2: line += "return " + QByteArray(a) + "_" + QByteArray::number(x) + ";"; break;
        case 3: line += "// " + QByteArray(a) + " of the " + b + " " + QByteArray::number(x); break;
        case 4: line += QByteArray(a) + ".push_back(" + b + '_' + QByteArray::number(x) + ");"; break;
        default: line += QByteArray(a) + "_" + QByteArray::number(x) + " += " + QByteArray::number(y) + ";"; break;
        }
        return line + '\n';
    }

private:
    Numbers m_n;
    int m_repeated;
};

struct Pair {
    QByteArray left, right;
};

/// lines lines of text; in the right file each line is changed with the given chance, a third
/// each replaced, deleted, or preceded by a new line.
Pair editedPair(int lines, double changedPercent, int repeatedPercent, std::uint64_t seed)
{
    SourceLines text(seed, repeatedPercent);
    SourceLines fresh(seed + 1, repeatedPercent);
    Numbers n(seed + 2);
    Pair p;
    p.left.reserve(lines * 32);
    p.right.reserve(lines * 32);
    for (int i = 0; i < lines; ++i) {
        const QByteArray line = text.next();
        p.left += line;
        if (!n.percent(changedPercent)) {
            p.right += line;
            continue;
        }
        switch (n.below(3)) {
        case 0: p.right += fresh.next(); break;
        case 1: break;
        default: p.right += fresh.next() + line; break;
        }
    }
    return p;
}

Pair insertionPair(int lines, int inserted, std::uint64_t seed)
{
    SourceLines text(seed, 10);
    SourceLines fresh(seed + 1, 10);
    Pair p;
    for (int i = 0; i < lines; ++i) {
        if (i == lines / 2) {
            for (int k = 0; k < inserted; ++k)
                p.right += fresh.next();
        }
        const QByteArray line = text.next();
        p.left += line;
        p.right += line;
    }
    return p;
}

/// Few distinct lines in scattered changes: nothing is set aside and the search runs into its
/// cost limit.
Pair fewClassesPair(int lines, std::uint64_t seed)
{
    Numbers n(seed);
    Pair p;
    for (int i = 0; i < lines; ++i) {
        p.left += "c" + QByteArray::number(n.below(30)) + '\n';
        p.right += "c" + QByteArray::number(n.below(30)) + '\n';
    }
    return p;
}

/// Blocks of unique lines in another order: long runs of equal lines far from the diagonal.
Pair movedBlocksPair(int blocks, int blockLines, std::uint64_t seed)
{
    Numbers n(seed);
    std::vector<int> order(size_t(blocks), 0);
    for (int k = 0; k < blocks; ++k)
        order[size_t(k)] = k;
    for (int k = blocks - 1; k > 0; --k)
        std::swap(order[size_t(k)], order[size_t(n.below(k + 1))]);
    auto block = [&](int k) {
        QByteArray out;
        for (int i = 0; i < blockLines; ++i)
            out += "b" + QByteArray::number(k) + "_" + QByteArray::number(i) + '\n';
        return out;
    };
    Pair p;
    for (int k = 0; k < blocks; ++k) {
        p.left += block(k);
        p.right += block(order[size_t(k)]);
    }
    return p;
}

/// A repetitive file with lines swapped far apart: the changes survive the discard pass and
/// long equal stretches lie between them, so the speed heuristic cuts the search.
Pair swappedLinesPair(int lines, int swaps, std::uint64_t seed)
{
    Numbers n(seed);
    std::vector<QByteArray> left;
    for (int i = 0; i < lines; ++i)
        left.push_back("v" + QByteArray::number(i % 1000) + '\n');
    std::vector<QByteArray> right = left;
    for (int k = 0; k < swaps; ++k)
        std::swap(right[size_t(n.below(lines))], right[size_t(n.below(lines))]);
    Pair p;
    for (const QByteArray& l : left)
        p.left += l;
    for (const QByteArray& l : right)
        p.right += l;
    return p;
}

struct PairMaker {
    const char* name;
    std::function<Pair()> make;
};

const std::vector<PairMaker>& pairMakers()
{
    static const std::vector<PairMaker> makers = {
        {"1M lines, 1% changed", [] { return editedPair(1000000, 1.0, 10, 11); }},
        {"1M lines, 50% changed", [] { return editedPair(1000000, 50.0, 10, 12); }},
        {"100k inserted into 100k", [] { return insertionPair(100000, 100000, 13); }},
        {"100k inserted into 1M", [] { return insertionPair(1000000, 100000, 19); }},
        {"1M lines, 60% repeated", [] { return editedPair(1000000, 2.0, 60, 14); }},
        {"4k lines of 30 kinds", [] { return fewClassesPair(4000, 15); }},
        {"60 moved blocks", [] { return movedBlocksPair(60, 30, 16); }},
        {"20k sparse, '}' repeated", [] { return editedPair(20000, 3.0, 15, 17); }},
        {"20k with 700 swaps", [] { return swappedLinesPair(20000, 700, 18); }},
    };
    return makers;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

qint64 countLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = f.readAll();
    return all.count('\n') + (all.isEmpty() || all.endsWith('\n') ? 0 : 1);
}

// ---- children ----------------------------------------------------------------------------

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;   ///< user and system time of the child
    long maxRssKb = 0;
    std::string output;
};

/// Runs args to its end with stdout into a pipe (kept) or /dev/null, stderr passed through.
/// fork, not posix_spawn: a child that shares this process's memory until its exec would
/// report this process's peak as its own.
ChildRun runChild(const std::vector<std::string>& args, bool keepOutput)
{
    ChildRun run;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (keepOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = keepOutput ? pipeFds[1] : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0)
            ::_exit(127);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    if (keepOutput)
        ::close(pipeFds[1]);
    if (pid < 0) {
        if (keepOutput)
            ::close(pipeFds[0]);
        return run;
    }
    if (keepOutput) {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
            if (got > 0)
                run.output.append(buffer, size_t(got));
        }
        ::close(pipeFds[0]);
    }
    int status = 0;
    struct rusage usage {};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.maxRssKb = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // diff and git say 1 for "different"; anything above is a failure.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) <= 1;
    return run;
}

struct Measured {
    bool ok = false;   ///< every run ended well
    double best = 1e30;
    double bestCpu = 1e30;
    long maxRssKb = 0;
    double bestInProcess = 1e30;      // engine only
    double bestInProcessCpu = 1e30;   // engine only
    int blocks = 0;                // engine only
};

/// Adds one run to what was measured of a program; the first run only warms the cache.
void addRun(Measured& m, const std::vector<std::string>& args, bool engine, bool warmUp)
{
    const ChildRun run = runChild(args, engine);
    m.ok = m.ok && run.ok;
    if (warmUp || !m.ok)
        return;
    m.best = std::min(m.best, run.seconds);
    m.bestCpu = std::min(m.bestCpu, run.cpuSeconds);
    m.maxRssKb = std::max(m.maxRssKb, run.maxRssKb);
    if (!engine)
        return;
    double inProcess = 0;
    double inProcessCpu = 0;
    int blocks = 0;
    if (std::sscanf(run.output.c_str(), "%lf %lf %d", &inProcess, &inProcessCpu, &blocks) != 3) {
        m.ok = false;
        return;
    }
    m.bestInProcess = std::min(m.bestInProcess, inProcess);
    m.bestInProcessCpu = std::min(m.bestInProcessCpu, inProcessCpu);
    m.blocks = blocks;
}

bool haveProgram(const char* name)
{
    return runChild({"sh", "-c", std::string("command -v ") + name + " >/dev/null"}, false).ok;
}

std::string number(double value, const char* format, bool ok = true)
{
    if (!ok)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string selfPath()
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, size_t(n)) : std::string("/proc/self/exe");
}

/// The engine's process without Qt, beside this program; empty when it is missing.
std::string engineProgram()
{
    const std::string self = selfPath();
    const std::string beside = self.substr(0, self.rfind('/') + 1) + "bench_text_engine";
    return ::access(beside.c_str(), X_OK) == 0 ? beside : std::string();
}

/// The command line of the engine's process on a pair: bench_text_engine, or this program with
/// --engine when that is missing.
std::vector<std::string> engineCommand(const std::string& left, const std::string& right)
{
    static const std::string program = engineProgram();
    if (program.empty())
        return {selfPath(), "--engine", left, right};
    return {program, left, right};
}

/// One line of the table. The engine's ratios are given twice: for the whole process (which
/// pays for its own start, as diff and git pay for theirs) and for CompareFiles alone, which is
/// what the text compare program spends on a rescan.
void measurePair(const char* name, const QString& left, const QString& right, int runs, bool haveGit)
{
    const std::string l = plat::encodePath(left).toStdString();
    const std::string r = plat::encodePath(right).toStdString();

    // The programs take turns in every round, so that a machine busy with other work for a
    // while slows all of them alike.
    Measured engine, diff, git;
    engine.ok = diff.ok = true;
    git.ok = haveGit;
    for (int round = 0; round <= runs; ++round) {
        addRun(engine, engineCommand(l, r), true, round == 0);
        addRun(diff, {"diff", l, r}, false, round == 0);
        if (haveGit)
            addRun(git, {"git", "--no-pager", "diff", "--no-index", "--no-color", "--no-ext-diff", l, r}, false, round == 0);
    }

    const bool withDiff = engine.ok && diff.ok;
    const bool withGit = engine.ok && git.ok;
    auto ratio = [](double a, double b, bool ok) { return number(a / b, "%.2f", ok); };
    std::printf("%-26s %8lld %8lld %7s %7s %7s %7s %6s %6s %6s %6s  %7s %7s %7s %7s %6s %6s %6s %6s  %6s %6s %6s %7s\n", name,
                static_cast<long long>(countLines(left)), static_cast<long long>(countLines(right)),
                number(engine.best, "%.3f", engine.ok).c_str(), number(engine.bestInProcess, "%.3f", engine.ok).c_str(),
                number(diff.best, "%.3f", diff.ok).c_str(), number(git.best, "%.3f", git.ok).c_str(),
                ratio(engine.best, diff.best, withDiff).c_str(), ratio(engine.best, git.best, withGit).c_str(),
                ratio(engine.bestInProcess, diff.best, withDiff).c_str(),
                ratio(engine.bestInProcess, git.best, withGit).c_str(),
                number(engine.bestCpu, "%.3f", engine.ok).c_str(), number(engine.bestInProcessCpu, "%.3f", engine.ok).c_str(),
                number(diff.bestCpu, "%.3f", diff.ok).c_str(), number(git.bestCpu, "%.3f", git.ok).c_str(),
                ratio(engine.bestCpu, diff.bestCpu, withDiff).c_str(), ratio(engine.bestCpu, git.bestCpu, withGit).c_str(),
                ratio(engine.bestInProcessCpu, diff.bestCpu, withDiff).c_str(),
                ratio(engine.bestInProcessCpu, git.bestCpu, withGit).c_str(),
                number(double(engine.maxRssKb) / 1024.0, "%.0f", engine.ok).c_str(),
                number(double(diff.maxRssKb) / 1024.0, "%.0f", diff.ok).c_str(),
                number(double(git.maxRssKb) / 1024.0, "%.0f", git.ok).c_str(),
                number(engine.blocks, "%.0f", engine.ok).c_str());
    std::fflush(stdout);
}

void printHeader(int runs)
{
    std::printf("best of %d runs, warm cache; times in seconds; MB = peak resident size of the process\n", runs);
    std::printf("e = engine process, c = CompareFiles alone (in-proc); ratios are engine time / other time;\n"
                "first wall times, then processor times (user + system) and their ratios\n");
    std::printf("%-26s %8s %8s %7s %7s %7s %7s %6s %6s %6s %6s  %7s %7s %7s %7s %6s %6s %6s %6s  %6s %6s %6s %7s\n", "pair",
                "left", "right", "engine", "in-proc", "diff", "git", "e/diff", "e/git", "c/diff", "c/git", "cpu e", "cpu c",
                "cpu dif", "cpu git", "e/diff", "e/git", "c/diff", "c/git", "e MB", "diffMB", "gitMB", "blocks");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--engine") == 0)
        return runEngineOnce(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
        // Made in a child, so that this process stays small and its size never shows in the
        // peak of the programs it starts.
        const size_t index = size_t(std::atoi(argv[2]));
        if (index >= pairMakers().size())
            return 2;
        const Pair pair = pairMakers()[index].make();
        return writeFile(plat::decodePath(argv[3]), pair.left) && writeFile(plat::decodePath(argv[4]), pair.right) ? 0 : 2;
    }

    int runs = 5;
    std::vector<QString> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            files.push_back(plat::decodePath(argv[i]));
    }
    if (!files.empty() && files.size() != 2) {
        std::fprintf(stderr, "usage: %s [--runs N] [LEFT RIGHT]\n", argv[0]);
        return 1;
    }

    // The engine's temporary files go below the bench folder, never into the user's.
    QTemporaryDir base(QDir::tempPath() + QStringLiteral("/zandrel-bench-XXXXXX"));
    if (!base.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    ::setenv("TMPDIR", plat::encodePath(base.path()).constData(), 1);
    bench::PrintCoresHeading();
    const bool haveGit = haveProgram("git");
    if (!haveGit)
        std::printf("git not found: its columns stay empty\n");

    // What each process takes before any compare: for the engine, the libraries loaded; the
    // small pairs' ratios stand on the difference to diff's. The engine's process through Qt
    // is measured beside it: what loading Qt Core adds.
    const QString empty = base.path() + QStringLiteral("/empty.txt");
    writeFile(empty, {});
    const std::string emptyPath = plat::encodePath(empty).toStdString();
    if (engineProgram().empty())
        std::printf("bench_text_engine not found beside this program: the engine runs through Qt\n");
    Measured floor, qtFloor, diffFloor;
    floor.ok = qtFloor.ok = diffFloor.ok = true;
    for (int round = 0; round <= runs; ++round) {
        addRun(floor, engineCommand(emptyPath, emptyPath), true, round == 0);
        addRun(qtFloor, {selfPath(), "--engine", emptyPath, emptyPath}, true, round == 0);
        addRun(diffFloor, {"diff", emptyPath, emptyPath}, false, round == 0);
    }
    auto printFloor = [&](const char* what, const Measured& m) {
        if (!m.ok)
            return;
        std::printf("%-36s %.4f s, processor %.4f s, %.1f MB", what, m.best, m.bestCpu, double(m.maxRssKb) / 1024.0);
        if (diffFloor.ok && &m != &diffFloor)
            std::printf("  (%.2fx diff, processor %.2fx)", m.best / diffFloor.best, m.bestCpu / std::max(diffFloor.bestCpu, 1e-6));
        std::printf("\n");
    };
    std::printf("on two empty files (libraries loaded, nothing compared):\n");
    printFloor("  engine process:", floor);
    printFloor("  engine process through Qt (--engine):", qtFloor);
    printFloor("  diff:", diffFloor);

    printHeader(runs);
    if (files.size() == 2) {
        measurePair("given pair", files[0], files[1], runs, haveGit);
        return bench::AlsoOnTwoCores(argv, 0);
    }
    const QString left = base.path() + QStringLiteral("/left.txt");
    const QString right = base.path() + QStringLiteral("/right.txt");
    for (size_t i = 0; i < pairMakers().size(); ++i) {
        const ChildRun written = runChild({selfPath(), "--write", std::to_string(i), plat::encodePath(left).toStdString(),
                                           plat::encodePath(right).toStdString()},
                                          false);
        if (!written.ok) {
            std::fprintf(stderr, "could not write the pair\n");
            return 1;
        }
        measurePair(pairMakers()[i].name, left, right, runs, haveGit);
    }
    return bench::AlsoOnTwoCores(argv, 0);
}
