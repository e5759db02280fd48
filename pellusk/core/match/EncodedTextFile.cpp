/*
 * Turns a file's raw bytes into lines and text, and text back into the file's encoding. OpenBytes
 * settles the encoding, the text start and the code page, and the other methods go by these, so it
 * has to run, directly or through Open or OpenAt, before lines are asked for. NextLine, SkipTo and
 * ReadTextLine share one read position, m_next, and move it only forward; Decode and Encode leave
 * it alone. A caller takes byte ranges from NextLine and has Decode give the text with a byte
 * offset per unit, which maps a match in the text back to bytes.
 */
#include "pellusk/core/match/EncodedTextFile.h"

#include "Common/text/TextFile.h"
#include "platform/CodePage.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace pellusk {

namespace {

constexpr char16_t kReplacementChar = 0xFFFD;

bool isUtf16(TextEncoding encoding)
{
    return encoding == TE_UTF16LE || encoding == TE_UTF16BE;
}

// Reads two bytes, so both must lie inside the buffer. The bytes 0D 00 give 0x000D in
// little-endian order and 0x0D00 in big-endian order.
char16_t unitAt(const uchar* p, bool bigEndian)
{
    return bigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t(p[0] | (p[1] << 8));
}

// The length of the well-formed UTF-8 sequence at p (no overlong form, no surrogate, nothing
// above U+10FFFF), 0 when the byte there begins none.
int wellFormedLength(const uchar* p, qsizetype left, char32_t& codePoint)
{
    const uchar b = p[0];
    int length = 0;
    // These bounds apply to the second byte only. E0 and F0 raise the lower one to keep out
    // overlong forms, ED lowers the upper one to keep out surrogates (ED A0 80 would be U+D800),
    // and F4 lowers it because F4 90 80 80 would be U+110000.
    uchar low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        codePoint = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        codePoint = b & 0x0F;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        codePoint = b & 0x07;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so that p[1] is not read past the given bytes. codePoint already
    // holds the lead byte's bits here, so its value counts only when the result is not 0.
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (i > 1 && (p[i] < 0x80 || p[i] > 0xBF))
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (p[i] & 0x3F);
    }
    return length;
}

// UTF-8 with a unit per byte that does not decode, so that every byte keeps a place.
QString decodeUtf8(const uchar* p, qsizetype size, qsizetype base, std::vector<qsizetype>* offsets)
{
    // One unit per byte is room enough: a sequence of two or three bytes gives one unit and one of
    // four bytes gives two. The surplus is cut off at the end.
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype units = 0;
    qsizetype i = 0;
    while (i < size) {
        if (p[i] < 0x80) {
            if (offsets)
                offsets->push_back(base + i);
            out[units++] = p[i++];
            continue;
        }
        char32_t codePoint = 0;
        const int length = wellFormedLength(p + i, size - i, codePoint);
        // Only one byte is consumed, and decoding starts afresh at the next. A sequence cut short
        // at the end, such as E2 82, therefore gives two replacement units, each with its own
        // offset.
        if (length == 0) {
            if (offsets)
                offsets->push_back(base + i);
            out[units++] = kReplacementChar;
            ++i;
            continue;
        }
        if (offsets)
            offsets->push_back(base + i);
        if (codePoint >= 0x10000) {
            // 0xD7C0 is 0xD800 less 0x10000 >> 10, which takes off the 0x10000 in the same step.
            // U+1F600 gives 0xD7C0 + 0x7D = 0xD83D here and 0xDE00 for the second half.
            out[units++] = char16_t(0xD7C0 + (codePoint >> 10));
            // The second half shares the character's bytes: a span never ends between the two.
            if (offsets)
                offsets->push_back(base + i);
            out[units++] = char16_t(0xDC00 | (codePoint & 0x3FF));
        } else {
            out[units++] = char16_t(codePoint);
        }
        i += length;
    }
    text.truncate(units);
    if (offsets)
        offsets->push_back(base + size);
    return text;
}

} // namespace

int EncodedTextFile::Open(const QString& path, bool followLink, struct stat* status)
{
    return OpenAt(AT_FDCWD, plat::encodePath(path).constData(), followLink, status);
}

int EncodedTextFile::OpenAt(int folderFd, const char* name, bool followLink, struct stat* status)
{
    int error = 0;
    struct stat st;
    const plat::UniqueFd fd = plat::openForContentAt(folderFd, name, followLink, error, &st);
    // A return here or after a failed read leaves the object with the content it had before;
    // running out of memory empties it instead.
    if (fd.get() < 0)
        return error;
    if (status)
        *status = st;
    QByteArray bytes;
    try {
        error = plat::readFromDescriptor(fd.get(), -1, bytes);
        if (error)
            return error;
        OpenBytes(bytes);
    } catch (const std::bad_alloc&) {
        *this = EncodedTextFile();
        return ENOMEM;
    }
    return 0;
}

void EncodedTextFile::OpenBytes(const QByteArray& bytes)
{
    m_bytes = bytes;
    ProbeTextHead(m_bytes.left(kTextProbeBytes), m_encoding, m_hasBom);
    // The probe leaves a file of one or two bytes undetermined; without a zero byte such a file
    // is a short 8-bit text (a lone "x" or "x\n"), whose line a search must see.
    if (m_encoding == TE_UNDETERMINED && !m_bytes.isEmpty() && m_bytes.size() < 3 && !m_bytes.contains('\0'))
        m_encoding = TE_ANSI;
    m_textStart = 0;
    if (m_hasBom) {
        int markLength = 0;
        plat::byteOrderMark(m_bytes.constData(), m_bytes.size(), &markLength);
        m_textStart = markLength;
    }
    // The probe looks at the head only: a zero byte further on makes an 8-bit or UTF-8 file
    // binary all the same (UTF-16 is made of zero bytes).
    if ((m_encoding == TE_ANSI || m_encoding == TE_UTF8) &&
        std::memchr(m_bytes.constData() + m_textStart, 0, size_t(m_bytes.size() - m_textStart)))
        m_encoding = TE_BINARY;
    // Set after the check for zero bytes, so a file that has just turned binary gets no code page.
    m_codePage = 0;
    if (m_encoding == TE_ANSI) {
        const int page = plat::codePageForReading(m_bytes.constData(), m_bytes.size(), plat::kCpAcp);
        // kCpAcp is resolved to the system page's own number, because Decode compares m_codePage
        // with kCpUtf8 and CodePage() reports it to callers.
        m_codePage = page == plat::kCpAcp ? plat::systemAnsiCodePage() : page;
    }
    m_next = m_textStart;
}

bool EncodedTextFile::HasLines() const
{
    return m_encoding == TE_ANSI || m_encoding == TE_UTF8 || isUtf16(m_encoding);
}

bool EncodedTextFile::NextLine(TextLineBytes& line)
{
    if (!HasLines())
        return false;
    const qsizetype size = m_bytes.size();
    const uchar* data = reinterpret_cast<const uchar*>(m_bytes.constData());
    const qsizetype start = m_next;
    if (!isUtf16(m_encoding)) {
        if (start >= size)
            return false;
        const void* feed = std::memchr(data + start, '\n', size_t(size - start));
        // For "ab\r\ncd" the first call finds the feed at 3 and gives {0, 2, 4}; the second finds
        // none and gives {4, 6, 6}, a last line with an empty line end.
        const qsizetype end = feed ? static_cast<const uchar*>(feed) - data + 1 : size;
        qsizetype textEnd = end;
        if (feed) {
            --textEnd;
            if (textEnd > start && data[textEnd - 1] == '\r')
                --textEnd;
        }
        line = {start, textEnd, end};
        m_next = end;
        return true;
    }
    // Whole units only: an odd last byte belongs to no line.
    const qsizetype unitsEnd = start + (size - start) / 2 * 2;
    if (start >= unitsEnd)
        return false;
    const bool bigEndian = m_encoding == TE_UTF16BE;
    const uchar feedLow = bigEndian ? 0 : '\n', feedHigh = bigEndian ? '\n' : 0;
    qsizetype pos = start;
    // Both bytes must match, and the steps keep to whole units: a 0A that is half of another
    // character, as in U+010A, ends no line.
    while (pos < unitsEnd && !(data[pos] == feedLow && data[pos + 1] == feedHigh))
        pos += 2;
    qsizetype end = unitsEnd, textEnd = unitsEnd;
    if (pos < unitsEnd) {
        end = pos + 2;
        textEnd = pos;
        if (textEnd > start && unitAt(data + textEnd - 2, bigEndian) == u'\r')
            textEnd -= 2;
    }
    line = {start, textEnd, end};
    m_next = end;
    return true;
}

qsizetype EncodedTextFile::SkipTo(qsizetype offset)
{
    qsizetype passed = 0;
    const uchar* data = reinterpret_cast<const uchar*>(m_bytes.constData());
    // The clamp keeps the searches below inside the buffer. An offset at or before m_next passes
    // no line and leaves the position as it is.
    offset = std::min(offset, m_bytes.size());
    if (!isUtf16(m_encoding)) {
        while (m_next < offset) {
            // The byte at offset itself is not searched, so a line feed there still belongs to the
            // line that is given next. For "a\nb\nc" and offset 4 the feeds at 1 and 3 are passed,
            // m_next becomes 4 and the result is 2.
            const void* feed = std::memchr(data + m_next, '\n', size_t(offset - m_next));
            if (!feed)
                break;
            m_next = static_cast<const uchar*>(feed) - data + 1;
            ++passed;
        }
        return passed;
    }
    const bool bigEndian = m_encoding == TE_UTF16BE;
    // Only feeds that end at or before offset count. The scan starts from m_next, so it stays on
    // unit boundaries even when offset falls in the middle of a unit.
    for (qsizetype pos = m_next; pos + 2 <= offset; pos += 2) {
        if (unitAt(data + pos, bigEndian) == u'\n') {
            m_next = pos + 2;
            ++passed;
        }
    }
    return passed;
}

bool EncodedTextFile::ReadTextLine(QString& line)
{
    TextLineBytes place;
    if (!NextLine(place)) {
        line.clear();
        return false;
    }
    line = Decode(place.start, place.end);
    return true;
}

QString EncodedTextFile::Decode(qsizetype from, qsizetype to, std::vector<qsizetype>* offsets) const
{
    // Emptied first, so that an empty vector on return means the places are unknown. Where they
    // are known even an empty range leaves one entry, its end.
    if (offsets)
        offsets->clear();
    const uchar* data = reinterpret_cast<const uchar*>(m_bytes.constData()) + from;
    const qsizetype size = to - from;
    if (isUtf16(m_encoding)) {
        const bool bigEndian = m_encoding == TE_UTF16BE;
        QString text(size / 2, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i < size / 2; ++i) {
            out[i] = unitAt(data + 2 * i, bigEndian);
            if (offsets)
                offsets->push_back(from + 2 * i);
        }
        if (offsets)
            offsets->push_back(to);
        return text;
    }
    if (m_encoding == TE_UTF8 || m_codePage == plat::kCpUtf8)
        return decodeUtf8(data, size, from, offsets);
    const QString text = plat::toUtf16(reinterpret_cast<const char*>(data), size, m_codePage);
    if (!offsets)
        return text;
    // When the page has one byte per character and the lengths agree, unit i is byte i. The loop
    // runs to size inclusive to add the closing entry.
    if (plat::isSingleByteCodePage(m_codePage) && text.size() == size) {
        for (qsizetype i = 0; i <= size; ++i)
            offsets->push_back(from + i);
        return text;
    }
    // A double-byte page: each unit's place is the length of the text before it, written back,
    // which holds only for text that gives its bytes again.
    if (Encode(text) != QByteArray::fromRawData(reinterpret_cast<const char*>(data), size))
        return text;
    // A two-byte character followed by "a" has prefixes of 0, 2 and 3 bytes, which gives from,
    // from + 2 and from + 3. Each prefix is encoded anew, so the cost grows with the square of the
    // line's length.
    for (qsizetype i = 0; i <= text.size(); ++i)
        offsets->push_back(from + Encode(text.left(i)).size());
    return text;
}

QByteArray EncodedTextFile::Encode(const QString& text) const
{
    if (m_encoding == TE_ANSI)
        return plat::fromUtf16(text, m_codePage);
    return EncodeText(m_encoding, text, false);
}

bool EncodedTextFile::EncodeLosslessly(const QString& text, QByteArray& bytes) const
{
    bool lossy = false;
    if (m_encoding == TE_ANSI)
        bytes = plat::fromUtf16(text, m_codePage, &lossy);
    else if (m_encoding == TE_UTF8)
        bytes = plat::fromUtf16(text, plat::kCpUtf8, &lossy);
    else
        bytes = Encode(text);   // UTF-16 holds every unit, a lone surrogate too
    // An empty result for a text that is not empty counts as a failure as well, whatever the lossy
    // flag says.
    return !lossy && (text.isEmpty() || !bytes.isEmpty());
}

bool EncodedTextFile::EncodeExactly(const QString& text, QByteArray& bytes) const
{
    // The test goes unit by unit, so a valid surrogate pair is refused just like a lone half.
    for (const QChar c : text) {
        if (c.isSurrogate() || c.unicode() == kReplacementChar)
            return false;
    }
    return EncodeLosslessly(text, bytes);
}

} // namespace pellusk
