/*
 * Decides whether one folder entry passes a search's criteria. The date is tested last, so the
 * local time is worked out only for entries that passed the rest.
 */
#include "pellusk/core/walk/FileCriteria.h"

#include <QtCore/QDateTime>

namespace pellusk {

plat::FileTime ToLocalFileTime(plat::FileTime utc)
{
    const QDateTime when = plat::fileTimeToDateTime(utc);
    if (!when.isValid())
        return utc;
    // Seconds become 100-ns ticks: at UTC+2 the offset is 7200 s, or 72,000,000,000 ticks. The
    // cast comes before the multiplication, as that product would overflow an int.
    return utc + static_cast<plat::FileTime>(when.toLocalTime().offsetFromUtc()) * 10000000;
}

bool MatchesFileCriteria(const FileCriteria& criteria, const CriteriaEntry& entry)
{
    const bool readOnly = (entry.attributes & plat::kAttrReadOnly) != 0;
    if ((criteria.nAttributeMode == 1 && !readOnly) || (criteria.nAttributeMode == 2 && readOnly))
        return false;
    if (criteria.nMinSizeBytes != -1 && entry.size < criteria.nMinSizeBytes)
        return false;
    if (criteria.nMaxSizeBytes != -1 && entry.size > criteria.nMaxSizeBytes)
        return false;
    if (criteria.nDateMode == 0)
        return true;
    const plat::FileTime local = ToLocalFileTime(entry.modified);
    switch (criteria.nDateMode) {
    case 1:
    case 3: return local >= criteria.ftFrom;
    case 4: return local <= criteria.ftTo;
    case 2: return local >= criteria.ftFrom && local <= criteria.ftTo;
    default: return true;
    }
}

} // namespace pellusk
