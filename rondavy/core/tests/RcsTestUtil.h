#pragma once
// Small helpers of the resource compare tests: files written and read as bytes, a fixed clock
// for the texts that carry the date.
#include "rondavy/core/RcsHelpers.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace rcstest {

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

/// Lines given with LF, written with CR LF.
inline QByteArray CrLf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

/// The clock of the date texts fixed for the test's lifetime (Tuesday 15 December 2026,
/// 2:30:05 PM).
class FixedClock {
public:
    FixedClock() { SetDateTimeForTests(QDateTime(QDate(2026, 12, 15), QTime(14, 30, 5))); }
    ~FixedClock() { SetDateTimeForTests(QDateTime()); }
    static constexpr const char* kText = "Tue Dec 15, 2026 02:30:05 PM";
};

} // namespace rcstest
