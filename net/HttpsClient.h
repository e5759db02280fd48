#pragma once
// Fetching files over HTTPS for the updater. Only "https://" addresses are accepted (also after
// a redirect), the server's certificate must chain to a trusted authority and name the host
// that was asked for; nothing is ever fetched in the clear. Each call makes its own easy handle
// (net/CurlEasy.h).
//
// Whatever the server sends, a call is bounded: in bytes (a body never grows past the size the
// caller expects, or past a hard cap when it expects none; nothing is held in memory but what
// HttpsFetchBytes is asked for), and in time (the connect, a server that stops sending, the whole
// transfer). The caller may stop a call from another thread through its cancelled test, which
// is asked at least ten times a second, also while the server is silent.
//
// Every failure comes back as false with a one-line text for the user and the log that says
// what went wrong ("The address must begin with https://: ...", libcurl's own error text,
// "The server answered 404 for ...", "... is larger than the 5023 bytes expected").
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace net {

/// The most a download whose size the caller does not give may bring (2 GiB).
constexpr qint64 kHttpsMaxDownloadBytes = qint64(2) << 30;

struct HttpsOptions {
    /// Authorities to trust, a PEM file; empty: the system's store.
    QString caFile;
    /// The connection with its TLS handshake.
    long connectTimeoutSeconds = 30;
    /// A transfer that moves no byte for this long fails (0: no limit).
    long stallTimeoutSeconds = 60;
    /// Whole transfer; 0 for no limit.
    long transferTimeoutSeconds = 600;
    /// The hard cap of HttpsDownloadToFile when the caller expects no size.
    qint64 maxDownloadBytes = kHttpsMaxDownloadBytes;
    QString userAgent = QStringLiteral("zandrel");
    /// Asked on the transferring thread at least every 100 ms: true stops the call, which then
    /// fails with a text saying it was cancelled. Empty: never.
    std::function<bool()> cancelled;
    /// Told on the transferring thread of the body's bytes received so far and of the size
    /// expected (-1 when unknown). Empty: nobody is told.
    std::function<void(qint64 done, qint64 total)> progress;
};

/// Size and time stamp the server gives for a file.
struct RemoteFileInfo {
    qint64 size = -1;          ///< Content-Length, -1 when the server gave none
    qint64 lastModified = -1;  ///< Last-Modified as seconds since 1970 (UTC), -1 when none
};

/// What a downloaded body must be.
struct ExpectedBody {
    /// Its exact size; -1 when unknown (the options' maxDownloadBytes then bounds it).
    qint64 size = -1;
    /// Its SHA-256 (32 bytes), computed while the body streams in; empty: not checked.
    QByteArray sha256;
};

/// "" when url may be fetched (an https:// address with a host), else the reason.
QString CheckHttpsUrl(const QString& url);

/// Asks the server for the size and time of url without fetching it (a HEAD request).
bool HttpsQueryInfo(const QString& url, const HttpsOptions& options, RemoteFileInfo& info, QString* errorText);

/// Reads url to its end into out; a body larger than maxBytes fails as soon as it is seen to
/// be (nothing is cut silently, nothing beyond maxBytes is kept).
bool HttpsFetchBytes(const QString& url, const HttpsOptions& options, qint64 maxBytes, QByteArray& out,
                     QString* errorText);

/// Writes url into the file at path (created or emptied, mode 0600) as it streams in. The
/// transfer stops, and fails, as soon as the body is seen to be larger than expected (a length
/// the server announces included); a body shorter than expected or than the length the server
/// announced fails, and so does one whose SHA-256 is not the one expected. The file is left as
/// written either way, never longer than expected; the caller decides what becomes of a failed
/// one.
bool HttpsDownloadToFile(const QString& url, const HttpsOptions& options, const QString& path, const ExpectedBody& expected,
                         QString* errorText);
/// The same into the empty file open for writing on fd (synced, left open), named shownName in
/// messages: for a file its writer made and holds (a part file), never opened again by name.
bool HttpsDownloadToFd(const QString& url, const HttpsOptions& options, int fd, const QString& shownName,
                       const ExpectedBody& expected, QString* errorText);

} // namespace net
