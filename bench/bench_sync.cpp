// bench_sync: a one-way synchronisation (folder 1 to folder 2) of a tree of 10,000 files, 1 GiB
// in all, by default, where half of folder 1's files are newer than folder 2's and the other
// half the same, with backups and without, against `rsync -a --update` of the same two trees in
// the same run. Prints each round's times side by side, the best wall time and processor time
// of each, the ratio of the engine's time to rsync's (goal: at most 1.2) and the ratio of the
// time without backups to the time with them (goal: at most 1.0).
//
// The three take turns, three rounds of each (the order of the two syncs swaps every round),
// each on a fresh copy of folder 2 made before it (not timed) and after a sync, so that none
// pays for writing back another's data. With backups the engine also keeps every file it
// overwrites; rsync keeps none. The old content of an overwritten file that is not kept is
// released as part of the run that overwrote it, whoever's it is: rsync's, the sync's without
// backups, and with backups when the backups are removed (not timed).
//
//   bench_sync [files (default 10000)] [MiB in all (default 1024)]
//
// The trees, the registry and the backups live in a temporary folder below $TMPDIR that is
// removed at the end. The figures are printed once with every core of the machine and once more
// on two of its cores (BenchTwoCores.h).
#include "Common/files/LocalFileSystem.h"
#include "sync/engine/SyncBackupStore.h"
#include "sync/engine/SyncEngine.h"

#include "bench/BenchSandbox.h"
#include "bench/BenchSupport.h"
#include "bench/BenchTwoCores.h"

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

    struct Best {
        double wall = 1e9;
        double cpu = 1e9;
    };
    Best rsyncBest, withBest, withoutBest;
    bool same = true;
    int overwritten[2] = {0, 0};
    const auto freshTwo = [&] {
        // Only one copy of folder 2 at a time, so that the disk holds the least.
        QDir(two).removeRecursively();
        if (!buildSide(two, files, mib << 20, true)) {
            std::fprintf(stderr, "could not build folder 2\n");
            std::exit(1);
        }
        ::sync();
    };
    const auto engine = [&](bool backup, Best& best, int& count) {
        freshTwo();
        SyncOptions options;
        options.folder1 = one;
        options.folder2 = two;
        options.backup = backup;
        options.direction = kSyncOneToTwo;
        SyncBackupStore store(LocalFileSystem::Instance(), backups);
        double wall = 1e9, cpu = 1e9;
        const Timing syncRun(RUSAGE_SELF);
        const SyncResult result = SyncFolders(LocalFileSystem::Instance(), store, options);
        syncRun.done(wall, cpu);
        best.wall = std::min(best.wall, wall);
        best.cpu = std::min(best.cpu, cpu);
        count = result.overwritten;
        same = same && result.result == (backup ? files / 2 : 0) && result.failures.isEmpty() && sameTrees(one, two);
        QDir(backups).removeRecursively();
        return wall;
    };

    bench::PrintCoresHeading();
    std::printf("%6s %12s %16s %19s\n", "round", "rsync s", "with backups s", "without backups s");
    for (int run = 0; run < kRuns && same; ++run) {
        freshTwo();
        double rsyncWall = 1e9, rsyncCpu = 1e9;
        const Timing rsyncRun(RUSAGE_CHILDREN);
        const int rsyncExit = QProcess::execute(QStringLiteral("rsync"),
                                                {QStringLiteral("-a"), QStringLiteral("--update"), one + u'/', two + u'/'});
        rsyncRun.done(rsyncWall, rsyncCpu);
        if (rsyncExit != 0) {
            std::fprintf(stderr, "rsync -a --update failed (is rsync installed?)\n");
            return 1;
        }
        rsyncBest.wall = std::min(rsyncBest.wall, rsyncWall);
        rsyncBest.cpu = std::min(rsyncBest.cpu, rsyncCpu);
        same = sameTrees(one, two);

        double withWall = 0, withoutWall = 0;
        if (run % 2 == 0) {
            withWall = engine(true, withBest, overwritten[0]);
            withoutWall = engine(false, withoutBest, overwritten[1]);
        } else {
            withoutWall = engine(false, withoutBest, overwritten[1]);
            withWall = engine(true, withBest, overwritten[0]);
        }
        std::printf("%6d %12.3f %16.3f %19.3f\n", run + 1, rsyncWall, withWall, withoutWall);
        std::fflush(stdout);
    }
    QDir(two).removeRecursively();
    std::printf("rsync -a --update: %.3f s (processor %.3f s)\n"
                "sync, with backups: %.3f s (processor %.3f s), %d files overwritten\n"
                "sync, without backups: %.3f s (processor %.3f s), %d files overwritten (results %s)\n"
                "ratio sync with backups/rsync: %.2f wall, %.2f processor (goal: at most 1.2 wall)\n"
                "ratio sync without backups/rsync: %.2f wall, %.2f processor (goal: at most 1.2 wall)\n"
                "ratio without backups/with backups: %.2f wall, %.2f processor (goal: at most 1.0 wall)\n\n",
                rsyncBest.wall, rsyncBest.cpu, withBest.wall, withBest.cpu, overwritten[0], withoutBest.wall,
                withoutBest.cpu, overwritten[1], same ? "identical" : "DIFFER", withBest.wall / rsyncBest.wall,
                withBest.cpu / rsyncBest.cpu, withoutBest.wall / rsyncBest.wall, withoutBest.cpu / rsyncBest.cpu,
                withoutBest.wall / withBest.wall, withoutBest.cpu / withBest.cpu);
    return bench::AlsoOnTwoCores(argv, same ? 0 : 1);
}
