#include "brisnal/core/UnicodeHexConversion.h"

#include "Common/text/TextFormat.h"
#include "platform/CodePage.h"

namespace brisnal {

namespace {

QString Hex(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// A group of digits read as ParseHexNumber reads it: up to the first character that is no hex
// digit.
unsigned ReadGroup(const QString& group)
{
    const QByteArray narrow = group.toLatin1();
    return unsigned(ParseHexNumber(narrow.constData(), int(narrow.size())));
}

// The input cut into groups of size characters from the start; the last may be shorter.
template <typename Take>
void ForEachGroup(const QString& text, qsizetype size, Take take)
{
    for (qsizetype i = 0; i < text.size(); i += size)
        take(text.mid(i, size));
}

} // namespace

QString PrefixText(int prefix)
{
    switch (prefix) {
    case kPrefixBackslashU:
        return QStringLiteral("\\u");
    case kPrefix0x:
        return QStringLiteral("0x");
    default:
        return {};
    }
}

QString HexLabelText(const ConversionSettings& settings)
{
    if (settings.encodingType == kEncodingUnicode) {
        switch (settings.unicodeType) {
        case kUtf16LE:
            return QStringLiteral("Hex String (Unicode) - UTF16 / UCS2LE");
        case kUtf8:
            return QStringLiteral("Hex String (Unicode) - UTF8 (3 digits per unit)");
        case kUtf16BE:
            return QStringLiteral("Hex String (Unicode) - Unicode big endian, aka UCS2BE");
        default:
            break;
        }
    }
    return QStringLiteral("Hex String - Current Codepage");
}

QString TextToHex(const QString& text, const ConversionSettings& settings)
{
    const QString prefix = PrefixText(settings.prefix);
    QString out;
    for (const QChar c : text) {
        if (settings.preserveEnglish && c.unicode() <= 128) {
            out += c;
        } else if (settings.encodingType == kEncodingCodePage) {
            // One prefix before the bytes of the character in the ANSI code page, two digits each.
            out += prefix;
            for (const char byte : plat::fromUtf16(QString(c), plat::kCpAcp))
                out += Hex(static_cast<unsigned char>(byte), 2);
        } else if (settings.unicodeType == kUtf16LE) {
            out += prefix + Hex(c.unicode(), 4);
        } else if (settings.unicodeType == kUtf8) {
            // A lone surrogate becomes the replacement character, as a conversion of it alone does.
            const QString alone = c.isSurrogate() ? QString(QChar::ReplacementCharacter) : QString(c);
            for (const char byte : alone.toUtf8()) {
                if (byte != 0)
                    out += prefix + Hex(static_cast<unsigned char>(byte), 3);
            }
        } else {
            const QString digits = Hex(c.unicode(), 4);
            out += prefix + digits.mid(2, 2) + digits.mid(0, 2);
        }
    }
    return out;
}

QString HexToText(const QString& hex, const ConversionSettings& settings)
{
    QString digits = hex;
    if (const QString prefix = PrefixText(settings.prefix); !prefix.isEmpty())
        digits.remove(prefix, Qt::CaseSensitive);
    digits = digits.toUpper();

    QString out;
    if (settings.encodingType == kEncodingCodePage) {
        // The bytes are decoded together, so that a character of several bytes in the ANSI code
        // page (a lead and a trail byte, or a UTF-8 sequence) comes out whole.
        QByteArray bytes;
        ForEachGroup(digits, 2, [&](const QString& pair) { bytes += char(ReadGroup(pair) & 0xFF); });
        out = plat::toUtf16(bytes, plat::kCpAcp);
    } else if (settings.unicodeType == kUtf16LE) {
        ForEachGroup(digits, 4, [&](const QString& group) { out += QChar(char16_t(ReadGroup(group))); });
    } else if (settings.unicodeType == kUtf8) {
        QByteArray bytes;
        ForEachGroup(digits, 3, [&](const QString& group) { bytes += char(ReadGroup(group) % 256); });
        if (plat::isValidUtf8(bytes.constData(), bytes.size()))
            out = QString::fromUtf8(bytes);
    } else {
        ForEachGroup(digits, 4, [&](const QString& group) {
            out += QChar(char16_t(ReadGroup(group.mid(2) + group.left(2))));
        });
    }
    return out;
}

QString Convert(const QString& input, const ConversionSettings& settings)
{
    return settings.operation == kHexToText ? HexToText(input, settings) : TextToHex(input, settings);
}

} // namespace brisnal
