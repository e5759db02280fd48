#pragma once
// The program log: one optional diagnostic text file per program run, in the folder
// "zandrel_log" of the private temporary folder, named after the program and its start time
// (Zandrel-1213_111304.log). Logging is off until the program switches it on from its
// "Settings" value "LogEnabled"; every other part of the suite only calls LogPrintf and
// LogError and never checks the switch itself. Each line is one open, append and close of
// the file, in the ANSI code page, with LF line ends.
//
// The state is process-wide and unguarded: the log belongs to the user-interface thread.
#include "Common/files/DirEntries.h"
#include "Common/text/PrintfFormat.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <ctime>
#include <functional>

/// Full path of the current log file; empty means no log file.
extern QString g_szLogFile;
/// The run's stamp MMDD_HHMMSS, set with the log file name.
extern QString g_szLogStamp;
/// The log switch: lines are written only while it is true. Off at start.
extern bool g_bLogEnabled;
/// Lines carry the date and time in front. On at start.
extern bool g_bLogTimestamp;
/// Size limit of the log file in bytes (0: none); a line that finds the file at or above it
/// starts the file afresh.
extern qint32 g_nLogMaxSize;

/// Sets g_szLogFile ("<log folder>/<prefix>-MMDD_HHMMSS.<extension>") and g_szLogStamp from the
/// current local time, removes old logs of the prefix, and unless skipTimestampSetting reads
/// "LogTimestamp". Returns the new name; empty (state unchanged) for an empty prefix or
/// extension, or when the log folder cannot be had.
QString CreateLogFileName(const QString& prefix, const QString& extension, bool skipTimestampSetting = false);
/// Deletes all but the three newest "<prefix>-*.<extension>" files of the log folder (newest by
/// modification time, then by name); other prefixes are never touched.
void CleanupOldLogFiles(const QString& prefix, const QString& extension);
/// The entries of folder, folders aside, named "<prefix>-*.<extension>".
std::vector<DirEntry> LogFileEntries(const QString& folder, const QString& prefix, const QString& extension);
/// The log folder (created 0700 and cached on first use); "" when it cannot be had.
QString GetLogFolder();

/// Appends one line when logging is on and a log file is named; a line that cannot be
/// written is dropped.
void WriteLogLine(const QString& text, bool withTimestamp);
/// Appends bytes as they are to g_szLogFile (created readable by the user alone, never through
/// a symbolic link); startAfresh empties the file first. Looks at neither the log switch nor the
/// size limit; bytes that cannot be written are dropped.
void AppendLogBytes(const QByteArray& bytes, bool startAfresh = false);
/// The line WriteLogLine writes for text (without its line end), stamped or plain.
QString ComposeLogLine(const QString& text, bool withTimestamp);

/// Writes text (already formatted) as a stamped line and returns it.
QString LogText(const QString& text);
/// Writes the error line of text and code and returns it: "%s\tErrorCode: [%ld]=%s" with the
/// system's message, or "%s: OK" for code 0.
QString LogErrorText(long code, const QString& text);

/// Formats (printf-style, see PrintfFormat.h), writes the text as a stamped line, returns it.
template <typename... Args>
QString LogPrintf(const char* format, const Args&... args)
{
    return LogText(FormatText(format, args...));
}
template <typename... Args>
QString LogPrintf(const QString& format, const Args&... args)
{
    return LogText(FormatText(format, args...));
}

/// Formats the text, adds the system error code and its message (or ": OK" for 0), writes
/// the line with time stamp and returns it.
template <typename... Args>
QString LogError(long code, const char* format, const Args&... args)
{
    return LogErrorText(code, FormatText(format, args...));
}
template <typename... Args>
QString LogError(long code, const QString& format, const Args&... args)
{
    return LogErrorText(code, FormatText(format, args...));
}

/// restore false: redirects the log to "<log name without extension>_<suffix>.<extension>"
/// and switches logging on, remembering the file and switch in force; returns the side file.
/// restore true: puts the remembered file and switch back and returns "".
QString SwitchLogFile(bool restore, const QString& suffix, const QString& extension);

/// g_bLogTimestamp = HKCU "Software\Varrick\<key>\Settings" DWORD "LogTimestamp" is 1.
void ReadLogTimestampSetting(const QString& programKey);
/// g_bLogEnabled = HKCU "Software\Varrick\<key>\Settings" DWORD "LogEnabled" (default 0) is
/// not 0. Returns the new switch.
bool ReadLogEnabledSetting(const QString& programKey);

/// g_szLogStamp, or its digits alone; before any set-up a fresh stamp HHMMSS of now.
QString GetLogTimeStamp(bool digitsOnly);
/// Deletes the current log file and empties g_szLogFile.
void DeleteLogFile();
/// g_szLogFile, or a null text when there is none.
QString GetLogFileName();
QString GetCurrentLogFileName();
/// Makes a non-empty path the log file; an empty one changes nothing.
void CopyLogFileName(const QString& path);
void SetLogFileName(const QString& path);

/// A stamp of the current local date and time: the date as MMDD, MMDDYYYY (fourDigitYear) or
/// YYYYMMDD (fourDigitYear and yearFirst); the time as HHMMSS or HHMM, after "_" when there is
/// a date part.
QString MakeTimeStamp(bool date, bool fourDigitYear, bool time, bool seconds, bool yearFirst);
/// The current local time: style 0 "Sun Dec 13, 2026 03:04:05 PM", 1 "Sun Dec 13 15:04:05 2026",
/// 2 "12/13/2026 15:04:05"; any other style "".
QString GetCurrentTimeText(int style);

/// The text in the ANSI code page (characters it lacks become "?"), null when it cannot be
/// converted.
QByteArray UnicodeToAnsi(const QString& text);

/// Where the log takes "now" from; tests set a fixed clock, an empty function restores the
/// system clock.
void SetProgramLogClock(std::function<std::time_t()> clock);
