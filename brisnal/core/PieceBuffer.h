#pragma once
// One side's bytes as the hex compare shows and edits them: the mapped file (MappedFile.h)
// with a table of pieces over it, so that overwriting, inserting and removing bytes in a file
// larger than memory costs memory in proportion to the edits, not to the file. The original
// file is never written through the mapping; Save (HexSave.h) writes the pieces out.
#include "brisnal/core/MappedFile.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <memory>
#include <vector>

namespace brisnal {

class PieceBuffer {
public:
    /// A stretch of bytes that lie one after the other in memory.
    struct Span {
        const unsigned char* data = nullptr;
        qint64 size = 0;
    };

    PieceBuffer();
    ~PieceBuffer();
    PieceBuffer(PieceBuffer&&) noexcept;
    PieceBuffer& operator=(PieceBuffer&&) noexcept;

    /// Maps the file at path; false with the system's reason when it cannot (the buffer is then
    /// empty). An empty file gives an empty buffer.
    bool OpenFile(const QString& path, QString* errorText = nullptr);
    /// Bytes held in memory in place of a file (for tests).
    void SetBytes(const QByteArray& bytes);
    /// Empties the buffer and lets go of the mapping.
    void Clear();

    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    /// The byte at offset; offset must be below size().
    unsigned char at(qint64 offset) const;
    /// The longest stretch of contiguous bytes that starts at offset (size 0 at or beyond the end).
    Span SpanAt(qint64 offset) const;
    /// The longest stretch of contiguous bytes that ends just before offset (size 0 at or
    /// before the start).
    Span SpanBefore(qint64 offset) const;
    /// The number of bytes from offset on known to be zeros of a hole in the mapped file
    /// (MappedFile::ZerosAt), within one stretch; 0 when none are known.
    qint64 ZerosAt(qint64 offset) const;
    /// The same for the bytes just before offset.
    qint64 ZerosBefore(qint64 offset) const;
    /// Copies up to count bytes from offset into dest; returns the number copied. Bytes of the
    /// file are read through its descriptor, not the mapping (MappedFile::ReadAt).
    qint64 Read(qint64 offset, unsigned char* dest, qint64 count) const;
    /// Up to count bytes from offset as a byte array (for tests, copy and small reads).
    QByteArray Bytes(qint64 offset, qint64 count) const;

    /// A piece of the bytes in order: either a stretch of the mapped file (fileOffset >= 0, its
    /// bytes best read through File()'s descriptor) or bytes added by editing (fileOffset -1,
    /// data points to them).
    struct Extent {
        qint64 fileOffset = -1;
        const unsigned char* data = nullptr;
        qint64 size = 0;
    };
    /// The pieces from the first byte to the last; as many as the edits made them.
    std::vector<Extent> Extents() const;
    /// The mapped file the bytes were loaded from, or null (bytes set in memory, or cleared).
    const MappedFile* File() const { return m_file.get(); }

    /// Replaces the byte at offset (offset < size()).
    void Overwrite(qint64 offset, unsigned char byte);
    /// Inserts bytes before offset (offset <= size()).
    void Insert(qint64 offset, const QByteArray& bytes);
    /// Removes count bytes from offset (clipped to the end).
    void Remove(qint64 offset, qint64 count);

private:
    struct Piece {
        const unsigned char* data;
        qint64 size;
    };
    /// Index of the piece holding offset (offset < size()).
    std::size_t FindPiece(qint64 offset) const;
    /// Makes a piece start at offset (offset <= size()) and returns its index.
    std::size_t SplitAt(qint64 offset);
    /// Where in the mapped file the byte at inside of piece i lies, or -1 for added bytes.
    qint64 FileOffset(std::size_t i, qint64 inside) const;
    /// Copies bytes into the added-bytes store; the pointer stays valid while the buffer lives.
    const unsigned char* Store(const unsigned char* bytes, qint64 count);
    void Recount();

    std::shared_ptr<MappedFile> m_file;
    // Typed, pasted and inserted bytes: blocks that are never moved, so pieces can point in.
    std::vector<std::unique_ptr<unsigned char[]>> m_blocks;
    qint64 m_blockUsed = 0;
    qint64 m_blockSize = 0;
    std::vector<Piece> m_pieces;
    std::vector<qint64> m_starts;      // offset of each piece, for the binary search
    qint64 m_size = 0;
};

} // namespace brisnal
