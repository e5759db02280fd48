#include "tabrith/engine/base/LineReader.h"

#include "platform/base/SparseBuffer.h"
#include "tabrith/engine/base/ZeroedArray.h"
#include "textfile/base/RegularFileInput.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

/// Bytes tested for a NUL when deciding whether a file is binary.
constexpr BytePos kBinaryTestBytes = 8192;

inline unsigned char byteAt(const char* p, BytePos i) { return static_cast<unsigned char>(p[i]); }

inline unsigned char lowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline unsigned char upperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

inline std::uint32_t hashStep(std::uint32_t h, unsigned char c)
{
    return ((h << 7) | (h >> 25)) + c;
}

// ---- words of eight bytes ----------------------------------------------------------------
// The scans below read a buffer eight bytes at a time; the padding after the data keeps every
// such read inside the buffer. Byte k of a word is bits 8k..8k+7 whatever the host's order.

inline std::uint64_t loadWord(const char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big)
        w = __builtin_bswap64(w);
    return w;
}

/// Bit 7 of every byte of w that equals c, nothing else (exact, no borrow between bytes).
inline std::uint64_t bytesEqual(std::uint64_t w, unsigned char c)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t x = w ^ (0x0101010101010101ull * c);
    return ~(((x & kLow7) + kLow7) | x | kLow7);
}

inline std::uint64_t lineEndBytes(std::uint64_t w)
{
    return bytesEqual(w, '\n') | bytesEqual(w, '\r');
}

/// CR and LF bytes in [from, to): at least the number of lines there, less one. Every byte of
/// both files passes through here once, so it goes a word at a time (reading nothing outside
/// the range: the pieces of a read have no padding): the mark of each line-end byte, moved to
/// the lowest bit of its byte, is added up per byte for at most 255 words, then the eight
/// sums are added together.
std::int64_t countLineEndBytes(const char* b, BytePos from, BytePos to)
{
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    std::int64_t n = 0;
    BytePos p = from;
    while (to - p >= 8) {
        const BytePos words = std::min<BytePos>((to - p) / 8, 255);
        std::uint64_t sums = 0;
        for (BytePos k = 0; k < words; ++k, p += 8)
            sums += lineEndBytes(loadWord(b + p)) >> 7;
        // Four sums of two bytes each (at most 510), then all four in the top 16 bits.
        sums = (sums & kEvenBytes) + ((sums >> 8) & kEvenBytes);
        n += std::int64_t((sums * 0x0001000100010001ull) >> 48);
    }
    for (; p < to; ++p)
        n += (b[p] == '\n') | (b[p] == '\r');
    return n;
}

/// The last byte of the line that starts at p: the first LF, or a CR that no LF follows
/// (the LF after a CR, when one follows). end - 1 when no line ends before end.
BytePos findLineEnd(const char* b, BytePos p, BytePos end)
{
    for (; p < end; p += 8) {
        const std::uint64_t found = lineEndBytes(loadWord(b + p));
        if (found == 0)
            continue;
        const BytePos q = p + std::countr_zero(found) / 8;
        if (q >= end)
            break;
        if (b[q] == '\r' && b[q + 1] == '\n')
            return q + 1 < end ? q + 1 : q;
        return q;
    }
    return end - 1;
}

/// Hash of a line's bytes when no option changes what a line compares equal to, taken in
/// pieces of any size (a line of hundreds of megabytes as it is read). Any function of the
/// bytes serves: in that case a line's class is decided by its bytes.
class ByteHash {
public:
    void feed(const char* p, BytePos n)
    {
        m_length += n;
        for (; n > 0 && m_pending > 0; ++p, --n)
            take(static_cast<unsigned char>(*p));
        for (; n >= 8; p += 8, n -= 8)
            mix(loadWord(p));
        for (; n > 0; ++p, --n)
            take(static_cast<unsigned char>(*p));
    }
    std::uint32_t result() const
    {
        std::uint64_t h = m_h;
        if (m_pending > 0)
            h = (std::rotl(h, 23) ^ m_word) * kMultiplier;
        h ^= std::uint64_t(m_length) * kMultiplier;
        h ^= h >> 29;
        h *= kMultiplier;
        return std::uint32_t(h ^ (h >> 32));
    }

private:
    static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    void mix(std::uint64_t word) { m_h = (std::rotl(m_h, 23) ^ word) * kMultiplier; }
    /// One byte of a word that began in an earlier piece (bytes in the order loadWord gives).
    void take(unsigned char c)
    {
        m_word |= std::uint64_t(c) << (8 * m_pending);
        if (++m_pending == 8) {
            mix(m_word);
            m_word = 0;
            m_pending = 0;
        }
    }

    std::uint64_t m_h = kMultiplier;
    std::uint64_t m_word = 0;
    int m_pending = 0;
    BytePos m_length = 0;
};

std::uint32_t hashBytes(const char* b, BytePos start, BytePos end)
{
    ByteHash hash;
    hash.feed(b + start, end - start);
    return hash.result();
}

/// Hash of a line's text as the options see it (what they ignore adds nothing), taken in
/// pieces of any size.
class OptionHash {
public:
    explicit OptionHash(const EngineOptions& o) : m_options(&o) {}

    void feed(const char* p, BytePos n)
    {
        const EngineOptions& o = *m_options;
        for (BytePos i = 0; i < n; ++i) {
            unsigned char c = byteAt(p, i);
            // A run of white space counts as one space once a byte that is not white space
            // follows it on the line; one that reaches the line end adds nothing.
            if (m_inRun) {
                if (IsEngineSpace(c))
                    continue;
                m_h = hashStep(m_h, ' ');
                m_inRun = false;
            }
            if (o.ignoreLineEnds && (c == '\r' || c == '\n'))
                continue;
            if (o.ignoreAllSpace && IsEngineSpace(c))
                continue;
            if (o.ignoreSpaceChange && IsEngineSpace(c)) {
                m_inRun = true;
                continue;
            }
            if (o.ignoreCase)
                c = lowerAscii(c);
            m_h = hashStep(m_h, c);
        }
    }
    std::uint32_t result() const { return m_h; }

private:
    const EngineOptions* m_options;
    std::uint32_t m_h = 0;
    bool m_inRun = false;
};

std::uint32_t hashWithOptions(const char* b, BytePos start, BytePos eol, const EngineOptions& o)
{
    OptionHash hash(o);
    hash.feed(b + start, eol - start);
    return hash.result();
}

/// Whether a line's hash is taken as the options see it (else of its bytes).
bool anySpaceRule(const EngineOptions& o)
{
    return o.ignoreLineEnds || o.ignoreAllSpace || o.ignoreSpaceChange || o.ignoreCase;
}

[[noreturn]] void refuse(EngineFailure kind, const EngineFile& file, const std::string& why)
{
    throw EngineFatalError(kind, file.name + ": " + why);
}

/// The text of a file too large for the engine.
constexpr const char* kTooLarge = "file is too large to compare (2 GiB or more)";

/// Reads the bytes of a file from its path (unless it has none or was given bytes).
void loadFile(EngineFile& file)
{
    if (file.preloaded || file.sharesBuffer)
        return;
    file.buffer.clear();
    file.bufferMemory.reset();
    file.streamed = false;
    file.streamedLines.clear();
    file.reader.reset();
    file.lineEndBytes = 0;
    if (!file.hasFile)
        return;
    RegularFileInput input(file.name);
    switch (input.state()) {
    case RegularFileInput::State::Open:
        break;
    case RegularFileInput::State::Failed:
        refuse(EngineFailure::ReadFailed, file, EngineErrorText(input.error()));
    case RegularFileInput::State::Folder:
        refuse(EngineFailure::OpenFailed, file, "not a file");
    case RegularFileInput::State::NotRegular:
        refuse(EngineFailure::OpenFailed, file, "not a regular file");
    }
    if (input.size() >= kMaxEngineFileSize)
        refuse(EngineFailure::TooLarge, file, kTooLarge);
    // Reading stops at the limit: a file that grew to it since its status was read is refused too.
    // The line ends are counted piece by piece as the bytes arrive: counting them later would
    // take one more pass over the whole file through memory.
    plat::ByteBuffer bytes;
    std::int64_t lineEnds = 0;
    const int error = input.read(kMaxEngineFileSize, bytes, 1 + EngineFile::kBufferPadding, [&](const char* piece, std::size_t count) {
        lineEnds += countLineEndBytes(piece, 0, BytePos(count));
    });
    if (error)
        refuse(EngineFailure::ReadFailed, file, EngineErrorText(error));
    if (BytePos(bytes.size()) >= kMaxEngineFileSize)
        refuse(EngineFailure::TooLarge, file, kTooLarge);
    file.buffer = std::move(bytes);
    file.lineEndBytes = lineEnds;
}

bool looksBinary(const EngineFile& file)
{
    const BytePos n = std::min<BytePos>(BytePos(file.buffer.size()), kBinaryTestBytes);
    return n > 0 && std::memchr(file.buffer.constData(), 0, size_t(n)) != nullptr;
}

/// Appends the missing final LF and the zero bytes that end every buffer.
void finishBuffer(EngineFile& file, const EngineOptions& o)
{
    const BytePos n = BytePos(file.buffer.size());
    file.missingNewline = 0;
    file.appendedNewline = false;
    file.buffer.reserve(std::size_t(n + 1 + EngineFile::kBufferPadding));
    if (n > 0 && file.buffer.at(std::size_t(n - 1)) != '\n') {
        file.buffer.append('\n');
        file.appendedNewline = true;
        file.missingNewline = o.ignoreBlankLines ? 0 : 1;
    }
    file.bufferedBytes = BytePos(file.buffer.size());
    file.buffer.append(EngineFile::kBufferPadding, '\0');
}

/// Index of the first byte at which the two buffers differ, at most n.
BytePos firstDifference(const char* a, const char* b, BytePos n)
{
    BytePos i = 0;
    while (i + 8 <= n && loadWord(a + i) == loadWord(b + i))
        i += 8;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

/// Number of equal bytes just before aEnd and bEnd, at most n.
BytePos commonTail(const char* aEnd, const char* bEnd, BytePos n)
{
    BytePos k = 0;
    while (k + 8 <= n && loadWord(aEnd - k - 8) == loadWord(bEnd - k - 8))
        k += 8;
    while (k < n && aEnd[-k - 1] == bEnd[-k - 1])
        ++k;
    return k;
}

/// Sets prefixEnd and suffixBegin of both files.
void findIdenticalEnds(EngineFile& f0, EngineFile& f1, const EngineOptions& o)
{
    const BytePos n0 = f0.bufferedBytes;
    const BytePos n1 = f1.bufferedBytes;
    if (f1.sharesBuffer) {
        f0.prefixEnd = f1.prefixEnd = n0;
        f0.suffixBegin = f1.suffixBegin = n0;
        return;
    }
    const char* b0 = f0.data();
    const char* b1 = f1.data();
    const bool robust = IsEditScriptStyle(o);

    BytePos i = firstDifference(b0, b1, std::min(n0, n1));
    // The appended LF matched on one side only: it must not count as part of the prefix.
    if (!robust) {
        const bool beyond0 = i > n0 - (f0.appendedNewline ? 1 : 0);
        const bool beyond1 = i > n1 - (f1.appendedNewline ? 1 : 0);
        if (beyond0 != beyond1)
            --i;
    }
    int horizon = o.horizonLines;
    while (i > 0 && (b0[i - 1] != '\n' || horizon-- > 0))
        --i;
    f0.prefixEnd = f1.prefixEnd = i;

    BytePos p0 = n0;
    BytePos p1 = n1;
    if (f0.missingNewline == f1.missingNewline || robust) {
        const BytePos stop0 = f0.prefixEnd + (n0 > n1 ? n0 - n1 : 0);
        const BytePos equal = p0 > stop0 ? commonTail(b0 + p0, b1 + p1, p0 - stop0) : 0;
        p0 -= equal;
        p1 -= equal;
        const bool atLineStart = (p0 == 0 || b0[p0 - 1] == '\n') && (p1 == 0 || b1[p1 - 1] == '\n');
        int giveUp = std::max(0, o.horizonLines) + (atLineStart ? 0 : 1);
        BytePos q0 = p0;
        while (giveUp-- > 0 && q0 != n0) {
            while (q0 < n0 && b0[q0++] != '\n') {
            }
        }
        p1 += q0 - p0;
        p0 = q0;
    }
    f0.suffixBegin = p0;
    f1.suffixBegin = p1;
}

/// Line starts of the identical start: lines end after LF or after a lone CR. The table is
/// sized once for every line of the file.
void recordPrefixLines(EngineFile& f)
{
    const char* b = f.data();
    f.lineStarts.clear();
    f.lineStarts.reserve(size_t(f.lineEndBytes + 2));
    for (BytePos p = 0; p < f.prefixEnd; p = findLineEnd(b, p, f.prefixEnd) + 1)
        f.lineStarts.push_back(std::uint32_t(p));
    f.prefixLines = LineIndex(f.lineStarts.size());
    f.lineBase = -f.prefixLines;
}

// ---- reading a pair in windows -----------------------------------------------------------
// The identical start and end of two files are found by reading both in windows at the same
// distances from the start (then from the end) into buffers as large as the files, at the
// files' own offsets. The bytes of windows left behind are given back; what the decisions
// need of them is recorded on the way: the line-end counts, the starts of the lines and the
// LF positions. Then only the bytes between the identical start and end are read. Every value
// comes out as findIdenticalEnds, recordPrefixLines and hashLines give it on the whole files.

/// Thrown when the read in windows cannot give what a whole read gives: the caller reads the
/// files whole instead (which also reports any read error in its own words).
struct ReadWhole {};

/// Bytes read at a time between the identical start and end, so that their line ends are
/// counted while the bytes are in the cache.
constexpr BytePos kMiddlePiece = 128 * 1024;

using ByteRange = std::pair<BytePos, BytePos>;

/// One file of a pair read in windows.
struct WindowedFile {
    explicit WindowedFile(const std::string& name) : input(std::make_shared<RegularFileInput>(name)) {}

    std::shared_ptr<RegularFileInput> input;
    std::shared_ptr<SparseBuffer> memory;
    char* b = nullptr;
    BytePos size = 0;             ///< bytes of the file
    BytePos buffered = 0;         ///< size and the appended LF
    bool appended = false;
    std::int64_t lineEnds = 0;    ///< CR and LF bytes counted so far
    BytePos forwardEnd = 0;       ///< [0, forwardEnd) was read and counted going forward
    BytePos backwardBegin = 0;    ///< [backwardBegin, size) was read and counted going backward
    std::vector<ByteRange> resident;   ///< ranges that hold the file's bytes

    /// The passes from both ends read every window into this one piece of memory, used again
    /// each time, and only the last window of a pass is copied into place: pages of the buffer
    /// written for the first time cost far more than the read itself, and the identical start
    /// and end need none. It holds [windowFrom, windowTo) of the file, then the appended LF
    /// when windowTo is the file's end, then zero bytes for reads a word at a time.
    std::unique_ptr<char[]> window;
    BytePos windowFrom = 0;
    BytePos windowTo = 0;

    /// Left uninitialised: readWindow writes every byte a pass reads, and zeroing it first would
    /// touch each of its pages twice.
    void makeWindow(BytePos bytes) { window = std::make_unique_for_overwrite<char[]>(size_t(bytes + 1 + EngineFile::kBufferPadding)); }

    /// Done with the window in place: a pass that placed each window would give its bytes
    /// back now, and what an earlier pass kept of them goes back with it.
    void passWindow(bool poison)
    {
        const bool kept = std::any_of(resident.begin(), resident.end(),
                                      [&](const ByteRange& r) { return r.first < windowTo && windowFrom < r.second; });
        if (poison || kept)
            giveBack(windowFrom, windowTo, poison);
        windowFrom = windowTo = 0;
    }

    /// Reads [from, to) of the file (clipped to it) into the window, in place of what it held;
    /// returns the part read.
    ByteRange readWindow(BytePos from, BytePos to, bool poison)
    {
        passWindow(poison);
        from = std::clamp<BytePos>(from, 0, size);
        to = std::clamp<BytePos>(to, from, size);
        if (from < to && input->readAt(from, window.get(), to - from) != 0)
            throw ReadWhole();
        windowFrom = from;
        windowTo = to;
        char* after = window.get() + (to - from);
        std::memset(after, 0, 1 + EngineFile::kBufferPadding);
        if (appended && to == size)
            *after = '\n';
        return {from, to};
    }

    /// The byte at a file position inside the window (the appended LF included).
    const char* inWindow(BytePos at) const { return window.get() + (at - windowFrom); }

    /// Places the bytes of the window at their offsets: the last window of a pass, whose bytes
    /// the middle may need.
    void keepWindow()
    {
        if (windowFrom < windowTo) {
            std::memcpy(b + windowFrom, window.get(), size_t(windowTo - windowFrom));
            resident.push_back({windowFrom, windowTo});
        }
        windowFrom = windowTo = 0;
    }

    /// Reads [from, to) of the file (clipped to it) into place; returns the part read.
    ByteRange read(BytePos from, BytePos to)
    {
        from = std::max<BytePos>(from, 0);
        to = std::min(to, size);
        if (from >= to)
            return {from, from};
        if (input->readAt(from, b + from, to - from) != 0)
            throw ReadWhole();
        resident.push_back({from, to});
        return {from, to};
    }

    /// Gives back [from, to) of the file's bytes (or overwrites them with poisonByte, see
    /// poisonReleased).
    void giveBack(BytePos from, BytePos to, bool poison, char poisonByte = '\n')
    {
        from = std::max<BytePos>(from, 0);
        to = std::min(to, size);
        if (from >= to)
            return;
        std::vector<ByteRange> kept;
        for (const ByteRange& r : resident) {
            if (r.first < from)
                kept.push_back({r.first, std::min(r.second, from)});
            if (r.second > to)
                kept.push_back({std::max(r.first, to), r.second});
        }
        resident = std::move(kept);
        if (poison)
            std::memset(b + from, poisonByte, size_t(to - from));
        else
            memory->release(from, to);
    }

    bool isResident(BytePos at) const
    {
        return std::any_of(resident.begin(), resident.end(), [at](const ByteRange& r) { return r.first <= at && at < r.second; });
    }

    /// The byte of the buffer at a position, read alone when it was given back.
    char byteAt(BytePos at)
    {
        if (at >= size || isResident(at))
            return b[at];
        char c = 0;
        if (input->readAt(at, &c, 1) != 0)
            throw ReadWhole();
        return c;
    }

    /// Counts the line ends of the bytes of [from, to), which are in the window, that no pass
    /// has counted yet.
    void countNew(BytePos from, BytePos to, bool forward)
    {
        if (forward) {
            lineEnds += countLineEndBytes(inWindow(from), 0, to - from);
            forwardEnd = std::max(forwardEnd, to);
            return;
        }
        const BytePos counted = std::max(from, forwardEnd);
        if (counted < to)
            lineEnds += countLineEndBytes(inWindow(counted), 0, to - counted);
        backwardBegin = std::min(backwardBegin, from);
    }
};

/// The size of the first window of a pass: the windows double from it up to windowBytes, so
/// that files that differ near their start or end have little read, copied or placed.
BytePos firstWindow(const EngineStreamSettings& s)
{
    return std::max<std::int64_t>(s.windowBytes / 16, 1);
}

/// Room for more entries in a table of line positions that grows as a pass reads a file: it
/// is sized at once for the whole file at the density of the line ends counted so far, so
/// that it is seldom copied while it grows (on this kind of table the copies and their fresh
/// pages cost more than the scan). Pages reserved beyond what is written cost nothing.
void makeRoom(std::vector<std::uint32_t>& table, std::int64_t more, const WindowedFile& f)
{
    if (table.capacity() - table.size() >= size_t(more))
        return;
    const BytePos counted = std::clamp<BytePos>(f.forwardEnd + (f.size - f.backwardBegin), 1, std::max<BytePos>(f.size, 1));
    const double perByte = double(f.lineEnds + 1) / double(counted);
    // Never more than a file can have: a start after each of its bytes and the first.
    const size_t whole = size_t(std::min(perByte * double(f.size) * 1.125 + 16, double(f.size) + 2));
    table.reserve(std::max({whole, std::min(2 * table.capacity(), size_t(f.size) + 2), table.size() + size_t(more)}));
}

/// Records the line starts after the line ends in [from, to) of a file, whose bytes start at
/// bytes (then at least seven more follow), in starts: after each LF and after each CR that no
/// LF follows (those also in crStarts, so that the LFs can be told apart for the step back to
/// the horizon). Returns true when the byte at to - 1 is a CR, whose line start depends on the
/// byte at to.
bool recordLineEnds(const char* bytes, BytePos from, BytePos to, std::vector<std::uint32_t>& starts,
                    std::vector<std::uint32_t>& crStarts)
{
    bool crAtEnd = false;
    for (BytePos p = from; p < to; p += 8) {
        std::uint64_t found = lineEndBytes(loadWord(bytes + (p - from)));
        if (to - p < 8)
            found &= (std::uint64_t(1) << (8 * (to - p))) - 1;
        for (; found != 0; found &= found - 1) {
            const BytePos j = p + std::countr_zero(found) / 8;
            if (bytes[j - from] == '\n') {
                starts.push_back(std::uint32_t(j + 1));
            } else if (j + 1 == to) {
                crAtEnd = true;
            } else if (bytes[j + 1 - from] != '\n') {
                starts.push_back(std::uint32_t(j + 1));
                crStarts.push_back(std::uint32_t(j + 1));
            }
        }
    }
    return crAtEnd;
}

/// The forward pass: the first position at which the buffers of the two files differ (at
/// most the shorter buffer's size), with the line starts before it after the first line's
/// (starts, as recordLineEnds gives them). Also tests the first kBinaryTestBytes of each file
/// for a NUL.
BytePos compareForward(WindowedFile (&w)[2], const EngineOptions& o, const EngineStreamSettings& s,
                       std::vector<std::uint32_t>& starts, std::vector<std::uint32_t>& crStarts)
{
    const BytePos most = std::max<std::int64_t>(s.windowBytes, 1);
    const BytePos shorter = std::min(w[0].buffered, w[1].buffered);
    const BytePos longer = std::max(w[0].size, w[1].size);
    const BytePos binaryEnd = o.alwaysText ? 0 : kBinaryTestBytes;
    BytePos difference = shorter == 0 ? 0 : -1;
    bool crBefore = false;   // a CR ended the last window's bytes
    for (BytePos pos = 0, window = firstWindow(s); difference < 0 || (pos < binaryEnd && pos < longer);
         pos += window, window = std::min(window * 2, most)) {
        const std::int64_t lineEndsBefore = w[0].lineEnds;
        for (WindowedFile& f : w) {
            const ByteRange got = f.readWindow(pos, pos + window, s.poisonReleased);
            if (got.first < got.second)
                f.countNew(got.first, got.second, true);
            const BytePos tested = std::min(got.second, binaryEnd);
            if (tested > got.first && std::memchr(f.inWindow(got.first), 0, size_t(tested - got.first)))
                throw ReadWhole();
        }
        if (difference < 0) {
            // Both windows start at pos here: pos lies below both buffered sizes.
            const char* b0 = w[0].inWindow(pos);
            // A start for each line end of the window at most, and one after a CR before it.
            makeRoom(starts, w[0].lineEnds - lineEndsBefore + 1, w[0]);
            if (crBefore && *b0 != '\n') {
                starts.push_back(std::uint32_t(pos));
                crStarts.push_back(std::uint32_t(pos));
            }
            const BytePos end = std::min(pos + window, shorter);
            const BytePos i = pos + firstDifference(b0, w[1].inWindow(pos), end - pos);
            crBefore = recordLineEnds(b0, pos, i, starts, crStarts) && i == end;
            if (i < end || end == shorter)
                difference = i;
        }
    }
    for (WindowedFile& f : w)
        f.keepWindow();
    return difference;
}

/// The end of the identical start from the first difference, as findIdenticalEnds steps
/// back to it, from the recorded line starts (the first line's start and those after a CR
/// excluded).
BytePos identicalStartEnd(const WindowedFile (&w)[2], BytePos i, const EngineOptions& o,
                          const std::vector<std::uint32_t>& starts, const std::vector<std::uint32_t>& crStarts)
{
    if (!IsEditScriptStyle(o)) {
        const bool beyond0 = i > w[0].size;
        const bool beyond1 = i > w[1].size;
        if (beyond0 != beyond1)
            --i;
    }
    // Lines that end before i in an LF: those whose start after the LF is at most i; the
    // start of the steps-th of them from the last.
    size_t steps = size_t(std::max(0, o.horizonLines)) + 1;
    const auto first = starts.begin() + 1;
    for (auto at = std::upper_bound(first, starts.end(), std::uint32_t(i)); at != first;) {
        --at;
        if (!std::binary_search(crStarts.begin(), crStarts.end(), *at) && --steps == 0)
            return BytePos(*at);
    }
    return 0;
}

/// The backward pass: the number of equal bytes at the ends of the two buffers, at most
/// limit, with the LF positions among them (of the first file, from the last one back).
BytePos compareBackward(WindowedFile (&w)[2], BytePos limit, const EngineStreamSettings& s,
                        std::vector<std::uint32_t>& tailLfs)
{
    const BytePos most = std::max<std::int64_t>(s.windowBytes, 1);
    BytePos t = 0;
    for (BytePos window = firstWindow(s);; window = std::min(window * 2, most)) {
        const BytePos chunk = std::min(window, limit - t);
        if (chunk == 0)
            break;
        for (WindowedFile& f : w) {
            const BytePos hi = f.buffered - t;
            const ByteRange got = f.readWindow(hi - chunk, hi, s.poisonReleased);
            if (got.first < got.second)
                f.countNew(got.first, got.second, false);
        }
        // Each window ends at its file's buffered size less t: the appended LF is in it.
        const char* end0 = w[0].inWindow(w[0].buffered - t);
        const BytePos equal = commonTail(end0, w[1].inWindow(w[1].buffered - t), chunk);
        const char* low = end0 - equal;
        for (const char* high = end0; high > low;) {
            const void* lf = memrchr(low, '\n', size_t(high - low));
            if (!lf)
                break;
            high = static_cast<const char*>(lf);
            tailLfs.push_back(std::uint32_t(w[0].windowFrom + (high - w[0].inWindow(w[0].windowFrom))));
        }
        t += equal;
        if (equal < chunk)
            break;
    }
    for (WindowedFile& f : w)
        f.keepWindow();
    return t;
}

/// Bytes of a long line given back at a time while it is read.
constexpr BytePos kGivenBackAtATime = BytePos(16) << 20;

/// Finds the lines of at least EngineStreamSettings::streamedLineBytes among the bytes of the
/// middle [begin, end) of a file read in windows while those bytes come in, in order: hashes
/// each such line as its bytes arrive (as hashLines would hash it) and gives back all of it
/// but its first byte's page and the page before the bytes still to come.
class LongLineHasher {
public:
    LongLineHasher(WindowedFile& f, BytePos begin, BytePos end, const EngineOptions& o, const EngineStreamSettings& s)
        : m_file(f), m_end(end), m_options(o), m_withOptions(anySpaceRule(o)),
          m_threshold(std::max<std::int64_t>(s.streamedLineBytes, 1)), m_poison(s.poisonReleased), m_lineStart(begin),
          m_scan(begin)
    {
    }

    /// The bytes of the middle before to are in place (to at most its end, which ends the
    /// last line).
    void feed(BytePos to)
    {
        const char* b = m_file.b;
        const bool last = to >= m_end;
        // The byte after a CR tells whether the CR ends a line: it must be in place too.
        const BytePos limit = last ? m_end : to - 1;
        while (m_scan < limit) {
            while (m_scan + 8 <= limit && lineEndBytes(loadWord(b + m_scan)) == 0)
                m_scan += 8;
            if (m_scan >= limit)
                break;
            const char c = b[m_scan];
            // As findLineEnd: an LF, or a CR that no LF follows (also the last byte of the middle).
            if (c == '\n' || (c == '\r' && (m_scan + 1 == m_end || b[m_scan + 1] != '\n')))
                lineEnded(m_scan);
            ++m_scan;
        }
        if (last) {
            if (m_lineStart < m_end)
                lineEnded(m_end - 1);
        } else if (m_scan - m_lineStart >= m_threshold) {
            hashAndGiveBack(m_scan, false);
        }
    }

    std::vector<EngineFile::StreamedLine> lines;

private:
    void hashAndGiveBack(BytePos to, bool lineEnds)
    {
        if (!m_streaming) {
            m_streaming = true;
            m_hashed = m_lineStart;
            m_givenBack = m_lineStart + 1;
            m_bytes = ByteHash();
            m_text = OptionHash(m_options);
        }
        if (m_withOptions)
            m_text.feed(m_file.b + m_hashed, to - m_hashed);
        else
            m_bytes.feed(m_file.b + m_hashed, to - m_hashed);
        m_hashed = to;
        // The byte before to stays: the line's end may be the next byte, and hashLines looks
        // one byte back from a line's end. What is given back reads as zero bytes. Pages go
        // back some megabytes at a time: each call costs the system a pass over its tables.
        if (lineEnds || to - 1 - m_givenBack >= kGivenBackAtATime) {
            m_file.giveBack(m_givenBack, to - 1, m_poison, '\0');
            m_givenBack = std::max(m_givenBack, (to - 1) / pageBytes() * pageBytes());
        }
    }

    void lineEnded(BytePos lastByte)
    {
        // A long line whose bytes all came in at once is given back all the same.
        if (!m_streaming && lastByte - m_lineStart >= m_threshold)
            hashAndGiveBack(lastByte, true);
        if (m_streaming) {
            hashAndGiveBack(lastByte, true);
            lines.push_back({m_lineStart, lastByte, m_withOptions ? m_text.result() : m_bytes.result()});
            m_streaming = false;
        }
        m_lineStart = lastByte + 1;
    }

    static BytePos pageBytes()
    {
        static const BytePos page = BytePos(::sysconf(_SC_PAGESIZE));
        return page;
    }

    WindowedFile& m_file;
    BytePos m_end;
    const EngineOptions& m_options;
    bool m_withOptions;
    BytePos m_threshold;
    bool m_poison;
    BytePos m_lineStart;          ///< start of the line the next byte belongs to
    BytePos m_scan;               ///< next byte to look at
    bool m_streaming = false;     ///< the current line is being hashed as it comes
    BytePos m_hashed = 0;         ///< bytes of the current line before this are hashed
    BytePos m_givenBack = 0;      ///< pages of the current line before this are given back
    ByteHash m_bytes;
    OptionHash m_text{m_options};
};

/// Reads [from, to) of a file where its bytes are not in place, counting the line ends that
/// neither pass counted and handing the bytes on to longLines in order.
void readMiddle(WindowedFile& f, BytePos from, BytePos to, LongLineHasher& longLines)
{
    const BytePos middleEnd = to;
    to = std::min(to, f.size);
    std::vector<ByteRange> missing;
    BytePos p = from;
    while (p < to) {
        auto held = std::find_if(f.resident.begin(), f.resident.end(), [p](const ByteRange& r) { return r.first <= p && p < r.second; });
        if (held != f.resident.end()) {
            p = held->second;
            continue;
        }
        BytePos q = to;
        for (const ByteRange& r : f.resident) {
            if (r.first > p)
                q = std::min(q, r.first);
        }
        missing.push_back({p, q});
        p = q;
    }
    // Pages are asked for some megabytes at a time: all at once would hold the whole of a
    // long line that is given back as it is hashed.
    constexpr BytePos kPrepared = BytePos(4) << 20;
    for (const ByteRange& r : missing) {
        longLines.feed(r.first);
        BytePos prepared = r.first;
        for (BytePos q = r.first; q < r.second; q += kMiddlePiece) {
            if (r.second - r.first >= (BytePos(1) << 20) && q >= prepared) {
                prepared = std::min(q + kPrepared, r.second);
                f.memory->prepare(q, prepared);
            }
            const ByteRange got = f.read(q, std::min(q + kMiddlePiece, r.second));
            const BytePos countFrom = std::max(got.first, f.forwardEnd);
            const BytePos countTo = std::min(got.second, f.backwardBegin);
            if (countFrom < countTo)
                f.lineEnds += countLineEndBytes(f.b, countFrom, countTo);
            longLines.feed(got.second);
        }
    }
    longLines.feed(middleEnd);
}

/// The LFs of the identical end of a pair read in windows, whose bytes were given back: their
/// positions in the first file, from the last one back. The bytes from each file's suffixBegin
/// on are equal, so are their LFs, at positions shifted by the difference of the sizes.
struct TailLineEnds {
    std::vector<std::uint32_t> lfs;
};

/// Reads a pair given by paths in windows (see EngineStreamSettings) and sets everything
/// ReadEngineFiles sets before hashing, the LFs of the identical end going to tail. False,
/// with the files untouched, when they are to be read whole.
bool readInWindows(EngineFile (&files)[2], const EngineOptions& o, const EngineStreamSettings& s, TailLineEnds& tail)
{
    for (const EngineFile& f : files) {
        if (!f.hasFile || f.preloaded || f.sharesBuffer)
            return false;
    }
    WindowedFile w[2] = {WindowedFile(files[0].name), WindowedFile(files[1].name)};
    for (const WindowedFile& f : w) {
        // A file that cannot be read is refused by the whole read, in its words.
        if (f.input->state() != RegularFileInput::State::Open || f.input->size() >= kMaxEngineFileSize)
            return false;
    }
    if (w[0].input->size() + w[1].input->size() < s.wholeReadBelow)
        return false;

    try {
        for (WindowedFile& f : w) {
            f.size = f.input->size();
            f.memory = std::make_shared<SparseBuffer>(f.size + 1 + EngineFile::kBufferPadding);
            f.b = f.memory->data();
            f.backwardBegin = f.size;
            f.makeWindow(std::min<BytePos>(std::max<std::int64_t>(s.windowBytes, 1), f.size));
            if (f.size > 0 && f.byteAt(f.size - 1) != '\n') {
                f.appended = true;
                f.b[f.size] = '\n';
            }
            f.buffered = f.size + (f.appended ? 1 : 0);
        }
        const int missing0 = w[0].appended && !o.ignoreBlankLines ? 1 : 0;
        const int missing1 = w[1].appended && !o.ignoreBlankLines ? 1 : 0;

        // The line starts of the identical start, the first line's included, in the order
        // recordPrefixLines finds them: the table of the first file's lines from here on.
        std::vector<std::uint32_t> prefixStarts{0};
        std::vector<std::uint32_t> crStarts;
        const BytePos difference = compareForward(w, o, s, prefixStarts, crStarts);
        const BytePos prefixEnd = identicalStartEnd(w, difference, o, prefixStarts, crStarts);
        if (prefixEnd == 0)
            prefixStarts.clear();
        else
            prefixStarts.erase(std::lower_bound(prefixStarts.begin(), prefixStarts.end(), std::uint32_t(prefixEnd)),
                               prefixStarts.end());
        std::vector<std::uint32_t>().swap(crStarts);
        if (s.betweenPasses)
            s.betweenPasses();

        BytePos suffixBegin[2] = {w[0].buffered, w[1].buffered};
        std::vector<std::uint32_t>& tailLfs = tail.lfs;
        tailLfs.clear();
        if (missing0 == missing1 || IsEditScriptStyle(o)) {
            const BytePos n0 = w[0].buffered;
            const BytePos n1 = w[1].buffered;
            const BytePos stop0 = prefixEnd + (n0 > n1 ? n0 - n1 : 0);
            const BytePos equal = compareBackward(w, n0 > stop0 ? n0 - stop0 : 0, s, tailLfs);
            const BytePos p0 = n0 - equal;
            const BytePos p1 = n1 - equal;
            const bool atLineStart = (p0 == 0 || w[0].byteAt(p0 - 1) == '\n') && (p1 == 0 || w[1].byteAt(p1 - 1) == '\n');
            // Past as many LFs as findIdenticalEnds walks forward over.
            const size_t giveUp = size_t(std::max(0, o.horizonLines)) + (atLineStart ? 0 : 1);
            BytePos q0 = p0;
            if (giveUp > 0)
                q0 = tailLfs.size() >= giveUp ? BytePos(tailLfs[tailLfs.size() - giveUp]) + 1 : n0;
            suffixBegin[0] = q0;
            suffixBegin[1] = p1 + (q0 - p0);
        }

        std::vector<EngineFile::StreamedLine> longLines[2];
        for (int side = 0; side < 2; ++side) {
            WindowedFile& f = w[side];
            f.giveBack(0, prefixEnd, s.poisonReleased);
            f.giveBack(suffixBegin[side], f.size, s.poisonReleased);
            // The appended LF ends the last line of the middle where it reaches the end.
            if (f.appended)
                f.b[f.size] = '\n';
            LongLineHasher hasher(f, prefixEnd, suffixBegin[side], o, s);
            readMiddle(f, prefixEnd, suffixBegin[side], hasher);
            longLines[side] = std::move(hasher.lines);
        }
        for (const WindowedFile& f : w) {
            if (!f.input->unchangedSinceOpen())
                throw ReadWhole();
        }

        // The second file first: it copies the starts of the identical start that the first
        // file's table then takes over.
        for (int side : {1, 0}) {
            WindowedFile& f = w[side];
            EngineFile& file = files[side];
            if (f.appended)
                f.b[f.size] = '\n';
            std::memset(f.b + f.buffered, 0, EngineFile::kBufferPadding);
            file.buffer = plat::ByteBuffer::fromRawData(f.b, std::size_t(f.buffered + EngineFile::kBufferPadding));
            file.bufferMemory = f.memory;
            file.streamed = true;
            file.streamedLines = std::move(longLines[side]);
            if (!file.streamedLines.empty())
                file.reader = f.input;
            file.bufferedBytes = f.buffered;
            file.lineEndBytes = f.lineEnds;
            file.appendedNewline = f.appended;
            file.missingNewline = side == 0 ? missing0 : missing1;
            file.prefixEnd = prefixEnd;
            file.suffixBegin = suffixBegin[side];
            file.prefixLines = LineIndex(prefixStarts.size());
            if (side == 0) {
                file.lineStarts = std::move(prefixStarts);
                file.lineStarts.reserve(size_t(file.lineEndBytes + 2));
            } else {
                file.lineStarts.clear();
                file.lineStarts.reserve(size_t(file.lineEndBytes + 2));
                file.lineStarts.insert(file.lineStarts.end(), prefixStarts.begin(), prefixStarts.end());
            }
            file.lineBase = -file.prefixLines;
        }
        return true;
    } catch (const ReadWhole&) {
        return false;
    }
}

/// About the number of lines between the identical start and end: the file's lines in the
/// share of its bytes that lies there.
std::int64_t expectedHashedLines(const EngineFile& f)
{
    if (f.bufferedBytes == 0)
        return 0;
    return std::int64_t(double(f.lineEndBytes + 1) * double(f.suffixBegin - f.prefixEnd) / double(f.bufferedBytes)) + 1;
}

/// The class table shared by both files of a run. Classes are numbered from 1 in the order
/// in which their first lines come; class 0 is never given to a line.
class ClassTable {
public:
    /// expectedLines sizes the buckets; at most maxLines lines are looked up.
    ClassTable(std::int64_t expectedLines, std::int64_t maxLines, const EngineFile (&files)[2], const EngineOptions& o)
        : m_options(o), m_files(files), m_data{files[0].data(), files[1].data()}
    {
        int bits = 4;
        while (bits < 31 && (std::int64_t(1) << bits) < expectedLines)
            ++bits;
        m_shift = 32 - bits;
        m_buckets = ZeroedArray<ClassId>(size_t(1) << bits);
        m_classes.reserve(size_t(maxLines) + 1);
        m_classes.push_back({});
    }

    /// Brings the bucket of a hash into the cache ahead of its lookup.
    void prefetch(std::uint32_t hash) const { __builtin_prefetch(&m_buckets[bucketOf(hash)]); }

    /// The class of the line of a side starting at start with the given compared length.
    /// Among classes of the same hash the newest is tried first.
    ClassId classOf(std::uint32_t hash, int side, BytePos start, std::int64_t length)
    {
        ClassId& head = m_buckets[bucketOf(hash)];
        for (ClassId c = head; c != 0; c = m_classes[c].next) {
            const LineClass& k = m_classes[c];
            if (k.hash == hash && (k.length == length || m_options.lengthVaries)
                && sameText(int(k.ref >> 31), k.ref & kStartBits, k.length, side, start, length))
                return c;
        }
        const ClassId created = ClassId(m_classes.size());
        m_classes.push_back({head, hash, std::uint32_t(side) << 31 | std::uint32_t(start), std::uint32_t(length)});
        head = created;
        return created;
    }

    LineIndex limit() const { return LineIndex(m_classes.size()); }

private:
    static constexpr std::uint32_t kStartBits = 0x7FFFFFFF;

    bool sameText(int side1, BytePos start1, std::int64_t length1, int side2, BytePos start2, std::int64_t length2)
    {
        std::string copy1, copy2;
        const char* text1 = textOf(side1, start1, length1, copy1);
        const char* text2 = textOf(side2, start2, length2, copy2);
        return CompareLineTexts(text1, length1, text2, length2) == 0;
    }

    /// A line's text: in the buffer, or read from the file again for a line whose bytes were
    /// given back after hashing (then into copy).
    const char* textOf(int side, BytePos start, std::int64_t length, std::string& copy)
    {
        const EngineFile& f = m_files[side];
        const auto streamed = std::lower_bound(f.streamedLines.begin(), f.streamedLines.end(), start,
                                               [](const EngineFile::StreamedLine& line, BytePos at) { return line.start < at; });
        if (streamed == f.streamedLines.end() || streamed->start != start)
            return m_data[side] + start;
        copy.resize(std::size_t(length));
        // An appended LF is not in the file; it stays in the buffer.
        const BytePos inFile = std::clamp<BytePos>(f.bufferedBytes - (f.appendedNewline ? 1 : 0) - start, 0, length);
        if (inFile > 0 && f.reader->readAt(start, copy.data(), inFile) != 0)
            refuse(EngineFailure::ReadFailed, f, "the file changed while it was compared");
        std::memcpy(copy.data() + inFile, m_data[side] + start + inFile, size_t(length - inFile));
        return copy.data();
    }

    /// The next class of its bucket, its hash, where its first line is (side in the top bit,
    /// start below; inputs stay below 2^31 bytes) and that line's compared length.
    struct LineClass {
        ClassId next = 0;
        std::uint32_t hash = 0;
        std::uint32_t ref = 0;
        std::uint32_t length = 0;
    };

    std::uint32_t bucketOf(std::uint32_t hash) const { return (hash * 0x9E3779B9u) >> m_shift; }

    const EngineOptions& m_options;
    const EngineFile (&m_files)[2];
    const char* m_data[2];
    int m_shift = 28;
    ZeroedArray<ClassId> m_buckets;
    std::vector<LineClass> m_classes;
};

/// Hashes the lines between the identical start and end and records the line starts of the
/// identical end: from tail when given (its bytes were given back; first is the first file of
/// the pair), else from the buffer.
void hashLines(EngineFile& f, int side, ClassTable& table, const EngineOptions& o, const TailLineEnds* tail,
               const EngineFile& first)
{
    const char* b = f.data();
    const BytePos end = f.suffixBegin;
    const BytePos lastByte = f.bufferedBytes - 1;
    const bool trimMissing = f.missingNewline && !IsEditScriptStyle(o);
    const bool withOptions = anySpaceRule(o);
    // Lines given back after hashing were hashed as they were read; their bytes read as zero.
    auto streamed = f.streamedLines.begin();
    auto hashOf = [&](BytePos start, BytePos eol) {
        if (streamed != f.streamedLines.end() && streamed->start == start)
            return (streamed++)->hash;
        return withOptions ? hashWithOptions(b, start, eol, o) : hashBytes(b, start, eol);
    };

    // A few lines are hashed ahead of their lookup, so that the table is read from the cache.
    struct Pending {
        BytePos start;
        std::int64_t length;
        std::uint32_t hash;
    };
    constexpr size_t kAhead = 8;
    Pending pending[kAhead];
    size_t queued = 0;
    size_t next = 0;
    auto lookUp = [&](const Pending& line) {
        f.lineStarts.push_back(std::uint32_t(line.start));
        f.classes.push_back(table.classOf(line.hash, side, line.start, line.length));
    };

    f.classes.clear();
    for (BytePos p = f.prefixEnd; p < end;) {
        const BytePos start = p;
        const bool given = streamed != f.streamedLines.end() && streamed->start == start;
        const BytePos eol = given ? streamed->last : findLineEnd(b, start, end);
        std::int64_t length = eol + 1 - start;
        std::uint32_t h;
        if (!withOptions) {
            const bool trimmed = trimMissing && eol == lastByte;
            length -= trimmed ? 1 : 0;
            // The last line of a file without its line end compares as its bytes without the
            // appended LF, yet it is not the line that holds those bytes and a line end: the
            // lowest bit of its hash keeps the two apart.
            h = (hashOf(start, eol) & ~1u) | (trimmed ? 1u : 0u);
        } else {
            h = hashOf(start, eol);
            if (o.ignoreLineEnds) {
                // The whole line end is left out, also an appended LF with the CR before it.
                const bool crlf = b[eol] == '\n' && eol > start && b[eol - 1] == '\r';
                length -= crlf ? 2 : 1;
            } else if (trimMissing && eol == lastByte) {
                length -= 1;
            }
        }
        table.prefetch(h);
        if (queued == kAhead)
            lookUp(pending[next]);
        else
            ++queued;
        pending[next] = {start, length, h};
        next = (next + 1) % kAhead;
        p = eol + 1;
    }
    for (size_t k = kAhead - queued; k < kAhead; ++k)
        lookUp(pending[(next + k) % kAhead]);
    f.hashedLines = LineIndex(f.classes.size());

    // The identical end: lines split at LF only, then the end of the last line.
    if (tail) {
        // Straight into the table from the LFs of the first file: a table of starts per file
        // in between would be as large as the identical end's lines.
        const BytePos shift = f.bufferedBytes - first.bufferedBytes;
        if (end < f.bufferedBytes) {
            f.lineStarts.push_back(std::uint32_t(end));
            for (auto lf = tail->lfs.rbegin(); lf != tail->lfs.rend(); ++lf) {
                const BytePos next = BytePos(*lf) + 1 + shift;
                if (next > end && next < f.bufferedBytes)
                    f.lineStarts.push_back(std::uint32_t(next));
            }
        }
    } else {
        BytePos p = end;
        while (p < f.bufferedBytes) {
            f.lineStarts.push_back(std::uint32_t(p));
            const void* lf = std::memchr(b + p, '\n', size_t(f.bufferedBytes - p));
            p = lf ? BytePos(static_cast<const char*>(lf) - b) + 1 : f.bufferedBytes;
        }
    }
    f.lineStarts.push_back(std::uint32_t(f.bufferedBytes - (f.appendedNewline ? 1 : 0)));
    f.validLines = LineIndex(f.lineStarts.size()) - f.prefixLines;
}

int compareLineTexts(const EngineOptions& o, const char* t1, std::int64_t len1, const char* t2, std::int64_t len2)
{
    if (len1 == len2 && std::memcmp(t1, t2, size_t(len1)) == 0)
        return 0;
    if (!(o.ignoreLineEnds || o.ignoreAllSpace || o.ignoreSpaceChange || o.ignoreCase))
        return 1;

    // The end of a text is a value of its own, so that a NUL byte inside a line does not end
    // the compare early.
    constexpr int kEnd = 256;
    std::int64_t i1 = 0;
    std::int64_t i2 = 0;
    auto next = [](const char* t, std::int64_t len, std::int64_t& i) -> int {
        if (i >= len)
            return kEnd;
        return byteAt(t, i++);
    };
    // A run of white space (started by a byte other than CR and LF) becomes one space when a
    // byte that is not white space follows within the text (the walk resumes at it), and the
    // end when it reaches the end of the text, line end included.
    auto collapseRun = [](const char* t, std::int64_t len, std::int64_t& i) -> int {
        while (i < len && IsEngineSpace(byteAt(t, i)))
            ++i;
        return i < len ? int(' ') : kEnd;
    };
    auto startsRun = [](int c) { return c != kEnd && c != '\n' && c != '\r' && IsEngineSpace((unsigned char)c); };

    for (;;) {
        int c1 = next(t1, len1, i1);
        int c2 = next(t2, len2, i2);
        if (o.ignoreAllSpace) {
            while (startsRun(c1))
                c1 = next(t1, len1, i1);
            while (startsRun(c2))
                c2 = next(t2, len2, i2);
        } else if (o.ignoreSpaceChange) {
            // Runs are collapsed on both sides even where their first bytes agree, so that
            // "a " and "a  " (and "a\t") end alike: only the presence of a run counts.
            if (startsRun(c1))
                c1 = collapseRun(t1, len1, i1);
            if (startsRun(c2))
                c2 = collapseRun(t2, len2, i2);
        }
        if (c1 != c2 && o.ignoreCase && c1 != kEnd && c2 != kEnd) {
            c1 = upperAscii((unsigned char)c1);
            c2 = upperAscii((unsigned char)c2);
        }
        if (c1 != c2)
            return 1;
        if (c1 == kEnd)
            return 0;
    }
}

} // namespace

void SetEngineFileBytes(EngineFile& file, const char* bytes, std::size_t size)
{
    file.buffer.clear();
    file.buffer.reserve(size + 1 + EngineFile::kBufferPadding);
    file.buffer.append(bytes, size);
    file.bufferMemory.reset();
    file.streamed = false;
    file.streamedLines.clear();
    file.reader.reset();
    file.lineEndBytes = -1;
    file.hasFile = true;
    file.preloaded = true;
    file.status.size = std::int64_t(size);
}

int CompareLineTexts(const char* text1, std::int64_t length1, const char* text2, std::int64_t length2)
{
    return compareLineTexts(CurrentEngineOptions(), text1, length1, text2, length2);
}

EngineStreamSettings& CurrentEngineStreamSettings()
{
    static EngineStreamSettings settings;
    return settings;
}

int ReadEngineFiles(EngineFile (&files)[2], bool pretendBinary)
{
    const EngineOptions& o = CurrentEngineOptions();
    EngineFile& f0 = files[0];
    EngineFile& f1 = files[1];
    return RunEngineStage([&]() -> int {
        TailLineEnds tail;
        const bool streamed = !pretendBinary && readInWindows(files, o, CurrentEngineStreamSettings(), tail);
        if (!streamed) {
            loadFile(f0);
            loadFile(f1);
            for (const EngineFile& f : files) {
                if (BytePos(f.buffer.size()) >= kMaxEngineFileSize)
                    refuse(EngineFailure::TooLarge, f, kTooLarge);
            }
            if (pretendBinary)
                return 1;
            if (!o.alwaysText && (looksBinary(f0) || (!f1.sharesBuffer && looksBinary(f1))))
                return 1;

            for (EngineFile& f : files) {
                if (f.lineEndBytes < 0 && !f.sharesBuffer)
                    f.lineEndBytes = countLineEndBytes(f.buffer.constData(), 0, BytePos(f.buffer.size()));
            }
            finishBuffer(f0, o);
            if (f1.sharesBuffer) {
                f1.buffer = f0.buffer;   // shared, never written to again
                f1.bufferMemory = f0.bufferMemory;
                f1.streamed = false;
                f1.bufferedBytes = f0.bufferedBytes;
                f1.missingNewline = f0.missingNewline;
                f1.appendedNewline = f0.appendedNewline;
                f1.lineEndBytes = f0.lineEndBytes;
            } else {
                finishBuffer(f1, o);
            }

            findIdenticalEnds(f0, f1, o);
            recordPrefixLines(f0);
            recordPrefixLines(f1);
        }

        // Line-end bytes bound the number of lines; the tables reserved for them take memory
        // only for the lines that are hashed. The hash buckets are all written, so they are
        // sized for the lines expected between the identical start and end.
        const std::int64_t lines0 = f0.lineEndBytes + 1;
        const std::int64_t lines1 = f1.lineEndBytes + 1;
        f0.classes.reserve(size_t(lines0));
        f1.classes.reserve(size_t(lines1));
        {
            ClassTable table(expectedHashedLines(f0) + expectedHashedLines(f1), lines0 + lines1, files, o);
            hashLines(f0, 0, table, o, streamed ? &tail : nullptr, f0);
            hashLines(f1, 1, table, o, streamed ? &tail : nullptr, f0);
            f0.classLimit = f1.classLimit = table.limit();
        }
        return 0;
    });
}
