// Read, compare and merge of two resource scripts of n strings each (50,000 by default), of
// about 3n and of 10n: prints the best of three wall-clock and processor times of each, the
// page faults of the best run, and the ratio of each larger run to the small one beside the
// ratio that n log n growth allows. The middle size shows whether a ratio comes from the
// step's own growth or from the working set leaving the processor's caches at one size. The
// runs are measured twice: each in a new process (what a user's run costs, first touches of
// memory included at every size) and one after the other in this process, where small runs
// reuse memory the run before freed but runs whose buffers the allocator maps anew do not.
//   build/bench/bench_rondavy [strings]
//   build/bench/bench_rondavy --phases N        the steps of one compare and one merge of N
//   build/bench/bench_rondavy --compare-once N  one compare of N strings (for a profiler)
#include "rondavy/core/RcsEngine.h"
#include "rondavy/core/RcsSourceText.h"

#include "bench/BenchSandbox.h"
#include "bench/BenchSupport.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/// A script of n strings in a shuffled id order; the translation changes every third text.
void WriteScript(const QString& path, int n, bool translated)
{
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::mt19937 random(42);
    std::shuffle(order.begin(), order.end(), random);
    QByteArray text = "// generated\r\n#include \"resource.h\"\r\n\r\nSTRINGTABLE\r\nBEGIN\r\n";
    text.reserve(qsizetype(n) * 64);
    for (int i : order) {
        const QByteArray id = "IDS_STRING_" + QByteArray::number(i);
        const QByteArray value = translated && i % 3 == 0 ? "\"Zeichenkette %d Nummer " + QByteArray::number(i) + "\""
                                                           : "\"String %d number " + QByteArray::number(i) + "\"";
        text += "    " + id + QByteArray(std::max<qsizetype>(1, 26 - id.size()), ' ') + value + "\r\n";
    }
    text += "END\r\n";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text);
}

/// User and system processor seconds of the process so far.
void ProcessorSeconds(double& user, double& system)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    user = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    system = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

/// The best wall-clock and the best processor time (user + system) of three runs; the user
/// time and the faults of the run with the best processor time.
struct Timing {
    double wall = 1e30;
    double cpu = 1e30;
    double user = 0;
    long faults = 0;
};

/// Runs in a process of its own (a fork), as a user's run starts with no memory of an
/// earlier one; false: in this process, where a run may reuse the memory the run before it
/// freed.
bool g_freshProcess = false;

/// One timed run: wall seconds, user and system seconds, faults.
struct Run {
    double wall = 0;
    double user = 0;
    double system = 0;
    long faults = 0;
};

Run TimeOnce(const std::function<void()>& run)
{
    Run result;
    double user0 = 0, system0 = 0, user1 = 0, system1 = 0;
    ProcessorSeconds(user0, system0);
    bench::Stopwatch watch;
    run();
    result.wall = watch.wallMs() / 1e3;
    result.faults = watch.faultCount();
    ProcessorSeconds(user1, system1);
    result.user = user1 - user0;
    result.system = system1 - system0;
    return result;
}

Run TimeOnceFresh(const std::function<void()>& run)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return TimeOnce(run);
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const Run result = TimeOnce(run);
        const ssize_t written = ::write(fds[1], &result, sizeof result);
        ::_exit(written == ssize_t(sizeof result) ? 0 : 1);
    }
    ::close(fds[1]);
    Run result;
    if (child < 0 || ::read(fds[0], &result, sizeof result) != ssize_t(sizeof result))
        result.wall = result.user = 1e30;
    ::close(fds[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return result;
}

Timing BestOfThree(const std::function<void()>& prepare, const std::function<void()>& run)
{
    Timing best;
    for (int i = 0; i < 3; ++i) {
        prepare();
        const Run once = g_freshProcess ? TimeOnceFresh(run) : TimeOnce(run);
        best.wall = std::min(best.wall, once.wall);
        const double cpu = once.user + once.system;
        if (cpu < best.cpu) {
            best.cpu = cpu;
            best.user = once.user;
            best.faults = once.faults;
        }
    }
    return best;
}

struct Times {
    int n = 0;
    Timing read;
    Timing compare;
    Timing merge;
};

struct Files {
    QString reference;
    QString target;
    QString output;
    void clean() const
    {
        QFile::remove(output);
        QFile::remove(GetProcessedFileName1(output));
        QFile::remove(GetProcessedFileName2(output));
    }
};

Files WriteFiles(const QString& folder, int n)
{
    Files files;
    files.reference = folder + QStringLiteral("/en%1.rc").arg(n);
    files.target = folder + QStringLiteral("/de%1.rc").arg(n);
    files.output = folder + QStringLiteral("/out%1.rc").arg(n);
    WriteScript(files.reference, n, false);
    WriteScript(files.target, n, true);
    return files;
}

const std::uint32_t kCompareOptions = RcsOptStringValues | RcsOptEvenQuotesOk;
const std::uint32_t kMergeOptions = RcsOptMerge | RcsOptRcs1Extras | RcsOptEvenQuotesOk;

Times Measure(const QString& folder, int n)
{
    const Files files = WriteFiles(folder, n);
    const auto clean = [&] { files.clean(); };
    Times times;
    times.n = n;
    times.read = BestOfThree([] {}, [&] {
        RcsList list;
        ReadRcFile(files.reference, kCompareOptions, list);
    });
    times.compare = BestOfThree(clean, [&] {
        CompareResourceFiles(files.target, files.reference, ";", "=", "%", {}, files.output, kCompareOptions);
    });
    times.merge = BestOfThree(clean, [&] {
        MergeResourceFiles(files.reference, files.target, ";", "=", files.output, kMergeOptions);
    });
    clean();
    QFile::remove(files.reference);
    QFile::remove(files.target);
    return times;
}

double AllowedRatio(int small, int large)
{
    return double(large) * std::log(double(large)) / (double(small) * std::log(double(small)));
}

void PrintStep(const char* name, const Times& small, const Times& middle, const Times& large,
               Timing Times::*step)
{
    const Timing& a = small.*step;
    const Timing& b = middle.*step;
    const Timing& c = large.*step;
    std::printf("%-8s wall %8.3fs %8.3fs %8.3fs  ratio %6.2f %6.2f\n", name, a.wall, b.wall, c.wall, b.wall / a.wall,
                c.wall / a.wall);
    std::printf("%-8s cpu  %8.3fs %8.3fs %8.3fs  ratio %6.2f %6.2f\n", "", a.cpu, b.cpu, c.cpu, b.cpu / a.cpu,
                c.cpu / a.cpu);
    std::printf("%-8s user %8.3fs %8.3fs %8.3fs  ratio %6.2f %6.2f\n", "", a.user, b.user, c.user, b.user / a.user,
                c.user / a.user);
    std::printf("%-8s faults %7ld %9ld %9ld   (first touches of memory, in the best cpu run)\n", "", a.faults,
                b.faults, c.faults);
}

/// The steps of one compare and one merge of n strings, each timed alone.
void Phases(const QString& folder, int n)
{
    const Files files = WriteFiles(folder, n);
    auto step = [](const char* name, const std::function<void()>& run) {
        bench::Stopwatch watch;
        run();
        std::printf("  %-34s wall %8.3fs  cpu %8.3fs  faults %8ld\n", name, watch.wallMs() / 1e3, watch.cpuMs() / 1e3,
                    watch.faultCount());
    };
    std::printf("steps of %d strings\n", n);
    RcsSourceText source;
    step("source text (decode, line ends)", [&] { ReadRcsSourceText(files.reference, source); });
    {
        RcsList reference, target;
        step("read reference (sorted items)", [&] { ReadRcFile(files.reference, kCompareOptions, reference); });
        step("read target (sorted items)", [&] { ReadRcFile(files.target, kCompareOptions, target); });
        files.clean();
        step("report", [&] {
            compareRcsLink(target, reference, files.target, files.reference, files.output, QStringLiteral("%"),
                           kCompareOptions, true);
        });
        step("free both lists", [&] {
            reference.clear();
            target.clear();
        });
    }
    {
        RcsList reference, target;
        step("read reference (file order)", [&] { ReadRcFile(files.reference, kMergeOptions, reference); });
        step("read target (file order)", [&] { ReadRcFile(files.target, kMergeOptions, target); });
        files.clean();
        step("merged string table", [&] {
            MergeRcStringTables(target, reference, files.target, files.reference, files.output, kMergeOptions);
        });
        step("processed files", [&] {
            DumpResourceItems(target, GetProcessedFileName1(files.output), QStringLiteral("RC"));
            DumpResourceItems(reference, GetProcessedFileName2(files.output), QStringLiteral("RC"));
        });
        step("free both lists", [&] {
            reference.clear();
            target.clear();
        });
    }
    files.clean();
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;
    if (argc > 2 && std::string(argv[1]) == "--compare-once") {
        const int n = std::max(100, std::atoi(argv[2]));
        const Files files = WriteFiles(base.path(), n);
        QElapsedTimer timer;
        timer.start();
        CompareResourceFiles(files.target, files.reference, ";", "=", "%", {}, files.output, kCompareOptions);
        std::printf("compare of %d strings: %.3fs\n", n, timer.nsecsElapsed() / 1e9);
        return 0;
    }
    if (argc > 2 && std::string(argv[1]) == "--phases") {
        Phases(base.path(), std::max(100, std::atoi(argv[2])));
        return 0;
    }
    const int n = argc > 1 ? std::max(100, std::atoi(argv[1])) : 50000;
    const int middle = int(std::lround(n * std::sqrt(10.0)));
    for (const bool fresh : {true, false}) {
        g_freshProcess = fresh;
        const Times small = Measure(base.path(), n);
        const Times mid = Measure(base.path(), middle);
        const Times large = Measure(base.path(), 10 * n);
        std::printf("resource scripts of %d, %d and %d strings (best of three; processor time: user + system)\n", n,
                    middle, 10 * n);
        std::printf(fresh ? "each run in a new process, as a user's run\n"
                          : "runs one after the other in one process (memory of the run before reused)\n");
        std::printf("%-8s %4s %9d %9d %9d  ratio %6s %6s\n", "", "", n, middle, 10 * n, "mid/n", "10n/n");
        PrintStep("read", small, mid, large, &Times::read);
        PrintStep("compare", small, mid, large, &Times::compare);
        PrintStep("merge", small, mid, large, &Times::merge);
        std::printf("n log n allows ratios %6.2f (mid/n) and %6.2f (10n/n)\n\n", AllowedRatio(n, middle),
                    AllowedRatio(n, 10 * n));
        std::fflush(stdout);
    }
    return 0;
}
