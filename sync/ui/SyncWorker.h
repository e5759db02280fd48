#pragma once
// The engine's long work (scans, previews, a synchronisation) runs on a worker thread while
// the user-interface thread, which owns every window, keeps them painted and takes Cancel. The
// worker reports through a ProgressSink whose calls only note the latest state and ask the
// user-interface thread, once per batch of calls, to show it (a run of a million steps never
// floods the event queue); that thread shows the state in a SyncProgressView, whose Cancel the
// worker sees as the sink's cancelled flag from its next step on. Cancel stays set for the
// rest of the run, also across a new phase.
#include "Common/feedback/ProgressSink.h"

#include <QtCore/QString>

#include <functional>

/// Where the progress of a worker's run shows, on the user-interface thread.
class SyncProgressView {
public:
    virtual ~SyncProgressView() = default;
    /// Before the worker starts.
    virtual void Begin() {}
    /// A new phase text; restart: the bar goes back to 0 (the sink's Restart) rather than only
    /// the text changing (its SetText).
    virtual void ShowPhase(const QString& text, bool restart) = 0;
    /// The bar's upper bound.
    virtual void ShowRange(qint64 upper) = 0;
    /// The position and the text of the latest step.
    virtual void ShowStep(qint64 pos, const QString& text) = 0;
    /// True once the user asked to stop.
    virtual bool Cancelled() { return false; }
    /// After the worker has ended.
    virtual void End() {}
};

/// Runs job on a worker thread with a sink that shows in view, and returns when the job has
/// ended; events of this thread are handled meanwhile. Call on the user-interface thread.
void RunOnWorker(const std::function<void(ProgressSink& sink)>& job, SyncProgressView& view);
