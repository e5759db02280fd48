#pragma once
// The difference runs of two byte strings, position by position as the rule says: a position
// below the larger length differs when it lies beyond either end or holds two different bytes.
#include "brisnal/core/HexCompare.h"

#include <QtCore/QByteArray>

#include <algorithm>
#include <vector>

namespace brisnal {

inline std::vector<DiffRun> RunsByRule(const QByteArray& left, const QByteArray& right)
{
    std::vector<DiffRun> runs;
    const qsizetype larger = std::max(left.size(), right.size());
    for (qsizetype p = 0; p < larger; ++p) {
        const bool differs = p >= left.size() || p >= right.size() || left[p] != right[p];
        if (!differs)
            continue;
        if (!runs.empty() && runs.back().end == p - 1)
            runs.back().end = p;
        else
            runs.push_back({p, p});
    }
    return runs;
}

} // namespace brisnal
