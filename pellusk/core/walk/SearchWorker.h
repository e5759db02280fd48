#pragma once
// The search dialog's worker without the dialog: Find starts a search job (SearchJob.h) on the
// worker thread (CWorkerThread) with a new generation of SearchResults; Stop interrupts it.
//
// Stop is cooperative: it sets the interrupt flag of the running search (which its walk, its
// workers and the content search poll), moves the results' generation on, so that nothing of
// that search reaches the consumer from then on, and stops, resets and restarts the thread for
// the next search without killing anything. Each search has an interrupt flag of its own, so a
// search still finishing after Stop is never revived by the next Find, and the next search runs
// only once it has ended.
#include "pellusk/core/walk/SearchJob.h"
#include "pellusk/core/walk/WorkerThread.h"

#include <memory>
#include <mutex>

namespace pellusk {

/// The size of the pool of file searches that the search dialog's worker runs each search on.
inline constexpr int kDialogSearchWorkers = 2;

class SearchWorker {
public:
    /// results outlives the worker; workers: the size of each search's pool of file searches.
    explicit SearchWorker(SearchResults& results, int workers);
    /// Stops a running search and waits for its threads to end.
    ~SearchWorker();
    SearchWorker(const SearchWorker&) = delete;
    SearchWorker& operator=(const SearchWorker&) = delete;

    /// The Find command: the search runs on the worker thread with the parameters as they are
    /// now. Returns its generation.
    quint64 Find(const SearchParams& params);
    /// The Stop command. True when the worker thread ended within CWorkerThread::kStopWaitMs.
    bool Stop();
    /// Waits until no search runs or waits to run (for closing and for tests).
    void WaitIdle() { m_thread.WaitIdle(); }

private:
    static int DoSearchJob(void* context);
    void StartThread();

    SearchResults& m_results;
    const int m_workers;
    CWorkerThread m_thread;
    int m_searchEvent = 0;

    std::mutex m_mutex;   // the search to run next, handed from Find to the thread
    SearchParams m_params;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_interrupt;
};

} // namespace pellusk
