#pragma once
// CWorkerThread: runs callbacks on a thread of its own when their events are signalled. Entry 0
// of its table is the stop event; the owner adds its entries (event = index, callback, context)
// before Start(). When several events are signalled at once the lowest index wins; each event
// resets as its callback starts, so a second signal while the callback runs makes one more run
// and further ones are lost.
//
// No thread is ever killed. Stop() sets the stop event and waits up to kStopWaitMs for the
// thread to end; a callback still running then is left to end by itself (it polls an interrupt
// flag its owner set before Stop) and its thread is joined later: by the next thread Start()
// makes, before that one runs any callback, so that two callbacks never run at once, or by the
// destructor.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pellusk {

struct WorkerEventEntry {
    std::function<int(void*)> callback;   ///< its result is ignored
    void* context = nullptr;
};

class CWorkerThread {
public:
    static constexpr int kStopWaitMs = 500;

    CWorkerThread();
    /// Stop(), then waits for every thread the object started to end.
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    /// Appends an entry before Start(); returns its index (the event to signal).
    int AddEntry(WorkerEventEntry entry);
    /// Starts the thread on the table as it is now. False when one is running already.
    bool Start();
    /// Signals the event of entry index (0: the stop event).
    void SetEvent(int index);
    /// Ends the running thread and forgets it: true when it ended within kStopWaitMs or none was
    /// running; false when a callback was still running (the thread ends when it returns).
    bool Stop();
    /// Stop(), then the table emptied and the stop event put back as entry 0.
    void Reset();
    /// Waits until the running thread has no callback running and none signalled.
    void WaitIdle();

private:
    struct Loop;
    static void ThreadProc(std::shared_ptr<Loop> loop, std::vector<std::thread> earlier);

    std::vector<WorkerEventEntry> m_table;
    std::shared_ptr<Loop> m_loop;
    std::thread m_thread;
    std::vector<std::thread> m_retired;   // threads that were still finishing a callback at Stop
};

} // namespace pellusk
