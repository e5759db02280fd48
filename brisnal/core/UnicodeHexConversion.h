#pragma once
// The Unicode-to-hex conversion tool's logic: a text to a string of hex codes and back, in one
// of four encodings (UTF-16 code unit, UTF-8 bytes with three digits each, UTF-16 code unit with
// its bytes swapped, or the system's ANSI code page), each code with the prefix "\u", "0x" or
// none.
#include <QtCore/QString>

namespace brisnal {

enum ConversionOperation { kTextToHex = 0, kHexToText = 1 };
enum HexPrefix { kPrefixBackslashU = 0, kPrefix0x = 1, kPrefixNone = 2 };
enum UnicodeType { kUtf16LE = 0, kUtf8 = 1, kUtf16BE = 2 };
enum EncodingType { kEncodingUnicode = 0, kEncodingCodePage = 1 };

struct ConversionSettings {
    int operation = kTextToHex;
    int prefix = kPrefixBackslashU;
    int unicodeType = kUtf16LE;
    int encodingType = kEncodingUnicode;
    bool preserveEnglish = false; // convert only characters above 128
};

/// The prefix's text: "\u", "0x" or "".
QString PrefixText(int prefix);
/// The label of the hex edit field for these settings.
QString HexLabelText(const ConversionSettings& settings);

/// Text to hex codes, one piece per UTF-16 unit, without separators.
QString TextToHex(const QString& text, const ConversionSettings& settings);
/// Hex codes to text: the prefix removed where it stands as written, the rest read in groups
/// by the encoding. Each group is read as far as its hex digits go, as ParseHexNumber reads
/// (Common/text/TextFormat.h): "1G" gives 1, "G1" gives 0.
QString HexToText(const QString& hex, const ConversionSettings& settings);
/// Converts by settings.operation.
QString Convert(const QString& input, const ConversionSettings& settings);

} // namespace brisnal
