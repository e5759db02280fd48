// bench_mosquel_compare: the FTP compare program's view comparing a local tree of 10,000 files
// in 100 folders with the same tree on a loopback FTP site, every folder listed: connect, the
// remote root listed into the cache and both first levels read and compared, then each of the
// 100 folders expanded (its remote listing into the cache, both sides read and compared).
// Against, in the same run: `curl` listing the same 101 remote folders (one connection) plus
// `find` listing the local tree with the size and time of every entry. Every file is above the
// cache's size limit, so the remote side is placeholders and nothing is downloaded, as `curl`
// downloads nothing. Prints the best wall time of each over three turns, the processor time of
// ours, and the ratio (goal: at most 1.5).
//
//   bench_mosquel_compare [files (default 10000)]
//
// The figures are printed once with every core of the machine and once more under
// `taskset -c 0,1` (BenchTwoCores.h).
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"
#include "mosquel/view/MosquelView.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/model/ZandrelDoc.h"

#include "Common/files/FolderTree.h"
#include "platform/PathEncoding.h"

#include "bench/BenchSandbox.h"
#include "bench/FtpBenchSupport.h"
#include "bench/BenchTwoCores.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 3;
constexpr int kFolders = 100;
const QString kLogin = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-pw");

double processorSeconds()
{
    return double(std::clock()) / CLOCKS_PER_SEC;
}

double ourRun(const QString& local, int port, int* rows, int* uncompared, double* cpu)
{
    DisplayFilter filter;
    CMosquelView view(nullptr, filter);
    CZandrelDoc doc(view.Model());
    doc.GetRootFolders().m_strFiles[0] = local;
    doc.GetRootFolders().m_nNextFile = 1;
    CFtpSite site;
    site.m_strHost = QStringLiteral("127.0.0.1");
    site.m_nPort = port;
    site.m_strLogin = kLogin;
    site.m_strPassword = kPassword;
    site.m_strProfileName = QStringLiteral("bench");
    site.m_bPassive = 1;
    const double cpuStart = processorSeconds();
    QElapsedTimer clock;
    clock.start();
    if (!view.ConnectToSite(site))
        return -1;
    for (int f = 0; f < kFolders; ++f) {
        // The folder's row as a click finds it, without a walk of every row shown (which would
        // time the benchmark's own search): the top-level record's number is its row.
        const QString name = QStringLiteral("d%1").arg(f, 3, 10, QLatin1Char('0'));
        const struct_TreeItem* folder = view.Model().m_pRoot->pFirstChild;
        while (folder && !(folder->nType == TREEITEM_FOLDER && folder->strName == name))
            folder = folder->pNext;
        if (!folder || !view.ExpandRow(folder->nItem))
            return -1;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    *cpu = processorSeconds() - cpuStart;
    *rows = 0;
    *uncompared = 0;
    for (const struct_TreeItem* item : view.RowItems()) {
        ++*rows;
        if (item->nType == TREEITEM_FILE && item->nStatus == STATUS_FILE_UNCOMPARED)
            ++*uncompared;
    }
    const QString cache = view.Session().m_strCacheFolder;
    view.Session().OnDisconnectFtp();
    DeleteDirectory(cache); // the next turn starts from an empty cache (not timed)
    return seconds;
}

double theirRun(const QString& local, int port, const QString& netrc)
{
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--ftp-pasv"), QStringLiteral("--netrc-file"), netrc};
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/%2F").arg(port);
    arguments << base;
    for (int f = 0; f < kFolders; ++f)
        arguments << base + QStringLiteral("d%1/").arg(f, 3, 10, QLatin1Char('0'));
    QElapsedTimer clock;
    clock.start();
    QProcess curl;
    curl.setStandardOutputFile(QProcess::nullDevice());
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return -1;
    }
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {local, QStringLiteral("-printf"), QStringLiteral("%s %T@ %p\\n")});
    if (!find.waitForFinished(600000) || find.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Mosquel"));
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    bench::PrintCoresHeading();
    const QString local = base.path() + QStringLiteral("/tree");
    if (!bench::MakeFtpBenchTree(local, files, kFolders)) {
        std::fprintf(stderr, "could not make the tree\n");
        return 1;
    }
    QString why;
    // The site serves the very same tree.
    auto server = FtpTestServer::startReal(local, kLogin, kPassword, 0, &why);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(why));
        return 1;
    }
    const QString netrc = bench::WriteLoopbackNetrc(base.path(), kLogin, kPassword);
    if (netrc.isEmpty())
        return 1;

    double ours = 1e30, theirs = 1e30, cpu = 1e30;
    int rows = 0, uncompared = 0;
    for (int run = 0; run < kRuns; ++run) {
        double runCpu = 0;
        const double a = ourRun(local, server->port(), &rows, &uncompared, &runCpu);
        const double b = theirRun(local, server->port(), netrc);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        std::printf("  turn %d: ours %.3f s (processor %.3f s), curl + find %.3f s\n", run + 1, a, runCpu, b);
        ours = std::min(ours, a);
        theirs = std::min(theirs, b);
        cpu = std::min(cpu, runCpu);
    }
    std::printf("comparing %d files in %d folders with the same tree on the loopback site (%d rows, %d pairs not compared)\n",
                files, kFolders, rows, uncompared);
    std::printf("  ours: %.3f s (processor %.3f s)   curl listing + find: %.3f s   ratio: %.2f (goal <= 1.5)\n", ours, cpu,
                theirs, ours / theirs);
    return bench::AlsoOnTwoCores(argv, 0);
}
