/*
 * Writes narrow C-format lines to the program log, next to a few wide variants that force or leave
 * out the time stamp. A printf-style call formats its arguments into exact-length bytes, hands
 * them to WriteLogLineA, which checks the switches and adds the stamp, and returns the text
 * widened. The text therefore comes back even when logging is off and nothing was written.
 */
#include "Common/log/LogVariants.h"

#include "Common/text/FileTextFormat.h"
#include "Common/text/TextFormat.h"

#include <cstdarg>
#include <cstdio>

bool g_bFullLog = false;

namespace {

// Sets g_bLogTimestamp for one scope and gives it back its value afterwards.
class ForcedTimestamp {
public:
    ForcedTimestamp() : m_previous(g_bLogTimestamp) { g_bLogTimestamp = true; }
    ~ForcedTimestamp() { g_bLogTimestamp = m_previous; }
    ForcedTimestamp(const ForcedTimestamp&) = delete;
    ForcedTimestamp& operator=(const ForcedTimestamp&) = delete;

private:
    bool m_previous;
};

// The narrow text of a C format, formatted at its exact length; false when it cannot be
// formatted or memory runs out.
bool formatNarrow(QByteArray& out, const char* format, va_list args)
{
    if (!format)
        return false;
    // vsnprintf uses up the list it is given, so the length is measured on a copy and args stays
    // fresh for the second pass.
    va_list measure;
    va_copy(measure, args);
    // With no buffer this only counts, leaving out the terminator: "%d" with 1234 gives 4, and the
    // second pass is then told 5.
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
        return false;
    try {
        out.resize(length);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The buffer has room for the terminator after its last byte.
    return std::vsnprintf(out.data(), static_cast<size_t>(length) + 1, format, args) == length;
}

QString widened(const QByteArray& text)
{
    return AnsiToWideAlloc(text.constData());
}

// The common path of the narrow writers: format, write, widen.
QString logNarrow(bool withTimestamp, const char* format, va_list args)
{
    QByteArray text;
    if (!formatNarrow(text, format, args))
        return {};
    WriteLogLineA(text.constData(), withTimestamp);
    return widened(text);
}

} // namespace

QString LogTextStamped(const QString& text)
{
    // Asking for a stamp is not enough, as it appears only while g_bLogTimestamp is on; the scope
    // turns that on and restores the earlier value.
    ForcedTimestamp forced;
    WriteLogLine(text, true);
    return text;
}

QString LogTextNoStamp(const QString& text)
{
    WriteLogLine(text, false);
    return text;
}

bool IsFullLogOn()
{
    return g_bLogEnabled && g_bFullLog;
}

void WriteLogLineA(const char* text, bool withTimestamp)
{
    if (!g_bLogEnabled || g_szLogFile.isEmpty())
        return;
    QByteArray line;
    // The stamp alone: "[MM/DD/YY HH:MM:SS]" when stamps are on, else empty.
    const QString stamp = ComposeLogLine(QString(), withTimestamp);
    // The space is added only when text follows, so an empty line is the bare stamp.
    if (!stamp.isEmpty()) {
        line = stamp.toLatin1();
        if (text && *text)
            line += ' ';
    }
    if (text)
        line += text;
    line += '\n';
    AppendLogBytes(line);
}

QString LogPrintfA(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QString result = logNarrow(true, format, args);
    va_end(args);
    return result;
}

QString LogPrintfAStamped(const char* format, ...)
{
    ForcedTimestamp forced;
    va_list args;
    va_start(args, format);
    QString result = logNarrow(true, format, args);
    va_end(args);
    return result;
}

QString LogPrintfANoStamp(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    QString result = logNarrow(false, format, args);
    va_end(args);
    return result;
}

QString LogPrintfAIfEnabled(const char* format, ...)
{
    // Tested before formatting, so a switched-off call costs no formatting and returns an empty
    // string.
    if (!IsFullLogOn())
        return {};
    va_list args;
    va_start(args, format);
    QString result = logNarrow(true, format, args);
    va_end(args);
    return result;
}

QString LogErrorA(long code, const char* format, ...)
{
    QByteArray text;
    va_list args;
    va_start(args, format);
    const bool formatted = formatNarrow(text, format, args);
    va_end(args);
    if (!formatted)
        return {};
    QByteArray line;
    if (code != 0) {
        // Cut to 256 bytes first, then stripped of one line end, "\n" before "\r": "Denied\r\n"
        // becomes "Denied".
        QByteArray message = UnicodeToAnsi(GetSystemErrorText(code)).left(256);
        if (message.endsWith('\n'))
            message.chop(1);
        if (message.endsWith('\r'))
            message.chop(1);
        // Code 2 with the text "open" gives "open", a tab, "ErrorCode: [2]=" and the system's
        // message; code 0 gives "open: OK".
        line = text + "\tErrorCode: [" + QByteArray::number(static_cast<qlonglong>(code)) + "]=" + message;
    } else {
        line = text + ": OK";
    }
    WriteLogLineA(line.constData(), true);
    return widened(line);
}

QString LogEmptyLineA()
{
    WriteLogLineA("", true);
    return QStringLiteral("");
}

QString LogEmptyLineAIfEnabled()
{
    if (IsFullLogOn())
        WriteLogLineA("", true);
    return QStringLiteral("");
}
