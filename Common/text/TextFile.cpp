/*
 * Reads whole text files into strings and writes strings back in one of four encodings. Reading
 * lets the probe choose the encoding, loads all bytes, drops the mark and converts. Writing first
 * opens the stream, which puts any mark at the start of a new file, and then encodes the text
 * without a mark, so that the mark is never written twice. Each stream has a single owning
 * pointer, so leaving a function on any path closes it.
 */
#include "Common/text/TextFile.h"

#include "Common/files/FileHelpers.h"
#include "platform/CodePage.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"

#include <QtCore/QtEndian>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>

namespace {

// Units of UTF-16 bytes in the given byte order; the text ends at its first zero character.
QString unitsToText(const QByteArray& bytes, bool bigEndian)
{
    // The division drops an odd last byte: five bytes give two units.
    const qsizetype units = bytes.size() / 2;
    // The buffer may start uninitialised because the loop below writes each of its units.
    QString text(units, Qt::Uninitialized);
    const uchar* data = reinterpret_cast<const uchar*>(bytes.constData());
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < units; ++i)
        out[i] = bigEndian ? qFromBigEndian<quint16>(data + 2 * i) : qFromLittleEndian<quint16>(data + 2 * i);
    const qsizetype zero = text.indexOf(QChar(0));
    if (zero >= 0)
        text.truncate(zero);
    return text;
}

QByteArray byteOrderMark(TextEncoding encoding)
{
    switch (encoding) {
    case TE_UTF16LE: return QByteArray("\xFF\xFE", 2);
    case TE_UTF16BE: return QByteArray("\xFE\xFF", 2);
    case TE_UTF8: return QByteArray("\xEF\xBB\xBF", 3);
    default: return {};
    }
}

// fopen for regular files only: a FIFO or device is never opened.
TextFilePtr openStream(const QString& path, const char* mode)
{
    int err = 0;
    TextFilePtr stream(plat::openRegularStream(path, mode, err));
    // A null pointer carries no reason, so the error code is handed on through errno, as after a
    // plain fopen.
    if (!stream)
        errno = err;
    return stream;
}

} // namespace

QString ReadTextFile(const QString& givenPath)
{
    QString path = givenPath;
    if (path.isEmpty())
        return {};
    if (path.startsWith(u'"') && path.endsWith(u'"'))
        path.remove(u'"');
    // The raw bytes and the converted text are in memory together, so a very large file can
    // exhaust it; that ends as an empty string like the other failures.
    try {
        if (!PathExists(path))
            return {};
        TextEncoding encoding = TE_UNDETERMINED;
        bool hasBom = false;
        // The result code is ignored on purpose: a plain ANSI file reports TP_NO_EVIDENCE and is
        // still readable, so the encoding alone decides.
        DetectTextEncoding(path, encoding, hasBom);
        if (encoding != TE_ANSI && encoding != TE_UTF16LE && encoding != TE_UTF16BE && encoding != TE_UTF8)
            return {};
        QByteArray bytes;
        if (!plat::readWholeFile(path, bytes))
            return {};
        switch (encoding) {
        case TE_UTF8: {
            // UTF-8 recognised by its XML declaration has no mark; removing three bytes regardless
            // would eat the "<?x" of the text.
            if (hasBom)
                bytes.remove(0, 3);
            QString text = QString::fromUtf8(bytes);
            // The probe saw only the head of the file, so a zero character may still turn up
            // further on; the text ends there, as it does for UTF-16.
            const qsizetype zero = text.indexOf(QChar(0));
            if (zero >= 0)
                text.truncate(zero);
            return text;
        }
        case TE_UTF16LE:
        case TE_UTF16BE:
            // UTF-16 found by its zero bytes alone has no mark, and its first two bytes are
            // already text.
            if (hasBom)
                bytes.remove(0, 2);
            // An odd last byte becomes the high byte of a unit whose low byte is zero: padded,
            // never read past the data.
            if (encoding == TE_UTF16BE && bytes.size() % 2 != 0)
                bytes.append('\0');
            return unitsToText(bytes, encoding == TE_UTF16BE);
        default:
            // Text mode: CR LF line ends come back as LF.
            bytes.replace("\r\n", "\n");
            return plat::toUtf16(bytes, plat::codePageForReading(bytes.constData(), bytes.size(), plat::kCpAcp));
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
}

TextFilePtr OpenTextFile(const QString& path, const QString& mode, TextEncoding encoding, bool hasBom)
{
    QChar kind;
    for (const QChar c : mode) {
        if (c == u'r' || c == u'w' || c == u'a') {
            kind = c;
            break;
        }
    }
    // kind is still the null character when no letter matched, so a mode such as "b" returns
    // before any file is created or emptied.
    if (kind.isNull() || path.isEmpty())
        return nullptr;
    // Binary and text mode are one on this system; "e" closes the stream in child processes.
    const QByteArray cMode = mode.toLatin1() + "e";
    if (kind == u'r') {
        TextEncoding found = TE_UNDETERMINED;
        bool foundBom = false;
        DetectTextEncoding(path, found, foundBom);
        TextFilePtr stream = openStream(path, cMode.constData());
        // foundBom is set only for UTF-8, whose mark takes three bytes, and the two UTF-16 orders,
        // whose mark takes two. The caller's first read then yields text.
        if (stream && foundBom)
            std::fseek(stream.get(), found == TE_UTF8 ? 3 : 2, SEEK_SET);
        return stream;
    }
    TextFilePtr stream = openStream(path, cMode.constData());
    if (!stream)
        return nullptr;
    if (kind == u'w') {
        if (hasBom) {
            const QByteArray mark = byteOrderMark(encoding);
            // ANSI has no mark, so hasBom has no effect for it.
            if (!mark.isEmpty())
                std::fwrite(mark.constData(), 1, static_cast<size_t>(mark.size()), stream.get());
        }
        return stream;
    }
    // Append mode writes at the end anyway; the seek makes the reported position agree before the
    // first write. If it fails, the stream is closed by its owner.
    if (std::fseek(stream.get(), 0, SEEK_END) != 0)
        return nullptr;
    return stream;
}

QByteArray EncodeText(TextEncoding encoding, const QString& text, bool withBom)
{
    QByteArray bytes = withBom ? byteOrderMark(encoding) : QByteArray();
    switch (encoding) {
    case TE_ANSI:
        // An empty conversion result counts as failure below, so an empty text has to bypass the
        // conversion to remain a valid, empty result.
        if (!text.isEmpty()) {
            const QByteArray ansi = plat::fromUtf16(text, plat::kCpAcp);
            if (ansi.isEmpty())
                return {};
            bytes += ansi;
        }
        return bytes;
    case TE_UTF8:
        // Without a mark the conversion is the result; a report may be hundreds of megabytes.
        return bytes.isEmpty() ? text.toUtf8() : bytes + text.toUtf8();
    case TE_UTF16LE:
    case TE_UTF16BE: {
        // Units are written behind the mark, if there is one: "A" in big-endian with a mark has
        // start 2, grows to 4 bytes and becomes FE FF 00 41.
        const qsizetype start = bytes.size();
        bytes.resize(start + text.size() * 2);
        uchar* out = reinterpret_cast<uchar*>(bytes.data() + start);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (encoding == TE_UTF16BE)
                qToBigEndian<quint16>(text[i].unicode(), out + 2 * i);
            else
                qToLittleEndian<quint16>(text[i].unicode(), out + 2 * i);
        }
        return bytes;
    }
    default:
        return {};
    }
}

qint64 WriteEncodedText(std::FILE* stream, TextEncoding encoding, const QString& text)
{
    if (!stream || text.isEmpty())
        return 0;
    if (encoding != TE_ANSI && encoding != TE_UTF8 && encoding != TE_UTF16LE && encoding != TE_UTF16BE)
        return 0;
    const QByteArray bytes = EncodeText(encoding, text, false);
    if (bytes.isEmpty())
        return 0;
    const size_t unit = (encoding == TE_UTF16LE || encoding == TE_UTF16BE) ? 2 : 1;
    // fwrite counts whole items, so the item size sets the unit of the result: "Hi" in UTF-16 is 4
    // bytes and returns 2.
    const size_t written = std::fwrite(bytes.constData(), unit, static_cast<size_t>(bytes.size()) / unit, stream);
    // Buffered data can be accepted by fwrite and still fail on its way to the file, for instance
    // on a full disk. Flushing here brings that failure out while it can still be reported, as 0.
    return std::fflush(stream) == 0 ? static_cast<qint64>(written) : 0;
}

qint64 WriteTextFile(const QString& path, TextEncoding encoding, const QString& text, bool hasBom)
{
    TextFilePtr stream = OpenTextFile(path, QStringLiteral("w"), encoding, hasBom);
    if (!stream)
        return -1;
    // An empty text returns 0 although the file has been created or emptied and may hold a mark;
    // the mark is never part of the count.
    return WriteEncodedText(stream.get(), encoding, text);
}

qint64 AppendTextFile(const QString& path, TextEncoding encoding, const QString& text, bool hasBom)
{
    Q_UNUSED(hasBom);   // an append never writes a mark
    // Existing content is not probed, so the caller must pass the encoding the file already has,
    // or the file ends up with two encodings in it.
    TextFilePtr stream = OpenTextFile(path, QStringLiteral("a"), encoding, false);
    if (!stream)
        return -1;
    return WriteEncodedText(stream.get(), encoding, text);
}
