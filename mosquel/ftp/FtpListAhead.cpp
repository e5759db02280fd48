/*
 * Lists remote folders into the cache on several threads, so that a folder may already be done
 * when it is asked for. Queued folders become normalised keys in one queue; each worker logs in on
 * its own session, takes keys from the front and records a result per key. One mutex guards the
 * queue, the results and the collected problems, and one condition variable announces every change
 * to workers and waiters alike. Stopping has two strengths: StopTaking lets folders under way
 * finish, Cancel interrupts them.
 */
#include "mosquel/ftp/FtpListAhead.h"

#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/TraceLines.h"

#include "Common/feedback/ProgressSink.h"

#include <algorithm>
#include <chrono>

namespace {

/// The builders' progress: only the Cancel of the listing ahead (the window shows folders, not
/// the bytes of each listing).
class CancelOnly : public ProgressSink {
public:
    // Keeps a reference to the flag, so the flag must outlive this object; a Cancel from another
    // thread is seen at the next test.
    explicit CancelOnly(const std::atomic<bool>& cancel) : m_cancel(cancel) {}
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return true; }
    bool StepIt(const QString&, qint64) override { return IsCancelled(); }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return m_cancel.load(); }

private:
    const std::atomic<bool>& m_cancel;
};

} // namespace

// What one thread lists with. The connection is touched by that thread alone, while Cancel reaches
// into the session from outside to interrupt it.
struct CFtpListAhead::Worker {
    explicit Worker(ITraceSink* trace) : session(trace) {}
    CFtpSession session;
    FtpConnectionPtr connection;
};

CFtpListAhead::CFtpListAhead(CFtpSession& main, ITraceSink* trace, int connections, qint64 sizeLimit, int transferMode,
                             const QString& textExtensions)
    : m_main(main)
    , m_trace(trace)
    , m_sizeLimit(sizeLimit)
    , m_transferMode(transferMode)
    , m_extensions(textExtensions)
{
    // Zero or a negative number still gives one worker.
    const int count = qBound(1, connections, kMaxConnections);
    for (int i = 0; i < count; ++i) {
        m_workers.push_back(std::make_unique<Worker>(trace));
        m_workers.back()->session.ShareSiteOf(main);
    }
    // Set before a thread starts, since each worker subtracts itself at its end. The workers too
    // are all made first, because the threads index into m_workers.
    m_listing = count;
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this, i] { run(i); });
}

CFtpListAhead::~CFtpListAhead()
{
    // After Finish nothing is left to cancel (and the main session's cancel stays clear).
    if (!WaitForWorkers(0))
        Cancel();
    Finish();
}

// Gives a folder one spelling for all the sets and maps: "pub", "/pub" and "pub/" all become
// "/pub/". An empty path becomes "/", so a key is never empty and take() can use an empty string
// to mean stop.
QString CFtpListAhead::Key(const QString& remoteFolder)
{
    QString key = remoteFolder;
    if (!key.startsWith(u'/'))
        key.prepend(u'/');
    if (!key.endsWith(u'/'))
        key += u'/';
    return key;
}

// Adds folders at the back. A key stays known after it was taken, so a folder is listed once at
// most, even when its listing failed.
void CFtpListAhead::Queue(const QStringList& remoteFolders)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const QString& folder : remoteFolders) {
            const QString key = Key(folder);
            if (m_known.contains(key))
                continue;
            m_known.insert(key);
            m_queue.push_back(key);
        }
    }
    m_changed.notify_all();
}

void CFtpListAhead::ListNext(const QStringList& remoteFolders)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Walked backwards because each key is pushed to the front: with X, B waiting, a call with
        // A, B first gives B, X and then A, B, X, the order asked for.
        for (auto folder = remoteFolders.crbegin(); folder != remoteFolders.crend(); ++folder) {
            const QString key = Key(*folder);
            if (m_known.contains(key)) {
                // Still waiting: it moves to the front; listed or under way: nothing to do.
                const auto queued = std::find(m_queue.begin(), m_queue.end(), key);
                if (queued == m_queue.end())
                    continue;
                m_queue.erase(queued);
            }
            m_known.insert(key);
            m_queue.push_front(key);
        }
    }
    m_changed.notify_all();
}

bool CFtpListAhead::Knows(const QString& remoteFolder) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_known.contains(Key(remoteFolder));
}

// False means the result is still to come. A recorded result wins over a later cancel; a folder
// without one then reports 0, or -1 once all workers have ended.
bool CFtpListAhead::Result(const QString& remoteFolder, int* result) const
{
    const QString key = Key(remoteFolder);
    std::lock_guard<std::mutex> lock(m_lock);
    const auto found = m_results.constFind(key);
    if (found != m_results.constEnd()) {
        *result = *found;
        return true;
    }
    // Nobody is left to list it: cancelled, or no connection could be had at all.
    if (m_listing == 0 || m_cancel.load()) {
        *result = m_cancel.load() ? 0 : -1;
        return true;
    }
    return false;
}

bool CFtpListAhead::WaitFor(const QString& remoteFolder, int ms, int* result)
{
    // A fixed deadline, so wake-ups for other folders don't lengthen the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    {
        std::unique_lock<std::mutex> lock(m_lock);
        const QString key = Key(remoteFolder);
        m_changed.wait_until(lock, until, [&] { return m_results.contains(key) || m_listing == 0 || m_cancel.load(); });
    }
    return Result(remoteFolder, result);
}

bool CFtpListAhead::IsLink(const QString& remoteFolder) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_links.contains(Key(remoteFolder));
}

void CFtpListAhead::Cancel()
{
    // Set before the lock is taken: a waiter that tested the flag too early is asleep by the time
    // the lock is free, and so gets the notification below.
    m_cancel.store(true);
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& worker : m_workers)
        worker->session.RequestCancel();
    // Only while a worker still lists on it: a request left on the main session would stop the
    // window's next use of it.
    if (m_mainTaken && m_listing > 0)
        m_main.RequestCancel();
    m_changed.notify_all();
}

// Folders still queued stay unlisted; once the workers have ended, Result gives -1 for them.
void CFtpListAhead::StopTaking()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_finishing = true;
    }
    m_changed.notify_all();
}

// True when every worker has ended; 0 ms only asks.
bool CFtpListAhead::WaitForWorkers(int ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_listing == 0; });
}

void CFtpListAhead::Finish()
{
    StopTaking();
    for (std::thread& thread : m_threads) {
        // Skips threads already joined, so the destructor may follow an earlier Finish.
        if (thread.joinable())
            thread.join();
    }
}

// Counts folders waiting, under way and listed, whereas DoneCount counts those with a result,
// failures included.
int CFtpListAhead::KnownCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_known.size());
}

int CFtpListAhead::DoneCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_results.size());
}

QStringList CFtpListAhead::RefusedEntries() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_refused;
}

QStringList CFtpListAhead::FailedDownloads() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_failedDownloads;
}

QString CFtpListAhead::ListingError() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_listingError;
}

// Blocks until there is a folder or a reason to stop. Stopping is tested before the queue, so
// waiting folders don't delay the end.
QString CFtpListAhead::take()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_cancel.load() || m_finishing || !m_queue.empty(); });
    if (m_cancel.load() || m_finishing || m_queue.empty())
        return QString();
    QString key = m_queue.front();
    m_queue.pop_front();
    return key;
}

void CFtpListAhead::record(const QString& key, int result, const CFtpCacheBuilder& builder)
{
    {
        // The links go in under the same lock as the result, so whoever sees a folder's result can
        // already ask IsLink about its entries.
        std::lock_guard<std::mutex> lock(m_lock);
        m_results.insert(key, result);
        for (const QString& link : builder.ListedLinks())
            m_links.insert(Key(link));
        m_refused << builder.RefusedEntries();
        m_failedDownloads << builder.FailedDownloads();
        if (!builder.ListingError().isEmpty())
            m_listingError = builder.ListingError();
    }
    m_changed.notify_all();
}

void CFtpListAhead::listOn(CFtpSession& session, FtpConnectionPtr& connection)
{
    CFtpCacheBuilder builder(session);
    builder.SetTransferMode(m_transferMode, m_extensions);
    CancelOnly progress(m_cancel);
    for (;;) {
        const QString key = take();
        if (key.isEmpty())
            return;
        // Without this, record would add the problems of earlier folders again.
        builder.ClearProblems();
        int result = builder.ListFolderIntoCache(connection, &progress, key, nullptr, m_sizeLimit, false, false);
        // A cancel can surface as a failure such as -1, so it is reported as 0; 1 and -99 are
        // finished answers and stay.
        if (m_cancel.load() && result != 1 && result != -99)
            result = 0;
        record(key, result, builder);
    }
}

void CFtpListAhead::run(int index)
{
    Worker& worker = *m_workers[size_t(index)];
    // The log-in waits for the first folder: a listing that needs one connection opens one.
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_cancel.load() || m_finishing || !m_queue.empty(); });
    }
    bool own = false;
    if (!m_cancel.load() && !m_finishing) {
        own = worker.session.CheckFtpConnection(worker.connection);
        if (own)
            ++m_opened;
        else if (!m_cancel.load())
            ++m_loginsFailed;
    }
    if (own) {
        listOn(worker.session, worker.connection);
        worker.session.CloseFtpSession(worker.connection);
    } else if (!m_cancel.load()) {
        // The site would not take another connection: this worker's share goes to the main one.
        bool takeMain = false;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Tested and set under the lock, so one worker at most lists on the main session;
            // others that failed to log in just end.
            takeMain = !m_mainTaken && !m_finishing;
            m_mainTaken = m_mainTaken || takeMain;
        }
        if (takeMain) {
            // A Cancel that ran before m_mainTaken was set did not reach the main session, so the
            // request is made here.
            if (m_cancel.load())
                m_main.RequestCancel();
            listOn(m_main, m_main.m_pFtpConnection);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Done last, after any use of a session; at zero, waiters stop expecting further results.
        --m_listing;
    }
    m_changed.notify_all();
}
