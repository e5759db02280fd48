// bench_ftp_listing: listing a remote tree of 10,000 files in 100 folders into the FTP cache
// (connect, LIST of every folder, an empty file and a placeholder per file: every file lies
// above the cache's size limit), against the `curl` program listing the same 101 folders over
// the same loopback server in one run (one connection, as ours). Prints the best wall time of
// each over five turns, the processor time of that turn (and of the thread that lists, without the
// threads that make the cache's files), and the ratio of ours to curl's (goal:
// at most 1.2).
//
// Each turn lists into an empty cache. The cache of the turn before is moved aside and deleted
// only at the end: deleting 20,000 files just before making as many makes the file system
// search its inode table for a while, a cost that a real first listing does not have.
//
//   bench_ftp_listing [files (default 10000)]
//
// The remote tree (sparse files), the cache and the settings live in a temporary folder below
// $TMPDIR that is removed at the end. The server is the loopback pyftpdlib server of the tests.
//
// The figures are printed once with every core of the machine and once more under
// `taskset -c 0,1` (BenchTwoCores.h).
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/FtpSession.h"
#include "mosquel/ftp/TraceLines.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"

#include "Common/files/FolderTree.h"
#include "platform/PathEncoding.h"

#include "bench/BenchSandbox.h"
#include "bench/FtpBenchSupport.h"
#include "bench/BenchTwoCores.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int kRuns = 5;
constexpr int kFolders = 100;
const QString kLogin = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-pw");

double g_connectSeconds = 1e30;
double g_listingThreadSeconds = 0; ///< processor time of the listing thread in the best turn
QStringList g_oldCaches;

/// Processor time (user + system) of the calling thread.
double threadCpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

/// Processor time (user + system) of this process, or of its children that have ended.
double cpuSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ourRun(int port, int* files, double* listingThread)
{
    TraceLines trace;
    CFtpSession session(&trace);
    CFtpSite site;
    site.m_strHost = QStringLiteral("127.0.0.1");
    site.m_nPort = port;
    site.m_strLogin = kLogin;
    site.m_strPassword = kPassword;
    site.m_strProfileName = QStringLiteral("bench");
    site.m_bPassive = 1;
    QElapsedTimer clock;
    clock.start();
    if (!session.ConnectFtp(site, nullptr))
        return -1;
    g_connectSeconds = std::min(g_connectSeconds, clock.nsecsElapsed() / 1e9);
    CFtpCacheBuilder builder(session);
    const double threadBefore = threadCpuSeconds();
    const int result = builder.ListFolderIntoCache(session.m_pFtpConnection, nullptr, QStringLiteral("/"), nullptr, 10240, true, false);
    *listingThread = threadCpuSeconds() - threadBefore;
    session.OnDisconnectFtp();
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (result != 1)
        return -1;
    *files = CountPlaceholders(session.m_strCacheFolder + QStringLiteral("/d000")) * kFolders;
    // The next turn starts from an empty cache; this one goes at the end (not timed).
    const QString aside = QStringLiteral("%1.old%2").arg(session.m_strCacheFolder).arg(g_oldCaches.size());
    if (!QDir().rename(session.m_strCacheFolder, aside))
        return -1;
    g_oldCaches << aside;
    return seconds;
}

/// The client alone listing the same folders (no cache), to tell the network's share.
double clientRun(int port)
{
    net::FtpClient client;
    net::FtpEndpoint endpoint;
    endpoint.server = QStringLiteral("127.0.0.1");
    endpoint.port = port;
    endpoint.login = kLogin;
    endpoint.password = kPassword;
    endpoint.passive = true;
    QElapsedTimer clock;
    clock.start();
    if (!client.open(endpoint))
        return -1;
    QByteArray listing;
    client.list(QStringLiteral("/"), QString(), &listing);
    for (int f = 0; f < kFolders; ++f) {
        if (!client.list(QStringLiteral("/d%1/").arg(f, 3, 10, QLatin1Char('0')), QString(), &listing))
            return -1;
    }
    client.close();
    return clock.nsecsElapsed() / 1e9;
}

double curlRun(int port, const QString& netrc)
{
    QStringList arguments{QStringLiteral("-s"), QStringLiteral("-S"), QStringLiteral("--ftp-pasv"), QStringLiteral("--netrc-file"), netrc};
    const QString base = QStringLiteral("ftp://127.0.0.1:%1/%2F").arg(port);
    arguments << base;
    for (int f = 0; f < kFolders; ++f)
        arguments << base + QStringLiteral("d%1/").arg(f, 3, 10, QLatin1Char('0'));
    QProcess curl;
    curl.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"), arguments);
    if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return -1;
    }
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    bench::PrintCoresHeading();
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;
    const QString remote = base.path() + QStringLiteral("/remote");
    if (!bench::MakeFtpBenchTree(remote, files, kFolders)) {
        std::fprintf(stderr, "could not make the remote tree\n");
        return 1;
    }
    QString why;
    auto server = FtpTestServer::startReal(remote, kLogin, kPassword, 0, &why);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(why));
        return 1;
    }
    const QString netrc = bench::WriteLoopbackNetrc(base.path(), kLogin, kPassword);
    if (netrc.isEmpty())
        return 1;

    double ours = 1e30, theirs = 1e30, clientOnly = 1e30, oursCpu = 0, theirsCpu = 0;
    int cached = 0;
    for (int run = 0; run < kRuns; ++run) {
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        double listingThread = 0;
        const double a = ourRun(server->port(), &cached, &listingThread);
        const double cpuOurs = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        const double childrenBefore = cpuSeconds(RUSAGE_CHILDREN);
        const double b = curlRun(server->port(), netrc);
        const double cpuCurl = cpuSeconds(RUSAGE_CHILDREN) - childrenBefore;
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        clientOnly = std::min(clientOnly, clientRun(server->port()));
        if (a < ours) {
            ours = a;
            oursCpu = cpuOurs;
            g_listingThreadSeconds = listingThread;
        }
        if (b < theirs) {
            theirs = b;
            theirsCpu = cpuCurl;
        }
    }
    for (const QString& old : g_oldCaches)
        DeleteDirectory(old);
    std::printf("listing %d files in %d folders into the cache (%d placeholders per run)\n", files, kFolders, cached);
    std::printf("  ours: %.3f s, processor %.3f s, of it the listing thread %.3f s (connecting %.3f s; the client listing alone %.3f s)\n",
                ours, oursCpu, g_listingThreadSeconds, g_connectSeconds, clientOnly);
    std::printf("  curl: %.3f s, processor %.3f s\n", theirs, theirsCpu);
    std::printf("  ratio: %.2f (goal <= 1.2)\n", ours / theirs);
    return bench::AlsoOnTwoCores(argv, 0);
}
