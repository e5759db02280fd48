/*
 * Makes FIFOs and sockets and watches paths, so that tests can see how code treats files that may
 * block a reader. The two FIFO classes each run a thread that their destructor joins: one blocks
 * as a writer, the other polls for a stuck reader. Setup errors are mostly reported as test
 * failures, not thrown; UnwrittenFifo reports its own through made().
 */
#include "testsupport/SpecialFiles.h"

#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

void makeFifo(const QString& path)
{
    if (::mkfifo(plat::encodePath(path).constData(), 0600) != 0)
        ADD_FAILURE() << "cannot make FIFO " << qPrintable(path) << ": " << std::strerror(errno);
}

FifoWithWaitingWriter::FifoWithWaitingWriter(const QString& path) : m_path(path)
{
    makeFifo(path);
    const QByteArray native = plat::encodePath(path);
    // The path is captured by value, so the thread does not depend on the constructor's local
    // variable.
    m_writer = std::thread([native] {
        // Blocks until someone opens the FIFO for reading. If the path does not exist, the open
        // fails at once and the thread simply ends.
        const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    });
}

FifoWithWaitingWriter::~FifoWithWaitingWriter()
{
    // A reader held open until the writer is through, so that its open returns whenever it
    // comes.
    const int reader = ::open(plat::encodePath(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The join must come before the reader is closed: a writer that arrives after the close would
    // block for good.
    m_writer.join();
    if (reader >= 0)
        ::close(reader);
}

UnwrittenFifo::UnwrittenFifo(const QString& path)
    : m_path(plat::encodePath(path)), m_made(::mkfifo(m_path.constData(), 0600) == 0)
{
    // Started in the constructor body, when the flags that watch() uses are already initialised.
    if (m_made)
        m_watchdog = std::thread([this] { watch(); });
}

UnwrittenFifo::~UnwrittenFifo()
{
    // watch() sees this after its current sleep, so destruction can take about 50 ms.
    m_done = true;
    if (m_watchdog.joinable())
        m_watchdog.join();
}

void UnwrittenFifo::watch()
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

BoundSocket::BoundSocket(const QString& path) : m_path(path)
{
    const QByteArray native = plat::encodePath(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // With >= the path must leave at least one byte free, and the zeroed address then ends it with
    // a null: a sun_path of 108 bytes takes a path of 107.
    if (size_t(native.size()) >= sizeof address.sun_path) {
        ADD_FAILURE() << "socket path too long: " << qPrintable(path);
        return;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_fd, 1) != 0)
        ADD_FAILURE() << "cannot bind socket " << qPrintable(path) << ": " << std::strerror(errno);
}

BoundSocket::~BoundSocket()
{
    if (m_fd >= 0)
        ::close(m_fd);
    ::unlink(plat::encodePath(m_path).constData());
}

OpenWatch::OpenWatch(const QString& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd < 0 || ::inotify_add_watch(m_fd, plat::encodePath(path).constData(), IN_OPEN | IN_DONT_FOLLOW) < 0)
        ADD_FAILURE() << "cannot watch " << qPrintable(path) << ": " << std::strerror(errno);
}

OpenWatch::~OpenWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OpenWatch::opened()
{
    // The buffer is read as inotify_event records, so it needs their alignment.
    alignas(inotify_event) char buffer[4096];
    bool any = false;
    while (m_fd >= 0) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        // The descriptor is non-blocking, so an empty queue ends the loop with an error instead of
        // waiting.
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & IN_OPEN)
                any = true;
            // Records vary in length: a name of len bytes, possibly none, follows the fixed part.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return any;
}

} // namespace testsupport
