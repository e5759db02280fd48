/*
 * Turns Qt text into quoted, escaped output for test failure messages. The QString printer walks
 * whole characters and the QByteArray printer walks bytes; both ask escapeOf() for a replacement
 * and write the character itself when that comes back empty. The list printer hands each element
 * to the QString printer.
 */
#include "testsupport/QtPrinters.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace {

std::string hexEscape(const char* format, unsigned value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The escape of a character that would not read well as it is, or empty when it reads well.
std::string escapeOf(char32_t c)
{
    switch (c) {
    case U'\n': return "\\n";
    case U'\r': return "\\r";
    case U'\t': return "\\t";
    case U'"': return "\\\"";
    case U'\\': return "\\\\";
    default: break;
    }
    if (c < 0x20 || c == 0x7f)
        return hexEscape("\\x%02x", c);
    // Surrogate pairs are joined before the call, so only a lone half gets here. It has no UTF-8
    // form and would be lost in the conversion.
    if (c >= 0xd800 && c <= 0xdfff)
        return hexEscape("\\u%04X", c);
    return {};
}

} // namespace

void PrintTo(const QString& text, std::ostream* os)
{
    std::string out = "\"";
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A surrogate pair is one character; a lone half is shown by its code.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const std::string escape = escapeOf(c);
        out += escape.empty() ? QString::fromUcs4(&c, 1).toStdString() : escape;
    }
    *os << out << '"';
}

void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << "{";
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i == 0 ? " " : ", ");
        PrintTo(list.at(i), os);
    }
    *os << (list.isEmpty() ? "}" : " }");
}

void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    std::string out = "\"";
    for (const char byte : bytes) {
        // Where char is signed, the byte 0xff would be -1 and fail the comparison with 0x80 below.
        const unsigned char b = static_cast<unsigned char>(byte);
        // Bytes from 0x80 up must not reach escapeOf(), which would return empty for 0xe9 and let
        // the raw byte through.
        const std::string escape = b >= 0x80 ? hexEscape("\\x%02x", b) : escapeOf(b);
        out += escape.empty() ? std::string(1, byte) : escape;
    }
    *os << out << '"';
}
