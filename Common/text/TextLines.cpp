/*
 * Reads and writes lines of C streams in four encodings and takes first lines off texts in memory.
 * ReadTextLine chooses between a byte reader for ANSI and UTF-8 and a unit reader for UTF-16, and
 * ReadTextLineToBuffer copies its result into a caller's array. The split functions share splitAt,
 * which shortens the text it is given, so a caller can loop until they return false.
 */
#include "Common/text/TextLines.h"

#include "Common/text/TextFormat.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Owner of the buffer getline grows.
struct LineBuffer {
    char* data = nullptr;
    size_t capacity = 0;
    // getline may allocate even when it fails, and copying the line may throw; the destructor
    // frees the buffer on each of these paths.
    ~LineBuffer() { std::free(data); }
};

// One 8-bit line up to and including its line feed.
bool readByteLine(std::FILE* stream, QByteArray& bytes)
{
    LineBuffer buffer;
    const ssize_t n = ::getline(&buffer.data, &buffer.capacity, stream);
    if (n <= 0)
        return false;
    // The length comes from getline, so zero bytes inside the line are kept.
    bytes = QByteArray(buffer.data, n);
    return true;
}

// The next 16-bit unit in the given byte order; false at the end (an odd last byte is dropped).
bool readUnit(std::FILE* stream, bool bigEndian, char16_t& unit)
{
    const int first = std::getc(stream);
    if (first == EOF)
        return false;
    const int second = std::getc(stream);
    if (second == EOF)
        return false;
    // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
    unit = bigEndian ? char16_t((first << 8) | second) : char16_t((second << 8) | first);
    return true;
}

// One UTF-16 line: little-endian lines end after LF, big-endian ones only after CR LF.
bool readUnitLine(std::FILE* stream, bool bigEndian, QString& line)
{
    char16_t unit = 0;
    char16_t previous = 0;
    bool any = false;
    while (readUnit(stream, bigEndian, unit)) {
        any = true;
        line.append(QChar(unit));
        // In big-endian text a line feed without a carriage return before it stays inside the
        // line, and reading goes on.
        if (unit == u'\n' && (!bigEndian || previous == u'\r'))
            break;
        previous = unit;
    }
    // Also true for a last line that has no line end; false means not one whole unit was read.
    return any;
}

} // namespace

bool ReadTextLine(std::FILE* stream, TextEncoding encoding, QString& line)
{
    line.clear();
    if (!stream)
        return false;
    try {
        switch (encoding) {
        case TE_ANSI:
        case TE_UTF8: {
            QByteArray bytes;
            if (!readByteLine(stream, bytes))
                return false;
            if (encoding == TE_UTF8) {
                // UTF-8 lines keep their CR LF, unlike the ANSI lines below.
                line = QString::fromUtf8(bytes);
            } else {
                // Read as text: the CR LF line end comes back as LF.
                if (bytes.endsWith("\r\n"))
                    bytes.remove(bytes.size() - 2, 1);
                line = plat::toUtf16(bytes, plat::kCpAcp);
            }
            return true;
        }
        case TE_UTF16LE:
        case TE_UTF16BE:
            return readUnitLine(stream, encoding == TE_UTF16BE, line);
        default:
            return false;
        }
    } catch (const std::bad_alloc&) {
        // A partly built line is discarded, but the stream is not moved back to where the line
        // began.
        line.clear();
        return false;
    }
}

bool ReadTextLineToBuffer(std::FILE* stream, TextEncoding encoding, char16_t* buffer, qsizetype capacity)
{
    QString line;
    const bool read = ReadTextLine(stream, encoding, line);
    if (buffer && capacity > 0) {
        // One place is kept for the terminator: a capacity of 4 takes at most 3 characters, and a
        // capacity of 1 gives an empty text.
        const qsizetype length = std::min(line.size(), capacity - 1);
        std::copy_n(reinterpret_cast<const char16_t*>(line.constData()), length, buffer);
        // Written after a failed read too; the line is empty then, so the buffer holds no old
        // text.
        buffer[length] = u'\0';
    }
    return read;
}

qint64 WriteTextInEncoding(std::FILE* stream, TextEncoding encoding, const QString& text)
{
    try {
        // The counterpart of ReadTextLine, which drops the CR on the way in. The count returned is
        // that of the shortened text.
        if (encoding == TE_ANSI && text.contains(QStringLiteral("\r\n"))) {
            QString lines = text;
            lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            return WriteEncodedText(stream, encoding, lines);
        }
        return WriteEncodedText(stream, encoding, text);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int CloseTextFile(std::FILE* stream)
{
    return stream ? std::fclose(stream) : EOF;
}

int CloseTextFile(TextFilePtr& stream)
{
    // release empties the owner before the close, so its deleter does not close the stream a
    // second time.
    return CloseTextFile(stream.release());
}

namespace {

bool splitAt(QString& text, QString& line, QStringView separator)
{
    if (text.isEmpty())
        return false;
    const qsizetype at = text.indexOf(separator);
    if (at < 0) {
        line = text;
        text.clear();
    } else {
        // The separator stays with the line: "a\r\nb" splits into "a\r\n" and "b".
        line = text.left(at + separator.size());
        text.remove(0, at + separator.size());
    }
    return true;
}

} // namespace

bool SplitFirstLineCRLF(QString& text, QString& line)
{
    return splitAt(text, line, u"\r\n");
}

bool SplitFirstLine(QString& text, QString& line)
{
    return splitAt(text, line, u"\n");
}

bool GetFirstLineTrimmed(QString& text, QString& line)
{
    // Needed because the split leaves line untouched when text is empty. A blank line also gives
    // an empty result but returns true, so loops must test the return value.
    line.clear();
    const bool split = SplitFirstLine(text, line);
    TrimSpaces(line);
    return split;
}

bool DropFirstLine(QString& text)
{
    if (text.isEmpty())
        return false;
    const qsizetype at = text.indexOf(u'\n');
    if (at < 0)
        text.clear();
    else
        text.remove(0, at + 1);
    return true;
}

void ReplaceTabsByBlanks(QString& text, int count)
{
    // A count of 0 or less leaves the tabs in place instead of deleting them.
    if (count > 0)
        text.replace(u'\t', QString(count, u' '));
}
