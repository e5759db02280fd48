/*
 * Converts text between 8-bit code pages, UTF-8 and the two UCS-2 byte orders, with UTF-16
 * little-endian as the common middle form. ConvertText picks the shortest path: a plain copy, a
 * byte swap, one platform conversion, or two calls of itself through the middle form. The
 * hand-written UTF-8 functions work on single code points or units and stand apart from that path.
 * Loss flags are only ever set, so one flag can gather the losses of several calls if the caller
 * clears it first.
 */
#include "textfile/CharConversion.h"

#include "platform/CodePage.h"

#include <QtCore/QtEndian>

#include <algorithm>
#include <cstring>

namespace {

/// UTF-16 units from little-endian bytes.
QString unitsFromLittleEndian(const char* bytes, qsizetype count)
{
    QString text(count, Qt::Uninitialized);
    // count is in units, so twice as many bytes are read.
    qFromLittleEndian<quint16>(bytes, count, text.data());
    return text;
}

void assignLittleEndian(const QString& text, ConversionBuffer& buffer)
{
    const qsizetype length = text.size() * 2;
    buffer.Grow(length);
    qToLittleEndian<quint16>(text.constData(), text.size(), buffer.data());
    // The buffer may be larger than the result, since Grow never shrinks it; the used length is
    // what marks the end.
    buffer.SetUsed(length);
}

/// The code page the platform is to convert with for an encoding of bytes.
int platformCodePage(int encoding, int codePage)
{
    // For UTF-8 the codePage argument is ignored.
    return encoding == kEncodingUtf8 ? plat::kCpUtf8 : ResolveCodePage(codePage);
}

} // namespace

int Utf8SequenceLength(unsigned char lead)
{
    // The bounds follow the number of leading one bits, so testing them in rising order is enough:
    // 0xE2 passes the first three tests and stops at 0xF0, giving 3. Bytes 0x80 to 0xBF continue a
    // sequence and cannot begin one.
    if (lead < 0x80)
        return 1;
    if (lead < 0xC0)
        return -1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    if (lead < 0xFE)
        return 6;
    return -1;
}

int Utf8EncodedLength(std::uint32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    if (codePoint <= 0xFFFF)
        return 3;
    if (codePoint <= 0x1FFFFF)
        return 4;
    if (codePoint <= 0x3FFFFFF)
        return 5;
    if (codePoint <= 0x7FFFFFFF)
        return 6;
    return -1;
}

std::uint32_t Utf8Decode(const unsigned char* bytes)
{
    const std::uint32_t a = bytes[0];
    // Takes ASCII as it is, and a stray continuation byte too: 0x85 comes back as 0x85.
    if (a < 0xC0)
        return a;
    const std::uint32_t b1 = bytes[1] & 0x3F;
    // The mask drops the marker bits of the lead byte. For C3 A9, 0xC3 << 6 is 0x30C0, masked
    // 0xC0, and with 0x29 it gives 0xE9.
    if (a < 0xE0)
        return ((a << 6) & 0x7FF) | b1;
    const std::uint32_t b2 = bytes[2] & 0x3F;
    // For E2 82 AC: 2 << 6 with 0x02 is 0x82, and 0x82 << 6 with 0x2C is 0x20AC.
    if (a < 0xF0)
        return ((((a & 0x0F) << 6) | b1) << 6) | b2;
    const std::uint32_t b3 = bytes[3] & 0x3F;
    return ((((((a & 0x0F) << 6) | b1) << 6) | b2) << 6) | b3;
}

// Works on units and not on code points, so a surrogate pair takes two calls and six bytes, where
// standard UTF-8 has four. CountUtf8BytesOfUcs2 counts the same way.
int Utf8EncodeAdvance(char16_t unit, unsigned char*& out)
{
    if (unit < 0x80) {
        *out++ = static_cast<unsigned char>(unit);
        return 1;
    }
    if (unit < 0x800) {
        *out++ = static_cast<unsigned char>(0xC0 | (unit >> 6));
        *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        return 2;
    }
    *out++ = static_cast<unsigned char>(0xE0 | (unit >> 12));
    *out++ = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
    return 3;
}

qint64 CountUtf8BytesOfUcs2(const char16_t* units, qint64 count)
{
    qint64 total = 0;
    for (qint64 i = 0; i < count; ++i)
        total += std::max(Utf8EncodedLength(units[i]), 1);
    return total;
}

qint64 Ucs2ToUtf8Bytes(const char16_t* units, qint64 count, unsigned char* out, qint64 outSize)
{
    if (outSize == 0)
        return CountUtf8BytesOfUcs2(units, count);
    if (outSize < 0)
        return 0;
    unsigned char* p = out;
    const unsigned char* const end = out + outSize;
    qint64 i = 0;
    // Room for the longest sequence: no bounds to watch.
    for (; i < count && end - p > 10; ++i)
        Utf8EncodeAdvance(units[i], p);
    // Near the end each unit is encoded aside and only the bytes that fit are copied, so the last
    // sequence may be cut. With outSize 4 and two units 0x20AC, the first gives three bytes, the
    // second only its 0xE2, and 4 is returned.
    for (; i < count && p < end; ++i) {
        unsigned char scratch[3];
        unsigned char* s = scratch;
        const int length = Utf8EncodeAdvance(units[i], s);
        const qint64 fit = std::min<qint64>(length, end - p);
        std::memcpy(p, scratch, size_t(fit));
        p += fit;
    }
    return p - out;
}

QString CodePointToString(std::uint32_t codePoint, bool& lossy)
{
    if (codePoint > 0xFFFF) {
        lossy = true;
        return QStringLiteral("?");
    }
    return QString(QChar(char16_t(codePoint)));
}

char16_t ByteToWideChar(unsigned char byte, int codePage, bool* lossy)
{
    // ASCII bytes skip the code page altogether.
    if (byte < 0x80)
        return byte;
    bool lost = false;
    const char raw = char(byte);
    const QString text = plat::toUtf16(&raw, 1, ResolveCodePage(codePage), &lost);
    // A byte that is only the first half of a double-byte character yields no single unit here and
    // ends as "?".
    if (text.size() != 1 || lost) {
        if (lossy)
            *lossy = true;
        return u'?';
    }
    return text.at(0).unicode();
}

// The two UCS-2 encodings read p[0] and p[1], so the caller must have both bytes. The bytes 41 00
// give 0x0041 as little-endian and 0x4100 as big-endian.
char16_t GetCharAt(const unsigned char* p, int encoding, int codePage)
{
    if (encoding == kEncodingUcs2LE)
        return char16_t(p[0] | (p[1] << 8));
    if (encoding == kEncodingUcs2BE)
        return char16_t((p[0] << 8) | p[1]);
    return ByteToWideChar(p[0], codePage);
}

QString MultiByteToString(const char* bytes, qsizetype count, int codePage, bool* lossy)
{
    if (count <= 0)
        return {};
    const int resolved = ResolveCodePage(codePage);
    bool lost = false;
    QString text;
    if (plat::isCodePageSupported(resolved)) {
        text = plat::toUtf16(bytes, count, resolved, &lost);
    } else {
        // One "?" stands for the whole run, not one for each byte.
        text = QStringLiteral("?");
        lost = true;
    }
    // lossy is never cleared, so a caller can pass the same flag through several conversions.
    if (lost && lossy)
        *lossy = true;
    return text;
}

// out needs room for three bytes when the encoding is UTF-8, and nothing is written for 8-bit
// text.
int PutEncodingMark(unsigned char* out, int encoding)
{
    switch (encoding) {
    case kEncodingUcs2LE:
        out[0] = 0xFF;
        out[1] = 0xFE;
        return 2;
    case kEncodingUcs2BE:
        out[0] = 0xFE;
        out[1] = 0xFF;
        return 2;
    case kEncodingUtf8:
        out[0] = 0xEF;
        out[1] = 0xBB;
        out[2] = 0xBF;
        return 3;
    default:
        return 0;
    }
}

int EncodingOfMark(const unsigned char* bytes, qsizetype size, int& markLength)
{
    switch (plat::byteOrderMark(reinterpret_cast<const char*>(bytes), size, &markLength)) {
    case plat::kCpUtf16LE: return kEncodingUcs2LE;
    case plat::kCpUtf16BE: return kEncodingUcs2BE;
    case plat::kCpUtf8: return kEncodingUtf8;
    default: return kEncoding8Bit;
    }
}

int ResolveCodePage(int codePage)
{
    // The locale's default, ANSI and OEM are one code page here: the one the locale gives.
    if (codePage == 0 || codePage == 1 || codePage == 3)
        return plat::systemAnsiCodePage();
    return codePage;
}

bool IsSameCodePage(int codePageA, int codePageB)
{
    // Comparing the resolved numbers makes 0, 1 and 3 equal to each other and to the system's real
    // code page.
    return codePageA == codePageB || ResolveCodePage(codePageA) == ResolveCodePage(codePageB);
}

void ConversionBuffer::Grow(qsizetype n)
{
    // The array's size serves as the capacity. A resize may move the bytes, so pointers from an
    // earlier data() must be fetched again.
    if (m_data.size() < n)
        m_data.resize(n);
}

void ConversionBuffer::Assign(const char* bytes, qsizetype n)
{
    Grow(n);
    // With no bytes the source may be null, which memcpy does not allow.
    if (n > 0)
        std::memcpy(m_data.data(), bytes, size_t(n));
    m_used = n;
}

bool ConvertText(int sourceEncoding, int sourceCodePage, const char* source, qsizetype sourceLength,
                 int destEncoding, int destCodePage, ConversionBuffer& buffer, bool* lossy)
{
    // Relies on the four encoding constants being the consecutive numbers 0 to 3. An unknown
    // encoding or a negative length is refused before buffer is touched.
    auto known = [](int encoding) { return encoding >= kEncoding8Bit && encoding <= kEncodingUtf8; };
    if (!known(sourceEncoding) || !known(destEncoding) || sourceLength < 0)
        return false;
    bool lost = false;

    if (sourceEncoding == destEncoding
        && (sourceEncoding != kEncoding8Bit || IsSameCodePage(sourceCodePage, destCodePage))) {
        // Bytes in the same encoding are copied without being decoded, so malformed text passes
        // through and is not reported as lossy.
        buffer.Assign(source, sourceLength);
    } else if ((sourceEncoding == kEncodingUcs2LE && destEncoding == kEncodingUcs2BE)
               || (sourceEncoding == kEncodingUcs2BE && destEncoding == kEncodingUcs2LE)) {
        // Swapping needs no decoding and loses nothing: 41 00 becomes 00 41. The last byte of an
        // odd length has no partner and stays as it is.
        buffer.Assign(source, sourceLength);
        char* data = buffer.data();
        for (qsizetype i = 0; i + 1 < sourceLength; i += 2)
            std::swap(data[i], data[i + 1]);
    } else if (sourceEncoding == kEncodingUcs2LE) {
        // The division drops an odd last byte.
        const QString text = unitsFromLittleEndian(source, sourceLength / 2);
        const QByteArray bytes = plat::fromUtf16(text, platformCodePage(destEncoding, destCodePage), &lost);
        buffer.Assign(bytes.constData(), bytes.size());
    } else if (destEncoding == kEncodingUcs2LE) {
        const QString text = plat::toUtf16(source, sourceLength, platformCodePage(sourceEncoding, sourceCodePage), &lost);
        assignLittleEndian(text, buffer);
    } else {
        // What is left has little-endian UCS-2 on neither side, such as UTF-8 to a code page. Each
        // inner call has it on one side and so ends in a branch above, which keeps the recursion
        // one level deep. Both calls share lost, so a loss in either half is reported.
        ConversionBuffer middle(buffer.capacity());
        if (!ConvertText(sourceEncoding, sourceCodePage, source, sourceLength, kEncodingUcs2LE, 0, middle, &lost)
            || !ConvertText(kEncodingUcs2LE, 0, middle.data(), middle.used(), destEncoding, destCodePage, buffer, &lost))
            return false;
    }
    if (lost && lossy)
        *lossy = true;
    return true;
}
