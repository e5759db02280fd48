#pragma once
// Writes into the local cache on a thread of its own while the caller goes on talking to the
// server: a folder upload hands over the cache's copy of each file it has placed, and the next
// file's transfer, which mostly waits on the server, runs meanwhile.
//
// Jobs run one at a time in the order given. At most a few wait at once: post() waits for room,
// so the copies never fall far behind the uploads. The destructor returns once every job has
// run, so whatever follows the writer's scope (the folder's "updated" marker, a cancelled
// upload's clean-up of the cache folder) sees every copy made.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CacheWriter {
public:
    explicit CacheWriter(size_t maxWaiting = 32);
    ~CacheWriter();
    CacheWriter(const CacheWriter&) = delete;
    CacheWriter& operator=(const CacheWriter&) = delete;

    /// Queues job; waits while maxWaiting jobs are queued already.
    void post(std::function<void()> job);

private:
    void run();

    const size_t m_maxWaiting;
    std::mutex m_mutex;
    std::condition_variable m_wake; ///< a job was queued, or the writer is to end
    std::condition_variable m_room; ///< a queued job was taken
    std::deque<std::function<void()>> m_jobs;
    bool m_done = false;
    std::thread m_thread; // last: it starts once the members above are there
};
