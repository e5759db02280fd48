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
#include "mosquel/ftp/TraceLines.h"
#include "mosquel/ftp/TransferQueue.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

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

/// One item of a drop, a drag between the panes or a paste that goes to the site, comes from it
/// or is copied within it. Paths are local: a remote item is named by its path in the cache.
struct DropJob {
    int rowId = -1;
    QString source;      ///< the item (a remote one: its cache path)
    QString destination; ///< where it goes (on the site's side: the cache path)
    int sourceSide = -1; ///< 0 the local side, 1 the site, -1 outside the view
    int destinationSide = 1;
    bool isFolder = false;
    QString operation;   ///< "UPLOAD", "DOWNLOAD" or "COPYFTP"
    /// The source is a remote file not downloaded (an empty cache file and its placeholder).
    bool sourceIsPlaceholder = false;
};

/// What a job ended with: 1 done, 0 cancelled, -1 failed; errors holds the failure lines.
struct JobOutcome {
    int result = -1;
    QString errors;
    /// A message the window thread shows when the job has ended (a worker shows no box).
    QString box;
    /// The item the job made, to be selected on side selectSide once the list is brought up
    /// to date, and the item it came from, to be deselected (empty: none).
    QString selectPath;
    QString deselectPath;
    int selectSide = -1;
};

/// The one road from the jobs of a view to its transfer queue and its trace. Every job holds
/// it (shared), so it outlives them all; when the view goes it is cut (Detach) and a job still
/// running then reports nowhere instead of into freed memory.
class JobLink : public ITransferRows, public ITraceSink {
public:
    JobLink(CTransferQueue* rows, ITraceSink* trace) : m_rows(rows), m_trace(trace) {}
    /// Cuts the link: later calls do nothing (a cancelled row, an empty trace line).
    void Detach();
    bool IsAttached() const;

    bool Progress_IsCancelled(int id) override;
    bool Progress_Step(int id, qint64 bytes) override;
    void Progress_Rewind(int id, qint64 bytes) override;
    bool Progress_SetTotal(int id, qint64 total);
    int Progress_ReInit(int id, qint64 total, const QString& fileName, const QString& localPath,
                        const QString& ftpPath, const QString& operation, const QString& message);
    void Progress_UpdateText(int id, const QString& fileName, const QString& localPath, const QString& ftpPath,
                             const QString& operation, const QString& message, const QString& status);
    void Progress_Deinit(int id, bool cleanRow);
    int AddFailed(const FailedTransfer& failed, const QString& operation);

    QString AddTraceLine(int kind, const QString& text) override;
    void ClearTrace() override;

private:
    mutable std::mutex m_lock;
    CTransferQueue* m_rows;
    ITraceSink* m_trace;
};

/// The shared pieces a job reports to, held by value in every job.
struct JobSinks {
    std::shared_ptr<JobLink> link;
    /// A completed row leaves the queue ("DeleteRowOfGoodXfer").
    bool cleanRow = true;
    /// Set when the view closes: jobs not started yet end as cancelled, running ones stop at
    /// their next look at their row.
    std::shared_ptr<const std::atomic<bool>> stop;

    JobLink* rows() const { return link.get(); }
    ITraceSink* trace() const { return link.get(); }
};

/// True when the row's file name names a folder (it ends with "/" or "\", or is empty).
bool IsFolderRowName(const QString& fileName);

/// Runs the copy of one item. Ends its row (Status and Message) and the connection it opened.
JobOutcome RunCopyJob(const FtpJobSite& site, const CopyJob& job, const JobSinks& sinks);
/// Runs one item of a drop: the transfer on its row, then, only after a completed transfer,
/// the local copy into the cache image (upload, copy within the site) or the local folder
/// (download). A failed or cancelled transfer leaves both as they were. A local copy that fails
/// is told in the outcome's box.
JobOutcome RunDropJob(const FtpJobSite& site, const DropJob& job, const JobSinks& sinks);
/// Runs a resubmitted download, upload or copy within the site on the row it names.
JobOutcome RunResubmitJob(const FtpJobSite& site, const ResubmitJob& job, const JobSinks& sinks);

/// A bounded pool of worker threads; a job's end is told on the thread of its context object.
/// Every wait on the workers is bounded: the destructor cancels (the stop flag), waits at most
/// its shut-down bound and then leaves a job that is still stuck (in a network call that has not
/// yet timed out) to end on its own. Such a job holds its state shared and is told nothing, so
/// it touches nothing that has gone.
class CMosquelJobRunner {
public:
    explicit CMosquelJobRunner(int maxThreads, int shutdownMs = 5000);
    ~CMosquelJobRunner();
    CMosquelJobRunner(const CMosquelJobRunner&) = delete;
    CMosquelJobRunner& operator=(const CMosquelJobRunner&) = delete;

    /// Runs work on a worker; then done(outcome) on context's thread while context lives and
    /// the runner is there.
    void Start(std::function<JobOutcome()> work, QObject* context, std::function<void(const JobOutcome&)> done);
    /// Jobs queued or running.
    int Pending() const { return m_state->pending.load(); }
    int MaxThreads() const;
    /// Waits at most ms milliseconds for every job to end; true when none is left.
    bool WaitForAll(int ms);
    /// The stop flag the jobs test (shared with them).
    std::atomic<bool>& StopFlag() { return *m_state->stop; }
    std::shared_ptr<const std::atomic<bool>> SharedStopFlag() const { return m_state->stop; }
    /// No job's end is told any more (the context is about to go).
    void Detach();

private:
    struct State {
        std::mutex lock;
        bool attached = true;
        std::atomic<int> pending{0};
        std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    };
    std::unique_ptr<QThreadPool> m_pool;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    int m_shutdownMs;
};
