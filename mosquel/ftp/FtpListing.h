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
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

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
