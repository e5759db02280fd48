#pragma once
// A loopback FTP server for the tests and the benchmark (ftp_test_server.py beside this file):
// the real one (pyftpdlib over a folder, one user) or a scripted one whose replies a test
// chooses. The server runs as a child process of this object and ends with it.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

class QProcess;

/// How the real server serves besides its tree.
struct FtpTestServerOptions {
    /// A slow link: every reply and the first byte of every data connection this many
    /// milliseconds late (0: none).
    int delayMs = 0;
    /// Folders below the root (relative paths) whose LIST the server refuses.
    QStringList unlistable;
    /// Uploads into files whose names begin with one of these break after their first
    /// kilobyte: the server closes both connections (what arrived stays under the name sent).
    QStringList breakStor;
    /// Not empty: every first, third, fifth ... active-mode data connection is raced by an
    /// intruder bound to 127.0.0.2, which connects to the announced port before the server,
    /// sends a listing line of its own ("planted.txt") and reads what it is sent; this file
    /// gets "intruded <port>" per intrusion and "got <bytes>" per intruder's end.
    QString intruderLog;
};

class FtpTestServer {
public:
    enum class Behaviour {
        Normal,
        Silent,
        DropList,
        DropRetr,
        DropRetrOnce, ///< only the first RETR breaks
        RandomDrops,  ///< keeps uploaded files; about one transfer in three breaks at a random byte
        DropRetrTwice, ///< the first two RETRs break (a transfer's own second attempt included)
        /// keeps uploaded files; every second upload keeps only the first half of what arrived
        /// and is still confirmed ("226"), as a server that takes a broken data connection for
        /// its end
        ShortStor,
        /// RandomDrops and ShortStor of a server that offers MLST (size and time of a file)
        RandomDropsMlst,
        ShortStorMlst,
        SilentList,  ///< answers the log-in, never LIST
        EndlessList, ///< LIST sends entry lines without end (up to 1 GiB)
        EndlessJunk, ///< LIST sends lines that are no entries without end (up to 1 GiB)
        LongRetr,    ///< SIZE and RETR's answer name 1000 bytes, RETR sends up to 1 GiB
        ShortRetr,   ///< SIZE names 100000 bytes, RETR sends 1000
        OverRetr,    ///< SIZE and RETR's answer name 1000 bytes, RETR sends 5000 and ends well
        /// answers AUTH TLS and shows the certificate given to startScripted (nothing after)
        Tls,
        /// STOR's data connection has the smallest receive buffer and is closed unread after a
        /// second and a half ("426"): what a client sent sat in the socket buffers all along
        StallStor,
    };

    using Options = FtpTestServerOptions;

    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    /// pyftpdlib serving root for login/password, on port (0: a free one). Null when the server
    /// could not start (why says).
    static std::unique_ptr<FtpTestServer> startReal(const QString& root, const QString& login, const QString& password,
                                                    int port = 0, QString* why = nullptr,
                                                    const Options& options = Options());
    /// The scripted server; every LIST answers listing. certificate: for Tls, the PEM file with
    /// the certificate and key the server shows (tlsFile() names the test certificates).
    static std::unique_ptr<FtpTestServer> startScripted(Behaviour behaviour, const QByteArray& listing,
                                                        QString* why = nullptr, const QString& certificate = QString(),
                                                        int delayMs = 0);
    /// A file of the test certificates beside the server ("authority.pem" the authority that
    /// signed "good.pem", "expired.pem" and "other-host.pem"; "self-signed.pem" stands alone).
    static QString tlsFile(const QString& name);

    int port() const { return m_port; }
    /// The arguments the server process was started with (to show no password is among them).
    QStringList arguments() const;

private:
    FtpTestServer() = default;
    static std::unique_ptr<FtpTestServer> start(const QStringList& arguments, QString* why);

    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    QString m_workFile;
};
