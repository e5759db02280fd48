/*
 * Checks pellusk::MatchesFileCriteria against a table of size, attribute and date cases, and
 * NoFileCriteria against criteria with one setting each. Two helpers build the times: LocalStamp
 * gives the bounds as the criteria hold them, WrittenAt gives the times of the entries, so the
 * date cases also cover the step from UTC to local time. The bounds are inclusive, and the rows
 * sit on and just beside them.
 */
#include "pellusk/core/walk/FileCriteria.h"

#include <QtCore/QDateTime>

#include <gtest/gtest.h>

namespace {

using pellusk::CriteriaEntry;
using pellusk::FileCriteria;

// A local wall-clock moment as the dialog stores it (local file time)...
plat::FileTime LocalStamp(int year, int month, int day, int hour, int minute, int second, int ms)
{
    // Qt::UTC keeps the conversion from shifting the clock reading by the zone, so the stamp holds
    // the local digits themselves.
    return plat::dateTimeToFileTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC));
}
// ...and the last-write time (UTC) of a file written at that local moment.
plat::FileTime WrittenAt(int year, int month, int day, int hour, int minute, int second)
{
    // With no time spec, QDateTime takes the reading as local time, and toUTC turns it into the
    // real moment.
    return plat::dateTimeToFileTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toUTC());
}

TEST(FileCriteriaTest, AttributeSizeAndDateCriteria)
{
    FileCriteria range;   // 2 KB .. 1 MB, as "2 KB" and "1 MB" are stored
    range.nSizeMode = 1;
    range.nMinSizeBytes = 2048;
    range.nMaxSizeBytes = 1048576;
    FileCriteria readOnly;
    readOnly.nAttributeMode = 1;
    FileCriteria writable;
    writable.nAttributeMode = 2;
    FileCriteria may;   // 1 May .. 3 May, both whole days
    may.nDateMode = 2;
    may.ftFrom = LocalStamp(2026, 5, 1, 0, 0, 0, 0);
    may.ftTo = LocalStamp(2026, 5, 3, 23, 59, 59, 999);
    // Both copies keep the two dates of may and change only the mode. The row with after under
    // from can therefore only pass if ftTo is ignored, and the row with before under to only if
    // ftFrom is.
    FileCriteria from = may;
    from.nDateMode = 3;
    FileCriteria to = may;
    to.nDateMode = 4;
    const plat::FileTime inside = WrittenAt(2026, 5, 2, 12, 0, 0);
    const plat::FileTime firstMoment = WrittenAt(2026, 5, 1, 0, 0, 0);
    const plat::FileTime lastSecond = WrittenAt(2026, 5, 3, 23, 59, 59);
    const plat::FileTime before = WrittenAt(2026, 4, 30, 23, 59, 59);
    const plat::FileTime after = WrittenAt(2026, 5, 4, 0, 0, 0);

    // criteria is a reference: the FileCriteria{} of the first row lives as long as the array
    // because it is bound in a braced initializer, and the other rows refer to the locals above.
    struct Case {
        const char* why;
        const FileCriteria& criteria;
        CriteriaEntry entry;
        bool expected;
    } cases[] = {
        {"no criteria", FileCriteria{}, {plat::kAttrReadOnly, 0, 5}, true},
        {"below the minimum", range, {0, inside, 2047}, false},
        {"the minimum itself", range, {0, inside, 2048}, true},
        {"the maximum itself", range, {0, inside, 1048576}, true},
        {"above the maximum", range, {0, inside, 1048577}, false},
        {"read-only wanted, read-only file", readOnly, {plat::kAttrReadOnly, 0, 1}, true},
        {"read-only wanted, writable file", readOnly, {0, 0, 1}, false},
        {"writable wanted, read-only file", writable, {plat::kAttrReadOnly, 0, 1}, false},
        {"writable wanted, writable file", writable, {0, 0, 1}, true},
        {"range: inside", may, {0, inside, 1}, true},
        {"range: the first moment of the first day", may, {0, firstMoment, 1}, true},
        {"range: the last second of the last day", may, {0, lastSecond, 1}, true},
        {"range: the day before", may, {0, before, 1}, false},
        {"range: the day after", may, {0, after, 1}, false},
        {"start only: the day after the range", from, {0, after, 1}, true},
        {"start only: the day before", from, {0, before, 1}, false},
        {"end only: the day before the range", to, {0, before, 1}, true},
        {"end only: the day after", to, {0, after, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pellusk::MatchesFileCriteria(c.criteria, c.entry), c.expected) << c.why;
}

TEST(FileCriteriaTest, NoFileCriteriaOnlyWithoutAnyBoundOrMode)
{
    FileCriteria none;
    EXPECT_TRUE(none.NoFileCriteria());
    FileCriteria sized;
    // A maximum alone counts as a criterion, although nSizeMode is left at its default.
    sized.nMaxSizeBytes = 10;
    EXPECT_FALSE(sized.NoFileCriteria());
    FileCriteria dated;
    dated.nDateMode = 1;
    EXPECT_FALSE(dated.NoFileCriteria());
    FileCriteria attributed;
    attributed.nAttributeMode = 2;
    EXPECT_FALSE(attributed.NoFileCriteria());
}

} // namespace
