#pragma once
// One request per connection on a local socket of this user's processes: the listener takes a
// connection only from a peer of its own user id (SO_PEERCRED), whatever the socket file's
// rights, reads the request in the event loop as it comes, never more of it than its size, and
// answers one byte, '1', when the request was taken; then it closes the connection. A peer that
// sends what the size rule refuses, ends early or takes too long is dropped unanswered. Nothing
// here ever waits on a peer: one that stalls holds up nobody else. When the process has no
// descriptor left for a waiting connection, the listener rests until one of its peers is done
// or a short while has passed, rather than be woken for the same connection again and again.
#include "platform/LocalSocket.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QSocketNotifier;

/// Sends request to the listener at path and waits up to timeoutMs in all for its answer.
/// True when the request was taken; false when nobody listens there or nobody answered.
bool SendLocalRequest(const QString& path, const QByteArray& request, int timeoutMs);

class CLocalRequestServer {
public:
    /// The whole request's size in bytes, told from the bytes read so far: while too few are
    /// read to tell, the number needed to tell; -1 refuses the request.
    using RequestSize = std::function<qsizetype(const QByteArray& start)>;
    /// Called on the event loop's thread with each whole request, before the answer is sent;
    /// true when it was taken. It must not wait: post what takes time.
    using RequestHandler = std::function<bool(const QByteArray& request)>;

    /// refusedLine goes to the program log for each peer of another user.
    CLocalRequestServer(RequestSize size, RequestHandler handler, QString refusedLine);
    ~CLocalRequestServer();
    CLocalRequestServer(const CLocalRequestServer&) = delete;
    CLocalRequestServer& operator=(const CLocalRequestServer&) = delete;

    /// Listens at path (a socket file there is replaced); false when the socket cannot be made.
    bool Listen(const QString& path);
    bool IsListening() const { return m_listener.isListening(); }
    QString ListenPath() const { return m_listener.path(); }
    /// Stops listening, drops the peers not yet answered and removes the socket file (unless
    /// another listener is there now).
    void Close();
    /// How long a peer may take to send its whole request before it is dropped (5 s).
    void SetReadTimeout(int ms) { m_readTimeoutMs = ms; }

    /// How long the listener rests when no descriptor is left, unless a peer frees one first.
    static constexpr int kDescriptorWaitMs = 100;

private:
    class Peer;
    void OnNewConnection();
    void PauseForDescriptors();
    void OnDescriptorFreed();
    void Resume();

    RequestSize m_size;
    RequestHandler m_handler;
    QString m_refusedLine;
    int m_readTimeoutMs = 5000;
    plat::LocalListener m_listener;
    std::unique_ptr<QSocketNotifier> m_notifier;
    /// Parent of the peers still sending (each deletes itself once answered or dropped).
    std::unique_ptr<QObject> m_peers;
    bool m_paused = false; ///< resting for want of a descriptor
};
