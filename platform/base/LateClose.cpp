#include "platform/base/LateClose.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace plat {

namespace {

// Freeing a file's blocks mostly waits on the disk (a discard of the freed range on a disk
// mounted with discard), so a few closes at once keep it busier than one.
constexpr int kClosingThreads = 8;

class LateCloser {
public:
    void add(int fd)
    {
        std::unique_lock lock(m_mutex);
        if (!m_started) {
            // Detached: at the end of the process the kernel closes whatever still waits.
            for (int i = 0; i < kClosingThreads; ++i)
                std::thread([this] { run(); }).detach();
            m_started = true;
        }
        m_room.wait(lock, [this] { return m_waiting.size() < size_t(kLateCloseLimit); });
        m_waiting.push_back(fd);
        m_work.notify_one();
    }

    bool waitUntilEmpty(unsigned long long since)
    {
        std::unique_lock lock(m_mutex);
        const bool pending = !m_waiting.empty() || m_closing > 0 || m_closed.load(std::memory_order_relaxed) != since;
        m_room.wait(lock, [this] { return m_waiting.empty() && m_closing == 0; });
        return pending;
    }

    // Read once per copy: no lock, the count only grows.
    unsigned long long closed() const { return m_closed.load(std::memory_order_acquire); }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return !m_waiting.empty(); });
            const int fd = m_waiting.front();
            m_waiting.pop_front();
            ++m_closing;
            lock.unlock();
            ::close(fd);
            lock.lock();
            --m_closing;
            m_closed.fetch_add(1, std::memory_order_release);
            m_room.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_room;
    std::deque<int> m_waiting;
    int m_closing = 0;
    std::atomic<unsigned long long> m_closed{0};
    bool m_started = false;
};

// Never destroyed: the closing threads may still wait on it while the process ends.
LateCloser* g_closer = nullptr;

// A child forked from a process whose closing threads run inherits their lock, perhaps held, and
// a closer that counts threads the child does not have: it starts with a closer of its own.
void startAfreshInChild()
{
    g_closer = new LateCloser;
}

LateCloser& closer()
{
    static const bool made = [] {
        g_closer = new LateCloser;
        ::pthread_atfork(nullptr, nullptr, startAfreshInChild);
        return true;
    }();
    (void)made;
    return *g_closer;
}

} // namespace

int holdEntryAt(int folderFd, const char* name)
{
    return ::openat(folderFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

void closeLate(int fd)
{
    if (fd >= 0)
        closer().add(fd);
}

unsigned long long lateClosesDone()
{
    return closer().closed();
}

bool waitForLateCloses()
{
    LateCloser& instance = closer();
    return instance.waitUntilEmpty(instance.closed());
}

bool waitForLateCloses(unsigned long long since)
{
    return closer().waitUntilEmpty(since);
}

} // namespace plat
