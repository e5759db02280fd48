/*
 * Runs table callbacks on a thread, chosen by flags in a shared Loop. Start() copies the table
 * into a new Loop, SetEvent() raises a flag, and Stop() detaches the Loop from the object, so a
 * thread that overruns the wait keeps valid state. One condition variable works both ways: it
 * wakes the thread for signals and reports its progress to Stop() and WaitIdle().
 */
#include "pellusk/core/walk/WorkerThread.h"

#include <algorithm>
#include <chrono>

namespace pellusk {

// What one thread and its owner share; a thread left finishing after Stop keeps its own.
struct CWorkerThread::Loop {
    std::vector<WorkerEventEntry> table;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> signalled;
    bool running = false;
    bool ended = false;
};

CWorkerThread::CWorkerThread()
{
    // The stop entry takes index 0, so the first AddEntry() returns 1.
    m_table.push_back(WorkerEventEntry{});
}

CWorkerThread::~CWorkerThread()
{
    Stop();
    for (std::thread& thread : m_retired)
        thread.join();
}

int CWorkerThread::AddEntry(WorkerEventEntry entry)
{
    m_table.push_back(std::move(entry));
    return static_cast<int>(m_table.size()) - 1;
}

bool CWorkerThread::Start()
{
    if (m_loop)
        return false;
    m_loop = std::make_shared<Loop>();
    m_loop->table = m_table;
    m_loop->signalled.assign(m_table.size(), 0);
    // The new thread takes over the unfinished ones and joins them itself, so the caller does not
    // wait for them here.
    m_thread = std::thread(&CWorkerThread::ThreadProc, m_loop, std::move(m_retired));
    m_retired.clear();
    return true;
}

void CWorkerThread::SetEvent(int index)
{
    if (!m_loop || index < 0 || index >= static_cast<int>(m_loop->signalled.size()))
        return;
    {
        std::lock_guard<std::mutex> lock(m_loop->mutex);
        m_loop->signalled[index] = 1;
    }
    m_loop->changed.notify_all();
}

void CWorkerThread::ThreadProc(std::shared_ptr<Loop> loop, std::vector<std::thread> earlier)
{
    for (std::thread& thread : earlier)
        thread.join();
    std::unique_lock<std::mutex> lock(loop->mutex);
    for (;;) {
        loop->changed.wait(lock, [&] {
            return std::find(loop->signalled.begin(), loop->signalled.end(), 1) != loop->signalled.end();
        });
        // The first raised flag is taken: with 0 and 2 both raised, the loop ends and the callback
        // of 2 does not run.
        const size_t index = std::find(loop->signalled.begin(), loop->signalled.end(), 1) - loop->signalled.begin();
        loop->signalled[index] = 0;
        if (index == 0)
            break;
        const WorkerEventEntry& entry = loop->table[index];
        if (!entry.callback)
            continue;
        loop->running = true;
        // The callback runs unlocked, so SetEvent() and Stop() can raise flags meanwhile; the next
        // wait finds them.
        lock.unlock();
        entry.callback(entry.context);
        lock.lock();
        loop->running = false;
        loop->changed.notify_all();
    }
    loop->ended = true;
    loop->changed.notify_all();
}

bool CWorkerThread::Stop()
{
    if (!m_loop)
        return true;
    std::shared_ptr<Loop> loop = std::move(m_loop);
    std::unique_lock<std::mutex> lock(loop->mutex);
    loop->signalled[0] = 1;
    loop->changed.notify_all();
    const bool ended = loop->changed.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [&] { return loop->ended; });
    lock.unlock();
    if (ended)
        m_thread.join();
    else
        m_retired.push_back(std::move(m_thread));
    return ended;
}

void CWorkerThread::Reset()
{
    Stop();
    m_table.clear();
    m_table.push_back(WorkerEventEntry{});
}

void CWorkerThread::WaitIdle()
{
    if (!m_loop)
        return;
    std::unique_lock<std::mutex> lock(m_loop->mutex);
    m_loop->changed.wait(lock, [&] {
        // The scan starts at index 1 because a pending stop is not work to wait for.
        return m_loop->ended
            || (!m_loop->running && std::find(m_loop->signalled.begin() + 1, m_loop->signalled.end(), 1) == m_loop->signalled.end());
    });
}

} // namespace pellusk
