// bench_mosquel_compare: the FTP compare program's view comparing a local tree of 10,000 files
// in 100 folders with the same tree on a loopback FTP site, every folder listed: connect, the
// remote root listed into the cache and both first levels read and compared, then each of the
// 100 folders expanded (its remote listing into the cache, both sides read and compared).
// Against, in the same run: `curl` listing the same 101 remote folders (one connection, as the
// folders opened one by one use) plus `find` listing the local tree with the size and time of
// every entry. Every file is above the cache's size limit, so the remote side is placeholders
// and nothing is downloaded, as `curl` downloads nothing. Prints the best wall time of each over
// three turns, the processor time of ours, and the ratio (a guard: at most 3.0). Then Expand All
// Folders after the connect, which lists the folders ahead on as many connections of their own as
// the view opens for it (CMosquelView::m_nListAheadConnections), against curl listing on as many
// connections at once (--parallel: the same work) and, not like for like, on one.
//
// With --delay-ms N the site is a slow link: every reply and the first byte of every data
// connection comes N ms late. Then ours is connect and Expand All Folders (every folder listed
// and shown) against `curl` listing the same folders on as many connections as ours and,
// one after the other, on one connection (the goal of at most 0.5 was set against that one).
// Ours runs in this process, a program that runs already; curl's figures hold its start (a few
// milliseconds). Each figure is printed on all cores and again on two.
//
//   bench_mosquel_compare [--delay-ms N] [files (default 10000)]
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpListAhead.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"
#include "mosquel/view/MosquelView.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/model/ZandrelDoc.h"

#include "Common/files/FolderTree.h"
#include "platform/PathEncoding.h"

#include "bench/BenchSandbox.h"
#include "bench/BenchTwoCores.h"
#include "bench/FtpBenchSupport.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

/// How a turn of ours opens the folders: one after the other as clicks do, or Expand All.
enum class Opening { OneByOne, ExpandAll };

double ourRun(const QString& local, int port, Opening opening, int* rows, int* uncompared, double* cpu)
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
    if (opening == Opening::ExpandAll && !view.ExpandAll())
        return -1;
    for (int f = 0; f < kFolders && opening == Opening::OneByOne; ++f) {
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

/// curl listing the 101 folders on connections connections at once (one after the other on
/// one), then with withFind `find` listing the local tree; the wall time of both, or -1.
double theirRun(const QString& local, int port, const QString& netrc, bool withFind, int connections)
{
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--ftp-pasv"), QStringLiteral("--netrc-file"), netrc};
    if (connections > 1)
        arguments << QStringLiteral("--parallel") << QStringLiteral("--parallel-max") << QString::number(connections);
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
    if (!withFind)
        return clock.nsecsElapsed() / 1e9;
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start(QStringLiteral("find"), {local, QStringLiteral("-printf"), QStringLiteral("%s %T@ %p\\n")});
    if (!find.waitForFinished(600000) || find.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

struct Best {
    double ours = 1e30;
    double theirs = 1e30;          ///< curl on as many connections as ours
    double theirsOnOne = 1e30;     ///< curl on one connection (where ours uses more)
    double cpu = 1e30;
    int rows = 0;
    int uncompared = 0;
    int connections = 1;           ///< how many connections ours lists on
};

/// How many connections ours lists the folders on: the view's own setting for Expand All.
int OurConnections(Opening opening)
{
    if (opening == Opening::OneByOne)
        return 1;
    DisplayFilter filter;
    CMosquelView view(nullptr, filter);
    return std::clamp(view.m_nListAheadConnections, 1, CFtpListAhead::kMaxConnections);
}

/// Three turns, ours and theirs taking turns; false when a run failed.
bool measure(const QString& local, int port, const QString& netrc, Opening opening, bool withFind, Best& best)
{
    best.connections = OurConnections(opening);
    const char* const yardstick = withFind ? "curl + find" : "curl";
    for (int run = 0; run < kRuns; ++run) {
        double runCpu = 0;
        const double a = ourRun(local, port, opening, &best.rows, &best.uncompared, &runCpu);
        const double b = theirRun(local, port, netrc, withFind, best.connections);
        const double c = best.connections > 1 ? theirRun(local, port, netrc, withFind, 1) : b;
        if (a < 0 || b < 0 || c < 0) {
            std::fprintf(stderr, "a run failed\n");
            return false;
        }
        std::printf("  turn %d: ours %.3f s (processor %.3f s), %s on %d connection(s) %.3f s", run + 1, a, runCpu,
                    yardstick, best.connections, b);
        if (best.connections > 1)
            std::printf(", on one %.3f s", c);
        std::printf("\n");
        std::fflush(stdout);
        best.ours = std::min(best.ours, a);
        best.theirs = std::min(best.theirs, b);
        best.theirsOnOne = std::min(best.theirsOnOne, c);
        best.cpu = std::min(best.cpu, runCpu);
    }
    return true;
}

int run(int argc, char** argv)
{
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Mosquel"));
    int delayMs = 0;
    int files = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--delay-ms") == 0 && i + 1 < argc)
            delayMs = std::atoi(argv[++i]);
        else
            files = std::atoi(argv[i]);
    }
    const QString local = base.path() + QStringLiteral("/tree");
    if (!bench::MakeFtpBenchTree(local, files, kFolders)) {
        std::fprintf(stderr, "could not make the tree\n");
        return 1;
    }
    QString why;
    // The site serves the very same tree.
    FtpTestServer::Options options;
    options.delayMs = delayMs;
    auto server = FtpTestServer::startReal(local, kLogin, kPassword, 0, &why, options);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(why));
        return 1;
    }
    const QString netrc = bench::WriteLoopbackNetrc(base.path(), kLogin, kPassword);
    if (netrc.isEmpty())
        return 1;

    bench::PrintCoresHeading();
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0)
        std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    if (delayMs > 0) {
        // A slow link: the round trips are the time; curl lists one folder after the other.
        Best best;
        std::printf("Expand All Folders against curl listing the %d folders, every reply %d ms late\n", kFolders + 1,
                    delayMs);
        if (!measure(local, server->port(), netrc, Opening::ExpandAll, false, best))
            return 1;
        std::printf("comparing %d files in %d folders over a slow link (%d ms a reply; %d rows, %d pairs not compared)\n",
                    files, kFolders, delayMs, best.rows, best.uncompared);
        std::printf("  ours (expand all, %d connections): %.3f s (processor %.3f s)\n", best.connections, best.ours,
                    best.cpu);
        std::printf("    against curl on as many connections: %.3f s   ratio: %.2f (the same work)\n", best.theirs,
                    best.ours / best.theirs);
        std::printf("    against curl on one connection:      %.3f s   ratio: %.2f (goal <= 0.5; not like for like)\n",
                    best.theirsOnOne, best.ours / best.theirsOnOne);
        return 0;
    }
    Best oneByOne;
    if (!measure(local, server->port(), netrc, Opening::OneByOne, true, oneByOne))
        return 1;
    std::printf("comparing %d files in %d folders with the same tree on the loopback site (%d rows, %d pairs not compared)\n",
                files, kFolders, oneByOne.rows, oneByOne.uncompared);
    std::printf("  ours (each folder expanded): %.3f s (processor %.3f s)   curl listing + find: %.3f s   ratio: %.2f "
                "(guard <= 3.0)\n",
                oneByOne.ours, oneByOne.cpu, oneByOne.theirs, oneByOne.ours / oneByOne.theirs);
    Best all;
    if (!measure(local, server->port(), netrc, Opening::ExpandAll, true, all))
        return 1;
    std::printf("  ours (expand all, %d connections): %.3f s (processor %.3f s)\n", all.connections, all.ours, all.cpu);
    std::printf("    against curl on as many connections + find: %.3f s   ratio: %.2f (guard <= 3.0; the same work)\n",
                all.theirs, all.ours / all.theirs);
    std::printf("    against curl on one connection + find:      %.3f s   ratio: %.2f (not like for like)\n",
                all.theirsOnOne, all.ours / all.theirsOnOne);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return bench::AlsoOnTwoCores(argv, run(argc, argv));
}
