// Binding many small documents into one PDF with an outline (ps_RenderPDF on a folder) against
// the least the same work needs: the office converter alone on each document, one after the
// other, plus one Ghostscript pass joining the results. After a warm-up run of each, both sides
// run side by side in every round (which goes first alternates), each timed by the wall clock
// and by the processor time of this process and the children it waited for.
//
//   bench_pdf_binding [documents] [rounds]   (50 documents and 1 round by default)
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "rendition/DocumentConverter.h"
#include "rendition/DocumentToPdf.h"
#include "rendition/Ghostscript.h"
#include "rendition/PdfBinding.h"

#include "BenchSandbox.h"
#include "BenchTwoCores.h"
#include "platform/Process.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <algorithm>
#include <cstdio>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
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
