#pragma once
// Small pieces the benchmark programs share: a seeded number source that gives the same
// sequence everywhere, the process's memory figures from /proc, a stopwatch of wall-clock
// and processor time, a run measured in a process of its own, a timed run of another program,
// the median of a set of figures and the writing of a file.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace bench {

/// The arguments "[files] [MiB in all]" of a benchmark that writes a tree (10,000 files and
/// 1 GiB by default); false, with the usage line of program, when one is not a positive number.
inline bool TreeSizeArguments(int argc, char** argv, const char* program, int& files, long long& mib)
{
    files = argc > 1 ? std::atoi(argv[1]) : 10000;
    mib = argc > 2 ? std::atoll(argv[2]) : 1024;
    if (files > 0 && mib > 0)
        return true;
    std::fprintf(stderr, "usage: %s [files] [MiB in all]\n", program);
    return false;
}

/// splitmix64: the same numbers on every machine and with every standard library.
class Numbers {
public:
    explicit Numbers(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % std::uint64_t(n)); }
    bool percent(double p) { return double(next() % 1000000) < p * 10000.0; }

private:
    std::uint64_t m_state;
};

/// A "Vm...:" figure of /proc/self/status in bytes ("VmHWM:" the resident high-water mark,
/// "VmRSS:" the resident size now); 0 where the file or the field is missing.
inline long long ProcStatusBytes(const char* field)
{
    long long kb = 0;
    const std::size_t length = std::strlen(field);
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, field, length) == 0)
                kb = std::atoll(line + length);
        std::fclose(f);
    }
    return kb * 1024;
}

/// Resets the resident high-water mark of the process ("VmHWM:"), so that a later reading
/// tells the peak of what came after.
inline void ResetPeakBytes()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

/// Wall-clock and processor time (user and system, of the whole process) since it was made,
/// and the page faults met meanwhile: on a shared machine the processor time of the process
/// tells its own cost where the wall clock also holds waiting for others, and the faults tell
/// how much of that cost was the first touch of memory.
struct Stopwatch {
    using Clock = std::chrono::steady_clock;
    Clock::time_point wall = Clock::now();
    double cpu = cpuMilliseconds();
    long faults = minorFaults();

    static double cpuMilliseconds()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        return ms(usage.ru_utime) + ms(usage.ru_stime);
    }
    static long minorFaults()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    }
    double wallMs() const { return std::chrono::duration<double, std::milli>(Clock::now() - wall).count(); }
    double cpuMs() const { return cpuMilliseconds() - cpu; }
    long faultCount() const { return minorFaults() - faults; }
};

/// One run in a process of its own (a fork, so that it starts with no memory of an earlier one):
/// seconds of wall clock and processor, and the growth of resident memory from the start of the
/// run to its peak.
struct FreshRun {
    double wall = 0;
    double cpu = 0;
    long long peak = 0;
    bool ended = false;   ///< passed the limit, and was ended
};

/// Runs run in a process of its own; one that passes limitSeconds is killed (ended, wall the
/// time until then).
inline FreshRun RunInFreshProcess(const std::function<void()>& run, int limitSeconds)
{
    FreshRun measured;
    int fds[2];
    if (::pipe(fds) != 0)
        return measured;
    std::fflush(stdout);
    Stopwatch outer;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ResetPeakBytes();
        const long long start = ProcStatusBytes("VmRSS:");
        Stopwatch watch;
        run();
        FreshRun result;
        result.wall = watch.wallMs() / 1e3;
        result.cpu = watch.cpuMs() / 1e3;
        result.peak = ProcStatusBytes("VmHWM:") - start;
        const ssize_t written = ::write(fds[1], &result, sizeof result);
        ::_exit(written == ssize_t(sizeof result) ? 0 : 1);
    }
    ::close(fds[1]);
    // The child's answer, or the end of its time.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fds[0], &set);
    timeval timeout{limitSeconds, 0};
    if (child > 0 && ::select(fds[0] + 1, &set, nullptr, nullptr, &timeout) == 1
        && ::read(fds[0], &measured, sizeof measured) == ssize_t(sizeof measured)) {
        ::waitpid(child, nullptr, 0);
    } else {
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        measured = FreshRun();
        measured.ended = true;
        measured.wall = outer.wallMs() / 1e3;
    }
    ::close(fds[0]);
    return measured;
}

/// A program run to its end: wall-clock and processor seconds (its user and system time), its
/// exit code (128 + signal when killed, -1 when it could not be waited for), the bytes and
/// lines it wrote to its standard output and the first kOutputKept bytes of it.
struct ChildRun {
    static constexpr size_t kOutputKept = 65536;
    double seconds = 0;
    double cpuSeconds = 0;
    int exitCode = -1;
    long long outputBytes = 0;
    long long outputLines = 0;
    std::string output;
};

/// Runs args (looked up on the search path) with its standard output read through a pipe and
/// counted, so that a program that would take less trouble over /dev/null (grep stops at its
/// first match there) does all its work; its standard error goes to /dev/null, or with
/// keepErrors where this process's goes.
inline ChildRun RunChild(const std::vector<std::string>& args, bool keepErrors = false)
{
    ChildRun run;
    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(devNull, STDIN_FILENO);
        if (!keepErrors)
            ::dup2(devNull, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        if (run.output.size() < ChildRun::kOutputKept)
            run.output.append(buffer, std::min(size_t(got), ChildRun::kOutputKept - run.output.size()));
        run.outputBytes += got;
        for (ssize_t i = 0; i < got; ++i)
            run.outputLines += buffer[i] == '\n';
    }
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const auto secs = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        run.cpuSeconds = secs(usage.ru_utime) + secs(usage.ru_stime);
    }
    return run;
}

/// This program's own path (argv[0] may be a name that the search path would not find); empty
/// when it cannot be read.
inline std::string SelfPath()
{
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    return length > 0 ? std::string(self, size_t(length)) : std::string();
}

/// The median of values (the mean of the middle two when their number is even); -1 when there
/// are none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// Writes text to a new file at path (or over the file there); false when any step failed.
inline bool WriteAll(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) {
            ::close(fd);
            return false;
        }
        done += size_t(wrote);
    }
    return ::close(fd) == 0;
}

} // namespace bench
