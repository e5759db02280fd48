// libFuzzer target: a find text (hex or text pattern) searched in arbitrary bytes, and the same
// text through the Unicode-to-hex conversion both ways.
//
// Input: byte 0 the find flags (bit 0 text rather than hex, bit 1 forwards, bit 2 from the
// selection, bit 3 match case) and byte 1 the conversion's settings (bits 0-1 prefix, bits 2-3
// Unicode type, bit 4 code page, bit 5 only non-English); bytes 2 and 3 the find text's length
// in code units (little-endian), then the text and the bytes searched, which are split into
// pieces as an edited side is. Every hit must hold the pattern; a text converted to hex in a
// Unicode type of two bytes a unit must come back unchanged.
//   ninja -C build-fuzz brisnal_core_fuzz && build-fuzz/brisnal/core/brisnal_core_fuzz -max_total_time=300 -max_len=4096
#include "brisnal/core/HexFind.h"
#include "brisnal/core/UnicodeHexConversion.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace brisnal;
    if (size < 4)
        return 0;
    const int findFlags = data[0];
    const int conversionFlags = data[1];
    const std::size_t units = std::min<std::size_t>(data[2] | std::size_t(data[3]) << 8, (size - 4) / 2);
    std::vector<char16_t> text(units);
    if (units)
        std::memcpy(text.data(), data + 4, units * 2);
    const QString findText = QString::fromUtf16(text.data(), qsizetype(units));
    const QByteArray bytes(reinterpret_cast<const char*>(data + 4 + units * 2), qsizetype(size - 4 - units * 2));

    // The side in pieces: the second half inserted before the first.
    PieceBuffer buffer;
    buffer.SetBytes(bytes.mid(bytes.size() / 2));
    buffer.Insert(0, bytes.left(bytes.size() / 2));

    const int type = findFlags & 1 ? kFindAscii : kFindHex;
    const bool matchCase = findFlags & 8;
    const QByteArray pattern = FindPattern(type, findText);
    if (type == kFindHex && pattern.size() > findText.size() / 2)
        __builtin_trap();
    qint64 position = bytes.isEmpty() ? 0 : data[0] % bytes.size();
    const int found = FindBytes(type, findText, buffer, position, findFlags & 2, findFlags & 4, matchCase);
    if (found) {
        if (found != pattern.size() || position < 0 || position + found > buffer.size())
            __builtin_trap();
        const QByteArray hit = buffer.Bytes(position, found);
        if ((type == kFindHex || matchCase) && hit != pattern)
            __builtin_trap();
    }

    ConversionSettings settings;
    settings.prefix = conversionFlags & 3;
    settings.unicodeType = (conversionFlags >> 2) & 3;
    settings.encodingType = conversionFlags & 16 ? kEncodingCodePage : kEncodingUnicode;
    settings.preserveEnglish = conversionFlags & 32;
    const QString hex = TextToHex(findText, settings);
    const QString back = HexToText(hex, settings);
    HexToText(findText, settings);
    const bool twoBytesAUnit = settings.encodingType == kEncodingUnicode && settings.unicodeType != kUtf8;
    if (twoBytesAUnit && !settings.preserveEnglish && back != findText)
        __builtin_trap();
    return 0;
}
