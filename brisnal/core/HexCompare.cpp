#include "brisnal/core/HexCompare.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace brisnal {

namespace {

// memcmp runs over blocks of this size; only a block that differs is looked at word by word.
constexpr qint64 kCompareBlock = 4096;
// The scans look for holes of sparse files at least this often.
constexpr qint64 kHoleCheckStep = 1 << 20;

std::uint64_t LoadWord(const unsigned char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Index of the lowest byte of a word that is not zero (little-endian byte order).
qint64 LowestNonZeroByte(std::uint64_t word)
{
    return qint64(__builtin_ctzll(word) / 8);
}

// First index below n where a and b differ, or n.
qint64 FirstMismatch(const unsigned char* a, const unsigned char* b, qint64 n)
{
    qint64 i = 0;
    while (i < n) {
        const qint64 block = std::min(kCompareBlock, n - i);
        if (std::memcmp(a + i, b + i, size_t(block)) != 0)
            break;
        i += block;
    }
    for (; i + 8 <= n; i += 8) {
        if (const std::uint64_t x = LoadWord(a + i) ^ LoadWord(b + i))
            return i + LowestNonZeroByte(x);
    }
    for (; i < n; ++i) {
        if (a[i] != b[i])
            return i;
    }
    return n;
}

// First index below n where a and b hold the same byte, or n.
qint64 FirstMatch(const unsigned char* a, const unsigned char* b, qint64 n)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    qint64 i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t x = LoadWord(a + i) ^ LoadWord(b + i);
        // The lowest zero byte of x is found exactly; bits above it may be wrong, and are not used.
        if (const std::uint64_t zero = (x - kOnes) & ~x & kHighs)
            return i + LowestNonZeroByte(zero);
    }
    for (; i < n; ++i) {
        if (a[i] == b[i])
            return i;
    }
    return n;
}

// Last index below n where a and b differ, or -1.
qint64 LastMismatch(const unsigned char* a, const unsigned char* b, qint64 n)
{
    qint64 end = n;
    while (end > 0) {
        const qint64 start = std::max<qint64>(0, end - kCompareBlock);
        if (std::memcmp(a + start, b + start, size_t(end - start)) != 0) {
            for (qint64 i = end - 1; i >= start; --i) {
                if (a[i] != b[i])
                    return i;
            }
        }
        end = start;
    }
    return -1;
}

// Last index below n where a and b hold the same byte, or -1.
qint64 LastMatch(const unsigned char* a, const unsigned char* b, qint64 n)
{
    for (qint64 i = n - 1; i >= 0; --i) {
        if (a[i] == b[i])
            return i;
    }
    return -1;
}

qint64 CommonLength(const PieceBuffer& left, const PieceBuffer& right)
{
    return std::min(left.size(), right.size());
}

qint64 LargerLength(const PieceBuffer& left, const PieceBuffer& right)
{
    return std::max(left.size(), right.size());
}

// Runs find over the stretches from..to (below the common length) in which both sides are
// contiguous, front to back; find returns an index in the stretch or its length for none.
// Where both sides lie in holes of sparse files the bytes are equal zeros without reading them:
// an equal position is found there at once, a difference is not.
template <typename Find>
qint64 ScanForward(const PieceBuffer& left, const PieceBuffer& right, qint64 from, qint64 to, Find find,
                   bool findsEqual)
{
    for (qint64 p = from; p < to;) {
        if (const qint64 zeros = std::min(left.ZerosAt(p), right.ZerosAt(p))) {
            if (findsEqual)
                return p;
            p += std::min(zeros, to - p);
            continue;
        }
        const PieceBuffer::Span a = left.SpanAt(p);
        const PieceBuffer::Span b = right.SpanAt(p);
        const qint64 n = std::min({a.size, b.size, to - p, kHoleCheckStep});
        const qint64 hit = find(a.data, b.data, n);
        if (hit < n)
            return p + hit;
        p += n;
    }
    return -1;
}

// The same back to front over from..to (to excluded); find returns an index or -1.
template <typename Find>
qint64 ScanBackward(const PieceBuffer& left, const PieceBuffer& right, qint64 from, qint64 to, Find find,
                    bool findsEqual)
{
    for (qint64 end = to; end > from;) {
        if (const qint64 zeros = std::min(left.ZerosBefore(end), right.ZerosBefore(end))) {
            if (findsEqual)
                return end - 1;
            end -= std::min(zeros, end - from);
            continue;
        }
        const PieceBuffer::Span a = left.SpanBefore(end);
        const PieceBuffer::Span b = right.SpanBefore(end);
        const qint64 n = std::min({a.size, b.size, end - from, kHoleCheckStep});
        const qint64 hit = find(a.data + (a.size - n), b.data + (b.size - n), n);
        if (hit >= 0)
            return end - n + hit;
        end -= n;
    }
    return -1;
}

} // namespace

qint64 NextDifference(const PieceBuffer& left, const PieceBuffer& right, qint64 from)
{
    const qint64 common = CommonLength(left, right);
    const qint64 larger = LargerLength(left, right);
    from = std::max<qint64>(from, 0);
    if (from >= larger)
        return -1;
    if (from < common) {
        const qint64 hit = ScanForward(left, right, from, common, FirstMismatch, false);
        if (hit >= 0)
            return hit;
        from = common;
    }
    return from < larger ? from : -1;
}

qint64 NextEqual(const PieceBuffer& left, const PieceBuffer& right, qint64 from)
{
    const qint64 common = CommonLength(left, right);
    const qint64 larger = LargerLength(left, right);
    from = std::max<qint64>(from, 0);
    if (from < common) {
        const qint64 hit = ScanForward(left, right, from, common, FirstMatch, true);
        if (hit >= 0)
            return hit;
    }
    return larger;
}

qint64 PrevDifference(const PieceBuffer& left, const PieceBuffer& right, qint64 from)
{
    const qint64 common = CommonLength(left, right);
    const qint64 larger = LargerLength(left, right);
    from = std::min(from, larger - 1);
    if (from < 0)
        return -1;
    if (from >= common)
        return from;
    return ScanBackward(left, right, 0, from + 1, LastMismatch, false);
}

qint64 PrevEqual(const PieceBuffer& left, const PieceBuffer& right, qint64 from)
{
    const qint64 common = CommonLength(left, right);
    from = std::min(from, common - 1);
    if (from < 0)
        return -1;
    return ScanBackward(left, right, 0, from + 1, LastMatch, true);
}

DiffSummary CompareBuffers(const PieceBuffer& left, const PieceBuffer& right)
{
    DiffSummary summary;
    for (qint64 p = 0;;) {
        const qint64 start = NextDifference(left, right, p);
        if (start < 0)
            break;
        const qint64 end = NextEqual(left, right, start) - 1;
        ++summary.count;
        if (summary.first.start < 0)
            summary.first = {start, end};
        else
            summary.last = {start, end};
        p = end + 1;
    }
    if (summary.count == 1)
        summary.last = summary.first;
    return summary;
}

std::optional<DiffRun> NextDiffRun(const PieceBuffer& left, const PieceBuffer& right, qint64 /*low*/, qint64 high,
                                   bool anchorAtHigh)
{
    const qint64 start = NextDifference(left, right, anchorAtHigh ? high + 1 : high);
    // With no differing position after the selection there is no next run: selecting up to the
    // end would show equal bytes as a difference.
    if (start < 0)
        return std::nullopt;
    return DiffRun{start, NextEqual(left, right, start) - 1};
}

std::optional<DiffRun> PrevDiffRun(const PieceBuffer& left, const PieceBuffer& right, qint64 low, qint64 /*high*/,
                                   bool caretAtLow)
{
    const qint64 end = PrevDifference(left, right, caretAtLow ? low - 1 : low);
    if (end < 0)
        return std::nullopt;
    return DiffRun{PrevEqual(left, right, end) + 1, end};
}

} // namespace brisnal
