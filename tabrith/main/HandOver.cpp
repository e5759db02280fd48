/*
 * Passes the arguments of one program start over a local socket to an instance that is already
 * listening, which emits them as a signal. A message is a four-byte big-endian length and then a
 * QStringList in QDataStream form; an accepted one is answered with the single character '1'. The
 * sending side blocks, with timeouts, and returns plain success or failure. The server runs from
 * socket signals: it checks the peer's user id, waits for the whole message, decodes it, answers,
 * and emits only the filtered arguments.
 */
#include "tabrith/main/HandOver.h"

#include "tabrith/main/TabrithCommandLine.h"

#include "Common/log/ProgramLog.h"
#include "platform/TempFolder.h"

#include <QtCore/QDataStream>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <algorithm>
#include <unistd.h>

namespace {

// Larger messages are refused: a command line of two paths and a line switch is far smaller.
constexpr quint32 kMaxMessageBytes = 256 * 1024;
// Counted from the moment the connection is taken; arriving data does not restart it.
constexpr int kReadTimeoutMs = 5000;

bool DecodeHandOver(const QByteArray& body, QStringList& args)
{
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_0);
    in >> args;
    // Bytes left over after the list are refused too, so a body is exactly one list.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    // No argument of a started program holds a NUL: a path with one would reach the system cut
    // short there, as the name of another file.
    return std::none_of(args.cbegin(), args.cend(), [](const QString& arg) { return arg.contains(QChar(0)); });
}

// Keeps only what a hand-over may carry: the line switch and the paths.
QStringList AllowedPart(const QStringList& received)
{
    // The list is parsed and built again rather than filtered word by word: -REPLACE:"a" -LINE:3
    // -- /x/left comes out as -LINE:3 -- /x/left.
    return HandOverArguments([&] {
        TabrithCommandLine commandLine = ParseTabrithCommandLine(received);
        commandLine.replace.reset();
        commandLine.replaceBy.reset();
        return commandLine;
    }());
}

} // namespace

QString HandOverSocketPath()
{
    // Without a private folder the path is empty, which both HandOverToRunningProgram and Listen
    // turn down.
    const QString folder = plat::privateTempFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Tabrith.handover");
}

QByteArray EncodeHandOver(const QStringList& args)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    // Must be the version DecodeHandOver sets, or the two sides could disagree on the layout.
    out.setVersion(QDataStream::Qt_6_0);
    out << args;
    QByteArray message(4, '\0');
    // The length leaves out its own four bytes: a body of 300 bytes gets the header 00 01 2C after
    // a leading 00, and the message is 304 bytes long.
    qToBigEndian(quint32(body.size()), message.data());
    return message + body;
}

bool HandOverToRunningProgram(const QString& path, const QStringList& args, int timeoutMs)
{
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    // Connecting, writing and waiting for the answer each get the full timeoutMs, so the call can
    // block for about three times that.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(EncodeHandOver(args));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (socket.bytesAvailable() < 1) {
        // Each turn waits only for the rest: with 400 of 1000 ms gone, at most 600 more.
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == '1';
}

CHandOverServer::CHandOverServer(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    // Has to come before listen(), which applies the access rights when it creates the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CHandOverServer::OnNewConnection);
}

CHandOverServer::~CHandOverServer() = default;

bool CHandOverServer::Listen(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (m_server->listen(path))
        return true;
    // A socket file outlives a process that did not close it, and listen() then finds the address
    // in use. Removing the file would not cure other errors.
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

QString CHandOverServer::ListenPath() const
{
    return m_server->fullServerName();
}

void CHandOverServer::Close()
{
    m_server->close();
}

void CHandOverServer::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerHasUserId(int(socket->socketDescriptor()), ::geteuid())) {
            LogPrintf("Command line hand-over refused: the peer runs as another user.");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A peer that never finishes its message is dropped after a while.
        QPointer<QLocalSocket> guarded(socket);
        // The socket is also the timer's context, so its deletion cancels the call.
        QTimer::singleShot(kReadTimeoutMs, socket, [guarded] {
            if (guarded)
                guarded->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < 4)
                return;
            char header[4];
            // readyRead can come for any piece of a message. Peeking consumes nothing, so the next
            // signal starts again from the same header.
            socket->peek(header, 4);
            const quint32 size = qFromBigEndian<quint32>(header);
            if (size > kMaxMessageBytes) {
                socket->abort();
                return;
            }
            // The size limit is checked first, which also keeps 4 + size from wrapping in 32 bits.
            if (socket->bytesAvailable() < qint64(4 + size))
                return;
            socket->read(4);
            QStringList args;
            if (!DecodeHandOver(socket->read(size), args)) {
                socket->abort();
                return;
            }
            socket->putChar('1');
            socket->flush();
            socket->disconnectFromServer();
            // The sender ends at once; the files are opened afterwards.
            const QStringList allowed = AllowedPart(args);
            // The server is the timer's context: if it is deleted before the event loop runs
            // again, nothing is emitted.
            QTimer::singleShot(0, this, [this, allowed] { emit CommandLineReceived(allowed); });
        });
    }
}
