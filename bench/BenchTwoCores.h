#pragma once
// The same benchmark on two cores: a later machine may have only two, so a benchmark prints its
// figures once as it was started and once more under `taskset -c 0,1`, by running itself again
// with the same arguments there. The second run is told apart by the environment variable
// ZANDREL_BENCH_TWO_CORES, so it does not start a third.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

/// True in the run that AlsoOnTwoCores started.
inline bool OnTwoCores()
{
    const char* mark = std::getenv("ZANDREL_BENCH_TWO_CORES");
    return mark && *mark;
}

/// The heading of a run's figures: which cores it had.
inline void PrintCoresHeading()
{
    std::printf("== %s ==\n", OnTwoCores() ? "two cores (taskset -c 0,1)" : "all cores of the machine");
    std::fflush(stdout);
}

/// Runs argv again under `taskset -c 0,1`, its output going where this run's goes, and returns
/// its exit code when firstResult is 0, else firstResult; in the run it started (or when it
/// cannot be started) returns firstResult as it is.
inline int AlsoOnTwoCores(char** argv, int firstResult)
{
    if (OnTwoCores() || firstResult != 0)
        return firstResult;
    // The program by its own path: argv[0] may be a name that the search path would not find.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return firstResult;
    self[length] = '\0';
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("ZANDREL_BENCH_TWO_CORES", "1", 1);
        std::vector<char*> args = {const_cast<char*>("taskset"), const_cast<char*>("-c"), const_cast<char*>("0,1")};
        args.push_back(self);
        for (char** arg = argv + 1; *arg; ++arg)
            args.push_back(*arg);
        args.push_back(nullptr);
        ::execvp("taskset", args.data());
        std::fprintf(stderr, "taskset could not be started: no figures on two cores\n");
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace bench
