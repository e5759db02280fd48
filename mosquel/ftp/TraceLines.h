#pragma once
// The lines of the protocol trace pane, without the widget: every FTP step of every thread
// adds one line here (AddTraceLine), coloured by its kind and marked with the writing
// thread's id; the same line goes to the program log. At most 256 lines are kept, the oldest
// going first. The pane (ui/CTraceView) shows the lines and follows the changes through the
// signals, which reach it queued when a worker thread wrote.
//
// Text from outside (server replies, error texts) is only ever an argument, never a format,
// so a "%" in a reply is shown as it is.
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <mutex>

/// 1 command, 2 status, 3 error, 4 highlighted information, any other value information.
enum TraceKind { TraceInfo = 0, TraceCommand = 1, TraceStatus = 2, TraceError = 3, TraceHighlight = 4 };

/// Where the FTP layer writes its trace; TraceLines is the pane's, tests may count lines.
class ITraceSink {
public:
    virtual ~ITraceSink() = default;
    /// Adds one line of the kind; returns text with every CR and LF removed.
    virtual QString AddTraceLine(int kind, const QString& text) = 0;
    virtual void ClearTrace() = 0;
};

struct TraceLine {
    QString text;  ///< prefix + "[thread id] " + text, as shown
    quint32 color; ///< 0x00BBGGRR
};

class TraceLines : public QObject, public ITraceSink {
    Q_OBJECT
public:
    static constexpr int kCapacity = 256;

    explicit TraceLines(QObject* parent = nullptr);

    QString AddTraceLine(int kind, const QString& text) override;
    void ClearTrace() override;

    /// A copy of the lines, oldest first.
    QList<TraceLine> lines() const;

    /// The prefix and the colour (0x00BBGGRR) of a kind.
    static QString prefixOf(int kind);
    static quint32 colorOf(int kind);
    /// The text without CR and LF.
    static QString withoutLineBreaks(const QString& text);

signals:
    /// A line was added; removedFirst tells that the oldest line went to make room.
    void lineAdded(const TraceLine& line, bool removedFirst);
    void cleared();

private:
    mutable std::mutex m_mutex;
    /// The lines as a ring: a full trace overwrites its oldest line in place (a list that drops
    /// its first line moves all the others, and a transfer of small files adds about ten lines
    /// a file).
    QList<TraceLine> m_ring;
    qsizetype m_oldest = 0;
};
