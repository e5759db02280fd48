#pragma once
// What a compare run made of two files, taken field by field, so that two ways of reading
// the same bytes (from paths in windows, and given in memory) can be held against each other.
// Used by the engine's tests and by its fuzz target.
#include "tabrith/engine/EngineText.h"
#include "tabrith/engine/base/EditScript.h"
#include "textfile/base/RegularFileInput.h"

#include <QtCore/QByteArray>

#include <algorithm>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace enginetest {

struct FileSnapshot {
    LineIndex prefixLines = 0;
    BytePos prefixEnd = 0;
    BytePos suffixBegin = 0;
    LineIndex hashedLines = 0;
    LineIndex validLines = 0;
    BytePos bufferedBytes = 0;
    std::vector<std::uint32_t> lineStarts;
    std::vector<ClassId> classes;
    QByteArray hashedBytes;   ///< [prefixEnd, suffixBegin) of the buffer
    int missingNewline = 0;
    bool appendedNewline = false;
    std::int64_t lineEndBytes = 0;
    bool operator==(const FileSnapshot&) const = default;
};

struct RunSnapshot {
    int binaryResult = 0;
    FileSnapshot files[2];
    LineIndex classLimit = 0;
    /// Per change: left line, deleted, right line, inserted, ignorable (ClassifyHunk's).
    std::vector<std::vector<LineIndex>> script;
    bool operator==(const RunSnapshot&) const = default;
};

/// Runs CompareLineFiles on two files set up by the caller under the options in place, then
/// ClassifyHunk on every change, and takes what the run left.
inline RunSnapshot takeRun(EngineFile (&files)[2])
{
    RunSnapshot run;
    std::vector<ChangeRecord> script = CompareLineFiles(files, run.binaryResult);
    if (run.binaryResult != 0)
        return run;
    for (ChangeRecord& c : script) {
        ClassifyHunk(c, files);
        run.script.push_back({c.leftLine, c.deletedCount, c.rightLine, c.insertedCount, c.ignorable});
    }
    run.classLimit = files[0].classLimit;
    for (int side = 0; side < 2; ++side) {
        const EngineFile& f = files[side];
        FileSnapshot& s = run.files[side];
        s.prefixLines = f.prefixLines;
        s.prefixEnd = f.prefixEnd;
        s.suffixBegin = f.suffixBegin;
        s.hashedLines = f.hashedLines;
        s.validLines = f.validLines;
        s.bufferedBytes = f.bufferedBytes;
        s.lineStarts = f.lineStarts;
        s.classes = f.classes;
        s.hashedBytes = QByteArray(f.data() + f.prefixEnd, qsizetype(f.suffixBegin - f.prefixEnd));
        // The bytes of a line given back after hashing are taken as the file holds them.
        const BytePos fileEnd = f.bufferedBytes - (f.appendedNewline ? 1 : 0);
        for (const EngineFile::StreamedLine& line : f.streamedLines) {
            const auto next = std::upper_bound(f.lineStarts.begin(), f.lineStarts.end(), std::uint32_t(line.start));
            const BytePos end = std::min<BytePos>(next == f.lineStarts.end() ? fileEnd : BytePos(*next), fileEnd);
            if (end > line.start)
                f.reader->readAt(line.start, s.hashedBytes.data() + (line.start - f.prefixEnd), end - line.start);
        }
        s.missingNewline = f.missingNewline;
        s.appendedNewline = f.appendedNewline;
        s.lineEndBytes = f.lineEndBytes;
    }
    return run;
}

/// Runs the engine on two byte strings given in memory.
inline RunSnapshot takeRunOfBytes(const QByteArray& left, const QByteArray& right)
{
    EngineFile files[2];
    SetEngineFileBytes(files[0], left);
    SetEngineFileBytes(files[1], right);
    return takeRun(files);
}

/// Runs the engine on two files named by paths; streamed tells whether they were read in
/// windows.
inline RunSnapshot takeRunOfPaths(const QString& left, const QString& right, bool& streamed)
{
    EngineFile files[2];
    files[0].name = EnginePath(left);
    files[1].name = EnginePath(right);
    files[0].hasFile = files[1].hasFile = true;
    RunSnapshot run = takeRun(files);
    streamed = files[0].streamed && files[1].streamed;
    return run;
}

/// The first field in which two runs differ, as text; empty when they agree.
inline std::string firstDifference(const RunSnapshot& a, const RunSnapshot& b)
{
    std::ostringstream out;
    auto field = [&](const char* name, const auto& x, const auto& y) {
        if (out.tellp() == 0 && !(x == y))
            out << name;
    };
    field("binaryResult", a.binaryResult, b.binaryResult);
    field("classLimit", a.classLimit, b.classLimit);
    field("script", a.script, b.script);
    for (int side = 0; side < 2; ++side) {
        const FileSnapshot& x = a.files[side];
        const FileSnapshot& y = b.files[side];
        field(side ? "right prefixLines" : "left prefixLines", x.prefixLines, y.prefixLines);
        field(side ? "right prefixEnd" : "left prefixEnd", x.prefixEnd, y.prefixEnd);
        field(side ? "right suffixBegin" : "left suffixBegin", x.suffixBegin, y.suffixBegin);
        field(side ? "right hashedLines" : "left hashedLines", x.hashedLines, y.hashedLines);
        field(side ? "right validLines" : "left validLines", x.validLines, y.validLines);
        field(side ? "right bufferedBytes" : "left bufferedBytes", x.bufferedBytes, y.bufferedBytes);
        field(side ? "right lineStarts" : "left lineStarts", x.lineStarts, y.lineStarts);
        field(side ? "right classes" : "left classes", x.classes, y.classes);
        field(side ? "right hashed bytes" : "left hashed bytes", x.hashedBytes, y.hashedBytes);
        field(side ? "right missingNewline" : "left missingNewline", x.missingNewline, y.missingNewline);
        field(side ? "right appendedNewline" : "left appendedNewline", x.appendedNewline, y.appendedNewline);
        field(side ? "right lineEndBytes" : "left lineEndBytes", x.lineEndBytes, y.lineEndBytes);
    }
    return out.str();
}

} // namespace enginetest
