/*
 * Turns byte counts, digit strings and error codes into display text, and shortens, counts, keys
 * and orders strings. The functions keep no changing state. Digit grouping serves the signed
 * counts, which in turn serve the column sizes, and the sort runs on the two comparisons. The two
 * size formats differ at a unit's border: exactly 1,024 bytes gives "1 KB" in one and "1024 bytes"
 * in the other.
 */
#include "Common/text/FileTextFormat.h"

#include "Common/text/PrintfFormat.h"

#include <algorithm>
#include <cstring>

QString FormatFileSizeText(qint64 size)
{
    // The truncated and the fractional quotient run side by side: 1,536 bytes shows whole, "1 KB",
    // while 1,572,864 bytes shows value, "1.50 MB".
    qint64 whole = size;
    double value = static_cast<double>(size);
    int steps = 0;
    // TB is the last unit: a petabyte reads 1024.00 TB, not 1.00 TB.
    while (whole >= 1024 && steps < 4) {
        whole /= 1024;
        value /= 1024.0;
        ++steps;
    }
    switch (steps) {
    case 0: return FormatText("%I64d bytes", size);
    case 1: return FormatText("%I64d KB", whole);
    case 2: return FormatText("%.2f MB", value);
    case 3: return FormatText("%.2f GB", value);
    default: return FormatText("%.2f TB", value);
    }
}

QString FormatTotalSizeText(quint64 total)
{
    struct Unit {
        quint64 size;
        const char* name;
    };
    // The largest unit must come first, as the loop stops at the first match.
    static const Unit units[] = {{quint64(1) << 40, "TB"}, {quint64(1) << 30, "GB"}, {quint64(1) << 20, "MB"}, {1024, "KB"}};
    QString unit = QStringLiteral("bytes");
    double x = static_cast<double>(total);
    for (const Unit& u : units) {
        if (total > u.size) {
            unit = QString::fromLatin1(u.name);
            x = static_cast<double>(total) / static_cast<double>(u.size);
            break;
        }
    }
    QString number;
    if (x == static_cast<double>(static_cast<quint64>(x))) {
        number = QString::number(x, 'f', 0);
    } else {
        number = QString::number(x, 'f', 2);
        // Just one zero goes: 1,025 bytes is about 1.001 KB, which gives "1.00" and then "1.0".
        if (number.endsWith(QLatin1Char('0')))
            number.chop(1);
    }
    return QStringLiteral("%1 %2 (%3 bytes)").arg(number, unit, InsertThousandsSeparators(QString::number(total)));
}

QString InsertThousandsSeparators(const QString& digits)
{
    const qsizetype n = digits.size();
    QString out;
    out.reserve(n + n / 3);
    for (qsizetype i = 0; i < n; ++i) {
        // With seven digits the commas go before indexes 1 and 4, where six and three digits
        // remain.
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

QString GroupedCountText(qint64 count)
{
    QString digits = QString::number(count);
    if (!digits.startsWith(u'-'))
        return InsertThousandsSeparators(digits);
    // The sign would be counted as a digit: "-123" would become "-,123".
    digits.remove(0, 1);
    return u'-' + InsertThousandsSeparators(digits);
}

QString FitSizeText(qint64 count, const char16_t* const suffixes[4], const std::function<bool(const QString&)>& fits)
{
    QString digits = GroupedCountText(count);
    int divisions = 0;
    while (divisions < 4 && !fits(digits)) {
        // The remainder is dropped each time, so 2,047 becomes 1.
        count /= 1024;
        digits = GroupedCountText(count);
        ++divisions;
    }
    return divisions == 0 ? digits : digits + QString::fromUtf16(suffixes[divisions - 1]);
}

QString AbbreviateText(const QString& text, int length, bool keepLeft)
{
    // A negative length acts as 0 and leaves just "..." of a non-empty text.
    const qsizetype keep = qMax(0, length);
    if (text.size() <= keep)
        return text;
    return keepLeft ? text.left(keep) + QStringLiteral("...") : QStringLiteral("...") + text.right(keep);
}

int CountTokens(const QString& text, const QString& delimiters)
{
    int count = 0;
    bool inToken = false;
    for (const QChar c : text) {
        const bool isDelimiter = delimiters.contains(c);
        // A token is counted at its first character, so "a,,b" split at "," gives 2.
        if (!isDelimiter && !inToken)
            ++count;
        inToken = !isDelimiter;
    }
    return count;
}

int GetStringCodeSum(const QString& text)
{
    // Unsigned, so that overflow wraps. Order does not matter: "ab" and "ba" both give 195.
    quint32 sum = 0;
    for (const QChar c : text)
        sum += c.unicode();
    return static_cast<int>(sum);
}

int CompareNoCaseAscending(const QString& a, const QString& b)
{
    const int byCase = QString::compare(a, b, Qt::CaseInsensitive);
    if (byCase != 0)
        return byCase;
    // Texts differing just in case land here: "A" (65) goes before "a" (97).
    return QString::compare(a, b, Qt::CaseSensitive);
}

int CompareNoCaseDescending(const QString& a, const QString& b)
{
    return -CompareNoCaseAscending(a, b);
}

void SortStringArray(QStringList& list, bool ascending)
{
    std::stable_sort(list.begin(), list.end(), [ascending](const QString& a, const QString& b) {
        return ascending ? CompareNoCaseAscending(a, b) < 0 : CompareNoCaseDescending(a, b) < 0;
    });
}

QString GetSystemErrorText(long code)
{
    if (code == 0)
        return {};
    char buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in the buffer.
    const char* text = ::strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    // The text is turned into a QString before buffer goes out of scope.
    return QString::fromLocal8Bit(text);
}
