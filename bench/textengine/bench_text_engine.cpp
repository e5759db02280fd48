// bench_text_engine: the text compare engine's process for bench_text_compare, without Qt (its
// folder holds no header of the benchmarks that use Qt).
//
//   bench_text_engine LEFT RIGHT
//
// Runs one compare of the two files as the text compare document does (difference blocks
// made), through the engine's core alone, so that the process loads nothing but the C and C++
// libraries, as diff does; the time of the small pairs is then the compare's and not that of
// loading Qt. Prints the wall and processor seconds of CompareFiles and the number of blocks
// ("0.001234 0.001200 17"); a failure goes to stderr with exit code 2. The pairs of the
// benchmark are 8-bit text, so no UCS-2 conversion is installed (the document's converts a
// UCS-2 side first).
#include "tabrith/engine/base/DiffDriverCore.h"

#include <chrono>
#include <cstdio>
#include <time.h>

namespace {

double processorSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s LEFT RIGHT\n", argv[0]);
        return 1;
    }
    DiffDriverCore driver;
    CDiffRangeList list;
    const double cpuStart = processorSeconds();
    list.Reset();
    driver.SetPaths(argv[1], argv[2], true);
    driver.SetDiffList(&list);
    driver.SetCreateDiffList(true);
    const auto start = std::chrono::steady_clock::now();
    const int ok = driver.CompareFiles();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = processorSeconds() - cpuStart;
    if (!ok) {
        std::fprintf(stderr, "engine: %s\n", driver.GetLastFailureText().c_str());
        return 2;
    }
    std::printf("%.6f %.6f %d\n", seconds, cpuSeconds, list.GetSize());
    return 0;
}
