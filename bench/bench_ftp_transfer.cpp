// bench_ftp_transfer: FTP transfers over loopback against the `curl` program doing the same
// on the same server in the same run, taking turns: the download and the upload of one large
// file (1 GiB by default), and of a tree of 10,000 small files (100 folders, 1 to 8 KiB each).
// Ours are the transfer layer's own calls as the program makes them: DownloadFile and
// SingleUploadEx for the file (temporary name, size check, rename), DownloadDir into the cache
// (the tree listed down and every file downloaded) and UploadDir (merged into a new folder,
// each file through a temporary name, size check and rename) for the tree. curl takes the
// files in turn from the 100 folders: this libcurl's own loop waits up to a second before
// the data connection of a file that follows another in the same folder.
// Both sides do the same work: each is a process started for the one job (ours is this
// benchmark started again with --child), which logs in on one connection, transfers, and ends.
// Prints the best wall time and the processor time (user + system of the process) of each, and
// the speed ratio curl's time / ours (goal: at least 0.9); then what a start of each process
// alone costs (ours doing nothing, `curl -V`), the part of the figures that a program already
// running does not pay.
//
//   bench_ftp_transfer [--mib N] [--files N] [--runs N] [--only bigdown|bigup|smalldown|smallup]
//   bench_ftp_transfer --child JOB PORT FOLDER TURN      (ours, started by the benchmark)
//
// --only runs that one line (for a profiler); the others print no figures.
//
// Everything lives in a temporary folder below $TMPDIR that is removed at the end; the server
// is the tests' loopback pyftpdlib server.
//
// Without --only, the figures are printed once with every core of the machine and once more
// on two of its cores (BenchTwoCores.h).
#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/FtpSession.h"
#include "mosquel/ftp/FtpTransfer.h"
#include "mosquel/ftp/TraceLines.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"

#include "Common/files/FolderTree.h"
#include "platform/PathEncoding.h"

#include "bench/BenchSandbox.h"
#include "bench/FtpBenchSupport.h"
#include "bench/BenchSupport.h"
#include "bench/BenchTwoCores.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 100;
const QString kLogin = QStringLiteral("bench");
const QString kPassword = QStringLiteral("bench-pw");

struct Timing {
    double wall = 1e30;
    double cpu = 1e30;
    void keep(double w, double c)
    {
        if (w < wall) {
            wall = w;
            cpu = c;
        }
    }
};

bool writeBig(const QString& path, qint64 bytes)
{
    const int fd = ::open(plat::encodePath(path).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::vector<char> block(1 << 20);
    QRandomGenerator random(48);
    random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    bool ok = true;
    for (qint64 done = 0; ok && done < bytes; done += qint64(block.size())) {
        block[0] = char(done >> 20); // no two blocks alike
        const size_t n = size_t(std::min<qint64>(qint64(block.size()), bytes - done));
        ok = ::write(fd, block.data(), n) == ssize_t(n);
    }
    return ::close(fd) == 0 && ok;
}

QString smallPath(int i)
{
    return QStringLiteral("d%1/f%2.bin").arg(i % kFolders, 3, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0'));
}

bool writeSmallTree(const QString& root, int files)
{
    QRandomGenerator random(4848);
    for (int f = 0; f < kFolders; ++f)
        QDir().mkpath(root + QStringLiteral("/d%1").arg(f, 3, 10, QLatin1Char('0')));
    for (int i = 0; i < files; ++i) {
        QByteArray content(int(random.bounded(1024, 8193)), Qt::Uninitialized);
        for (char& c : content)
            c = char(random.bounded(256));
        QFile file(root + u'/' + smallPath(i));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return false;
    }
    return true;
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

bool sameFile(const QString& a, const QString& b)
{
    return bench::RunChild({"cmp", "-s", plat::encodePath(a).toStdString(), plat::encodePath(b).toStdString()}).exitCode == 0;
}

/// One of our jobs as a process of its own, as curl's: started, logged in on a fresh connection,
/// the job, the end. Its standard output tells where its cache is; false when it failed.
bool timeOurs(const std::vector<std::string>& job, Timing& timing, std::string* output = nullptr)
{
    std::vector<std::string> arguments{bench::SelfPath(), "--child"};
    arguments.insert(arguments.end(), job.begin(), job.end());
    const bench::ChildRun run = bench::RunChild(arguments, true);
    if (run.exitCode != 0) {
        std::fprintf(stderr, "our %s job failed (%d)\n", job.front().c_str(), run.exitCode);
        return false;
    }
    timing.keep(run.seconds, run.cpuSeconds);
    if (output)
        *output = run.output;
    return true;
}

/// The child's side of timeOurs: one job on a connection of its own. 0 when it was done.
int runChild(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    const std::string job = argv[2];
    if (job == "start")
        return 0;
    const int port = std::atoi(argv[3]);
    const QString base = plat::decodePath(argv[4]);
    const QString turn = QString::fromLatin1(argv[5]);
    const QString local = base + QStringLiteral("/local");
    TraceLines trace;
    CFtpSession session(&trace);
    if (!session.ConnectFtp(siteFor(port), nullptr)) {
        std::fprintf(stderr, "could not connect\n");
        return 1;
    }
    CFtpCacheBuilder cache(session);
    CFtpTransfer transfer(session, cache);
    bool ok = false;
    if (job == "bigdown") {
        ok = transfer.DownloadFile(session.m_pFtpConnection, -1, QStringLiteral("/big.bin"),
                                   local + QStringLiteral("/ours") + turn + QStringLiteral("/big.bin"), -1, 2)
             == 1;
    } else if (job == "bigup") {
        ok = transfer.SingleUploadEx(session.m_pFtpConnection, -1, local + QStringLiteral("/big.bin"),
                                     QStringLiteral("/ours") + turn + QStringLiteral(".bin"), -1, 2)
             == 1;
    } else if (job == "smalldown") {
        int count = 0;
        ok = transfer.DownloadDir(session.m_pFtpConnection, -1, QStringLiteral("/small/"), &count, -1, true, true) == 1;
        std::printf("%s\n", plat::encodePath(session.m_strCacheFolder).constData());
    } else if (job == "smallup") {
        std::vector<FailedTransfer> failed;
        ok = transfer.UploadDir(session.m_pFtpConnection, -1, local + QStringLiteral("/small"),
                                QStringLiteral("/oursmall") + turn, &failed)
             == 1;
    }
    if (!ok) {
        const auto lines = trace.lines();
        for (qsizetype i = std::max<qsizetype>(0, lines.size() - 5); i < lines.size(); ++i)
            std::fprintf(stderr, "  %s\n", qPrintable(lines[i].text));
    }
    session.OnDisconnectFtp();
    return ok ? 0 : 1;
}

bool timeCurl(const std::vector<std::string>& arguments, Timing& timing)
{
    const bench::ChildRun run = bench::RunChild(arguments);
    if (run.exitCode != 0) {
        std::fprintf(stderr, "curl failed (%d)\n", run.exitCode);
        return false;
    }
    timing.keep(run.seconds, run.cpuSeconds);
    return true;
}

void report(const char* what, const Timing& ours, const Timing& curl)
{
    std::printf("  %-28s ours %7.3f s (cpu %6.3f s)   curl %7.3f s (cpu %6.3f s)   speed ratio %.2f (goal >= 0.9)\n", what,
                ours.wall, ours.cpu, curl.wall, curl.cpu, curl.wall / ours.wall);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && !std::strcmp(argv[1], "--child"))
        return runChild(argc, argv);
    qint64 mib = 1024;
    int files = 10000;
    int runs = 3;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--mib"))
            mib = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--files"))
            files = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--only"))
            only = argv[i + 1];
    }
    auto wanted = [&](const char* line) { return only.empty() || only == line; };
    if (only.empty())
        bench::PrintCoresHeading();
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;
    const QString remote = base.path() + QStringLiteral("/remote");
    const QString local = base.path() + QStringLiteral("/local");
    QDir().mkpath(remote + QStringLiteral("/small"));
    QDir().mkpath(local);
    if (!writeBig(remote + QStringLiteral("/big.bin"), mib << 20) || !writeBig(local + QStringLiteral("/big.bin"), mib << 20)
        || !writeSmallTree(remote + QStringLiteral("/small"), files) || !writeSmallTree(local + QStringLiteral("/small"), files)) {
        std::fprintf(stderr, "could not write the files\n");
        return 1;
    }
    QString why;
    auto server = FtpTestServer::startReal(remote, kLogin, kPassword, 0, &why);
    if (!server) {
        std::fprintf(stderr, "no server: %s\n", qPrintable(why));
        return 1;
    }
    const int port = server->port();
    const QString netrc = bench::WriteLoopbackNetrc(base.path(), kLogin, kPassword);
    if (netrc.isEmpty())
        return 1;
    const std::string url = QStringLiteral("ftp://127.0.0.1:%1/").arg(port).toStdString();
    const std::vector<std::string> curlBase{"curl", "-s", "-S", "--ftp-pasv", "--netrc-file", netrc.toStdString()};
    auto curlWith = [&](std::vector<std::string> more) {
        std::vector<std::string> all = curlBase;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // The small files go in a config file each way: one curl process, one connection.
    auto writeConfig = [&](const QString& path, bool upload, const QString& remoteFolder, const QString& localFolder) {
        QFile config(path);
        if (!config.open(QIODevice::WriteOnly))
            return false;
        for (int i = 0; i < files; ++i) {
            const QString item = smallPath(i);
            config.write(QStringLiteral("url = \"%1%2/%3\"\n").arg(QString::fromStdString(url), remoteFolder, item).toUtf8());
            config.write(QStringLiteral("%1 = \"%2/%3\"\n").arg(upload ? QStringLiteral("upload-file") : QStringLiteral("output"), localFolder, item).toUtf8());
        }
        return true;
    };

    Timing bigDown[2], bigUp[2], smallDown[2], smallUp[2];
    int failures = 0;
    for (int run = 0; run < runs; ++run) {
        const QString turn = QString::number(run);
        const QString ourDown = local + QStringLiteral("/ours") + turn;
        const QString curlDown = local + QStringLiteral("/curl") + turn;
        QDir().mkpath(ourDown);
        QDir().mkpath(curlDown);

        const std::string portText = std::to_string(port);
        const std::string baseText = plat::encodePath(base.path()).toStdString();
        const auto ourJob = [&](const char* job) {
            return std::vector<std::string>{job, portText, baseText, turn.toStdString()};
        };
        // One large file down.
        if (wanted("bigdown")) {
            failures += !timeOurs(ourJob("bigdown"), bigDown[0]);
            failures += !timeCurl(curlWith({"-o", (curlDown + QStringLiteral("/big.bin")).toStdString(), url + "big.bin"}), bigDown[1]);
            failures += !sameFile(ourDown + QStringLiteral("/big.bin"), remote + QStringLiteral("/big.bin"));
            QFile::remove(ourDown + QStringLiteral("/big.bin"));
            QFile::remove(curlDown + QStringLiteral("/big.bin"));
        }

        // One large file up.
        if (wanted("bigup")) {
            failures += !timeOurs(ourJob("bigup"), bigUp[0]);
            failures += !timeCurl(curlWith({"-T", (local + QStringLiteral("/big.bin")).toStdString(),
                                            url + "curl" + turn.toStdString() + ".bin"}),
                                  bigUp[1]);
            failures += !sameFile(remote + QStringLiteral("/ours") + turn + QStringLiteral(".bin"), local + QStringLiteral("/big.bin"));
            QFile::remove(remote + QStringLiteral("/ours") + turn + QStringLiteral(".bin"));
            QFile::remove(remote + QStringLiteral("/curl") + turn + QStringLiteral(".bin"));
        }

        // The small files down: ours into the cache, every file downloaded.
        const QString config = base.path() + QStringLiteral("/curl.cfg");
        if (wanted("smalldown")) {
            std::string cacheFolder;
            failures += !timeOurs(ourJob("smalldown"), smallDown[0], &cacheFolder);
            while (!cacheFolder.empty() && cacheFolder.back() == '\n')
                cacheFolder.pop_back();
            const QString cached = plat::decodePath(QByteArray::fromStdString(cacheFolder)) + QStringLiteral("/small/")
                                   + smallPath(files - 1);
            failures += !sameFile(cached, remote + QStringLiteral("/small/") + smallPath(files - 1));
            writeConfig(config, false, QStringLiteral("small"), curlDown);
            failures += !timeCurl(curlWith({"--create-dirs", "-K", config.toStdString()}), smallDown[1]);
        }

        // The small files up, each side into a folder of its own.
        if (wanted("smallup")) {
            failures += !timeOurs(ourJob("smallup"), smallUp[0]);
            writeConfig(config, true, QStringLiteral("curlsmall") + turn, local + QStringLiteral("/small"));
            failures += !timeCurl(curlWith({"--ftp-create-dirs", "-K", config.toStdString()}), smallUp[1]);
            failures += !sameFile(remote + QStringLiteral("/oursmall") + turn + u'/' + smallPath(files / 2),
                                  local + QStringLiteral("/small/") + smallPath(files / 2));
            DeleteDirectory(remote + QStringLiteral("/oursmall") + turn);
            DeleteDirectory(remote + QStringLiteral("/curlsmall") + turn);
        }
        DeleteDirectory(ourDown);
        DeleteDirectory(curlDown);
    }
    std::printf("FTP transfers over loopback, best of %d turns (%lld MiB file; %d files of 1-8 KiB in %d folders);\n"
                "each side a process started for the job: start, log-in on one connection, transfer\n",
                runs, mib, files, kFolders);
    if (wanted("bigdown"))
        report("large file download", bigDown[0], bigDown[1]);
    if (wanted("bigup"))
        report("large file upload", bigUp[0], bigUp[1]);
    if (wanted("smalldown"))
        report("small files download", smallDown[0], smallDown[1]);
    if (wanted("smallup"))
        report("small files upload", smallUp[0], smallUp[1]);
    if (only.empty()) {
        // What a program that is running already does not pay: the start of each process.
        Timing ourStart, curlStart;
        for (int k = 0; k < 5; ++k) {
            timeOurs({"start", "0", "-", "-"}, ourStart);
            timeCurl({"curl", "-V"}, curlStart);
        }
        std::printf("  of each figure, a start of the process alone: ours %.1f ms, curl %.1f ms (best of 5)\n",
                    ourStart.wall * 1e3, curlStart.wall * 1e3);
    }
    if (failures)
        std::printf("%d transfer(s) or checks failed\n", failures);
    if (!only.empty())   // a line for a profiler
        return failures ? 1 : 0;
    return bench::AlsoOnTwoCores(argv, failures ? 1 : 0);
}
