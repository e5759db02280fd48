#pragma once
// Small helpers of the resource compare tests: a fixed clock for the texts that carry the date.
#include "rondavy/core/RcsHelpers.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace rcstest {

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
