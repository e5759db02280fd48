#pragma once
// Local (Unix-domain) stream sockets between the processes of one user, on plain POSIX calls: a
// listening socket that only its user may reach, connections with a time limit, and whole
// writes and reads with one. Which peer a program answers, and what it takes from it, is the
// program's own rule (Common/system/PeerCredentials.h says who a peer is).
//
// Every descriptor made here is close-on-exec and non-blocking. A call that fails returns an
// invalid descriptor or false, with errno saying why.
#include "platform/UniqueFd.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/types.h>

namespace plat {

/// A socket listening at a path of the file system.
class LocalListener {
public:
    LocalListener() = default;
    ~LocalListener() { close(); }
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    /// Listens at path (at most 100 bytes once encoded; ENAMETOOLONG otherwise). The socket is
    /// bound under a new name beside path (7 bytes longer), given mode 0700 and renamed over
    /// path: whatever was left there (the socket of a program that has ended, a file) is
    /// replaced in one step, and the socket is never reachable under wider rights than those.
    /// A folder at path is left alone (the call fails). Stops listening where it listened
    /// before.
    bool listen(const QString& path, int backlog = 16);
    bool isListening() const { return m_fd.get() >= 0; }
    /// The listening descriptor (to watch for connections); -1 when not listening.
    int fd() const { return m_fd.get(); }
    /// The path listened at; "" when not listening.
    const QString& path() const { return m_path; }

    /// The next connection waiting; invalid when none waits (errno EAGAIN) or on an error.
    UniqueFd accept();

    /// Stops listening and removes the socket file, unless another socket or file has taken its
    /// name meanwhile (a program started later listens there now).
    void close();

private:
    UniqueFd m_fd;
    QString m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

/// Connects to the socket at path, waiting up to timeoutMs while its listener's queue is full.
/// Invalid when nobody listens there (ENOENT: no such file, ECONNREFUSED: a socket nobody
/// listens on, ETIMEDOUT: still full at the end).
UniqueFd connectLocal(const QString& path, int timeoutMs);

/// Writes all of bytes to fd, waiting for room up to timeoutMs in all. False on an error, on a
/// peer that has gone (EPIPE; no signal is raised) or at the time limit (ETIMEDOUT).
bool sendAll(int fd, const QByteArray& bytes, int timeoutMs);

/// Reads exactly size bytes from fd into data, waiting up to timeoutMs in all. False on an
/// error, at the time limit (ETIMEDOUT) or when the peer ends first (errno 0).
bool receiveExactly(int fd, char* data, qsizetype size, int timeoutMs);

} // namespace plat
