#pragma once
// Exhausted memory on demand: the address space of a process limited to what it holds now and
// a little more, for the tests of code that must fail cleanly when an allocation fails; and the
// peak resident size of a test's work, for the tests of code that must stay within bounds
// whatever a peer sends.
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>

namespace testsupport {

/// Whether limits on the address space work here: not under the address sanitizer, which
/// reserves far more address space than any limit would leave.
inline bool addressSpaceLimitsWork()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

/// Bytes of address space the process holds now (VmSize), or -1.
inline long long addressSpaceInUse()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmSize: %lld kB", &kb) == 1)
            break;
    }
    std::fclose(status);
    return kb < 0 ? -1 : kb * 1024;
}

/// The largest resident size the process has had (VmHWM) since it started or since the last
/// resetPeakResident, in bytes; -1 when it cannot be read.
inline long long peakResidentBytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1)
            break;
    }
    std::fclose(status);
    return kb < 0 ? -1 : kb * 1024;
}

/// Starts peakResidentBytes afresh from the present resident size, so that a test measures the
/// peak of its own work and not of the tests before it. False when the kernel refuses.
inline bool resetPeakResident()
{
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "we");
    if (!refs)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}

/// Runs body with the address space limited to what the process holds now and extraBytes
/// more, so that an allocation beyond that fails as it does when memory runs out, and returns
/// body's result. For the child of a death test in the "threadsafe" style: a fresh process,
/// whose heap holds no memory that earlier tests freed (such memory would serve an allocation
/// without counting against the limit). Codes 120 and 121: the limit could not be set.
inline int underMemoryLimit(long long extraBytes, const std::function<int()>& body)
{
    // Large blocks come from new mappings, so that every one of them counts.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    ::malloc_trim(0);
    const long long inUse = addressSpaceInUse();
    if (inUse < 0)
        return 120;
    const rlimit limit{rlim_t(inUse + extraBytes), rlim_t(inUse + extraBytes)};
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        return 121;
    return body();
}

} // namespace testsupport
