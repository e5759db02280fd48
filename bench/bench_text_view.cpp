// bench_text_view: painting the editor's text view over a large C buffer.
//
//   bench_text_view [--lines N] [--repeats N]
//
// Fills a buffer with N lines of C-like text (default 1,000,000; block comments that span
// lines, strings, tabs), shows a 900 x 700 view of it on the offscreen platform (unless another
// is set) and measures, in this process:
//   - one screen painted at the top, mean of the repeats;
//   - the first paint after a jump to the middle (it computes the cookies above the screen
//     once), then one screen painted there, mean of the repeats: the same cost as at the top
//     when the cookies are cached and not re-run from line 0;
//   - a scroll from top to bottom one screen per frame on a freshly attached view: mean and
//     worst frame.
// The colour table reads its colours from a registry in a temporary folder.
#include "editlib/ui/SlateTextView.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <algorithm>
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

QString lineOf(int i)
{
    switch (i % 12) {
    case 0: return QStringLiteral("/* block comment %1 that runs").arg(i);
    case 1: return QStringLiteral("   on to this line */ static int value%1 = 0x%2;").arg(i).arg(i, 0, 16);
    case 2: return QStringLiteral("int function%1(const char* text, int length)").arg(i);
    case 3: return QStringLiteral("{");
    case 4: return QStringLiteral("\tif (length > %1 && text[0] == 'x')\t// compare").arg(i % 1000);
    case 5: return QStringLiteral("\t\treturn printf(\"%d: %s\\n\", length, text);");
    case 6: return QStringLiteral("#define MACRO%1(a, b) ((a) + (b) * %1)").arg(i);
    case 7: return QStringLiteral("\tfor (int k = 0; k < length; ++k) value%1 += text[k];").arg(i - 6);
    case 8: return QStringLiteral("\treturn value%1;\t/* done */").arg(i - 7);
    case 9: return QStringLiteral("}");
    default: return QString();
    }
}

/// Paints what the view shows into the target (a paint event of the viewport, as on screen).
void paintScreen(CSlateTextView& view, QImage& target)
{
    if (target.size() != view.viewport()->size())
        target = QImage(view.viewport()->size(), QImage::Format_RGB32);
    view.viewport()->render(&target);
}

/// Mean milliseconds of repeats paints of what the view shows.
double meanPaint(CSlateTextView& view, int repeats)
{
    QImage target;
    paintScreen(view, target);
    const auto start = Clock::now();
    for (int i = 0; i < repeats; ++i)
        paintScreen(view, target);
    return millisecondsSince(start) / repeats;
}

} // namespace

int main(int argc, char** argv)
{
    int lines = 1000000;
    int repeats = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--lines"))
            lines = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--repeats"))
            repeats = std::max(1, std::atoi(argv[i + 1]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    if (!settings.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", settings.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", settings.filePath(QStringLiteral("etc")).toUtf8());
    QApplication app(argc, argv);

    const auto fillStart = Clock::now();
    CSlateTextBuffer buffer;
    for (int i = 0; i < lines; ++i)
        buffer.AppendLoadedLine(lineOf(i), i + 1 < lines ? QStringView(u"\n") : QStringView());
    buffer.FinishLoad(1);
    std::printf("buffer: %d lines filled in %.0f ms\n", lines, millisecondsSince(fillStart));

    InstallPaletteColorSource();
    SyntaxColors colors;
    CSlateTextView view;
    view.SetColorTable(&colors);
    view.resize(900, 700);
    view.show();
    const auto attachStart = Clock::now();
    view.AttachAndRecalcBars(&buffer);
    view.SetTextType(QStringLiteral("c"));
    view.SetShowWhitespace(true);
    std::printf("attach with scroll bars (all line lengths): %.1f ms\n", millisecondsSince(attachStart));
    const int screen = view.GetScreenLines();
    std::printf("screen: %d lines of %d cells, cell %d x %d px\n", screen, view.GetScreenChars(), view.GetCharWidth(),
                view.GetLineHeight());

    const double top = meanPaint(view, repeats);
    std::printf("paint at the top:            %.3f ms per screen (mean of %d)\n", top, repeats);

    view.ScrollToLine(lines / 2);
    QImage target;
    const auto firstStart = Clock::now();
    paintScreen(view, target);
    std::printf("first paint at line %d: %.1f ms (cookies of the %d lines above computed once)\n", lines / 2,
                millisecondsSince(firstStart), view.KnownCookieCount());
    const double middle = meanPaint(view, repeats);
    std::printf("paint in the middle:         %.3f ms per screen (mean of %d), %.2f x the top\n", middle, repeats,
                middle / top);

    // A full scroll on a view that knows no cookie yet.
    CSlateTextView fresh;
    fresh.SetColorTable(&colors);
    fresh.resize(900, 700);
    fresh.show();
    fresh.AttachAndRecalcBars(&buffer);
    fresh.SetTextType(QStringLiteral("c"));
    fresh.SetShowWhitespace(true);
    const int step = std::max(1, fresh.GetScreenLines());
    int frames = 0;
    double worst = 0;
    const auto scrollStart = Clock::now();
    for (int line = 0; line < lines; line += step) {
        const auto frameStart = Clock::now();
        fresh.ScrollToLine(line);
        paintScreen(fresh, target);
        worst = std::max(worst, millisecondsSince(frameStart));
        ++frames;
    }
    const double total = millisecondsSince(scrollStart);
    std::printf("scroll top to bottom: %d frames of %d lines, %.3f ms per frame (worst %.3f ms), %s 16 ms\n", frames,
                step, total / frames, worst, total / frames < 16.0 ? "under" : "NOT under");
    return 0;
}
