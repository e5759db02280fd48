/*
 * Decides the encoding of a file from its first bytes, trying the surest sign first: a byte-order
 * mark, then an XML declaration, then the share of zero bytes in 16-bit units. The path probe
 * turns away what cannot be read, loads the head and passes it to the buffer probe. The result
 * code tells whether an encoding was established; the encoding itself comes back by reference and
 * can be ANSI or binary even when the code reports no evidence.
 */
#include "Common/text/TextEncoding.h"

#include "Common/files/FileHelpers.h"
#include "platform/CodePage.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// Everything from 32 up passes, 127 and the bytes above it included, so accented letters of an
// 8-bit code page do not count as control characters.
bool isTextByte(unsigned char b)
{
    return b == '\t' || b == '\n' || b == '\r' || b >= 32;
}

// Only the file's bytes are folded to lower case, so head must be given in lower case.
bool headStartsWithNoCase(const unsigned char* bytes, qsizetype length, const char* head)
{
    for (qsizetype i = 0; head[i]; ++i) {
        if (i >= length)
            return false;
        unsigned char b = bytes[i];
        if (b >= 'A' && b <= 'Z')
            b = static_cast<unsigned char>(b - 'A' + 'a');
        if (b != static_cast<unsigned char>(head[i]))
            return false;
    }
    return true;
}

} // namespace

TextEncoding ClassifyTextBuffer(const unsigned char* bytes, qsizetype length)
{
    qsizetype highZeros = 0, lowZeros = 0;
    const qsizetype units = length / 2;
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned char low = bytes[2 * i], high = bytes[2 * i + 1];
        // A unit of two zero bytes lands here too: its low byte 0 is no text byte, so one such
        // unit makes the whole buffer binary.
        if (high == 0) {
            ++highZeros;
            if (!isTextByte(low))
                return TE_BINARY;
        } else if (low == 0) {
            ++lowZeros;
            if (!isTextByte(high))
                return TE_BINARY;
        }
    }
    // lowZeros < 0.2 units and highZeros > 0.6 units, in whole numbers.
    if (5 * lowZeros < units && 5 * highZeros > 3 * units)
        return TE_UTF16LE;
    if (5 * highZeros < units && 5 * lowZeros > 3 * units)
        return TE_UTF16BE;
    // Ten units with five zero high bytes give 25 > 30, which is false, so they end here as
    // binary. An empty buffer fails the strict tests above (0 < 0) and counts as ANSI.
    return highZeros + lowZeros > 0 ? TE_BINARY : TE_ANSI;
}

int DetectTextEncoding(const QString& path, TextEncoding& encoding, bool& hasBom)
{
    encoding = TE_UNDETERMINED;
    if (path.isEmpty())
        return TP_NO_EVIDENCE;
    if (!PathExists(path) || IsDirectory(path))
        return TP_MISSING;
    if (!CanOpenFile(path))
        return TP_LOCKED;

    // A FIFO or device is never opened: the open alone would release a writer waiting on it.
    int err = 0;
    const plat::UniqueFd fd = plat::openForContent(path, true, err);
    if (fd.get() < 0)
        return TP_OPEN_FAILED;
    QByteArray head;
    if (plat::readFromDescriptor(fd.get(), kTextProbeBytes, head) != 0)
        return TP_READ_FAILED;
    // The returns above leave hasBom untouched, so a caller has to initialise it.
    return ProbeTextHead(head, encoding, hasBom);
}

int ProbeTextHead(const QByteArray& head, TextEncoding& encoding, bool& hasBom)
{
    encoding = TE_UNDETERMINED;
    hasBom = false;
    const auto* buffer = reinterpret_cast<const unsigned char*>(head.constData());
    const qsizetype count = head.size();

    switch (plat::byteOrderMark(head.constData(), count)) {
    case plat::kCpUtf16LE: encoding = TE_UTF16LE; break;
    case plat::kCpUtf16BE: encoding = TE_UTF16BE; break;
    case plat::kCpUtf8: encoding = TE_UTF8; break;
    default: break;
    }
    if (encoding != TE_UNDETERMINED) {
        hasBom = true;
        return TP_ESTABLISHED;
    }
    if (count < 3)
        return TP_NO_EVIDENCE;
    // "<?xml " in single bytes is an 8-bit file whatever its declaration names: a UTF-16 file
    // would hold zero bytes between these characters (and is found by the statistics below).
    if (headStartsWithNoCase(buffer, count, "<?xml ")) {
        encoding = TE_UTF8;
        return TP_ESTABLISHED;
    }
    encoding = ClassifyTextBuffer(buffer, count & ~qsizetype(1));
    return (encoding == TE_UTF16LE || encoding == TE_UTF16BE) ? TP_ESTABLISHED : TP_NO_EVIDENCE;
}

int GetTextEncoding(const QString& path, TextEncoding& encoding)
{
    bool hasBom = false;
    return DetectTextEncoding(path, encoding, hasBom);
}

bool IsBinaryFile(const QString& path)
{
    if (GetPathType(path) != 1)
        return false;
    TextEncoding encoding = TE_UNDETERMINED;
    // The call must stay on the left, because it fills the encoding that the right side tests.
    return GetTextEncoding(path, encoding) != TP_ESTABLISHED && encoding == TE_BINARY;
}
