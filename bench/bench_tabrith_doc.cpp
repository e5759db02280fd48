// bench_tabrith_doc: the compare document against the compare engine alone.
//
//   bench_tabrith_doc [--lines N] [--edit-lines N] [--edits N]
//
// Writes a pair of ASCII files (default 1,000,000 lines each, LF line ends, the same bytes on
// every run) into a temporary folder below $TMPDIR, the right one with 1 % of its lines
// changed, removed or added at scattered places, and measures:
//   - the compare engine alone on the pair (CDiffDriver::CompareFiles): time and peak memory;
//   - loading both sides into side buffers, the part of opening that is the editor's;
//   - opening the pair in the compare document (both sides loaded, temporary copies written,
//     compared, ghost lines placed): time, its ratio to the engine's, and peak memory against
//     the two files' size;
//   - on a pair of --edit-lines lines (default 100,000): a one-character edit followed by the
//     rescan, --edits times (default 20): mean and worst.
// Peak memory is the resident high-water mark, reset before each measurement.
// The option store is not registered: the document runs with the options' defaults and no
// registry is read or written.
#include "bench/BenchSupport.h"
#include "tabrith/app/doc/TabrithDoc.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// The resident high-water mark in bytes.
long long peakBytes() { return bench::ProcStatusBytes("VmHWM:"); }

long long currentBytes() { return bench::ProcStatusBytes("VmRSS:"); }

/// Writes the pair; returns the two sizes added.
long long writePair(const QString& left, const QString& right, int lines)
{
    QByteArray l, r;
    l.reserve(qsizetype(lines) * 48);
    r.reserve(qsizetype(lines) * 48);
    std::uint64_t state = 12345;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return int((state >> 33) % 100);
    };
    for (int i = 0; i < lines; ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + " of the text, with some words\n";
        l += line;
        switch (next()) {
        case 0: {
            const int kind = next() % 3;
            if (kind == 0)
                r += "changed " + line;
            else if (kind == 1)
                r += line + "an added line " + QByteArray::number(i) + "\n";
            // kind 2: removed
            break;
        }
        default:
            r += line;
        }
    }
    QFile lf(left), rf(right);
    if (!lf.open(QIODevice::WriteOnly) || !rf.open(QIODevice::WriteOnly) || lf.write(l) != l.size()
        || rf.write(r) != r.size()) {
        std::fprintf(stderr, "cannot write the files\n");
        std::exit(1);
    }
    return l.size() + r.size();
}

} // namespace

int main(int argc, char** argv)
{
    int lines = 1000000;
    int editLines = 100000;
    int edits = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--lines"))
            lines = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--edit-lines"))
            editLines = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--edits"))
            edits = std::atoi(argv[i + 1]);
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString left = dir.filePath("left.txt");
    const QString right = dir.filePath("right.txt");
    const long long bytes = writePair(left, right, lines);
    std::printf("pair: %d lines, %.1f MB together\n", lines, bytes / 1e6);

    double engineMs = 0;
    long long enginePeak = 0;
    {
        const long long before = currentBytes();
        bench::ResetPeakBytes();
        CDiffRangeList list;
        list.Reset();
        CDiffDriver driver;
        driver.SetPaths(left, right, true);
        driver.SetDiffList(&list);
        driver.SetCreateDiffList(true);
        const auto start = Clock::now();
        if (!driver.CompareFiles()) {
            std::fprintf(stderr, "engine failed\n");
            return 1;
        }
        engineMs = msSince(start);
        enginePeak = peakBytes() - before;
        std::printf("engine alone:  %8.1f ms, %d blocks, peak +%.1f MB\n", engineMs, list.GetSize(),
                    enginePeak / 1e6);
    }
    {
        // The part of the open that is the editor's loading of the two files.
        CTabrithDoc doc;
        const auto start = Clock::now();
        int readOnly = 0;
        QString errorText;
        doc.GetBuffer(true).ReadSideFile(left, readOnly, -1, 0, errorText);
        doc.GetBuffer(false).ReadSideFile(right, readOnly, -1, 0, errorText);
        std::printf("loading both sides alone: %8.1f ms\n", msSince(start));
    }
    {
        const long long before = currentBytes();
        bench::ResetPeakBytes();
        CTabrithDoc doc;
        const auto start = Clock::now();
        if (doc.OpenDocuments(left, right, 0, 0, 0, 0) != 0) {
            std::fprintf(stderr, "document failed to open the pair\n");
            return 1;
        }
        const double docMs = msSince(start);
        const long long docPeak = peakBytes() - before;
        std::printf("document open: %8.1f ms, %d blocks, %d lines a side, peak +%.1f MB\n", docMs,
                    doc.GetDiffList().GetSize(), doc.GetBuffer(true).GetLineCount(), docPeak / 1e6);
        std::printf("  time ratio document/engine: %.2f (target <= 3)\n", docMs / engineMs);
        std::printf("  peak memory / files' size:  %.2f (target <= 8)\n", double(docPeak) / double(bytes));
    }
    {
        const QString smallLeft = dir.filePath("small-left.txt");
        const QString smallRight = dir.filePath("small-right.txt");
        writePair(smallLeft, smallRight, editLines);
        CTabrithDoc doc;
        if (doc.OpenDocuments(smallLeft, smallRight, 0, 0, 0, 0) != 0)
            return 1;
        double total = 0, worst = 0;
        for (int i = 0; i < edits; ++i) {
            CDiffTextBuffer& buffer = doc.GetBuffer(true);
            const int line = (buffer.GetLineCount() / (edits + 1)) * (i + 1);
            const auto start = Clock::now();
            int endLine = 0, endChar = 0;
            buffer.InsertText(nullptr, line, 0, QStringLiteral("x"), endLine, endChar);
            doc.RescanAndRefresh(false);
            const double ms = msSince(start);
            total += ms;
            worst = std::max(worst, ms);
        }
        std::printf("edit + rescan on %d lines: mean %.1f ms, worst %.1f ms over %d (target < 100)\n", editLines,
                    total / edits, worst, edits);
    }
    return 0;
}
