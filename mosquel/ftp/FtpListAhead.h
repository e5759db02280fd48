#pragma once
// Listing remote folders into the cache ahead of the window, on a few connections of their own:
// the expansion of many folders at once (expand-all) hands its folders here and waits only for
// the one it is about to show, while the others are listed meanwhile.
//
// Each connection has a session of its own on the site of the main session (the same server,
// login, passive mode, TLS wish, time-outs and retries) and a cache builder of its own, so that
// every limit of a listing (bytes, entries, refused names, trace lines) holds per connection as
// it does on the main one; each logs in once and lists folder after folder. A connection that
// cannot log in hands its share to the main connection (one worker takes the main slot, while
// no other does); when none can log in at all, the folders are listed on the main connection
// alone. The main connection is left to this object until Finish().
//
// A folder is listed as ListFolderIntoCache lists it when it is expanded (one level, the
// "updated" marker set when the listing went in completely). Folders wait in one queue: Queue
// appends, ListNext puts folders first (the ones the window will show next). Results: 1 or -99
// listed (an empty folder), -1 failed (a failed LIST leaves the folder as a failed expansion
// does), 0 cancelled. Every method but the constructor is thread-safe.
#include "mosquel/ftp/FtpSession.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CFtpListAhead {
public:
    /// The most connections of its own a listing ahead opens.
    static constexpr int kMaxConnections = 4;

    /// main: the connected session (its site, cache folder and, as the fallback, its
    /// connection); trace: where every connection writes its lines (thread-safe). connections
    /// is brought into 1..kMaxConnections. No connection is opened before the first folder.
    CFtpListAhead(CFtpSession& main, ITraceSink* trace, int connections, qint64 sizeLimit, int transferMode,
                  const QString& textExtensions);
    /// Cancels what is left and waits for the workers (each closes its connection).
    ~CFtpListAhead();
    CFtpListAhead(const CFtpListAhead&) = delete;
    CFtpListAhead& operator=(const CFtpListAhead&) = delete;

    /// A remote folder as the queue names it: a leading and a trailing "/".
    static QString Key(const QString& remoteFolder);

    /// Appends the folders not yet known to the queue.
    void Queue(const QStringList& remoteFolders);
    /// Puts the folders first, in their order (those not yet known are added).
    void ListNext(const QStringList& remoteFolders);
    /// Whether the folder was queued (listed or not).
    bool Knows(const QString& remoteFolder) const;
    /// The folder's result once it is listed (true), else false.
    bool Result(const QString& remoteFolder, int* result) const;
    /// Waits at most ms milliseconds for the folder's result; true with it, false when it is
    /// not there yet. A cancelled listing gives 0 for every folder not listed.
    bool WaitFor(const QString& remoteFolder, int ms, int* result);
    /// Whether a listing showed the folder as a link (never listed ahead).
    bool IsLink(const QString& remoteFolder) const;

    /// Stops: the requests under way end within a second (their folders give 0), queued
    /// folders are not listed.
    void Cancel();
    bool IsCancelled() const { return m_cancel.load(); }
    /// No folder is taken any more: each worker ends once its listing under way is in and its
    /// connection closed. Queued folders are not listed.
    void StopTaking();
    /// Waits at most ms milliseconds for every worker to have ended; true when they have.
    bool WaitForWorkers(int ms);
    /// StopTaking, then waits for the workers to end.
    void Finish();

    /// Folders known and folders with a result, for the progress shown.
    int KnownCount() const;
    int DoneCount() const;
    /// Connections of its own that logged in; those whose log-in failed; whether the main
    /// connection listed (the fallback).
    int ConnectionsOpened() const { return m_opened.load(); }
    int LoginsFailed() const { return m_loginsFailed.load(); }
    bool UsedMainConnection() const { return m_mainTaken; }

    /// What the listings could not take in: the remote entries refused for the cache, and why a
    /// listing past its limits was stopped (the last one), as the view's messages tell them.
    QStringList RefusedEntries() const;
    /// The small files the listings could not download (see CFtpCacheBuilder::FailedDownloads).
    QStringList FailedDownloads() const;
    QString ListingError() const;

private:
    struct Worker;
    void run(int index);
    /// The next folder to list, marked running; empty when the worker is to end.
    QString take();
    void record(const QString& key, int result, const class CFtpCacheBuilder& builder);
    void listOn(CFtpSession& session, FtpConnectionPtr& connection);

    CFtpSession& m_main;
    ITraceSink* m_trace;
    const qint64 m_sizeLimit;
    const int m_transferMode;
    const QString m_extensions;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<QString> m_queue;
    QSet<QString> m_known;
    QHash<QString, int> m_results;
    QSet<QString> m_links;
    QStringList m_refused;
    QStringList m_failedDownloads;
    QString m_listingError;
    bool m_finishing = false;
    bool m_mainTaken = false;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_opened{0};
    std::atomic<int> m_loginsFailed{0};
    /// Workers still able to list (a worker without a connection, main or its own, leaves).
    int m_listing = 0;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<std::thread> m_threads;
};
