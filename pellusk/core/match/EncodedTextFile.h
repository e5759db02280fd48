#pragma once
// A text file of the search program held whole in memory and read line by line in its own
// encoding (the shared probe of Common/text/TextEncoding.h: ANSI, UTF-16 in both byte orders,
// UTF-8), so that a replace can write back the very bytes it read wherever it changed nothing.
//
// A line ends after a line feed (0x0A byte, or 0x000A unit in UTF-16 of either byte order); a
// carriage return just before it belongs to the line end, a lone one to the text. The last line
// may have no line end. A byte-order mark is not part of any line; an odd last byte of a UTF-16
// file is not part of any line either (the lines' bytes and these together are the whole file).
// A file that the probe finds 8-bit or UTF-8 but that holds a zero byte anywhere is binary: it
// has no lines.
#include "Common/text/TextEncoding.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <sys/stat.h>
#include <vector>

namespace pellusk {

/// Where one line lies in the file's bytes: [start, textEnd) its text, [textEnd, end) its line end.
struct TextLineBytes {
    qsizetype start = 0;
    qsizetype textEnd = 0;
    qsizetype end = 0;
};

class EncodedTextFile {
public:
    /// Reads the file whole and probes its encoding. followLink: a symbolic link at the path is
    /// read as the file it leads to; without it a link is refused (ELOOP). Returns 0 or the
    /// errno of the failure (ENOMEM when the file does not fit in memory). status, when given,
    /// receives the status of the file read (from its descriptor).
    int Open(const QString& path, bool followLink, struct stat* status = nullptr);
    /// Open of name in the folder open on folderFd (AT_FDCWD: a path as Open takes it).
    int OpenAt(int folderFd, const char* name, bool followLink, struct stat* status = nullptr);
    /// The same on bytes already in memory (a test's, or a caller's that read them).
    void OpenBytes(const QByteArray& bytes);

    TextEncoding Encoding() const { return m_encoding; }
    bool HasByteOrderMark() const { return m_hasBom; }
    /// True for the encodings that have lines (0 to 3); a binary or undetermined file has none.
    bool HasLines() const;
    /// The code page that ANSI text is read and written in (the system ANSI page, or 1252 for
    /// legacy bytes where that page is UTF-8); 0 for the other encodings.
    int CodePage() const { return m_codePage; }
    const QByteArray& Bytes() const { return m_bytes; }
    /// The first byte after the byte-order mark.
    qsizetype TextStart() const { return m_textStart; }

    /// The next line's place, from the start after Open; false after the last one (and always
    /// for a file without lines).
    bool NextLine(TextLineBytes& line);
    /// The offset of the next line's first byte.
    qsizetype NextOffset() const { return m_next; }
    /// Passes over the lines before the one that holds the byte at offset (a later one than the
    /// next line's): NextLine gives that line next. Returns the number of lines passed.
    qsizetype SkipTo(qsizetype offset);
    /// The next line as text with its line end, as the search program's ReadTextLine gives it.
    bool ReadTextLine(QString& line);

    /// The text of the bytes [from, to), which lie on character boundaries of a line. offsets,
    /// when given, receives for every code unit of the text the offset of its first byte and
    /// one more entry, to (so a span of units [a, b) is the bytes [offsets[a], offsets[b])).
    /// Bytes that do not decode are U+FFFD, one unit per byte. offsets stays empty where the
    /// places cannot be known (text of a double-byte page that does not give its bytes again).
    QString Decode(qsizetype from, qsizetype to, std::vector<qsizetype>* offsets = nullptr) const;
    /// The bytes of text in this file's encoding (WriteTextLine's conversion): ANSI in CodePage(),
    /// a character that page lacks becoming "?".
    QByteArray Encode(const QString& text) const;
    /// Encode, false when a character of the text cannot be stored in this file's encoding (one
    /// the code page lacks; a lone surrogate in UTF-8): what Encode gives then is not the text.
    bool EncodeLosslessly(const QString& text, QByteArray& bytes) const;
    /// EncodeLosslessly, false also for any surrogate and for U+FFFD, which stands for bytes that
    /// do not decode too: bytes that are the text and nothing else wherever they are found.
    bool EncodeExactly(const QString& text, QByteArray& bytes) const;

private:
    QByteArray m_bytes;
    TextEncoding m_encoding = TE_UNDETERMINED;
    bool m_hasBom = false;
    int m_codePage = 0;
    qsizetype m_textStart = 0;
    qsizetype m_next = 0;
};

} // namespace pellusk
