// bench_ftp_listing: listing a remote tree of 10,000 files in 100 folders into the FTP cache
// (connect, LIST of every folder, an empty file and a placeholder per file: every file lies
// above the cache's size limit, the program's setting "CacheDownloadSizeKB"), against the `curl`
// program listing the same 101 folders over the same loopback server in one run (one
// connection, as ours). Both sides do the same work: each is a process started for the one job
// (ours is this benchmark started again with --child), which logs in, lists and ends. Prints the
// best wall time of each over five turns, the processor time of that turn, and the ratio of ours
// to curl's (goal: at most 1.2); then, in this process, the listing in a program that runs
// already (log-in and listing, no start: not like for like, curl's start is in its figure),
// with the processor time of the thread that lists apart from the threads that make the cache's
// files, the client's listing alone, and what a start of each process alone costs.
//
// Each turn lists into an empty cache. The cache of the turn before is moved aside and deleted
// only at the end: deleting 20,000 files just before making as many makes the file system
// search its inode table for a while, a cost that a real first listing does not have.
//
//   bench_ftp_listing [files (default 10000)]
//   bench_ftp_listing --child PORT         (ours, started by the benchmark)
//
// The remote tree (sparse files), the cache and the settings live in a temporary folder below
// $TMPDIR that is removed at the end. The server is the loopback pyftpdlib server of the tests.
//
// The figures are printed once with every core of the machine and once more on
// two of its cores (BenchTwoCores.h).
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/FtpOptions.h"
#include "mosquel/ftp/FtpSession.h"
#include "mosquel/ftp/TraceLines.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"

#include "Common/files/FolderTree.h"
#include "platform/PathEncoding.h"

#include "bench/BenchSandbox.h"
#include "bench/BenchSupport.h"
#include "bench/FtpBenchSupport.h"
#include "bench/BenchTwoCores.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <ctime>
#include <unistd.h>

namespace {

constexpr int kRuns = 5;
constexpr int kFolders = 100;
const QString kLogin = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-pw");

double g_listingThreadSeconds = 0; ///< processor time of the listing thread in the best turn
QStringList g_oldCaches;

/// Processor time (user + system) of the calling thread.
double threadCpuSeconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

/// Processor time (user + system) of this process.
double cpuSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

CFtpSite siteFor(int port)
{
    CFtpSite site;
    site.m_strHost = QStringLiteral("127.0.0.1");
    site.m_nPort = port;
    site.m_strLogin = kLogin;
    site.m_strPassword = kPassword;
    site.m_strProfileName = QStringLiteral("bench");
    site.m_bPassive = 1;
    return site;
}

/// Connects and lists the whole tree into an empty cache, as the program would with its own
/// cache size setting; the session's cache folder, or empty when it failed. listingThread:
/// the processor time of the calling thread over the listing.
QString listTree(int port, double* listingThread)
{
    TraceLines trace;
    CFtpSession session(&trace);
    if (!session.ConnectFtp(siteFor(port), nullptr))
        return {};
    CFtpCacheBuilder builder(session);
    const double threadBefore = threadCpuSeconds();
    const qint64 sizeLimit = qint64(ftpoptions::CacheDownloadSizeKB()) * 1024;
    const int result = builder.ListFolderIntoCache(session.m_pFtpConnection, nullptr, QStringLiteral("/"), nullptr,
                                                   sizeLimit, true, false);
    if (listingThread)
        *listingThread = threadCpuSeconds() - threadBefore;
    session.OnDisconnectFtp();
    return result == 1 ? session.m_strCacheFolder : QString();
}

/// The cache of a turn goes aside, to be deleted at the end (not timed): the next turn starts
/// from an empty cache. The number of placeholders it holds; -1 when it could not be moved.
int setCacheAside(const QString& cache)
{
    const int files = CountPlaceholders(cache + QStringLiteral("/d000")) * kFolders;
    const QString aside = QStringLiteral("%1.old%2").arg(cache).arg(g_oldCaches.size());
    if (!QDir().rename(cache, aside))
        return -1;
    g_oldCaches << aside;
    return files;
}

/// Ours as curl runs: a process started for the listing. Its wall time and processor time.
bool processRun(int port, int* files, double* seconds, double* cpu)
{
    const bench::ChildRun run = bench::RunChild({bench::SelfPath(), "--child", std::to_string(port)}, true);
    std::string cache = run.output;
    while (!cache.empty() && cache.back() == '\n')
        cache.pop_back();
    if (run.exitCode != 0 || cache.empty())
        return false;
    *seconds = run.seconds;
    *cpu = run.cpuSeconds;
    *files = setCacheAside(plat::decodePath(QByteArray::fromStdString(cache)));
    return *files >= 0;
}

/// Ours in a program that runs already: log-in and listing, no start.
double inProcessRun(int port, int* files, double* listingThread)
{
    QElapsedTimer clock;
    clock.start();
    const QString cache = listTree(port, listingThread);
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (cache.isEmpty())
        return -1;
    *files = setCacheAside(cache);
    return *files >= 0 ? seconds : -1;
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

/// curl listing the same folders on one connection; its wall time (and processor time into cpu),
/// or -1.
double curlRun(int port, const QString& netrc, double* cpu)
{
    std::vector<std::string> arguments{"curl", "-s", "-S", "--ftp-pasv", "--netrc-file", plat::encodePath(netrc).toStdString()};
    const std::string base = "ftp://127.0.0.1:" + std::to_string(port) + "/%2F";
    arguments.push_back(base);
    for (int f = 0; f < kFolders; ++f)
        arguments.push_back(base + QStringLiteral("d%1/").arg(f, 3, 10, QLatin1Char('0')).toStdString());
    const bench::ChildRun run = bench::RunChild(arguments, true);
    if (run.exitCode != 0) {
        std::fprintf(stderr, "curl failed (%d)\n", run.exitCode);
        return -1;
    }
    *cpu = run.cpuSeconds;
    return run.seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && !std::strcmp(argv[1], "--start-only"))
        return 0;   // what a start of the process alone costs
    if (argc > 2 && !std::strcmp(argv[1], "--child")) {
        // Ours, started for the listing: the cache folder on standard output.
        const QString cache = listTree(std::atoi(argv[2]), nullptr);
        std::printf("%s\n", plat::encodePath(cache).constData());
        return cache.isEmpty() ? 1 : 0;
    }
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

    double ours = 1e30, theirs = 1e30, inProcess = 1e30, clientOnly = 1e30, oursCpu = 0, theirsCpu = 0;
    double inProcessCpu = 0;
    int cached = 0;
    for (int run = 0; run < kRuns; ++run) {
        double a = 0, cpuOurs = 0;
        const bool oursDone = processRun(server->port(), &cached, &a, &cpuOurs);
        double cpuCurl = 0;
        const double b = curlRun(server->port(), netrc, &cpuCurl);
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        double listingThread = 0;
        int inProcessFiles = 0;
        const double c = inProcessRun(server->port(), &inProcessFiles, &listingThread);
        const double cpuInProcess = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        if (!oursDone || b < 0 || c < 0) {
            std::fprintf(stderr, "a run failed\n");
            return 1;
        }
        clientOnly = std::min(clientOnly, clientRun(server->port()));
        if (a < ours) {
            ours = a;
            oursCpu = cpuOurs;
        }
        if (b < theirs) {
            theirs = b;
            theirsCpu = cpuCurl;
        }
        if (c < inProcess) {
            inProcess = c;
            inProcessCpu = cpuInProcess;
            g_listingThreadSeconds = listingThread;
        }
    }
    double ourStart = 1e30, curlStart = 1e30;
    for (int k = 0; k < 5; ++k) {
        ourStart = std::min(ourStart, bench::RunChild({bench::SelfPath(), "--start-only"}).seconds);
        curlStart = std::min(curlStart, bench::RunChild({"curl", "-V"}).seconds);
    }
    for (const QString& old : g_oldCaches)
        DeleteDirectory(old);
    std::printf("listing %d files in %d folders into the cache (%d placeholders per run, cache size limit %d KB)\n",
                files, kFolders, cached, ftpoptions::CacheDownloadSizeKB());
    std::printf("  each a process started for the listing (start, log-in, listing):\n");
    std::printf("    ours: %.3f s, processor %.3f s   curl: %.3f s, processor %.3f s   ratio: %.2f (goal <= 1.2)\n", ours,
                oursCpu, theirs, theirsCpu, ours / theirs);
    std::printf("  ours in a program that runs already (log-in, listing; not like for like: curl's start is in its "
                "figure):\n");
    std::printf("    ours: %.3f s, processor %.3f s, of it the listing thread %.3f s; ratio to curl %.2f\n", inProcess,
                inProcessCpu, g_listingThreadSeconds, inProcess / theirs);
    std::printf("  the client listing alone %.3f s; a start of the process alone: ours %.1f ms, curl %.1f ms\n",
                clientOnly, ourStart * 1e3, curlStart * 1e3);
    return bench::AlsoOnTwoCores(argv, 0);
}
