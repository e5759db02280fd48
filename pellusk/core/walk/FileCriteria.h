#pragma once
// The file criteria of a search: modification date, size and the read-only attribute, as the
// File Criteria dialog writes them and the search job tests each file against them.
//
// Dates are compared in local time, as the dialog stores them: ftFrom is the start day at
// 00:00:00.000, ftTo the end day at 23:59:59.999, both local file times (100-ns ticks since
// 1601). A file's last-write time (UTC) is turned into local file time for the test.
#include "platform/FileInfo.h"

#include <QtCore/QString>

namespace pellusk {

struct FileCriteria {
    int nDateMode = 0;            ///< 0 any date, 1 today, 2 range, 3 start date only, 4 end date only
    plat::FileTime ftFrom = 0;    ///< local file time, inclusive
    plat::FileTime ftTo = 0;      ///< local file time, inclusive
    qint64 nMinSizeBytes = -1;    ///< -1: no lower bound
    qint64 nMaxSizeBytes = -1;    ///< -1: no upper bound
    int nSizeMode = 0;            ///< 0 any size, 1 size range
    int nAttributeMode = 0;       ///< 0 any file, 1 read-only only, 2 not read-only only

    /// bNoFileCriteria of the job: date mode 0, attribute mode 0 and both size bounds -1.
    bool NoFileCriteria() const { return nDateMode == 0 && nAttributeMode == 0 && nMinSizeBytes == -1 && nMaxSizeBytes == -1; }
    /// Folders are listed by a name search only while size, date and attribute modes are all 0.
    bool AllModesAny() const { return nSizeMode == 0 && nDateMode == 0 && nAttributeMode == 0; }
};

/// The facts of one folder entry the criteria look at.
struct CriteriaEntry {
    quint32 attributes = 0;        ///< plat::kAttrReadOnly and the rest (platform/FileInfo.h)
    plat::FileTime modified = 0;   ///< last-write time, UTC
    qint64 size = 0;
};

/// The local file time of a UTC file time (the offset of the local zone at that moment).
plat::FileTime ToLocalFileTime(plat::FileTime utc);

/// True when the entry passes the attribute, size and date criteria.
bool MatchesFileCriteria(const FileCriteria& criteria, const CriteriaEntry& entry);

} // namespace pellusk
