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
        m_pos += delta ? delta : qint64(m_step);
        m_stepText = text;
        m_posChanged = true;
    }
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
    m_pos = qMax<qint64>(0, m_pos - bytes);
    m_posChanged = true;
}

void WorkerProgress::ShowIn(CProgressWnd& window)
{
    qint64 lower = 0, upper = 0, pos = 0;
    quint32 step = 1;
    QString base, stepText;
    bool range = false, text = false, moved = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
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

int CMosquelNetWait::Run(const QString& text, const std::function<int(ProgressSink& progress)>& work)
{
    m_cancelled = false;
    m_cancelToEndMs = -1;
    m_session.ClearCancel();
    CFtpSession& session = m_session;
    WorkerProgress progress([&session] { return session.IsCancelRequested(); });

    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    int result = -1;
    std::thread worker([&] {
        const int value = work(progress);
        std::lock_guard<std::mutex> guard(lock);
        result = value;
        done = true;
        ended.notify_all();
    });

    CProgressWnd window(m_parent, QStringLiteral("Mosquel"), true, true);
    window.SetCountUnits(QStringLiteral("Bytes"), QStringLiteral("KBytes"));
    window.Begin(-1, text, 1, true);
    QElapsedTimer running;
    running.start();
    bool shown = false;
    QElapsedTimer sinceCancel;
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock);
            // Short waits: the events of the window thread are handled between them.
            if (ended.wait_for(guard, std::chrono::milliseconds(15), [&] { return done; }))
                break;
        }
        if (!shown) {
            // Work that ends at once (most listings) shows no window; until it shows, the
            // window thread paints but takes no input, which the window would keep away.
            if (running.elapsed() < kShowAfterMs) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                continue;
            }
            window.Show();
            shown = true;
        }
        progress.ShowIn(window);
        if (!window.IsCancelled())
            window.PumpMessages(); // also asks the dialog answer hook of the tests
        else
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (window.IsCancelled() && !m_cancelled) {
            m_cancelled = true;
            sinceCancel.start();
            m_session.RequestCancel();
            window.SetText(QStringLiteral("Cancelling..."));
        }
    }
    worker.join();
    if (m_cancelled)
        m_cancelToEndMs = sinceCancel.elapsed();
    window.Hide();
    m_session.ClearCancel();
    return result;
}
