#pragma once
// Files that are no regular files, for the tests that check that content reads never open
// them or never wait on them: a FIFO, a listening socket, and a watch that tells whether
// anything opened a path.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <thread>

namespace testsupport {

/// Makes a FIFO at path (ADD_FAILURE when the system refuses).
void makeFifo(const QString& path);

/// A FIFO at path with a writer waiting in open() for a reader, as a program that feeds a pipe
/// waits: the first open for reading by anyone releases it. The object releases it at the end
/// (if nothing did before) and waits for it.
class FifoWithWaitingWriter {
public:
    explicit FifoWithWaitingWriter(const QString& path);
    ~FifoWithWaitingWriter();
    FifoWithWaitingWriter(const FifoWithWaitingWriter&) = delete;
    FifoWithWaitingWriter& operator=(const FifoWithWaitingWriter&) = delete;

private:
    QString m_path;
    std::thread m_writer;
};

/// A FIFO that no program writes to. Code that opens it for reading and waits for a writer
/// would hang the test run for good; so that such a fault fails its test instead, a watchdog
/// looks for a waiting reader after a grace period and lets it go (it opens the writing end
/// and closes it again, which gives the reader an empty read). Code that refuses the FIFO
/// never meets the watchdog.
class UnwrittenFifo {
public:
    explicit UnwrittenFifo(const QString& path);
    ~UnwrittenFifo();
    UnwrittenFifo(const UnwrittenFifo&) = delete;
    UnwrittenFifo& operator=(const UnwrittenFifo&) = delete;

    bool made() const { return m_made; }
    /// Whether some reader was found waiting for a writer and had to be let go.
    bool releasedAReader() const { return m_released; }

private:
    void watch();

    QByteArray m_path;
    bool m_made;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_released{false};
    std::thread m_watchdog;
};

/// A Unix socket bound at path, removed with the object.
class BoundSocket {
public:
    explicit BoundSocket(const QString& path);
    ~BoundSocket();
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

private:
    int m_fd = -1;
    QString m_path;
};

/// Watches one path (without following a link at it) for opens by anyone, this process
/// included. Events are queued as the opens happen, so opened() after a call tells for certain
/// whether that call opened the path.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    /// True when the path was opened since the watch began or the last call.
    bool opened();

private:
    int m_fd = -1;
};

} // namespace testsupport
