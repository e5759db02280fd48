#pragma once
// Fetching files over HTTPS for the updater. Only "https://" addresses are accepted (also after
// a redirect), the server's certificate must chain to a trusted authority and name the host
// that was asked for; nothing is ever fetched in the clear. Each call makes its own easy handle
// (net/CurlEasy.h).
//
// Every failure comes back as false with a one-line text for the user and the log that says
// what went wrong ("The address must begin with https://: ...", libcurl's own error text,
// "The server answered 404 for ...").
#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace net {

struct HttpsOptions {
    /// Authorities to trust, a PEM file; empty: the system's store.
    QString caFile;
    long connectTimeoutSeconds = 30;
    /// Whole transfer; 0 for no limit.
    long transferTimeoutSeconds = 600;
    QString userAgent = QStringLiteral("zandrel");
};

/// Size and time stamp the server gives for a file.
struct RemoteFileInfo {
    qint64 size = -1;          ///< Content-Length, -1 when the server gave none
    qint64 lastModified = -1;  ///< Last-Modified as seconds since 1970 (UTC), -1 when none
};

/// "" when url may be fetched (an https:// address with a host), else the reason.
QString CheckHttpsUrl(const QString& url);

/// Asks the server for the size and time of url without fetching it (a HEAD request).
bool HttpsQueryInfo(const QString& url, const HttpsOptions& options, RemoteFileInfo& info, QString* errorText);

/// Reads url to its end into out; a body larger than maxBytes fails (nothing is cut silently).
bool HttpsFetchBytes(const QString& url, const HttpsOptions& options, qint64 maxBytes, QByteArray& out,
                     QString* errorText);

/// Writes url into the file at path (created or emptied, mode 0600). A body shorter than the
/// length the server announced is a failure. The file is left as written either way; the
/// caller decides what becomes of a failed one.
bool HttpsDownloadToFile(const QString& url, const HttpsOptions& options, const QString& path, QString* errorText);

} // namespace net
