#include "textfile/Ucs2Conversion.h"

#include "textfile/CharConversion.h"
#include "textfile/RegularFile.h"
#include "textfile/UniFile.h"

#include "platform/AtomicFile.h"
#include "platform/HeldFolder.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/TempFolder.h"

#include <QtCore/QtEndian>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <unistd.h>
#include <string>

namespace {

/// Bytes read to learn whether a file is UCS-2 little-endian.
constexpr std::int64_t kProbeBytes = 4096;
/// Files this large are not read into memory for a conversion.
constexpr std::int64_t kLargestInput = std::int64_t(1) << 31;

enum class Conversion { NotUnicode, Converted, Refused };

/// What the first bytes of source say: NotUnicode and Refused are final; Converted means the
/// file is (or may be) UCS-2 little-endian and is to be read whole. Most files are settled
/// here without being read whole.
Conversion probe(const QString& source)
{
    RegularFileReader input(source);
    if (input.state() != RegularFileReader::State::Open || input.size() >= kLargestInput)
        return Conversion::NotUnicode;
    QByteArray head;
    if (input.read(kProbeBytes, head) != 0)
        return Conversion::NotUnicode;
    TextEncodingGuess guess;
    if (!GuessTextEncoding(head, head.size() < kProbeBytes, guess))
        return Conversion::Converted;
    if (!guess.recognised)
        return Conversion::NotUnicode;
    return guess.encoding == kEncodingUcs2LE ? Conversion::Converted : Conversion::Refused;
}

/// Reads source once and, when it is UCS-2 little-endian, gives its UTF-8 form in out.
/// Throws std::bad_alloc when memory runs out.
Conversion convertUcs2ToUtf8(const QString& source, bool withMark, QByteArray& out)
{
    if (const Conversion settled = probe(source); settled != Conversion::Converted)
        return settled;
    UniMemFile file;
    if (!file.OpenRead(source) || !file.DetectEncoding()) {
        if (file.GetLastErrorInfo().syserrnum == ENOMEM)
            throw std::bad_alloc();
        return Conversion::NotUnicode;
    }
    if (file.GetEncoding() != kEncodingUcs2LE)
        return Conversion::Refused;

    // The units after the mark, or from the first byte of a file without one.
    const QByteArrayView bytes = file.GetTextBytes();
    const qsizetype count = bytes.size() / 2;
    std::u16string units(size_t(count), u'\0');
    qFromLittleEndian<quint16>(bytes.data(), count, units.data());

    const qint64 textBytes = CountUtf8BytesOfUcs2(units.data(), count);
    const int markLength = withMark ? 3 : 0;
    out.resize(qsizetype(textBytes + markLength));
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    if (withMark)
        PutEncodingMark(p, kEncodingUtf8);
    Ucs2ToUtf8Bytes(units.data(), count, p + markLength, textBytes);
    return Conversion::Converted;
}

/// convertUcs2ToUtf8 that reports exhausted memory as Refused with errno ENOMEM.
Conversion convertOrRefuse(const QString& source, bool withMark, QByteArray& out)
{
    try {
        return convertUcs2ToUtf8(source, withMark, out);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    out = QByteArray();
    errno = ENOMEM;
    return Conversion::Refused;
}

} // namespace

bool ConvertUcs2FileToUtf8(const QString& source, const QString& destination, int& convertedCount, bool withMark)
{
    QByteArray converted;
    switch (convertOrRefuse(source, withMark, converted)) {
    case Conversion::NotUnicode:
        return true;
    case Conversion::Refused:
        return false;
    case Conversion::Converted:
        break;
    }
    if (!plat::writeFileAtomically(destination, converted))
        return false;
    ++convertedCount;
    return true;
}

bool ConvertToUtf8TempFile(QString& path, bool deleteInput)
{
    QByteArray converted;
    switch (convertOrRefuse(path, false, converted)) {
    case Conversion::NotUnicode:
        return true;
    case Conversion::Refused:
        return false;
    case Conversion::Converted:
        break;
    }
    plat::TempFile temp;
    if (!temp.create(QStringLiteral("_WM")))
        return false;
    // Written through the descriptor made with the file: the name is never opened again.
    if (!temp.write(converted))
        return false;
    temp.close();
    if (deleteInput) {
        // Removed by its name in its folder held open: a link there is removed, never followed.
        int error = 0;
        const plat::HeldFolder folder = plat::HeldFolder::openRoot(plat::parentPath(path), error);
        if (error == 0)
            folder.removeFile(plat::encodePath(plat::fileName(path)));
    }
    path = temp.release();
    return true;
}
