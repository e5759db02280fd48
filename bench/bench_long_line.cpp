// bench_long_line: one very long line in the compare area.
//
//   bench_long_line [--megabytes N] [--syntax EXT]
//
// Writes a file of one line of N megabytes (default 200; ASCII words, blanks and tabs, no line
// end) and a short file of a few lines into a sandbox below $TMPDIR (registry, temporary
// files and log all inside it), and measures, offscreen, in this process:
//   - the two parts of an open apart: reading the long file into a side buffer, and the
//     compare engine alone on the pair;
//   - the open of the pair through the compare area (both sides loaded, compared, ghost lines
//     placed, the panes attached) and the first paint of both panes;
//   - End on the long line (the caret and the view go to its far end) and the paint there;
//   - a selection of the whole line, one screen scrolled back to the left, and their paints;
//   - the same screens painted again (what a paint costs once the line has been seen);
//   - a pane of the long line alone, coloured by the parser of EXT (default "c"): paints at the
//     start, End and the paints at the far end (the first before the parse of the line has got
//     there, which the view leaves to the pass between events, then again once it has), the pass
//     catching up between events (how long in all, and the longest single turn of the event
//     loop meanwhile), paints at random places of the line, and typing: characters inserted at
//     the far end and near the start, each followed by a paint.
// Peak memory is the resident high-water mark of the process above its size before each
// measurement, against the long file's size; the goal is at most 3 times the file's size, and
// seconds for the open. The goal of the parser's pane: any paint of any part of the line under
// 50 ms (the worst paint is printed against it). Each step shows its wall-clock time and the
// processor time of the process; most of what an open costs is the first touch of the memory it
// fills (the decoded text alone is twice the file's size).
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "bench/BenchSandbox.h"
#include "bench/BenchSupport.h"
#include "bench/BenchTwoCores.h"

#include "tabrith/core/options/TabrithOptions.h"
#include "tabrith/ui/TabrithClientArea.h"

#include "Common/ui/MessageBoxDialog.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using bench::Stopwatch;

long long peakBytes() { return bench::ProcStatusBytes("VmHWM:"); }

long long currentBytes() { return bench::ProcStatusBytes("VmRSS:"); }

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

/// One line of bytes: words of the C family, blanks and a tab now and then, no line end.
QByteArray longLine(qsizetype bytes)
{
    static const char* const kWords[] = {"int", "value", "return", "if", "(", ")", "+", "=", "0x1F", "text",
                                         "\"str\"", ";", "for", "while", "count", "42"};
    bench::Numbers numbers(20260401);
    QByteArray line;
    line.reserve(bytes + 16);
    while (line.size() < bytes) {
        line += kWords[numbers.below(16)];
        line += numbers.below(20) == 0 ? '\t' : ' ';
    }
    line.truncate(bytes);
    return line;
}

/// Wall-clock and processor milliseconds of a step.
struct Took {
    double wall = 0;
    double cpu = 0;
    explicit Took(const Stopwatch& since) : wall(since.wallMs()), cpu(since.cpuMs()) {}
    Took operator+(const Took& other) const
    {
        Took sum = *this;
        sum.wall += other.wall;
        sum.cpu += other.cpu;
        return sum;
    }
};

/// Paints what the view shows (a paint event of its viewport, as on screen).
Took paint(CSlateTextView& view)
{
    static QImage target;
    if (target.size() != view.viewport()->size())
        target = QImage(view.viewport()->size(), QImage::Format_RGB32);
    const Stopwatch start;
    view.viewport()->render(&target);
    return Took(start);
}

void report(const char* what, const Took& took, long long base, long long fileBytes)
{
    const long long peak = peakBytes() - base;
    std::printf("%-46s %9.1f ms (processor %9.1f ms)   peak +%7.1f MB = %.2f x the file\n", what, took.wall, took.cpu,
                peak / 1e6, double(peak) / double(fileBytes));
}

/// The worst of the paints held to the goal, and the keystrokes.
struct Worst {
    double paint = 0;
    double keystroke = 0;
    std::vector<double> keystrokes;
    Took keep(const Took& took)
    {
        paint = std::max(paint, took.wall);
        return took;
    }
};

/// Runs the event loop until the view's passes over the long line are done: the time in all
/// and the longest single turn.
void catchUp(CSlateTextView& view, double& total, double& longestTurn)
{
    const Stopwatch all;
    longestTurn = 0;
    while (view.IsColoringUnderWay()) {
        const Stopwatch turn;
        QApplication::processEvents();
        longestTurn = std::max(longestTurn, turn.wallMs());
    }
    total = all.wallMs();
}

/// Inserts a character at character at of line 0 and paints: the time of both, the paint's apart.
Took typeAndPaint(CSlateTextView& view, CSlateTextBuffer& buffer, int at, Worst& worst)
{
    const Stopwatch start;
    int endLine = 0, endChar = 0;
    buffer.InsertText(&view, 0, at, u"x", endLine, endChar);
    view.SetCursorPos(TextPosition{endChar, 0});
    view.EnsureVisible(TextPosition{endChar, 0});
    const Took painted = worst.keep(paint(view));
    const Took both(start);
    worst.keystroke = std::max(worst.keystroke, both.wall);
    worst.keystrokes.push_back(both.wall);
    (void)painted;
    return both;
}

} // namespace

int main(int argc, char** argv)
{
    int megabytes = 200;
    QString syntax = QStringLiteral("c");
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--megabytes"))
            megabytes = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--syntax"))
            syntax = QString::fromLocal8Bit(argv[i + 1]);
    }
    QTemporaryDir base;
    if (!base.isValid())
        return 1;
    bench::UseSandbox(base.path());
    QApplication application(argc, argv);
    UseSuiteMessageBox();
    RegisterTabrithOptions();

    const QString longPath = base.filePath(QStringLiteral("long.txt"));
    const QString shortPath = base.filePath(QStringLiteral("short.txt"));
    {
        const QByteArray line = longLine(qsizetype(megabytes) * 1000 * 1000);
        writeFile(longPath, line);
        writeFile(shortPath, line.left(60) + "\nsecond line\nthird line\n");
    }
    const long long fileBytes = qsizetype(megabytes) * 1000 * 1000;
    bench::PrintCoresHeading();
    std::printf("long file: one line of %lld bytes; short file: 3 lines\n", fileBytes);

    {
        const long long base = currentBytes();
        bench::ResetPeakBytes();
        Stopwatch start;
        CDiffTextBuffer buffer(nullptr, 1);
        int readOnly = 0;
        QString error;
        if (buffer.ReadSideFile(longPath, readOnly, -1, 0, error) == 0) {
            std::fprintf(stderr, "the long file did not load: %s\n", qPrintable(error));
            return 1;
        }
        report("reading the long file into a side buffer", Took(start), base, fileBytes);
    }
    {
        const long long base = currentBytes();
        bench::ResetPeakBytes();
        CDiffRangeList list;
        list.Reset();
        CDiffDriver driver;
        driver.SetPaths(longPath, shortPath, true);
        driver.SetDiffList(&list);
        driver.SetCreateDiffList(true);
        const Stopwatch start;
        if (!driver.CompareFiles()) {
            std::fprintf(stderr, "the engine failed\n");
            return 1;
        }
        report("the compare engine alone on the pair", Took(start), base, fileBytes);
    }

    const long long before = currentBytes();
    bench::ResetPeakBytes();
    {
        CTabrithDoc doc;
        CTabrithClientArea area(doc);
        area.resize(1200, 700);
        area.show();
        QApplication::processEvents();
        CTabrithEditView* left = area.GetPane(true);
        CTabrithEditView* right = area.GetPane(false);

        Stopwatch start;
        if (area.OpenDocuments(longPath, shortPath) != 0) {
            std::fprintf(stderr, "the pair did not open\n");
            return 1;
        }
        const Took opened(start);
        report("open (load, compare, ghost lines, attach)", opened, before, fileBytes);
        const Took firstPaint = paint(*left) + paint(*right);
        report("first paint of both panes", firstPaint, before, fileBytes);
        report("  open and first paint together", opened + firstPaint, before, fileBytes);

        left->setFocus();
        start = Stopwatch();
        left->CaretLineEnd(false);
        const Took ended(start);
        report("End on the long line", ended, before, fileBytes);
        report("paint at the far end", paint(*left) + paint(*right), before, fileBytes);
        report("paint at the far end again", paint(*left) + paint(*right), before, fileBytes);

        start = Stopwatch();
        left->CaretLineStart(true);
        const Took selected(start);
        report("Shift+Home: the whole line selected", selected, before, fileBytes);
        report("paint of the selection", paint(*left), before, fileBytes);
        left->CaretLineEnd(false);
        start = Stopwatch();
        left->ScrollToChar(left->GetFirstColumn() - left->GetScreenChars());
        report("one screen back to the left", Took(start) + paint(*left), before, fileBytes);
        std::printf("caret at character %d, first column %d of %d\n", left->GetCursorPos().x, left->GetFirstColumn(),
                    left->GetMaxLineLength());
    }
    {
        // The same line in a pane of its own, coloured by a parser.
        CDiffTextBuffer buffer(nullptr, 1);
        int readOnly = 0;
        QString error;
        buffer.ReadSideFile(longPath, readOnly, -1, 0, error);
        CSlateTextView view;
        SyntaxColors colors;
        view.SetColorTable(&colors);
        view.resize(1200, 700);
        view.show();
        view.AttachAndRecalcBars(&buffer);
        view.SetTextType(syntax);
        Worst worst;
        const std::string pane = "parser " + syntax.toStdString();
        report((pane + ": paint at the start").c_str(), worst.keep(paint(view)), before, fileBytes);
        report("  again", worst.keep(paint(view)), before, fileBytes);
        Stopwatch start;
        view.setFocus();
        view.CaretLineEnd(false);
        report("  End", Took(start), before, fileBytes);
        report("  paint at the far end, the pass not there yet", worst.keep(paint(view)), before, fileBytes);
        double total = 0, longest = 0;
        catchUp(view, total, longest);
        std::printf("  the pass over the line between events: %.1f ms in all, the longest turn of the event loop %.1f ms\n",
                    total, longest);
        report("  paint at the far end, coloured", worst.keep(paint(view)), before, fileBytes);
        report("  again", worst.keep(paint(view)), before, fileBytes);
        // Anywhere on the line.
        bench::Numbers numbers(88);
        double sum = 0, far = 0;
        const int places = 20;
        for (int k = 0; k < places; ++k) {
            view.ScrollToChar(numbers.below(std::max(1, view.GetMaxLineLength() - view.GetScreenChars())));
            const Took took = worst.keep(paint(view));
            sum += took.wall;
            far = std::max(far, took.wall);
        }
        std::printf("  %d paints at random places: mean %.1f ms, worst %.1f ms\n", places, sum / places, far);
        // Typing at the far end, then near the start with the start on screen.
        Worst typing;
        const int keys = 20;
        for (int k = 0; k < keys; ++k)
            typeAndPaint(view, buffer, buffer.GetLineLength(0), typing);
        std::printf("  %d characters typed at the far end, each with its paint: the first %.1f ms (the line moves to an "
                    "array it can grow in), then a median of %.1f ms, worst %.1f ms (the worst paint %.1f ms)\n",
                    keys, typing.keystrokes.front(),
                    bench::Median(std::vector<double>(typing.keystrokes.begin() + 1, typing.keystrokes.end())),
                    *std::max_element(typing.keystrokes.begin() + 1, typing.keystrokes.end()), typing.paint);
        worst.paint = std::max(worst.paint, typing.paint);
        Worst nearStart;
        view.SetCursorPos(TextPosition{0, 0});
        view.EnsureVisible(TextPosition{0, 0});
        paint(view);
        for (int k = 0; k < keys; ++k)
            typeAndPaint(view, buffer, 100 + k, nearStart);
        std::printf("  %d characters typed near the start, each with its paint: median %.1f ms, worst %.1f ms (the worst "
                    "paint %.1f ms)\n",
                    keys, bench::Median(nearStart.keystrokes), nearStart.keystroke, nearStart.paint);
        worst.paint = std::max(worst.paint, nearStart.paint);
        start = Stopwatch();
        view.CaretLineEnd(false);
        report("  End after them", Took(start), before, fileBytes);
        report("  paint at the far end, the pass not there yet", worst.keep(paint(view)), before, fileBytes);
        catchUp(view, total, longest);
        std::printf("  the pass again between events: %.1f ms in all, the longest turn of the event loop %.1f ms\n", total,
                    longest);
        report("  paint at the far end, coloured", worst.keep(paint(view)), before, fileBytes);
        std::printf("goal: any paint of any part of the line under 50 ms: the worst paint %.1f ms = %.2f x the goal%s\n",
                    worst.paint, worst.paint / 50.0, worst.paint < 50.0 ? "" : "  (missed)");
    }
    std::printf("goal: peak at most 3 x the file, open in seconds\n");
    return bench::AlsoOnTwoCores(argv, 0);
}
