#pragma once
// What long operations far down a call chain (folder tree copies, tree reading, checksums)
// ask of the progress window of the running operation: show how far they are, keep the user
// interface alive, tell them whether the user pressed Cancel, and start a new phase or end
// the run. The code that opens the window passes it down as the sink of its run (null: no
// window), so that two runs never share one. The progress window CProgressWnd implements it;
// tests use sinks of their own.
#include "Common/text/PrintfFormat.h"

#include <QtCore/QString>

class ProgressSink {
public:
    virtual ~ProgressSink() = default;

    /// Range of the bar (64-bit) and the amount of a step of 0.
    virtual void SetRange(qint64 lower, qint64 upper, quint32 step) = 0;
    /// Moves the bar; returns the previous position.
    virtual qint64 SetPos(qint64 pos) = 0;
    /// Replaces the base text; false for an empty text or when there is no window.
    virtual bool SetText(const QString& text) = 0;
    /// Advances by delta (0: one step), shows text as the step line, pumps the user
    /// interface and returns the cancelled flag: the caller stops when it is true.
    virtual bool StepIt(const QString& text, qint64 delta = 0) = 0;
    /// StepIt of one step with the step line FormatText(format, argument). A window that
    /// paints only some steps formats only those: a step per listed file would otherwise
    /// format every name of a big tree.
    virtual bool StepItFormatted(const QString& format, const QString& argument)
    {
        return StepIt(FormatText(format, argument));
    }
    /// StepItFormatted with an argument whose characters are only lent for the call (a name
    /// still in a listing's buffer). A window that paints only some steps copies the argument
    /// of those it shows or hands to the answer hook, and of no other: until its next such
    /// step it shows the last argument it copied, with the count of the latest step.
    virtual bool StepItBorrowed(const QString& format, const QString& borrowed)
    {
        return StepItFormatted(format, QString(borrowed.constData(), borrowed.size()));
    }
    /// Runs the waiting user-interface events, so that Cancel can be pressed.
    virtual void PumpMessages(bool escCancels = false) = 0;
    /// True once the user pressed Cancel.
    virtual bool IsCancelled() const = 0;
    /// Starts the next phase of the run: back to position 0 with the cancelled flag cleared; a
    /// non-empty text becomes the base text. A sink without a window does nothing.
    virtual void Restart(const QString& text = QString()) { Q_UNUSED(text); }
    /// Ends the run: the window goes away. A sink without a window does nothing.
    virtual void Hide() {}
    /// Takes bytes back from the position (never below 0) before a transfer starts over. A
    /// sink without a window does nothing.
    virtual void RewindBytes(qint64 bytes) { Q_UNUSED(bytes); }
    /// The words after the numbers of the count line from now on (what the steps count: bytes,
    /// files, attempts), unscaled and in units of 1024. A sink without a count line ignores them.
    virtual void SetCountUnits(const QString& unit, const QString& scaledUnit)
    {
        Q_UNUSED(unit);
        Q_UNUSED(scaledUnit);
    }

    /// Between the chunks of one big file: done of total bytes of the file named name are
    /// through. Pumps and returns the cancelled flag; a window may also show the bytes.
    virtual bool ReportFileBytes(const QString& name, qint64 done, qint64 total)
    {
        Q_UNUSED(name);
        Q_UNUSED(done);
        Q_UNUSED(total);
        PumpMessages(false);
        return IsCancelled();
    }
};

/// Results of CopyDirectory.
enum CopyDirectoryResult : int {
    COPYDIR_ALL = 1,          // every item copied
    COPYDIR_SOME = 0,         // some but not all
    COPYDIR_NONE = -1,        // none, or bad arguments
    COPYDIR_CANCELLED = -99,  // cancelled through the progress window
};
