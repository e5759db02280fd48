#pragma once
// Texts for display: sizes (every size text of the suite is made here), digit groups, shortened
// texts, token counts, the code sum that keys remembered answers, case-insensitive sorting and
// the system's error texts.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

/// A byte count as "1023 bytes", "1 KB" (whole kilobytes), "1.50 MB", "2.00 GB" or "3.00 TB":
/// divided by 1,024 while it is at least 1,024. A negative count stays in bytes ("-1 bytes").
QString FormatFileSizeText(qint64 size);

/// A total as the Properties dialog shows it, "<number> <unit> (<bytes with separators> bytes)":
/// the unit is "TB", "GB", "MB" or "KB" once total is above its size, else "bytes"; the number
/// is whole ("%.0f") when it is, else "%.2f" with one trailing "0" removed
/// ("1.5 KB (1,536 bytes)", "1024 bytes (1,024 bytes)").
QString FormatTotalSizeText(quint64 total);

/// "," before every group of three characters from the right, never in front
/// ("1234567" gives "1,234,567").
QString InsertThousandsSeparators(const QString& digits);
/// A count in decimal with "," between groups of three digits, the sign in front ("-1,234").
QString GroupedCountText(qint64 count);
/// The size text of a list column: count as GroupedCountText, divided by 1,024 until fits()
/// accepts its digits, at most four times; after n divisions suffixes[n - 1] follows the digits
/// (fits() never sees it, so it may carry the text past the room that was checked).
QString FitSizeText(qint64 count, const char16_t* const suffixes[4], const std::function<bool(const QString&)>& fits);

/// A text longer than length: its first length characters and "...", or with keepLeft false
/// "..." and its last length characters; a shorter text as it is.
QString AbbreviateText(const QString& text, int length, bool keepLeft);

/// Number of tokens between runs of delimiter characters; 0 for an empty text.
int CountTokens(const QString& text, const QString& delimiters);

/// Sum of the UTF-16 code units as a signed 32-bit number (wrapping): a cheap key of a text.
int GetStringCodeSum(const QString& text);

/// Case-insensitive order, ties broken by code units so that the order is total.
int CompareNoCaseAscending(const QString& a, const QString& b);
int CompareNoCaseDescending(const QString& a, const QString& b);
/// Sorts in place by CompareNoCaseAscending, or descending.
void SortStringArray(QStringList& list, bool ascending);

/// The system's message for an error code (errno value); empty for 0.
QString GetSystemErrorText(long code);
