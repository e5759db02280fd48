#pragma once
// The beginning of a text file in memory, with the class of its first four bytes (byte-order
// marks and the zero-byte patterns of UTF-8, UTF-16 and UCS-4), optionally converted to UTF-8.
//
// The bytes are read into memory rather than mapped: a file that another program truncates
// while we look at it cannot bring the process down. Only regular files are read (a pipe or
// a device never blocks the reader).
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>

/// The class of the first four bytes b0..b3 given as b0 | b1 << 8 | b2 << 16 | b3 << 24:
/// 0 none (all zero), 1 8-bit text, 9 UTF-8 with mark, 2/3 UTF-16 LE/BE, 10/11 the same with
/// mark, 4/7 UCS-4 LE/BE, 5/6 UCS-4 in the orders 3412/2143, 12 to 15 those with mark.
/// Bit 8 of a code means a mark, its low three bits the unit and octet order.
int ClassifyFirstFour(std::uint32_t firstFour);

class CMappedText {
public:
    /// Options of Load.
    static constexpr unsigned kFromHandle = 1;    ///< the first argument is a descriptor the caller keeps
    static constexpr unsigned kConvertUtf16 = 2;  ///< convert classes 2, 3, 10, 11 (and 6, 7, 14, 15)
    static constexpr unsigned kConvertUcs4 = 4;   ///< convert classes 4 to 7 and 12 to 15

    CMappedText() = default;
    CMappedText(const CMappedText&) = delete;
    CMappedText& operator=(const CMappedText&) = delete;

    /// Reads the first maxBytes bytes of the file (0: all of it), classifies the first four and
    /// converts them to UTF-8 when (class & options & 6) is not 0. Nothing is reported: a file
    /// that cannot be opened or read leaves size 0, no data and class 0; a failed conversion
    /// leaves size 0 and no data with the class set. When the converter library cannot be
    /// bound, its DllProxyException passes out. Returns data().
    const char* Load(const QString& path, std::uint32_t maxBytes, unsigned options);
    /// The same from a descriptor the caller opened and keeps (read from offset 0).
    const char* Load(int fd, std::uint32_t maxBytes, unsigned options);
    /// Releases the bytes.
    void Unmap();

    /// Bytes available at data(); 0 when there are none.
    std::uint32_t size() const { return m_size; }
    /// The bytes read, or the converted bytes after a conversion; null when there are none.
    const char* data() const { return m_hasData ? m_bytes.constData() : nullptr; }
    /// ClassifyFirstFour of the file's first four bytes; 0 until classified.
    int textClass() const { return m_class; }

private:
    void loadFrom(int fd, std::uint32_t maxBytes, unsigned options);
    void convert();
    void setData(const QByteArray& bytes);

    QByteArray m_bytes;
    bool m_hasData = false;
    std::uint32_t m_size = 0;
    int m_class = 0;
};
