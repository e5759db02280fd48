#include "tabrith/engine/LineReader.h"

#include "platform/FileRead.h"

#include <algorithm>
#include <cstring>

namespace {

/// Bytes tested for a NUL when deciding whether a file is binary.
constexpr BytePos kBinaryTestBytes = 8192;

/// Bucket counts of the class hash table.
constexpr std::int64_t kPrimes[] = {
    509, 1021, 2039, 4093, 8191, 16381, 32749, 65521, 131071, 262139, 524287, 1048573,
    2097143, 4194301, 8388593, 16777213, 33554393, 67108859, 134217689, 268435399,
    536870909, 1073741789, 2147483647};

inline unsigned char byteAt(const char* p, BytePos i) { return static_cast<unsigned char>(p[i]); }

inline unsigned char lowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline unsigned char upperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

inline std::uint32_t hashStep(std::uint32_t h, unsigned char c)
{
    return ((h << 7) | (h >> 25)) + c;
}

/// Reads the bytes of a file from its path (unless it has none or was given bytes).
void loadFile(EngineFile& file)
{
    if (file.preloaded || file.sharesBuffer)
        return;
    file.buffer.clear();
    if (!file.hasFile)
        return;
    if (file.status.regular && file.status.size >= kMaxEngineFileSize)
        throw EngineFatalError(EngineFailure::TooLarge,
                               QStringLiteral("%1: file is too large to compare (2 GiB or more)").arg(file.name));
    QString error;
    QByteArray bytes;
    // Reading stops at the limit: a file that grew to it since its status was read is refused too.
    if (!plat::readFileHead(file.name, kMaxEngineFileSize, bytes, &error))
        throw EngineFatalError(EngineFailure::ReadFailed, QStringLiteral("%1: %2").arg(file.name, error));
    if (bytes.size() >= kMaxEngineFileSize)
        throw EngineFatalError(EngineFailure::TooLarge,
                               QStringLiteral("%1: file is too large to compare (2 GiB or more)").arg(file.name));
    file.buffer = std::move(bytes);
}

bool looksBinary(const EngineFile& file)
{
    const BytePos n = std::min<BytePos>(file.buffer.size(), kBinaryTestBytes);
    return n > 0 && std::memchr(file.buffer.constData(), 0, size_t(n)) != nullptr;
}

/// Appends the missing final LF and the four zero bytes that end every buffer.
void finishBuffer(EngineFile& file, const EngineOptions& o)
{
    const BytePos n = file.buffer.size();
    file.missingNewline = 0;
    file.appendedNewline = false;
    file.buffer.reserve(qsizetype(n + 5));
    if (n > 0 && file.buffer.at(qsizetype(n - 1)) != '\n') {
        file.buffer.append('\n');
        file.appendedNewline = true;
        file.missingNewline = o.ignoreBlankLines ? 0 : 1;
    }
    file.bufferedBytes = file.buffer.size();
    file.buffer.append(4, '\0');
}

/// Index of the first byte at which the two buffers differ, at most min(n0, n1).
BytePos firstDifference(const char* a, const char* b, BytePos n)
{
    BytePos i = 0;
    while (i + 8 <= n) {
        std::uint64_t wa, wb;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        if (wa != wb)
            break;
        i += 8;
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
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
        while (p0 > stop0 && b0[p0 - 1] == b1[p1 - 1])
            --p0, --p1;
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

/// LF bytes between the identical start and end: about the number of lines to hash.
std::int64_t countLineFeeds(const EngineFile& f)
{
    const char* b = f.data();
    return std::int64_t(std::count(b + f.prefixEnd, b + f.suffixBegin, '\n'));
}

/// Line starts of the identical start: lines end after LF or after a lone CR.
void recordPrefixLines(EngineFile& f)
{
    const char* b = f.data();
    std::vector<BytePos> starts;
    BytePos p = 0;
    while (p < f.prefixEnd) {
        starts.push_back(p);
        while (p < f.prefixEnd) {
            const char c = b[p++];
            if (c == '\n' || (c == '\r' && b[p] != '\n'))
                break;
        }
    }
    f.prefixLines = LineIndex(starts.size());
    f.lineBase = -f.prefixLines;
    f.lineStarts = std::move(starts);
}

/// The class table shared by both files of a run.
class ClassTable {
public:
    ClassTable(std::int64_t expectedLines, const EngineOptions& o) : m_options(o)
    {
        const std::int64_t third = expectedLines / 3;
        std::int64_t buckets = kPrimes[std::size(kPrimes) - 1];
        for (std::int64_t prime : kPrimes) {
            if (prime >= third) {
                buckets = prime;
                break;
            }
        }
        m_buckets.assign(size_t(buckets), 0);
        m_classes.reserve(size_t(std::min<std::int64_t>(expectedLines, 1 << 20)) + 1);
        m_classes.push_back({});   // class 0 is never given to a line
    }

    LineIndex classOf(std::uint32_t hash, const char* text, std::int64_t length)
    {
        LineIndex& head = m_buckets[hash % m_buckets.size()];
        for (LineIndex c = head; c != 0; c = m_classes[size_t(c)].next) {
            const LineClass& k = m_classes[size_t(c)];
            if (k.hash == hash && (k.length == length || m_options.lengthVaries)
                && CompareLineTexts(k.text, k.length, text, length) == 0)
                return c;
        }
        const LineIndex created = LineIndex(m_classes.size());
        m_classes.push_back({head, hash, text, length});
        head = created;
        return created;
    }

    LineIndex limit() const { return LineIndex(m_classes.size()); }

private:
    /// One class: the next class of its bucket, its hash, and the first line that made it.
    struct LineClass {
        LineIndex next = 0;
        std::uint32_t hash = 0;
        const char* text = nullptr;
        std::int64_t length = 0;
    };
    const EngineOptions& m_options;
    std::vector<LineIndex> m_buckets;
    std::vector<LineClass> m_classes;
};

/// Hashes the lines between the identical start and end and records the line starts of the
/// identical end.
void hashLines(EngineFile& f, ClassTable& table, const EngineOptions& o)
{
    const char* b = f.data();
    const BytePos end = f.suffixBegin;
    const BytePos lastByte = f.bufferedBytes - 1;
    const bool trimMissing = f.missingNewline && !IsEditScriptStyle(o);
    const bool anySpaceRule = o.ignoreLineEnds || o.ignoreAllSpace || o.ignoreSpaceChange || o.ignoreCase;

    f.classes.clear();
    BytePos p = f.prefixEnd;
    while (p < end) {
        const BytePos start = p;
        // The line ends at LF or at a CR that no LF follows.
        BytePos eol = start;
        while (eol < end) {
            const char c = b[eol];
            if (c == '\n' || (c == '\r' && b[eol + 1] != '\n'))
                break;
            ++eol;
        }
        if (eol == end)   // cannot happen for a well-formed region; keep the scan bounded
            eol = end - 1;

        std::uint32_t h = 0;
        if (!anySpaceRule) {
            for (BytePos i = start; i < eol; ++i)
                h = hashStep(h, byteAt(b, i));
        } else {
            for (BytePos i = start; i < eol; ++i) {
                unsigned char c = byteAt(b, i);
                if (o.ignoreLineEnds && (c == '\r' || c == '\n'))
                    continue;
                if (o.ignoreAllSpace && IsEngineSpace(c))
                    continue;
                if (o.ignoreSpaceChange && IsEngineSpace(c)) {
                    BytePos j = i;
                    while (j < eol && IsEngineSpace(byteAt(b, j)))
                        ++j;
                    if (j == eol)
                        break;           // trailing white space adds nothing
                    h = hashStep(h, ' ');
                    i = j - 1;
                    continue;
                }
                if (o.ignoreCase)
                    c = lowerAscii(c);
                h = hashStep(h, c);
            }
        }

        std::int64_t length = eol + 1 - start;
        if (o.ignoreLineEnds) {
            // The whole line end is left out, also an appended LF with the CR before it.
            const bool crlf = b[eol] == '\n' && eol > start && b[eol - 1] == '\r';
            length -= crlf ? 2 : 1;
        } else if (trimMissing && eol == lastByte) {
            length -= 1;
        }

        f.lineStarts.push_back(start);
        f.classes.push_back(table.classOf(h, b + start, length));
        p = eol + 1;
    }
    f.hashedLines = LineIndex(f.classes.size());

    // The identical end: lines split at LF only, then the end of the last line.
    p = end;
    while (p < f.bufferedBytes) {
        f.lineStarts.push_back(p);
        const void* lf = std::memchr(b + p, '\n', size_t(f.bufferedBytes - p));
        p = lf ? BytePos(static_cast<const char*>(lf) - b) + 1 : f.bufferedBytes;
    }
    f.lineStarts.push_back(f.bufferedBytes - (f.appendedNewline ? 1 : 0));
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

void SetEngineFileBytes(EngineFile& file, const QByteArray& bytes)
{
    file.buffer = bytes;
    file.hasFile = true;
    file.preloaded = true;
    file.status.size = bytes.size();
    file.status.regular = true;
}

int CompareLineTexts(const char* text1, std::int64_t length1, const char* text2, std::int64_t length2)
{
    return compareLineTexts(CurrentEngineOptions(), text1, length1, text2, length2);
}

int ReadEngineFiles(EngineFile (&files)[2], bool pretendBinary)
{
    const EngineOptions& o = CurrentEngineOptions();
    EngineFile& f0 = files[0];
    EngineFile& f1 = files[1];
    return RunEngineStage([&]() -> int {
        loadFile(f0);
        loadFile(f1);
        if (pretendBinary)
            return 1;
        if (!o.alwaysText && (looksBinary(f0) || (!f1.sharesBuffer && looksBinary(f1))))
            return 1;

        finishBuffer(f0, o);
        if (f1.sharesBuffer) {
            f1.buffer = f0.buffer;   // shared, never written to again
            f1.bufferedBytes = f0.bufferedBytes;
            f1.missingNewline = f0.missingNewline;
            f1.appendedNewline = f0.appendedNewline;
        } else {
            finishBuffer(f1, o);
        }

        findIdenticalEnds(f0, f1, o);
        recordPrefixLines(f0);
        recordPrefixLines(f1);

        // Counting the LFs is cheap next to hashing, and sizes the tables to the text.
        const std::int64_t guess0 = countLineFeeds(f0) + 16;
        const std::int64_t guess1 = countLineFeeds(f1) + 16;
        f0.lineStarts.reserve(f0.lineStarts.size() + size_t(guess0));
        f1.lineStarts.reserve(f1.lineStarts.size() + size_t(guess1));
        f0.classes.reserve(size_t(guess0));
        f1.classes.reserve(size_t(guess1));
        {
            ClassTable table(guess0 + guess1 + 1, o);
            hashLines(f0, table, o);
            hashLines(f1, table, o);
            f0.classLimit = f1.classLimit = table.limit();
        }
        return 0;
    });
}
