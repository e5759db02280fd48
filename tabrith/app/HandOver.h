#pragma once
// Handing a command line to a running Tabrith. The first program started listens on a local
// socket (mode 0700, platform/LocalSocket.h) in the user's private temporary folder (mode 0700,
// platform/TempFolder.h); a later start with files sends its arguments there and ends once they
// are taken. The listener takes a command line only from a peer of its own user id
// (SO_PEERCRED), whatever the socket file's rights, reads at most kMaxHandOverBytes of it within
// a few seconds, refuses one with a NUL in an argument, and keeps only the paths and "-LINE:" of
// it. It runs in the program's event loop and never waits on a peer: one that stalls holds up
// nobody else.
//
// A message is a 32-bit big-endian byte count followed by a QDataStream of a QStringList; the
// answer is one byte, '1' when the command line was taken.
#include "Common/system/LocalRequestServer.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>

/// Larger messages are refused: a command line of two paths and a line switch is far smaller.
constexpr quint32 kMaxHandOverBytes = 256 * 1024;

/// The socket's path in the private temporary folder; "" when that folder cannot be had.
QString HandOverSocketPath();

/// The message for args.
QByteArray EncodeHandOver(const QStringList& args);

/// Sends args to the program listening at path and waits up to timeoutMs for its answer.
/// True when it took them; false when nobody listens there or nobody answered.
bool HandOverToRunningProgram(const QString& path, const QStringList& args, int timeoutMs = 5000);

class CHandOverServer : public QObject {
    Q_OBJECT

public:
    explicit CHandOverServer(QObject* parent = nullptr);
    ~CHandOverServer() override;

    /// Listens at path. A socket file left by a program that no longer runs is replaced (the
    /// caller has found nobody answering there). False when the socket cannot be made.
    bool Listen(const QString& path);
    QString ListenPath() const;
    /// Stops listening, drops the peers not yet answered and removes the socket file (unless a
    /// later program listens there now).
    void Close();
    /// How long a peer may take to send its whole message before it is dropped (5 s).
    void SetReadTimeout(int ms) { m_server.SetReadTimeout(ms); }

signals:
    /// The arguments a peer handed over (the program name not included): "-LINE:" when it was
    /// given, then "--" and the paths.
    void CommandLineReceived(const QStringList& args);

private:
    CLocalRequestServer m_server;
};
