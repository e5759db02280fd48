#include "net/FtpClient.h"

#include "platform/PathEncoding.h"

#include <QtCore/QDateTime>
#include <QtCore/QUrl>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

namespace net {

namespace {

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

size_t appendToByteArray(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

struct DownloadState {
    const FtpClient::ChunkSink* sink = nullptr;
    qint64 received = 0;
    bool cancelled = false;
    /// The most bytes the file may have (-1: no limit yet); a byte more ends the transfer.
    qint64 limit = -1;
    /// The server's size once it has told it (kServerSize downloads: the limit then).
    const qint64* serverSize = nullptr;
    bool tooLong = false;
};

size_t writeChunk(char* data, size_t size, size_t count, void* target)
{
    auto* state = static_cast<DownloadState*>(target);
    const size_t bytes = size * count;
    const qint64 limit = state->limit >= 0 ? state->limit : state->serverSize ? *state->serverSize : -1;
    if (limit >= 0 && state->received + qint64(bytes) > limit) {
        // Not a byte of a file longer than it should be is kept: the rest is not even read.
        state->tooLong = true;
        return 0;
    }
    if (!(*state->sink)(data, bytes)) {
        state->cancelled = true;
        return 0; // libcurl ends the transfer with a write error
    }
    state->received += qint64(bytes);
    return bytes;
}

struct ListState {
    const FtpClient::ChunkSink* sink = nullptr;
    bool stopped = false;
    bool received = false;
};

size_t listChunk(char* data, size_t size, size_t count, void* target)
{
    auto* state = static_cast<ListState*>(target);
    state->received = true;
    if (!(*state->sink)(data, size * count)) {
        state->stopped = true;
        return 0;
    }
    return size * count;
}

struct UploadState {
    const FtpClient::ChunkSource* source = nullptr;
    qint64 sent = 0;
    bool cancelled = false;
    bool readFailed = false;
};

size_t readChunk(char* buffer, size_t size, size_t count, void* target)
{
    auto* state = static_cast<UploadState*>(target);
    const qint64 got = (*state->source)(buffer, size * count);
    if (got == FtpClient::kSourceCancelled) {
        state->cancelled = true;
        return CURL_READFUNC_ABORT;
    }
    if (got < 0 || size_t(got) > size * count) {
        state->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    state->sent += got;
    return size_t(got);
}

/// The address of a socket's peer as text, an IPv4 address mapped into IPv6 as IPv4; empty
/// when it cannot be told.
QString peerAddressOf(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return QString();
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof(text));
    else if (address.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof(text));
    return QString::fromLatin1(text);
}

QString plainAddress(QString address)
{
    if (address.startsWith(QStringLiteral("::ffff:"), Qt::CaseInsensitive) && address.contains(u'.'))
        address.remove(0, 7);
    return address.toLower();
}

/// How often a request is made again after a data connection from a stranger was refused.
constexpr int kRefusedPeerRepeats = 2;

/// The number of a SIZE answer's text ("1234"); -1 when it is none.
qint64 sizeOfStatus(const QByteArray& text)
{
    bool ok = false;
    const qint64 size = text.trimmed().toLongLong(&ok);
    return ok && size >= 0 ? size : -1;
}

/// Seconds since the epoch of an MDTM answer's text ("YYYYMMDDhhmmss", UTC, maybe with a
/// fraction); -1 when it is none.
qint64 timeOfStatus(const QByteArray& text)
{
    const QByteArray digits = text.trimmed().left(14);
    if (digits.size() != 14)
        return -1;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
    }
    auto number = [&](int from, int count) { return digits.mid(from, count).toInt(); };
    const QDateTime time(QDate(number(0, 4), number(4, 2), number(6, 2)), QTime(number(8, 2), number(10, 2), number(12, 2)),
                         Qt::UTC);
    return time.isValid() ? time.toSecsSinceEpoch() : -1;
}

QString folderOfPath(const QString& path)
{
    return path.left(path.lastIndexOf(u'/') + 1);
}

/// Percent-encodes one path's bytes for an FTP URL; "/" stays a separator.
QByteArray encodeUrlPath(const QString& path)
{
    return plat::encodePath(path).toPercentEncoding("/");
}

} // namespace

FtpClient::FtpClient() = default;
FtpClient::~FtpClient() = default;

void FtpClient::setTraceHook(TraceHook hook, bool withInfo)
{
    m_hook = std::move(hook);
    m_traceInfo = withInfo;
    if (m_easy)
        installTrace();
}

void FtpClient::setCancelFlag(const std::atomic<bool>* flag)
{
    m_cancel = flag;
    if (m_easy)
        m_easy->setCancelFlag(flag);
}

void FtpClient::installTrace()
{
    m_easy->setTraceHook([this](TraceDirection direction, const QString& line) {
        if (direction == TraceDirection::Sent)
            m_lastSentVerb = line.section(u' ', 0, 0).toUpper().toLatin1();
        if (m_hook)
            m_hook(direction, line);
    });
    m_easy->setTraceInfo(m_traceInfo);
}

QString FtpClient::certificateRefusal(int curlCode, long verifyResult, const QString& server)
{
    if (curlCode != CURLE_PEER_FAILED_VERIFICATION)
        return QString();
    // OpenSSL's verification codes (X509_V_ERR_...). libcurl checks the name itself, before it
    // takes the chain's result: until then the result reads 1 ("not OK"), and 0 when the chain
    // passed.
    constexpr long kNotYetValid = 9, kExpired = 10, kOk = 0, kNameCheckedFirst = 1, kHostMismatch = 62,
                   kAddressMismatch = 64;
    const QString head = QStringLiteral("The certificate of %1 was refused: ").arg(server);
    switch (verifyResult) {
    case kOk:
    case kNameCheckedFirst:
    case kHostMismatch:
    case kAddressMismatch:
        return head + QStringLiteral("it is made out to another host name than \"%1\".").arg(server);
    case kExpired:
        return head + QStringLiteral("it has expired.");
    case kNotYetValid:
        return head + QStringLiteral("it is not valid yet.");
    default:
        return head + QStringLiteral("it is not trusted (no certificate authority this system trusts vouches for it; "
                                     "verification code %1).").arg(verifyResult);
    }
}

bool FtpClient::isSafeCommandText(const QString& text)
{
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return false;
    }
    return true;
}

QByteArray FtpClient::urlOf(const FtpEndpoint& endpoint, const QString& remotePath)
{
    QByteArray host = QUrl::toAce(endpoint.server);
    if (host.isEmpty())
        host = endpoint.server.toUtf8();
    if (host.contains(':') && !host.startsWith('['))
        host = '[' + host + ']';
    QString path = remotePath;
    if (!path.startsWith(u'/'))
        path.prepend(u'/');
    // "%2F" first makes the path absolute (from the server's root), not relative to the login
    // folder; libcurl then changes folder with one "CWD /a/b".
    return "ftp://" + host + ':' + QByteArray::number(endpoint.port) + "/%2F" + encodeUrlPath(path.mid(1));
}

void FtpClient::fail(const QString& text)
{
    m_errorText = text;
}

size_t FtpClient::onHeader(char* data, size_t size, size_t count, void* self)
{
    auto* client = static_cast<FtpClient*>(self);
    QByteArray line(data, qsizetype(size * count));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    if (!line.isEmpty())
        client->m_lastReply = plat::decodePath(line);
    if (line.startsWith("213 ")) {
        client->m_lastStatus = line.mid(4);
        if (client->m_lastSentVerb == "SIZE")
            client->m_serverSize = sizeOfStatus(line.mid(4));
    }
    if (client->m_featMlst) {
        // " MLST type*;size*;modify*;perm*;": the facts with "*" are the ones MLST tells.
        const QByteArray feature = line.trimmed().toLower();
        if (feature.startsWith("mlst ")) {
            const QList<QByteArray> facts = feature.mid(5).split(';');
            client->m_hasMlst = facts.contains("size*") && facts.contains("modify*");
        }
    }
    if (client->m_store.active && !client->followStore(line))
        return 0; // libcurl ends the request here: nothing after this answer is sent
    return size * count;
}

namespace {

/// The code of a final answer line ("213 1234"), else 0 (continuation lines, "213-...").
int finalCode(const QByteArray& line)
{
    if (line.size() < 4 || line[3] != ' ')
        return 0;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
    }
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

} // namespace

bool FtpClient::followStore(const QByteArray& line)
{
    StoreState& st = m_store;
    StoreOutcome& out = *st.outcome;
    const int code = finalCode(line);
    if (!st.confirmed) {
        // The transfer's own answers: a preliminary "150"/"125", then its final one. Answers
        // before the preliminary one (CWD, EPSV, TYPE) are not the transfer's.
        if (line.size() >= 4 && line[0] == '1' && (line[3] == ' ' || line[3] == '-'))
            st.preliminarySeen = true;
        else if (code >= 200 && st.preliminarySeen)
            st.confirmed = true;
        return true;
    }
    if (code == 0) {
        // An MLST facts line: " type=file;size=123;modify=20240101120000; /the/name".
        if (line.startsWith(' ')) {
            const qsizetype nameAt = line.indexOf("; ");
            const QByteArray facts = line.mid(1, nameAt < 0 ? -1 : nameAt - 1);
            for (const QByteArray& fact : facts.split(';')) {
                const qsizetype eq = fact.indexOf('=');
                if (eq <= 0)
                    continue;
                const QByteArray name = fact.left(eq).toLower();
                if (name == "size")
                    st.factSize = sizeOfStatus(fact.mid(eq + 1));
                else if (name == "modify")
                    st.factTime = timeOfStatus(fact.mid(eq + 1));
            }
        }
        return true;
    }
    if (st.next >= st.steps.size())
        return true;
    const StoreStep step = st.steps[st.next++];
    switch (step) {
    case StoreStep::SizeBySize:
    case StoreStep::SizeByMlst: {
        if (code >= 400) {
            out.mlstRefused = step == StoreStep::SizeByMlst;
            return true; // libcurl fails the request on this answer itself
        }
        if (step == StoreStep::SizeByMlst && st.factSize < 0) {
            // An answer without the size fact: SIZE has to tell it, in a request of its own.
            out.mlstRefused = true;
            return false;
        }
        out.storedSize = step == StoreStep::SizeBySize ? (code == 213 ? sizeOfStatus(line.mid(4)) : -1) : st.factSize;
        if (step == StoreStep::SizeByMlst)
            out.modified = st.factTime;
        if (out.storedSize != st.expectedSize || *st.sent != st.expectedSize) {
            out.sizeMismatch = true;
            return false;
        }
        return true;
    }
    case StoreStep::RenameFrom:
        if (code >= 400)
            out.renameRefused = true;
        return true;
    case StoreStep::RenameTo:
        if (code >= 400)
            out.renameRefused = true;
        else
            out.renamed = true;
        return true;
    case StoreStep::Time:
        if (code == 213)
            out.modified = timeOfStatus(line.mid(4));
        return true;
    }
    return true;
}

bool FtpClient::open(const FtpEndpoint& endpoint)
{
    close();
    m_errorText.clear();
    m_lastReply.clear();
    if (endpoint.port < 1 || endpoint.port > 65535) {
        fail(QStringLiteral("The port %1 is out of range (1 to 65535).").arg(endpoint.port));
        return false;
    }
    if (endpoint.server.isEmpty() || endpoint.server.contains(u'/') || !isSafeCommandText(endpoint.server)
        || !isSafeCommandText(endpoint.login) || !isSafeCommandText(endpoint.password)) {
        fail(QStringLiteral("The server name, login or password holds a character that FTP cannot send."));
        return false;
    }
    m_endpoint = endpoint;
    m_easy = std::make_unique<CurlEasy>();
    if (!m_easy->isValid()) {
        fail(m_easy->errorText());
        m_easy.reset();
        return false;
    }
    m_easy->addSecret(endpoint.password);
    m_easy->setCancelFlag(m_cancel);
    installTrace();
    m_certificateRefused = false;
    m_connections = 0;
    resetRequest();
    curl_easy_setopt(m_easy->handle(), CURLOPT_NOBODY, 1L);
    // What the server offers, asked once with the log-in ("*": a server without FEAT is fine).
    Slist feat(curl_slist_append(nullptr, "*FEAT"));
    curl_easy_setopt(m_easy->handle(), CURLOPT_QUOTE, feat.get());
    m_hasMlst = false;
    m_featMlst = true;
    const bool loggedIn = performOn(QStringLiteral("/"));
    m_featMlst = false;
    if (!loggedIn) {
        m_easy.reset();
        return false;
    }
    curl_easy_setopt(m_easy->handle(), CURLOPT_QUOTE, nullptr);
    m_open = true;
    return true;
}

void FtpClient::resetRequest()
{
    CURL* h = m_easy->handle();
    curl_easy_reset(h);
    m_lastStatus.clear();
    m_serverSize = -1;
    m_lastSentVerb.clear();
    m_wasCancelled = false;
    // A request the server does not answer leaves no reply of an earlier one behind.
    m_lastReply.clear();
    m_store.active = false;
    // curl_easy_reset drops every option: set the ones of every request again.
    installTrace();
    m_easy->applyCancelCheck();
    m_easy->setTimeouts(m_endpoint.timeoutSeconds, m_endpoint.timeoutSeconds);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "");
    curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    const QByteArray login = plat::encodePath(m_endpoint.login);
    const QByteArray password = m_endpoint.password.toUtf8();
    curl_easy_setopt(h, CURLOPT_USERNAME, login.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    if (m_endpoint.passive)
        curl_easy_setopt(h, CURLOPT_FTPPORT, nullptr);
    else
        curl_easy_setopt(h, CURLOPT_FTPPORT, "-");
    switch (m_endpoint.tls) {
    case FtpTls::Try:
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        break;
    case FtpTls::Require:
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        break;
    case FtpTls::Off:
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
        break;
    }
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_endpoint.trustFile.isEmpty()) {
        const QByteArray trust = plat::encodePath(m_endpoint.trustFile);
        curl_easy_setopt(h, CURLOPT_CAINFO, trust.constData()); // libcurl copies the text
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &FtpClient::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    m_refusedPeer.clear();
    m_dataSocket = -1;
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, &FtpClient::onSocket);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, this);
}

int FtpClient::onSocket(void* self, int socket, int purpose)
{
    auto* client = static_cast<FtpClient*>(self);
    if (purpose != CURLSOCKTYPE_ACCEPT) {
        // A connection libcurl opens itself goes to the server (or, passive, to the address of
        // the control connection); the last one opened in a request carries its data.
        client->m_dataSocket = socket;
        return CURL_SOCKOPT_OK;
    }
    // Active mode: whoever connects to the announced port first is accepted; only the server
    // may be that peer.
    char* primary = nullptr;
    curl_easy_getinfo(client->m_easy->handle(), CURLINFO_PRIMARY_IP, &primary);
    const QString server = plainAddress(QString::fromLatin1(primary ? primary : ""));
    const QString peer = plainAddress(peerAddressOf(socket));
    if (!server.isEmpty() && peer == server) {
        client->m_dataSocket = socket;
        return CURL_SOCKOPT_OK;
    }
    client->m_refusedPeer = peer.isEmpty() ? QStringLiteral("an unknown address") : peer;
    return CURL_SOCKOPT_ERROR;
}

bool FtpClient::performOn(const QString& remotePath, const std::function<bool()>& untouched)
{
    CURL* h = m_easy->handle();
    const QByteArray url = urlOf(m_endpoint, remotePath);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    bool done = m_easy->perform();
    for (int repeat = 0; !done && !m_refusedPeer.isEmpty(); ++repeat) {
        // A stranger took the data port before the server: it was refused unread, and the
        // connection it broke is closed. The request goes again on a new port, unless any of
        // it was handed over already.
        if (m_hook)
            m_hook(TraceDirection::Refusal, QStringLiteral("Refused a data connection from %1: only the server %2 may connect.")
                                                .arg(m_refusedPeer, m_endpoint.server));
        m_refusedPeer.clear();
        long made = 0;
        curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &made);
        m_connections += int(made);
        if (repeat == kRefusedPeerRepeats || m_easy->wasCancelled() || (untouched && !untouched()))
            break;
        if (m_store.active) {
            // The answers are followed afresh.
            m_store.preliminarySeen = m_store.confirmed = false;
            m_store.next = 0;
            m_store.factSize = m_store.factTime = -1;
            *m_store.outcome = StoreOutcome();
        }
        m_dataSocket = -1;
        done = m_easy->perform();
    }
    if (!done) {
        fail(m_easy->errorText());
        m_wasCancelled = m_easy->wasCancelled();
        if (m_easy->lastCode() == CURLE_PEER_FAILED_VERIFICATION) {
            long verify = 0;
            curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verify);
            fail(certificateRefusal(m_easy->lastCode(), verify, m_endpoint.server));
            m_certificateRefused = true;
        }
        long made = 0;
        curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &made);
        m_connections += int(made);
        m_currentFolder.clear();
        return false;
    }
    long made = 0;
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &made);
    m_connections += int(made);
    m_lastAnswer.start();
    m_currentFolder = folderOfPath(remotePath.startsWith(u'/') ? remotePath : u'/' + remotePath);
    return true;
}

QString FtpClient::folderFor(const QString& path) const
{
    const QString folder = folderOfPath(path);
    return !m_currentFolder.isEmpty() && folder == m_currentFolder ? folder : QStringLiteral("/");
}

bool FtpClient::probe()
{
    if (!m_open || !m_easy)
        return false;
    const curl_socket_t socket = curl_socket_t(m_easy->activeSocket());
    // libcurl reports the kept control connection's socket only while it is still open. Between
    // commands the server has nothing to say: an end of stream, or an unasked reply ("421 ...
    // timed out"), means it has closed or is closing the connection.
    char peek = 0;
    if (socket == CURL_SOCKET_BAD || ::recv(socket, &peek, 1, MSG_PEEK | MSG_DONTWAIT) >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        fail(QStringLiteral("The connection has been closed."));
        close();
        return false;
    }
    // A connection that answered a moment ago and shows no end of stream is alive; asking
    // again before each of many quick operations would only double their round trips.
    constexpr qint64 kRecentAnswerMs = 5000;
    if (m_lastAnswer.isValid() && m_lastAnswer.elapsed() < kRecentAnswerMs)
        return true;
    const int before = m_connections;
    resetRequest();
    Slist quote(curl_slist_append(nullptr, "PWD"));
    curl_easy_setopt(m_easy->handle(), CURLOPT_QUOTE, quote.get());
    curl_easy_setopt(m_easy->handle(), CURLOPT_NOBODY, 1L);
    const bool answered = performOn(QStringLiteral("/"));
    if (!answered || m_connections != before) {
        if (answered)
            fail(QStringLiteral("The connection has been closed."));
        close();
        return false;
    }
    return true;
}

void FtpClient::close()
{
    // Destroying the handle closes its connections; libcurl says QUIT on a live one.
    m_easy.reset();
    m_open = false;
    m_lastAnswer.invalidate();
    m_currentFolder.clear();
}

bool FtpClient::command(const QString& folder, const QString& commandLine, QString* reply)
{
    if (!m_open || !m_easy) {
        fail(QStringLiteral("The FTP connection is closed."));
        return false;
    }
    if (!isSafeCommandText(commandLine) || !isSafeCommandText(folder) || commandLine.trimmed().isEmpty()) {
        fail(QStringLiteral("The command holds a line break or is empty: refused."));
        return false;
    }
    resetRequest();
    const QByteArray bytes = plat::encodePath(commandLine);
    Slist quote(curl_slist_append(nullptr, bytes.constData()));
    CURL* h = m_easy->handle();
    // After the folder change (POSTQUOTE), so that a relative name means that folder.
    curl_easy_setopt(h, folder.isEmpty() ? CURLOPT_QUOTE : CURLOPT_POSTQUOTE, quote.get());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    QString path = folder.isEmpty() ? QStringLiteral("/") : folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    const bool ok = performOn(path);
    if (reply)
        *reply = m_lastReply;
    if (m_wasCancelled)
        close();
    return ok;
}

bool FtpClient::rename(const QString& from, const QString& to, qint64* modified)
{
    if (modified)
        *modified = -1;
    if (!m_open || !m_easy) {
        fail(QStringLiteral("The FTP connection is closed."));
        return false;
    }
    if (!isSafeCommandText(from) || !isSafeCommandText(to) || from.isEmpty() || to.isEmpty()) {
        fail(QStringLiteral("The name holds a line break or is empty: refused."));
        return false;
    }
    resetRequest();
    curl_slist* list = curl_slist_append(nullptr, ("RNFR " + plat::encodePath(from)).constData());
    list = curl_slist_append(list, ("RNTO " + plat::encodePath(to)).constData());
    // "*": a server that does not tell the time fails no rename.
    if (modified)
        list = curl_slist_append(list, ("*MDTM " + plat::encodePath(to)).constData());
    Slist quote(list);
    CURL* h = m_easy->handle();
    curl_easy_setopt(h, CURLOPT_QUOTE, quote.get());
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    // The paths are absolute: the request stays in the folder the connection is in when from
    // lies there (a folder change less for each file of a folder upload).
    if (!performOn(folderFor(from))) {
        if (m_wasCancelled)
            close();
        return false;
    }
    if (modified)
        *modified = timeOfStatus(m_lastStatus);
    return true;
}

bool FtpClient::list(const QString& folder, const QString& argument, QByteArray* listing)
{
    listing->clear();
    return list(folder, argument, [listing](const char* data, size_t size) {
        listing->append(data, qsizetype(size));
        return true;
    });
}

bool FtpClient::list(const QString& folder, const QString& argument, const ChunkSink& sink)
{
    if (!m_open || !m_easy) {
        fail(QStringLiteral("The FTP connection is closed."));
        return false;
    }
    if (!isSafeCommandText(folder) || !isSafeCommandText(argument)) {
        fail(QStringLiteral("The name holds a line break: refused."));
        return false;
    }
    resetRequest();
    CURL* h = m_easy->handle();
    QByteArray request = "LIST";
    if (!argument.isEmpty())
        request += ' ' + plat::encodePath(argument);
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.constData());
    ListState state;
    state.sink = &sink;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, listChunk);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    const bool ok = performOn(path, [&state] { return !state.received; });
    if (state.stopped || m_wasCancelled) {
        // The data connection was left in the middle of the reply: the control connection is
        // not trusted with another request.
        close();
        return false;
    }
    return ok;
}

bool FtpClient::canTransferFile(const QString& remotePath)
{
    if (!m_open || !m_easy) {
        fail(QStringLiteral("The FTP connection is closed."));
        return false;
    }
    if (!isSafeCommandText(remotePath) || remotePath.endsWith(u'/')) {
        fail(QStringLiteral("The file name holds a line break or names a folder: refused."));
        return false;
    }
    return true;
}

namespace {

constexpr long kDownloadChunk = 128 * 1024;

} // namespace

int FtpClient::download(const QString& remotePath, bool ascii, const ChunkSink& sink, qint64 expectedSize,
                        const ProgressHook& progress, qint64* received, qint64* modified)
{
    if (received)
        *received = 0;
    if (modified)
        *modified = -1;
    if (!canTransferFile(remotePath))
        return -1;
    resetRequest();
    CURL* h = m_easy->handle();
    DownloadState state;
    state.sink = &sink;
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeChunk);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    // Larger chunks than libcurl's 16 KiB: fewer calls per byte on a fast link.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kDownloadChunk);
    bool progressCancelled = false;
    if (progress) {
        m_easy->applyCancelCheck([&progress, &progressCancelled](long long done, long long total) {
            if (progress(qint64(done), qint64(total)))
                return true;
            progressCancelled = true;
            return false;
        });
    }
    if (modified)
        curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    // libcurl would take the size a server names (SIZE, or "(n bytes)" in its answer to RETR)
    // as the file's end and stop reading there, so a longer file would arrive cut and whole. The
    // data are read to their end instead and measured here; the server's size is asked just
    // before RETR ("*": a server that has no SIZE fails no download).
    Slist sizeQuery;
    if (!ascii) {
        curl_easy_setopt(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        if (expectedSize == kServerSize) {
            sizeQuery.reset(curl_slist_append(nullptr, ("*SIZE " + plat::encodePath(remotePath)).constData()));
            curl_easy_setopt(h, CURLOPT_PREQUOTE, sizeQuery.get());
            state.serverSize = &m_serverSize;
        } else {
            state.limit = expectedSize;
        }
    }
    const bool ok = performOn(remotePath, [&state] { return state.received == 0 && !state.tooLong; });
    if (received)
        *received = state.received;
    if (state.cancelled || progressCancelled || m_wasCancelled) {
        if (m_wasCancelled)
            close();
        return 0;
    }
    if (expectedSize == kServerSize)
        expectedSize = m_serverSize;
    if (state.tooLong) {
        fail(QStringLiteral("The file is longer than the %1 bytes the server gave as its size; the transfer was stopped.")
                 .arg(expectedSize));
        close(); // the rest of the file is still on its way
        return -1;
    }
    if (!ok)
        return -1;
    curl_off_t value = -1;
    if (modified && curl_easy_getinfo(h, CURLINFO_FILETIME_T, &value) == CURLE_OK && value >= 0)
        *modified = qint64(value);
    if (!ascii && expectedSize >= 0 && state.received != expectedSize) {
        fail(QStringLiteral("The transfer ended after %1 of %2 bytes.").arg(state.received).arg(expectedSize));
        return -1;
    }
    return 1;
}

int FtpClient::storeAndRename(const QString& remotePath, bool ascii, const ChunkSource& source, const StoreCheck& check,
                              qint64* sent, StoreOutcome* outcome)
{
    *outcome = StoreOutcome();
    if (sent)
        *sent = 0;
    if (!canTransferFile(remotePath))
        return -1;
    if (!check.renameTo.isEmpty() && (!isSafeCommandText(check.renameTo) || check.renameTo.endsWith(u'/'))) {
        fail(QStringLiteral("The file name holds a line break or names a folder: refused."));
        return -1;
    }
    resetRequest();
    CURL* h = m_easy->handle();
    UploadState state;
    state.source = &source;
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, ascii ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readChunk);
    curl_easy_setopt(h, CURLOPT_READDATA, &state);

    // The commands after a successful transfer (POSTQUOTE runs only after the server has
    // confirmed it). None has "*": an answer of 400 or more ends the request at that command,
    // so a size the server cannot tell stops the rename as a wrong one does.
    const QByteArray stored = plat::encodePath(remotePath);
    std::vector<StoreStep> steps;
    curl_slist* list = nullptr;
    const bool bySize = check.expectedSize >= 0;
    const bool byMlst = bySize && m_hasMlst;
    if (bySize) {
        list = curl_slist_append(list, ((byMlst ? "MLST " : "SIZE ") + stored).constData());
        steps.push_back(byMlst ? StoreStep::SizeByMlst : StoreStep::SizeBySize);
    }
    if (!check.renameTo.isEmpty()) {
        const QByteArray target = plat::encodePath(check.renameTo);
        list = curl_slist_append(list, ("RNFR " + stored).constData());
        list = curl_slist_append(list, ("RNTO " + target).constData());
        steps.push_back(StoreStep::RenameFrom);
        steps.push_back(StoreStep::RenameTo);
        // The rename keeps the file's time: MLST has told it already.
        if (check.wantTime && !byMlst) {
            list = curl_slist_append(list, ("*MDTM " + target).constData());
            steps.push_back(StoreStep::Time);
        }
    } else if (check.wantTime && !byMlst) {
        list = curl_slist_append(list, ("*MDTM " + stored).constData());
        steps.push_back(StoreStep::Time);
    }
    Slist after(list);
    if (list)
        curl_easy_setopt(h, CURLOPT_POSTQUOTE, after.get());
    m_store = StoreState();
    m_store.active = !steps.empty();
    m_store.steps = std::move(steps);
    m_store.expectedSize = check.expectedSize;
    m_store.sent = &state.sent;
    m_store.outcome = outcome;
    const bool ok = performOn(remotePath, [&state] { return state.sent == 0 && !state.cancelled && !state.readFailed; });
    m_store.active = false;
    m_store.outcome = nullptr;
    m_store.sent = nullptr;
    if (sent)
        *sent = state.sent;
    if (m_wasCancelled) {
        close();
        return 0;
    }
    if (state.cancelled)
        return 0;
    if (state.readFailed) {
        fail(QStringLiteral("The local file could not be read."));
        return -1;
    }
    if (outcome->sizeMismatch || (!ok && m_easy && m_easy->lastCode() == CURLE_WRITE_ERROR)) {
        if (outcome->sizeMismatch)
            fail(QStringLiteral("The server holds %1 of %2 bytes.").arg(outcome->storedSize).arg(check.expectedSize));
        // The request was stopped in the middle of the server's answers: the connection is not
        // used again.
        close();
        return -1;
    }
    // A request that broke after the rename (while asking the time) has done its work.
    if (!ok && !outcome->renamed)
        return -1;
    return 1;
}

qint64 FtpClient::unsentDataBytes() const
{
    int queued = 0;
    if (m_dataSocket < 0 || ::ioctl(m_dataSocket, SIOCOUTQ, &queued) != 0)
        return 0;
    return qMax(0, queued);
}

bool FtpClient::fileInfo(const QString& remotePath, qint64* size, qint64* modified)
{
    *size = -1;
    *modified = -1;
    if (!m_open || !m_easy) {
        fail(QStringLiteral("The FTP connection is closed."));
        return false;
    }
    if (!isSafeCommandText(remotePath) || remotePath.endsWith(u'/')) {
        fail(QStringLiteral("The file name holds a line break or names a folder: refused."));
        return false;
    }
    resetRequest();
    CURL* h = m_easy->handle();
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    // libcurl hands the facts it learnt to the write function as header lines: drop them.
    QByteArray discarded;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, appendToByteArray);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &discarded);
    if (!performOn(remotePath)) {
        if (m_wasCancelled)
            close();
        return false;
    }
    curl_off_t length = -1;
    curl_off_t time = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    curl_easy_getinfo(h, CURLINFO_FILETIME_T, &time);
    *size = qint64(length);
    *modified = qint64(time);
    return length >= 0;
}

} // namespace net
