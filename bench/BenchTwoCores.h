#pragma once
// The same benchmark on two cores: a later machine may have only two, so every benchmark that is
// held to a goal prints its figures once as it was started and once more on two cores.
//
// Most run themselves again with the same arguments under `taskset -c` on two cores
// (AlsoOnTwoCores); the second run is told apart by the environment variable
// ZANDREL_BENCH_TWO_CORES, so it does not start a third. A benchmark whose inputs take minutes to
// make holds itself to two cores for its last figures instead (HoldToTwoCores), on the inputs it
// made once. The two cores are the last two of those the benchmark was allowed to run on
// (TwoCoresOf): one started under `taskset -c 2-7` on a shared machine runs its two-core figures
// on cores 6 and 7 and never on a core it was not given.
//
// On a machine of fewer than three cores the figures of the first run are those of two cores
// already: no second run is made, and the heading says how many cores the run had.
//
// The second run gets the environment the first one was started with, not the one its sandbox
// made (BenchSandbox.h points HOME and TMPDIR into a folder that the first run removes): it makes
// a sandbox of its own.

#include "bench/BenchSupport.h"

#include <sched.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

/// The environment as the program was started, taken before main() runs.
inline const std::vector<std::string>& StartEnvironment()
{
    static const std::vector<std::string> taken = [] {
        std::vector<std::string> variables;
        for (char** variable = environ; *variable; ++variable)
            variables.emplace_back(*variable);
        return variables;
    }();
    return taken;
}
inline const bool g_startEnvironmentTaken = !StartEnvironment().empty();

/// True in the run that AlsoOnTwoCores started.
inline bool OnTwoCores()
{
    const char* mark = std::getenv("ZANDREL_BENCH_TWO_CORES");
    return mark && *mark;
}

/// The processors this process may run on (what taskset left it), at least 1.
inline int AllowedCores()
{
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return int(std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
    return std::max(1, CPU_COUNT(&allowed));
}

/// The load average of the last minute, -1 when the system does not give it.
inline double LoadAverage()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

/// The processors of a set as taskset takes them ("2-7" is written "2,3,4,5,6,7").
inline std::string CoreList(const cpu_set_t& cores)
{
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &cores))
            list += (list.empty() ? "" : ",") + std::to_string(cpu);
    }
    return list;
}

/// The processors this process may run on.
inline cpu_set_t AllowedCoreSet()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        CPU_SET(0, &allowed);
    return allowed;
}

/// The two cores of a run on two cores: the last two of allowed. False when allowed holds
/// fewer than three (its figures are those of two cores already).
inline bool TwoCoresOf(const cpu_set_t& allowed, cpu_set_t& two)
{
    CPU_ZERO(&two);
    if (CPU_COUNT(&allowed) < 3)
        return false;
    int taken = 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && taken < 2; --cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    return true;
}

/// The heading of a run's figures: which cores it had, and the machine's load as it starts.
inline void PrintCoresHeading()
{
    const std::string cores = CoreList(AllowedCoreSet());
    if (OnTwoCores())
        std::printf("== two cores (taskset -c %s), load average %.2f ==\n", cores.c_str(), LoadAverage());
    else
        std::printf("== all cores it may use (%d: %s), load average %.2f ==\n", AllowedCores(), cores.c_str(),
                    LoadAverage());
    std::fflush(stdout);
}

/// Runs argv again under `taskset -c` on two cores (TwoCoresOf), its output going where this run's goes, and returns
/// its exit code when firstResult is 0, else firstResult. In the run it started, and on a
/// machine of fewer than three cores, returns firstResult as it is. Returns 127 when taskset
/// cannot be started, so that missing figures do not pass for a full run.
inline int AlsoOnTwoCores(char** argv, int firstResult)
{
    if (OnTwoCores() || firstResult != 0)
        return firstResult;
    if (AllowedCores() < 3) {
        std::printf("(this run had %d cores: no second run on two)\n", AllowedCores());
        return firstResult;
    }
    // The program by its own path: argv[0] may be a name that the search path would not find.
    std::string self = SelfPath();
    if (self.empty())
        return firstResult;
    cpu_set_t two;
    TwoCoresOf(AllowedCoreSet(), two);
    std::string cores = CoreList(two);
    std::vector<char*> args = {const_cast<char*>("taskset"), const_cast<char*>("-c"), cores.data(), self.data()};
    for (char** arg = argv + 1; *arg; ++arg)
        args.push_back(*arg);
    args.push_back(nullptr);
    // The environment is made before the spawn, with the mark: the benchmark may run threads,
    // so nothing is changed between a fork and the exec.
    static char mark[] = "ZANDREL_BENCH_TWO_CORES=1";
    std::vector<char*> environment;
    for (const std::string& variable : StartEnvironment()) {
        if (variable.compare(0, std::strlen("ZANDREL_BENCH_TWO_CORES="), "ZANDREL_BENCH_TWO_CORES=") != 0)
            environment.push_back(const_cast<char*>(variable.c_str()));
    }
    environment.push_back(mark);
    environment.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "taskset", nullptr, nullptr, args.data(), environment.data()) != 0) {
        std::fprintf(stderr, "taskset could not be started: no figures on two cores\n");
        return 127;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Holds the calling thread, and the threads and child processes it starts from now on, to two
/// of the processors it may run on (TwoCoresOf): a machine of two cores, as AlsoOnTwoCores makes
/// one. before receives the processors it had, for LetGoOfTwoCores. False when it may run on
/// fewer than three (the figures before are those of two cores already) or the hold failed.
inline bool HoldToTwoCores(cpu_set_t& before)
{
    before = AllowedCoreSet();
    cpu_set_t two;
    if (!TwoCoresOf(before, two))
        return false;
    return ::sched_setaffinity(0, sizeof two, &two) == 0;
}

/// Gives the calling thread back the processors HoldToTwoCores took from it.
inline void LetGoOfTwoCores(const cpu_set_t& before)
{
    ::sched_setaffinity(0, sizeof before, &before);
}

} // namespace bench
