#pragma once
// The progress window of a synchronisation: the suite's progress window (Common/ui/
// ProgressWnd.h) titled "Folder Synchronization", with a smooth bar that starts again at 0 when
// stepped past its upper bound, no count line, its position kept in section "Settings" of the
// library's profile ("X_Progress", "Y_Progress"), and Cancel enabled in every phase: the run
// goes on in a worker (SyncWorker.h) and stops after the file under way.
#include "sync/ui/SyncWorker.h"

#include "Common/ui/ProgressWnd.h"

class CSyncProgressWnd : public SyncProgressView {
public:
    explicit CSyncProgressWnd(QWidget* parent);

    /// The counting phase: "Counting # of files to process...", range 0 to 100, the window
    /// modal.
    void Begin() override;
    void ShowPhase(const QString& text, bool restart) override;
    void ShowRange(qint64 upper) override;
    void ShowStep(qint64 pos, const QString& text) override;
    bool Cancelled() override;
    /// Hides and destroys the window (its position saved).
    void End() override;

    CProgressWnd& Window() { return m_wnd; }

private:
    CProgressWnd m_wnd;
    bool m_bCancelled = false;
};

/// Progress of the previews in the dialog's status line: the phase, then each step's text as
/// the engine words it (the path in it already shortened); cleared at the end.
class SyncStatusLineView : public SyncProgressView {
public:
    /// setText shows a text in the status line.
    explicit SyncStatusLineView(std::function<void(const QString&)> setText) : m_setText(std::move(setText)) {}
    void ShowPhase(const QString& text, bool restart) override;
    void ShowRange(qint64 /*upper*/) override {}
    void ShowStep(qint64 pos, const QString& text) override;
    void End() override;

private:
    std::function<void(const QString&)> m_setText;
};
