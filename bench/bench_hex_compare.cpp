// The hex compare's run count on two large files against `cmp -l` on the same pair.
//
//   build/bench/bench_hex_compare [--mib N] [--runs N] [FOLDER]
//
// Writes two files of N MiB (1024 by default) into FOLDER (default: $TMPDIR or /tmp) that differ
// in 1,000 scattered places (single bytes and short runs), and deletes them at the end. Then,
// taking turns over a warm cache, the best of --runs (default 3) of: `cmp -l LEFT RIGHT` (output
// to a file) as a child process, and opening the pair as the hex compare does (both files
// mapped) with the count of the differing runs. Prints each one's wall and processor time and the
// ratio of the compare to cmp (goal: at most 1.0). Memory: the resident size of the process
// before opening, after opening the pair, after reading one screen of bytes at the end of each
// file, and after the compare with its anonymous (heap) and file-backed (mapped page cache) parts,
// to show that opening costs what is shown, not the files' size.
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "BenchSupport.h"
#include "BenchTwoCores.h"

#include "brisnal/core/HexPair.h"
#include "platform/PathEncoding.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QString>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Timing {
    double wallMs = 1e300;
    double cpuMs = 1e300;
};

void KeepBest(Timing& best, double wallMs, double cpuMs)
{
    best.wallMs = std::min(best.wallMs, wallMs);
    best.cpuMs = std::min(best.cpuMs, cpuMs);
}

// Writes the pair: the left file of numbers, the right one the same with places changed.
// Each place is a run of 1 to 8 changed bytes; places lie about a thousandth of the size apart.
bool WritePair(const std::string& left, const std::string& right, long long bytes, int places)
{
    const int a = ::open(left.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int b = ::open(right.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (a < 0 || b < 0)
        return false;
    bench::Numbers numbers(41);
    std::vector<long long> at(static_cast<std::size_t>(places));
    const long long spacing = bytes / places;
    for (int i = 0; i < places; ++i)
        at[std::size_t(i)] = i * spacing + (long long)(numbers.next() % std::uint64_t(spacing - 16));
    constexpr long long kBlock = 1 << 20;
    std::vector<unsigned char> block(kBlock);
    std::size_t next = 0;
    bool ok = true;
    for (long long offset = 0; offset < bytes && ok; offset += kBlock) {
        const long long n = std::min(kBlock, bytes - offset);
        for (long long i = 0; i < n; i += 8) {
            const std::uint64_t word = numbers.next();
            std::memcpy(block.data() + i, &word, std::size_t(std::min<long long>(8, n - i)));
        }
        ok = ::write(a, block.data(), std::size_t(n)) == n;
        for (; next < at.size() && at[next] < offset + n; ++next) {
            const long long length = 1 + (long long)(numbers.next() % 8);
            for (long long k = at[next]; k < std::min(at[next] + length, offset + n); ++k)
                block[std::size_t(k - offset)] ^= 0x5A;
        }
        ok = ok && ::write(b, block.data(), std::size_t(n)) == n;
    }
    ok = ::fsync(a) == 0 && ::fsync(b) == 0 && ok;
    ::close(a);
    ::close(b);
    return ok;
}

// `cmp -l left right` with its output to the file output; its wall and processor time. (With its
// output on /dev/null cmp would stop at the first difference, as -s does.)
bool RunCmp(const std::string& left, const std::string& right, const std::string& output, double& wallMs,
            double& cpuMs)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {"cmp", "-l", left, right};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const bench::Stopwatch watch;
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "cmp", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid)
        return false;
    wallMs = watch.wallMs();
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    // cmp exits with 1 when the files differ, 2 on trouble.
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

double Mib(long long bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    long long mib = 1024;
    int runs = 3;
    std::string folder;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        folder = tmp;
    else
        folder = "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mib" && i + 1 < argc)
            mib = std::atoll(argv[++i]);
        else if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else
            folder = arg;
    }
    const long long bytes = mib << 20;
    const int places = 1000;
    const std::string left = folder + "/bench_hex_left." + std::to_string(::getpid());
    const std::string right = folder + "/bench_hex_right." + std::to_string(::getpid());
    const std::string cmpOutput = folder + "/bench_hex_cmp." + std::to_string(::getpid());
    bench::PrintCoresHeading();
    std::printf("writing two files of %lld MiB that differ in %d places into %s\n", mib, places, folder.c_str());
    if (!WritePair(left, right, bytes, places)) {
        std::fprintf(stderr, "cannot write the pair\n");
        ::unlink(left.c_str());
        ::unlink(right.c_str());
        return 1;
    }

    Timing cmp;
    Timing ours;
    long long runsFound = 0;
    bool cmpRan = true;
    // One untimed turn each first, so that both find the files in the page cache.
    double wall = 0, cpu = 0;
    cmpRan = RunCmp(left, right, cmpOutput, wall, cpu);
    for (int run = 0; run <= runs; ++run) {
        if (cmpRan && run > 0) {
            cmpRan = RunCmp(left, right, cmpOutput, wall, cpu);
            KeepBest(cmp, wall, cpu);
        }
        const bench::Stopwatch watch;
        brisnal::HexPair pair;
        pair.LoadSide(brisnal::kLeft, plat::decodePath(QByteArray::fromStdString(left)));
        pair.LoadSide(brisnal::kRight, plat::decodePath(QByteArray::fromStdString(right)));
        pair.CompareFiles();
        runsFound = pair.Summary().count;
        if (run > 0)
            KeepBest(ours, watch.wallMs(), watch.cpuMs());
    }

    std::printf("differing runs found: %lld (places changed: %d)\n", runsFound, places);
    if (cmpRan) {
        std::printf("cmp -l:           %8.1f ms wall, %8.1f ms processor\n", cmp.wallMs, cmp.cpuMs);
    } else {
        std::printf("cmp -l:           did not run\n");
    }
    std::printf("open and compare: %8.1f ms wall, %8.1f ms processor\n", ours.wallMs, ours.cpuMs);
    if (cmpRan)
        std::printf("ratio to cmp -l (wall): %.2f   (processor): %.2f   (goal: at most 1.0)\n",
                    ours.wallMs / cmp.wallMs, ours.cpuMs / cmp.cpuMs);

    // Memory: what opening the pair and showing a screen of it cost.
    {
        const long long before = bench::ProcStatusBytes("VmRSS:");
        brisnal::HexPair pair;
        pair.LoadSide(brisnal::kLeft, plat::decodePath(QByteArray::fromStdString(left)));
        pair.LoadSide(brisnal::kRight, plat::decodePath(QByteArray::fromStdString(right)));
        const long long opened = bench::ProcStatusBytes("VmRSS:");
        int sum = 0;
        const qint64 screen = 16 * 50; // fifty lines of sixteen bytes
        for (qint64 offset = pair.MaxLength() - screen; offset < pair.MaxLength(); ++offset)
            sum += pair.ByteAt(brisnal::kLeft, offset) + pair.ByteAt(brisnal::kRight, offset) + pair.IsDifferent(offset);
        const long long shown = bench::ProcStatusBytes("VmRSS:");
        pair.CompareFiles();
        std::printf("resident size: %.1f MiB before opening, +%.2f MiB after opening the pair (%.0f MiB of files), "
                    "+%.2f MiB after showing one screen (%d)\n",
                    Mib(before), Mib(opened - before), Mib(2 * bytes), Mib(shown - before), sum & 1);
        std::printf("after the compare: anonymous %.1f MiB, file pages mapped %.1f MiB (the page cache, shared and "
                    "given back under pressure)\n",
                    Mib(bench::ProcStatusBytes("RssAnon:")), Mib(bench::ProcStatusBytes("RssFile:")));
    }
    ::unlink(left.c_str());
    ::unlink(right.c_str());
    ::unlink(cmpOutput.c_str());
    return bench::AlsoOnTwoCores(argv, 0);
}
