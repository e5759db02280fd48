/*
 * Keeps a byte sequence as an ordered list of pieces, each pointing into the mapped file or into
 * blocks of added bytes, so that an edit changes the list and leaves the bytes already held where
 * they are. Reads find a piece by binary search over the start offsets and then work inside it.
 * Insert and Remove first cut the list with SplitAt so that the edit falls on a piece boundary,
 * and end with Recount, which rebuilds the starts and the size. No piece is ever empty, which
 * keeps the starts strictly ascending.
 */
#include "brisnal/core/PieceBuffer.h"

#include <algorithm>
#include <cstring>

namespace brisnal {

namespace {

// Added bytes are kept in blocks of this size (or one block of their own when larger).
constexpr qint64 kBlockSize = 64 * 1024;

} // namespace

PieceBuffer::PieceBuffer() = default;
PieceBuffer::~PieceBuffer() = default;
PieceBuffer::PieceBuffer(PieceBuffer&&) noexcept = default;
PieceBuffer& PieceBuffer::operator=(PieceBuffer&&) noexcept = default;

bool PieceBuffer::OpenFile(const QString& path, QString* errorText)
{
    // Emptied before the attempt, so a failed open leaves an empty buffer rather than the previous
    // bytes.
    Clear();
    auto file = std::make_shared<MappedFile>();
    if (!file->Open(path, errorText))
        return false;
    if (file->size() > 0)
        m_pieces.push_back({file->data(), file->size()});
    m_file = std::move(file);
    Recount();
    return true;
}

void PieceBuffer::SetBytes(const QByteArray& bytes)
{
    Clear();
    if (!bytes.isEmpty())
        m_pieces.push_back({Store(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size()), bytes.size()});
    Recount();
}

void PieceBuffer::Clear()
{
    m_pieces.clear();
    m_starts.clear();
    m_blocks.clear();
    m_blockUsed = m_blockSize = 0;
    m_file.reset();
    m_size = 0;
}

std::size_t PieceBuffer::FindPiece(qint64 offset) const
{
    // The first start greater than offset belongs to the piece after the wanted one. With starts
    // 0, 4 and 9, offset 4 finds index 2 and gives piece 1, while offset 3 gives piece 0.
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return std::size_t(it - m_starts.begin()) - 1;
}

unsigned char PieceBuffer::at(qint64 offset) const
{
    const std::size_t i = FindPiece(offset);
    return m_pieces[i].data[offset - m_starts[i]];
}

PieceBuffer::Span PieceBuffer::SpanAt(qint64 offset) const
{
    if (offset < 0 || offset >= m_size)
        return {};
    const std::size_t i = FindPiece(offset);
    const qint64 inside = offset - m_starts[i];
    return {m_pieces[i].data + inside, m_pieces[i].size - inside};
}

qint64 PieceBuffer::FileOffset(std::size_t i, qint64 inside) const
{
    // File bytes are told from added ones by address alone: a piece whose data lies within the
    // mapping belongs to the file.
    const unsigned char* begin = m_file ? m_file->data() : nullptr;
    const Piece& piece = m_pieces[i];
    if (!begin || piece.data < begin || piece.data >= begin + m_file->size())
        return -1;
    return piece.data - begin + inside;
}

qint64 PieceBuffer::ZerosAt(qint64 offset) const
{
    if (offset < 0 || offset >= m_size)
        return 0;
    const std::size_t i = FindPiece(offset);
    const qint64 inside = offset - m_starts[i];
    const qint64 at = FileOffset(i, inside);
    return at < 0 ? 0 : std::min(m_file->ZerosAt(at), m_pieces[i].size - inside);
}

qint64 PieceBuffer::ZerosBefore(qint64 offset) const
{
    if (offset <= 0 || offset > m_size)
        return 0;
    // Searching for offset - 1 picks the piece that ends at offset when offset is a boundary, so
    // inside is at least 1.
    const std::size_t i = FindPiece(offset - 1);
    const qint64 inside = offset - m_starts[i];
    const qint64 at = FileOffset(i, inside);
    // The piece may end at the end of the file, where "at" is one past its last byte.
    return at < 0 ? 0 : std::min(m_file->ZerosBefore(at), inside);
}

PieceBuffer::Span PieceBuffer::SpanBefore(qint64 offset) const
{
    if (offset <= 0 || offset > m_size)
        return {};
    const std::size_t i = FindPiece(offset - 1);
    return {m_pieces[i].data, offset - m_starts[i]};
}

qint64 PieceBuffer::Read(qint64 offset, unsigned char* dest, qint64 count) const
{
    qint64 copied = 0;
    while (copied < count && offset + copied < m_size) {
        const std::size_t i = FindPiece(offset + copied);
        const qint64 inside = offset + copied - m_starts[i];
        const qint64 n = std::min(m_pieces[i].size - inside, count - copied);
        if (const qint64 at = FileOffset(i, inside); at >= 0)
            m_file->ReadAt(at, dest + copied, n);
        else
            std::memcpy(dest + copied, m_pieces[i].data + inside, size_t(n));
        copied += n;
    }
    return copied;
}

QByteArray PieceBuffer::Bytes(qint64 offset, qint64 count) const
{
    if (offset < 0 || offset >= m_size || count <= 0)
        return {};
    // The count is clipped to the bytes that exist, so Read fills the whole uninitialized array.
    QByteArray out(qsizetype(std::min(count, m_size - offset)), Qt::Uninitialized);
    Read(offset, reinterpret_cast<unsigned char*>(out.data()), out.size());
    return out;
}

std::vector<PieceBuffer::Extent> PieceBuffer::Extents() const
{
    std::vector<Extent> extents;
    extents.reserve(m_pieces.size());
    for (std::size_t i = 0; i < m_pieces.size(); ++i)
        extents.push_back({FileOffset(i, 0), m_pieces[i].data, m_pieces[i].size});
    return extents;
}

const unsigned char* PieceBuffer::Store(const unsigned char* bytes, qint64 count)
{
    // A count that does not fit the rest of the last block opens a new one, and that rest stays
    // unused. With 65530 of 65536 bytes used, 10 more bytes start a new block; 100000 bytes get a
    // block of exactly that size.
    if (m_blocks.empty() || m_blockSize - m_blockUsed < count) {
        m_blockSize = std::max(kBlockSize, count);
        m_blocks.push_back(std::make_unique<unsigned char[]>(size_t(m_blockSize)));
        m_blockUsed = 0;
    }
    unsigned char* place = m_blocks.back().get() + m_blockUsed;
    std::memcpy(place, bytes, size_t(count));
    m_blockUsed += count;
    return place;
}

std::size_t PieceBuffer::SplitAt(qint64 offset)
{
    if (offset >= m_size)
        return m_pieces.size();
    const std::size_t i = FindPiece(offset);
    const qint64 inside = offset - m_starts[i];
    if (inside == 0)
        return i;
    // Copied because the next line shortens the original, whose full size is still needed for the
    // second half.
    const Piece piece = m_pieces[i];
    m_pieces[i].size = inside;
    m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(i) + 1, {piece.data + inside, piece.size - inside});
    // The starts are kept in step here, without a Recount, because Remove splits a second time
    // before it recounts.
    m_starts.insert(m_starts.begin() + std::ptrdiff_t(i) + 1, offset);
    return i + 1;
}

void PieceBuffer::Overwrite(qint64 offset, unsigned char byte)
{
    if (offset < 0 || offset >= m_size)
        return;
    // The new byte goes into the added store, never into the mapping. Overwriting consecutive
    // offsets extends one added piece, since Insert finds the previous byte just before.
    Remove(offset, 1);
    Insert(offset, QByteArray(1, char(byte)));
}

void PieceBuffer::Insert(qint64 offset, const QByteArray& bytes)
{
    if (bytes.isEmpty() || offset < 0 || offset > m_size)
        return;
    const std::size_t i = SplitAt(offset);
    const auto* source = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qint64 count = bytes.size();
    // Typing one byte after another extends the piece of the bytes typed before, so that a run
    // of typing stays one piece.
    if (i > 0 && !m_blocks.empty() && m_pieces[i - 1].data + m_pieces[i - 1].size == m_blocks.back().get() + m_blockUsed
        && m_blockSize - m_blockUsed >= count) {
        // The room check above ensures that Store copies right behind the piece's last byte; in a
        // new block the longer piece would run past its own.
        Store(source, count);
        m_pieces[i - 1].size += count;
    } else {
        m_pieces.insert(m_pieces.begin() + std::ptrdiff_t(i), {Store(source, count), count});
    }
    Recount();
}

void PieceBuffer::Remove(qint64 offset, qint64 count)
{
    if (offset < 0 || offset >= m_size || count <= 0)
        return;
    const qint64 end = std::min(m_size, offset + count);
    const std::size_t first = SplitAt(offset);
    // The second cut lies after the first, so first stays valid. Removing 2 bytes at offset 2 from
    // a single piece ABCDEF gives AB, CD and EF with first 1 and last 2, and only CD is erased.
    const std::size_t last = SplitAt(end);
    m_pieces.erase(m_pieces.begin() + std::ptrdiff_t(first), m_pieces.begin() + std::ptrdiff_t(last));
    Recount();
}

void PieceBuffer::Recount()
{
    m_starts.resize(m_pieces.size());
    qint64 offset = 0;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        m_starts[i] = offset;
        offset += m_pieces[i].size;
    }
    m_size = offset;
}

} // namespace brisnal
