// bench_sync: a one-way synchronisation (folder 1 to folder 2, backups on) of a tree of 10,000
// files, 1 GiB in all, by default, where half of folder 1's files are newer than folder 2's and
// the other half the same, against `rsync -a --update` of the same two trees in the same run.
// Prints the best wall time and processor time of each and the ratio of the engine's time to
// rsync's (goal: at most 1.2).
//
// The two take turns, three times each, each on a fresh copy of folder 2 made before it (not
// timed) and after a sync, so that neither pays for writing back the other's data. The engine
// also writes a backup of every file it overwrites; rsync keeps none.
//
//   bench_sync [files (default 10000)] [MiB in all (default 1024)]
//
// The trees, the registry and the backups live in a temporary folder below $TMPDIR that is
// removed at the end.
#include "Common/files/LocalFileSystem.h"
#include "sync/engine/SyncBackupStore.h"
#include "sync/engine/SyncEngine.h"

#include "bench/BenchSandbox.h"
#include "bench/BenchSupport.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRuns = 3;
constexpr time_t kBaseTime = 1700000000;

double processorSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

class Timing {
public:
    explicit Timing(int who) : m_who(who), m_cpu(processorSeconds(who)) {}
    void done(double& bestWall, double& bestCpu) const
    {
        bestWall = std::min(bestWall, std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count());
        bestCpu = std::min(bestCpu, processorSeconds(m_who) - m_cpu);
    }

private:
    int m_who;
    double m_cpu;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

bool writeFile(const QByteArray& path, qint64 size, int seed, time_t when)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray bytes(size, static_cast<char>('a' + seed % 26));
    bool ok = ::write(fd, bytes.constData(), static_cast<size_t>(size)) == size;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ok = ::futimens(fd, times) == 0 && ok;
    return ::close(fd) == 0 && ok;
}

// Folder 1's side (older = false) or folder 2's: the odd files of folder 2 are older by a
// minute and hold other bytes, the even ones are the same as folder 1's.
bool buildSide(const QString& root, int files, qint64 totalBytes, bool secondSide)
{
    const qint64 size = std::max<qint64>(1, totalBytes / files);
    for (int i = 0; i < files; ++i) {
        const QString folder = root + QStringLiteral("/d%1").arg(i / 100, 3, 10, QLatin1Char('0'));
        if (i % 100 == 0 && !QDir().mkpath(folder))
            return false;
        const bool older = secondSide && i % 2 == 1;
        const QByteArray path = plat::encodePath(folder + QStringLiteral("/f%1.bin").arg(i));
        if (!writeFile(path, size, older ? i + 1 : i, older ? kBaseTime - 60 : kBaseTime))
            return false;
    }
    return true;
}

bool sameTrees(const QString& a, const QString& b)
{
    return QProcess::execute(QStringLiteral("diff"), {QStringLiteral("-rq"), a, b}) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    int files = 0;
    qint64 mib = 0;
    if (!bench::TreeSizeArguments(argc, argv, "bench_sync", files, mib))
        return 2;
    QTemporaryDir base(bench::SandboxTemplate());
    if (!bench::UseSandbox(base))
        return 1;

    const QString one = base.path() + QStringLiteral("/one");
    const QString two = base.path() + QStringLiteral("/two");
    const QString backups = base.path() + QStringLiteral("/backups");
    std::printf("building folder 1 of %d files, %lld MiB...\n", files, static_cast<long long>(mib));
    std::fflush(stdout);
    if (!buildSide(one, files, mib << 20, false)) {
        std::fprintf(stderr, "could not build the tree\n");
        return 1;
    }

    double rsyncTime = 1e9, rsyncCpu = 1e9, syncTime = 1e9, syncCpu = 1e9;
    bool same = true;
    int overwritten = 0;
    for (int run = 0; run < kRuns && same; ++run) {
        // Only one copy of folder 2 at a time, so that the disk holds the least.
        if (!buildSide(two, files, mib << 20, true)) {
            std::fprintf(stderr, "could not build folder 2\n");
            return 1;
        }
        ::sync();
        const Timing rsyncRun(RUSAGE_CHILDREN);
        const int rsyncExit = QProcess::execute(QStringLiteral("rsync"),
                                                {QStringLiteral("-a"), QStringLiteral("--update"), one + u'/', two + u'/'});
        rsyncRun.done(rsyncTime, rsyncCpu);
        if (rsyncExit != 0) {
            std::fprintf(stderr, "rsync -a --update failed (is rsync installed?)\n");
            return 1;
        }
        same = sameTrees(one, two);
        QDir(two).removeRecursively();

        if (!buildSide(two, files, mib << 20, true)) {
            std::fprintf(stderr, "could not build folder 2\n");
            return 1;
        }
        SyncOptions options;
        options.folder1 = one;
        options.folder2 = two;
        options.backup = true;
        options.direction = kSyncOneToTwo;
        SyncBackupStore store(LocalFileSystem::Instance(), backups);
        ::sync();
        const Timing syncRun(RUSAGE_SELF);
        const SyncResult result = SyncFolders(LocalFileSystem::Instance(), store, options);
        syncRun.done(syncTime, syncCpu);
        overwritten = result.overwritten;
        same = same && result.result == files / 2 && sameTrees(one, two);
        QDir(two).removeRecursively();
        QDir(backups).removeRecursively();
    }
    std::printf("rsync -a --update: %.3f s (processor %.3f s)\n"
                "sync, with backups: %.3f s (processor %.3f s), %d files overwritten (result %s)\n"
                "ratio sync/rsync: %.2f wall, %.2f processor (goal: at most 1.2 wall)\n",
                rsyncTime, rsyncCpu, syncTime, syncCpu, overwritten, same ? "identical" : "DIFFERS",
                syncTime / rsyncTime, syncCpu / rsyncCpu);
    return same ? 0 : 1;
}
