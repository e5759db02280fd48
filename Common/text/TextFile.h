#pragma once
// Whole text files in one of the four text encodings: read with detection, write and append
// with or without byte-order mark.
#include "Common/text/TextEncoding.h"

#include <QtCore/QString>

#include <cstdio>
#include <memory>

struct TextFileCloser {
    void operator()(std::FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
/// An open C stream with one owner.
using TextFilePtr = std::unique_ptr<std::FILE, TextFileCloser>;

/// The whole file as text, converted from its detected encoding without the byte-order mark;
/// ANSI files have their CR LF line ends read as LF (and, where ANSI is UTF-8, are read in code
/// page 1252 when they are not UTF-8). Empty on any failure and for binary,
/// undetermined or unreadable files. A path in double quotes loses its quotes.
QString ReadTextFile(const QString& path);

/// Opens a text file by the first of "r", "w" and "a" in mode. "r": the encoding and mark are
/// probed (the arguments are ignored) and a mark is skipped; "w": creates or empties the file
/// and writes the encoding's mark when hasBom is set; "a": positioned at the end. Null when
/// the mode holds none of them or the file cannot be opened.
TextFilePtr OpenTextFile(const QString& path, const QString& mode, TextEncoding encoding, bool hasBom);

/// The bytes of text in the encoding, after the encoding's byte-order mark when withBom is set
/// (ANSI has none). Empty for another code or an ANSI text the code page cannot take.
QByteArray EncodeText(TextEncoding encoding, const QString& text, bool withBom);

/// Writes text in the encoding and flushes: returns the bytes written (codes 0 and 3), the
/// 16-bit units written (codes 1 and 2), or 0 for another code, an empty text, a failed
/// conversion or a write the file system refused.
qint64 WriteEncodedText(std::FILE* stream, TextEncoding encoding, const QString& text);

/// Creates or empties the file, writes the mark when asked and the text. Returns the count of
/// WriteEncodedText, or -1 when the file cannot be opened.
qint64 WriteTextFile(const QString& path, TextEncoding encoding, const QString& text, bool hasBom);
/// Appends the text (never a mark). Returns the count, or -1 when the file cannot be opened.
qint64 AppendTextFile(const QString& path, TextEncoding encoding, const QString& text, bool hasBom);
