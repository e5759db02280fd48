#include "zandrelupdate/app/UpdateInstanceChannel.h"

#include "Common/log/ProgramLog.h"
#include "Common/system/PeerCredentials.h"
#include "platform/TempFolder.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kConfigRequest = QByteArrayLiteral("config\n");
constexpr int kPeerTimeoutMs = 5000;

bool SomeoneListens(const QString& path)
{
    return plat::connectLocal(path, 1000).get() >= 0;
}

} // namespace

// One connection of a peer of this user: the request is read as it comes, in the event loop;
// then the answer is sent and the connection closed. A peer that sends something else, ends
// early or takes too long is dropped unanswered.
class CUpdateInstanceChannel::Peer : public QObject {
public:
    Peer(plat::UniqueFd fd, CUpdateInstanceChannel& channel)
        : QObject(&channel), m_fd(std::move(fd)), m_channel(channel), m_notifier(m_fd.get(), QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
        QTimer::singleShot(kPeerTimeoutMs, this, [this] { Drop(); });
    }

private:
    void OnReadable()
    {
        while (!m_done) {
            // Never more than the request: whatever a peer sends after it is not read.
            const qsizetype had = m_buffer.size();
            m_buffer.resize(kConfigRequest.size());
            const ssize_t n = ::recv(m_fd.get(), m_buffer.data() + had, std::size_t(kConfigRequest.size() - had), 0);
            m_buffer.resize(had + std::max<ssize_t>(n, 0));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0 || !kConfigRequest.startsWith(m_buffer))
                return Drop();
            if (m_buffer.size() == kConfigRequest.size())
                return Answer();
        }
    }

    void Answer()
    {
        ::send(m_fd.get(), "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        Drop();
        QTimer::singleShot(0, &m_channel, &CUpdateInstanceChannel::ConfigRequested);
    }

    void Drop()
    {
        if (m_done)
            return;
        m_done = true;
        m_notifier.setEnabled(false);
        m_fd.reset();
        deleteLater();
    }

    plat::UniqueFd m_fd;
    CUpdateInstanceChannel& m_channel;
    QSocketNotifier m_notifier;
    QByteArray m_buffer;
    bool m_done = false;
};

QString UpdateInstanceSocketPath()
{
    const QString folder = plat::privateTempFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/ZandrelUpdate.instance");
}

bool SendConfigRequest(const QString& path, int timeoutMs)
{
    if (path.isEmpty())
        return false;
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return std::max(0, timeoutMs - int(clock.elapsed())); };
    const plat::UniqueFd socket = plat::connectLocal(path, timeoutMs);
    if (socket.get() < 0 || !plat::sendAll(socket.get(), kConfigRequest, left()))
        return false;
    char answer = 0;
    return plat::receiveExactly(socket.get(), &answer, 1, left()) && answer == '1';
}

CUpdateInstanceChannel::CUpdateInstanceChannel(QObject* parent) : QObject(parent) {}

CUpdateInstanceChannel::~CUpdateInstanceChannel() = default;

bool CUpdateInstanceChannel::Listen(const QString& path)
{
    if (path.isEmpty() || m_listener.isListening())
        return false;
    // An instance that still answers keeps its socket; one left by an instance that has ended
    // is replaced.
    if (SomeoneListens(path) || !m_listener.listen(path))
        return false;
    m_notifier = std::make_unique<QSocketNotifier>(m_listener.fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CUpdateInstanceChannel::OnNewConnection);
    return true;
}

void CUpdateInstanceChannel::OnNewConnection()
{
    for (plat::UniqueFd fd = m_listener.accept(); fd.get() >= 0; fd = m_listener.accept()) {
        if (!PeerHasUserId(fd.get(), ::geteuid())) {
            LogPrintf("A settings request of another user was refused.");
            continue;
        }
        new Peer(std::move(fd), *this);
    }
}
