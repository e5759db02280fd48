#include "editlib/buffer/LineStore.h"

#include "editlib/buffer/LineFlags.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <cstring>
#include <stdexcept>

namespace {

// Lines read from a file fill chunks to kChunkFill; an insertion splits a chunk above
// kChunkMax; a chunk below kChunkMin joins a neighbour when both fit in one.
// Small chunks keep the scan inside a chunk short (a view asks the mapping for every line it
// paints); many chunks cost only a longer rebuild of the counts when the layout changes.
constexpr int kChunkFill = 128;
// A chunk filled from a file has room for a few more lines: the ghost lines that a compare
// places after loading then fit without moving the chunk (a thousand-odd chunks moved would
// each cost an allocation).
constexpr int kChunkRoom = 8;
constexpr int kChunkMax = 256;
constexpr int kChunkMin = 32;
// Shared text blocks grow with the text read so far, from kFirstBlockChars to kBlockChars
// (4 MB, which the kernel may back with huge pages: a large file then costs a few thousand
// page faults less).
constexpr qsizetype kFirstBlockChars = qsizetype(1) << 15;
constexpr qsizetype kBlockChars = qsizetype(1) << 21;
constexpr size_t kHugePage = size_t(1) << 21;

int capacityFor(int chars)
{
    return ((chars + 1) / 16 + 1) * 16;
}

/// An array of count characters of a line's own, or std::bad_alloc. Lines own theirs through
/// malloc, so that a long line that grows is moved by realloc (which hands a large block's pages
/// over instead of copying them) and never held twice.
char16_t* allocateChars(int count)
{
    const size_t bytes = size_t(count) * sizeof(char16_t);
    void* chars = nullptr;
    if (bytes >= kHugePage) {
        // As a shared block: huge pages where the kernel has them, a few hundred page faults
        // instead of one a page when the line is first written.
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        chars = std::aligned_alloc(kHugePage, rounded);
        if (chars)
            ::madvise(chars, rounded, MADV_HUGEPAGE);
    } else {
        chars = std::malloc(bytes);
    }
    if (!chars)
        throw std::bad_alloc();
    return static_cast<char16_t*>(chars);
}

bool isReal(const SLineInfo& line)
{
    return (line.flags & LineFlagGhost) == 0;
}

} // namespace

LineStore::TextBlock::TextBlock(qsizetype chars)
{
    const size_t bytes = size_t(chars) * sizeof(char16_t);
    if (bytes >= kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        m_chars = static_cast<char16_t*>(std::aligned_alloc(kHugePage, rounded));
        if (m_chars)
            ::madvise(m_chars, rounded, MADV_HUGEPAGE);
    } else {
        m_chars = static_cast<char16_t*>(std::malloc(bytes));
    }
    if (!m_chars)
        throw std::bad_alloc();
}

LineStore::TextBlock::TextBlock(QString&& text) : m_string(std::move(text))
{
    // The string is this block's alone: its array can be written where a line shrinks.
    m_chars = reinterpret_cast<char16_t*>(m_string.data());
}

LineStore::TextBlock::~TextBlock()
{
    if (m_string.isNull())
        std::free(m_chars);
}

LineStore::LineStore() = default;

LineStore::~LineStore()
{
    clear();
}

int LineStore::eolLengthOf(QStringView text)
{
    const qsizetype n = text.size();
    if (n >= 2 && text[n - 2] == u'\r' && text[n - 1] == u'\n')
        return 2;
    if (n >= 1 && (text[n - 1] == u'\r' || text[n - 1] == u'\n'))
        return 1;
    return 0;
}

SLineInfo LineStore::makeLine(QStringView textWithEol)
{
    SLineInfo line;
    const int n = int(textWithEol.size());
    line.capacity = capacityFor(n);
    line.text = allocateChars(line.capacity);
    if (n > 0)
        std::memcpy(line.text, textWithEol.utf16(), size_t(n) * sizeof(char16_t));
    line.text[n] = 0;
    line.eolCount = eolLengthOf(textWithEol);
    line.length = n - line.eolCount;
    return line;
}

void LineStore::freeLine(SLineInfo& line)
{
    if (line.capacity > 0)
        std::free(line.text);
    line.text = nullptr;
    line.capacity = 0;
}

void LineStore::reserve(SLineInfo& line, int chars)
{
    if (line.capacity > 0 && line.capacity >= chars + 1)
        return;
    const int keep = line.fullLength();
    const int wanted = std::max(chars, keep);
    // A line that grows once grows again (typing): a sixteenth more room, so that each
    // character typed into a long line does not move it.
    const int capacity = capacityFor(wanted < INT_MAX / 2 ? wanted + wanted / 16 : wanted);
    if (line.capacity > 0) {
        auto* text = static_cast<char16_t*>(std::realloc(line.text, size_t(capacity) * sizeof(char16_t)));
        if (!text)
            throw std::bad_alloc();
        line.text = text;
    } else {
        char16_t* text = allocateChars(capacity);
        if (keep > 0)
            std::memcpy(text, line.text, size_t(keep) * sizeof(char16_t));
        line.text = text;
    }
    line.text[keep] = 0;
    line.capacity = capacity;
}

void LineStore::grow(int index, int chars)
{
    SLineInfo& line = editable(index);
    char16_t* const block = line.capacity == 0 ? line.text : nullptr;
    reserve(line, chars);
    // A string adopted by appendLoaded holds that one line alone.
    if (block) {
        for (TextBlock& text : m_blocks) {
            if (text.data() == block) {
                text.releaseString();
                break;
            }
        }
    }
}

// ---- counts ----

void LineStore::add(std::vector<int>& tree, int chunk, int delta) const
{
    const int n = int(m_chunks.size());
    for (int k = chunk + 1; k <= n; k += k & -k)
        tree[size_t(k)] += delta;
}

int LineStore::prefix(const std::vector<int>& tree, int chunks) const
{
    int sum = 0;
    for (int k = chunks; k > 0; k -= k & -k)
        sum += tree[size_t(k)];
    return sum;
}

void LineStore::rebuildCounts() const
{
    const int n = int(m_chunks.size());
    m_lineTree.assign(size_t(n) + 1, 0);
    m_realTree.assign(size_t(n) + 1, 0);
    for (int k = 1; k <= n; ++k) {
        m_lineTree[size_t(k)] += int(m_chunks[size_t(k - 1)].lines.size());
        m_realTree[size_t(k)] += m_chunks[size_t(k - 1)].real;
        const int parent = k + (k & -k);
        if (parent <= n) {
            m_lineTree[size_t(parent)] += m_lineTree[size_t(k)];
            m_realTree[size_t(parent)] += m_realTree[size_t(k)];
        }
    }
    m_topBit = 1;
    while (m_topBit * 2 <= n)
        m_topBit *= 2;
    m_countsStale = false;
}

void LineStore::ensureCounts() const
{
    if (m_countsStale)
        rebuildCounts();
}

LineStore::Place LineStore::locate(int index) const
{
    if (index < 0 || index >= m_size)
        throw std::invalid_argument("line index out of range");
    // An edit asks for the same line several times in a row.
    if (m_cachedChunk >= 0 && index >= m_cachedStart
        && index - m_cachedStart < int(m_chunks[size_t(m_cachedChunk)].lines.size()))
        return {m_cachedChunk, index - m_cachedStart};
    ensureCounts();
    // The last chunk whose preceding chunks hold at most index lines holds the line (no chunk
    // is empty).
    const int n = int(m_chunks.size());
    int pos = 0;
    int rest = index;
    for (int step = m_topBit; step > 0; step /= 2) {
        const int next = pos + step;
        if (next <= n && m_lineTree[size_t(next)] <= rest) {
            pos = next;
            rest -= m_lineTree[size_t(next)];
        }
    }
    m_cachedChunk = pos;
    m_cachedStart = index - rest;
    return {pos, rest};
}

// ---- lines ----

const SLineInfo& LineStore::at(int index) const
{
    const Place p = locate(index);
    return m_chunks[size_t(p.chunk)].lines[size_t(p.offset)];
}

SLineInfo& LineStore::editable(int index)
{
    const Place p = locate(index);
    return m_chunks[size_t(p.chunk)].lines[size_t(p.offset)];
}

void LineStore::setFlags(int index, quint32 flags)
{
    const Place p = locate(index);
    Chunk& chunk = m_chunks[size_t(p.chunk)];
    SLineInfo& line = chunk.lines[size_t(p.offset)];
    const bool wasReal = isReal(line);
    line.flags = flags;
    const bool nowReal = isReal(line);
    if (wasReal != nowReal) {
        const int delta = nowReal ? 1 : -1;
        chunk.real += delta;
        m_real += delta;
        add(m_realTree, p.chunk, delta);
    }
}

void LineStore::splitIfLarge(int chunkIndex)
{
    Chunk& chunk = m_chunks[size_t(chunkIndex)];
    if (int(chunk.lines.size()) <= kChunkMax)
        return;
    // Cut into pieces of kChunkFill lines.
    std::vector<Chunk> pieces;
    const int total = int(chunk.lines.size());
    for (int from = 0; from < total; from += kChunkFill) {
        const int to = std::min(total, from + kChunkFill);
        Chunk piece;
        piece.lines.assign(chunk.lines.begin() + from, chunk.lines.begin() + to);
        piece.real = int(std::count_if(piece.lines.begin(), piece.lines.end(), isReal));
        pieces.push_back(std::move(piece));
    }
    m_chunks.erase(m_chunks.begin() + chunkIndex);
    m_chunks.insert(m_chunks.begin() + chunkIndex, std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
    m_countsStale = true;
}

void LineStore::mergeIfSmall(int chunkIndex)
{
    if (chunkIndex < 0 || chunkIndex >= int(m_chunks.size()))
        return;
    Chunk& chunk = m_chunks[size_t(chunkIndex)];
    if (chunk.lines.empty()) {
        m_chunks.erase(m_chunks.begin() + chunkIndex);
        m_countsStale = true;
        return;
    }
    if (int(chunk.lines.size()) >= kChunkMin)
        return;
    for (const int neighbour : {chunkIndex - 1, chunkIndex + 1}) {
        if (neighbour < 0 || neighbour >= int(m_chunks.size()))
            continue;
        Chunk& other = m_chunks[size_t(neighbour)];
        if (other.lines.size() + chunk.lines.size() > size_t(kChunkMax))
            continue;
        Chunk& first = m_chunks[size_t(std::min(chunkIndex, neighbour))];
        Chunk& second = m_chunks[size_t(std::max(chunkIndex, neighbour))];
        first.lines.insert(first.lines.end(), second.lines.begin(), second.lines.end());
        first.real += second.real;
        m_chunks.erase(m_chunks.begin() + std::max(chunkIndex, neighbour));
        m_countsStale = true;
        return;
    }
}

void LineStore::insert(int index, std::vector<SLineInfo>&& lines)
{
    if (index < 0 || index > m_size)
        throw std::invalid_argument("line index out of range");
    if (lines.empty())
        return;
    ensureCounts();
    m_cachedChunk = -1;
    int chunkIndex;
    int offset;
    if (m_chunks.empty()) {
        m_chunks.emplace_back();
        m_countsStale = true;
        chunkIndex = 0;
        offset = 0;
    } else if (index == m_size) {
        chunkIndex = int(m_chunks.size()) - 1;
        offset = int(m_chunks.back().lines.size());
    } else {
        const Place p = locate(index);
        chunkIndex = p.chunk;
        offset = p.offset;
    }
    Chunk& chunk = m_chunks[size_t(chunkIndex)];
    const int added = int(lines.size());
    const int addedReal = int(std::count_if(lines.begin(), lines.end(), isReal));
    chunk.lines.insert(chunk.lines.begin() + offset, lines.begin(), lines.end());
    chunk.real += addedReal;
    m_size += added;
    m_real += addedReal;
    lines.clear();
    if (!m_countsStale) {
        add(m_lineTree, chunkIndex, added);
        add(m_realTree, chunkIndex, addedReal);
    }
    splitIfLarge(chunkIndex);
    m_cachedChunk = -1;
}

void LineStore::erase(int index, int count)
{
    if (count <= 0)
        return;
    if (index < 0 || count > m_size - index)
        throw std::invalid_argument("line range out of range");
    Place p = locate(index);
    m_cachedChunk = -1;
    int left = count;
    int chunkIndex = p.chunk;
    int offset = p.offset;
    while (left > 0) {
        Chunk& chunk = m_chunks[size_t(chunkIndex)];
        const int take = std::min(left, int(chunk.lines.size()) - offset);
        int removedReal = 0;
        for (int k = offset; k < offset + take; ++k) {
            SLineInfo& line = chunk.lines[size_t(k)];
            removedReal += isReal(line) ? 1 : 0;
            freeLine(line);
        }
        chunk.lines.erase(chunk.lines.begin() + offset, chunk.lines.begin() + offset + take);
        chunk.real -= removedReal;
        m_size -= take;
        m_real -= removedReal;
        if (!m_countsStale) {
            add(m_lineTree, chunkIndex, -take);
            add(m_realTree, chunkIndex, -removedReal);
        }
        left -= take;
        if (chunk.lines.empty()) {
            m_chunks.erase(m_chunks.begin() + chunkIndex);
            m_countsStale = true;
        } else {
            ++chunkIndex;
        }
        offset = 0;
    }
    mergeIfSmall(std::min(p.chunk, int(m_chunks.size()) - 1));
    m_cachedChunk = -1;
}

int LineStore::eraseFlagged(quint32 mask)
{
    m_cachedChunk = -1;
    int removed = 0;
    for (Chunk& chunk : m_chunks) {
        auto kept = chunk.lines.begin();
        for (SLineInfo& line : chunk.lines) {
            if (line.flags & mask) {
                freeLine(line);
                ++removed;
            } else {
                *kept++ = line;
            }
        }
        chunk.lines.erase(kept, chunk.lines.end());
        chunk.real = int(std::count_if(chunk.lines.begin(), chunk.lines.end(), isReal));
    }
    std::erase_if(m_chunks, [](const Chunk& chunk) { return chunk.lines.empty(); });
    m_size = 0;
    m_real = 0;
    for (const Chunk& chunk : m_chunks) {
        m_size += int(chunk.lines.size());
        m_real += chunk.real;
    }
    m_countsStale = true;
    return removed;
}

void LineStore::clear()
{
    m_cachedChunk = -1;
    for (Chunk& chunk : m_chunks) {
        for (SLineInfo& line : chunk.lines)
            freeLine(line);
    }
    m_chunks.clear();
    m_blocks.clear();
    m_blockChars = 0;
    m_blockFree = nullptr;
    m_blockLeft = 0;
    m_size = 0;
    m_real = 0;
    m_countsStale = true;
}

void LineStore::appendShared(QStringView text, QStringView eol)
{
    const qsizetype n = text.size() + eol.size();
    if (m_blockLeft < n + 1) {
        const qsizetype grown = std::clamp(m_blockChars, kFirstBlockChars, kBlockChars);
        const qsizetype blockSize = std::max(grown, n + 1);
        m_blocks.push_back(TextBlock(blockSize));
        m_blockFree = m_blocks.back().data();
        m_blockLeft = blockSize;
        m_blockChars += blockSize;
    }
    SLineInfo line;
    line.text = m_blockFree;
    if (!text.isEmpty())
        std::memcpy(line.text, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    if (!eol.isEmpty())
        std::memcpy(line.text + text.size(), eol.utf16(), size_t(eol.size()) * sizeof(char16_t));
    line.text[n] = 0;
    m_blockFree += n + 1;
    m_blockLeft -= n + 1;
    line.length = int(text.size());
    line.eolCount = int(eol.size());
    appendLine(line);
}

void LineStore::appendLoaded(QString&& text, QStringView eol)
{
    if (text.size() + eol.size() < kAdoptedChars) {
        appendShared(text, eol);
        return;
    }
    SLineInfo line;
    line.length = int(text.size());
    line.eolCount = int(eol.size());
    // A string keeps a NUL after its characters, also after the line end appended here.
    text.append(eol);
    m_blocks.push_back(TextBlock(std::move(text)));
    line.text = m_blocks.back().data();
    appendLine(line);
}

void LineStore::appendLine(SLineInfo line)
{
    if (m_chunks.empty() || m_chunks.back().lines.size() >= size_t(kChunkFill)) {
        m_chunks.emplace_back();
        m_chunks.back().lines.reserve(size_t(kChunkFill + kChunkRoom));
    }
    m_cachedChunk = -1;
    m_chunks.back().lines.push_back(line);
    ++m_chunks.back().real;
    ++m_size;
    ++m_real;
    m_countsStale = true;
}

// ---- real lines ----

int LineStore::realBefore(int index) const
{
    if (index <= 0)
        return 0;
    if (index >= m_size)
        return m_real;
    const Place p = locate(index);
    const Chunk& chunk = m_chunks[size_t(p.chunk)];
    int count = prefix(m_realTree, p.chunk);
    if (chunk.real == int(chunk.lines.size()))
        return count + p.offset;
    for (int k = 0; k < p.offset; ++k)
        count += isReal(chunk.lines[size_t(k)]) ? 1 : 0;
    return count;
}

int LineStore::findReal(int real) const
{
    if (real < 0 || real >= m_real)
        throw std::invalid_argument("real line out of range");
    ensureCounts();
    // The last chunk whose preceding chunks hold at most real real lines holds it.
    const int n = int(m_chunks.size());
    int pos = 0;
    int rest = real;
    for (int step = m_topBit; step > 0; step /= 2) {
        const int next = pos + step;
        if (next <= n && m_realTree[size_t(next)] <= rest) {
            pos = next;
            rest -= m_realTree[size_t(next)];
        }
    }
    const Chunk& chunk = m_chunks[size_t(pos)];
    int index = prefix(m_lineTree, pos);
    if (chunk.real == int(chunk.lines.size()))
        return index + rest;
    for (const SLineInfo& line : chunk.lines) {
        if (isReal(line) && rest-- == 0)
            return index;
        ++index;
    }
    throw std::logic_error("real line counts out of step");
}
