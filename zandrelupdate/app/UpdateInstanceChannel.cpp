#include "zandrelupdate/app/UpdateInstanceChannel.h"

#include "Common/log/ProgramLog.h"
#include "Common/system/PeerCredentials.h"
#include "platform/TempFolder.h"

#include <QtCore/QTimer>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <unistd.h>

namespace {

const QByteArray kConfigRequest = QByteArrayLiteral("config\n");

bool SomeoneListens(const QString& path)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    return socket.waitForConnected(1000);
}

} // namespace

QString UpdateInstanceSocketPath()
{
    const QString folder = plat::privateTempFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/ZandrelUpdate.instance");
}

bool SendConfigRequest(const QString& path, int timeoutMs)
{
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kConfigRequest);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    if (socket.bytesAvailable() < 1 && !socket.waitForReadyRead(timeoutMs))
        return false;
    char answer = 0;
    return socket.getChar(&answer) && answer == '1';
}

CUpdateInstanceChannel::CUpdateInstanceChannel(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CUpdateInstanceChannel::OnNewConnection);
}

bool CUpdateInstanceChannel::Listen(const QString& path)
{
    if (path.isEmpty())
        return false;
    if (m_server->listen(path))
        return true;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError || SomeoneListens(path))
        return false;
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

void CUpdateInstanceChannel::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!PeerHasUserId(int(socket->socketDescriptor()), ::geteuid())) {
            LogPrintf("A settings request of another user was refused.");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < kConfigRequest.size())
                return;
            if (socket->read(kConfigRequest.size()) != kConfigRequest) {
                socket->abort();
                return;
            }
            socket->putChar('1');
            socket->flush();
            socket->disconnectFromServer();
            QTimer::singleShot(0, this, &CUpdateInstanceChannel::ConfigRequested);
        });
    }
}
