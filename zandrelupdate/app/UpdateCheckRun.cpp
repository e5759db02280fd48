#include "zandrelupdate/app/UpdateCheckRun.h"

#include "zandrelupdate/core/UpdateCheck.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/ui/ProgressWnd.h"

#include <QtCore/QEventLoop>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// How often the window thread shows the worker's state and passes Cancel on.
constexpr int kShowIntervalMs = 50;

// The worker's side notes the latest state under a lock; the window thread takes it on its own
// clock, so a download of many pieces never floods the event queue.
class WorkerSink : public ProgressSink {
public:
    explicit WorkerSink(const std::atomic<bool>& cancel) : m_cancel(cancel) {}

    struct State {
        QString text;
        qint64 upper = 0;
        qint64 pos = 0;
        bool textChanged = false;
    };

    void SetRange(qint64 /*lower*/, qint64 upper, quint32 /*step*/) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.upper = upper;
    }
    qint64 SetPos(qint64 pos) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_state.pos, pos);
    }
    bool SetText(const QString& text) override
    {
        if (text.isEmpty())
            return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.text = text;
        m_state.textChanged = true;
        return true;
    }
    bool StepIt(const QString& /*text*/, qint64 delta) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state.pos += delta == 0 ? 1 : delta;
        }
        return IsCancelled();
    }
    void PumpMessages(bool /*escCancels*/) override {}
    bool IsCancelled() const override { return m_cancel.load(); }

    State Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        State state = m_state;
        m_state.textChanged = false;
        return state;
    }

private:
    const std::atomic<bool>& m_cancel;
    std::mutex m_mutex;
    State m_state;
};

void Show(CProgressWnd& window, const WorkerSink::State& state, qint64& shownUpper)
{
    if (state.textChanged)
        window.SetText(state.text);
    if (state.upper != shownUpper) {
        // Without a size to count against (reading the list, waiting for an answer) the bar
        // shows that work goes on.
        shownUpper = state.upper;
        window.SetRange(0, std::max<qint64>(state.upper, 0), 1);
    }
    const QString step = state.upper > 0 ? QStringLiteral("%1 of %2 bytes").arg(state.pos).arg(state.upper) : QString();
    window.StepTo(state.upper > 0 ? state.pos : 0, step);
}

} // namespace

int CUpdateCheckRun::Run(CUpdateCheck& check, bool download, QWidget* owner, const QString& progressTitle)
{
    m_cancel = false;
    m_running = true;
    WorkerSink sink(m_cancel);
    check.SetProgress(&sink);

    std::unique_ptr<CProgressWnd> window;
    QTimer showTimer;
    qint64 shownUpper = -1;
    if (!progressTitle.isEmpty()) {
        window = std::make_unique<CProgressWnd>(owner, progressTitle, true, true);
        window->Begin(1, QStringLiteral("Checking for updates..."));
        window->Show();
        QObject::connect(&showTimer, &QTimer::timeout, &showTimer, [&] {
            Show(*window, sink.Take(), shownUpper);
            if (window->IsCancelled())
                m_cancel = true;
        });
        showTimer.start(kShowIntervalMs);
    }

    QEventLoop loop;
    std::atomic<bool> done{false};
    int result = kUpdateCancelled;
    std::thread worker([&] {
        result = check.FinishCheck(download);
        done = true;
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // A loop that ended early (the application quits) must not wait out a silent server.
    if (!done)
        m_cancel = true;
    worker.join();
    showTimer.stop();
    if (window)
        window->Hide();
    check.SetProgress(nullptr);
    m_running = false;
    return result;
}
