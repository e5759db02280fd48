#pragma once
// Texts, numbers, byte counts and times: hexadecimal and size texts, padding and trimming, line
// ends, tab expansion, version comparison, and conversions between seconds since 1970, file
// times and calendar times. Stateless; failures are results (0, false, empty text, the text
// unchanged).
#include "platform/FileInfo.h"   // plat::FileTime

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

/// A calendar time split into its fields, as the Windows SYSTEMTIME holds it (month 1-12,
/// day of week 0 = Sunday). Which time zone it is in is up to whoever filled it.
struct SYSTEMTIME {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
};

/// Calendar fields of a file time, without any time-zone conversion. False for a negative
/// file time.
bool SystemTimeFromFileTime(plat::FileTime fileTime, SYSTEMTIME& out);
/// File time of calendar fields, without any time-zone conversion. False for fields out of
/// range (years 1601 to 30827).
bool FileTimeFromSystemTime(const SYSTEMTIME& time, plat::FileTime& out);

// --- Texts and numbers ---------------------------------------------------------------------

/// The first count characters of text (all when count is 0) read as a hexadecimal number the
/// way strtol with base 16 reads it (it stops at the first character that is no hex digit).
long ParseHexNumber(const char* text, int count);
/// A narrow text of the system ANSI code page as a wide text; a null text when text is null or
/// does not convert.
QString AnsiToWideAlloc(const char* text);
/// Decimal text, "-" for negative values.
QString IntToText(int value);
/// True when every character is one of "0123456789" (an empty text is true).
bool IsAllDigits(const QString& text);
/// True for a text of " \f\n\r\t\v" only (an empty text is true).
bool IsBlankText(const QString& text);
/// Remove leading, trailing, or both, white space (iswspace) in place.
void TrimLeftSpaces(QString& text);
void TrimRightSpaces(QString& text);
void TrimSpaces(QString& text);
/// The last piece of text, split at any of delimiters and trimmed, that is not empty; "" when
/// there is none.
QString GetLastToken(const QString& text, const QString& delimiters);
/// Appends source to destination; returns the number of strings appended.
int AppendStringArray(QStringList& destination, const QStringList& source);
/// text left-aligned in a field of width characters, blanks on the right.
QString PadToWidth(const QString& text, int width);
/// text followed (Right) or preceded (Left) by fill up to width characters; a text longer than
/// the width gets one fill character.
QString PadTextRight(const QString& text, QChar fill, int width);
QString PadTextLeft(const QString& text, QChar fill, int width);
/// The suffix before the last "." of the last name, or at the end when it has none.
QString AddSuffixBeforeExtension(const QString& fileName, const QString& suffix);
/// The name with insert put before its last "." (a.txt, _1: a_1.txt); at the end when the
/// name has no ".".
QString InsertBeforeLastDot(const QString& name, const QString& insert);
/// CR LF line ends everywhere (CR LF first becomes LF, then every LF becomes CR LF). A text
/// above 10,000,000 characters is returned unchanged and a warning is logged.
QString ConvertToExternalCR(const QString& text);
/// Every CR LF becomes LF. A text above 10,000,000 characters is returned unchanged and a
/// warning is logged.
QString ConvertToInternalCR(const QString& text);
/// Expands every tab to blanks up to the next multiple of tabSize (at least 1). An empty text
/// is left alone and logged.
void ReplaceTabBySpaces(QString& text, int tabSize);
/// Compares two versions of numbers separated by "." or ",": 1 when first is newer, -1 when it
/// is older, 0 when equal. A missing part counts as 0 (1.2 equals 1.2.0, is older than 1.2.3).
int CompareVersionStrings(const QString& first, const QString& second);

// --- Byte counts ---------------------------------------------------------------------------

/// A size text such as "1,024", "2 KB", "3m" or "1T" as a byte count (K, M, G, T with or
/// without B, any case, by powers of 1024); only the leading integer counts ("1.5K" is 1024).
std::int64_t ParseSizeText(const QString& text);
/// count with "," between groups of three digits, divided by 1024 (" K", " M", " G", " T")
/// until its digits fit in maxLength characters (the unit may then pass the length); the T text
/// is taken whether it fits or not. FitSizeTextToWidth (Common/ui/SizeTextFit.h) measures in
/// pixels instead.
QString FitSizeTextToLength(std::int64_t count, int maxLength);

// --- Times ---------------------------------------------------------------------------------

/// Whole seconds of a file time.
qint64 FileTimeToSeconds(plat::FileTime time);
/// seconds * 10,000,000, stored back into seconds and into fileTime, and returned.
std::int64_t SecondsToFileTime(std::int64_t& seconds, plat::FileTime& fileTime);
/// Seconds from 1601-01-01 to 1970-01-01 (11,644,473,600).
std::int64_t GetEpochSeconds();
/// Seconds since 1970 of the calendar fields, in the fields' own time zone. False (seconds
/// unchanged) for fields out of range.
bool SystemTimeToSeconds(const SYSTEMTIME& time, std::int64_t& seconds);
/// Calendar fields of seconds since 1970, without time-zone conversion. False when out of range.
bool SecondsToSystemTime(std::int64_t seconds, SYSTEMTIME& time);
