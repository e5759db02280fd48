#include "Common/system/WorkerPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <sched.h>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(WorkerPool, OneWorkerRunsTheTasksOnTheWaitingThreadNewestFirst)
{
    // The order of a walk of a tree: a task that queues its children has them run next.
    WorkerPool pool(1);
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool onCaller = true;
    pool.Submit([&] {
        order.push_back(1);
        pool.Submit([&] { order.push_back(3); });
        pool.Submit([&] { order.push_back(2); });
    });
    pool.Submit([&] { order.push_back(0); });
    EXPECT_TRUE(order.empty()) << "nothing runs before someone waits";
    pool.WaitUntil([&] { return order.size() >= 2; });
    EXPECT_EQ(order, (std::vector<int>{0, 1})) << "waiting stops once the wait is over";
    pool.WaitAll();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    pool.Submit([&] { onCaller = std::this_thread::get_id() == caller; });
    pool.WaitAll();
    EXPECT_TRUE(onCaller);
}

TEST(WorkerPool, ManyWorkersRunEveryTaskAndWaitForAResult)
{
    for (int workers : {2, 8}) {
        WorkerPool pool(workers);
        std::atomic<int> done{0};
        std::mutex mutex;
        std::vector<std::thread::id> threads;
        for (int i = 0; i < 200; ++i) {
            pool.Submit([&] {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) == threads.end())
                        threads.push_back(std::this_thread::get_id());
                }
                ++done;
            });
        }
        pool.WaitUntil([&] { return done >= 50; });
        EXPECT_GE(done, 50);
        pool.WaitAll();
        EXPECT_EQ(done, 200) << workers;
        EXPECT_LE(static_cast<int>(threads.size()), workers) << "never more threads than workers";
    }
}

TEST(WorkerPool, AWaiterWakesForItsResultWhileAnotherTaskStillRuns)
{
    // The waiter is woken only when its condition may have changed: a result that comes while
    // a long task runs on must still end the wait, with and without the progress tick.
    for (const bool withTick : {false, true}) {
        WorkerPool pool(2);
        std::atomic<bool> release{false};
        std::atomic<bool> ready{false};
        pool.Submit([&] {
            while (!release.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        pool.Submit([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ready = true;
        });
        std::function<void()> tick;
        if (withTick)
            tick = [] {};
        pool.WaitUntil([&] { return ready.load(); }, tick, 60000);
        EXPECT_TRUE(ready.load()) << withTick;
        EXPECT_FALSE(release.load()) << "the wait ended before the long task";
        release = true;
        pool.WaitAll();
    }
}

TEST(WorkerPool, CancelDropsWhatHasNotStarted)
{
    WorkerPool pool(1);
    int ran = 0;
    for (int i = 0; i < 5; ++i)
        pool.Submit([&] { ++ran; });
    pool.Cancel();
    pool.WaitAll();
    EXPECT_EQ(ran, 0);
}

TEST(WorkerPool, APoolGoesWhileItsTasksStillQueueMore)
{
    // A listing queues the listings of its sub-folders as it runs; a load that is cancelled (or
    // listings begun ahead that no load takes) ends the pool while tasks still do so. The pool
    // must stop and join every thread it started, and nothing may run once it is gone.
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> ran{0};
        std::function<void(int)> spread;   // outlives the pool, as the model's listings do
        {
            WorkerPool pool(8);
            spread = [&](int depth) {
                ++ran;
                if (depth < 14) {
                    pool.Submit([&spread, depth] { spread(depth + 1); });
                    pool.Submit([&spread, depth] { spread(depth + 1); });
                }
            };
            pool.Submit([&spread] { spread(0); });
            while (ran.load() < 1 + round % 50)
                std::this_thread::yield();
        }
        const int atEnd = ran.load();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        EXPECT_EQ(ran.load(), atEnd) << "a task ran after its pool was gone";
    }
}

TEST(WorkerPool, DrainStopsTheTasksButKeepsThePoolForMore)
{
    // A load drains its pool once the merge is done (listings never merged are dropped, those
    // under way end) and goes on to checksum on the same threads: after Drain nothing of the
    // old work runs, not even what a running task queued meanwhile, and new tasks all run.
    for (int round = 0; round < 100; ++round) {
        std::atomic<int> ran{0};
        std::atomic<int> running{0};
        std::function<void(int)> spread;
        WorkerPool pool(round % 2 ? 8 : 3);
        spread = [&](int depth) {
            ++running;
            ++ran;
            if (depth < 14) {
                pool.Submit([&spread, depth] { spread(depth + 1); });
                pool.Submit([&spread, depth] { spread(depth + 1); });
            }
            --running;
        };
        pool.Submit([&spread] { spread(0); });
        while (ran.load() < 1 + round % 50)
            std::this_thread::yield();
        pool.Drain();
        EXPECT_EQ(running.load(), 0) << "Drain waits for the tasks under way";
        const int atEnd = ran.load();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        EXPECT_EQ(ran.load(), atEnd) << "a task dropped by Drain ran after it";

        std::atomic<int> after{0};
        for (int i = 0; i < 64; ++i)
            pool.Submit([&after] { ++after; });
        pool.WaitAll();
        EXPECT_EQ(after.load(), 64) << "the pool takes new work after Drain";
        EXPECT_EQ(ran.load(), atEnd);
    }
}

TEST(WorkerPool, DrainOfAPoolOfOneDropsWhatIsQueued)
{
    WorkerPool pool(1);
    int ran = 0;
    for (int i = 0; i < 5; ++i)
        pool.Submit([&] { ++ran; });
    pool.Drain();
    pool.WaitAll();
    EXPECT_EQ(ran, 0);
    pool.Submit([&] { ++ran; });
    pool.WaitAll();
    EXPECT_EQ(ran, 1);
}

} // namespace

namespace {

TEST(WorkerPool, OldestFirstRunsTheTasksInTheOrderTheyCame)
{
    // A consumer that wants the results in submission order has the oldest one done first.
    WorkerPool pool(1, WorkerPool::Order::OldestFirst);
    std::vector<int> order;
    for (int i = 0; i < 4; ++i)
        pool.Submit([&order, i] { order.push_back(i); });
    pool.WaitUntil([&] { return order.size() >= 2; });
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    pool.WaitAll();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

} // namespace

// Only a sleeping worker is woken for a new task: every task queued while the workers sleep must
// still find one, alone or several at once (three tasks that each wait until all three run
// need three workers awake together; each gives up after a while rather than hang the test).
TEST(WorkerPool, TasksQueuedWhileTheWorkersSleepEachWakeOne)
{
    WorkerPool pool(3, WorkerPool::Order::OldestFirst);
    for (int round = 0; round < 30; ++round) {
        std::promise<void> ran;
        std::future<void> future = ran.get_future();
        pool.Submit([&ran] { ran.set_value(); });
        ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "round " << round;

        std::atomic<int> arrived{0};
        std::atomic<int> metAll{0};
        for (int task = 0; task < 3; ++task) {
            pool.Submit([&] {
                ++arrived;
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (arrived.load() < 3 && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::yield();
                if (arrived.load() == 3)
                    ++metAll;
            });
        }
        pool.WaitAll();
        EXPECT_EQ(metAll.load(), 3) << "round " << round;
    }
}

TEST(WorkerPool, DefaultWorkersFollowTheCoresTheThreadMayRunOn)
{
    // A thread held to fewer cores than the machine has (as taskset holds a program) gets a
    // pool of that many workers, not one for every core of the machine.
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cores;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all))
            cores.push_back(cpu);
    }
    const struct Case {
        size_t allowed;
    } cases[] = {{1}, {2}, {cores.size()}};
    for (const Case& c : cases) {
        if (c.allowed > cores.size())
            continue;
        int workers = -1;
        std::thread([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (size_t i = 0; i < c.allowed; ++i)
                CPU_SET(cores[i], &some);
            if (::sched_setaffinity(0, sizeof some, &some) == 0)
                workers = WorkerPool::DefaultWorkers();
        }).join();
        EXPECT_EQ(workers, std::min<int>(int(c.allowed), WorkerPool::kMaxWorkers)) << c.allowed << " cores allowed";
    }
}
