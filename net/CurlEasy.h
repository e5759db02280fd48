#pragma once
// One libcurl easy handle with its owner's settings: the handle is made on construction and
// cleaned up on destruction (its connection cache with it), the last error is kept as text,
// time-outs are set in one place, and the protocol trace comes from the debug callback with
// every secret masked before anyone sees it. Both the FTP sessions and the HTTPS downloads of
// the suite speak through this class; it knows no protocol beyond what masking needs.
//
// A CurlEasy belongs to one thread at a time (libcurl's rule for an easy handle).
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <vector>

typedef void CURL;
typedef void CURLM;

namespace net {

/// What a trace line is: a line the client sent, a line the server answered, libcurl's own
/// information text, or a refusal of the client's own (a peer it would not take).
enum class TraceDirection { Sent, Received, Info, Refusal };

/// Receives one line of the protocol trace (without its line end), already masked.
using TraceHook = std::function<void(TraceDirection direction, const QString& line)>;

class CurlEasy {
public:
    CurlEasy();
    ~CurlEasy();
    CurlEasy(const CurlEasy&) = delete;
    CurlEasy& operator=(const CurlEasy&) = delete;

    /// The handle; null when libcurl could not be set up (errorText() says why).
    CURL* handle() const { return m_handle; }
    bool isValid() const { return m_handle != nullptr; }

    /// Sets connect time-out and the stall limit in seconds: a transfer that moves no byte for
    /// that long (also a server that accepts the connection and never answers) fails. 0 leaves
    /// libcurl's default. The whole transfer has no overall limit, so a slow big file goes on.
    void setTimeouts(int connectSeconds, int stallSeconds);

    /// Routes the protocol trace to hook (null: no trace). Lines the client sends that carry a
    /// credential ("PASS ...", "Authorization: ...", "Proxy-Authorization: ...") arrive as
    /// "PASS ****" and the like; each added secret is replaced by "****" wherever it appears.
    void setTraceHook(TraceHook hook);
    /// Whether libcurl's own information texts reach the hook (on by default); without them the
    /// trace holds the lines sent and received alone.
    void setTraceInfo(bool withInfo) { m_traceInfo = withInfo; }
    /// A text that never appears in the trace (a password). Texts shorter than 3 bytes are
    /// masked only in credential lines, so that a one-letter password does not blank the trace.
    void addSecret(const QString& secret);
    void clearSecrets();

    /// A flag another thread sets to stop the transfer under way (null: none). While it is set
    /// every perform() ends within a fraction of a second with the code of an abort
    /// (wasCancelled()); libcurl's own waits inside a transfer (a server's answer after the data,
    /// the QUIT of a closing connection) ask the progress callback about it at least once a
    /// second. The flag must outlive the transfers it is set for.
    void setCancelFlag(const std::atomic<bool>* flag);
    /// Installs the progress callback that tests the cancel flag; to be called again after
    /// curl_easy_reset (which drops it). progress, when given, is asked too (done, total of
    /// the download; total -1 when unknown) and stops the transfer by returning false.
    void applyCancelCheck(std::function<bool(long long done, long long total)> progress = nullptr);
    /// True when the last perform() ended because the cancel flag was set.
    bool wasCancelled() const;
    /// A test of whether the transfer is to stop, asked on the transferring thread between the
    /// steps of perform() and at least every kAbortPollMs milliseconds while libcurl waits (also
    /// for a peer that never answers, and during the connect). True ends the transfer at once:
    /// perform() fails with CURLE_ABORTED_BY_CALLBACK and the connection is closed. An empty
    /// function: nothing stops a transfer but its own end and time-outs.
    void setAbortCheck(std::function<bool()> check) { m_abortCheck = std::move(check); }
    static constexpr int kAbortPollMs = 100;

    /// Runs the transfer set up on the handle. True on success; otherwise errorText() holds
    /// libcurl's detailed message and lastCode() its code. The connections it leaves open are
    /// kept for the next transfer of this object.
    bool perform();
    /// The socket of the connection the last transfer used, while that connection is kept
    /// (CURL_SOCKET_BAD, -1, when there is none).
    long long activeSocket() const;
    int lastCode() const { return m_lastCode; }
    QString errorText() const { return m_errorText; }

    /// Masks one outgoing line as the trace shows it (exposed for the tests).
    static QByteArray maskCredentialLine(const QByteArray& line);
    /// Masks line for the trace: credential lines, then every secret.
    QByteArray maskLine(const QByteArray& line) const;

    /// Splits a chunk of the debug callback into lines, masks and hands them to the hook.
    void traceChunk(TraceDirection direction, const char* data, size_t size);

private:

    CURL* m_handle = nullptr;
    /// Runs the transfers and keeps their connections (in place of curl_easy_perform, whose
    /// loop waits a whole second whenever libcurl names no socket to wait on, as it does at
    /// times between an FTP server's passive-mode reply and the connect of the data connection).
    CURLM* m_multi = nullptr;
    /// The handle stays with m_multi from a transfer to the next, so that the kept connection
    /// can be asked for (activeSocket).
    bool m_attached = false;
    TraceHook m_hook;
    std::function<bool()> m_abortCheck;
    bool m_traceInfo = true;
    const std::atomic<bool>* m_cancel = nullptr;
    std::function<bool(long long, long long)> m_progress;
    bool m_cancelled = false;

    friend struct CurlEasyCallbacks;
    std::vector<QByteArray> m_secrets;
    int m_lastCode = 0;
    QString m_errorText;
    char m_errorBuffer[256];
};

} // namespace net
