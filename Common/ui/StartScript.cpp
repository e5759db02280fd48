/*
 * Turns a tab-separated script into prepared answers and window steps, and plays them while the
 * program runs. The constructor sorts the lines into m_answers and m_steps. Answer is asked as a
 * dialog is about to show and replies from the first list, while StartSteps begins a chain of
 * single-shot timers in which RunNextStep works through the second. The two sides meet in
 * m_askedTexts, which Answer fills and a waitfor step searches. Both report through Record, which
 * needs the clock and the file name set first. The free functions find the window, button, action
 * or field a step names and act on it.
 */
#include "Common/ui/StartScript.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "platform/PathEncoding.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtGui/QShortcut>
#include <QtWidgets/QWidget>

#include <fcntl.h>
#include <unistd.h>

// Qt's own door for a key of the window system into the shortcut map (QtGui exports it; QTest
// sends its keys through it).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* receiver, ulong timestamp, int key, Qt::KeyboardModifiers modifiers,
                                               const QString& text = QString(), bool autorepeat = false,
                                               ushort count = 1);

namespace {

// The pause between two steps, the interval at which a held step looks again, and the longest time
// one step may be held.
constexpr int kStepGapMs = 50;
constexpr int kPollMs = 50;
constexpr qint64 kWaitForLimitMs = 30000;

/// A caption as the user reads it: without "&" marks and without the key after a tab.
QString Caption(QString text)
{
    const qsizetype tab = text.indexOf(u'\t');
    if (tab >= 0)
        text.truncate(tab);
    // A doubled mark stands for a real "&", so it is parked as \x01 while the single marks go:
    // "Save && E&xit" becomes "Save \x01 Exit" and then "Save & Exit".
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text.trimmed();
}

/// The window the user works in: a modal dialog, else the active window, else the first visible
/// top-level window.
QWidget* ActiveWindow()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // No window need be active when the program runs without the window system's focus. Popups and
    // tool tips are top-level widgets too, so they are passed over.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() && widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip)
            return widget;
    }
    return nullptr;
}

/// Where the keys of a window go: its focus widget, else the first field that takes the focus,
/// as the window system's activation would choose it.
QWidget* KeyTarget(QWidget* window)
{
    // A window remembers its focus widget even while it is inactive, so this works without real
    // activation.
    if (QWidget* focus = window->focusWidget())
        return focus;
    // The focus chain is a ring, so coming back to window ends the search; the window itself then
    // takes the keys.
    for (QWidget* next = window->nextInFocusChain(); next && next != window; next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled() && next->window() == window) {
            next->setFocus(Qt::ActiveWindowFocusReason);
            return next;
        }
    }
    return window;
}

// The actions added to the window itself, then those owned anywhere below it. One action can
// appear twice, which does no harm because the callers stop at their first match.
QList<QAction*> ActionsOf(QWidget* window)
{
    QList<QAction*> actions = window->actions();
    actions += window->findChildren<QAction*>();
    return actions;
}

/// The open popup menu where the keys go while it is up, as the window system grabs the keyboard
/// for it; null when none is open.
QWidget* PopupKeyTarget()
{
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup)
        return nullptr;
    QWidget* focus = popup->focusWidget();
    return focus ? focus : popup;
}

// Looks for an action, then a QShortcut, and only then sends key events. The first two are fired
// directly because an event sent straight to a widget does not pass through the shortcut map. With
// a popup open both loops get empty lists, so the menu takes the key. The sequence must not be
// empty, as its first combination is read below; RunStep checks that.
bool PressKey(QWidget* window, const QKeySequence& sequence)
{
    QWidget* popup = PopupKeyTarget();
    for (QAction* action : popup ? QList<QAction*>() : ActionsOf(window)) {
        if (action->isEnabled() && action->shortcuts().contains(sequence)) {
            action->trigger();
            return true;
        }
    }
    for (QShortcut* shortcut : popup ? QList<QShortcut*>() : window->findChildren<QShortcut*>()) {
        if (shortcut->isEnabled() && shortcut->keys().contains(sequence)) {
            emit shortcut->activated();
            return true;
        }
    }
    QWidget* target = popup ? popup : KeyTarget(window);
    const QKeyCombination key = sequence[0];
    QString text;
    // With Ctrl, Alt or Meta held the text stays empty, so "Ctrl+S" brings no character that a
    // field could insert. Shift alone does not suppress it.
    if (!(key.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
            text = QStringLiteral("\r");
        else if (key.key() == Qt::Key_Tab)
            text = QStringLiteral("\t");
        else if (key.key() >= Qt::Key_Space && key.key() <= Qt::Key_AsciiTilde)
            text = QKeySequence(key.key()).toString();
    }
    // The shortcuts the window system's keys reach first (a menu bar's Alt+letter) before the
    // widget gets the key, as a key typed by the user.
    if (qt_sendShortcutOverrideEvent(target, 0, key.key(), key.keyboardModifiers(), text))
        return true;
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers(), text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key.key(), key.keyboardModifiers(), text);
    QApplication::sendEvent(target, &release);
    return true;
}

// Sends each character as event text with key code 0, so its case is kept and no key has to be
// worked out for it. The target is chosen once, before the first character, and stays the same if
// the focus moves meanwhile.
bool TypeText(QWidget* window, const QString& text)
{
    QWidget* popup = PopupKeyTarget();
    QWidget* target = popup ? popup : KeyTarget(window);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
    return true;
}

/// The visible, enabled button of window with that caption, or null.
QAbstractButton* FindButton(QWidget* window, const QString& caption)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // The comparison is exact and case-sensitive, and only the button's text goes through
        // Caption: the script must give the caption without marks.
        if (button->isVisible() && button->isEnabled() && Caption(button->text()) == caption)
            return button;
    }
    return nullptr;
}

bool ClickButton(QWidget* window, const QString& caption)
{
    QAbstractButton* button = FindButton(window, caption);
    if (button)
        button->click();
    return button != nullptr;
}

// A label's buddy wins over an object name. If the labelled field is disabled the step fails; the
// object name is not tried then.
bool FocusField(QWidget* window, const QString& name)
{
    QWidget* field = nullptr;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() && Caption(label->text()) == name) {
            field = label->buddy();
            break;
        }
    }
    if (!field)
        field = window->findChild<QWidget*>(name);
    if (!field || !field->isEnabled())
        return false;
    field->setFocus(Qt::OtherFocusReason);
    return true;
}

/// The enabled action of window with that text, or null.
QAction* FindAction(QWidget* window, const QString& caption)
{
    for (QAction* action : ActionsOf(window)) {
        // A separator can carry a text as a section title, so it is ruled out explicitly.
        if (action->isEnabled() && !action->isSeparator() && Caption(action->text()) == caption)
            return action;
    }
    return nullptr;
}

bool TriggerAction(QWidget* window, const QString& caption)
{
    QAction* action = FindAction(window, caption);
    if (action)
        action->trigger();
    return action != nullptr;
}

} // namespace

std::unique_ptr<CStartScript> CStartScript::FromEnvironment()
{
    // Either variable alone is enough: with only a record file there are no steps, but boxes are
    // still recorded and get their default answers.
    const QByteArray scriptFile = qgetenv("ZANDREL_START_SCRIPT");
    const QByteArray recordFile = qgetenv("ZANDREL_BOX_RECORD");
    if (scriptFile.isEmpty() && recordFile.isEmpty())
        return nullptr;
    // The script is this program's: a program it starts (the text compare program opened from a
    // row) would otherwise run the same steps and take the answers meant for this one.
    qunsetenv("ZANDREL_START_SCRIPT");
    qunsetenv("ZANDREL_BOX_RECORD");
    QString text;
    // A script that cannot be read becomes a single line with the verb "unreadable", which the
    // constructor does not know and so records as a script-error with the path.
    if (!scriptFile.isEmpty()) {
        QFile file(plat::decodePath(scriptFile));
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
        else
            text = QStringLiteral("unreadable\t") + plat::decodePath(scriptFile);
    }
    return std::make_unique<CStartScript>(text, plat::decodePath(recordFile));
}

CStartScript::CStartScript(const QString& scriptText, const QString& recordFile) : m_recordFile(recordFile)
{
    // Started before the lines are parsed, because a bad line already calls Record, which reads
    // the clock.
    m_clock.start();
    for (const QString& text : scriptText.split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields = text.split(u'\t');
        // Unescaping follows both splits, so a tab or line end that it brings out stays inside its
        // field.
        for (QString& field : fields)
            field = plat::unescapeRecordField(field);
        // Braces evaluate from left to right: the verb is taken off the list before the rest is
        // copied, so fields.value(0) is the first argument.
        Line line{fields.takeFirst().trimmed(), fields};
        if (line.verb == u"answer") {
            // A missing field reads as empty. An answer without a result is therefore an error,
            // while a missing kind or fragment matches anything.
            const std::optional<int> result = ParseResult(line.fields.value(0));
            if (!result) {
                Record({QStringLiteral("script-error"), text});
                continue;
            }
            m_answers.append({*result, line.fields.value(1), line.fields.value(2)});
        } else if (QStringList{"key", "type", "click", "focus", "action", "wait", "waitfor", "waitfile", "waitbutton", "quit"}.contains(line.verb)) {
            m_steps.append(line);
        } else if (!line.verb.startsWith(u'#')) {
            Record({QStringLiteral("script-error"), text});
        }
    }
}

std::optional<int> CStartScript::ParseResult(const QString& text)
{
    static const struct {
        const char* name;
        int id;
    } names[] = {{"OK", IDOK},       {"Cancel", IDCANCEL}, {"Abort", IDABORT}, {"Retry", IDRETRY},
                 {"Ignore", IDIGNORE}, {"Yes", IDYES},     {"No", IDNO},       {"Continue", IDCONTINUE}};
    for (const auto& name : names) {
        if (text.compare(QLatin1String(name.name), Qt::CaseInsensitive) == 0)
            return name.id;
    }
    // Other texts must be whole numbers: "12" gives 12, "1.5" gives nullopt.
    bool ok = false;
    const int number = text.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

int CStartScript::DefaultBoxAnswer(unsigned style)
{
    // The mask drops the icon and default-button bits, so MB_YESNO with a question icon still
    // gives IDNO.
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
    case MBF_SKIP_SKIPALL_CANCEL:
    case MBF_IGNORE_IGNOREALL_CANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
    case MBF_CONTINUE_ABORT:
        return IDABORT;
    default:
        return IDOK;
    }
}

// Returning nullopt lets the dialog show. Answer lines are tried first for each kind; the default
// answer is for message boxes only.
std::optional<int> CStartScript::Answer(const plat::DialogRequest& request)
{
    const bool isBox = request.kind == u"CMessageBoxDialog";
    const bool isProgress = request.kind == u"CProgressWnd";
    const QStringList described = {request.kind, request.title, request.text, request.buttons.join(u'|')};
    // Title and text are kept together, so a waitfor fragment may be found in either.
    if (!isProgress)
        m_askedTexts << request.title + u'\n' + request.text;
    for (Answerline& line : m_answers) {
        if (line.used || (!line.kind.isEmpty() && line.kind != request.kind))
            continue;
        if (!line.fragment.isEmpty() && !request.text.contains(line.fragment) && !request.title.contains(line.fragment))
            continue;
        // Set through the reference into m_answers, so the next matching request falls to a later
        // line.
        line.used = true;
        if (isProgress)
            m_askedTexts << request.title + u'\n' + request.text;
        Record(QStringList{QStringLiteral("box")} + described + QStringList{QString::number(line.result)});
        return line.result;
    }
    if (isProgress)
        return std::nullopt;
    if (isBox) {
        const int answer = DefaultBoxAnswer(request.style);
        Record(QStringList{QStringLiteral("box")} + described + QStringList{QStringLiteral("default ") + QString::number(answer)});
        return answer;
    }
    Record(QStringList{QStringLiteral("box")} + described + QStringList{QStringLiteral("shown")});
    return std::nullopt;
}

QString CStartScript::RecordLine(const QStringList& fields)
{
    QStringList escaped;
    for (const QString& field : fields)
        escaped << plat::escapeRecordField(field);
    return escaped.join(u'\t');
}

// Adds the elapsed time as the last field and opens the file anew for each line, so nothing waits
// in a buffer. If the file cannot be opened the line is dropped and the program goes on.
void CStartScript::Record(const QStringList& fields)
{
    if (m_recordFile.isEmpty())
        return;
    const QByteArray line = (RecordLine(fields + QStringList{QString::number(m_clock.elapsed())}) + u'\n').toUtf8();
    const int fd = ::open(plat::encodePath(m_recordFile).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // One write per line: a record stays whole when the program is ended in the middle.
    [[maybe_unused]] const ssize_t written = ::write(fd, line.constData(), size_t(line.size()));
    ::close(fd);
}

void CStartScript::StartSteps(std::function<bool()> ready)
{
    if (m_steps.isEmpty() || m_ready)
        return;
    // A stored m_ready also marks the steps as started, so a second call does not begin a second
    // chain.
    m_ready = std::move(ready);
    QTimer::singleShot(0, &m_timers, [this] { RunNextStep(); });
}

// Searches what was asked since the script was made, so a box that came before the waitfor step
// began also ends the wait.
bool CStartScript::WaitingFor(const QString& fragment) const
{
    for (const QString& text : m_askedTexts) {
        if (text.contains(fragment))
            return false;
    }
    return true;
}

bool CStartScript::Awaited(const Line& step) const
{
    if (step.verb == u"waitfor")
        return WaitingFor(step.fields.value(0));
    if (step.verb == u"waitfile")
        return ::access(plat::encodePath(step.fields.value(0)).constData(), F_OK) != 0;
    if (step.verb == u"wait")
        return false;
    // Checked after waitfor, waitfile and wait, which may pass while a progress window is up; the
    // remaining verbs are held by it.
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && modal->objectName() == u"CProgressWnd")
        return true;
    // A button or command that is not there yet (a run still going on hides its button) is
    // waited for, as the user waits for it.
    QWidget* window = ActiveWindow();
    if (step.verb == u"click" || step.verb == u"waitbutton")
        return !window || !FindButton(window, step.fields.value(0));
    if (step.verb == u"action")
        return !window || !FindAction(window, step.fields.value(0));
    return false;
}

// m_waitUntil is 0 while no wait is running. A step first held at 1000 gets the limit 31000, is
// looked at again every 50 ms, and is let go at 31000 even if its condition is still unmet.
bool CStartScript::MustWait(const Line& step, qint64 now)
{
    if (!Awaited(step))
        return false;
    if (m_waitUntil == 0)
        m_waitUntil = now + kWaitForLimitMs;
    return now < m_waitUntil;
}

void CStartScript::RunNextStep()
{
    if (m_nextStep >= m_steps.size())
        return;
    // Asked before each step, not only the first, so the steps pause whenever ready() turns false
    // again.
    if (m_ready && !m_ready()) {
        QTimer::singleShot(kPollMs, &m_timers, [this] { RunNextStep(); });
        return;
    }
    // The reference stays good while a step runs a nested event loop, because m_steps is filled
    // only in the constructor.
    const Line& step = m_steps.at(m_nextStep);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (MustWait(step, now)) {
        QTimer::singleShot(kPollMs, &m_timers, [this] { RunNextStep(); });
        return;
    }
    // Cleared so that the next step gets a full limit of its own.
    m_waitUntil = 0;
    if (step.verb == u"waitfor" || step.verb == u"waitfile" || step.verb == u"waitbutton") {
        // MustWait returns false both when the wait is fulfilled and when its time is up; asking
        // again tells the two apart.
        if (Awaited(step))
            Record({QStringLiteral("step-failed"), step.verb, step.fields.value(0)});
        ++m_nextStep;
        QTimer::singleShot(kStepGapMs, &m_timers, [this] { RunNextStep(); });
        return;
    }
    // Advanced before the step runs: a timer firing inside a dialog this step opens must take the
    // following step, not this one again.
    ++m_nextStep;
    if (step.verb == u"wait") {
        // A missing or unreadable number counts as 0, so the next step follows at once.
        QTimer::singleShot(step.fields.value(0).toInt(), &m_timers, [this] { RunNextStep(); });
        return;
    }
    // The next step is due before this one runs: a step that opens a modal dialog returns only
    // when the dialog closes, and the steps after it are what closes it.
    QTimer::singleShot(kStepGapMs, &m_timers, [this] { RunNextStep(); });
    // Written before the step runs, so its line precedes those of the boxes it brings up.
    Record({QStringLiteral("step"), step.verb, step.fields.value(0)});
    if (!RunStep(step))
        Record({QStringLiteral("step-failed"), step.verb, step.fields.value(0)});
}

bool CStartScript::RunStep(const Line& step)
{
    // Handled before the window lookup, since closing needs no active window.
    if (step.verb == u"quit") {
        QApplication::closeAllWindows();
        return true;
    }
    QWidget* window = ActiveWindow();
    if (!window)
        return false;
    const QString argument = step.fields.value(0);
    if (step.verb == u"key") {
        const QKeySequence sequence(argument);
        return !sequence.isEmpty() && PressKey(window, sequence);
    }
    if (step.verb == u"type")
        return TypeText(window, argument);
    if (step.verb == u"click")
        return ClickButton(window, argument);
    if (step.verb == u"focus")
        return FocusField(window, argument);
    if (step.verb == u"action")
        return TriggerAction(window, argument);
    return false;
}
