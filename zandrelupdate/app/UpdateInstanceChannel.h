#pragma once
// How a "config" start asks the background instance to open its settings: the background
// instance listens on a local socket (platform/LocalSocket.h) in the user's private temporary
// folder ("ZandrelUpdate.instance"), takes the request only from a peer of its own user id and
// answers one byte, '1'. Nothing is broadcast. The listener runs in the program's event loop and
// never waits on a peer.
#include "Common/system/LocalRequestServer.h"

#include <QtCore/QObject>
#include <QtCore/QString>

/// The socket's path; "" when the private temporary folder cannot be had.
QString UpdateInstanceSocketPath();

/// Asks the instance listening at path to open its settings. True when it took the request.
bool SendConfigRequest(const QString& path, int timeoutMs = 5000);

class CUpdateInstanceChannel : public QObject {
    Q_OBJECT

public:
    explicit CUpdateInstanceChannel(QObject* parent = nullptr);
    ~CUpdateInstanceChannel() override;

    /// Listens at path (a socket file left by an instance that no longer answers is replaced;
    /// false while another instance answers there).
    bool Listen(const QString& path);

signals:
    /// A peer of this user asked for the settings.
    void ConfigRequested();

private:
    CLocalRequestServer m_server;
};
