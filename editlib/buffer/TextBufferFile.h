#pragma once
// Reading a text file into a ghost-line buffer and writing its real lines back, through the
// text engine's file classes (UniMemFile, UniStdioFile), in the file's own encoding.
//
// A file is read line by line with each line's own line end; a file whose last line ends with
// a line end gets an empty last line after it, so that writing the unedited buffer back in
// mode -1 (every line with its own line end) gives the same bytes: the same line ends, a byte-
// order mark only when the file had one, no line end added after the last line.
#include "textfile/CharConversion.h"

#include <QtCore/QString>

class CGhostTextBuffer;

/// How a file is encoded (TextEncoding values of the text engine).
struct TextFileFormat {
    int encoding = kEncoding8Bit;
    int codePage = 0;          ///< of 8-bit text
    bool markless = false;     ///< the file has (and is to keep) no byte-order mark
};

/// What reading a file gave.
struct TextFileLoad {
    /// 0 not read (the buffer holds one empty line; errorText says why), 1 read with at most
    /// one kind of line end, 2 read with several kinds.
    int result = 0;
    TextFileFormat format;
    /// Characters that could not be read were replaced: saving would lose them.
    bool lossy = false;
    QString errorText;
};

/// Reads path into the buffer. crlfMode 0, 1 or 2 is stored as the buffer's line-end mode;
/// -1 takes the most frequent kind of the file (CR LF wins a tie with LF; a lone CR only when
/// strictly the most frequent); a file without any line end takes the platform's
/// (CSlateTextBuffer::kPlatformCRLFMode). codePage is used when the file is 8-bit text.
TextFileLoad ReadTextFile(CGhostTextBuffer& buffer, const QString& path, int crlfMode, int codePage);

/// Writes the real lines of the buffer to path in the format: into a new part file in its folder
/// held open, which then replaces what stands at path (a link at path: the file it leads to; a
/// file replaced keeps its mode). crlfMode -1 writes each line's own line end, 0 to 2 that
/// mode's line end. True when every byte was
/// written; else errorText (when given) gets the system's message and errorNumber (when given)
/// the error number of the call that failed (0 when the failure was no system error).
bool WriteTextFile(const CGhostTextBuffer& buffer, const QString& path, int crlfMode, const TextFileFormat& format,
                   QString* errorText = nullptr, int* errorNumber = nullptr);
/// The same into the file open for writing on fd, from where it stands; fd stays open.
bool WriteTextFile(const CGhostTextBuffer& buffer, int fd, int crlfMode, const TextFileFormat& format,
                   QString* errorText = nullptr, int* errorNumber = nullptr);
