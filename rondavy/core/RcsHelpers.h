#pragma once
// Small helpers of the resource compare: date and time texts for file heads and names, a
// suffix put before a file's extension, and the log line of the engine.
#include <QtCore/QDateTime>
#include <QtCore/QString>

/// The local date and time as "Www Mmm dd, yyyy hh:mm:ss AM" (12-hour clock, 12 at noon and
/// midnight, "PM" from noon on). now: the time to show (invalid: the current time).
QString GetDateTimeText(const QDateTime& now = {});
/// Makes the texts above show this time instead of the clock (invalid: the clock again), so
/// that a test can compare whole outputs.
void SetDateTimeForTests(const QDateTime& fixed);
/// The local date and time as MMDD_HHMMSS.
QString GetDateTimeStamp(const QDateTime& now = {});
/// The path with suffix put before the extension of its file name (the last "." after the
/// last "/"); a file name without "." gets the suffix at its end.
QString InsertBeforeExtension(const QString& path, const QString& suffix);
/// The engine's log line (with time stamp); this program names no log file, so the program
/// log decides whether anything is written.
void WriteLogLineStamped(const QString& text);
/// Trims white space in place.
void TrimLeadingSpace(QString& text);
void TrimTrailingSpace(QString& text);
void TrimSpace(QString& text);
