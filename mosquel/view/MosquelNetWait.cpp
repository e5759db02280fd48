/*
 * Keeps the window thread handling events while work runs on another thread. WorkerProgress is the
 * meeting point: the worker writes its steps under a lock, and the window thread collects them
 * with ShowIn. CMosquelNetWait goes through Begin, WaitUntil and End, with Pump run between the
 * short waits, and Run wraps that order around one thread it creates and joins. In Run a press of
 * Cancel travels through the session's flag, which the worker sees as the return value of StepIt
 * or through IsCancelled.
 */
#include "mosquel/view/MosquelNetWait.h"

#include "mosquel/ftp/FtpSession.h"

#include "Common/ui/ProgressWnd.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <condition_variable>
#include <thread>

WorkerProgress::WorkerProgress(std::function<bool()> cancelled)
    : m_cancelled(std::move(cancelled))
{
}

void WorkerProgress::SetRange(qint64 lower, qint64 upper, quint32 step)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_lower = lower;
    m_upper = upper;
    // A step of 0 becomes 1, so that StepIt without a delta still moves the position.
    m_step = step ? step : 1;
    m_rangeChanged = true;
}

qint64 WorkerProgress::SetPos(qint64 pos)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const qint64 previous = m_pos;
    m_pos = pos;
    m_posChanged = true;
    return previous;
}

bool WorkerProgress::SetText(const QString& text)
{
    if (text.isEmpty())
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_baseText = text;
    m_textChanged = true;
    return true;
}

bool WorkerProgress::StepIt(const QString& text, qint64 delta)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A delta of 0 means one step of the range: with step 1, delta 0 adds 1 and delta 4096
        // adds 4096.
        m_pos += delta ? delta : qint64(m_step);
        m_stepText = text;
        m_posChanged = true;
    }
    // Asked after the lock is released, so the caller's function does not run while m_lock is
    // held.
    return IsCancelled();
}

bool WorkerProgress::IsCancelled() const
{
    return m_cancelled && m_cancelled();
}

void WorkerProgress::Restart(const QString& text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_pos = 0;
    m_posChanged = true;
    if (!text.isEmpty()) {
        m_baseText = text;
        m_textChanged = true;
    }
}

void WorkerProgress::RewindBytes(qint64 bytes)
{
    if (bytes <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_lock);
    // Stops at 0: taking 500 back from position 300 gives 0, not -200.
    m_pos = qMax<qint64>(0, m_pos - bytes);
    m_posChanged = true;
}

void WorkerProgress::SetCountUnits(const QString& unit, const QString& scaledUnit)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_unit = unit;
    m_scaledUnit = scaledUnit;
    m_unitsChanged = true;
}

void WorkerProgress::ShowIn(CProgressWnd& window)
{
    qint64 lower = 0, upper = 0, pos = 0;
    quint32 step = 1;
    QString base, stepText, unit, scaledUnit;
    bool range = false, text = false, moved = false, units = false;
    {
        // Values and flags are taken in one locked step and the window is called after it, so a
        // slow repaint does not hold up the worker. A change that comes later sets its flag again
        // and shows at the next call; several steps in between show as the last one.
        std::lock_guard<std::mutex> lock(m_lock);
        units = m_unitsChanged;
        unit = m_unit;
        scaledUnit = m_scaledUnit;
        m_unitsChanged = false;
        range = m_rangeChanged;
        text = m_textChanged;
        moved = m_posChanged;
        lower = m_lower;
        upper = m_upper;
        step = m_step;
        pos = m_pos;
        base = m_baseText;
        stepText = m_stepText;
        m_rangeChanged = m_textChanged = m_posChanged = false;
    }
    if (units)
        window.SetCountUnits(unit, scaledUnit);
    if (range)
        window.SetRange(lower, upper, step);
    if (text)
        window.SetText(base);
    if (moved)
        window.StepTo(pos, stepText);
}

namespace {

/// How long work runs before the progress window shows.
constexpr qint64 kShowAfterMs = 250;

} // namespace

CMosquelNetWait::CMosquelNetWait(QWidget* parent, CFtpSession& session)
    : m_parent(parent)
    , m_session(session)
{
}

CMosquelNetWait::~CMosquelNetWait()
{
    if (m_window)
        End();
}

void CMosquelNetWait::Begin(const QString& text, std::function<void()> onCancel)
{
    m_cancelled = false;
    m_cancelToEndMs = -1;
    m_shown = false;
    m_onCancel = std::move(onCancel);
    m_session.ClearCancel();
    m_window = std::make_unique<CProgressWnd>(m_parent, QStringLiteral("Mosquel"), true, true);
    m_window->SetCountUnits(QStringLiteral("Bytes"), QStringLiteral("KBytes"));
    m_window->Begin(-1, text, 1, true);
    m_running.start();
}

// Needs a Begin first, since Pump uses m_window. Work that is ready at the first look returns
// without any Pump.
void CMosquelNetWait::WaitUntil(const std::function<bool(int ms)>& ready, const std::function<void(CProgressWnd& window)>& show)
{
    // Short waits: the events of the window thread are handled between them.
    while (!ready(15))
        Pump(show);
}

void CMosquelNetWait::Pump(const std::function<void(CProgressWnd& window)>& show)
{
    CProgressWnd& window = *m_window;
    if (!m_shown) {
        // Work that ends at once (most listings) shows no window; until it shows, the window
        // thread paints but takes no input, which the window would keep away.
        if (m_running.elapsed() < kShowAfterMs) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return;
        }
        window.Show();
        m_shown = true;
    }
    if (show)
        show(window);
    if (!window.IsCancelled())
        window.PumpMessages(); // also asks the dialog answer hook of the tests
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    // m_cancelled lets onCancel run once, however often Pump comes by. The wait itself goes on,
    // because only ready ends it.
    if (window.IsCancelled() && !m_cancelled) {
        m_cancelled = true;
        m_sinceCancel.start();
        if (m_onCancel)
            m_onCancel();
        window.SetText(QStringLiteral("Cancelling..."));
    }
}

void CMosquelNetWait::End()
{
    // m_cancelled is left set for WasCancelled; the next Begin resets it.
    if (m_cancelled)
        m_cancelToEndMs = m_sinceCancel.elapsed();
    if (m_window)
        m_window->Hide();
    m_window.reset();
    m_session.ClearCancel();
}

int CMosquelNetWait::Run(const QString& text, const std::function<int(ProgressSink& progress)>& work)
{
    CFtpSession& session = m_session;
    Begin(text, [&session] { session.RequestCancel(); });
    WorkerProgress progress([&session] { return session.IsCancelRequested(); });

    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    int result = -1;
    // work runs outside the lock, and result is stored together with done, so the waiting thread
    // cannot see one without the other. work must not throw: an exception that leaves a thread's
    // function ends the program.
    std::thread worker([&] {
        const int value = work(progress);
        std::lock_guard<std::mutex> guard(lock);
        result = value;
        done = true;
        ended.notify_all();
    });
    WaitUntil(
        [&](int ms) {
            std::unique_lock<std::mutex> guard(lock);
            // The test of done also covers a worker that ended before this wait began and whose
            // notification nobody heard.
            return ended.wait_for(guard, std::chrono::milliseconds(ms), [&] { return done; });
        },
        [&](CProgressWnd& window) { progress.ShowIn(window); });
    // The worker refers to locals of this function, so it must be joined before they go.
    worker.join();
    End();
    return result;
}
