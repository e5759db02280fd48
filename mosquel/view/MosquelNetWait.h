#pragma once
// Network work of the compare view (connecting, listing remote folders into the cache) run on a
// worker thread while the window thread waits for it without freezing: the progress window
// shows how far the work is and offers Cancel, and the thread's events go on being handled, so
// the window paints and the trace pane fills as the lines come.
//
// The work gets a ProgressSink of its own (WorkerProgress) that it may step from the worker; the
// window thread shows those steps in the progress window. Cancel asks the session to stop
// (CFtpSession::RequestCancel): its connection attempts, the waits between them and the request
// under way end within a second, so the wait ends soon after. The work must touch nothing of the
// window thread (no widget, no item tree); it reports through its result, the sink, the trace
// and what the caller reads after Run.
//
// One piece of work at a time; the caller keeps the window thread's other users of the session
// and the tree quiet meanwhile (the progress window is modal, timers are stopped by the caller).
#include "Common/feedback/ProgressSink.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <mutex>

class CFtpSession;
class CProgressWnd;
class QWidget;

/// The progress of a worker, kept for the window thread: every call may come from any thread.
class WorkerProgress : public ProgressSink {
public:
    /// cancelled: whether the user pressed Cancel (read at every step).
    explicit WorkerProgress(std::function<bool()> cancelled);

    void SetRange(qint64 lower, qint64 upper, quint32 step) override;
    qint64 SetPos(qint64 pos) override;
    bool SetText(const QString& text) override;
    bool StepIt(const QString& text, qint64 delta = 0) override;
    void PumpMessages(bool escCancels = false) override { Q_UNUSED(escCancels); }
    bool IsCancelled() const override;
    void Restart(const QString& text = QString()) override;
    void RewindBytes(qint64 bytes) override;
    void SetCountUnits(const QString& unit, const QString& scaledUnit) override;

    /// Brings window up to date with what the worker reported since the last call (window
    /// thread only).
    void ShowIn(CProgressWnd& window);

private:
    mutable std::mutex m_lock;
    std::function<bool()> m_cancelled;
    qint64 m_lower = 0;
    qint64 m_upper = 0;
    quint32 m_step = 1;
    qint64 m_pos = 0;
    QString m_baseText;
    QString m_stepText;
    QString m_unit;
    QString m_scaledUnit;
    bool m_unitsChanged = false;
    bool m_rangeChanged = false;
    bool m_textChanged = false;
    bool m_posChanged = false;
};

class CMosquelNetWait {
public:
    /// parent owns the progress window; session is the one whose work can be cancelled.
    CMosquelNetWait(QWidget* parent, CFtpSession& session);
    ~CMosquelNetWait();

    /// Runs work on a worker thread and returns work's result once it has ended. Work that
    /// lasts more than a quarter of a second gets the progress window (text as its first line,
    /// a bar over the range the work sets, byte counts, Cancel); before that the window thread
    /// handles every event but input.
    /// The session's cancel request is cleared before the work starts.
    int Run(const QString& text, const std::function<int(ProgressSink& progress)>& work);
    /// Waits for work that runs on threads of its own (the listing ahead of an expand-all), in
    /// several waits under one progress window: Begin starts the clock (the window shows once the
    /// whole has lasted a quarter of a second), WaitUntil handles the window thread's events until
    /// ready(ms) is true (ready itself waits at most ms milliseconds for its work), End hides the
    /// window. show brings the window up to date between the waits. The first press of Cancel
    /// calls onCancel, which must make the work end within a second; the wait goes on until
    /// ready says so. The session's cancel request is cleared by Begin and End.
    void Begin(const QString& text, std::function<void()> onCancel);
    void WaitUntil(const std::function<bool(int ms)>& ready, const std::function<void(CProgressWnd& window)>& show);
    void End();
    /// Between the waits of Begin and End: the window's events once (the window shown when the
    /// whole has lasted long enough), so that it paints what came meanwhile and takes Cancel.
    void Pump(const std::function<void(CProgressWnd& window)>& show);

    /// Whether Cancel was pressed during the last Run (or since the last Begin).
    bool WasCancelled() const { return m_cancelled; }
    /// Milliseconds from the press of Cancel to the end of the wait in the last Run (-1: no
    /// Cancel).
    qint64 CancelToEndMs() const { return m_cancelToEndMs; }

private:
    QWidget* m_parent;
    CFtpSession& m_session;
    bool m_cancelled = false;
    qint64 m_cancelToEndMs = -1;
    std::unique_ptr<CProgressWnd> m_window;
    std::function<void()> m_onCancel;
    QElapsedTimer m_running;
    QElapsedTimer m_sinceCancel;
    bool m_shown = false;
};
