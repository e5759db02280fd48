#include "tabrith/app/HandOver.h"

#include "tabrith/app/TabrithCommandLine.h"

#include "Common/log/ProgramLog.h"
#include "platform/TempFolder.h"

#include <QtCore/QDataStream>
#include <QtCore/QElapsedTimer>
#include <QtCore/QIODevice>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kHeaderBytes = 4;

bool DecodeHandOver(const QByteArray& body, QStringList& args)
{
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    in >> args;
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    // No argument of a started program holds a NUL: a path with one would reach the system cut
    // short there, as the name of another file.
    return std::none_of(args.cbegin(), args.cend(), [](const QString& arg) { return arg.contains(QChar(0)); });
}

// Keeps only what a hand-over may carry: the line switch and the paths.
QStringList AllowedPart(const QStringList& received)
{
    return HandOverArguments([&] {
        TabrithCommandLine commandLine = ParseTabrithCommandLine(received);
        commandLine.replace.reset();
        commandLine.replaceBy.reset();
        return commandLine;
    }());
}

} // namespace

// One connection of a peer of this user: its message is read as it comes, in the event loop,
// up to its announced size; then the answer is sent and the connection closed. A peer that
// announces too much, sends something else, ends early or takes too long is dropped unanswered.
class CHandOverServer::Peer : public QObject {
public:
    Peer(plat::UniqueFd fd, CHandOverServer& server)
        : QObject(server.m_peers.get()), m_fd(std::move(fd)), m_server(server),
          m_notifier(m_fd.get(), QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
        QTimer::singleShot(server.m_readTimeoutMs, this, [this] { Drop(); });
    }

private:
    void OnReadable()
    {
        while (!m_done) {
            // Never more than the message: whatever a peer sends after it is not read.
            const qsizetype wanted = (m_buffer.size() < kHeaderBytes ? kHeaderBytes : kHeaderBytes + m_size) - m_buffer.size();
            const qsizetype had = m_buffer.size();
            m_buffer.resize(had + wanted);
            const ssize_t n = ::recv(m_fd.get(), m_buffer.data() + had, std::size_t(wanted), 0);
            m_buffer.resize(had + std::max<ssize_t>(n, 0));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0)
                return Drop();
            if (m_buffer.size() == kHeaderBytes) {
                m_size = qFromBigEndian<quint32>(m_buffer.constData());
                if (m_size > kMaxHandOverBytes)
                    return Drop();
            }
            if (m_buffer.size() == kHeaderBytes + qsizetype(m_size))
                return Answer();
        }
    }

    void Answer()
    {
        QStringList args;
        if (!DecodeHandOver(m_buffer.mid(kHeaderBytes), args))
            return Drop();
        ::send(m_fd.get(), "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        Drop();
        m_server.OnMessage(AllowedPart(args));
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
    CHandOverServer& m_server;
    QSocketNotifier m_notifier;
    QByteArray m_buffer;
    quint32 m_size = 0;
    bool m_done = false;
};

QString HandOverSocketPath()
{
    const QString folder = plat::privateTempFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Tabrith.handover");
}

QByteArray EncodeHandOver(const QStringList& args)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << args;
    QByteArray message(kHeaderBytes, '\0');
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

bool HandOverToRunningProgram(const QString& path, const QStringList& args, int timeoutMs)
{
    if (path.isEmpty())
        return false;
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return std::max(0, timeoutMs - int(clock.elapsed())); };
    const plat::UniqueFd socket = plat::connectLocal(path, timeoutMs);
    if (socket.get() < 0 || !plat::sendAll(socket.get(), EncodeHandOver(args), left()))
        return false;
    char answer = 0;
    return plat::receiveExactly(socket.get(), &answer, 1, left()) && answer == '1';
}

CHandOverServer::CHandOverServer(QObject* parent) : QObject(parent) {}

CHandOverServer::~CHandOverServer()
{
    Close();
}

bool CHandOverServer::Listen(const QString& path)
{
    Close();
    if (path.isEmpty() || !m_listener.listen(path))
        return false;
    m_peers = std::make_unique<QObject>();
    m_notifier = std::make_unique<QSocketNotifier>(m_listener.fd(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &CHandOverServer::OnNewConnection);
    return true;
}

QString CHandOverServer::ListenPath() const
{
    return m_listener.path();
}

void CHandOverServer::Close()
{
    m_notifier.reset();
    m_peers.reset();
    m_listener.close();
}

void CHandOverServer::OnNewConnection()
{
    for (plat::UniqueFd fd = m_listener.accept(); fd.get() >= 0; fd = m_listener.accept()) {
        if (!PeerHasUserId(fd.get(), ::geteuid())) {
            LogPrintf("Command line hand-over refused: the peer runs as another user.");
            continue;
        }
        new Peer(std::move(fd), *this);
    }
}

void CHandOverServer::OnMessage(const QStringList& args)
{
    // The sender ends at once; the files are opened afterwards.
    QTimer::singleShot(0, this, [this, args] { emit CommandLineReceived(args); });
}
