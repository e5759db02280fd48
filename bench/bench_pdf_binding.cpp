// Binding many small documents into one PDF with an outline (ps_RenderPDF on a folder) against
// the least the same work needs: the office converter alone on each document, one after the
// other, plus one Ghostscript pass joining the results. After a warm-up run of each, both sides
// run side by side in every round (which goes first alternates), each timed by the wall clock
// and by the processor time of this process and the children it waited for.
//
//   bench_pdf_binding [documents] [rounds]   (50 documents and 1 round by default)
//   bench_pdf_binding --nodes [lines]        binding input files of NODE lines, 10,000 and 100,000
//                                            lines by default: the growth of the syntax check, of
//                                            the outline's making and of the whole binding
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "rendition/DocumentConverter.h"
#include "rendition/DocumentToPdf.h"
#include "rendition/Ghostscript.h"
#include "rendition/BindingInput.h"
#include "rendition/PdfBinding.h"

#include "BenchSandbox.h"
#include "BenchSupport.h"
#include "BenchTwoCores.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace {

/// Processor time of this process and of its waited-for children, in seconds.
double ProcessorSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        ::getrusage(who, &usage);
        total += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                 + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

template <typename Run>
Timing Time(Run run)
{
    QElapsedTimer clock;
    clock.start();
    const double cpu = ProcessorSeconds();
    run();
    return {clock.elapsed() / 1000.0, ProcessorSeconds() - cpu};
}

/// A binding input file of about lines lines around one document (a PDF of one page): its NODE
/// lines nested each in the one before (every ENDNODE at the end), or one after the other.
QByteArray NodeLines(int lines, bool nested, const QByteArray& document)
{
    const int nodes = std::max(1, (lines - 1) / 2);
    QByteArray text;
    text.reserve(qsizetype(lines) * 16);
    for (int i = 0; i < nodes; ++i) {
        text += "NODE Level " + QByteArray::number(i) + "\r\n";
        if (!nested)
            text += "ENDNODE\r\n";
    }
    text += "FILE \"" + document + "\" The document\r\n";
    if (nested)
        for (int i = 0; i < nodes; ++i)
            text += "ENDNODE\r\n";
    return text;
}

/// The binding of input files of NODE lines: the check, the outline alone and the whole run,
/// each in a process of its own, at two sizes, with the growth and the peak memory against the
/// input's size.
int NodeGrowth(const QString& folder, int small, int large)
{
    const QString document = folder + QStringLiteral("/one.pdf");
    const QString ps = folder + QStringLiteral("/one.ps");
    QFile page(ps);
    if (!page.open(QIODevice::WriteOnly))
        return 1;
    page.write("%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (One page) show showpage\n");
    page.close();
    if (GsConvertFile(psu_FindGhostscript(), QStringLiteral("pdfwrite"), ps, document) != 1)
        return 1;
    const double allowed = double(large) * std::log(double(large)) / (double(small) * std::log(double(small)));
    std::printf("binding input files of NODE lines around one document (each step the best of three, each in a new "
                "process; memory: peak of resident memory / the input's size)\n");
    std::printf("%-7s %-8s %10s %10s %7s %7s  %9s %9s\n", "shape", "step", "small", "large", "wall", "cpu", "mem small",
                "mem large");
    int failed = 0;
    for (const bool nested : {true, false}) {
        QString inputs[2];
        qint64 sizes[2];
        for (int i = 0; i < 2; ++i) {
            inputs[i] = folder + QStringLiteral("/%1%2.txt").arg(nested ? "nested" : "flat").arg(i);
            QFile file(inputs[i]);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            const QByteArray text = NodeLines(i == 0 ? small : large, nested, plat::encodePath(document));
            file.write(text);
            sizes[i] = text.size();
        }
        const struct {
            const char* name;
            std::function<void(const QString&)> run;
        } steps[] = {
            {"check", [](const QString& input) { ps_CheckInputSyntax(input); }},
            {"outline",
             [](const QString& input) {
                 ps_InitEnv();
                 ProcessInputText(input, false, nullptr);
                 ps_DeinitEnv(false);
             }},
            {"binding",
             [&](const QString& input) {
                 if (ps_RenderPDF(input, input + QStringLiteral(".pdf"), false, false, true, QStringLiteral("["),
                                  QStringLiteral("]"), false)
                     != 1)
                     std::_Exit(1);
             }},
        };
        for (const auto& step : steps) {
            // The best of three by processor time, each in a new process.
            bench::FreshRun runs[2];
            for (int i = 0; i < 2; ++i) {
                runs[i].cpu = 1e30;
                for (int round = 0; round < 3 && !runs[i].ended; ++round) {
                    const bench::FreshRun run = bench::RunInFreshProcess([&] { step.run(inputs[i]); }, 1800);
                    if (run.ended || run.cpu < runs[i].cpu)
                        runs[i] = run;
                }
            }
            const auto seconds = [](const bench::FreshRun& run) {
                return run.ended ? QStringLiteral(">1800s") : QString::asprintf("%.3fs", run.wall);
            };
            std::printf("%-7s %-8s %10s %10s %6.2fx %6.2fx  %8.2fx %8.2fx\n", nested ? "nested" : "flat", step.name,
                        qPrintable(seconds(runs[0])), qPrintable(seconds(runs[1])), runs[1].wall / runs[0].wall,
                        runs[1].cpu / runs[0].cpu, double(runs[0].peak) / double(sizes[0]),
                        double(runs[1].peak) / double(sizes[1]));
            std::fflush(stdout);
            failed += runs[0].ended || runs[1].ended;
        }
    }
    std::printf("lines: %d and %d; n log n allows %.2fx\n", small, large, allowed);
    return failed ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--nodes") == 0) {
        QTemporaryDir base(bench::SandboxTemplate());
        if (!bench::UseSandbox(base))
            return 1;
        const int small = argc > 2 ? std::max(10, std::atoi(argv[2])) : 10000;
        return NodeGrowth(base.path(), small, 10 * small);
    }
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;
    const QString soffice = FindDocumentConverter();
    const QString gs = psu_FindGhostscript();
    if (soffice.isEmpty() || gs.isEmpty()) {
        std::fprintf(stderr, "the office converter or Ghostscript is not installed\n");
        return 1;
    }
    const QString folder = base.path() + QStringLiteral("/docs");
    QStringList documents;
    for (int i = 0; i < count; ++i) {
        const QString sub = folder + QStringLiteral("/part%1").arg(i % 5);
        QDir().mkpath(sub);
        const QString path = sub + QStringLiteral("/doc%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QStringLiteral("Document %1\n\nA small document to bind.\n").arg(i).toUtf8());
        documents << path;
    }
    // The converter's profile set up as the viewer sets up its own, so that only the binding's
    // own cost is measured.
    const QString profile = base.path() + QStringLiteral("/profile");
    if (!SeedConverterProfile(profile))
        return 1;
    const QString aloneOut = base.path() + QStringLiteral("/alone");
    const auto alone = [&](const QString& document) {
        return QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                           QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                           QStringLiteral("pdf"), QStringLiteral("--outdir"), aloneOut, document};
    };
    // The converter alone, its chatter (as the binding's) to /dev/null.
    QFile quiet(QStringLiteral("/dev/null"));
    quiet.open(QIODevice::WriteOnly);
    const auto convertAlone = [&](const QString& document) {
        plat::ProcessOptions options;
        options.outputFd = quiet.handle();
        plat::ChildProcess process;
        return process.start(soffice, alone(document), options) && process.waitForFinished(-1)
               && process.exitCode() == 0;
    };
    // Warm-up of both sides: the converter profiles are made.
    convertAlone(documents.front());
    ps_RenderPDF(documents.front(), base.path() + QStringLiteral("/warm.pdf"), true, false, true, QStringLiteral("["),
                 QStringLiteral("]"), false);

    bool ok = true;
    const auto baseline = [&] {
        QStringList pdfs;
        for (const QString& document : documents) {
            ok = convertAlone(document) && ok;
            pdfs << aloneOut + u'/' + QFileInfo(document).completeBaseName() + QStringLiteral(".pdf");
        }
        QStringList joinArgs{QStringLiteral("-dSAFER"), QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                             QStringLiteral("-dBATCH"), QStringLiteral("-sDEVICE=pdfwrite"),
                             QStringLiteral("-sOutputFile=") + base.path() + QStringLiteral("/joined.pdf")};
        ok = GsRunArguments(gs, joinArgs + pdfs) == 1 && ok;
    };
    int code = 1;
    qsizetype skippedCount = 0;
    const auto binding = [&] {
        QStringList skipped;
        const int result = ps_RenderPDF(folder, base.path() + QStringLiteral("/bound.pdf"), true, false, true,
                                        QStringLiteral("["), QStringLiteral("]"), false, nullptr, &skipped);
        if (result != 1)
            code = result;
        skippedCount += skipped.size();
    };
    bench::PrintCoresHeading();
    std::printf("documents: %d small text documents in 5 folders, %d round(s)\n", count, rounds);
    std::printf("%-38s %9s %9s   %9s %9s   %s\n", "round", "alone s", "cpu s", "binding s", "cpu s",
                "ratio wall, cpu (goal <= 1.2x)");
    Timing alonesTotal, bindingsTotal;
    double worst = 0;
    for (int round = 1; round <= rounds; ++round) {
        Timing aloneTime, bindingTime;
        if (round % 2) {
            aloneTime = Time(baseline);
            bindingTime = Time(binding);
        } else {
            bindingTime = Time(binding);
            aloneTime = Time(baseline);
        }
        alonesTotal.wall += aloneTime.wall;
        alonesTotal.cpu += aloneTime.cpu;
        bindingsTotal.wall += bindingTime.wall;
        bindingsTotal.cpu += bindingTime.cpu;
        worst = std::max(worst, bindingTime.wall / aloneTime.wall);
        std::printf("%-38d %9.2f %9.2f   %9.2f %9.2f   %.2fx, %.2fx\n", round, aloneTime.wall, aloneTime.cpu,
                    bindingTime.wall, bindingTime.cpu, bindingTime.wall / aloneTime.wall,
                    bindingTime.cpu / aloneTime.cpu);
    }
    std::printf("%-38s %9.2f %9.2f   %9.2f %9.2f   %.2fx, %.2fx (worst round %.2fx)\n",
                "all rounds (soffice alone + gs join)", alonesTotal.wall, alonesTotal.cpu, bindingsTotal.wall,
                bindingsTotal.cpu, bindingsTotal.wall / alonesTotal.wall, bindingsTotal.cpu / alonesTotal.cpu, worst);
    std::printf("ps_RenderPDF: code %d, %lld skipped%s\n", code, (long long)skippedCount,
                ok ? "" : "  (a baseline run failed)");
    return bench::AlsoOnTwoCores(argv, ok && code == 1 && skippedCount == 0 ? 0 : 1);
}
