#include "tabrith/engine/Ucs2Conversion.h"

#include "tabrith/engine/CharConversion.h"
#include "tabrith/engine/UniFile.h"

#include "platform/AtomicFile.h"
#include "platform/TempFolder.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <string>

namespace {

enum class Conversion { NotUnicode, Converted, Refused };

/// Reads source once and, when it is UCS-2 little-endian, gives its UTF-8 form in out.
Conversion convertUcs2ToUtf8(const QString& source, bool withMark, QByteArray& out)
{
    UniMemFile file;
    if (!file.OpenRead(source) || !file.DetectEncoding())
        return Conversion::NotUnicode;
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

} // namespace

bool ConvertUcs2FileToUtf8(const QString& source, const QString& destination, int& convertedCount, bool withMark)
{
    QByteArray converted;
    switch (convertUcs2ToUtf8(source, withMark, converted)) {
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
    plat::TempFile temp;
    if (!temp.create(QStringLiteral("_WM")))
        return false;
    QByteArray converted;
    switch (convertUcs2ToUtf8(path, false, converted)) {
    case Conversion::NotUnicode:
        return true;   // the temporary file goes with its owner
    case Conversion::Refused:
        return false;
    case Conversion::Converted:
        break;
    }
    // Written through the descriptor made with the file: the name is never opened again.
    if (!temp.write(converted))
        return false;
    temp.close();
    if (deleteInput)
        QFile::remove(path);
    path = temp.release();
    return true;
}
