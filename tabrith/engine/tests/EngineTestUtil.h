#pragma once
// Runs the engine on bytes held in memory, for the engine's own tests. (The fixtures of the
// tests on inputs that are no regular file and on exhausted memory are in testsupport/.)
#include "tabrith/engine/EngineText.h"
#include "tabrith/engine/base/EditScript.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <vector>

namespace enginetest {

/// A change in whole-file line numbers (0-based).
struct FileChange {
    LineIndex left = 0;       ///< first deleted line, or where the insertion stands
    LineIndex deleted = 0;
    LineIndex right = 0;
    LineIndex inserted = 0;
    bool ignorable = false;
    bool operator==(const FileChange&) const = default;
};

struct EngineRun {
    std::vector<FileChange> changes;
    int binaryResult = 0;
    int missingNewline[2] = {0, 0};
    LineIndex prefixLines = 0;
    LineIndex hashedLines[2] = {0, 0};
};

/// Runs CompareLineFiles on two byte strings under the given option values, then classifies
/// every change as the driver does.
inline EngineRun runEngine(const QByteArray& left, const QByteArray& right, const EngineOptions& options = {})
{
    ScopedEngineOptions placed(options);
    EngineFile files[2];
    SetEngineFileBytes(files[0], left);
    SetEngineFileBytes(files[1], right);
    EngineRun run;
    std::vector<ChangeRecord> script = CompareLineFiles(files, run.binaryResult);
    for (ChangeRecord& c : script) {
        ClassifyHunk(c, files);
        run.changes.push_back({c.leftLine + files[0].prefixLines, c.deletedCount, c.rightLine + files[1].prefixLines,
                               c.insertedCount, c.ignorable != 0});
    }
    run.missingNewline[0] = files[0].missingNewline;
    run.missingNewline[1] = files[1].missingNewline;
    run.prefixLines = files[0].prefixLines;
    run.hashedLines[0] = files[0].hashedLines;
    run.hashedLines[1] = files[1].hashedLines;
    return run;
}

/// Lines of a text split after each LF; a last line without LF is a line too.
inline QList<QByteArray> splitLines(const QByteArray& text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype lf = text.indexOf('\n', start);
        qsizetype end = lf < 0 ? text.size() : lf + 1;
        lines.append(text.mid(start, end - start));
        start = end;
    }
    return lines;
}

} // namespace enginetest
