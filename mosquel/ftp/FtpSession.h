#pragma once
// The FTP session of the compare view, without its windows: connecting to the site the user
// chose (attempts without pause, the trace of each), the liveness check and reconnection
// (attempts with the site's retry delay between them) that every remote operation runs first,
// closing, and the three senders of raw commands whose results are a reply text or a text
// beginning "ERROR: ".
//
// A connection slot is a FtpConnectionPtr: the user-interface thread passes the session's main
// connection, each worker its own (initially null); an operation may replace the slot's
// connection or leave it null. The trace shows what goes over the wire (from libcurl's debug
// callback: the commands sent and the server's answers, the password as "PASS ****") and the
// session's own status and error lines.
#include "mosquel/ftp/FtpSite.h"

#include "net/FtpClient.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <functional>
#include <memory>

class ITraceSink;
class ProgressSink;

using FtpConnectionPtr = std::unique_ptr<net::FtpClient>;

class CFtpSession {
public:
    explicit CFtpSession(ITraceSink* trace);
    ~CFtpSession();
    CFtpSession(const CFtpSession&) = delete;
    CFtpSession& operator=(const CFtpSession&) = delete;

    /// How the session waits between reconnection attempts (tests count instead of sleeping).
    void SetSleepHook(std::function<void(int seconds)> sleep) { m_sleep = std::move(sleep); }
    /// How the session keeps the user interface alive before a blocking call (PumpMessages).
    void SetPumpHook(std::function<void()> pump) { m_pump = std::move(pump); }
    /// The TLS wish of every connection (AUTH TLS when offered, by default).
    void SetTls(net::FtpTls tls) { m_tls = tls; }
    /// The certificates a TLS server must chain to instead of the system's store (tests).
    void SetTrustFile(const QString& pemFile) { m_trustFile = pemFile; }
    net::FtpTls Tls() const { return m_tls; }
    const QString& TrustFile() const { return m_trustFile; }
    /// Takes the site, server, cache folder and TLS wishes of other (a connection of its own to
    /// the same site that other is connected to); no connection is opened.
    void ShareSiteOf(const CFtpSession& other);

    /// Cancel of the work under way on another thread: the connection attempts, the waits
    /// between them and the request on every connection this session opened stop within a
    /// second (a stopped connection is closed). Thread-safe. ClearCancel() before the next work.
    void RequestCancel() { m_cancel.store(true); }
    void ClearCancel() { m_cancel.store(false); }
    bool IsCancelRequested() const { return m_cancel.load(); }

    /// The most bytes of one listing ("Settings" "ListingLimitMB", 256 MiB by default).
    static qint64 ListingByteLimit();

    /// Connects to the site the site manager returned: completes a site without profile name
    /// from the settings, normalises the initial path, checks the host as an FTP URL, makes the
    /// site's attempts (progress steps one per attempt; its Cancel stops), then prepares the
    /// cache folder. True when connected. message gets the text of a message box to show
    /// ("Please enter a valid FTP URL.", or which check refused the server's certificate) when
    /// there is one.
    bool ConnectFtp(const CFtpSite& chosen, ProgressSink* progress, QString* message = nullptr);

    /// 1 when the connection answers; 0 when null or dead (a dead one is closed and nulled).
    int CheckFtpStatus(FtpConnectionPtr& connection);
    /// Makes sure a live connection is in the slot, opening one with m_site when not (the
    /// site's attempts, its retry delay between them). True when one is there afterwards.
    bool CheckFtpConnection(FtpConnectionPtr& connection);
    /// Closes and nulls the connection; the main one with its trace lines.
    void CloseFtpSession(FtpConnectionPtr& connection);
    /// Closes the main connection and the session.
    void OnDisconnectFtp();

    /// One raw command; with expectReply the command's data (LIST, NLST) is the reply.
    QString FTPSendFtpCommand(FtpConnectionPtr& connection, const QString& command, bool expectReply);
    /// Changes to the folder of remotePath and sends command (with the path's name appended
    /// when the path does not end in "/"); the reply data or an "ERROR: " text.
    QString FTPSend2FtpCommands(FtpConnectionPtr& connection, const QString& command, const QString& remotePath);
    /// Changes to folder and sends each command without reply data; empty when the folder
    /// change worked, else its error text.
    QString FTPSendNFtpCommands(FtpConnectionPtr& connection, const QStringList& commands, const QString& folder);
    /// LIST of remotePath (a folder ending in "/", or a file): its entry lines (ListingCollector:
    /// summary lines dropped, links without their targets); empty error text on success, else
    /// the "ERROR: " text. A name that is not one path element is refused; a reply past
    /// ListingByteLimit() bytes or kMaxListingEntries entries fails and keeps nothing.
    /// longNames (when given) gets the names (as shown) of the entries whose lines were too long
    /// to be taken, each of which is traced.
    QString ListRemote(FtpConnectionPtr& connection, const QString& remotePath, QByteArray* reply,
                       QStringList* longNames = nullptr);
    /// Why the last ListRemote stopped a reply past its limits (bytes or entries); empty when it
    /// did not.
    const QString& ListingLimitError() const { return m_listingLimitError; }

    /// The server's last reply of the main connection, CR and LF removed, at most 255 characters.
    QString GetLastResponseInfo() const;

    /// The remote folder history key of the connected site (below HKCU).
    QString FtpHistoryKey() const;

    ITraceSink* trace() const { return m_trace; }
    /// Adds a line to the trace (and returns the text as the sink does).
    QString Trace(int kind, const QString& text) const;

private:
    /// Before the connections that point at it, so that it outlives them.
    std::atomic<bool> m_cancel{false};

public:
    FtpConnectionPtr m_pFtpConnection; ///< the main connection
    bool m_bSessionOpen = false;       ///< stands for the Internet session of the connection
    QString m_strServer;
    CFtpSite m_site;
    QString m_strCacheFolder;

private:
    FtpConnectionPtr OpenConnection(QString* lastReply, QString* error, bool* certificateRefused = nullptr);
    bool cancelled(ProgressSink* progress) const;
    /// Sleeps seconds in short slices; false when cancelled meanwhile.
    bool sleepUnlessCancelled(int seconds);
    net::FtpEndpoint Endpoint() const;
    QString CommandError(const QString& command, const net::FtpClient& client);

    ITraceSink* m_trace;
    std::function<void(int)> m_sleep;
    std::function<void()> m_pump;
    net::FtpTls m_tls = net::FtpTls::Try;
    QString m_trustFile;
    QString m_listingLimitError;
};

/// Deletes every file named name below folder (links not followed). The count deleted.
int DeleteFileInFolderTree(const QString& folder, const QString& name);
