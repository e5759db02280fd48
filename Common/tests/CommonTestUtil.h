#pragma once
// Small helpers shared by the common library's tests.
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QStringList>

#include <ctime>

namespace commontest {

/// Seconds since 1970 of a local date and time, as the program log's clock gives them.
inline std::time_t localTime(int year, int month, int day, int hour, int minute, int second)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

/// Every entry below root (dot-entries too, links not followed) as a sorted relative path.
inline QStringList entriesBelow(const QString& root)
{
    QStringList all;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        all << base.relativeFilePath(it.next());
    all.sort();
    return all;
}

} // namespace commontest
