#pragma once
// A bounded pool of worker threads: the folder compare's folders listed and files checksummed
// beside each other while the main thread merges the results in the tree's order, and the search
// program's files searched beside each other while its walk hands the rows on in walk order.
// The pool lives for one operation; its threads start with the first task and are joined when it
// is destroyed.
//
// Tasks never touch the item tree or a widget: they read the disk into results of their own,
// which the main thread takes once a task reports them ready. With one worker no thread is
// started: the tasks run on the calling thread while it waits (WaitUntil), in the order a pool
// would pick them, so the serial run is the same program as the parallel one.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    /// Which queued task a free worker takes.
    enum class Order {
        NewestFirst,   ///< a walk of a tree: a task's own sub-tasks run next
        OldestFirst,   ///< the order of submission: results wanted in that order come soonest
    };
    /// At most workers threads (at least one).
    explicit WorkerPool(int workers, Order order = Order::NewestFirst);
    /// Drops the tasks not yet started and waits for the running ones.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// The workers of a pool made without a count: the cores the calling thread may run on (its
    /// affinity mask; the machine's cores where that cannot be read), at most kMaxWorkers.
    static int DefaultWorkers();
    static constexpr int kMaxWorkers = 8;

    int Workers() const { return m_workers; }

    /// Queues a task. By default tasks are picked newest first, so that a task that queues the
    /// tasks it found (sub-folders) has them done before older ones: the pool follows the order
    /// of a walk of the tree.
    void Submit(std::function<void()> task);
    /// Waits until done() is true, or until every task has run. done is tested after each task
    /// ends (a task makes its result visible before it ends), on the worker that ran it too, so
    /// it may read only what is safe to read from any thread (an atomic flag); tick, when given,
    /// runs about every tickMs while waiting (the progress window's events).
    void WaitUntil(const std::function<bool()>& done, const std::function<void()>& tick = {}, int tickMs = 100);
    /// Waits until every queued task has run.
    void WaitAll(const std::function<void()>& tick = {}, int tickMs = 100);
    /// Drops the tasks not yet started; running ones end as they do.
    void Cancel();
    /// Drops the tasks not yet started and waits until the running ones have ended (what they
    /// queue meanwhile is dropped too); the threads stay for the next tasks. Not from a task.
    void Drain();

private:
    void run();
    bool runOneInline();
    std::function<void()> takeNext();   // under m_mutex, with a task queued

    const int m_workers;
    const Order m_order;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_taskQueued;
    std::condition_variable m_taskEnded;
    std::deque<std::function<void()>> m_tasks;
    int m_running = 0;
    int m_idle = 0;   // workers asleep until a task is queued
    // The waiting call's condition and how many wait (the main thread's; a tick may wait inside).
    const std::function<bool()>* m_waitDone = nullptr;
    int m_waiters = 0;
    bool m_stopping = false;
    bool m_draining = false;   // Drain() under way: nothing new is queued
};
