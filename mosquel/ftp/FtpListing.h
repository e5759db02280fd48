#pragma once
// The reply of LIST in the Unix long form, taken apart: one entry per line, eight fields
// separated by runs of blanks, then the name after the single blank that ends field 8
//   drwxr-xr-x   2 owner group     4096 Jan  5  2009 my docs
//   lrwxrwxrwx   1 owner group        4 Mar 10 13:45 cur -> /x
// and the two date forms of field 8 (a year, or a time of day within the last months).
//
// A name is taken only when it is one path element: "." and ".." are skipped as the listing's
// own entries, and a name holding "/", NUL, CR or LF, a size that is not all digits or a day
// that is no day of a month make the line refused (refusal text given), so that no remote
// text can reach a cache path or a command other than as one name. A line with fewer fields
// ("total 12", another layout) is not an entry and is passed over quietly.
#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstring>
#include <memory>

enum class ListEntryKind { File, Folder, Link };

struct ListEntry {
    ListEntryKind kind = ListEntryKind::File;
    QString permissions;
    QString sizeText; ///< field 5 as listed (decimal digits)
    qint64 size = 0;
    QString month;      ///< field 6
    QString day;        ///< field 7
    QString yearOrTime; ///< field 8
    QString name;       ///< for a link without the " -> target" part
    bool isFolderLike() const { return kind != ListEntryKind::File; }
};

enum class ListLineResult {
    Entry,      ///< entry filled
    NotAnEntry, ///< a summary line or another layout: pass over
    DotEntry,   ///< "." or "..": skip
    Refused,    ///< looks like an entry but its name or fields are unsafe: skip and report
};

/// One line of a LIST reply taken apart as views into its bytes, for the callers that read whole
/// listings: the same rules as ParseListLine, without a copy of any field. The views live as
/// long as the reply's bytes. Separators and the refused characters are ASCII, which the
/// lossless decoding keeps as they are, so the two parsers agree on every line.
struct ListLineBytes {
    ListEntryKind kind = ListEntryKind::File;
    QByteArrayView permissions;
    QByteArrayView sizeText;
    qint64 size = 0;
    QByteArrayView month;
    QByteArrayView day;
    QByteArrayView yearOrTime;
    QByteArrayView name; ///< for a link without the " -> target" part
    bool isFolderLike() const { return kind != ListEntryKind::File; }
};

/// ParseListLine on bytes. refusal (when given) says why a Refused line was refused.
ListLineResult ParseListLineBytes(QByteArrayView line, ListLineBytes* entry, const char** refusal = nullptr);

/// Calls onLine(QByteArrayView) for each line of a LIST reply, split as SplitListingLines
/// splits it (at LF, one CR before it dropped, empty lines skipped), without copies.
template <typename OnLine>
void ForEachListingLine(const QByteArray& listing, OnLine&& onLine)
{
    const char* data = listing.constData();
    const qsizetype size = listing.size();
    qsizetype start = 0;
    while (start < size) {
        const void* found = std::memchr(data + start, '\n', size_t(size - start));
        const qsizetype end = found ? static_cast<const char*>(found) - data : size;
        qsizetype stop = end;
        if (stop > start && data[stop - 1] == '\r')
            --stop;
        if (stop > start)
            onLine(QByteArrayView(data + start, stop - start));
        start = end + 1;
    }
}

/// The date rules of fields 6 to 8 against one reading of the clock, for the many lines of a
/// listing: the same results as FormatListDate and ParseListDate, the fields read once.
class ListDateReader {
public:
    explicit ListDateReader(const QDateTime& now = QDateTime::currentDateTime());
    ~ListDateReader();
    /// False when the fields are not a date. Otherwise time12 gets the twelve digits
    /// MMDDYYYYHHMM (no terminating NUL) and seconds the time value (0 when it cannot be
    /// converted).
    bool read(QByteArrayView month, QByteArrayView day, QByteArrayView yearOrTime, char time12[12], qint64* seconds) const;

private:
    int m_year;      ///< now's local year
    QDate m_horizon; ///< the day after now's local date: an "HH:MM" date after it was last year
    struct DayMemo;
    std::unique_ptr<DayMemo> m_memo; ///< the last day looked up
};

/// The most entries one folder's listing may hold; a listing with more fails.
constexpr qint64 kMaxListingEntries = 200000;
/// The longest line of a listing that is kept (up to the end of its name; a link's target is
/// not kept): longer lines are refused. A name is at most 255 bytes on the file system.
constexpr qsizetype kMaxListingLine = 640;
/// The longest line read at all (a link's target may make a line long); longer ones are refused
/// unread.
constexpr qsizetype kMaxRawListingLine = 8192;

/// Takes a LIST reply as it arrives, chunk by chunk, and keeps only what a listing is read for:
/// the lines that are entries, entries to refuse, or "." and ".." (a link's line without its
/// target), each ended by "\n"; summary lines and lines of other layouts go. Memory stays
/// bounded whatever the server sends: past maxBytes of reply (-1: no limit) or
/// kMaxListingEntries entries the collector refuses more (add() false, limitError() says which),
/// and a line longer than kMaxRawListingLine, or kept longer than kMaxListingLine, is not kept
/// (counted in longLines(); the name of each such line that is an entry is in longNames()).
class ListingCollector {
public:
    explicit ListingCollector(qint64 maxBytes);
    /// Takes the next chunk; false once a limit is passed (the reply is to be stopped).
    bool add(const char* data, size_t size);
    /// Takes the last line when the reply does not end with a line end.
    void finish();
    /// The kept lines.
    const QByteArray& kept() const { return m_kept; }
    QByteArray takeKept() { return std::move(m_kept); }
    /// Empty while within the limits; else the reason the listing fails.
    QString limitError() const { return m_limitError; }
    qint64 longLines() const { return m_longLines; }
    /// A refused long line's entry name; cut: the line was longer than kMaxRawListingLine and
    /// the name is its beginning only.
    struct LongName {
        QByteArray name;
        bool cut = false;
    };
    const QList<LongName>& longNames() const { return m_longNames; }
    qint64 entries() const { return m_entries; }

private:
    void takeLine(QByteArrayView line);

    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    qint64 m_entries = 0;
    qint64 m_longLines = 0;
    QList<LongName> m_longNames;
    /// The entry name of a line too long to keep (head: its beginning, cut when that is not all).
    void noteLongLine(QByteArrayView head, bool cut);
    QByteArray m_partial;      ///< the start of a line whose end has not come yet
    bool m_skipping = false;   ///< inside a line too long to keep, until its end
    QByteArray m_kept;
    QString m_limitError;
};

/// Splits a LIST reply into its lines: at LF, one CR before it dropped, empty lines skipped.
/// Bytes are decoded losslessly (platform/PathEncoding.h), so names keep their bytes. A CR
/// left inside a line stays there (and refuses the name that holds it).
QStringList SplitListingLines(const QByteArray& listing);

/// Takes one line apart. refusal (when given) says why a Refused line was refused.
ListLineResult ParseListLine(const QString& line, ListEntry* entry, QString* refusal = nullptr);

/// True when name is one path element: not empty, not "." or "..", no "/", NUL, CR or LF.
bool IsSafeRemoteName(const QString& name);
/// True when path is a remote path whose every element is safe (empty elements of "//" are
/// allowed, as the server ignores them).
bool IsSafeRemotePath(const QString& path);

/// The month number 1 to 12 of field 6 ("Jan".."Dec" in any case, or "1".."12"); 0 otherwise.
int ListMonthNumber(const QString& month);

/// The year a "HH:MM" date stands for: now's local year, or the year before when that date
/// would lie more than a day after now (a listing shows times for dates of the last months).
int ListYearOfTimeForm(int month, int day, const QDateTime& now);

/// The twelve-digit time text MMDDYYYYHHMM of fields 6 to 8; empty when the fields are not a
/// date. now gives the year of the "HH:MM" form.
QString FormatListDate(const QString& month, const QString& day, const QString& yearOrTime,
                       const QDateTime& now = QDateTime::currentDateTime());

/// The time of fields 6 to 8 in seconds since 1970, read as local standard time (no daylight
/// saving), the same moment for the same fields wherever it is computed; 0 for fields that are
/// not a date.
qint64 ParseListDate(const QString& month, const QString& day, const QString& yearOrTime,
                     const QDateTime& now = QDateTime::currentDateTime());

/// The sum of the sizes of the listing's files (lines whose permissions begin neither "d" nor
/// "l"); lines that are not entries count nothing.
qint64 GetListingTotalSize(const QByteArray& listing);
