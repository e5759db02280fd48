#pragma once
// The transfer jobs of the compare view and the bounded pool they run on.
//
// A job is given everything it needs by value: the site to connect to and the cache folder of
// the connection (FtpJobSite), and the item's names and folders (CopyJob, ResubmitJob). It
// opens a connection of its own, moves the bytes through the FTP layer (mosquel/ftp/FtpTransfer)
// and reports only through its transfer row (the queue is thread-safe) and the protocol trace.
// It never touches the item tree or a widget: when it ends, the view is told on the window
// thread and brings its tree up to date from the disk there.
#include "mosquel/ftp/FtpSite.h"
#include "mosquel/ftp/TransferQueue.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>

class ITraceSink;
class QThreadPool;

/// The site and session facts a job connects with, copied from the view's session.
struct FtpJobSite {
    CFtpSite site;
    QString server;
    QString cacheFolder; ///< the connection's cache folder
    int transferMode = 0;
    QString textExtensions;
};

/// One item copied to the other side: an upload (direction 1, local to site) or a download
/// (direction 0, site to the cache and on to the local folder).
struct CopyJob {
    int rowId = -1;
    int direction = 1;
    bool isFolder = false;
    /// Download into the cache only (the local folder is not written).
    bool cacheOnly = false;
    QString name;
    QString localFolder;  ///< the local folder that holds (or is to hold) the item
    QString cacheFolder;  ///< the cache folder that holds (or is to hold) it
    QString remoteFolder; ///< the remote folder that holds (or is to hold) it, ending in "/"
    qint64 size = -1;     ///< a remote file's size from its listing; -1 when not known
};

/// A row of the transfer queue given again: its id and its texts, each kept whole.
struct ResubmitJob {
    int rowId = -1;
    QString fileName;  ///< a file's name; a folder's ends with "/" (or "\"), or is empty
    QString localPath; ///< a local folder, "Cache", or "N/A"
    QString ftpPath;   ///< the remote folder of the file, or the remote folder itself
    QString operation; ///< "DOWNLOAD", "UPLOAD" or "COPYFTP"
    QString message;
};

/// What a job ended with: 1 done, 0 cancelled, -1 failed; errors holds the failure lines.
struct JobOutcome {
    int result = -1;
    QString errors;
};

/// The shared pieces a job reports to; they outlive every job (the view waits for its jobs
/// before they go).
struct JobSinks {
    CTransferQueue* rows = nullptr;
    ITraceSink* trace = nullptr;
    /// A completed row leaves the queue ("DeleteRowOfGoodXfer").
    bool cleanRow = true;
    /// Set when the view closes: jobs not started yet end as cancelled.
    const std::atomic<bool>* stop = nullptr;
};

/// True when the row's file name names a folder (it ends with "/" or "\", or is empty).
bool IsFolderRowName(const QString& fileName);

/// Runs the copy of one item. Ends its row (Status and Message) and the connection it opened.
JobOutcome RunCopyJob(const FtpJobSite& site, const CopyJob& job, const JobSinks& sinks);
/// Runs a resubmitted download, upload or copy within the site on the row it names.
JobOutcome RunResubmitJob(const FtpJobSite& site, const ResubmitJob& job, const JobSinks& sinks);

/// A bounded pool of worker threads; a job's end is told on the thread of its context object.
class CMosquelJobRunner {
public:
    explicit CMosquelJobRunner(int maxThreads);
    ~CMosquelJobRunner();
    CMosquelJobRunner(const CMosquelJobRunner&) = delete;
    CMosquelJobRunner& operator=(const CMosquelJobRunner&) = delete;

    /// Runs work on a worker; then done(outcome) on context's thread while context lives.
    void Start(std::function<JobOutcome()> work, QObject* context, std::function<void(const JobOutcome&)> done);
    /// Jobs queued or running.
    int Pending() const { return m_pending.load(); }
    int MaxThreads() const;
    /// Waits at most ms milliseconds for every job to end; true when none is left.
    bool WaitForAll(int ms);
    /// The stop flag the jobs test before they start.
    std::atomic<bool>& StopFlag() { return m_stop; }

private:
    std::unique_ptr<QThreadPool> m_pool;
    std::atomic<int> m_pending{0};
    std::atomic<bool> m_stop{false};
};
