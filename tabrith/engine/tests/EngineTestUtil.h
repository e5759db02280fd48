#pragma once
// Runs the engine on bytes held in memory, for the engine's own tests; and the fixtures of the
// tests on inputs that are no regular file and on exhausted memory.
#include "platform/PathEncoding.h"
#include "tabrith/engine/EditScript.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace enginetest {

/// A change in whole-file line numbers (0-based).
struct FileChange {
    LineIndex left = 0;       ///< first deleted line, or where the insertion stands
    LineIndex deleted = 0;
    LineIndex right = 0;
    LineIndex inserted = 0;
    bool ignorable = false;
    bool operator==(const FileChange&) const = default;
};

struct EngineRun {
    std::vector<FileChange> changes;
    int binaryResult = 0;
    int missingNewline[2] = {0, 0};
    LineIndex prefixLines = 0;
    LineIndex hashedLines[2] = {0, 0};
};

/// Runs CompareLineFiles on two byte strings under the given option values, then classifies
/// every change as the driver does.
inline EngineRun runEngine(const QByteArray& left, const QByteArray& right, const EngineOptions& options = {})
{
    ScopedEngineOptions placed(options);
    EngineFile files[2];
    SetEngineFileBytes(files[0], left);
    SetEngineFileBytes(files[1], right);
    EngineRun run;
    std::vector<ChangeRecord> script = CompareLineFiles(files, run.binaryResult);
    for (ChangeRecord& c : script) {
        ClassifyHunk(c, files);
        run.changes.push_back({c.leftLine + files[0].prefixLines, c.deletedCount, c.rightLine + files[1].prefixLines,
                               c.insertedCount, c.ignorable != 0});
    }
    run.missingNewline[0] = files[0].missingNewline;
    run.missingNewline[1] = files[1].missingNewline;
    run.prefixLines = files[0].prefixLines;
    run.hashedLines[0] = files[0].hashedLines;
    run.hashedLines[1] = files[1].hashedLines;
    return run;
}

/// Lines of a text split after each LF; a last line without LF is a line too.
inline QList<QByteArray> splitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype lf = text.indexOf('\n', start);
        qsizetype end = lf < 0 ? text.size() : lf + 1;
        lines.append(text.mid(start, end - start));
        start = end;
    }
    return lines;
}

/// A FIFO that no program writes to. Code that opens it for reading and waits for a writer
/// would hang the test run for good; so that such a fault fails its test instead, a watchdog
/// looks for a waiting reader after a grace period and lets it go (it opens the writing end
/// and closes it again, which gives the reader an empty read). Code that refuses the FIFO
/// never meets the watchdog.
class UnwrittenFifo {
public:
    explicit UnwrittenFifo(const QString& path)
        : m_path(plat::encodePath(path)), m_made(::mkfifo(m_path.constData(), 0600) == 0)
    {
        if (m_made)
            m_watchdog = std::thread([this] { watch(); });
    }
    ~UnwrittenFifo()
    {
        m_done = true;
        if (m_watchdog.joinable())
            m_watchdog.join();
    }
    UnwrittenFifo(const UnwrittenFifo&) = delete;
    UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

    bool made() const { return m_made; }
    /// Whether some reader was found waiting for a writer and had to be let go.
    bool releasedAReader() const { return m_released; }

private:
    void watch()
    {
        const auto graceEnds = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!m_done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::chrono::steady_clock::now() < graceEnds)
                continue;
            // Without a reader this open fails at once (ENXIO); with one it lets it go.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                m_released = true;
                ::close(fd);
            }
        }
    }

    QByteArray m_path;
    bool m_made;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_released{false};
    std::thread m_watchdog;
};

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

} // namespace enginetest
