#pragma once
// Second stage of a line compare: turns the class numbers of both files into a change script,
// the runs of lines only in the left file (deleted) and only in the right file (inserted),
// such that all other lines pair up in order. A discard pass sets aside lines without a
// partner, a shortest-edit-script search (forward and backward along diagonals, meeting in
// the middle, applied recursively) finds the changes, two heuristics bound its cost on large
// inputs, and a last pass slides runs of changes to tidier places.
#include "tabrith/engine/base/LineReader.h"

#include <memory>
#include <vector>

/// One change, in file order.
struct ChangeRecord {
    LineIndex insertedCount = 0;  ///< lines of the right file in this change
    LineIndex deletedCount = 0;   ///< lines of the left file in this change
    LineIndex leftLine = 0;       ///< first deleted left line (hashed-line index); where nothing
                                  ///< is deleted, the left line before which the insertion stands
    LineIndex rightLine = 0;      ///< first inserted right line, likewise
    unsigned char outputMark = 0;
    unsigned char ignorable = 0;  ///< set by ClassifyHunk: every line of the change is ignorable
};

/// Result of one diagonal search: where the two halves meet, and whether each half is to be
/// searched without heuristics.
struct SplitPoint {
    LineIndex leftMiddle = 0;
    LineIndex rightMiddle = 0;
    bool lowMinimal = false;
    bool highMinimal = false;
};

/// What ClassifyHunk reports of a change. Lines are hashed-line indexes; an empty side has
/// last = first - 1. Both counts are 0 for an ignorable change.
struct HunkLines {
    LineIndex leftFirst = 0;
    LineIndex leftLast = -1;
    LineIndex rightFirst = 0;
    LineIndex rightLast = -1;
    LineIndex deletes = 0;
    LineIndex inserts = 0;
};

/// One run of the engine over two files (set up by the caller, paths or bytes). Returns the
/// change script in increasing line order, empty when the files are identical or binary.
/// binaryResult is written only for binary files: -1 when they differ, 1 when they are the
/// same. Throws EngineFatalError on a read error, an oversized input or exhausted memory.
std::vector<ChangeRecord> CompareLineFiles(EngineFile (&files)[2], int& binaryResult);

/// Reports the lines of a change and sets its ignorable byte: a change is ignorable when
/// blank lines are ignored and every one of its lines starts with LF, CR or NUL.
HunkLines ClassifyHunk(ChangeRecord& change, const EngineFile (&files)[2]);

/// First and last line of a side in the whole file, 1-based, from hashed-line indexes.
void ToFileLines(const EngineFile& file, LineIndex first, LineIndex last, LineIndex& fileFirst, LineIndex& fileLast);

/// The diagonal search on two class sequences over [xlo, xhi) and [ylo, yhi). Exposed for
/// the tests; tooExpensive bounds the cost before the give-up heuristic cuts the search.
class DiagonalSearch {
public:
    DiagonalSearch(const ClassId* left, LineIndex leftCount, const ClassId* right, LineIndex rightCount,
                   bool speedHeuristic);
    SplitPoint FindSplitPoint(LineIndex xlo, LineIndex xhi, LineIndex ylo, LineIndex yhi, bool minimal);
    LineIndex tooExpensive() const { return m_tooExpensive; }
    void setTooExpensive(LineIndex limit) { m_tooExpensive = limit; }

private:
    /// The furthest point reached on each diagonal, forward and backward. Positions are line
    /// indexes below 2^31; the search writes an entry before it reads it, so the tables are
    /// left uninitialised and only the diagonals the search reaches ever take memory.
    std::int32_t& fd(LineIndex d) { return m_forward[size_t(d + m_offset)]; }
    std::int32_t& bd(LineIndex d) { return m_backward[size_t(d + m_offset)]; }

    const ClassId* m_x;
    const ClassId* m_y;
    bool m_speedHeuristic;
    LineIndex m_offset;
    LineIndex m_tooExpensive;
    std::unique_ptr<std::int32_t[]> m_forward;
    std::unique_ptr<std::int32_t[]> m_backward;
};
