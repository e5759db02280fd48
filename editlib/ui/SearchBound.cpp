/*
 * Lets a search that blocks the interface thread be stopped by the user. SearchBound creates the
 * watch and a budget whose stop check calls Poll; Poll runs the event queue with the
 * application-wide filter armed, and the filter notes Esc while it swallows input and timer
 * events. The Esc mark is not cleared again, so later polls keep answering true. A caller's own
 * stopCheck replaces the watch entirely.
 */
#include "editlib/ui/SearchBound.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>

namespace {

// Events by which the user could change or close what the search works on.
bool IsUserInput(const QEvent& event)
{
    if (event.isInputEvent())
        return true;
    switch (event.type()) {
    case QEvent::Close:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::InputMethod:
    case QEvent::Shortcut:
        return true;
    default:
        return false;
    }
}

bool IsEscape(const QEvent& event)
{
    return (event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride)
           && static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape;
}

} // namespace

CSearchEscapeWatch::CSearchEscapeWatch()
{
    QCoreApplication::instance()->installEventFilter(this);
}

CSearchEscapeWatch::~CSearchEscapeWatch()
{
    // The application object may already be gone, and its filter list with it.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool CSearchEscapeWatch::Poll()
{
    m_polling = true;
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
    m_polling = false;
    return m_escape;
}

bool CSearchEscapeWatch::eventFilter(QObject* watched, QEvent* event)
{
    // Between polls the search itself may open a message box: that one takes its input.
    if (!m_polling)
        return QObject::eventFilter(watched, event);
    if (IsEscape(*event))
        m_escape = true;
    return IsUserInput(*event) || event->type() == QEvent::Timer;
}

// m_escape is declared before m_budget, so it is initialised first: the lambda gets a finished
// pointer, and stopCheck is tested before it is moved away.
SearchBound::SearchBound(std::int64_t steps, std::function<bool()> stopCheck)
    : m_escape(stopCheck ? nullptr : std::make_unique<CSearchEscapeWatch>())
    , m_budget(steps, stopCheck ? std::move(stopCheck) : [watch = m_escape.get()] { return watch->Poll(); })
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

SearchBound::~SearchBound()
{
    QGuiApplication::restoreOverrideCursor();
}
