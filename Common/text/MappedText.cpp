/*
 * Loads the start of a regular file into memory, guesses its encoding from the first four bytes
 * and, where the options allow, turns 16-bit or 32-bit text into UTF-8. Both Load forms clear the
 * old state and then share loadFrom, which reads, classifies and converts in that order. The
 * bytes, the data flag and the size change together, but the class is separate: after a conversion
 * it still describes the file's own encoding.
 */
#include "Common/text/MappedText.h"

#include "Common/system/LazyFunctionTable.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"

#include <QtCore/QStringEncoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Added to a class when a byte order mark was found; the lower three bits still give the unit and
// byte order.
constexpr int kMarkBit = 8;

/// Each 16-bit unit of the first size bytes with its two bytes exchanged.
QByteArray swapUnits(const QByteArray& bytes, qsizetype size)
{
    // size must be even, or the last byte stays uninitialized; callers round it down first.
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < size; i += 2) {
        out[i] = bytes[i + 1];
        out[i + 1] = bytes[i];
    }
    return out;
}

QByteArray utf16LeToUtf8(const QByteArray& bytes, qsizetype from)
{
    QString text;
    text.reserve((bytes.size() - from) / 2);
    // Building each unit from its bytes works on any host byte order; an odd last byte is dropped.
    for (qsizetype i = from; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(quint8(bytes[i]) | quint8(bytes[i + 1]) << 8));
    QStringEncoder encoder(QStringEncoder::Utf8);
    return encoder.encode(text);
}

/// Reads up to size bytes from offset 0; fewer when the file was cut meanwhile.
bool readHead(int fd, qsizetype size, QByteArray& out)
{
    out.resize(size);
    qsizetype used = 0;
    while (used < size) {
        // pread leaves the descriptor's file position alone, which matters to a caller who passed
        // in its own.
        const ssize_t got = ::pread(fd, out.data() + used, size_t(size - used), off_t(used));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        used += got;
    }
    out.resize(used);
    return true;
}

} // namespace

// The file's first byte is the lowest of v. The result is 0 for four zero bytes, 1 for byte text,
// 9 with a UTF-8 mark, else the unit size plus the index of the significant byte, plus 8 with a
// mark.
int ClassifyFirstFour(std::uint32_t v)
{
    if (v == 0)
        return 0;
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    const std::uint32_t low = v & 0xFFFF;
    const std::uint32_t high = v >> 16;
    // A 32-bit character up to U+FFFF leaves one half zero, while two 16-bit characters fill both.
    const bool twoByteUnits = low != 0 && high != 0;
    const int unit = twoByteUnits ? 2 : 4;
    const std::uint32_t w = twoByteUnits ? low : (low | high);
    auto firstIndexOf = [&](std::uint8_t value) {
        for (int i = 0; i < 4; ++i)
            if (b[i] == value)
                return i;
        return 0;   // not reached: the byte was taken from b
    };
    // This must come before the next test, since both bytes of a mark are nonzero. FF FE followed
    // by text gives 2 + 8 + 0 = 10, and 00 00 FE FF gives 4 + 8 + 3 = 15.
    if (w == 0xFEFF || w == 0xFFFE)
        return unit + kMarkBit + firstIndexOf(0xFF);
    if ((w & 0xFF) != 0 && (w >> 8) != 0)
        return b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 9 : 1;
    // 00 41 00 42 has w = 0x4100 and 0x41 at index 1, so it gives 3.
    return unit + firstIndexOf(std::uint8_t((w & 0xFF) ? (w & 0xFF) : (w >> 8)));
}

void CMappedText::Unmap()
{
    // m_class is not reset here, so each Load does it itself.
    m_bytes.clear();
    m_hasData = false;
    m_size = 0;
}

void CMappedText::setData(const QByteArray& bytes)
{
    m_bytes = bytes;
    m_hasData = !bytes.isEmpty();
    m_size = m_hasData ? std::uint32_t(bytes.size()) : 0;
}

const char* CMappedText::Load(const QString& path, std::uint32_t maxBytes, unsigned options)
{
    Unmap();
    m_class = 0;
    // Only regular files are opened: opening a FIFO would release a writer waiting on it.
    int err = 0;
    const plat::UniqueFd fd = plat::openForContent(path, true, err);
    if (fd.get() < 0)
        return nullptr;
    loadFrom(fd.get(), maxBytes, options);
    return data();
}

const char* CMappedText::Load(int fd, std::uint32_t maxBytes, unsigned options)
{
    Unmap();
    m_class = 0;
    // The descriptor is not closed here; it stays the caller's.
    if (fd >= 0)
        loadFrom(fd, maxBytes, options);
    return data();
}

void CMappedText::loadFrom(int fd, std::uint32_t maxBytes, unsigned options)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    quint64 size = quint64(st.st_size);
    if (maxBytes != 0 && maxBytes < size)
        size = maxBytes;
    // m_size has 32 bits, so a larger size loads nothing; a nonzero maxBytes has already capped
    // it.
    if (size == 0 || size > 0xFFFFFFFFull)
        return;
    QByteArray bytes;
    if (!readHead(fd, qsizetype(size), bytes))
        return;
    setData(bytes);
    // Shorter content keeps class 0 and is never converted.
    if (m_size >= 4) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(m_bytes.constData());
        m_class = ClassifyFirstFour(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16
                                    | std::uint32_t(b[3]) << 24);
    }
    // Classes 2 and 3 need bit 2 in options, 4 and 5 need bit 4, and 6 and 7 carry both, so either
    // will do; a mark changes nothing in this.
    if ((m_class & int(options) & 6) != 0 && m_class >= 2 && m_class <= 15)
        convert();
}

void CMappedText::convert()
{
    const int cls = m_class;
    const bool mark = (cls & kMarkBit) != 0;
    const int unitCode = cls & 7;
    QByteArray bytes = m_bytes;
    if (unitCode == 2 || unitCode == 3) {
        if (unitCode == 3)
            bytes = swapUnits(bytes, bytes.size() & ~qsizetype(1));
        setData(utf16LeToUtf8(bytes, mark ? 2 : 0));
        return;
    }
    // 32-bit units: the mixed orders become plain ones by exchanging the bytes of each half.
    if (unitCode == 5 || unitCode == 6)
        bytes = swapUnits(bytes, bytes.size() & ~qsizetype(3));
    else
        bytes.truncate(bytes.size() & ~qsizetype(3));
    if (mark)
        bytes.remove(0, 4);
    CCharsetConverter converter;
    QByteArray utf8;
    // Codes 4 and 5 end up little-endian, 6 and 7 big-endian: 00 41 00 00 (code 5) was swapped to
    // 41 00 00 00.
    if (!converter.Open("utf-8", (cls & 2) ? "ucs-4be" : "ucs-4le") || !converter.ConvertAll(bytes, utf8)) {
        // A failed conversion leaves no data rather than the raw bytes.
        setData({});
        return;
    }
    setData(utf8);
}
