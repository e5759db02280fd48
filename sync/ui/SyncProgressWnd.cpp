/*
 * Turns a run's progress calls into calls on the window or on a status line, and keeps a cancelled
 * flag of its own that is raised but never lowered, so that Cancel outlasts a restart of the
 * window.
 */
#include "sync/ui/SyncProgressWnd.h"

#include "sync/engine/SyncEngine.h"

CSyncProgressWnd::CSyncProgressWnd(QWidget* parent)
    : m_wnd(parent, QStringLiteral("Folder Synchronization"), true, true)
{
}

void CSyncProgressWnd::Begin()
{
    m_wnd.Begin(-1, QStringLiteral("Counting # of files to process..."));
}

void CSyncProgressWnd::ShowPhase(const QString& text, bool restart)
{
    if (restart) {
        m_wnd.Restart(text);
        // A new phase clears the window's cancelled flag; the run's Cancel holds for all of it.
        if (m_bCancelled)
            m_wnd.OnCancel();
    } else {
        m_wnd.SetText(text);
    }
}

void CSyncProgressWnd::ShowRange(qint64 upper)
{
    m_wnd.SetRange(0, upper, 1);
}

void CSyncProgressWnd::ShowStep(qint64 pos, const QString& text)
{
    // A true result means Cancel; a false one must not lower a flag raised earlier.
    if (m_wnd.StepTo(pos, text))
        m_bCancelled = true;
}

bool CSyncProgressWnd::Cancelled()
{
    // Once the flag is set, the window is no longer asked.
    m_bCancelled = m_bCancelled || m_wnd.IsCancelled();
    return m_bCancelled;
}

void CSyncProgressWnd::End()
{
    m_wnd.Hide();
    m_wnd.DestroyWindow();
}

void SyncStatusLineView::ShowPhase(const QString& text, bool /*restart*/)
{
    m_setText(text);
}

void SyncStatusLineView::ShowStep(qint64 /*pos*/, const QString& text)
{
    // A step without text leaves the phase text standing.
    if (!text.isEmpty())
        m_setText(text);
}

void SyncStatusLineView::End()
{
    m_setText(QString());
}
