#pragma once
// Further ways to set up and end the program log (ProgramLog.h): a log under a fixed name,
// opened with a banner that describes the machine and the program, a log closed with an end
// mark, numbered log names and sweeps of old logs. Every line goes through the program log's
// writers, so it obeys g_bLogEnabled and the time-stamp rules; a program that wants the banner
// switches logging on before it calls a set-up.
#include <QtCore/QString>

/// "<log folder>/<prefix>-MMDD_HHMMSS.<extension>" of the current local time, and g_szLogStamp
/// set to "MMDD_HHMMSS"; g_szLogFile is not changed and no old log removed. Empty (nothing
/// changed) for an empty prefix or extension, or when the log folder cannot be had.
QString MakeLogFileName(const QString& prefix, const QString& extension);
/// "<log folder>/<prefix>-MMDD_HHMMSS_NNN.<extension>" with the run's name counter (from 0,
/// one counter for every caller, raised after each name made). Changes no log state. Empty
/// (counter unchanged) for an empty prefix or extension or without a log folder.
QString MakeNumberedLogFileName(const QString& prefix, const QString& extension);

/// Writes the block that describes the machine and the program, each line without time stamp:
/// the computer's name, the user's name, the operating system, the program's folder and its
/// version ("N/A" when the program carries none), then the banner rule.
void LogSystemInfo();
/// An empty log line (the date and time alone when stamps are on).
void LogEmptyLine();
/// The same under the detailed-logging switch (LogVariants.h).
void LogEmptyLineIfEnabled();
/// Ends the log: an empty line, "END..." and the banner rule, then g_szLogFile becomes empty
/// so that later lines are dropped. Nothing when no log file is named. Returns 0.
int CloseLog();
/// Deletes every file (never a folder) of the log folder named "<prefix>-*.<extension>", the
/// newest included; nothing for an empty prefix or extension.
void DeleteAllLogFiles(const QString& prefix, const QString& extension);
/// Makes "<log folder>/<prefix>.log" the log file (appended to), writes the banner, reads the
/// program's "LogTimestamp" setting; returns the log file name, "" when there is no log folder.
QString StartFixedLog(const QString& prefix);
/// As StartFixedLog, but the fixed log starts empty.
QString RestartFixedLog(const QString& prefix);
/// Removes all but the three newest "<prefix>-*.log" logs.
void CleanupOldLogs(const QString& prefix);
/// The standard time-stamped log of the prefix (CreateLogFileName, "log", time-stamp setting
/// read), then the banner. Returns g_szLogFile.
QString StartLog(const QString& prefix);
