#include "mosquel/ftp/TraceLines.h"

#include "Common/log/ProgramLog.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {

/// The system's id of the calling thread, asked once per thread: every line of the trace names
/// it, and a transfer of many small files adds about ten lines a file.
long traceThreadId()
{
    thread_local const long id = long(::syscall(SYS_gettid));
    return id;
}

} // namespace

TraceLines::TraceLines(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<TraceLine>("TraceLine");
}

QString TraceLines::prefixOf(int kind)
{
    switch (kind) {
    case TraceCommand:
        return QStringLiteral("command> ");
    case TraceStatus:
        return QStringLiteral("status>       ");
    case TraceError:
        return QStringLiteral("error>         ");
    default:
        return QStringLiteral("                  "); // 18 spaces
    }
}

quint32 TraceLines::colorOf(int kind)
{
    switch (kind) {
    case TraceCommand:
        return 0x00FF0000; // blue
    case TraceStatus:
        return 0x00008200; // dark green
    case TraceError:
        return 0x000000FF; // red
    case TraceHighlight:
        return 0x0000FF00; // bright green
    default:
        return 0x00000000;
    }
}

QString TraceLines::withoutLineBreaks(const QString& text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;
    QString out = text;
    out.remove(u'\r');
    out.remove(u'\n');
    return out;
}

QString TraceLines::AddTraceLine(int kind, const QString& text)
{
    const QString clean = withoutLineBreaks(text);
    // "[thread id] ", made once per thread.
    thread_local const QString threadMark = u'[' + QString::number(traceThreadId()) + QStringLiteral("] ");
    const QString prefix = prefixOf(kind);
    QString shown;
    shown.reserve(prefix.size() + threadMark.size() + clean.size());
    shown.append(prefix).append(threadMark).append(clean);
    const TraceLine added{shown, colorOf(kind)};
    bool removedFirst = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ring.size() < kCapacity) {
            m_ring.append(added);
        } else {
            m_ring[m_oldest] = added;
            m_oldest = (m_oldest + 1) % kCapacity;
            removedFirst = true;
        }
    }
    if (g_bLogEnabled) // formatted only for a log that is on
        LogPrintf("AddTraceLine::%s", QStringView(shown).mid(prefix.size()).toString());
    emit lineAdded(added, removedFirst);
    return clean;
}

void TraceLines::ClearTrace()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ring.clear();
        m_oldest = 0;
    }
    emit cleared();
}

QList<TraceLine> TraceLines::lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_oldest == 0)
        return m_ring;
    QList<TraceLine> ordered;
    ordered.reserve(m_ring.size());
    ordered.append(m_ring.sliced(m_oldest));
    ordered.append(m_ring.first(m_oldest));
    return ordered;
}
