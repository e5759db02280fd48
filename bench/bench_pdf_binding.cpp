// Binding many small documents into one PDF with an outline (ps_RenderPDF on a folder) against
// the least the same work needs: the office converter alone on each document, one after the
// other, plus one Ghostscript pass joining the results. Both sides once, after a warm-up run
// of each.
//
//   bench_pdf_binding [documents]   (50 by default)
#include "zandrel/report/DocumentConverter.h"
#include "zandrel/report/Ghostscript.h"
#include "zandrel/report/PdfBinding.h"

#include "BenchSandbox.h"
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

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;
    const QString soffice = FindDocumentConverter();
    const QString gs = psu_FindGhostscript();
    if (soffice.isEmpty() || gs.isEmpty()) {
        std::fprintf(stderr, "the office converter or Ghostscript is not installed\n");
        return 1;
    }
    plat::Registry::setValue(plat::RegRoot::LocalMachine,
                             QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Tolvery.exe"),
                             QString(), plat::RegValue::fromString(QStringLiteral(TOLVERY_EXE)));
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
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile seed(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (seed.open(QIODevice::WriteOnly))
        seed.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                   "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                   "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\">"
                   "<value>99.9</value></prop></item>\n</oor:items>\n");
    seed.close();
    const QString aloneOut = base.path() + QStringLiteral("/alone");
    const auto alone = [&](const QString& document) {
        return QStringList{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                           QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                           QStringLiteral("pdf"), QStringLiteral("--outdir"), aloneOut, document};
    };
    // Warm-up of both sides: the converter profiles are made.
    plat::runAndWait(soffice, alone(documents.front()));
    ps_RenderPDF(documents.front(), base.path() + QStringLiteral("/warm.pdf"), true, false, true, QStringLiteral("["),
                 QStringLiteral("]"), false);

    QElapsedTimer clock;
    clock.start();
    bool ok = true;
    QStringList pdfs;
    for (const QString& document : documents) {
        ok = plat::runAndWait(soffice, alone(document)) == 0 && ok;
        pdfs << aloneOut + u'/' + QFileInfo(document).completeBaseName() + QStringLiteral(".pdf");
    }
    QStringList joinArgs{QStringLiteral("-dSAFER"), QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"),
                         QStringLiteral("-dBATCH"), QStringLiteral("-sDEVICE=pdfwrite"),
                         QStringLiteral("-sOutputFile=") + base.path() + QStringLiteral("/joined.pdf")};
    ok = GsRunArguments(gs, joinArgs + pdfs) == 1 && ok;
    const double baseline = clock.elapsed() / 1000.0;

    clock.restart();
    QStringList skipped;
    const int code = ps_RenderPDF(folder, base.path() + QStringLiteral("/bound.pdf"), true, false, true,
                                  QStringLiteral("["), QStringLiteral("]"), false, nullptr, &skipped);
    const double bound = clock.elapsed() / 1000.0;
    std::printf("documents: %d small text documents in 5 folders%s\n", count, ok ? "" : "  (a baseline run failed)");
    std::printf("soffice alone on each + one gs join   %7.2f s\n", baseline);
    std::printf("ps_RenderPDF (code %d, %lld skipped)   %7.2f s   ratio %.2fx (goal <= 1.2x)\n", code,
                (long long)skipped.size(), bound, bound / baseline);
    return ok && code == 1 && skipped.isEmpty() ? 0 : 1;
}
