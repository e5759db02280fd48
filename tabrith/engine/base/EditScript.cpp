/*
 * Computes the line differences of two files as a list of change records. CompareLineFiles drives
 * the stages in a fixed order: read the files, set aside lines that would hinder the search, split
 * the kept lines with DiagonalSearch, slide the runs of changes and build the script. Lines are
 * compared by class number, not by text. The stages share the changed flags of both files and the
 * kept-line tables, which map search positions back to file lines. ClassifyHunk and ToFileLines
 * let a caller read the records as line ranges.
 */
#include "tabrith/engine/base/EditScript.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

/// A snake longer than this marks a round of the diagonal search as promising.
constexpr LineIndex kSnakeLimit = 20;
/// The speed heuristic looks at the search only from this cost on.
constexpr LineIndex kHeuristicCost = 200;

/// Beyond every line position: what a backward diagonal not reached yet holds.
constexpr std::int32_t kLineMax = std::numeric_limits<std::int32_t>::max();

/// changed flag of line i of a file; lines outside [-1, hashedLines] read as unchanged.
inline bool flagAt(const EngineFile& f, LineIndex i)
{
    return i >= -1 && i <= f.hashedLines && f.changed[size_t(i + 1)] != 0;
}

bool binaryFilesEqual(const EngineFile& f0, const EngineFile& f1)
{
    // Answered before the buffers are looked at, since the second file then relies on the first
    // one's data.
    if (f1.sharesBuffer)
        return true;
    if (f0.buffer.size() != f1.buffer.size())
        return false;
    return std::memcmp(f0.buffer.constData(), f1.buffer.constData(), size_t(f0.buffer.size())) == 0;
}

/// Marks the lines to set aside before the search: lines whose class does not occur in the
/// other file, and, inside runs of such lines, lines whose class occurs very often there.
void judgeRuns(std::vector<char>& discards)
{
    // Marks on entry: 0 keeps a line, 1 discards it, 2 discards it provisionally. Marks are only
    // ever lowered to 0 here, and no 1 is touched, so afterwards a remaining 2 counts as discarded
    // too.
    const LineIndex end = LineIndex(discards.size());
    for (LineIndex i = 0; i < end; ++i) {
        if (discards[size_t(i)] == 2) {
            discards[size_t(i)] = 0;   // provisional, but no discardable line starts its run
            continue;
        }
        if (discards[size_t(i)] == 0)
            continue;

        // A run from a discardable line up to the first unmarked line.
        LineIndex j = i;
        LineIndex provisional = 0;
        for (; j < end && discards[size_t(j)] != 0; ++j) {
            if (discards[size_t(j)] == 2)
                ++provisional;
        }
        // Provisional lines at its end do not belong to it.
        while (j > i && discards[size_t(j - 1)] == 2) {
            discards[size_t(--j)] = 0;
            --provisional;
        }
        const LineIndex length = j - i;

        // More than a quarter of provisional lines cancels them all. In a run of 12 lines, 4
        // provisional ones give 16 > 12 and are kept; 3 give 12, which is not greater, and are
        // judged further.
        if (provisional * 4 > length) {
            for (LineIndex k = i; k < j; ++k) {
                if (discards[size_t(k)] == 2)
                    discards[size_t(k)] = 0;
            }
        } else {
            // About the square root of a quarter of the run.
            LineIndex minimum = 1;
            // For a run of 64 lines t starts at 16, then takes the values 4 and 1, doubling
            // minimum to 4; the increment below makes it 5. Five or more provisional lines in a
            // row are then kept.
            for (LineIndex t = length / 4; (t >>= 2) > 0;)
                minimum *= 2;
            ++minimum;

            // Long stretches of provisional lines stay.
            for (LineIndex k = i; k < j;) {
                if (discards[size_t(k)] != 2) {
                    ++k;
                    continue;
                }
                LineIndex e = k;
                while (e < j && discards[size_t(e)] == 2)
                    ++e;
                if (e - k >= minimum) {
                    for (LineIndex m = k; m < e; ++m)
                        discards[size_t(m)] = 0;
                }
                k = e;
            }

            // From each end, provisional lines stay until three discardable lines in a row
            // or, from the ninth line on, one discardable line.
            auto trim = [&](LineIndex first, LineIndex step) {
                // Counts the discardable lines met in a row; a provisional or kept line starts the
                // count again. The same code serves both ends, with step 1 from the first line and
                // step -1 from the last.
                LineIndex consecutive = 0;
                for (LineIndex k = 0; k < length; ++k) {
                    char& d = discards[size_t(first + k * step)];
                    if (k >= 8 && d == 1)
                        break;
                    if (d == 2) {
                        consecutive = 0;
                        d = 0;
                    } else if (d == 0) {
                        consecutive = 0;
                    } else if (++consecutive == 3) {
                        break;
                    }
                }
            };
            trim(i, 1);
            trim(i + length - 1, -1);
        }
        // Line i itself is marked 1, so j is at least i + 1, and the loop's own increment resumes
        // at j, just past the run.
        i = std::max(i, j - 1);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

DiagonalSearch::DiagonalSearch(const ClassId* left, LineIndex leftCount, const ClassId* right,
                               LineIndex rightCount, bool speedHeuristic)
    : m_x(left), m_y(right), m_speedHeuristic(speedHeuristic), m_offset(rightCount + 1)
{
    // Doubles limit once per factor of 4, which comes near the square root of the line total. For
    // 1,000,000 lines that is ten doublings, 1024; totals below 65,536 end at the floor of 256.
    // FindSplitPoint gives up at this cost.
    LineIndex limit = 1;
    for (LineIndex d = leftCount + rightCount; d != 0; d >>= 2)
        limit <<= 1;
    m_tooExpensive = std::max<LineIndex>(256, limit);
    // A diagonal is x - y, so it runs from -rightCount to leftCount, with one spare on either side
    // for the sentinels. With 4 left and 6 right lines that is -7 to 5, 13 entries. They start
    // uninitialized; the search writes an entry before reading it.
    const size_t diagonals = size_t(leftCount + rightCount + 3);
    m_forward.reset(new std::int32_t[diagonals]);
    m_backward.reset(new std::int32_t[diagonals]);
}

// Searches from both corners of the range at once, one edit more per round, until the two paths
// meet on a diagonal. The forward table holds the furthest x reached on a diagonal, the backward
// table the smallest. Both ranges must be non-empty, with common lines at their ends already
// removed, as CompareSubranges does. The arrays are reused by later calls, so nothing in them
// outlives a call.
SplitPoint DiagonalSearch::FindSplitPoint(LineIndex xlo, LineIndex xhi, LineIndex ylo, LineIndex yhi, bool minimal)
{
    const ClassId* xv = m_x;
    const ClassId* yv = m_y;
    const LineIndex dmin = xlo - yhi;
    const LineIndex dmax = xhi - ylo;
    const LineIndex fmid = xlo - ylo;
    const LineIndex bmid = xhi - yhi;
    LineIndex fmin = fmid, fmax = fmid;
    LineIndex bmin = bmid, bmax = bmid;
    // The number of edits has the parity of the difference in length. With 3 left and 2 right
    // lines it is odd, so the paths can first meet after a forward step; with an even difference
    // they meet after a backward one.
    const bool odd = ((fmid - bmid) & 1) != 0;

    fd(fmid) = std::int32_t(xlo);
    bd(bmid) = std::int32_t(xhi);

    for (LineIndex c = 1;; ++c) {
        bool bigSnake = false;

        // Forward search: one more step of cost on every reachable diagonal.
        if (fmin > dmin)
            fd(--fmin - 1) = -1;
        else
            ++fmin;
        // The bound moves by one in each round, outwards while there is room and inwards at the
        // edge, because a round visits every second diagonal and the next round needs the others.
        // The -1 beyond a new bound loses against any real position.
        if (fmax < dmax)
            fd(++fmax + 1) = -1;
        else
            --fmax;
        for (LineIndex d = fmax; d >= fmin; d -= 2) {
            const LineIndex tlo = fd(d - 1);
            const LineIndex thi = fd(d + 1);
            // Either a left line is deleted, coming from d - 1 with x one further, or a right line
            // is inserted, coming from d + 1 with x unchanged. The further of the two is kept.
            LineIndex x = tlo >= thi ? tlo + 1 : thi;
            const LineIndex x0 = x;
            LineIndex y = x - d;
            // Equal lines cost nothing, so the path follows them as far as they go.
            while (x < xhi && y < yhi && xv[x] == yv[y])
                ++x, ++y;
            if (x - x0 > kSnakeLimit)
                bigSnake = true;
            fd(d) = std::int32_t(x);
            // The backward search has already come to this x or below it on the same diagonal, so
            // the two paths together cover the range and the split is exact.
            if (odd && bmin <= d && d <= bmax && bd(d) <= x)
                return {x, y, true, true};
        }

        // Backward search.
        if (bmin > dmin)
            bd(--bmin - 1) = kLineMax;
        else
            ++bmin;
        if (bmax < dmax)
            bd(++bmax + 1) = kLineMax;
        else
            --bmax;
        for (LineIndex d = bmax; d >= bmin; d -= 2) {
            const LineIndex tlo = bd(d - 1);
            const LineIndex thi = bd(d + 1);
            // The mirror image of the forward step: the smaller x wins, and kLineMax beyond the
            // bounds cannot win against a real position.
            LineIndex x = tlo < thi ? tlo : thi - 1;
            const LineIndex x0 = x;
            LineIndex y = x - d;
            while (x > xlo && y > ylo && xv[x - 1] == yv[y - 1])
                --x, --y;
            if (x0 - x > kSnakeLimit)
                bigSnake = true;
            bd(d) = std::int32_t(x);
            if (!odd && fmin <= d && d <= fmax && x <= fd(d))
                return {x, y, true, true};
        }

        // A caller that asked for a minimal result gets neither the heuristic nor the cost limit;
        // its search runs until the paths meet.
        if (minimal)
            continue;

        // Speed heuristic: a diagonal that has come far, ends in a run of equal lines and
        // is not too far from the middle is good enough to split at.
        if (c > kHeuristicCost && bigSnake && m_speedHeuristic) {
            LineIndex best = 0;
            SplitPoint part;
            for (LineIndex d = fmax; d >= fmin; d -= 2) {
                const LineIndex dd = d - fmid;
                const LineIndex x = fd(d);
                const LineIndex y = x - d;
                // Equals (x - xlo) + (y - ylo), the lines passed in both files. At cost 201 on the
                // middle diagonal it has to exceed 12 * 201 = 2412.
                const LineIndex v = (x - xlo) * 2 - dd;
                if (v > 12 * (c + (dd < 0 ? -dd : dd)) && v > best && xlo + kSnakeLimit <= x && x < xhi
                    && ylo + kSnakeLimit <= y && y < yhi) {
                    // Requires the 20 lines before the point to match. The bounds tested above
                    // keep x - k and y - k inside the range.
                    LineIndex k = 1;
                    while (k <= kSnakeLimit && xv[x - k] == yv[y - k])
                        ++k;
                    if (k > kSnakeLimit) {
                        best = v;
                        part = {x, y, true, false};
                    }
                }
            }
            if (best > 0)
                return part;

            best = 0;
            for (LineIndex d = bmax; d >= bmin; d -= 2) {
                const LineIndex dd = d - bmid;
                const LineIndex x = bd(d);
                const LineIndex y = x - d;
                // Equals (xhi - x) + (yhi - y), the lines the backward path has passed. This side
                // is tried only when the forward one offered nothing.
                const LineIndex v = (xhi - x) * 2 + dd;
                if (v > 12 * (c + (dd < 0 ? -dd : dd)) && v > best && xlo < x && x <= xhi - kSnakeLimit
                    && ylo < y && y <= yhi - kSnakeLimit) {
                    LineIndex k = 0;
                    while (k < kSnakeLimit && xv[x + k] == yv[y + k])
                        ++k;
                    if (k == kSnakeLimit) {
                        best = v;
                        part = {x, y, false, true};
                    }
                }
            }
            if (best > 0)
                return part;
        }

        // Give up: split at the furthest point either search has reached.
        if (c >= m_tooExpensive) {
            LineIndex fxybest = -1, fxbest = 0;
            for (LineIndex d = fmax; d >= fmin; d -= 2) {
                // A step can leave x one beyond xhi, or y beyond yhi, so the point is first
                // brought back into the range; moving y to yhi along the diagonal makes x = yhi +
                // d.
                LineIndex x = std::min<LineIndex>(fd(d), xhi);
                LineIndex y = x - d;
                if (yhi < y) {
                    x = yhi + d;
                    y = yhi;
                }
                if (fxybest < x + y) {
                    fxybest = x + y;
                    fxbest = x;
                }
            }
            LineIndex bxybest = kLineMax, bxbest = 0;
            for (LineIndex d = bmax; d >= bmin; d -= 2) {
                LineIndex x = std::max<LineIndex>(xlo, bd(d));
                LineIndex y = x - d;
                if (y < ylo) {
                    x = ylo + d;
                    y = ylo;
                }
                if (x + y < bxybest) {
                    bxybest = x + y;
                    bxbest = x;
                }
            }
            // Takes the search that has covered more lines. If the backward one has passed 280 and
            // the forward one 300, the split is at the forward point; a tie goes to the backward
            // one.
            if ((xhi + yhi) - bxybest < fxybest - (xlo + ylo))
                return {fxbest, fxybest - fxbest, true, false};
            return {bxbest, bxybest - bxbest, false, true};
        }
    }
}

// ---------------------------------------------------------------------------------------------

namespace {

// Works in three passes: count the classes in both files, mark and judge the lines, then divide
// them. A line set aside is flagged as changed at once, and the search sees only the rest.
void DiscardUnmatchedLines(EngineFile (&files)[2])
{
    // At least 1, so that class 0 has a counter even when there are no classes. One limit serves
    // both files, whose class numbers have to be drawn from the same set for the counts to be
    // comparable.
    const LineIndex limit = std::max(files[0].classLimit, LineIndex(1));
    std::vector<std::uint32_t> counts[2];
    for (int f = 0; f < 2; ++f) {
        counts[f].assign(size_t(limit), 0);
        for (ClassId c : files[f].classes)
            ++counts[f][c];
    }

    std::vector<char> discards[2];
    for (int f = 0; f < 2; ++f) {
        const EngineFile& file = files[f];
        const std::vector<std::uint32_t>& other = counts[1 - f];
        const LineIndex n = file.hashedLines;
        // The threshold grows with the file. For 10,000 lines t starts at 156 and takes the values
        // 39, 9 and 2, doubling many from 5 to 40; a class found more than 40 times in the other
        // file is then provisional.
        LineIndex many = 5;
        for (LineIndex t = n / 64; (t >>= 2) > 0;)
            many *= 2;
        discards[f].assign(size_t(n), 0);
        for (LineIndex i = 0; i < n; ++i) {
            const ClassId c = file.classes[size_t(i)];
            if (c == 0)
                continue;
            const LineIndex matches = other[c];
            if (matches == 0)
                discards[f][size_t(i)] = 1;
            else if (matches > many)
                discards[f][size_t(i)] = 2;
        }
    }
    for (std::vector<std::uint32_t>& c : counts)
        std::vector<std::uint32_t>().swap(c);
    for (int f = 0; f < 2; ++f)
        judgeRuns(discards[f]);

    for (int f = 0; f < 2; ++f) {
        EngineFile& file = files[f];
        const LineIndex kept = LineIndex(std::count(discards[f].begin(), discards[f].end(), 0));
        file.keptClasses.clear();
        file.keptIndexes.clear();
        file.keptClasses.reserve(size_t(kept));
        file.keptIndexes.reserve(size_t(kept));
        for (LineIndex i = 0; i < file.hashedLines; ++i) {
            if (discards[f][size_t(i)]) {
                file.setChanged(i, 1);
            } else {
                // keptIndexes records where the line stood in the file, because the search numbers
                // the kept lines without gaps.
                file.keptClasses.push_back(file.classes[size_t(i)]);
                file.keptIndexes.push_back(std::int32_t(i));
            }
        }
        file.keptCount = LineIndex(file.keptClasses.size());
    }
}

/// Compares kept-line ranges and flags the lines of the shortest edit script. The work list
/// replaces recursion, so a long chain of uneven splits cannot exhaust the stack.
void CompareSubranges(EngineFile (&files)[2], DiagonalSearch& search)
{
    const ClassId* xv = files[0].keptClasses.data();
    const ClassId* yv = files[1].keptClasses.data();
    struct Range {
        LineIndex xoff, xlim, yoff, ylim;
        bool minimal;
    };
    std::vector<Range> work{{0, files[0].keptCount, 0, files[1].keptCount, false}};
    while (!work.empty()) {
        Range r = work.back();
        work.pop_back();
        // Common lines at both ends need no search. Removing them also leaves FindSplitPoint a
        // range whose first lines differ and whose last lines differ.
        while (r.xoff < r.xlim && r.yoff < r.ylim && xv[r.xoff] == yv[r.yoff])
            ++r.xoff, ++r.yoff;
        while (r.xlim > r.xoff && r.ylim > r.yoff && xv[r.xlim - 1] == yv[r.ylim - 1])
            --r.xlim, --r.ylim;

        // With nothing left on one side, all remaining lines of the other are changes. If both
        // sides are empty the loop does nothing, which is how identical ranges end.
        if (r.xoff == r.xlim) {
            for (LineIndex y = r.yoff; y < r.ylim; ++y)
                files[1].setChanged(files[1].keptIndexes[size_t(y)], 1);
        } else if (r.yoff == r.ylim) {
            for (LineIndex x = r.xoff; x < r.xlim; ++x)
                files[0].setChanged(files[0].keptIndexes[size_t(x)], 1);
        } else {
            const SplitPoint part = search.FindSplitPoint(r.xoff, r.xlim, r.yoff, r.ylim, r.minimal);
            // A split at either corner would put the same range back on the list. For a range of 0
            // to 4 by 0 to 6, the point (0, 0) adds up to 0, which is not above 0, and counts as
            // no progress.
            const bool progress = part.leftMiddle + part.rightMiddle > r.xoff + r.yoff
                && part.leftMiddle + part.rightMiddle < r.xlim + r.ylim;
            if (!progress) {
                // Never expected; flagging the whole range keeps the script valid and the
                // work list finite.
                for (LineIndex x = r.xoff; x < r.xlim; ++x)
                    files[0].setChanged(files[0].keptIndexes[size_t(x)], 1);
                for (LineIndex y = r.yoff; y < r.ylim; ++y)
                    files[1].setChanged(files[1].keptIndexes[size_t(y)], 1);
                continue;
            }
            // The upper part goes in first, so the lower one is taken next. The flags do not
            // depend on this order, as the two parts share no lines.
            work.push_back({part.leftMiddle, r.xlim, part.rightMiddle, r.ylim, part.highMinimal});
            work.push_back({r.xoff, part.leftMiddle, r.yoff, part.rightMiddle, part.lowMinimal});
        }
    }
}

/// Slides every run of changed lines as far forward as it goes, merging with the runs it
/// meets, and then back to the last place where it lay against a run of changes in the other
/// file, so that a change reads as one block where it can.
void SlideChangeRuns(EngineFile (&files)[2])
{
    // The files are treated one after the other, so the second pass sees the flags that the first
    // one has moved. Sliding moves a run but never changes how many lines are flagged.
    for (int f = 0; f < 2; ++f) {
        EngineFile& file = files[f];
        const EngineFile& other = files[1 - f];
        const std::vector<ClassId>& classes = file.classes;
        auto changed = [&](LineIndex i) -> bool { return flagAt(file, i); };
        auto otherChanged = [&](LineIndex j) -> bool { return flagAt(other, j); };

        const LineIndex iEnd = file.hashedLines;
        LineIndex i = 0;   // a line of this file
        LineIndex j = 0;   // the corresponding place in the other file
        for (;;) {
            while (i < iEnd && !changed(i)) {
                // One unchanged line here matches one unchanged line there: j skips the other
                // file's changed lines and then steps over a single unchanged one.
                while (otherChanged(j++)) {
                }
                ++i;
            }
            if (i == iEnd)
                break;
            LineIndex start = i;
            while (changed(++i)) {
            }
            while (otherChanged(j))
                ++j;

            LineIndex corresponding = iEnd;
            LineIndex runLength;
            // Merging with a neighbour makes the run longer, which can open new room to slide, so
            // both directions are repeated until the length stays the same.
            do {
                runLength = i - start;
                while (start > 0 && classes[size_t(start - 1)] == classes[size_t(i - 1)]) {
                    file.setChanged(--start, 1);
                    file.setChanged(--i, 0);
                    while (changed(start - 1))
                        --start;
                    while (otherChanged(--j)) {
                    }
                }
                // Remembers the end of the run at a place where the other file has changes beside
                // it; iEnd stands for no such place and keeps the last loop from running.
                corresponding = otherChanged(j - 1) ? i : iEnd;
                while (i != iEnd && classes[size_t(start)] == classes[size_t(i)]) {
                    file.setChanged(start++, 0);
                    file.setChanged(i++, 1);
                    while (changed(i))
                        ++i;
                    while (otherChanged(++j))
                        corresponding = i;
                }
            } while (runLength != i - start);

            while (corresponding < i) {
                file.setChanged(--start, 1);
                file.setChanged(--i, 0);
                while (otherChanged(--j)) {
                }
            }
        }
    }
}

ChangeRecord NewChangeRecord(LineIndex leftLine, LineIndex rightLine, LineIndex deleted, LineIndex inserted)
{
    ChangeRecord r;
    r.leftLine = leftLine;
    r.rightLine = rightLine;
    r.deletedCount = deleted;
    r.insertedCount = inserted;
    return r;
}

/// Calls change(leftLine, rightLine, deleted, inserted) for every run of changes, last first.
template <typename Change>
void forEachChangeFromTheEnd(const EngineFile (&files)[2], Change change)
{
    LineIndex i0 = files[0].hashedLines;
    LineIndex i1 = files[1].hashedLines;
    while (i0 >= 0 || i1 >= 0) {
        if (flagAt(files[0], i0 - 1) || flagAt(files[1], i1 - 1)) {
            const LineIndex line0 = i0;
            const LineIndex line1 = i1;
            while (flagAt(files[0], i0 - 1))
                --i0;
            while (flagAt(files[1], i1 - 1))
                --i1;
            change(i0, i1, line0 - i0, line1 - i1);
        }
        --i0;
        --i1;
    }
}

/// The script in file order, in a table of exactly its size (a counting walk goes first).
std::vector<ChangeRecord> BuildChangeScript(const EngineFile (&files)[2])
{
    size_t count = 0;
    forEachChangeFromTheEnd(files, [&](LineIndex, LineIndex, LineIndex, LineIndex) { ++count; });
    std::vector<ChangeRecord> script(count);
    forEachChangeFromTheEnd(files, [&](LineIndex left, LineIndex right, LineIndex deleted, LineIndex inserted) {
        // The walk delivers the last change first, so counting down fills the table in file order;
        // count is 0 at the end.
        script[--count] = NewChangeRecord(left, right, deleted, inserted);
    });
    return script;
}

template <typename T>
void release(std::vector<T>& table)
{
    std::vector<T>().swap(table);
}

bool isBlankLine(const EngineFile& f, LineIndex i)
{
    // Looks at the first character alone, so a line of spaces is not blank, whatever the white
    // space option says.
    const char c = f.data()[f.lineStart(i)];
    return c == '\n' || c == '\r' || c == '\0';
}

} // namespace

// Reads the option values in force at the moment, so it has to be called while those of the run
// are placed, and it needs the files' text and line starts. A change is ignorable when all its
// lines on both sides are blank.
HunkLines ClassifyHunk(ChangeRecord& change, const EngineFile (&files)[2])
{
    HunkLines r;
    r.leftFirst = change.leftLine;
    r.leftLast = change.leftLine + change.deletedCount - 1;
    r.rightFirst = change.rightLine;
    r.rightLast = change.rightLine + change.insertedCount - 1;
    r.deletes = change.deletedCount;
    r.inserts = change.insertedCount;

    bool ignorable = false;
    if (CurrentEngineOptions().ignoreBlankLines) {
        ignorable = true;
        for (LineIndex i = r.leftFirst; ignorable && i <= r.leftLast; ++i)
            ignorable = isBlankLine(files[0], i);
        for (LineIndex i = r.rightFirst; ignorable && i <= r.rightLast; ++i)
            ignorable = isBlankLine(files[1], i);
    }
    change.ignorable = ignorable ? 1 : 0;
    if (ignorable)
        r.deletes = r.inserts = 0;
    return r;
}

void ToFileLines(const EngineFile& file, LineIndex first, LineIndex last, LineIndex& fileFirst, LineIndex& fileLast)
{
    fileFirst = first + file.prefixLines + 1;
    fileLast = last + file.prefixLines + 1;
}

std::vector<ChangeRecord> CompareLineFiles(EngineFile (&files)[2], int& binaryResult)
{
    return RunEngineStage([&]() -> std::vector<ChangeRecord> {
        // A true result means binary data, which yields no script, just 1 for equal and -1 for
        // different. For text binaryResult is not written, so the caller has to set it to 0
        // beforehand.
        if (ReadEngineFiles(files, false)) {
            binaryResult = binaryFilesEqual(files[0], files[1]) ? 1 : -1;
            return {};
        }
        // Has to come before the next stage, which already sets flags. The two extra entries are
        // the ones flagAt reads beyond the ends.
        for (EngineFile& f : files)
            f.changed.assign(size_t(f.hashedLines + 2), 0);

        DiscardUnmatchedLines(files);
        {
            // The search points into the kept tables, so its scope closes before they are
            // released, and its own two tables are freed with it.
            DiagonalSearch search(files[0].keptClasses.data(), files[0].keptCount, files[1].keptClasses.data(),
                                  files[1].keptCount, CurrentEngineOptions().speedHeuristic != 0);
            CompareSubranges(files, search);
        }
        for (EngineFile& f : files) {
            release(f.keptClasses);
            release(f.keptIndexes);
        }
        SlideChangeRuns(files);
        std::vector<ChangeRecord> script = BuildChangeScript(files);
        // From here on the script holds everything the flags said.
        for (EngineFile& f : files)
            release(f.changed);

        if (CurrentEngineOptions().ignoreBlankLines && !script.empty()) {
            bool allIgnorable = true;
            for (ChangeRecord& change : script) {
                ClassifyHunk(change, files);
                if (!change.ignorable) {
                    allIgnorable = false;
                    break;
                }
            }
            // The first record speaks for the whole script: 1 only when all changes are ignorable.
            // A loop that stopped early leaves later records unclassified, so a caller that needs
            // them one by one calls ClassifyHunk itself, as addBlocks does.
            script.front().ignorable = allIgnorable ? 1 : 0;
        }
        return script;
    });
}
