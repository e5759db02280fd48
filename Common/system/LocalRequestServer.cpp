/*
 * Runs both ends of a one-request exchange over a local socket. The client side connects, sends
 * and waits for a single byte under one time limit. On the server side a notifier reports waiting
 * connections, each accepted one of the same user becomes a Peer that reads on its own notifier,
 * and the size rule decides when the request is whole and goes to the handler. Peers and pending
 * timers hang on one parent object, so destroying it cancels them together.
 */
#include "Common/system/LocalRequestServer.h"

#include "Common/log/ProgramLog.h"
#include "Common/system/PeerCredentials.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

bool SendLocalRequest(const QString& path, const QByteArray& request, int timeoutMs)
{
    if (path.isEmpty())
        return false;
    QElapsedTimer clock;
    clock.start();
    // What remains of the one limit, never negative: with 1000 ms and a connect that took 300, the
    // send gets 700 and the answer what is left after that.
    const auto left = [&] { return std::max(0, timeoutMs - int(clock.elapsed())); };
    const plat::UniqueFd socket = plat::connectLocal(path, timeoutMs);
    if (socket.get() < 0 || !plat::sendAll(socket.get(), request, left()))
        return false;
    char answer = 0;
    return plat::receiveExactly(socket.get(), &answer, 1, left()) && answer == '1';
}

// One connection: read as it becomes readable, never past the size the rule gives, then
// answered and closed, or dropped.
class CLocalRequestServer::Peer : public QObject {
public:
    Peer(plat::UniqueFd fd, CLocalRequestServer& server)
        : QObject(server.m_peers.get()), m_fd(std::move(fd)), m_server(server),
          m_notifier(m_fd.get(), QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
        // Counted from the accept, not from the last byte, so a peer sending slowly but steadily
        // is dropped too.
        QTimer::singleShot(server.m_readTimeoutMs, this, [this] { Drop(); });
    }

private:
    void OnReadable()
    {
        while (!m_done) {
            // Asked again after each read, as the answer may grow: a rule giving 4 for an empty
            // buffer and 10 once those 4 are read takes the buffer from 0 to 4 to 10 bytes, then
            // the request is whole.
            const qsizetype total = m_server.m_size(m_buffer);
            if (total < 0 || total < m_buffer.size())
                return Drop();
            if (total == m_buffer.size())
                return Answer();
            const qsizetype had = m_buffer.size();
            m_buffer.resize(total);
            const ssize_t n = ::recv(m_fd.get(), m_buffer.data() + had, std::size_t(total - had), 0);
            // Cuts the buffer back to the bytes that really came, because its size is what the
            // rule judges.
            m_buffer.resize(had + std::max<ssize_t>(n, 0));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0)
                return Drop();
        }
    }

    void Answer()
    {
        if (m_server.m_handler(m_buffer))
            ::send(m_fd.get(), "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        Drop();
    }

    void Drop()
    {
        if (m_done)
            return;
        // Drop can be reached again, by the timer, before the deferred deletion runs. The notifier
        // is switched off before its descriptor closes, and the server is told only once the
        // descriptor is free.
        m_done = true;
        m_notifier.setEnabled(false);
        m_fd.reset();
        m_server.OnDescriptorFreed();
        deleteLater();
    }

    // Declared before the notifier, which is built from it and must be destroyed first.
    plat::UniqueFd m_fd;
    CLocalRequestServer& m_server;
    QSocketNotifier m_notifier;
    QByteArray m_buffer;
    bool m_done = false;
};

CLocalRequestServer::CLocalRequestServer(RequestSize size, RequestHandler handler, QString refusedLine)
    : m_size(std::move(size)), m_handler(std::move(handler)), m_refusedLine(std::move(refusedLine))
{
}

CLocalRequestServer::~CLocalRequestServer()
{
    Close();
}

bool CLocalRequestServer::Listen(const QString& path)
{
    Close();
    if (path.isEmpty() || !m_listener.listen(path))
        return false;
    m_peers = std::make_unique<QObject>();
    m_notifier = std::make_unique<QSocketNotifier>(m_listener.fd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_peers.get(), [this] { OnNewConnection(); });
    return true;
}

void CLocalRequestServer::Close()
{
    // The notifier goes before the listener closes the descriptor it watches.
    m_notifier.reset();
    m_peers.reset();
    m_listener.close();
    m_paused = false;
}

void CLocalRequestServer::OnNewConnection()
{
    for (;;) {
        plat::UniqueFd fd = m_listener.accept();
        if (fd.get() < 0) {
            // A connection waits that cannot be taken for want of a descriptor: the listener
            // would be told of it again at once, for ever. It rests until one is freed.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                PauseForDescriptors();
            return;
        }
        if (!PeerHasUserId(fd.get(), ::geteuid())) {
            LogPrintf("%s", m_refusedLine);
            continue;
        }
        new Peer(std::move(fd), *this);
    }
}

void CLocalRequestServer::PauseForDescriptors()
{
    if (!m_notifier || m_paused)
        return;
    m_paused = true;
    m_notifier->setEnabled(false);
    LogPrintf("No descriptor is left to take a connection at %s; the listener waits for one.", m_listener.path());
    QTimer::singleShot(kDescriptorWaitMs, m_peers.get(), [this] { Resume(); });
}

void CLocalRequestServer::OnDescriptorFreed()
{
    // Posted rather than called, so accepting starts from the event loop and not inside a peer's
    // Drop. A later Resume finds m_paused cleared and does nothing.
    if (m_paused)
        QTimer::singleShot(0, m_peers.get(), [this] { Resume(); });
}

void CLocalRequestServer::Resume()
{
    if (!m_paused || !m_notifier)
        return;
    m_paused = false;
    m_notifier->setEnabled(true);
}
