#include "Common/system/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <sched.h>

WorkerPool::WorkerPool(int workers, Order order) : m_workers(std::max(1, workers)), m_order(order) {}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_tasks.clear();
    }
    m_taskQueued.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

int WorkerPool::DefaultWorkers()
{
    // The processors this thread may run on: a process held to two cores (taskset, a container's
    // share) gains nothing from a thread for every core of the machine, only their switching.
    cpu_set_t allowed;
    int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    if (cores <= 0)
        cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores, 1, kMaxWorkers);
}

void WorkerPool::Submit(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A pool that is stopping takes nothing more: a running task that queues work (a
        // listing queues its sub-folders) must neither start a thread the pool no longer joins
        // nor leave a task behind.
        if (m_stopping || m_draining)
            return;
        m_tasks.push_back(std::move(task));
        if (m_workers > 1 && static_cast<int>(m_threads.size()) < m_workers
            && static_cast<int>(m_threads.size()) < m_running + static_cast<int>(m_tasks.size()))
            m_threads.emplace_back([this] { run(); });
        // A worker that is busy takes the task when its own ends: only a sleeping one needs the
        // wake-up, which costs the submitting thread a system call.
        if (m_idle == 0)
            return;
    }
    m_taskQueued.notify_one();
}

void WorkerPool::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!m_stopping && m_tasks.empty()) {
            ++m_idle;
            m_taskQueued.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            --m_idle;
        }
        if (m_stopping)
            return;
        std::function<void()> task = takeNext();
        ++m_running;
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        --m_running;
        // The waiter sleeps until what it waits for may be there: waking it after every task
        // would cost a switch to the main thread per file.
        if (m_waiters > 0 && ((m_running == 0 && m_tasks.empty()) || (m_waitDone && (*m_waitDone)())))
            m_taskEnded.notify_all();
    }
}

std::function<void()> WorkerPool::takeNext()
{
    std::function<void()> task;
    if (m_order == Order::OldestFirst) {
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    } else {
        task = std::move(m_tasks.back());
        m_tasks.pop_back();
    }
    return task;
}

bool WorkerPool::runOneInline()
{
    std::function<void()> task;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_tasks.empty())
            return false;
        task = takeNext();
    }
    task();
    return true;
}

void WorkerPool::WaitUntil(const std::function<bool()>& done, const std::function<void()>& tick, int tickMs)
{
    if (m_workers == 1) {
        auto last = std::chrono::steady_clock::now();
        while (!done() && runOneInline()) {
            if (tick && std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(tickMs)) {
                tick();
                last = std::chrono::steady_clock::now();
            }
        }
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::function<bool()>* const outerDone = m_waitDone;
    m_waitDone = &done;
    ++m_waiters;
    while (!done() && (m_running > 0 || !m_tasks.empty())) {
        if (tick) {
            if (!m_taskEnded.wait_for(lock, std::chrono::milliseconds(tickMs), [&] {
                    return done() || (m_running == 0 && m_tasks.empty());
                })) {
                lock.unlock();
                tick();
                lock.lock();
            }
        } else {
            m_taskEnded.wait(lock, [&] { return done() || (m_running == 0 && m_tasks.empty()); });
        }
    }
    --m_waiters;
    m_waitDone = outerDone;
}

void WorkerPool::WaitAll(const std::function<void()>& tick, int tickMs)
{
    WaitUntil([] { return false; }, tick, tickMs);
}

void WorkerPool::Cancel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tasks.clear();
}

void WorkerPool::Drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_tasks.clear();
    m_draining = true;
    // A worker wakes the waiters when the last running task ends with nothing queued.
    ++m_waiters;
    m_taskEnded.wait(lock, [this] { return m_running == 0; });
    --m_waiters;
    m_draining = false;
}
