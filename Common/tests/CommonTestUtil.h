#pragma once
// Small helpers shared by the common library's tests.
#include "Common/log/LogVariants.h"
#include "Common/log/ProgramLog.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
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

using testsupport::readFile;

/// Gives the program log the state of a fresh process: no file and no stamp, logging and
/// detailed logging off, stamps on, no size limit, the system's clock.
inline void resetLogState()
{
    SetProgramLogClock({});
    g_szLogFile.clear();
    g_szLogStamp.clear();
    g_bLogEnabled = false;
    g_bLogTimestamp = true;
    g_bFullLog = false;
    g_nLogMaxSize = 0;
}

/// Removes the files of the log folder whose names begin with prefix, so that one test's logs
/// never reach another through the shared folder.
inline void removeLogsOfPrefix(const QString& prefix)
{
    const QString folder = GetLogFolder();
    for (const QString& name : QDir(folder).entryList({prefix + u'*'}, QDir::Files))
        QFile::remove(folder + u'/' + name);
}

/// Switches the program log on into file while it lives, with time stamps on or off, and gives
/// the log back its file, switch and stamp setting afterwards.
class ScopedLog {
public:
    explicit ScopedLog(const QString& file, bool timestamps = true)
        : m_file(file), m_oldFile(g_szLogFile), m_oldEnabled(g_bLogEnabled), m_oldTimestamp(g_bLogTimestamp)
    {
        g_szLogFile = file;
        g_bLogEnabled = true;
        g_bLogTimestamp = timestamps;
    }
    ~ScopedLog()
    {
        g_szLogFile = m_oldFile;
        g_bLogEnabled = m_oldEnabled;
        g_bLogTimestamp = m_oldTimestamp;
    }
    ScopedLog(const ScopedLog&) = delete;
    ScopedLog& operator=(const ScopedLog&) = delete;

    const QString& file() const { return m_file; }
    QByteArray bytes() const { return readFile(m_file); }
    QString text() const { return QString::fromUtf8(bytes()); }

private:
    QString m_file;
    QString m_oldFile;
    bool m_oldEnabled;
    bool m_oldTimestamp;
};

} // namespace commontest
