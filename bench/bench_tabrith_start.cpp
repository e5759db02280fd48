// bench_tabrith_start: Tabrith's start on a pair of text files, up to its first painted window.
//
//   bench_tabrith_start [--lines N] [--runs N]
//
// Writes a pair of ASCII files (default 100,000 lines each, LF line ends, the same bytes on every
// run) into a sandbox below $TMPDIR (registry, temporary files and log all inside it), the right
// one with 1 % of its lines changed, and measures, offscreen, from the making of the
// application object to the end of the main window's first paint: the application object and
// command line with the open of the pair (compare and ghost lines included), then the show and
// the paint. The best and the mean of --runs starts (default 5) are printed; the goal is below
// one second at release level.
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "bench/BenchSandbox.h"
#include "bench/BenchSupport.h"
#include "bench/BenchTwoCores.h"

#include "tabrith/app/MainFrame.h"
#include "tabrith/app/TabrithApp.h"

#include "Common/ui/MessageBoxDialog.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void writePair(const QString& left, const QString& right, int lines)
{
    bench::Numbers numbers(20261214);
    QByteArray l, r;
    l.reserve(qsizetype(lines) * 40);
    r.reserve(qsizetype(lines) * 40);
    for (int i = 0; i < lines; ++i) {
        const QByteArray line = "line " + QByteArray::number(i) + " value " + QByteArray::number(numbers.next() % 100000) + '\n';
        l += line;
        r += numbers.percent(1.0) ? "changed " + line : line;
    }
    for (const auto& [path, bytes] : {std::pair{left, l}, std::pair{right, r}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
    }
}

// Stops the clock when the main window has painted.
class FirstPaint : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType())
            painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    int lines = 100000;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--lines") == 0)
            lines = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    bench::PrintCoresHeading();
    QTemporaryDir base;
    if (!base.isValid())
        return 1;
    bench::UseSandbox(base.path());
    const QString left = base.filePath(QStringLiteral("left.txt"));
    const QString right = base.filePath(QStringLiteral("right.txt"));
    writePair(left, right, lines);

    QElapsedTimer total;
    total.start();
    QApplication application(argc, argv);
    UseSuiteMessageBox();
    const double applicationMs = double(total.nsecsElapsed()) / 1e6;

    double best = 1e30, sum = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        CTabrithApp app;
        FirstPaint paint;
        qApp->installEventFilter(&paint);
        if (StartProgram(app, {QStringLiteral("--"), left, right}) != StartResult::Run()) {
            std::fprintf(stderr, "the start failed\n");
            return 1;
        }
        const double openMs = double(clock.nsecsElapsed()) / 1e6;
        while (!paint.painted)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        qApp->removeEventFilter(&paint);
        std::printf("run %d: %.1f ms to the painted window (%.1f ms application object, command line and open; "
                    "%s)\n",
                    run + 1, ms, openMs, qPrintable(app.GetMainFrame()->DiffCounterText()));
        best = std::min(best, ms);
        sum += ms;
    }
    std::printf("%d lines a side: best %.1f ms, mean %.1f ms over %d starts (QApplication itself %.1f ms); goal "
                "under 1000 ms\n",
                lines, best, sum / runs, runs, applicationMs);
    return bench::AlsoOnTwoCores(argv, 0);
}
