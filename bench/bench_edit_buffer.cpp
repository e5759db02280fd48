// bench_edit_buffer: the editor's text buffer on a large file.
//
//   bench_edit_buffer [--lines N] [--edits N]
//
// Writes an ASCII file of source-like lines (default 1,000,000 lines, LF line ends, the same
// bytes on every run) into a temporary folder below $TMPDIR and measures, in this process:
//   - reading it into a ghost-line buffer (time, and peak memory above what the process held
//     before, against the file's size);
//   - random single-character edits (default 100,000: insertions and deletions at random
//     places, each an undo step of its own with its records), then as many undos and redos:
//     time per operation, mean and worst;
//   - line splits (Enter) and their undos, which add and remove a line each, in two rounds
//     (the first includes the one-time growth of each chunk of lines that a split touches);
//   - real-to-apparent line mapping with ghost lines among the lines, per call;
//   - writing the buffer back.
// The same edits on a buffer of a hundredth of the lines show that an edit's cost does not
// grow with the number of lines.
#include "bench/BenchSupport.h"
#include "editlib/buffer/GhostTextBuffer.h"
#include "editlib/buffer/TextBufferFile.h"
#include "textfile/UniFile.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using bench::Numbers;


double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

/// Resident memory now, in bytes.
long long residentBytes()
{
    long long pages = 0;
    long long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

/// The largest resident memory of the process so far, in bytes.
long long peakBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (long long)usage.ru_maxrss * 1024;
}

/// Writes lines of source-like text in pieces, so that making the file adds nothing to the
/// process's peak memory. Returns the file's size.
qint64 writeFile(const QString& path, int lines)
{
    static const char* const words[] = {"int", "return", "value", "if", "(", ")", "{", "}", "const", "auto",
                                        "=", "+", "buffer", "line", ";", "for", "count", "0", "1", "std::size_t"};
    Numbers numbers(20261214);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    QByteArray piece;
    for (int k = 0; k < lines; ++k) {
        const int target = numbers.below(81);
        QByteArray line(numbers.below(4) * 4, ' ');
        while (line.size() < target) {
            line += words[numbers.below(20)];
            line += ' ';
        }
        piece += line;
        piece += '\n';
        if (piece.size() > (1 << 20)) {
            file.write(piece);
            piece.clear();
        }
    }
    file.write(piece);
    return file.size();
}

struct Timing {
    double total = 0;
    double worst = 0;
    int count = 0;

    void add(double s)
    {
        total += s;
        worst = std::max(worst, s);
        ++count;
    }
    void print(const char* what) const
    {
        std::printf("  %-38s %8d   mean %7.2f us   worst %8.1f us\n", what, count, 1e6 * total / std::max(count, 1),
                    1e6 * worst);
    }
};

/// Random single-character edits, each its own undo step, then undo and redo of all of them.
void editRun(CGhostTextBuffer& buffer, int edits, const char* label)
{
    std::printf("%s (%d lines):\n", label, buffer.GetLineCount());
    Numbers numbers(7);
    Timing insertOrDelete;
    for (int k = 0; k < edits; ++k) {
        const int line = buffer.RealToApparentLine(numbers.below(buffer.GetRealLineCount()));
        const int length = buffer.GetLineLength(line);
        const auto start = Clock::now();
        if (length > 0 && numbers.below(10) < 3) {
            const int at = numbers.below(length);
            buffer.DeleteText(nullptr, line, at, line, at + 1, UndoActionDelete);
        } else {
            int endLine = 0;
            int endChar = 0;
            buffer.InsertText(nullptr, line, numbers.below(length + 1), u"x", endLine, endChar, UndoActionTyping);
        }
        insertOrDelete.add(seconds(start));
    }
    insertOrDelete.print("single-character edits");

    Timing undo;
    TextPosition position;
    while (buffer.CanUndo()) {
        const auto start = Clock::now();
        buffer.Undo(nullptr, position);
        undo.add(seconds(start));
    }
    undo.print("undo (history of 1024 records)");
    Timing redo;
    while (buffer.CanRedo()) {
        const auto start = Clock::now();
        buffer.Redo(nullptr, position);
        redo.add(seconds(start));
    }
    redo.print("redo");

    // Twice: in the first round the chunk of each line split grows once (new memory, page
    // faults); the second round shows the steady cost.
    for (const char* round : {"line splits (Enter), first round", "line splits (Enter), second round"}) {
        Timing split;
        Timing splitUndo;
        for (int k = 0; k < edits / 10; ++k) {
            const int line = numbers.below(buffer.GetLineCount() - 1);
            int endLine = 0;
            int endChar = 0;
            auto start = Clock::now();
            buffer.InsertText(nullptr, line, numbers.below(buffer.GetLineLength(line) + 1), u"\n", endLine,
                              endChar, UndoActionTyping);
            split.add(seconds(start));
            start = Clock::now();
            buffer.Undo(nullptr, position);
            splitUndo.add(seconds(start));
        }
        split.print(round);
        splitUndo.print("undo of a line split");
    }
}

int run(int lines, int edits)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench_edit_buffer-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    const qint64 size = writeFile(path, lines);
    if (size <= 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    std::printf("file: %d lines, %.1f MB (ASCII, LF)\n\n", lines, double(size) / 1e6);

    // The engine's line reading alone, for comparison with the load below.
    {
        const auto readStart = Clock::now();
        UniMemFile file;
        file.OpenRead(path);
        if (!file.DetectEncoding())
            file.SetCodePage(1252);
        QString line;
        QString eol;
        qsizetype characters = 0;
        while (file.ReadLineWithEol(line, eol))
            characters += line.size();
        std::printf("the engine's line reading alone: %.3f s (%lld characters)\n", seconds(readStart),
                    (long long)characters);
    }

    const long long before = residentBytes();
    CGhostTextBuffer buffer;
    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    auto start = Clock::now();
    const TextFileLoad load = ReadTextFile(buffer, path, -1, 1252);
    const double loadSeconds = seconds(start);
    rusage usageAfter{};
    getrusage(RUSAGE_SELF, &usageAfter);
    std::printf("page faults during the load: %ld\n", usageAfter.ru_minflt - usageBefore.ru_minflt);
    if (load.result == 0) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(load.errorText));
        return 1;
    }
    const long long peakAfterLoad = peakBytes();
    const long long heldAfterLoad = residentBytes();
    std::printf("load:  %.3f s   peak memory above the start %.1f MB = %.2fx the file   (held after load %.2fx; "
                "process peak %.1f MB)\n\n",
                loadSeconds, double(peakAfterLoad - before) / 1e6, double(peakAfterLoad - before) / double(size),
                double(heldAfterLoad - before) / double(size), double(peakAfterLoad) / 1e6);

    editRun(buffer, edits, "1M-line buffer");

    // Ghost lines every 100 lines, then the mapping a view asks for each painted line.
    for (int line = buffer.GetLineCount() - 1; line > 0; line -= 100)
        buffer.AddGhostLines(nullptr, line);
    Numbers numbers(3);
    const int calls = 1000000;
    long long sum = 0;
    start = Clock::now();
    for (int k = 0; k < calls; ++k) {
        int offset = 0;
        sum += buffer.RealLineAndGhostOffset(numbers.below(buffer.GetLineCount()), offset) + offset;
    }
    const double toReal = seconds(start);
    start = Clock::now();
    for (int k = 0; k < calls; ++k)
        sum += buffer.RealToApparentLine(numbers.below(buffer.GetRealLineCount()));
    const double toApparent = seconds(start);
    std::printf("\nmapping with %d ghost lines: apparent->real %.0f ns, real->apparent %.0f ns per call (%lld)\n",
                buffer.GetLineCount() - buffer.GetRealLineCount(), 1e9 * toReal / calls, 1e9 * toApparent / calls,
                sum % 10);

    start = Clock::now();
    if (!WriteTextFile(buffer, dir.filePath(QStringLiteral("out.txt")), -1, load.format)) {
        std::fprintf(stderr, "write failed\n");
        return 1;
    }
    std::printf("write: %.3f s\n", seconds(start));
    std::printf("process peak memory at the end: %.1f MB\n\n", double(peakBytes()) / 1e6);

    // The same edits on a buffer of a hundredth of the lines.
    CGhostTextBuffer small;
    small.FreeAll();
    for (int k = 0; k < std::max(lines / 100, 2); ++k)
        small.AppendLoadedLine(buffer.GetLineText(k), u"\n");
    small.FinishLoad(1);
    editRun(small, edits, "small buffer, same edits");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int lines = 1000000;
    int edits = 100000;
    for (int k = 1; k + 1 < argc; k += 2) {
        if (std::strcmp(argv[k], "--lines") == 0)
            lines = std::max(2, std::atoi(argv[k + 1]));
        else if (std::strcmp(argv[k], "--edits") == 0)
            edits = std::max(10, std::atoi(argv[k + 1]));
    }
    return run(lines, edits);
}
