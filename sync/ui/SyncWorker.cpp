/*
 * Carries progress from a worker thread to a view on the calling thread. The job's calls change
 * one shared state under a mutex, and the first change after a showing posts a request; later
 * changes ride along with it. Show copies the state, clears its change flags and paints from the
 * copy, then hands the view's Cancel back through an atomic flag. RunOnWorker ties this together:
 * it begins the view, starts the thread, runs an event loop until the job ends, joins, shows the
 * last state and ends the view.
 */
#include "sync/ui/SyncWorker.h"

#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The worker's side writes the state and posts one show request at a time; the
// user-interface thread's side takes the state and shows it.
class WorkerSink : public ProgressSink {
public:
    WorkerSink(QObject& receiver, SyncProgressView& view) : m_receiver(receiver), m_view(view) {}

    // ---- worker thread ---------------------------------------------------------------------
    void SetRange(qint64 /*lower*/, qint64 upper, quint32 step) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.upper = upper;
        // A step of 0 would let StepIt stand still, so it counts as 1.
        m_state.step = step == 0 ? 1 : step;
        m_state.rangeChanged = true;
        postLocked();
    }
    qint64 SetPos(qint64 pos) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const qint64 previous = m_state.pos;
        m_state.pos = pos;
        m_state.stepChanged = true;
        postLocked();
        return previous;
    }
    bool SetText(const QString& text) override
    {
        if (text.isEmpty())
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.phase = text;
        m_state.phaseChanged = true;
        postLocked();
        return true;
    }
    bool StepIt(const QString& text, qint64 delta) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With step 1 and position 4, a delta of 0 gives 5 and a delta of 3 gives 7.
        m_state.pos += delta == 0 ? static_cast<qint64>(m_state.step) : delta;
        m_state.stepText = text;
        m_state.stepChanged = true;
        postLocked();
        return m_cancelled.load();
    }
    void PumpMessages(bool /*escCancels*/) override {}
    bool IsCancelled() const override { return m_cancelled.load(); }
    void Restart(const QString& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!text.isEmpty())
            m_state.phase = text;
        m_state.phaseChanged = true;
        m_state.restart = true;
        m_state.pos = 0;
        m_state.stepText.clear();
        // A step of the old phase that was not yet shown is dropped, or it would move the bar that
        // was just put back to 0.
        m_state.stepChanged = false;
        postLocked();
    }

    // ---- user-interface thread -------------------------------------------------------------
    void Show()
    {
        // A view that pumps events while it paints may bring the next request in here; that
        // one is left to the outer call, which looks again before it returns.
        if (m_showing) {
            m_showAgain = true;
            return;
        }
        m_showing = true;
        do {
            m_showAgain = false;
            State state;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                state = m_state;
                // Flags and request mark are cleared under the same lock as the copy, so a change
                // made after it posts a new request and is not lost.
                m_state.phaseChanged = m_state.rangeChanged = m_state.stepChanged = m_state.restart = false;
                m_posted = false;
            }
            // The phase goes first because a restart puts the bar back to 0; range and position
            // then apply to the new phase.
            if (state.phaseChanged)
                m_view.ShowPhase(state.phase, state.restart);
            if (state.rangeChanged)
                m_view.ShowRange(state.upper);
            if (state.stepChanged)
                m_view.ShowStep(state.pos, state.stepText);
            TakeCancel();
        } while (m_showAgain);
        m_showing = false;
    }
    void TakeCancel()
    {
        if (m_view.Cancelled())
            m_cancelled.store(true);
    }

private:
    struct State {
        QString phase;
        QString stepText;
        qint64 upper = 100;
        qint64 pos = 0;
        quint32 step = 1;
        bool phaseChanged = false;
        bool restart = false;
        bool rangeChanged = false;
        bool stepChanged = false;
    };

    void postLocked()
    {
        if (m_posted)
            return;
        m_posted = true;
        QMetaObject::invokeMethod(&m_receiver, [this] { Show(); }, Qt::QueuedConnection);
    }

    QObject& m_receiver;
    SyncProgressView& m_view;
    std::mutex m_mutex;
    State m_state;
    bool m_posted = false;   // guarded by m_mutex
    std::atomic<bool> m_cancelled{false};
    bool m_showing = false;  // user-interface thread only
    bool m_showAgain = false;
};

} // namespace

void RunOnWorker(const std::function<void(ProgressSink& sink)>& job, SyncProgressView& view)
{
    // Created on the calling thread, so the requests queued for it run there.
    QObject receiver;
    QEventLoop loop;
    WorkerSink sink(receiver, view);
    view.Begin();
    std::thread worker([&] {
        job(sink);
        // Queued rather than called directly: if the job ends before exec starts, the quit waits
        // in the event queue, where a direct call would have no effect.
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    // Show requests still queued for the receiver die with it; the last state is shown here.
    sink.Show();
    view.End();
}
