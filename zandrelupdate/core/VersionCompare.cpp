/*
 * Compares version texts field by field as numbers, so "1.10" is above "1.9". The result also
 * tells which field decided.
 */
#include "zandrelupdate/core/VersionCompare.h"

#include <QtCore/QStringList>
#include <QtCore/QRegularExpression>

namespace {

QStringList Fields(const QString& version)
{
    static const QRegularExpression separators(QStringLiteral("[.,]+"));
    // A run of separators counts as one: "1..2,3" gives 1, 2 and 3.
    return version.split(separators, Qt::SkipEmptyParts);
}

// The leading digits as a number; a field of more digits than fit stays at the largest value.
quint64 FieldNumber(const QString& field)
{
    quint64 value = 0;
    for (QChar c : field) {
        // "12b3" reads as 12 and "b3" as 0.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        const quint64 digit = quint64(c.unicode() - '0');
        // Tested before multiplying, since the product could already have wrapped around.
        if (value > (~quint64(0) - digit) / 10)
            return ~quint64(0);
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

namespace zandrelupdate {

int CompareVersionStrings(const QString& first, const QString& second)
{
    const QStringList a = Fields(first);
    const QStringList b = Fields(second);
    const qsizetype count = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < count; ++i) {
        // Missing fields count as 0, so "1.2" equals "1.2.0".
        const quint64 x = i < a.size() ? FieldNumber(a[i]) : 0;
        const quint64 y = i < b.size() ? FieldNumber(b[i]) : 0;
        if (x == y)
            continue;
        if (x < y)
            return -1;
        // "2.0" against "1.9" gives 3, "1.3" against "1.2" gives 2, and "1.2.4" against "1.2.3"
        // gives 1.
        return i == 0 ? 3 : i == 1 ? 2 : 1;
    }
    return 0;
}

} // namespace zandrelupdate
