#pragma once
// First stage of a line compare: reads both files, decides whether they are binary, splits
// them into lines, sets aside the identical run of lines at the start and at the end, and
// gives every remaining line a class number such that two lines share a number exactly when
// the current EngineOptions make them equal. The edit script analysis works on those class
// numbers only.
//
// The engine works on bytes (8-bit code-page text or UTF-8). Character tests are those of
// the C locale: white space is space, tab, LF, VT, FF and CR; letters are ASCII letters.
#include "tabrith/engine/base/EngineError.h"
#include "tabrith/engine/base/EngineOptions.h"

#include "platform/base/ByteBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RegularFileInput;

/// Line numbers and line counts inside the engine. 64-bit so that no count can wrap; the
/// size limit keeps every value within 32 bits at the driver's boundary.
using LineIndex = std::int64_t;
/// Byte positions in a file's buffer.
using BytePos = std::int64_t;
/// Class number of a line. Inputs stay below kMaxEngineFileSize bytes, so the tables that hold
/// a value per line keep positions, line indexes and classes in 32 bits: half the memory.
using ClassId = std::uint32_t;

/// What the driver learnt of a file when it opened it.
struct EngineFileStatus {
    std::int64_t size = 0;
    std::int64_t modified = 0;   ///< Unix seconds
};

/// Per-file state of one run. The buffer holds the file's bytes, an appended LF when the
/// last line lacks one, then kBufferPadding zero bytes (room for reads a word at a time).
struct EngineFile {
    static constexpr int kBufferPadding = 8;

    // Where the bytes come from.
    std::string name;             ///< path, in the file system's bytes; also used in error texts
    bool hasFile = false;         ///< false: no file, read as empty
    bool preloaded = false;       ///< the bytes were given with SetEngineFileBytes
    bool sharesBuffer = false;    ///< second side of a pair whose paths are equal
    EngineFileStatus status;

    plat::ByteBuffer buffer;
    /// Owns the memory buffer points into when the file was read in windows (buffer then holds
    /// no copy); empty when buffer owns its bytes.
    std::shared_ptr<const void> bufferMemory;
    /// The identical start and end were compared in windows and their bytes given back: only
    /// the bytes between prefixEnd and suffixBegin, the appended LF and the padding are valid.
    bool streamed = false;
    /// Lines between them of at least streamedLineBytes (EngineStreamSettings) when the file
    /// was read in windows: each was hashed as it was read and its bytes given back but those
    /// of its first and last page, so that a line of hundreds of megabytes is never held
    /// whole. What was given back reads as zero bytes (no line end among them); a compare of
    /// such a line's text reads it from the file again (reader). In order of start.
    struct StreamedLine {
        BytePos start = 0;
        BytePos last = 0;         ///< the line's last byte (its line end)
        std::uint32_t hash = 0;   ///< the line's hash over [start, last)
    };
    std::vector<StreamedLine> streamedLines;
    std::shared_ptr<const RegularFileInput> reader;
    BytePos bufferedBytes = 0;    ///< valid bytes, the appended LF included
    std::int64_t lineEndBytes = -1;   ///< CR and LF bytes of the file, counted as it was read; -1 not yet

    /// Line starts; index i is at lineStarts[i - lineBase]. Negative indexes are the lines
    /// of the identical start; the entry after a line's last entry is that line's end.
    std::vector<std::uint32_t> lineStarts;
    LineIndex lineBase = 0;       ///< lowest valid index (0 or -prefixLines)
    LineIndex hashedLines = 0;    ///< lines between the identical start and end
    LineIndex validLines = 0;     ///< valid entries from index 0

    BytePos prefixEnd = 0;        ///< end of the identical start (a line start)
    LineIndex prefixLines = 0;    ///< lines in the identical start
    BytePos suffixBegin = 0;      ///< start of the identical end (a line start or the buffer end)

    std::vector<ClassId> classes;            ///< class number of each hashed line
    // The tables of the search below are released again before CompareLineFiles returns.
    std::vector<ClassId> keptClasses;        ///< classes of the lines that survive discarding
    std::vector<std::int32_t> keptIndexes;   ///< hashed-line index of each kept line
    LineIndex keptCount = 0;

    /// Per hashed line: 1 when inserted or deleted; one extra 0 before the first and after
    /// the last entry, so changed[i + 1] is line i.
    std::vector<char> changed;

    int missingNewline = 0;       ///< the last line had no LF (0 when blank lines are ignored)
    bool appendedNewline = false; ///< an LF was appended to the data
    LineIndex classLimit = 0;     ///< one more than the largest class number of the run

    const char* data() const { return buffer.constData(); }
    BytePos lineStart(LineIndex i) const { return lineStarts[size_t(i - lineBase)]; }
    bool isChanged(LineIndex i) const { return changed[size_t(i + 1)] != 0; }
    void setChanged(LineIndex i, char value) { changed[size_t(i + 1)] = value; }
};

/// How ReadEngineFiles reads a pair of files given by paths (neither preloaded nor shared).
/// Both are compared forward from the start and backward from the end in windows at the same
/// distances, and the bytes of the identical start and end are given back as the comparison
/// leaves them, so that only the lines between them stay in memory. Every result is the one
/// a whole read gives; a binary pair, a read error or a file that changes while it is read is
/// read whole instead.
struct EngineStreamSettings {
    /// The largest window; each pass starts with a sixteenth of it and doubles it.
    std::int64_t windowBytes = 256 * 1024;
    std::int64_t wholeReadBelow = 1 << 20;   ///< pairs smaller than this together are read whole
    /// Lines of at least this many bytes between the identical start and end are hashed as
    /// they are read and their bytes given back (EngineFile::streamedLines).
    std::int64_t streamedLineBytes = std::int64_t(4) << 20;
    /// Released bytes are overwritten with line ends instead of given back (tests: a later
    /// read of them shows in the lines).
    bool poisonReleased = false;
    /// Called between the forward and the backward pass (tests: a file changes meanwhile).
    std::function<void()> betweenPasses;
};

/// The settings in place (the defaults unless a test changed them).
EngineStreamSettings& CurrentEngineStreamSettings();

/// Gives a file its bytes from memory instead of from a path (tests, fuzzing).
void SetEngineFileBytes(EngineFile& file, const char* bytes, std::size_t size);

/// Reads both files, splits and hashes them. Returns 1 when the pair is to be treated as
/// binary (nothing hashed; also when pretendBinary is set), else 0. Throws EngineFatalError
/// when a path names no regular file (OpenFailed), on a read error, an input of
/// kMaxEngineFileSize bytes or more, or exhausted memory.
int ReadEngineFiles(EngineFile (&files)[2], bool pretendBinary);

/// 0 when the two line texts (with their compared lengths) are equal under the current
/// options, 1 when they differ.
int CompareLineTexts(const char* text1, std::int64_t length1, const char* text2, std::int64_t length2);

/// True for the six white-space bytes of the C locale.
inline bool IsEngineSpace(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
