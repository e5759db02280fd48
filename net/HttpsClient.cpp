/*
 * Fetches over HTTPS with libcurl: a file's size and time alone, a body into memory, or a body
 * into a file whose size and SHA-256 can be checked. Each request has its own CurlEasy, which
 * passes through Prepare and then Perform, so no state carries over between calls. While Perform
 * runs, libcurl hands the body to a write callback, which stops the transfer by returning 0 and
 * notes the reason in its sink. libcurl reports that only as a write error, so the fetching
 * functions read the sink after Perform and put the exact reason in place of its text.
 */
#include "net/HttpsClient.h"

#include "net/CurlEasy.h"
#include "platform/PathEncoding.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace net {
namespace {

void SetError(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
}

// Sets easy up for url: HTTPS only (redirects too), the peer's certificate and host checked,
// the time limits and the caller's cancel test. False (with the reason) when the address or the
// handle is not fit.
bool Prepare(CurlEasy& easy, const QString& url, const HttpsOptions& options, QByteArray& urlBytes, QByteArray& caBytes,
             QByteArray& agentBytes, QString* errorText)
{
    const QString urlProblem = CheckHttpsUrl(url);
    if (!urlProblem.isEmpty()) {
        SetError(errorText, urlProblem);
        return false;
    }
    if (!easy.isValid()) {
        SetError(errorText, easy.errorText());
        return false;
    }
    CURL* h = easy.handle();
    // The byte arrays belong to the calling function, so the pointers given to libcurl stay good
    // through the transfer.
    urlBytes = url.toUtf8();
    agentBytes = options.userAgent.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // CheckHttpsUrl sees only the first address; this option holds the same rule for the addresses
    // a redirect leads to.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // The body of an error answer is never taken for the file.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    if (!options.caFile.isEmpty()) {
        caBytes = plat::encodePath(options.caFile);
        curl_easy_setopt(h, CURLOPT_CAINFO, caBytes.constData());
        // Without this, a certificate directory that libcurl has as its default would still be
        // consulted beside caFile.
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_USERAGENT, agentBytes.constData());
    easy.setTimeouts(int(options.connectTimeoutSeconds), int(options.stallTimeoutSeconds));
    // Limits the whole transfer, however steadily it runs; libcurl takes 0 as no limit.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, options.transferTimeoutSeconds);
    easy.setAbortCheck(options.cancelled);
    return true;
}

// The length the server announced for the body, -1 when it gave none.
qint64 AnnouncedLength(CurlEasy& easy)
{
    curl_off_t length = -1;
    curl_easy_getinfo(easy.handle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return qint64(length);
}

// The announced length is added only when it proves the point: with a limit of 1000, 1500 is
// named, while 800 or -1 (not known) is left out.
QString LargerText(const QString& url, qint64 limit, qint64 announced, bool expected)
{
    QString text = expected ? QStringLiteral("Downloading %1 failed: the file is larger than the %2 bytes expected").arg(url).arg(limit)
                            : QStringLiteral("Downloading %1 failed: the file is larger than %2 bytes").arg(url).arg(limit);
    if (announced > limit)
        text += QStringLiteral(" (the server announces %1)").arg(announced);
    return text;
}

// Runs the transfer; false with a text naming the address when it failed, was cancelled or the
// server said no.
bool Perform(CurlEasy& easy, const QString& url, QString* errorText)
{
    if (!easy.perform()) {
        QString text = QStringLiteral("Downloading %1 failed: %2").arg(url, easy.errorText());
        long status = 0;
        switch (easy.lastCode()) {
        case CURLE_PARTIAL_FILE:
            text = QStringLiteral("Downloading %1 failed: the transfer ended before the whole file came (%2)").arg(url, easy.errorText());
            break;
        case CURLE_ABORTED_BY_CALLBACK:
            text = QStringLiteral("Downloading %1 was cancelled.").arg(url);
            break;
        // Comes from CURLOPT_FAILONERROR, which turns a status of 400 or above into a failed
        // transfer.
        case CURLE_HTTP_RETURNED_ERROR:
            curl_easy_getinfo(easy.handle(), CURLINFO_RESPONSE_CODE, &status);
            text = QStringLiteral("The server answered %1 for %2").arg(status).arg(url);
            break;
        default:
            break;
        }
        SetError(errorText, text);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(easy.handle(), CURLINFO_RESPONSE_CODE, &status);
    // CURLOPT_FAILONERROR lets statuses below 400 through, so an answer such as 304, which libcurl
    // counts as a success, is refused here.
    if (status < 200 || status >= 300) {
        SetError(errorText, QStringLiteral("The server answered %1 for %2").arg(status).arg(url));
        return false;
    }
    return true;
}

struct ByteSink {
    QByteArray* out = nullptr;
    qint64 maxBytes = 0;
    const HttpsOptions* options = nullptr;
    CurlEasy* easy = nullptr;
    bool overran = false;
};

size_t WriteBytes(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<ByteSink*>(user);
    const size_t bytes = size * count;
    // Tested before the append, so out never grows past maxBytes: with a limit of 10 and 8 bytes
    // held, a chunk of 3 is dropped whole and out stays at 8.
    if (sink->out->size() + qint64(bytes) > sink->maxBytes) {
        sink->overran = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    sink->out->append(data, qsizetype(bytes));
    if (sink->options->progress)
        sink->options->progress(sink->out->size(), AnnouncedLength(*sink->easy));
    return bytes;
}

// What WriteFile needs and what it leaves behind for HttpsDownloadToFd. The flags and announced
// tell apart the ways it can stop a transfer, which libcurl's result code does not.
struct FileSink {
    int fd = -1;
    CurlEasy* easy = nullptr;
    const HttpsOptions* options = nullptr;
    qint64 expected = -1;  // exact size, -1 when unknown
    qint64 limit = 0;      // the most that is written
    qint64 written = 0;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    bool started = false;
    qint64 announced = -1; // a length the server announced that is not the one expected
    bool overran = false;
    bool failed = false;
};

size_t WriteFile(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<FileSink*>(user);
    const size_t bytes = size * count;
    // The headers are complete when the first chunk comes, so the announced length is compared
    // once, before anything is written. An empty body never gets here; the size comparison at the
    // end of HttpsDownloadToFd covers it.
    if (!sink->started) {
        sink->started = true;
        const qint64 length = AnnouncedLength(*sink->easy);
        if (length >= 0 && sink->expected >= 0 && length != sink->expected) {
            sink->announced = length;
            return 0;
        }
    }
    if (sink->written + qint64(bytes) > sink->limit) {
        sink->overran = true;
        return 0;
    }
    // The hash takes the chunk before the disk does. After a failed write it is ahead of the file,
    // but the failure is reported before the hash is looked at.
    sink->hash.addData(QByteArrayView(data, qsizetype(bytes)));
    size_t done = 0;
    // write() may take less than it is given: of 16384 bytes it may accept 10000, and the next
    // round offers the remaining 6384. A call interrupted by a signal is repeated; a result of 0
    // counts as failure, since repeating it could loop for ever.
    while (done < bytes) {
        const ssize_t n = ::write(sink->fd, data + done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            sink->failed = true;
            return 0;
        }
        done += size_t(n);
    }
    sink->written += qint64(bytes);
    if (sink->options->progress)
        sink->options->progress(sink->written, sink->expected >= 0 ? sink->expected : AnnouncedLength(*sink->easy));
    return bytes;
}

} // namespace

QString CheckHttpsUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("The address must begin with https:// (only secure downloads are made): %1").arg(url);
    if (parsed.host().isEmpty())
        return QStringLiteral("The address names no server: %1").arg(url);
    return {};
}

bool HttpsQueryInfo(const QString& url, const HttpsOptions& options, RemoteFileInfo& info, QString* errorText)
{
    CurlEasy easy;
    QByteArray urlBytes, caBytes, agentBytes;
    if (!Prepare(easy, url, options, urlBytes, caBytes, agentBytes, errorText))
        return false;
    CURL* h = easy.handle();
    // Asks for the headers only, so no write callback is needed. Size and time are each -1 when
    // the server does not tell them, and info is left untouched on failure.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    if (!Perform(easy, url, errorText))
        return false;
    curl_off_t time = -1;
    curl_easy_getinfo(h, CURLINFO_FILETIME_T, &time);
    info.size = AnnouncedLength(easy);
    info.lastModified = qint64(time);
    return true;
}

bool HttpsFetchBytes(const QString& url, const HttpsOptions& options, qint64 maxBytes, QByteArray& out, QString* errorText)
{
    CurlEasy easy;
    QByteArray urlBytes, caBytes, agentBytes;
    if (!Prepare(easy, url, options, urlBytes, caBytes, agentBytes, errorText))
        return false;
    // Reached only when the address and handle are fit; before that, out keeps its old content.
    out.clear();
    ByteSink sink{&out, maxBytes, &options, &easy, false};
    curl_easy_setopt(easy.handle(), CURLOPT_WRITEFUNCTION, &WriteBytes);
    curl_easy_setopt(easy.handle(), CURLOPT_WRITEDATA, &sink);
    // A length announced above the limit is refused before any of the body comes.
    curl_easy_setopt(easy.handle(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    const bool ok = Perform(easy, url, errorText);
    // There are two ways to be too large: WriteBytes counted past the limit, or libcurl itself
    // refused the length. Both end with an empty out; after other failures out may hold the part
    // that came, so only the result tells whether it is whole.
    if (sink.overran || easy.lastCode() == CURLE_FILESIZE_EXCEEDED) {
        SetError(errorText, LargerText(url, maxBytes, AnnouncedLength(easy), false));
        out.clear();
        return false;
    }
    return ok;
}

bool HttpsDownloadToFile(const QString& url, const HttpsOptions& options, const QString& path, const ExpectedBody& expected,
                         QString* errorText)
{
    // An address that may not be fetched makes no file.
    if (const QString urlProblem = CheckHttpsUrl(url); !urlProblem.isEmpty()) {
        SetError(errorText, urlProblem);
        return false;
    }
    // Opening empties an existing file at once, which is why the address is checked first. A
    // symbolic link as the last path element is refused, and mode 0600 applies only to a file
    // created here. A failed download leaves the file in place.
    const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetError(errorText, QStringLiteral("%1 cannot be written: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    const bool ok = HttpsDownloadToFd(url, options, fd, path, expected, errorText);
    ::close(fd);
    return ok;
}

// The descriptor stays the caller's: it is written from its current position and not closed. path
// serves only for the error texts.
bool HttpsDownloadToFd(const QString& url, const HttpsOptions& options, int fd, const QString& path,
                       const ExpectedBody& expected, QString* errorText)
{
    CurlEasy easy;
    QByteArray urlBytes, caBytes, agentBytes;
    if (!Prepare(easy, url, options, urlBytes, caBytes, agentBytes, errorText))
        return false;
    FileSink sink;
    sink.fd = fd;
    sink.easy = &easy;
    sink.options = &options;
    sink.expected = expected.size;
    // A known size is also the limit; otherwise the options' general maximum applies.
    sink.limit = expected.size >= 0 ? expected.size : options.maxDownloadBytes;
    curl_easy_setopt(easy.handle(), CURLOPT_WRITEFUNCTION, &WriteFile);
    curl_easy_setopt(easy.handle(), CURLOPT_WRITEDATA, &sink);
    // libcurl takes 0 as no limit, so for an expected size of 0 it is WriteFile that refuses the
    // first byte.
    curl_easy_setopt(easy.handle(), CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink.limit));
    bool ok = Perform(easy, url, errorText);
    // Delayed disk errors can first show here, so success waits for it. It runs after a failed
    // transfer too, but then keeps the earlier error text. The descriptor must be of a kind that
    // fsync accepts, which a pipe is not.
    if (::fsync(fd) != 0 && ok) {
        SetError(errorText, QStringLiteral("%1 cannot be written: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
        ok = false;
    }
    const bool hasExpected = expected.size >= 0;
    // The specific reasons are tested before ok, because Perform has already failed with a general
    // text in these cases.
    if (sink.overran || easy.lastCode() == CURLE_FILESIZE_EXCEEDED) {
        SetError(errorText, LargerText(url, sink.limit, AnnouncedLength(easy), hasExpected));
        return false;
    }
    if (sink.announced >= 0) {
        // With 1000 bytes expected, an announced 1500 gives the "larger" text and an announced 900
        // the other one.
        SetError(errorText, sink.announced > expected.size
                                ? LargerText(url, expected.size, sink.announced, true)
                                : QStringLiteral("Downloading %1 failed: the server announces %2 bytes, %3 were expected")
                                      .arg(url)
                                      .arg(sink.announced)
                                      .arg(expected.size));
        return false;
    }
    if (sink.failed) {
        SetError(errorText, QStringLiteral("%1 cannot be written: the disk refused the data").arg(path));
        return false;
    }
    if (!ok)
        return false;
    // Catches a short body that libcurl takes as complete, for instance one sent without a length
    // that ends when the server closes the connection.
    if (hasExpected && sink.written != expected.size) {
        SetError(errorText, QStringLiteral("Downloading %1 failed: it ended after %2 of the %3 bytes expected")
                                .arg(url)
                                .arg(sink.written)
                                .arg(expected.size));
        return false;
    }
    // The comparison is with the raw 32-byte digest, not its hexadecimal text; an empty sha256
    // skips the check.
    if (!expected.sha256.isEmpty() && sink.hash.result() != expected.sha256) {
        SetError(errorText, QStringLiteral("Downloading %1 failed: the file is not the one expected (its SHA-256 differs)").arg(url));
        return false;
    }
    return true;
}

} // namespace net
