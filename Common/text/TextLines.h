#pragma once
// Text streams read and written line by line in a TextEncoding, and first lines taken off a
// text. The streams are C streams opened by the caller (OpenTextFile of TextFile.h): encoding
// 0 is 8-bit text in the ANSI code page, read and written as text (a CR LF line end reads as
// LF, line ends are written as LF); 1 UTF-16 little-endian, 2 UTF-16 big-endian and 3 UTF-8
// are read and written byte for byte.
#include "Common/text/PrintfFormat.h"
#include "Common/text/TextEncoding.h"
#include "Common/text/TextFile.h"

#include <QtCore/QString>

#include <cstdio>

/// Reads the next line, its line end included, into line (emptied first). A line ends after a
/// line feed, in UTF-16 big-endian only after a carriage return and line feed; the last line
/// of a stream may have no line end. Reading is linear in the line's length: the stream is
/// left right after the line. False when nothing more could be read (end of the stream, an
/// encoding other than 0 to 3, or no memory); a trailing odd byte of UTF-16 is no character.
bool ReadTextLine(std::FILE* stream, TextEncoding encoding, QString& line);
/// ReadTextLine, the line copied into buffer cut to capacity - 1 characters and ended by a
/// zero character (nothing copied when capacity is 0).
bool ReadTextLineToBuffer(std::FILE* stream, TextEncoding encoding, char16_t* buffer, qsizetype capacity);

/// Writes text in the encoding (ANSI: CR LF line ends become LF first). Returns the count the
/// write reports: bytes for 0 and 3, 16-bit units for 1 and 2; 0 for an empty text, another
/// encoding, a conversion that failed or a write the file system refused.
qint64 WriteTextInEncoding(std::FILE* stream, TextEncoding encoding, const QString& text);

/// Formats (printf-style, PrintfFormat.h) and writes the result as it stands with
/// WriteTextInEncoding: a "%" in the formatted text is no format.
template <typename... Args>
qint64 WriteFormattedText(std::FILE* stream, TextEncoding encoding, const QString& format, const Args&... args)
{
    return WriteTextInEncoding(stream, encoding, FormatText(format, args...));
}
template <typename... Args>
qint64 WriteFormattedText(std::FILE* stream, TextEncoding encoding, const char* format, const Args&... args)
{
    return WriteTextInEncoding(stream, encoding, FormatText(format, args...));
}

/// Closes the stream: 0, or EOF when closing failed or there was no stream.
int CloseTextFile(std::FILE* stream);
/// Closes an owned stream and leaves the owner empty.
int CloseTextFile(TextFilePtr& stream);

/// False for an empty text; otherwise line becomes the text up to and including its first
/// CR LF and text keeps the rest; without one the line is the whole text and text is emptied.
bool SplitFirstLineCRLF(QString& text, QString& line);
/// The same at the first LF.
bool SplitFirstLine(QString& text, QString& line);
/// SplitFirstLine, then white space (its line end too) trimmed off both ends of the line.
bool GetFirstLineTrimmed(QString& text, QString& line);
/// False for an empty text; otherwise text keeps what follows its first LF (nothing when it
/// has none).
bool DropFirstLine(QString& text);

/// Every tab becomes exactly count blanks (no tab stops) when count is above 0.
void ReplaceTabsByBlanks(QString& text, int count);
