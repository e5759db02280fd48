#pragma once
// The start script: how a test that starts a built program, as a user does, sees and answers the
// boxes it shows and drives its window. Only the shared start-up (Common/ui/AppStart.h) reads it,
// from two environment variables:
//
//   ZANDREL_BOX_RECORD   a file to which every box and dialog is appended as it is asked for,
//                        one line each (RecordLine), its last field the milliseconds since the
//                        script was read (so a test can tell how soon one thing followed another).
//   ZANDREL_START_SCRIPT a file of lines, fields separated by a tab:
//     answer <result> <kind> <fragment>  the first box not answered yet whose kind (empty: any)
//                        matches and whose text or title holds fragment (empty: any) is answered
//                        with result: a button name (OK, Cancel, Yes, No, Abort, Retry, Ignore,
//                        Continue) or a number (a dialog's result, a menu's command id). Lines are
//                        tried in order and each answers once, so several boxes are answered in
//                        the order they come.
//     key <sequence>     a key press in the active window (QKeySequence text: "Delete",
//                        "Ctrl+Shift+F12"): the enabled action or shortcut with that key, else
//                        a shortcut of the window system's keys (a menu bar's "Alt+E"), else
//                        the focus widget gets the key; while a popup menu is open, the menu
//                        gets it (its letters).
//     type <text>        the characters typed into the focus widget (the open popup menu).
//     click <text>       the enabled button of the active window with that caption ("&" left out).
//     focus <text>       the keyboard focus to the field a label with that caption names (its
//                        buddy), else to the widget of that object name.
//     action <text>      the enabled action with that text ("&" and the key after a tab left out).
//     wait <ms>          lets the program run that long.
//     waitfor <fragment> waits until a box whose text holds fragment was asked (30 s at most); a
//                        progress window counts once a line has answered it.
//     waitfile <path>    waits until a file exists at path (30 s at most): the test made it, after
//                        it changed something the program must meet as it is then.
//     waitbutton <text>  waits until the button a click step with that text would press is there
//                        and enabled (30 s at most), without pressing it: a run has ended.
//     quit               closes every window, as the user closing them.
//   The steps run in order once the program's start has returned or a modal dialog waits for
//   the user (a dialog program runs inside its start). A step that acts on a window waits while
//   a modal progress window is up, as the user can only wait or press its Cancel then (which
//   answer lines do), and a click or action step waits for its button or action to be there and
//   enabled (a run hides its button until it ends); each 30 s at most, then it is tried as it is.
//
// A box that no answer line takes: a box with only OK is answered OK; a question is never
// answered yes: it gets its Cancel button, else No, else Abort; either way the record marks it
// "default". Any other dialog no line answers shows as it would for the user (the steps drive
// it), and is recorded as "shown". Progress windows, which ask on every tick, are recorded only
// when a line answers them. A step that finds nothing to act on is recorded as "step-failed".
#include "platform/DialogHook.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>
#include <optional>

class CStartScript {
public:
    /// One line of the script.
    struct Line {
        QString verb;
        QStringList fields;
    };

    /// The script of this process's environment, null when neither variable is set. Both
    /// variables are taken out of the environment: the programs this one starts get no script.
    static std::unique_ptr<CStartScript> FromEnvironment();
    /// A script from text (the lines of ZANDREL_START_SCRIPT) and a record file (may be empty).
    CStartScript(const QString& scriptText, const QString& recordFile);

    /// The answer for a box or dialog about to show (the dialog answer hook); records it.
    std::optional<int> Answer(const plat::DialogRequest& request);
    /// The answer a box of that style gets when no line answers it: OK for a box with only OK,
    /// else Cancel, No or Abort, whichever it has first.
    static int DefaultBoxAnswer(unsigned style);
    /// A button name or a number as a result; nullopt when it is neither.
    static std::optional<int> ParseResult(const QString& text);

    /// Starts the steps; they run on the window thread once ready() says so.
    void StartSteps(std::function<bool()> ready);
    bool HasSteps() const { return !m_steps.isEmpty(); }

    /// A record line: the fields joined by tabs, each with "\\", tab and line ends escaped (the
    /// time is one of the fields Record adds).
    static QString RecordLine(const QStringList& fields);

private:
    struct Answerline {
        int result;
        QString kind;
        QString fragment;
        bool used = false;
    };
    void Record(const QStringList& fields);
    void RunNextStep();
    /// Runs one step; false when it found nothing to act on.
    bool RunStep(const Line& step);
    bool WaitingFor(const QString& fragment) const;
    /// Whether what the step waits for is still to come (a box, a file, the end of a modal
    /// progress window).
    bool Awaited(const Line& step) const;
    /// Whether the step must wait; false once its 30 s are over (m_waitUntil marks them).
    bool MustWait(const Line& step, qint64 now);

    QElapsedTimer m_clock;
    QString m_recordFile;
    QList<Answerline> m_answers;
    QList<Line> m_steps;
    int m_nextStep = 0;
    std::function<bool()> m_ready;
    QStringList m_askedTexts;
    qint64 m_waitUntil = 0;
    /// The context of the step timers: they go with the script, never calling a script gone.
    QObject m_timers;
};
