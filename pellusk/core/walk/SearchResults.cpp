#include "pellusk/core/walk/SearchResults.h"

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
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<SearchEvent> taken;
    taken.swap(m_events);
    return taken;
}

} // namespace pellusk
