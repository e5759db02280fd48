#pragma once
// One FTP control connection on one libcurl easy handle (CurlEasy): log-in, a liveness probe,
// raw commands, folder listings, streamed downloads, and uploads that check and rename what the
// server stored within their own request. libcurl keeps the control connection
// open between calls and changes folder itself (one "CWD <folder>" per change), so a call
// names absolute remote paths ("/a/b/" for a folder, "/a/b.txt" for a file).
//
// Safety: every text that goes into a command line (a command, a LIST argument, a path) is
// refused when it holds CR, LF or NUL, so that no name can add a command of its own. The only
// peer is the server given to open(): no redirect, no other protocol, the address of a
// passive data connection is the control connection's, and an active-mode data connection is
// taken only from the control connection's peer address: another is refused (traced as a
// refusal) before a byte is read from it or sent to it, and the request is made again, at most
// twice, while nothing of it has been handed over yet. TLS is asked for with AUTH TLS; by
// default a server that does not offer it is spoken to in plain FTP, one that does must show
// a certificate the system's store vouches for.
//
// Remote names are bytes; here they are QStrings in the suite's lossless path encoding
// (platform/PathEncoding.h), so a name that is not UTF-8 reaches the server unchanged.
#include "net/CurlEasy.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace net {

enum class FtpTls {
    Try,     ///< AUTH TLS, plain FTP when the server refuses it
    Require, ///< AUTH TLS or no connection
    Off,     ///< plain FTP only
};

/// Where and how to log in.
struct FtpEndpoint {
    QString server;      ///< host name or address, no scheme, no path
    int port = 21;       ///< 1 to 65535
    QString login;
    QString password;
    bool passive = false;
    int timeoutSeconds = 30; ///< connect, server answer and stall limit
    FtpTls tls = FtpTls::Try;
    /// The certificates a TLS server's certificate must chain to, as a PEM file; empty: the
    /// system's store (tests name their own authority).
    QString trustFile;
};

class FtpClient {
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    /// The protocol trace of every later call: the lines sent and received (passwords masked
    /// by CurlEasy); libcurl's own information texts only with withInfo.
    void setTraceHook(TraceHook hook, bool withInfo = false);

    /// A flag another thread sets to stop the request under way (null: none); it must outlive
    /// the client. A stopped request ends within a second, its call returns as failed (download:
    /// 0, cancelled) with wasCancelled() true, and the client is closed: the state of the
    /// connection is not known any more.
    void setCancelFlag(const std::atomic<bool>* flag);
    /// True when the last request was stopped by the cancel flag.
    bool wasCancelled() const { return m_wasCancelled; }

    /// Connects and logs in. True when the server accepted the login; otherwise errorText()
    /// and lastReply() say why. When the server's TLS certificate was refused, errorText() says
    /// which check failed (not trusted, another host's name, expired or not yet valid) and
    /// certificateRefused() is true. An endpoint whose port is out of range or whose server or
    /// login holds a line break is refused without any traffic.
    bool open(const FtpEndpoint& endpoint);
    bool certificateRefused() const { return m_certificateRefused; }
    /// True between a successful open() and close() (whether or not the server is still there).
    bool isOpen() const { return m_open; }
    /// Tests the open control connection: false when the server closed it or said something
    /// unasked (a "421" before closing); otherwise, unless the server answered within the last
    /// few seconds, asks it for its current folder (PWD). False when it does not answer. On
    /// false the client is closed. A probe never opens a second connection.
    bool probe();
    /// Closes the control connection (QUIT when the server is still there).
    void close();

    /// Sends one command that opens no data connection (DELE, MKD, RNFR, SITE ...) after
    /// changing to folder (empty: no change). True when the server's answer is below 400;
    /// reply gets the answer's last line.
    bool command(const QString& folder, const QString& commandLine, QString* reply = nullptr);
    /// Renames (moves) one absolute remote path to another: RNFR and RNTO. True when the server
    /// accepted both. modified, when given, gets the time of the renamed file (MDTM of to, asked
    /// in the same request; -1 when the server does not tell).
    bool rename(const QString& from, const QString& to, qint64* modified = nullptr);
    /// Receives each chunk of a download or a listing; false stops the transfer.
    using ChunkSink = std::function<bool(const char* data, size_t size)>;
    /// The reply data of LIST in folder ("/a/b/"), with argument appended when not empty
    /// ("LIST name"), handed to sink chunk by chunk until the data connection ends. A sink that
    /// returns false ends the request as failed (its reason is the sink's to tell).
    bool list(const QString& folder, const QString& argument, const ChunkSink& sink);
    /// The whole reply data of LIST in listing (for replies known to be small).
    bool list(const QString& folder, const QString& argument, QByteArray* listing);

    /// Told the bytes so far and the total when known (-1); false cancels.
    using ProgressHook = std::function<bool(qint64 done, qint64 total)>;
    /// expectedSize of download(): the size the server tells before it sends the file.
    static constexpr qint64 kServerSize = -2;
    /// Downloads remotePath into sink, binary unless ascii. expectedSize >= 0 (or the server's
    /// own size, for kServerSize, when it tells one) is checked against what arrived (binary
    /// only): the transfer stops as failed as soon as more bytes came than expected, and one
    /// that ends short fails too (errorText() says which). modified, when given, gets the file's time on the server (MDTM, seconds since the
    /// epoch; -1 when the server does not tell), asked in the same request. Returns 1 done,
    /// 0 cancelled, -1 failed.
    int download(const QString& remotePath, bool ascii, const ChunkSink& sink, qint64 expectedSize = -1,
                 const ProgressHook& progress = nullptr, qint64* received = nullptr, qint64* modified = nullptr);

    /// Gives the next bytes of an upload: fills at most size bytes of buffer and returns the
    /// count, 0 at the end, kSourceCancelled to cancel or kSourceFailed when it cannot read.
    using ChunkSource = std::function<qint64(char* buffer, size_t size)>;
    static constexpr qint64 kSourceCancelled = -1;
    static constexpr qint64 kSourceFailed = -2;
    /// What storeAndRename() does once the server has confirmed a transfer, in the same request.
    struct StoreCheck {
        /// At least 0: the stored file must hold exactly this many bytes, and the source must
        /// have given exactly as many, before anything else is sent; otherwise the request ends
        /// there (the stored file keeps its name) and the connection is closed.
        qint64 expectedSize = -1;
        /// Not empty: the stored file is renamed to this absolute path (RNFR, RNTO) after the
        /// size check.
        QString renameTo;
        /// The server's time of the stored file (from the size check's MLST when the server
        /// offers it, else MDTM of the new name after the rename).
        bool wantTime = false;
    };
    /// What the server answered to the steps of a StoreCheck.
    struct StoreOutcome {
        qint64 storedSize = -1;    ///< the size the server told (-1: not asked or not told)
        qint64 modified = -1;      ///< the server's time of the file (-1: not known)
        bool sizeMismatch = false; ///< the size check failed: nothing was renamed
        bool renamed = false;      ///< the file has its new name
        bool renameRefused = false; ///< the server refused RNFR or RNTO (the file keeps its stored name)
        /// The server refused MLST for this name (some cannot tell it for a name that is not
        /// UTF-8), or its answer told no size: the file is stored whole as far as the transfer
        /// knows, unchecked and not renamed (the connection may have been closed).
        bool mlstRefused = false;
    };
    /// Uploads what source gives to remotePath (STOR, the file replaced when the server allows),
    /// binary unless ascii, then, in the same request, checks the stored size and renames the
    /// file (check). sent gets the bytes handed to the connection. Returns 1 when the transfer
    /// and every step of check succeeded, 0 cancelled, -1 failed (also when the source could
    /// not be read); outcome tells which step failed.
    int storeAndRename(const QString& remotePath, bool ascii, const ChunkSource& source, const StoreCheck& check,
                       qint64* sent, StoreOutcome* outcome);
    /// During an upload (from its source): the bytes given to the data connection that have not
    /// left this machine yet (the socket's send queue); 0 when it cannot be told.
    qint64 unsentDataBytes() const;
    /// True when the server offers MLST with the size and time of a file (FEAT at log-in).
    bool hasMlst() const { return m_hasMlst; }
    /// The size (SIZE) and modification time (MDTM, seconds since the epoch, -1 when the server
    /// does not tell) of a remote file. False when the server knows no such file.
    bool fileInfo(const QString& remotePath, qint64* size, qint64* modified);

    QString errorText() const { return m_errorText; }
    /// The text that says which check refused the server's certificate, from libcurl's code and
    /// the verification result of OpenSSL (exposed for the tests); empty for a code that is no
    /// refusal of a certificate.
    static QString certificateRefusal(int curlCode, long verifyResult, const QString& server);
    /// The server's last answer line (CR and LF removed), as the trace showed it; empty when the
    /// last request got no answer.
    QString lastReply() const { return m_lastReply; }
    /// Connections opened since open(): more than one means the first was lost and made anew.
    int connectionsMade() const { return m_connections; }

    /// True when text may stand in a command line: no CR, LF or NUL.
    static bool isSafeCommandText(const QString& text);
    /// The URL of a remote path on the endpoint: absolute, each element percent-encoded from
    /// its bytes. Exposed for the tests.
    static QByteArray urlOf(const FtpEndpoint& endpoint, const QString& remotePath);

private:
    /// False (with the error set) when the connection is closed or remotePath is no file name
    /// that may go into a command.
    bool canTransferFile(const QString& remotePath);
    /// Runs the request set up on the handle. When a data connection from another address than
    /// the server's was refused, the request is made again while untouched (when given) says
    /// that nothing of it was handed over yet.
    bool performOn(const QString& remotePath, const std::function<bool()>& untouched = {});
    /// libcurl's socket-option callback: notes the data socket, and refuses an accepted
    /// connection whose peer is not the server.
    static int onSocket(void* self, int socket, int purpose);
    /// The folder ("/a/b/") a request on path should name: the folder the connection is in when
    /// path lies there, else "/" (absolute paths in the commands need no folder change).
    QString folderFor(const QString& path) const;
    void resetRequest();
    /// Gives the handle the trace hook: the lines go to m_hook, and the verb of every command
    /// sent is noted.
    void installTrace();
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    /// Follows the answers after a transfer for a StoreCheck; false stops the request.
    bool followStore(const QByteArray& line);
    void fail(const QString& text);

    std::unique_ptr<CurlEasy> m_easy;
    const std::atomic<bool>* m_cancel = nullptr;
    bool m_wasCancelled = false;
    bool m_certificateRefused = false;
    /// The verb of the last command line sent ("SIZE"), so that an answer can be told apart.
    QByteArray m_lastSentVerb;
    /// The size the server told in answer to SIZE during the current request (-1: none).
    qint64 m_serverSize = -1;
    TraceHook m_hook;
    bool m_traceInfo = false;
    FtpEndpoint m_endpoint;
    bool m_open = false;
    int m_connections = 0;
    QString m_errorText;
    QString m_lastReply;
    /// The last "213" answer of the current request (SIZE, MDTM), without the code.
    QByteArray m_lastStatus;
    /// The folder the connection is in after the last request ("/a/b/"; empty: not known).
    QString m_currentFolder;
    QElapsedTimer m_lastAnswer; ///< since the server last answered a request
    /// The address of the last data connection refused during the current request (empty: none).
    QString m_refusedPeer;
    /// The socket of the data connection of the current request (-1: none known).
    int m_dataSocket = -1;
    bool m_hasMlst = false;       ///< the server's FEAT offers MLST with size and modify
    bool m_featMlst = false;      ///< the answer lines of FEAT are being read

    /// The answers a storeAndRename() request is waiting for, in order after the transfer's.
    enum class StoreStep { SizeBySize, SizeByMlst, RenameFrom, RenameTo, Time };
    struct StoreState {
        bool active = false;
        bool preliminarySeen = false; ///< the transfer's 1xx answer has come
        bool confirmed = false;       ///< the transfer's final answer has come
        size_t next = 0;              ///< index into steps of the next final answer
        std::vector<StoreStep> steps;
        qint64 expectedSize = -1;
        const qint64* sent = nullptr; ///< the bytes the source gave so far
        qint64 factSize = -1;         ///< size and time of an MLST facts line
        qint64 factTime = -1;
        StoreOutcome* outcome = nullptr;
    } m_store;
};

} // namespace net
