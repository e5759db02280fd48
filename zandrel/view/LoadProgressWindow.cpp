/*
 * Forwards calls on the load progress interface to one owned CProgressWnd, so code that knows just
 * the interface can drive a real window. Range, position, text and the cancelled state live in
 * that window; this class adds no state of its own and hands return values back untouched.
 */
#include "zandrel/view/LoadProgressWindow.h"

// The window is a member, so it lives exactly as long as this object. The parent goes to it alone,
// because this class is not a widget itself.
CLoadProgressWindow::CLoadProgressWindow(QWidget* parent, bool enableCancel)
    : m_window(parent, QStringLiteral("Zandrel"), true, enableCancel)
{
}

void CLoadProgressWindow::Begin(qint64 upper, const QString& text)
{
    m_window.Begin(upper, text);
}

void CLoadProgressWindow::EnableCancel(bool enable)
{
    m_window.EnableCancel(enable);
}

void CLoadProgressWindow::Hide()
{
    m_window.Hide();
}

void CLoadProgressWindow::SetRange(qint64 lower, qint64 upper, quint32 step)
{
    m_window.SetRange(lower, upper, step);
}

qint64 CLoadProgressWindow::SetPos(qint64 pos)
{
    return m_window.SetPos(pos);
}

bool CLoadProgressWindow::SetText(const QString& text)
{
    return m_window.SetText(text);
}

bool CLoadProgressWindow::StepIt(const QString& text, qint64 delta)
{
    return m_window.StepIt(text, delta);
}

bool CLoadProgressWindow::StepItFormatted(const QString& format, const QString& argument)
{
    return m_window.StepItFormatted(format, argument);
}

bool CLoadProgressWindow::StepItBorrowed(const QString& format, const QString& borrowed)
{
    return m_window.StepItBorrowed(format, borrowed);
}

void CLoadProgressWindow::PumpMessages(bool escCancels)
{
    m_window.PumpMessages(escCancels);
}

bool CLoadProgressWindow::IsCancelled() const
{
    return m_window.IsCancelled();
}

void CLoadProgressWindow::Restart(const QString& text)
{
    m_window.Restart(text);
}

bool CLoadProgressWindow::ReportFileBytes(const QString& name, qint64 done, qint64 total)
{
    return m_window.ReportFileBytes(name, done, total);
}
