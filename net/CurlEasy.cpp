#include "net/CurlEasy.h"

#include "net/CurlGlobal.h"

#include <QtCore/QList>

#include <curl/curl.h>

#include <sys/select.h>

#include <cstring>

namespace net {

namespace {

/// The longest wait of perform() between two looks at the cancel flag.
constexpr int kCancelSliceMs = 50;

int debugCallback(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    auto* easy = static_cast<CurlEasy*>(self);
    switch (type) {
    case CURLINFO_HEADER_OUT:
        easy->traceChunk(TraceDirection::Sent, data, size);
        break;
    case CURLINFO_HEADER_IN:
        easy->traceChunk(TraceDirection::Received, data, size);
        break;
    case CURLINFO_TEXT:
        easy->traceChunk(TraceDirection::Info, data, size);
        break;
    default: // payload and TLS records are not traced
        break;
    }
    return 0;
}

} // namespace

struct CurlEasyCallbacks {
    static int onProgress(void* self, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t)
    {
        auto* easy = static_cast<CurlEasy*>(self);
        if (easy->m_cancel && easy->m_cancel->load()) {
            easy->m_cancelled = true;
            return 1;
        }
        if (easy->m_progress && !easy->m_progress(done, total > 0 ? total : -1))
            return 1;
        return 0;
    }
};

CurlEasy::CurlEasy()
{
    m_errorBuffer[0] = '\0';
    QString why;
    if (!EnsureCurlReady(&why)) {
        m_errorText = why;
        return;
    }
    m_handle = curl_easy_init();
    if (!m_handle) {
        m_errorText = QStringLiteral("The network library could not make a connection handle.");
        return;
    }
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // Worker threads use their own handles; signals must not be used for time-outs there.
    curl_easy_setopt(m_handle, CURLOPT_NOSIGNAL, 1L);
    m_multi = curl_multi_init();
    if (!m_multi) {
        curl_easy_cleanup(m_handle);
        m_handle = nullptr;
        m_errorText = QStringLiteral("The network library could not make a connection handle.");
    }
}

CurlEasy::~CurlEasy()
{
    if (m_attached)
        curl_multi_remove_handle(m_multi, m_handle);
    if (m_handle)
        curl_easy_cleanup(m_handle);
    // Closes the kept connections (an FTP control connection says QUIT).
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

void CurlEasy::setTimeouts(int connectSeconds, int stallSeconds)
{
    if (!m_handle)
        return;
    if (connectSeconds > 0) {
        curl_easy_setopt(m_handle, CURLOPT_CONNECTTIMEOUT, long(connectSeconds));
        // The FTP server's answers to commands (and to the data connection's set-up) are bound
        // by the same limit.
        curl_easy_setopt(m_handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(connectSeconds));
        curl_easy_setopt(m_handle, CURLOPT_ACCEPTTIMEOUT_MS, long(connectSeconds) * 1000L);
    }
    if (stallSeconds > 0) {
        curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(m_handle, CURLOPT_LOW_SPEED_TIME, long(stallSeconds));
    }
}

void CurlEasy::setTraceHook(TraceHook hook)
{
    m_hook = std::move(hook);
    if (!m_handle)
        return;
    if (m_hook) {
        curl_easy_setopt(m_handle, CURLOPT_DEBUGFUNCTION, debugCallback);
        curl_easy_setopt(m_handle, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(m_handle, CURLOPT_VERBOSE, 1L);
    } else {
        curl_easy_setopt(m_handle, CURLOPT_VERBOSE, 0L);
        curl_easy_setopt(m_handle, CURLOPT_DEBUGFUNCTION, nullptr);
    }
}

void CurlEasy::setCancelFlag(const std::atomic<bool>* flag)
{
    m_cancel = flag;
    applyCancelCheck(m_progress);
}

void CurlEasy::applyCancelCheck(std::function<bool(long long, long long)> progress)
{
    m_progress = std::move(progress);
    if (!m_handle)
        return;
    if (m_cancel || m_progress) {
        curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_handle, CURLOPT_XFERINFOFUNCTION, &CurlEasyCallbacks::onProgress);
        curl_easy_setopt(m_handle, CURLOPT_XFERINFODATA, this);
    } else {
        curl_easy_setopt(m_handle, CURLOPT_NOPROGRESS, 1L);
    }
}

bool CurlEasy::wasCancelled() const
{
    return m_cancelled;
}

void CurlEasy::addSecret(const QString& secret)
{
    const QByteArray bytes = secret.toUtf8();
    if (bytes.size() >= 3)
        m_secrets.push_back(bytes);
}

void CurlEasy::clearSecrets()
{
    m_secrets.clear();
}

bool CurlEasy::perform()
{
    if (!m_handle) {
        m_lastCode = CURLE_FAILED_INIT;
        return false;
    }
    m_errorBuffer[0] = '\0';
    m_cancelled = false;
    CURLcode code = CURLE_OK;
    if (m_attached)
        curl_multi_remove_handle(m_multi, m_handle);
    CURLMcode multiCode = curl_multi_add_handle(m_multi, m_handle);
    m_attached = multiCode == CURLM_OK;
    int running = 1;
    bool aborted = false;
    while (multiCode == CURLM_OK && running > 0) {
        if (m_cancel && m_cancel->load()) {
            // Taken off the multi handle in the middle of its work, the transfer ends at once and
            // its connection is closed without a word to the server.
            curl_multi_remove_handle(m_multi, m_handle);
            m_attached = false;
            m_cancelled = true;
            break;
        }
        multiCode = curl_multi_perform(m_multi, &running);
        if (multiCode != CURLM_OK || running == 0)
            break;
        if (m_abortCheck && m_abortCheck()) {
            aborted = true;
            break;
        }
        // While libcurl names no socket to wait on, its next step is due at once: look again
        // after a millisecond. Otherwise the sockets (or libcurl's own timer) end the wait, or
        // the next look at the abort check.
        fd_set reading, writing, failing;
        FD_ZERO(&reading);
        FD_ZERO(&writing);
        FD_ZERO(&failing);
        int highest = -1;
        curl_multi_fdset(m_multi, &reading, &writing, &failing, &highest);
        // With a cancel flag or an abort check the wait is cut into short slices, so that a stop
        // asked for meanwhile is seen at once.
        const int slice = m_cancel ? kCancelSliceMs : (m_abortCheck ? kAbortPollMs : 1000);
        multiCode = curl_multi_poll(m_multi, nullptr, 0, highest < 0 ? 1 : slice, nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_handle)
            code = message->data.result;
    }
    if (aborted) {
        // Taken out in the middle of its transfer, the handle's connection is closed with it.
        curl_multi_remove_handle(m_multi, m_handle);
        m_attached = false;
        code = CURLE_ABORTED_BY_CALLBACK;
    }
    if (multiCode != CURLM_OK && code == CURLE_OK)
        code = multiCode == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
    if (m_cancelled)
        code = CURLE_ABORTED_BY_CALLBACK;
    m_lastCode = int(code);
    if (code == CURLE_OK) {
        m_errorText.clear();
        return true;
    }
    QString detail = m_cancelled ? QStringLiteral("Cancelled.") : QString::fromUtf8(m_errorBuffer).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(curl_easy_strerror(code));
    m_errorText = QString::fromUtf8(maskLine(detail.toUtf8()));
    return false;
}

long long CurlEasy::activeSocket() const
{
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (!m_attached || curl_easy_getinfo(m_handle, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK)
        return CURL_SOCKET_BAD;
    return socket;
}

QByteArray CurlEasy::maskCredentialLine(const QByteArray& line)
{
    static const char* const credentialWords[] = {"PASS ", "Authorization:", "Proxy-Authorization:", "ACCT "};
    for (const char* word : credentialWords) {
        const size_t length = qstrlen(word);
        if (size_t(line.size()) >= length && qstrnicmp(line.constData(), word, length) == 0)
            return line.left(qsizetype(length)) + (word[length - 1] == ':' ? " ****" : "****");
    }
    return line;
}

QByteArray CurlEasy::maskLine(const QByteArray& line) const
{
    QByteArray masked = maskCredentialLine(line);
    for (const QByteArray& secret : m_secrets) {
        if (masked.contains(secret))
            masked.replace(secret, "****");
    }
    return masked;
}

void CurlEasy::traceChunk(TraceDirection direction, const char* data, size_t size)
{
    if (!m_hook || (direction == TraceDirection::Info && !m_traceInfo))
        return;
    // Line by line over libcurl's own buffer: a copy is made only of a line that is masked.
    const char* const end = data + size;
    while (data < end) {
        const char* newline = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
        const char* lineEnd = newline ? newline : end;
        qsizetype length = lineEnd - data;
        if (length > 0 && data[length - 1] == '\r')
            --length;
        if (length > 0)
            m_hook(direction, QString::fromUtf8(maskLine(QByteArray::fromRawData(data, length))));
        data = newline ? newline + 1 : end;
    }
}

} // namespace net
