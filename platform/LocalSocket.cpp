/*
 * Offers AF_UNIX stream sockets as a listener that publishes itself by rename and as client calls
 * bounded in time. Descriptors are non-blocking, so connecting, sending and receiving try the
 * system call first and sleep only when the kernel says it would block. Each of these fixes one
 * steady-clock deadline at entry, so partial progress and interruptions use up the same allowance
 * instead of renewing it. The listener keeps the device and inode of the file it bound, and
 * close() compares them before unlinking the path.
 */
#include "platform/LocalSocket.h"

#include "platform/PathEncoding.h"

#include <QtCore/QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>

namespace plat {
namespace {

using Clock = std::chrono::steady_clock;

// Fills address with path; false (ENAMETOOLONG) when it does not fit with its closing NUL.
bool socketAddress(const QByteArray& path, sockaddr_un& address)
{
    // The copy below leaves out the closing NUL; this zeroing supplies it.
    address = {};
    address.sun_family = AF_UNIX;
    // With the 108-byte sun_path of Linux, 107 bytes fit and 108 are refused. An empty path is
    // refused too, since a leading NUL means an abstract name there.
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return true;
}

UniqueFd newSocket()
{
    return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// Milliseconds left until deadline, never below 0.
int msLeft(Clock::time_point deadline)
{
    // The cast drops fractions: 0.9 ms left counts as 0, so the following poll returns at once.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits until fd is ready for events or deadline passes; false with errno set when not ready.
bool waitReady(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd watched{fd, events, 0};
        // The time left is worked out again on each pass, so signals cannot stretch the wait.
        const int ready = ::poll(&watched, 1, msLeft(deadline));
        // An error or hang-up also ends the wait here; the caller's next socket call or SO_ERROR
        // query reports it.
        if (ready > 0)
            return true;
        if (ready == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR)
            return false;
    }
}

QByteArray randomSuffix()
{
    // The index bound leaves out the array's closing NUL, so a suffix is "~" and six of 62
    // characters. Those 7 bytes lower the longest path that can be listened at from 107 to 100.
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray part("~");
    for (int i = 0; i < 6; ++i)
        part += kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))];
    return part;
}

} // namespace

bool LocalListener::listen(const QString& path, int backlog)
{
    // Runs before any check, so a failed call also ends the earlier listening.
    close();
    const QByteArray target = encodePath(path);
    sockaddr_un address;
    if (!socketAddress(target, address))
        return false;
    UniqueFd fd = newSocket();
    if (fd.get() < 0)
        return false;
    // Bound under a free name beside the target: bind never replaces an entry.
    QByteArray bound;
    for (int attempt = 0;; ++attempt) {
        bound = target + randomSuffix();
        if (!socketAddress(bound, address))
            return false;
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            break;
        // Only a taken name is worth another try; after 21 names in all the call gives up.
        if (errno != EADDRINUSE || attempt == 20)
            return false;
    }
    struct stat st{};
    // Saves errno first, because the unlink may overwrite the reason the caller is to see.
    const auto failed = [&] {
        const int error = errno;
        ::unlink(bound.constData());
        errno = error;
        return false;
    };
    // The new name is still unknown to anyone else: the rights are narrowed before the socket
    // takes its public name.
    if (::chmod(bound.constData(), 0700) != 0 || ::listen(fd.get(), backlog) != 0
        || ::lstat(bound.constData(), &st) != 0)
        return failed();
    // Already listening by now, so a client that finds the public name can connect at once. The
    // rename keeps the inode, so the status taken before it still identifies the file.
    if (::rename(bound.constData(), target.constData()) != 0)
        return failed();
    m_fd = std::move(fd);
    m_path = path;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    return true;
}

UniqueFd LocalListener::accept()
{
    if (m_fd.get() < 0) {
        errno = EBADF;
        return UniqueFd();
    }
    for (;;) {
        // On Linux an accepted socket does not inherit the listener's non-blocking mode, so both
        // flags are given again.
        const int fd = ::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0 || errno != EINTR)
            return UniqueFd(fd);
    }
}

void LocalListener::close()
{
    // Makes repeated calls harmless: listen() and the destructor both come through here.
    if (m_fd.get() < 0)
        return;
    const QByteArray target = encodePath(m_path);
    struct stat st{};
    if (::lstat(target.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == m_device
        && st.st_ino == m_inode)
        ::unlink(target.constData());
    m_fd.reset();
    m_path.clear();
}

UniqueFd connectLocal(const QString& path, int timeoutMs)
{
    sockaddr_un address;
    if (!socketAddress(encodePath(path), address))
        return UniqueFd();
    UniqueFd fd = newSocket();
    if (fd.get() < 0)
        return fd;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno == EINPROGRESS) {
            // Being writable only means the attempt has ended; SO_ERROR holds its outcome, which
            // is copied into errno for the caller.
            int error = 0;
            socklen_t length = sizeof(error);
            if (!waitReady(fd.get(), POLLOUT, deadline)
                || ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                return UniqueFd();
            if (error == 0)
                return fd;
            errno = error;
            return UniqueFd();
        }
        // A full queue of a listener is not a socket one can wait on: tried again shortly.
        if (errno != EAGAIN)
            return UniqueFd();
        // Checked after an attempt, so a timeout of 0 still tries once.
        if (msLeft(deadline) == 0) {
            errno = ETIMEDOUT;
            return UniqueFd();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5, msLeft(deadline))));
    }
}

bool sendAll(int fd, const QByteArray& bytes, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (qsizetype sent = 0; sent < bytes.size();) {
        // May take only part of the bytes: if 4 of 10 go out, the next pass sends the remaining 6
        // from offset 4.
        const ssize_t n = ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The deadline is consulted only when the socket has no room, not while bytes keep
        // flowing.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitReady(fd, POLLOUT, deadline))
                return false;
            continue;
        }
        return false;
    }
    return true;
}

bool receiveExactly(int fd, char* data, qsizetype size, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (qsizetype got = 0; got < size;) {
        const ssize_t n = ::recv(fd, data + got, std::size_t(size - got), 0);
        if (n > 0) {
            got += n;
            continue;
        }
        // End of stream sets no errno, so it is cleared to tell this case from a failure. Bytes
        // received before it stay in data.
        if (n == 0) {
            errno = 0;
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!waitReady(fd, POLLIN, deadline))
            return false;
    }
    return true;
}

} // namespace plat
