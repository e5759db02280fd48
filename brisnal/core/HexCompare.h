#pragma once
// The byte-for-byte compare of two sides: byte n of the left against byte n of the right, no
// alignment. A position p (0 <= p < the larger length) differs when it lies beyond the end of
// either side or when the two bytes differ; a difference run is a maximal stretch of differing
// positions. Runs are found a block at a time (memcmp over contiguous spans), so counting them
// over two large mapped files runs at the speed of the memory.
#include "brisnal/core/PieceBuffer.h"

#include <QtCore/QtGlobal>

#include <optional>

namespace brisnal {

/// A run of differing positions, first and last offset both included.
struct DiffRun {
    qint64 start = -1;
    qint64 end = -1;
    bool operator==(const DiffRun&) const = default;
};

/// What the view keeps of a compare: the first run, the last run and their count. With one run
/// the last run is the first; with none both are {-1, -1} and count is 0.
struct DiffSummary {
    DiffRun first;
    DiffRun last;
    qint64 count = 0;
    bool operator==(const DiffSummary&) const = default;
};

/// The summary of the runs between left and right.
DiffSummary CompareBuffers(const PieceBuffer& left, const PieceBuffer& right);

/// The first differing position at or after from (below the larger length), or -1.
qint64 NextDifference(const PieceBuffer& left, const PieceBuffer& right, qint64 from);
/// The first equal position at or after from, or the larger length when none.
qint64 NextEqual(const PieceBuffer& left, const PieceBuffer& right, qint64 from);
/// The last differing position at or before from, or -1.
qint64 PrevDifference(const PieceBuffer& left, const PieceBuffer& right, qint64 from);
/// The last equal position at or before from (beyond the shorter side nothing is equal), or -1.
qint64 PrevEqual(const PieceBuffer& left, const PieceBuffer& right, qint64 from);

/// Next Diff from the selection low..high: the scan starts at high, or one past it when the
/// anchor is at the high end, and gives the next run. No run when no differing position
/// follows (the selection then stays as it is).
std::optional<DiffRun> NextDiffRun(const PieceBuffer& left, const PieceBuffer& right, qint64 low, qint64 high,
                                   bool anchorAtHigh);
/// Prev Diff from the selection low..high: the scan starts at low, or one before it when the
/// caret is at the low end, and goes backwards to the previous run. No run when no differing
/// position lies before.
std::optional<DiffRun> PrevDiffRun(const PieceBuffer& left, const PieceBuffer& right, qint64 low, qint64 high,
                                   bool caretAtLow);

} // namespace brisnal
