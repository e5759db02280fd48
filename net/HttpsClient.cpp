#include "net/HttpsClient.h"

#include "net/CurlGlobal.h"
#include "platform/PathEncoding.h"

#include <QtCore/QUrl>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace net {
namespace {

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

void SetError(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
}

// A handle that speaks HTTPS only and checks the peer; nullptr (with the reason) otherwise.
CurlHandle MakeHandle(const QString& url, const HttpsOptions& options, QByteArray& urlBytes, QByteArray& caBytes,
                      QByteArray& agentBytes, char* errorBuffer, QString* errorText)
{
    const QString urlProblem = CheckHttpsUrl(url);
    if (!urlProblem.isEmpty()) {
        SetError(errorText, urlProblem);
        return nullptr;
    }
    if (!EnsureCurlReady(errorText))
        return nullptr;
    CurlHandle handle(curl_easy_init());
    if (!handle) {
        SetError(errorText, QStringLiteral("The network library could not make a connection handle."));
        return nullptr;
    }
    CURL* h = handle.get();
    urlBytes = url.toUtf8();
    agentBytes = options.userAgent.toUtf8();
    errorBuffer[0] = '\0';
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.isEmpty()) {
        caBytes = plat::encodePath(options.caFile);
        curl_easy_setopt(h, CURLOPT_CAINFO, caBytes.constData());
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_USERAGENT, agentBytes.constData());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, options.transferTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    return handle;
}

// Runs the transfer; false with a text naming the address when it failed or the server said no.
bool Perform(CURL* h, const QString& url, const char* errorBuffer, QString* errorText)
{
    const CURLcode code = curl_easy_perform(h);
    if (code != CURLE_OK) {
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(code));
        QString text = QStringLiteral("Downloading %1 failed: %2").arg(url, detail);
        if (code == CURLE_PARTIAL_FILE)
            text = QStringLiteral("Downloading %1 failed: the transfer ended before the whole file came (%2)").arg(url, detail);
        SetError(errorText, text);
        return false;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300) {
        SetError(errorText, QStringLiteral("The server answered %1 for %2").arg(status).arg(url));
        return false;
    }
    return true;
}

struct ByteSink {
    QByteArray* out = nullptr;
    qint64 maxBytes = 0;
    bool overran = false;
};

size_t WriteBytes(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<ByteSink*>(user);
    const size_t bytes = size * count;
    if (sink->out->size() + qint64(bytes) > sink->maxBytes) {
        sink->overran = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    sink->out->append(data, qsizetype(bytes));
    return bytes;
}

struct FileSink {
    int fd = -1;
    bool failed = false;
};

size_t WriteFile(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<FileSink*>(user);
    const size_t bytes = size * count;
    size_t done = 0;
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
    QByteArray urlBytes, caBytes, agentBytes;
    char errorBuffer[CURL_ERROR_SIZE];
    CurlHandle handle = MakeHandle(url, options, urlBytes, caBytes, agentBytes, errorBuffer, errorText);
    if (!handle)
        return false;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    if (!Perform(h, url, errorBuffer, errorText))
        return false;
    curl_off_t length = -1;
    curl_off_t time = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo(h, CURLINFO_FILETIME_T, &time);
    info.size = qint64(length);
    info.lastModified = qint64(time);
    return true;
}

bool HttpsFetchBytes(const QString& url, const HttpsOptions& options, qint64 maxBytes, QByteArray& out, QString* errorText)
{
    QByteArray urlBytes, caBytes, agentBytes;
    char errorBuffer[CURL_ERROR_SIZE];
    CurlHandle handle = MakeHandle(url, options, urlBytes, caBytes, agentBytes, errorBuffer, errorText);
    if (!handle)
        return false;
    out.clear();
    ByteSink sink{&out, maxBytes, false};
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &WriteBytes);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
    const bool ok = Perform(handle.get(), url, errorBuffer, errorText);
    if (sink.overran) {
        SetError(errorText, QStringLiteral("Downloading %1 failed: the file is larger than %2 bytes").arg(url).arg(maxBytes));
        return false;
    }
    return ok;
}

bool HttpsDownloadToFile(const QString& url, const HttpsOptions& options, const QString& path, QString* errorText)
{
    QByteArray urlBytes, caBytes, agentBytes;
    char errorBuffer[CURL_ERROR_SIZE];
    CurlHandle handle = MakeHandle(url, options, urlBytes, caBytes, agentBytes, errorBuffer, errorText);
    if (!handle)
        return false;
    const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        SetError(errorText, QStringLiteral("%1 cannot be written: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    FileSink sink{fd, false};
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &WriteFile);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &sink);
    bool ok = Perform(handle.get(), url, errorBuffer, errorText);
    if (::fsync(fd) != 0 && ok) {
        SetError(errorText, QStringLiteral("%1 cannot be written: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
        ok = false;
    }
    ::close(fd);
    if (sink.failed) {
        SetError(errorText, QStringLiteral("%1 cannot be written: the disk refused the data").arg(path));
        return false;
    }
    return ok;
}

} // namespace net
