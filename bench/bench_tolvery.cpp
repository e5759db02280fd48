// Rendering a document of many pages to PDF: the program's batch run ("Tolvery -PDF -OUT:")
// against the office converter alone ("soffice --headless --convert-to pdf") on the same file
// in the same run, taking turns, best of three each. The converter alone runs twice: with a
// profile folder of its own as a user's first conversion leaves it (warm), and with a profile
// set up as the program sets up its own, so the second ratio is the program's own cost.
//
//   bench_tolvery [pages]   (100 by default)
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "tolvery/testdocs/TestDocuments.h"

#include "rendition/DocumentConverter.h"

#include "BenchSandbox.h"
#include "BenchTwoCores.h"
#include "platform/Process.h"
#include "platform/Registry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <algorithm>
#include <cstdio>

namespace {

double TimeRun(const QString& program, const QStringList& args, bool* ok)
{
    QElapsedTimer clock;
    clock.start();
    const int code = plat::runAndWait(program, args);
    *ok = code == 0;
    return clock.elapsed() / 1000.0;
}

int PdfPages(const QString& path)
{
    plat::ChildProcess process;
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/info.txt");
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    plat::ProcessOptions options;
    options.outputFd = file.handle();
    if (!process.start(QStringLiteral("pdfinfo"), {path}, options) || !process.waitForFinished(60000))
        return -1;
    file.close();
    file.open(QIODevice::ReadOnly);
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("Pages:"))
            return line.mid(6).trimmed().toInt();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;
    const QString soffice = FindDocumentConverter();
    if (soffice.isEmpty()) {
        std::fprintf(stderr, "the office converter is not installed\n");
        return 1;
    }
    plat::Registry::setValue(plat::RegRoot::LocalMachine,
                             QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tolvery.exe"),
                             QString(), plat::RegValue::fromString(QStringLiteral(TOLVERY_EXE)));
    const QString folder = base.path() + QStringLiteral("/docs");
    QDir().mkpath(folder);
    const QString document = tolverytest::WriteLongDocument(folder, pages);
    if (document.isEmpty())
        return 1;

    // The converter alone: a profile as its first run leaves it, and one set up as ours.
    const QString plainProfile = base.path() + QStringLiteral("/plain-profile");
    const QString seededProfile = base.path() + QStringLiteral("/seeded-profile");
    QDir().mkpath(seededProfile + QStringLiteral("/user"));
    QFile seed(seededProfile + QStringLiteral("/user/registrymodifications.xcu"));
    if (seed.open(QIODevice::WriteOnly))
        seed.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                   "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                   "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">"
                   "<value>99.9</value></prop></item>\n</oor:items>\n");
    seed.close();
    const auto alone = [&](const QString& profile) {
        return QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                           QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                           QStringLiteral("pdf"), QStringLiteral("--outdir"), base.path() + QStringLiteral("/alone"), document};
    };
    const QString programOut = base.path() + QStringLiteral("/program.pdf");
    const QStringList programArgs{QStringLiteral("-PDF"), document, QStringLiteral("-OUT:") + programOut};

    bench::PrintCoresHeading();
    bool ok = true;
    // One warm-up each: profiles made, files in the page cache.
    TimeRun(QStringLiteral(TOLVERY_EXE), programArgs, &ok);
    TimeRun(soffice, alone(plainProfile), &ok);
    TimeRun(soffice, alone(seededProfile), &ok);
    double program = 1e9, plain = 1e9, seeded = 1e9;
    bool allOk = true;
    for (int round = 0; round < 3; ++round) {
        program = std::min(program, TimeRun(QStringLiteral(TOLVERY_EXE), programArgs, &ok));
        allOk = allOk && ok;
        plain = std::min(plain, TimeRun(soffice, alone(plainProfile), &ok));
        allOk = allOk && ok;
        seeded = std::min(seeded, TimeRun(soffice, alone(seededProfile), &ok));
        allOk = allOk && ok;
    }
    const int programPages = PdfPages(programOut);
    const int alonePages = PdfPages(base.path() + QStringLiteral("/alone/long.pdf"));
    std::printf("document: %d pages (.docx); PDF pages: Tolvery %d, converter alone %d%s\n", pages, programPages,
                alonePages, allOk ? "" : "  (a run failed)");
    std::printf("Tolvery -PDF -OUT:                       %7.2f s\n", program);
    std::printf("soffice --convert-to pdf, warm profile   %7.2f s   ratio Tolvery/alone %.2fx\n", plain, program / plain);
    std::printf("soffice --convert-to pdf, profile as ours %6.2f s   ratio Tolvery/alone %.2fx (goal <= 1.2x)\n", seeded,
                program / seeded);
    return bench::AlsoOnTwoCores(argv, allOk && programPages == pages ? 0 : 1);
}
