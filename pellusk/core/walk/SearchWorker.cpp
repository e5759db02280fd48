/*
 * Runs searches on a worker thread and lets a new request or a stop supersede the one in progress.
 * Find() stores the parameters, generation and a fresh interrupt flag under the mutex, then
 * signals the thread. DoSearchJob() copies all three under that mutex and walks with its copies,
 * so a later Find() cannot change them in mid-search.
 */
#include "pellusk/core/walk/SearchWorker.h"

namespace pellusk {

SearchWorker::SearchWorker(SearchResults& results, int workers) : m_results(results), m_workers(workers)
{
    StartThread();
}

SearchWorker::~SearchWorker()
{
    Stop();
    m_thread.Reset();
}

void SearchWorker::StartThread()
{
    m_searchEvent = m_thread.AddEntry(WorkerEventEntry{&SearchWorker::DoSearchJob, this});
    m_thread.Start();
}

quint64 SearchWorker::Find(const SearchParams& params)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_interrupt)
            m_interrupt->store(true);
        m_params = params;
        m_generation = m_results.Begin();
        m_interrupt = std::make_shared<std::atomic<bool>>(false);
    }
    m_thread.SetEvent(m_searchEvent);
    return m_generation;
}

bool SearchWorker::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_interrupt)
            m_interrupt->store(true);
        m_results.Stop();
        m_generation = m_results.Generation();
    }
    const bool ended = m_thread.Stop();
    m_thread.Reset();
    // Reset() emptied the thread's table, so the search entry has to be added again before the
    // next Find() can signal it.
    StartThread();
    return ended;
}

int SearchWorker::DoSearchJob(void* context)
{
    auto* self = static_cast<SearchWorker*>(context);
    SearchParams params;
    quint64 generation = 0;
    std::shared_ptr<std::atomic<bool>> interrupt;
    {
        std::lock_guard<std::mutex> lock(self->m_mutex);
        params = self->m_params;
        generation = self->m_generation;
        interrupt = self->m_interrupt;
    }
    // A signal can be served after its search was stopped; such a run ends here without a walk.
    if (!interrupt || interrupt->load() || !self->m_results.IsCurrent(generation))
        return 0;
    SearchWalk walk(params, self->m_results, generation, *interrupt, self->m_workers);
    walk.DoSearchJob();
    return 0;
}

} // namespace pellusk
