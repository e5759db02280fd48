/*
 * Queues the events of the current search for its consumer and turns away those of earlier
 * searches. Begin() returns a number that the search passes with each post. The number is compared
 * under the lock that also guards the queue, so no change of search can fall between check and
 * insertion. A kept post calls the notify function, after which the consumer drains the queue with
 * Take().
 */
#include "pellusk/core/walk/SearchResults.h"

#include <iterator>

namespace pellusk {

quint64 SearchResults::Begin()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    m_searchingPath.clear();
    return ++m_generation;
}

void SearchResults::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    m_searchingPath.clear();
    ++m_generation;
}

quint64 SearchResults::Generation() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

bool SearchResults::IsCurrent(quint64 generation) const
{
    // The answer may be out of date once the lock is released, so Post() makes its own comparison.
    return Generation() == generation;
}

bool SearchResults::Post(quint64 generation, SearchEvent event)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation)
            return false;
        m_events.push_back(std::move(event));
    }
    // The lock is released by now, so a callback may call Take() directly without deadlocking on
    // the non-recursive mutex.
    if (m_notify)
        m_notify();
    return true;
}

bool SearchResults::PostAll(quint64 generation, std::vector<SearchEvent>& events)
{
    if (events.empty())
        return true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (generation != m_generation) {
            events.clear();
            return false;
        }
        for (SearchEvent& event : events)
            m_events.push_back(std::move(event));
    }
    events.clear();
    if (m_notify)
        m_notify();
    return true;
}

void SearchResults::SetSearchingPath(quint64 generation, const QString& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (generation == m_generation)
        m_searchingPath = path;
}

QString SearchResults::SearchingPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_searchingPath;
}

std::vector<SearchEvent> SearchResults::Take()
{
    std::deque<SearchEvent> queued;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap keeps the lock short; the events are moved into the vector after it is
        // released.
        queued.swap(m_events);
    }
    return std::vector<SearchEvent>(std::make_move_iterator(queued.begin()), std::make_move_iterator(queued.end()));
}

} // namespace pellusk
