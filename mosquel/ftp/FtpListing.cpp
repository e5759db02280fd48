#include "mosquel/ftp/FtpListing.h"

#include "platform/PathEncoding.h"

#include <QtCore/QHash>

#include <ctime>

namespace {

bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

/// Parses "H:MM" or "HH:MM"; false for anything else.
bool parseTimeOfDay(const QString& text, int* hour, int* minute)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 1 || colon > 2 || text.size() - colon - 1 != 2)
        return false;
    const QString h = text.left(colon);
    const QString m = text.mid(colon + 1);
    if (!allDigits(h) || !allDigits(m))
        return false;
    *hour = h.toInt();
    *minute = m.toInt();
    return *hour <= 23 && *minute <= 59;
}

struct ListDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

bool readListDate(const QString& month, const QString& day, const QString& yearOrTime, const QDateTime& now,
                  ListDate* date)
{
    date->month = ListMonthNumber(month);
    if (date->month == 0 || !allDigits(day) || day.size() > 2)
        return false;
    date->day = day.toInt();
    if (date->day < 1 || date->day > 31)
        return false;
    if (yearOrTime.contains(u':')) {
        if (!parseTimeOfDay(yearOrTime, &date->hour, &date->minute))
            return false;
        date->year = ListYearOfTimeForm(date->month, date->day, now);
        return true;
    }
    if (!allDigits(yearOrTime) || yearOrTime.size() != 4)
        return false;
    date->year = yearOrTime.toInt();
    return date->year >= 1900;
}

} // namespace

QStringList SplitListingLines(const QByteArray& listing)
{
    QStringList lines;
    for (QByteArray line : listing.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines << plat::decodePath(line);
    }
    return lines;
}

bool IsSafeRemoteName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\0' || c == u'\r' || c == u'\n')
            return false;
    }
    return true;
}

bool IsSafeRemotePath(const QString& path)
{
    if (path.contains(u'\0') || path.contains(u'\r') || path.contains(u'\n'))
        return false;
    for (const QString& element : path.split(u'/', Qt::SkipEmptyParts)) {
        if (!IsSafeRemoteName(element))
            return false;
    }
    return true;
}

ListLineResult ParseListLine(const QString& line, ListEntry* entry, QString* refusal)
{
    // Eight fields, each ended by a run of blanks; the name is what follows the single blank
    // after field 8, so a name may begin or end with blanks of its own.
    QString fields[8];
    qsizetype pos = 0;
    const qsizetype n = line.size();
    for (int f = 0; f < 8; ++f) {
        while (pos < n && line[pos] == u' ')
            ++pos;
        const qsizetype start = pos;
        while (pos < n && line[pos] != u' ')
            ++pos;
        if (pos == start || pos >= n)
            return ListLineResult::NotAnEntry;
        fields[f] = line.mid(start, pos - start);
    }
    QString name = line.mid(pos + 1); // after the single blank that ends field 8
    if (name.isEmpty() || !allDigits(fields[4]) || ListMonthNumber(fields[5]) == 0)
        return ListLineResult::NotAnEntry;

    ListEntry parsed;
    parsed.permissions = fields[0];
    parsed.sizeText = fields[4];
    parsed.month = fields[5];
    parsed.day = fields[6];
    parsed.yearOrTime = fields[7];
    const QChar type = fields[0].at(0);
    parsed.kind = type == u'd' ? ListEntryKind::Folder : type == u'l' ? ListEntryKind::Link : ListEntryKind::File;
    if (parsed.kind == ListEntryKind::Link) {
        const qsizetype arrow = name.indexOf(QStringLiteral(" ->"));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    parsed.name = name;
    if (name == u"." || name == u"..") {
        if (entry)
            *entry = parsed;
        return ListLineResult::DotEntry;
    }

    bool sizeOk = false;
    parsed.size = fields[4].toLongLong(&sizeOk);
    QString why;
    if (!IsSafeRemoteName(name))
        why = QStringLiteral("the name is not a single path element");
    else if (!sizeOk)
        why = QStringLiteral("the size is out of range");
    else if (!allDigits(fields[6]) || fields[6].size() > 2 || fields[6].toInt() < 1 || fields[6].toInt() > 31)
        why = QStringLiteral("the day is not a day of a month");
    if (!why.isEmpty()) {
        if (refusal)
            *refusal = why;
        if (entry)
            *entry = parsed;
        return ListLineResult::Refused;
    }
    if (entry)
        *entry = parsed;
    return ListLineResult::Entry;
}

int ListMonthNumber(const QString& month)
{
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    if (allDigits(month)) {
        const int number = month.size() <= 2 ? month.toInt() : 0;
        return number >= 1 && number <= 12 ? number : 0;
    }
    const QString lower = month.toLower();
    for (int i = 0; i < 12; ++i) {
        if (lower == QLatin1String(names[i]))
            return i + 1;
    }
    return 0;
}

int ListYearOfTimeForm(int month, int day, const QDateTime& now)
{
    const QDateTime local = now.toLocalTime();
    const int year = local.date().year();
    const QDate candidate(year, month, qMin(day, QDate(year, month, 1).daysInMonth()));
    return candidate > local.date().addDays(1) ? year - 1 : year;
}

QString FormatListDate(const QString& month, const QString& day, const QString& yearOrTime, const QDateTime& now)
{
    ListDate date;
    if (!readListDate(month, day, yearOrTime, now, &date))
        return QString();
    return QString::asprintf("%02d%02d%04d%02d%02d", date.month, date.day, date.year, date.hour, date.minute);
}

qint64 ParseListDate(const QString& month, const QString& day, const QString& yearOrTime, const QDateTime& now)
{
    ListDate date;
    if (!readListDate(month, day, yearOrTime, now, &date))
        return 0;
    // The standard time of one day has one offset, so the day's midnight is worked out once
    // and the time of day added: a listing of thousands of files from a few days costs a few
    // conversions (each of which looks at the system's time zone file again).
    thread_local QHash<int, qint64> midnights;
    const int dayKey = date.year * 10000 + date.month * 100 + date.day;
    auto found = midnights.constFind(dayKey);
    if (found == midnights.constEnd()) {
        std::tm broken{};
        broken.tm_year = date.year - 1900;
        broken.tm_mon = date.month - 1;
        broken.tm_mday = date.day;
        broken.tm_isdst = 0;
        const std::time_t value = std::mktime(&broken);
        if (midnights.size() > 4096)
            midnights.clear();
        found = midnights.insert(dayKey, value == std::time_t(-1) ? -1 : qint64(value));
    }
    return *found < 0 ? 0 : *found + date.hour * 3600 + date.minute * 60;
}

qint64 GetListingTotalSize(const QByteArray& listing)
{
    qint64 total = 0;
    for (const QString& line : SplitListingLines(listing)) {
        ListEntry entry;
        if (ParseListLine(line, &entry) == ListLineResult::Entry && entry.kind == ListEntryKind::File)
            total += entry.size;
    }
    return total;
}
