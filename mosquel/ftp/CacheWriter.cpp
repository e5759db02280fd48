/*
 * Runs queued jobs on one thread: post() and run() share the queue under m_mutex, m_wake telling
 * the thread of work and m_room telling a waiting caller of space.
 */
#include "mosquel/ftp/CacheWriter.h"

#include <algorithm>

// A limit of zero is raised to 1, since post() could otherwise never find room.
CacheWriter::CacheWriter(size_t maxWaiting)
    : m_maxWaiting(std::max<size_t>(1, maxWaiting))
    , m_thread([this] { run(); })
{
}

CacheWriter::~CacheWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CacheWriter::post(std::function<void()> job)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [this] { return m_jobs.size() < m_maxWaiting; });
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void CacheWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_done || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // done, and nothing left to run
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Unlocked, so post() can queue more while the job runs.
        lock.unlock();
        m_room.notify_one();
        job();
        lock.lock();
    }
}
