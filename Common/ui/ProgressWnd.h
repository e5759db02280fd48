#pragma once
// CProgressWnd: the window for long operations that run on the user-interface thread. A small
// topmost window with a caption, four lines of text, a progress bar and a Cancel button. While a
// run is going it keeps the rest of the program from taking input, pumps the thread's events
// from StepIt so that the program stays painted and Cancel can be pressed, and tells the running
// loop through the cancelled flag whether to stop. Positions and ranges are 64-bit.
//
// It is the ProgressSink (ProgressSink.h) of the tree operations: whoever opens a progress
// window for an operation hands it down the call chain as the sink of that run, so that the
// code below can step it and stop on Cancel; a null sink means no window.
//
// Painting and pumping are throttled: StepIt always advances the position and looks at the
// cancelled flag, but updates the text and bar and pumps events only when kRepaintIntervalMs
// have passed since the last time (and always on the first step and on the step that reaches
// the upper bound), so a loop of millions of steps costs no more than a few dozen repaints a
// second.
//
// Tests: the window is never modal-blocking, so a test can run an operation with it offscreen.
// When a dialog answer hook is installed (platform/DialogHook.h), every StepIt and every
// PumpMessages asks it with kind "CProgressWnd" (title, the text shown, the Cancel caption as
// the one button); an answer of IDCANCEL (2) presses Cancel when Cancel is allowed, any other
// answer or none changes nothing. OnCancel presses it directly.
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

#include "Common/feedback/ProgressSink.h"
#include "Common/text/PrintfFormat.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressWnd : public QObject, public ProgressSink {
public:
    /// Repaint interval of StepIt, in milliseconds.
    static constexpr int kRepaintIntervalMs = 40;
    /// Installs the clock the repaint throttle reads, in milliseconds from any fixed start (an
    /// empty function: the system's steady clock). Tests move their own clock rather than wait.
    /// Returns the clock it replaces.
    static std::function<qint64()> SetThrottleClock(std::function<qint64()> clock);
    /// Texts longer than this are cut before they are shown.
    static constexpr int kMaxFormattedText = 507;

    /// Creates the window at once, hidden; the title is its caption.
    CProgressWnd(QWidget* parent, const QString& title, bool bSmooth = false, bool bEnableCancel = true);
    ~CProgressWnd() override;
    CProgressWnd(const CProgressWnd&) = delete;
    CProgressWnd& operator=(const CProgressWnd&) = delete;

    /// Creates the window (owner: parent, else the main window). False when it cannot be made.
    bool Create(QWidget* parent, const QString& title, bool bSmooth = false);
    /// Destroys the window, saving its position; the object stays usable (GoModal re-creates it).
    bool DestroyWindow();

    /// Whether Cancel is enabled; takes effect the next time the window is shown.
    void EnableCancel(bool bEnable = true);
    /// Words after the numbers of the count line: unscaled (ranges below 2^32) and scaled (in
    /// units of 1024).
    void SetCountUnits(const QString& unit, const QString& scaledUnit) override;

    /// Starts a run: range 0..upper (0 becomes 1; -1 means 0..100 in steps of 1; 2^32 and more
    /// switch to units of 512 for the bar and 1024 for the count line), the base text, the step
    /// and whether StepIt adds the count line; then GoModal.
    void Begin(qint64 upper, const QString& text = QString(), unsigned step = 1, bool bCountLine = false);
    /// Advances by delta (0: one step), shows text (and the count line), pumps events. Returns
    /// the cancelled flag (false without a window).
    bool StepIt(const QString& text = QString(), qint64 delta = 0) override;
    bool StepItFormatted(const QString& format, const QString& argument) override;
    bool StepItBorrowed(const QString& format, const QString& borrowed) override;
    /// A step to pos (forward or back) with text: painted when a step would be, where SetPos
    /// updates the bar at once. Returns the cancelled flag (false without a window).
    bool StepTo(qint64 pos, const QString& text);

    /// Replaces the base text and shows it. False for an empty text or without a window.
    bool SetText(const QString& text) override;
    /// Shows the base text followed by the printf-style formatted text (see PrintfFormat.h).
    template <typename... Args>
    bool SetTextFormat(const QString& format, const Args&... args)
    {
        if (!m_wnd)
            return false;
        ShowFormattedText(FormatText(format, args...));
        return true;
    }

    void SetRange(qint64 lower, qint64 upper, quint32 step = 1) override;
    /// Moves to pos (beyond the upper bound: the upper bound with the count line, else 0).
    /// Returns the bar's previous position, or the stored position without a window.
    qint64 SetPos(qint64 pos) override;
    /// SetPos(position + delta); a delta of 0 is one step.
    qint64 OffsetPos(qint64 delta);
    /// Moves back by bytes (a result below 0 becomes 0) and moves the bar; 0 or less moves
    /// nothing.
    void RewindBytes(qint64 bytes) override;
    /// Back to position 0 with the cancelled flag cleared; a non-empty text becomes the base text.
    void Restart(const QString& text = QString()) override;

    void Show();
    void MakeInvisible();
    /// Ends the run: hides the window and, when modal, destroys it.
    void Hide() override;
    /// Makes the run modal, re-creating the window when it was destroyed.
    bool GoModal(const QString& title = QStringLiteral("Progress"), bool bSmooth = false);
    /// Lets the program handle its pending events; with bEscCancels Esc presses Cancel.
    void PumpMessages(bool bEscCancels = false) override;
    /// Between chunks of one big file: pumps (throttled like StepIt) and returns the cancelled
    /// flag.
    bool ReportFileBytes(const QString& name, qint64 done, qint64 total) override;

    void RestorePosition();
    void SavePosition();
    void ResizeToText(int lines = 4, int width = 390);

    bool IsCancelled() const override { return m_bCancelled; }
    qint64 GetPos() const { return m_nPos; }
    qint64 GetLower() const { return m_nLower; }
    qint64 GetUpper() const { return m_nUpper; }
    unsigned GetStep() const { return m_nStep; }
    int GetScale() const { return m_nScale; }
    /// The window, or null when it does not exist.
    QWidget* GetWindow() const { return m_wnd; }
    /// The text the window shows (or will show at its next repaint).
    QString GetDisplayText() const { return DisplayText(); }

public:
    /// Cancel: sets the cancelled flag and disables the button.
    void OnCancel();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CommonConstruct();
    void ShowFormattedText(const QString& formatted);
    void SetDisplay(const QString& text);
    /// Where a move to pos ends: a position past the upper bound stops there when the count
    /// line is shown, else starts again at 0.
    qint64 ClampPos(qint64 pos) const;
    qint64 MovePos(qint64 pos);
    void UpdateBar();
    void PaintNow();
    /// Whether the repaint interval has passed (or the next step is to be painted anyway).
    bool PaintDue() const;
    /// Paints and pumps when force, or when due and not decided (decided: the caller asked
    /// the clock and it was not due); otherwise only the answer hook is asked.
    void PumpIfDue(bool force, bool decided);
    /// Whether each step is handed to the answer hook (a hook is installed and Cancel allowed).
    bool AnswerHookPolled() const;
    void PollAnswerHook();
    void UpdateCancelButton();
    QString CountLine(qint64 pos, qint64 upper) const;
    /// m_strDisplay, with the last step's text put in first when it is still pending.
    const QString& DisplayText() const;
    /// The common part of the StepIt forms, after the step's text is kept. due: whether the
    /// repaint interval has passed, when the caller has already asked the clock.
    bool advanceStep(qint64 pos, bool wasFull, std::optional<bool> due = std::nullopt);
    int ToBar(qint64 value) const;

    QString m_strTitle;
    QPointer<QWidget> m_parent;
    QString m_strUnit;
    QString m_strScaledUnit;
    bool m_bCountLine = false;
    bool m_bCancelled = false;
    bool m_bModal = false;
    bool m_bPersistantPosition = true;
    qint64 m_nPos = 0;
    unsigned m_nStep = 1;
    int m_nScale = 1;
    qint64 m_nBarDivisor = 1;
    qint64 m_nUpper = 100;
    qint64 m_nLower = 0;
    int m_nNumTextLines = 4;
    bool m_bSmooth = false;
    bool m_bEnableCancel = true;
    bool m_bEscCancels = false;
    QString m_strCancelLabel;
    QString m_strBaseText;
    mutable QString m_strDisplay;   // base text + formatted part, as shown or about to be
    bool m_bDisplayDirty = false;
    // The last step, until DisplayText() puts it into m_strDisplay: its text, or the format and
    // argument it is made of when m_bStepFormatted.
    QString m_strStepText;
    QString m_strStepFormat;
    bool m_bStepFormatted = false;
    qint64 m_nStepPos = 0;
    qint64 m_nStepUpper = 0;
    mutable bool m_bStepPending = false;
    qint64 m_nLastPaintMs = -1; // throttle clock at the last repaint; -1 before the first
    bool m_bPaintNextStep = true; // the first step of a run or phase is shown at once

    QPointer<QWidget> m_wnd;
    QLabel* m_pText = nullptr;
    QProgressBar* m_pBar = nullptr;
    QPushButton* m_pCancelButton = nullptr;
};

/// The program's main window: the one given to SetMainFrame, else the first top-level main
/// window; null off the user-interface thread or when there is none.
QWidget* GetMainFrame();
/// Names the program's main window (dialog programs name their dialog).
void SetMainFrame(QWidget* mainFrame);
