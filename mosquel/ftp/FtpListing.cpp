#include "mosquel/ftp/FtpListing.h"

#include "platform/PathEncoding.h"

#include <QtCore/QHash>

#include <cstring>
#include <ctime>
#include <limits>

namespace {

// The rules below are written once for both forms of a line: the decoded text (QStringView)
// and the reply's own bytes (QByteArrayView).
inline char16_t unitOf(QChar c)
{
    return c.unicode();
}
inline char16_t unitOf(char c)
{
    return char16_t(uchar(c));
}

template <typename View>
bool allDigits(View text)
{
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = unitOf(text[i]);
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

/// The value of a text of digits that fits an int (at most four digits here).
template <typename View>
int smallNumber(View digits)
{
    int value = 0;
    for (qsizetype i = 0; i < digits.size(); ++i)
        value = value * 10 + (unitOf(digits[i]) - u'0');
    return value;
}

/// The value of a text of digits; false when it does not fit 64 bits.
template <typename View>
bool bigNumber(View digits, qint64* value)
{
    qint64 result = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int digit = unitOf(digits[i]) - u'0';
        if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

template <typename View>
int monthNumber(View month)
{
    if (allDigits(month)) {
        const int number = month.size() <= 2 ? smallNumber(month) : 0;
        return number >= 1 && number <= 12 ? number : 0;
    }
    // Any letter case. No letter outside ASCII lowers to one of the month names' letters.
    if (month.size() != 3)
        return 0;
    char lower[3];
    for (int i = 0; i < 3; ++i) {
        const char16_t c = unitOf(month[i]);
        if (c >= 0x80)
            return 0;
        lower[i] = char(c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c);
    }
    static const char names[] = "janfebmaraprmayjunjulaugsepoctnovdec";
    for (int i = 0; i < 12; ++i) {
        if (std::memcmp(lower, names + 3 * i, 3) == 0)
            return i + 1;
    }
    return 0;
}

template <typename View>
qsizetype indexOfUnit(View text, char16_t unit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (unitOf(text[i]) == unit)
            return i;
    }
    return -1;
}

/// Parses "H:MM" or "HH:MM"; false for anything else.
template <typename View>
bool parseTimeOfDay(View text, int* hour, int* minute)
{
    const qsizetype colon = indexOfUnit(text, u':');
    if (colon < 1 || colon > 2 || text.size() - colon - 1 != 2)
        return false;
    const View h = text.first(colon);
    const View m = text.sliced(colon + 1);
    if (!allDigits(h) || !allDigits(m))
        return false;
    *hour = smallNumber(h);
    *minute = smallNumber(m);
    return *hour <= 23 && *minute <= 59;
}

template <typename View>
bool validDay(View day)
{
    if (!allDigits(day) || day.size() > 2)
        return false;
    const int value = smallNumber(day);
    return value >= 1 && value <= 31;
}

struct ListDate {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};

int yearOfTimeForm(int month, int day, int year, const QDate& horizon)
{
    const QDate candidate(year, month, qMin(day, QDate(year, month, 1).daysInMonth()));
    return candidate > horizon ? year - 1 : year;
}

/// The last day a reader looked up: its time-form year and its midnight (lines of one listing
/// mostly share a few days).
struct DayMemo {
    int timeFormKey = -1;
    int timeFormYear = 0;
    int dayKey = -1;
    qint64 midnight = 0;
};

template <typename View>
bool readListDate(View month, View day, View yearOrTime, int nowYear, const QDate& horizon, ListDate* date,
                  DayMemo* memo = nullptr)
{
    date->month = monthNumber(month);
    if (date->month == 0 || !validDay(day))
        return false;
    date->day = smallNumber(day);
    if (indexOfUnit(yearOrTime, u':') >= 0) {
        if (!parseTimeOfDay(yearOrTime, &date->hour, &date->minute))
            return false;
        const int key = date->month * 100 + date->day;
        if (memo && memo->timeFormKey == key) {
            date->year = memo->timeFormYear;
        } else {
            date->year = yearOfTimeForm(date->month, date->day, nowYear, horizon);
            if (memo) {
                memo->timeFormKey = key;
                memo->timeFormYear = date->year;
            }
        }
        return date->year >= 0 && date->year <= 9999;
    }
    if (!allDigits(yearOrTime) || yearOrTime.size() != 4)
        return false;
    date->year = smallNumber(yearOrTime);
    return date->year >= 1900;
}

void writeTime12(const ListDate& date, char* out)
{
    const auto two = [&](int value, int at) {
        out[at] = char('0' + value / 10 % 10);
        out[at + 1] = char('0' + value % 10);
    };
    two(date.month, 0);
    two(date.day, 2);
    two(date.year / 100, 4);
    two(date.year % 100, 6);
    two(date.hour, 8);
    two(date.minute, 10);
}

/// The time value of a date read as local standard time; 0 when it cannot be converted.
qint64 secondsOf(const ListDate& date, DayMemo* memo = nullptr)
{
    const int memoKey = date.year * 10000 + date.month * 100 + date.day;
    if (memo && memo->dayKey == memoKey)
        return memo->midnight < 0 ? 0 : memo->midnight + date.hour * 3600 + date.minute * 60;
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
    if (memo) {
        memo->dayKey = dayKey;
        memo->midnight = *found;
    }
    return *found < 0 ? 0 : *found + date.hour * 3600 + date.minute * 60;
}

template <typename View>
bool isSafeName(View name)
{
    const qsizetype n = name.size();
    if (n == 0 || (n == 1 && unitOf(name[0]) == u'.') || (n == 2 && unitOf(name[0]) == u'.' && unitOf(name[1]) == u'.'))
        return false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = unitOf(name[i]);
        if (c == u'/' || c == u'\0' || c == u'\r' || c == u'\n')
            return false;
    }
    return true;
}

template <typename View>
bool isDotName(View name)
{
    return (name.size() == 1 && unitOf(name[0]) == u'.')
        || (name.size() == 2 && unitOf(name[0]) == u'.' && unitOf(name[1]) == u'.');
}

/// A line's fields as views, whatever its form.
template <typename View>
struct LineFields {
    ListEntryKind kind = ListEntryKind::File;
    View fields[8];
    View name;
    qint64 size = 0;
};

template <typename View>
ListLineResult parseLine(View line, LineFields<View>* out, const char** refusal)
{
    // Eight fields, each ended by a run of blanks; the name is what follows the single blank
    // after field 8, so a name may begin or end with blanks of its own.
    qsizetype pos = 0;
    const qsizetype n = line.size();
    for (int f = 0; f < 8; ++f) {
        while (pos < n && unitOf(line[pos]) == u' ')
            ++pos;
        const qsizetype start = pos;
        while (pos < n && unitOf(line[pos]) != u' ')
            ++pos;
        if (pos == start || pos >= n)
            return ListLineResult::NotAnEntry;
        out->fields[f] = line.sliced(start, pos - start);
    }
    View name = line.sliced(pos + 1); // after the single blank that ends field 8
    if (name.isEmpty() || !allDigits(out->fields[4]) || monthNumber(out->fields[5]) == 0)
        return ListLineResult::NotAnEntry;

    const char16_t type = unitOf(out->fields[0][0]);
    out->kind = type == u'd' ? ListEntryKind::Folder : type == u'l' ? ListEntryKind::Link : ListEntryKind::File;
    if (out->kind == ListEntryKind::Link) {
        for (qsizetype i = 0; i + 3 <= name.size(); ++i) {
            if (unitOf(name[i]) == u' ' && unitOf(name[i + 1]) == u'-' && unitOf(name[i + 2]) == u'>') {
                name = name.first(i);
                break;
            }
        }
    }
    out->name = name;
    if (isDotName(name))
        return ListLineResult::DotEntry;

    const bool sizeOk = bigNumber(out->fields[4], &out->size);
    const char* why = nullptr;
    if (!isSafeName(name))
        why = "the name is not a single path element";
    else if (!sizeOk)
        why = "the size is out of range";
    else if (!validDay(out->fields[6]))
        why = "the day is not a day of a month";
    if (why) {
        if (refusal)
            *refusal = why;
        return ListLineResult::Refused;
    }
    return ListLineResult::Entry;
}

} // namespace

QStringList SplitListingLines(const QByteArray& listing)
{
    QStringList lines;
    ForEachListingLine(listing, [&](QByteArrayView line) { lines << plat::decodePath(line.toByteArray()); });
    return lines;
}

bool IsSafeRemoteName(const QString& name)
{
    return isSafeName(QStringView(name));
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
    LineFields<QStringView> fields;
    const char* why = nullptr;
    const ListLineResult result = parseLine(QStringView(line), &fields, &why);
    if (result == ListLineResult::NotAnEntry)
        return result;
    if (refusal && why)
        *refusal = QString::fromLatin1(why);
    if (entry) {
        ListEntry parsed;
        parsed.kind = fields.kind;
        parsed.permissions = fields.fields[0].toString();
        parsed.sizeText = fields.fields[4].toString();
        parsed.size = fields.size;
        parsed.month = fields.fields[5].toString();
        parsed.day = fields.fields[6].toString();
        parsed.yearOrTime = fields.fields[7].toString();
        parsed.name = fields.name.toString();
        *entry = std::move(parsed);
    }
    return result;
}

ListLineResult ParseListLineBytes(QByteArrayView line, ListLineBytes* entry, const char** refusal)
{
    LineFields<QByteArrayView> fields;
    const ListLineResult result = parseLine(line, &fields, refusal);
    if (result != ListLineResult::NotAnEntry && entry) {
        entry->kind = fields.kind;
        entry->permissions = fields.fields[0];
        entry->sizeText = fields.fields[4];
        entry->size = fields.size;
        entry->month = fields.fields[5];
        entry->day = fields.fields[6];
        entry->yearOrTime = fields.fields[7];
        entry->name = fields.name;
    }
    return result;
}

int ListMonthNumber(const QString& month)
{
    return monthNumber(QStringView(month));
}

int ListYearOfTimeForm(int month, int day, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    return yearOfTimeForm(month, day, today.year(), today.addDays(1));
}

struct ListDateReader::DayMemo : ::DayMemo {};

ListDateReader::~ListDateReader() = default;

ListDateReader::ListDateReader(const QDateTime& now)
    : m_memo(std::make_unique<DayMemo>())
{
    const QDate today = now.toLocalTime().date();
    m_year = today.year();
    m_horizon = today.addDays(1);
}

bool ListDateReader::read(QByteArrayView month, QByteArrayView day, QByteArrayView yearOrTime, char time12[12],
                          qint64* seconds) const
{
    ListDate date;
    if (!readListDate(month, day, yearOrTime, m_year, m_horizon, &date, m_memo.get()))
        return false;
    writeTime12(date, time12);
    *seconds = secondsOf(date, m_memo.get());
    return true;
}

QString FormatListDate(const QString& month, const QString& day, const QString& yearOrTime, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    ListDate date;
    if (!readListDate(QStringView(month), QStringView(day), QStringView(yearOrTime), today.year(), today.addDays(1), &date))
        return QString();
    char text[12];
    writeTime12(date, text);
    return QString::fromLatin1(text, 12);
}

qint64 ParseListDate(const QString& month, const QString& day, const QString& yearOrTime, const QDateTime& now)
{
    const QDate today = now.toLocalTime().date();
    ListDate date;
    if (!readListDate(QStringView(month), QStringView(day), QStringView(yearOrTime), today.year(), today.addDays(1), &date))
        return 0;
    return secondsOf(date);
}

qint64 GetListingTotalSize(const QByteArray& listing)
{
    qint64 total = 0;
    ForEachListingLine(listing, [&](QByteArrayView line) {
        ListLineBytes entry;
        if (ParseListLineBytes(line, &entry) == ListLineResult::Entry && entry.kind == ListEntryKind::File)
            total += entry.size;
    });
    return total;
}

ListingCollector::ListingCollector(qint64 maxBytes)
    : m_maxBytes(maxBytes)
{
}

bool ListingCollector::add(const char* data, size_t size)
{
    if (!m_limitError.isEmpty())
        return false;
    m_bytes += qint64(size);
    if (m_maxBytes >= 0 && m_bytes > m_maxBytes) {
        m_limitError = QStringLiteral("the listing is longer than %1 bytes").arg(m_maxBytes);
        return false;
    }
    const char* const end = data + size;
    while (data < end) {
        const char* newline = static_cast<const char*>(std::memchr(data, '\n', size_t(end - data)));
        const char* lineEnd = newline ? newline : end;
        if (m_skipping) {
            if (newline)
                m_skipping = false;
        } else if (m_partial.size() + (lineEnd - data) > kMaxRawListingLine) {
            // A line this long is no line of a listing worth keeping; its rest is not gathered,
            // but the beginning of its name is kept to tell the user which entry it was.
            ++m_longLines;
            m_partial.append(data, kMaxRawListingLine - m_partial.size());
            noteLongLine(m_partial, true);
            m_partial.clear();
            m_skipping = newline == nullptr;
        } else if (newline) {
            if (m_partial.isEmpty()) {
                takeLine(QByteArrayView(data, lineEnd - data));
            } else {
                m_partial.append(data, lineEnd - data);
                takeLine(m_partial);
                m_partial.clear();
            }
        } else {
            m_partial.append(data, lineEnd - data);
        }
        data = newline ? newline + 1 : end;
        if (!m_limitError.isEmpty())
            return false;
    }
    return true;
}

void ListingCollector::noteLongLine(QByteArrayView head, bool cut)
{
    if (head.endsWith('\r'))
        head.chop(1);
    ListLineBytes entry;
    const ListLineResult result = ParseListLineBytes(head, &entry);
    if (result == ListLineResult::Entry || result == ListLineResult::Refused)
        m_longNames.append({entry.name.toByteArray(), cut});
}

void ListingCollector::finish()
{
    if (!m_skipping && !m_partial.isEmpty() && m_limitError.isEmpty())
        takeLine(m_partial);
    m_partial.clear();
    m_skipping = false;
}

void ListingCollector::takeLine(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    ListLineBytes entry;
    const ListLineResult result = ParseListLineBytes(line, &entry);
    if (result == ListLineResult::NotAnEntry)
        return;
    // Up to the end of the name: a link's " -> target" is read by no one. A refused line is kept
    // whole, so that it reads back as refused (its name may not be where an entry's would be).
    const qsizetype keep =
        result == ListLineResult::Refused ? line.size() : entry.name.data() - line.data() + entry.name.size();
    if (keep > kMaxListingLine) {
        ++m_longLines;
        if (result == ListLineResult::Entry || result == ListLineResult::Refused)
            m_longNames.append({entry.name.toByteArray(), false});
        return;
    }
    if (result != ListLineResult::DotEntry && ++m_entries > kMaxListingEntries) {
        m_limitError = QStringLiteral("the listing holds more than %1 entries").arg(kMaxListingEntries);
        return;
    }
    m_kept.append(line.first(keep).data(), keep);
    // A CR that ends the line is part of it: the reader of the kept lines drops one before "\n".
    m_kept.append(line.endsWith('\r') && keep == line.size() ? "\r\n" : "\n");
}
