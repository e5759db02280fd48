// bench_replace_all: Replace All of the editing view over a large ghost-line buffer, and the
// Undo that takes it back.
//
//   bench_replace_all [--lines N] [--repeats N]
//
// Fills a buffer with N lines (default 100,000), every second one holding the word that is
// replaced (N / 2 hits), attaches an 800 x 600 editing view on the offscreen platform (unless
// another is set) and measures, in this process, the mean of the repeats of:
//   - Replace All of the plain, case-sensitive word by a longer one;
//   - the one Undo that restores the text;
//   - the same Replace All with a regular expression and a group reference in the template.
// Each run checks the number of replacements and that the Undo gave the text back byte for
// byte. The registry lives in a temporary folder.
#include "editlib/buffer/GhostTextBuffer.h"
#include "editlib/ui/SlateEditView.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

QString wholeText(const CSlateTextBuffer& buffer)
{
    QString text;
    for (int line = 0; line < buffer.GetLineCount(); ++line)
        text += buffer.GetLineText(line).toString() + buffer.GetLineEol(line).toString();
    return text;
}

struct Run {
    const char* name;
    QString find;
    QString replace;
    unsigned flags;
};

} // namespace

int main(int argc, char** argv)
{
    int lines = 100'000;
    int repeats = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--lines") == 0)
            lines = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--repeats") == 0)
            repeats = std::atoi(argv[i + 1]);
    }
    if (lines < 2 || repeats < 1) {
        std::fprintf(stderr, "usage: bench_replace_all [--lines N >= 2] [--repeats N >= 1]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    if (!settings.isValid()) {
        std::fprintf(stderr, "bench_replace_all: no temporary folder\n");
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", settings.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", settings.filePath(QStringLiteral("etc")).toUtf8());
    QApplication app(argc, argv);

    CGhostTextBuffer buffer;
    buffer.FreeAll();
    for (int i = 0; i < lines; ++i) {
        const QString line = i % 2 ? QStringLiteral("\tcall(value%1, counter);  // next").arg(i)
                                   : QStringLiteral("\treturn value%1 + 1;").arg(i);
        buffer.AppendLoadedLine(line, i + 1 < lines ? QStringView(u"\r\n") : QStringView());
    }
    buffer.FinishLoad(0);
    const QString original = wholeText(buffer);

    CSlateEditView view;
    view.resize(800, 600);
    view.show();
    view.AttachAndRecalcBars(&buffer);

    const Run runs[] = {
        {"plain word", QStringLiteral("counter"), QStringLiteral("total_count"), CSlateEditView::kFlagMatchCase},
        {"regular expression", QStringLiteral("call\\((\\w+)"), QStringLiteral("invoke(\\1"),
         CSlateEditView::kFlagMatchCase | CSlateEditView::kFlagRegExp},
    };
    bool ok = true;
    std::printf("%d lines, %d hits\n", lines, lines / 2);
    for (const Run& run : runs) {
        double replaceTotal = 0;
        double undoTotal = 0;
        for (int r = 0; r < repeats; ++r) {
            view.PlaceCursor({0, 0});
            const Clock::time_point start = Clock::now();
            const int count = view.ReplaceAllText(run.find, run.replace, run.flags);
            replaceTotal += millisecondsSince(start);
            const Clock::time_point undoStart = Clock::now();
            const bool undone = view.Undo();
            undoTotal += millisecondsSince(undoStart);
            if (count != lines / 2 || !undone || buffer.CanUndo() || wholeText(buffer) != original) {
                std::fprintf(stderr, "bench_replace_all: %s: %d replacements, the undo did not restore the text\n",
                             run.name, count);
                ok = false;
            }
        }
        std::printf("%-20s replace all %9.1f ms   undo %9.1f ms\n", run.name, replaceTotal / repeats,
                    undoTotal / repeats);
    }
    return ok ? 0 : 1;
}
