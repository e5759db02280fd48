/*
 * Connects to an FTP site, keeps its connections usable and sends commands over them, tracing as
 * it goes. ConnectFtp completes the chosen site, takes the server name from it and fills the main
 * slot; ShareSiteOf copies that outcome into another session, whose CheckFtpConnection can then
 * open from it. m_site and m_strServer must therefore be set before a connection is opened. The
 * senders do not reconnect: they work on the slot they are given and refuse a null one, so
 * CheckFtpConnection belongs before them. One atomic cancel flag is shared by the attempts, the
 * waits and the clients opened here.
 */
#include "mosquel/ftp/FtpSession.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpListing.h"
#include "mosquel/ftp/TraceLines.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "platform/FileSystem.h"
#include "platform/PathEncoding.h"

#include <QtCore/QUrl>

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

const QString kSessionSettings = QStringLiteral("Settings");

// The kernel's id of the calling thread, put into the log lines so that the commands of several
// workers can be told apart.
long threadId()
{
    return long(::syscall(SYS_gettid));
}

// Looks at the first word only and ignores case: "list -a" counts as a data command, "DELE a.txt"
// does not.
bool isDataCommand(const QString& command)
{
    const QString verb = command.section(u' ', 0, 0).toUpper();
    return verb == u"LIST" || verb == u"NLST";
}

} // namespace

int DeleteFileInFolderTree(const QString& folder, const QString& name)
{
    int count = 0;
    // Names are compared as encoded bytes, the form the directory entries come in, so the wanted
    // name is encoded once before the loop.
    const QByteArray nameBytes = plat::encodePath(name);
    for (const DirEntry& entry : ReadDirEntries(plat::encodePath(folder), false)) {
        const QString child = folder + u'/' + plat::decodePath(entry.name);
        // A folder is entered even when it bears the wanted name itself, and it is never deleted.
        // A file that could not be deleted is left out of the count.
        if (entry.isFolder())
            count += DeleteFileInFolderTree(child, name);
        else if (entry.name == nameBytes && DeleteFileForce(child))
            ++count;
    }
    return count;
}

/// A reply line of the server that says something went wrong (a code of 400 or more).
static bool isErrorReply(const QString& reply)
{
    // "550 Not found" passes; "234 Proceed" fails on its first digit, and a text shorter than
    // three characters fails before it is indexed.
    return reply.size() >= 3 && reply[0] >= u'4' && reply[0] <= u'9' && reply[1].isDigit() && reply[2].isDigit();
}

CFtpSession::CFtpSession(ITraceSink* trace)
    : m_trace(trace)
{
}

qint64 CFtpSession::ListingByteLimit()
{
    const int megabytes = GetProfileInt(kSessionSettings, QStringLiteral("ListingLimitMB"), 256);
    // Zero and negative settings fall back to 256. The widening to 64 bits comes before the
    // multiplication, because 2048 MB in bytes would already overflow an int; 256 gives 268435456.
    return qint64(megabytes > 0 ? megabytes : 256) * 1024 * 1024;
}

// Work can be stopped from two sides: by RequestCancel from another thread, or by the user in the
// progress window. A null progress leaves only the first.
bool CFtpSession::cancelled(ProgressSink* progress) const
{
    return m_cancel.load() || (progress && progress->IsCancelled());
}

bool CFtpSession::sleepUnlessCancelled(int seconds)
{
    // With a hook set no real time is spent here, but a cancel that arrived during the hook is
    // still reported.
    if (m_sleep) {
        m_sleep(seconds);
        return !m_cancel.load();
    }
    // The steady clock keeps the wait at its length when the system time is changed. The 50 ms
    // slices bound how long a cancel goes unnoticed, and 0 seconds returns at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!m_cancel.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !m_cancel.load();
}

CFtpSession::~CFtpSession() = default;

// The connection, the cancel flag, the hooks and the trace stay this session's own, so cancelling
// one session does not stop the other. The session counts as open although no connection exists
// yet.
void CFtpSession::ShareSiteOf(const CFtpSession& other)
{
    m_site = other.m_site;
    m_strServer = other.m_strServer;
    m_strCacheFolder = other.m_strCacheFolder;
    m_bSessionOpen = true;
    m_tls = other.m_tls;
    m_trustFile = other.m_trustFile;
}

// Without a sink the caller still gets its text back, with the line breaks removed, so the result
// can be used either way.
QString CFtpSession::Trace(int kind, const QString& text) const
{
    return m_trace ? m_trace->AddTraceLine(kind, text) : TraceLines::withoutLineBreaks(text);
}

net::FtpEndpoint CFtpSession::Endpoint() const
{
    net::FtpEndpoint endpoint;
    // The parsed host name is used, not m_site.m_strHost, which may still hold a whole URL as the
    // user typed it.
    endpoint.server = m_strServer;
    endpoint.port = m_site.m_nPort;
    endpoint.login = m_site.m_strLogin;
    endpoint.password = m_site.m_strPassword;
    endpoint.passive = m_site.m_bPassive != 0;
    // A timeout of 0 or less in the settings becomes 1 second.
    endpoint.timeoutSeconds = qMax(1, GetProfileInt(kSessionSettings, QStringLiteral("ConnectionTimeout"), 30));
    endpoint.tls = m_tls;
    endpoint.trustFile = m_trustFile;
    return endpoint;
}

// Makes one attempt and returns null on failure. The two texts are written only then, so callers
// start with empty strings.
FtpConnectionPtr CFtpSession::OpenConnection(QString* lastReply, QString* error, bool* certificateRefused)
{
    auto client = std::make_unique<net::FtpClient>();
    // The client keeps the address of this session's flag, so a connection opened here must be
    // destroyed before the session, worker slots included.
    client->setCancelFlag(&m_cancel);
    if (m_trace) {
        // The hook captures the sink itself and not the session, so the sink must live as long as
        // the client does. It is set before open() so that the login exchange is traced too.
        ITraceSink* trace = m_trace;
        client->setTraceHook([trace](net::TraceDirection direction, const QString& line) {
            if (direction == net::TraceDirection::Sent)
                trace->AddTraceLine(TraceCommand, line);
            else if (direction == net::TraceDirection::Received)
                trace->AddTraceLine(TraceInfo, line);
        });
    }
    if (client->open(Endpoint()))
        return client;
    *lastReply = client->lastReply().left(255);
    // The whole of a certificate's refusal: it says which check failed.
    *error = client->certificateRefused() ? client->errorText() : client->errorText().left(255);
    if (certificateRefused)
        *certificateRefused = client->certificateRefused();
    return nullptr;
}

bool CFtpSession::ConnectFtp(const CFtpSite& chosen, ProgressSink* progress, QString* message)
{
    // The completion below works on the session's copy and leaves chosen unchanged. The cache
    // folder is cleared first, so a failed connect does not leave the previous site's folder in
    // place.
    m_site = chosen;
    m_strCacheFolder.clear();
    // Without a profile name the settings replace these fields whatever chosen holds in them;
    // host, login and password stay as given. The cache limit is kept in bytes, so the default of
    // 10 KB becomes 10240.
    if (m_site.m_strProfileName.isEmpty()) {
        m_site.m_bPassive = GetProfileInt(kSessionSettings, QStringLiteral("DefaultUsePASVMode"), 0);
        m_site.m_nRetries = GetProfileInt(kSessionSettings, QStringLiteral("DefaultRetries"), 3);
        m_site.m_nPort = 21;
        m_site.m_nRetryDelay = GetProfileInt(kSessionSettings, QStringLiteral("DefaultRetryDelay"), 10);
        m_site.m_strLocalFolder = GetProfileString(kSessionSettings, QStringLiteral("DefaultLocalPath"));
        m_site.m_strInitialPath = QStringLiteral("/");
        m_site.m_nCacheLimit = GetProfileInt(kSessionSettings, QStringLiteral("CacheDownloadSizeKB"), 10) * 1024;
    }
    // "/data/site//" becomes "/data/site", while a lone "/" is kept because the size must stay
    // above 1.
    while (m_site.m_strLocalFolder.size() > 1 && m_site.m_strLocalFolder.endsWith(u'/'))
        m_site.m_strLocalFolder.chop(1);
    // The initial path ends up absolute with forward slashes: "pub\docs" becomes "/pub/docs", and
    // an empty one becomes "/".
    QString initial = m_site.m_strInitialPath;
    initial.replace(u'\\', u'/');
    if (initial.isEmpty())
        initial = QStringLiteral("/");
    if (!initial.startsWith(u'/'))
        initial.prepend(u'/');
    m_site.m_strInitialPath = initial;

    // The old connection goes before the old session, and both go before the trace is cleared, so
    // the new trace starts with the opening line below.
    if (m_pFtpConnection) {
        Trace(TraceStatus, QStringLiteral("Closing existing FTP session..."));
        m_pFtpConnection.reset();
    }
    if (m_bSessionOpen) {
        Trace(TraceStatus, QStringLiteral("Closing existing Internet Session..."));
        m_bSessionOpen = false;
    }
    if (m_trace)
        m_trace->ClearTrace();
    Trace(TraceStatus, QStringLiteral("Opening Internet Session..."));
    m_bSessionOpen = true;

    Trace(TraceInfo, QStringLiteral("Checking URL..."));
    QString field = m_site.m_strHost.trimmed();
    if (!field.contains(QStringLiteral("://")))
        field.prepend(QStringLiteral("ftp://"));
    const QUrl url(field, QUrl::StrictMode);
    m_strServer = url.host();
    const bool valid = url.isValid() && url.scheme().compare(u"ftp", Qt::CaseInsensitive) == 0 && !m_strServer.isEmpty();
    if (!valid) {
        Trace(TraceError, QStringLiteral("Invalid FTP URL."));
        if (message)
            *message = QStringLiteral("Please enter a valid FTP URL.");
        m_bSessionOpen = false;
        return false;
    }
    Trace(TraceInfo, QStringLiteral("URL was successfully parsed."));

    // The message stays unset here: the range error appears in the trace only.
    if (m_site.m_nPort < 1 || m_site.m_nPort > 65535) {
        Trace(TraceError, QStringLiteral("The port %1 is out of range (1 to 65535).").arg(m_site.m_nPort));
        m_bSessionOpen = false;
        return false;
    }

    if (progress) {
        progress->SetRange(0, qMax(0, m_site.m_nRetries), 1);
        progress->SetText(QStringLiteral("Connecting... please wait."));
    }
    // The attempts follow each other without a wait, unlike those in CheckFtpConnection. The loop
    // ends early on success, on cancel, on a refused certificate and on a failure that has no
    // error text.
    for (int attempt = 1; attempt <= m_site.m_nRetries; ++attempt) {
        if (progress)
            progress->StepIt(QString());
        Trace(TraceInfo, QStringLiteral("Connecting to: %1 (Attempt %2 of %3)").arg(m_strServer).arg(attempt).arg(m_site.m_nRetries));
        QString reply, error;
        bool certificateRefused = false;
        m_pFtpConnection = OpenConnection(&reply, &error, &certificateRefused);
        // A cancelled attempt also returns null, but its error is not traced: the cancel branch
        // below gives its own line.
        if (!m_pFtpConnection && !cancelled(progress)) {
            // The server's lines are in the trace as it sent them; its last one is repeated as
            // an error only when it is one (a "234" before a refused certificate is not).
            if (isErrorReply(reply))
                Trace(TraceError, reply);
            if (error.isEmpty()) {
                Trace(TraceError, QStringLiteral("An exception occurred when attempting to create an FTP connection."));
                break;
            }
            Trace(TraceError, error);
            if (certificateRefused) {
                // The same certificate comes at every attempt.
                if (message)
                    *message = error;
                break;
            }
        }
        // Cancel is looked at before success, so a connection that came up just as the user
        // cancelled is closed again and not handed over.
        if (cancelled(progress)) {
            Trace(TraceStatus, QStringLiteral("Connecting to %1 cancelled.").arg(m_strServer));
            m_pFtpConnection.reset();
            m_bSessionOpen = false;
            if (progress)
                progress->Hide();
            return false;
        }
        if (m_pFtpConnection)
            break;
    }
    if (progress)
        progress->Hide();

    if (!m_pFtpConnection) {
        // No probe of any other address: the only peer is the site the user named.
        Trace(TraceStatus, QStringLiteral("FTP connection failure."));
        m_bSessionOpen = false;
        Trace(TraceError, QStringLiteral("Failed to establish ftp connection to %1.").arg(m_strServer));
        return false;
    }
    Trace(TraceStatus, QStringLiteral("connected to: %1.").arg(m_strServer));
    // The folder name is built from server and login. Marker files of an earlier session are
    // removed below it before the folder is used again.
    m_strCacheFolder = GetSessionCacheRoot() + u'/' + CacheFolderName(m_strServer, m_site.m_strLogin);
    DeleteFileInFolderTree(m_strCacheFolder, kUpdatedMarker);
    if (!IsDirectory(m_strCacheFolder) && !plat::makeFolderPath(m_strCacheFolder))
        return false;
    return true;
}

// Probing is the only way a dead connection shows itself here; the slot is emptied then, so that
// CheckFtpConnection opens a new one in its place.
int CFtpSession::CheckFtpStatus(FtpConnectionPtr& connection)
{
    if (!connection)
        return 0;
    if (connection->probe())
        return 1;
    connection.reset();
    Trace(TraceStatus, QStringLiteral("FTP status: Connection has been closed."));
    return 0;
}

bool CFtpSession::CheckFtpConnection(FtpConnectionPtr& connection)
{
    if (CheckFtpStatus(connection) == 1)
        return connection != nullptr;
    Trace(TraceInfo, QStringLiteral("Connecting."));
    // The wait comes only between attempts, not after the last: with 3 retries and a delay of 10
    // seconds there are at most two waits, 20 seconds in all besides the attempts themselves.
    const int retries = m_site.m_nRetries;
    for (int attempt = 1; attempt <= retries && !m_cancel.load(); ++attempt) {
        Trace(TraceInfo, QStringLiteral("Connecting to %1 (Attempt %2 of %3)").arg(m_strServer).arg(attempt).arg(retries));
        // The pump runs before the blocking open, as the window gets no messages handled during
        // it.
        if (m_pump)
            m_pump();
        QString reply, error;
        connection = OpenConnection(&reply, &error);
        if (connection)
            break;
        if (attempt < retries && !m_cancel.load()) {
            Trace(TraceError, QStringLiteral("Failed to connect to %1 (Attempt %2 of %3)").arg(m_strServer).arg(attempt).arg(retries));
            Trace(TraceInfo, QStringLiteral("Retrying after %1 seconds...").arg(m_site.m_nRetryDelay));
            if (!sleepUnlessCancelled(qMax(0, m_site.m_nRetryDelay)))
                break;
            Trace(TraceInfo, QStringLiteral("Retrying."));
        }
    }
    // A connection that was made counts as success even when a cancel came in meanwhile; the
    // cancel is reported only for an empty slot.
    if (connection)
        return true;
    if (m_cancel.load()) {
        Trace(TraceStatus, QStringLiteral("Connecting to %1 cancelled.").arg(m_strServer));
        return false;
    }
    Trace(TraceStatus, QStringLiteral("FTP connection failure."));
    Trace(TraceError, QStringLiteral("Attempting to connect to %1 failed.").arg(m_strServer));
    return false;
}

void CFtpSession::CloseFtpSession(FtpConnectionPtr& connection)
{
    if (!connection)
        return;
    // The main connection is recognised by the address of its slot, so it must be passed as
    // m_pFtpConnection itself. Closing a worker's connection leaves no status lines.
    const bool main = &connection == &m_pFtpConnection;
    if (main)
        Trace(TraceInfo, QStringLiteral("Closing FTP session..."));
    if (m_pump)
        m_pump();
    connection.reset(); // sends QUIT
    if (main)
        Trace(TraceStatus, QStringLiteral("FTP session closed."));
}

// The connection is closed before the session that stands for it. A second call finds the slot
// null and the flag false, and does nothing.
void CFtpSession::OnDisconnectFtp()
{
    CloseFtpSession(m_pFtpConnection);
    if (m_bSessionOpen) {
        Trace(TraceInfo, QStringLiteral("Closing Internet Session..."));
        m_bSessionOpen = false;
        Trace(TraceStatus, QStringLiteral("Internet session closed."));
    }
}

// Builds the "ERROR: " text by which callers tell a failure from a reply, traces it and returns
// it. The client's own error text goes first; the server's last reply is used only when there is
// none.
QString CFtpSession::CommandError(const QString& command, const net::FtpClient& client)
{
    const QString reply = client.lastReply().left(255);
    const QString detail = client.errorText().isEmpty() ? reply : client.errorText();
    const QString text = QStringLiteral("ERROR: %1 Error: %2\n").arg(command, detail);
    Trace(TraceError, text);
    return text;
}

QString CFtpSession::ListRemote(FtpConnectionPtr& connection, const QString& remotePath, QByteArray* reply)
{
    // Both results are emptied before the first check, so a failed call leaves no bytes in reply,
    // and ListingLimitError() speaks of this call alone.
    reply->clear();
    m_listingLimitError.clear();
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to send ftp command, but the FTP connection was lost."));
        return QStringLiteral("ERROR: no connection\n");
    }
    // "/pub/a.txt" splits into "/pub/" and "a.txt"; "/pub/" leaves an empty name and lists the
    // folder; "a.txt" without a slash is taken from "/".
    const qsizetype slash = remotePath.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral("/") : remotePath.left(slash + 1);
    const QString name = slash < 0 ? remotePath : remotePath.mid(slash + 1);
    // The check comes before anything is sent, because the name becomes part of a command line.
    if (!IsSafeRemotePath(folder) || (!name.isEmpty() && !IsSafeRemoteName(name))) {
        const QString text = QStringLiteral("ERROR: LIST Error: the name \"%1\" is not a single path element\n").arg(plat::displayPath(remotePath));
        Trace(TraceError, text);
        return text;
    }
    LogPrintf("FTPSend2FtpCommands::[%ld] command #1/2=%s", threadId(), QStringLiteral("CWD ") + folder);
    ListingCollector collector(ListingByteLimit());
    // The collector takes the data piece by piece as it arrives, and its answer tells the client
    // whether to go on.
    const bool listed = connection->list(folder, name, [&collector](const char* data, size_t size) {
        return collector.add(data, size);
    });
    const QString command = name.isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + name;
    // Only a complete transfer is finished off; after a failed one the last line may be half a
    // line.
    if (listed)
        collector.finish();
    // This has to be asked before listed, since a transfer stopped by the collector would
    // otherwise be reported as an ordinary command failure.
    if (!collector.limitError().isEmpty()) {
        // Nothing of a listing cut short is used: it would read as a folder without the rest.
        const QString text = QStringLiteral("ERROR: %1 Error: %2 of \"%3\"; it was stopped.\n")
                                 .arg(command, collector.limitError(), plat::displayPath(remotePath));
        m_listingLimitError = QStringLiteral("The listing of \"%1\" was stopped: %2.")
                                  .arg(plat::displayPath(remotePath), collector.limitError());
        Trace(TraceError, text);
        return text;
    }
    if (!listed)
        return CommandError(command, *connection);
    // Lines that are too long cost only themselves: the rest of the listing is still returned as a
    // success.
    if (collector.longLines() > 0)
        Trace(TraceError, QStringLiteral("Refused %1 listed line(s) of \"%2\" too long to be an entry.")
                              .arg(collector.longLines())
                              .arg(plat::displayPath(remotePath)));
    *reply = collector.takeKept();
    Trace(TraceInfo, QStringLiteral("executed: %1").arg(QStringLiteral("LIST")));
    return QString();
}

QString CFtpSession::FTPSendFtpCommand(FtpConnectionPtr& connection, const QString& command, bool expectReply)
{
    // A null slot gives an empty string here and in the two senders below, not an "ERROR: " text
    // as in ListRemote.
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to send the ftp command, but the FTP connection was lost."));
        return QString();
    }
    LogPrintf("FTPSendFtpCommand::[%ld] command=%s", threadId(), command);
    // A line break in the text would end the command and start a second one, so such a command is
    // not sent.
    if (!net::FtpClient::isSafeCommandText(command))
        return CommandError(QStringLiteral("(refused command with a line break)"), *connection);
    if (expectReply) {
        if (!isDataCommand(command))
            return QStringLiteral("ERROR: %1 not supported: %2\n").arg(command, connection->lastReply());
        QByteArray data;
        const qint64 limit = ListingByteLimit();
        bool tooLong = false;
        const bool listed = connection->list(QStringLiteral("/"), command.section(u' ', 1), [&](const char* bytes, size_t size) {
            // The size is tested before the piece is added, so data never grows past the limit. A
            // reply of exactly limit bytes is still accepted.
            tooLong = data.size() + qint64(size) > limit;
            if (!tooLong)
                data.append(bytes, qsizetype(size));
            return !tooLong;
        });
        // As in ListRemote, the overrun is tested before listed, so that the message names the
        // limit and nothing of the partial reply is returned.
        if (tooLong) {
            const QString text = QStringLiteral("ERROR: %1 Error: the reply is longer than %2 bytes; it was stopped.\n").arg(command).arg(limit);
            Trace(TraceError, text);
            return text;
        }
        if (!listed)
            return CommandError(command, *connection);
        return plat::decodePath(data);
    }
    QString reply;
    if (!connection->command(QString(), command, &reply))
        return CommandError(command, *connection);
    return reply;
}

QString CFtpSession::FTPSend2FtpCommands(FtpConnectionPtr& connection, const QString& command, const QString& remotePath)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to send ftp command, but the FTP connection was lost."));
        return QString();
    }
    // A LIST without arguments goes through ListRemote and so gets its filtering and limits;
    // anything else is sent as a plain command below.
    if (isDataCommand(command) && command.trimmed().compare(u"LIST", Qt::CaseInsensitive) == 0) {
        QByteArray data;
        const QString error = ListRemote(connection, remotePath, &data);
        return error.isEmpty() ? plat::decodePath(data) : error;
    }
    const qsizetype slash = remotePath.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QStringLiteral("/") : remotePath.left(slash + 1);
    const QString name = slash < 0 ? remotePath : remotePath.mid(slash + 1);
    if (!IsSafeRemotePath(folder) || (!name.isEmpty() && !IsSafeRemoteName(name))) {
        const QString text = QStringLiteral("ERROR: %1 Error: the name \"%2\" is not a single path element\n")
                                 .arg(command.section(u' ', 0, 0), plat::displayPath(remotePath));
        Trace(TraceError, text);
        return text;
    }
    // "DELE" with "/pub/a.txt" is sent as "DELE a.txt" in folder "/pub/"; with "/pub/" the command
    // goes out unchanged.
    const QString full = name.isEmpty() ? command : command + u' ' + name;
    LogPrintf("FTPSend2FtpCommands::[%ld] command #2/2=%s", threadId(), full);
    QString reply;
    if (!connection->command(folder, full, &reply))
        return CommandError(full, *connection);
    Trace(TraceInfo, QStringLiteral("executed: %1").arg(command.section(u' ', 0, 0)));
    return reply;
}

QString CFtpSession::FTPSendNFtpCommands(FtpConnectionPtr& connection, const QStringList& commands, const QString& folder)
{
    if (!connection) {
        Trace(TraceError, QStringLiteral("Tried to send ftp command, but the FTP connection was lost."));
        return QString();
    }
    // Without commands not even the folder is changed.
    if (commands.isEmpty())
        return QString();
    if (!IsSafeRemotePath(folder))
        return CommandError(QStringLiteral("CWD ") + plat::displayPath(folder), *connection);
    LogPrintf("FTPSend2FtpCommands::[%ld] command #%d=%s", threadId(), 1, QStringLiteral("CWD ") + folder);
    // NOOP has no effect of its own: it carries the folder change, so that a bad folder is found
    // before the first real command is sent.
    if (!connection->command(folder, QStringLiteral("NOOP")))
        return CommandError(QStringLiteral("CWD ") + folder, *connection);
    int number = 2;
    // The numbers go on from 2 because the folder change was logged as 1. A failing command is
    // traced and the next one is still sent, so the empty result speaks for the folder only.
    for (const QString& command : commands) {
        LogPrintf("FTPSend2FtpCommands::[%ld] command #%d=%s", threadId(), number++, command);
        if (connection->command(folder, command))
            Trace(TraceInfo, QStringLiteral("executed: %1").arg(command));
        else
            CommandError(command, *connection);
    }
    return QString();
}

QString CFtpSession::GetLastResponseInfo() const
{
    // The line breaks go before the cut, so they do not use up any of the 255 characters.
    return m_pFtpConnection ? TraceLines::withoutLineBreaks(m_pFtpConnection->lastReply()).left(255) : QString();
}

// Server and login are joined by ";", which gives two logins on one server separate histories. The
// server part is empty until ConnectFtp or ShareSiteOf has set it.
QString CFtpSession::FtpHistoryKey() const
{
    return QStringLiteral("Software\\Varrick\\Mosquel\\MRU\\") + m_strServer + u';' + m_site.m_strLogin;
}
