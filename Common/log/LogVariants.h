#pragma once
// More writers of the program log (ProgramLog.h): lines whose time stamp is forced on or off,
// lines written only under the detailed-logging switch g_bFullLog, and a narrow-character
// family for code that formats narrow texts. All of them write to g_szLogFile under
// g_bLogEnabled, one open, append and close per line, and return what they logged so that a
// caller can log and show one text. None of them fails visibly.
#include "Common/log/ProgramLog.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

/// Detailed logging: the ...IfEnabled writers write only while this and g_bLogEnabled are
/// both true. Off at start; a program that offers it sets it from its "Settings" "FullLog".
extern bool g_bFullLog;

// ---- Wide writers (printf-style with each argument's own type, see PrintfFormat.h) --------

/// Writes text as a stamped line whatever g_bLogTimestamp says (which is restored after).
QString LogTextStamped(const QString& text);
/// Writes text as a line without date and time.
QString LogTextNoStamp(const QString& text);

template <typename... Args>
QString LogPrintfStamped(const char* format, const Args&... args)
{
    return LogTextStamped(FormatText(format, args...));
}
template <typename... Args>
QString LogPrintfStamped(const QString& format, const Args&... args)
{
    return LogTextStamped(FormatText(format, args...));
}

template <typename... Args>
QString LogPrintfNoStamp(const char* format, const Args&... args)
{
    return LogTextNoStamp(FormatText(format, args...));
}
template <typename... Args>
QString LogPrintfNoStamp(const QString& format, const Args&... args)
{
    return LogTextNoStamp(FormatText(format, args...));
}

/// True when both g_bLogEnabled and g_bFullLog are on.
bool IsFullLogOn();

/// Like LogPrintf, but only under the detailed-logging switch; otherwise nothing is formatted
/// or written and the result is empty.
template <typename... Args>
QString LogPrintfIfEnabled(const char* format, const Args&... args)
{
    return IsFullLogOn() ? LogText(FormatText(format, args...)) : QString();
}
template <typename... Args>
QString LogPrintfIfEnabled(const QString& format, const Args&... args)
{
    return IsFullLogOn() ? LogText(FormatText(format, args...)) : QString();
}

// ---- Narrow writers (C printf formats, checked by the compiler) ---------------------------
// The narrow text's bytes reach the log as they are, without code-page conversion and without
// looking at the size limit g_nLogMaxSize. Results are the text widened through the ANSI code
// page.

/// Appends text (null: an empty line) and a line end to the log when logging is on and a log
/// file is named; "[MM/DD/YY HH:MM:SS] " in front when withTimestamp and g_bLogTimestamp.
void WriteLogLineA(const char* text, bool withTimestamp);

QString LogPrintfA(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// LogPrintfA with g_bLogTimestamp forced on for the call.
QString LogPrintfAStamped(const char* format, ...) __attribute__((format(printf, 1, 2)));
QString LogPrintfANoStamp(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// LogPrintfA under the detailed-logging switch; an empty result (nothing formatted) when off.
QString LogPrintfAIfEnabled(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// "%s\tErrorCode: [%ld]=%s" of the formatted text, the code (errno value) and the system's
/// message for it without its line end; "%s: OK" for code 0. Written stamped; returns the line.
QString LogErrorA(long code, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// An empty line (the date and time alone when stamps are on); returns "".
QString LogEmptyLineA();
QString LogEmptyLineAIfEnabled();
