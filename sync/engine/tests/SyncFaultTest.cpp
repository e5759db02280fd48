// Runs that go wrong part way: a full disk, a read-only folder, a file removed by another
// program, a folder swapped for a link while the run goes on, a killed process, and random
// faults. Afterwards each file is old or new, every overwritten file is in the backup, and
// restore gives back the state before the run.
#include "sync/engine/tests/SyncFixture.h"

#include "Common/feedback/ProgressSink.h"
#include "platform/PartFile.h"
#include "testsupport/PartFiles.h"
#include "platform/PathEncoding.h"
#include "testsupport/SmallFileSystem.h"
#include "testsupport/WithoutRootFileAccess.h"
#include "testsupport/files/FaultyFileSystem.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

using namespace synctest;

namespace {

class SyncFaultTest : public SyncFixture {
protected:
    // count files sub/fNN of size bytes, newer in folder 1 than in folder 2 (whose copies are
    // small), so that every one of them is overwritten in folder 2.
    void NewerInOne(int count, qint64 size, const QString& folder = QStringLiteral("sub"))
    {
        for (int i = 0; i < count; ++i) {
            const QString name = folder + QStringLiteral("/f%1").arg(i, 2, 10, QLatin1Char('0'));
            Put(left, name, testsupport::TreeBuilder::pattern(size, i), 600);
            Put(right, name, "old " + QByteArray::number(i), 0);
        }
    }
    SyncResult Run(FileSystem& on, const SyncOptions& options)
    {
        before1 = UserFiles(one);
        before2 = UserFiles(two);
        SyncBackupStore runStore(on, base);
        return SyncFolders(on, runStore, options);
    }
    void ExpectRestorable(const SyncResult& result)
    {
        ExpectOldOrNewAndRestorable(store, result.stamp, one, two, before1, before2);
    }

    QMap<QString, QByteArray> before1, before2;
};

// Folder 2 fills up part way: the copies that do not fit fail, each file stays whole.
TEST_F(SyncFaultTest, TargetDiskFillsUp)
{
    testsupport::SmallFileSystem small(two, 256 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    NewerInOne(20, 32 * 1024);
    const SyncResult result = Run(fs, Options());
    EXPECT_EQ(result.result, kSyncFailed);
    EXPECT_GT(result.overwritten, 0);
    EXPECT_FALSE(result.failures.isEmpty());
    EXPECT_EQ(SyncSummary(Options(), result).kind, SyncReport::Error);
    ExpectRestorable(result);
}

// The backup folder fills up: a file whose backup does not fit is not overwritten, and is not
// counted as backed up.
TEST_F(SyncFaultTest, BackupDiskFillsUp)
{
    testsupport::TreeBuilder(base).folder(QString());
    testsupport::SmallFileSystem small(base, 128 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        Put(left, name, "new " + QByteArray::number(i), 600);
        Put(right, name, testsupport::TreeBuilder::pattern(32 * 1024, i), 0);
    }
    const SyncResult result = Run(fs, Options());
    EXPECT_EQ(result.result, kSyncFailed);
    EXPECT_GT(result.backedUp, 0);
    EXPECT_LT(result.backedUp, 10);
    EXPECT_EQ(result.overwritten, result.backedUp);
    EXPECT_EQ(result.failures.size(), 10 - result.backedUp);
    ExpectRestorable(result);
}

// The same without a mount: every backup copy fails, nothing is overwritten.
TEST_F(SyncFaultTest, FailedBackupStopsTheOverwrite)
{
    testsupport::FaultyFileSystem disk(fs);
    disk.before = [&](const testsupport::FsCallInfo& call) {
        return testsupport::FsFault{call.call == testsupport::FsCall::KeepFileBelow && call.to.startsWith(base) ? ENOSPC : 0};
    };
    NewerInOne(3, 100);
    const SyncResult result = Run(disk, Options());
    EXPECT_EQ(result.backedUp, 0);
    EXPECT_EQ(result.overwritten, 0);
    EXPECT_EQ(result.failures.size(), 3);
    EXPECT_EQ(result.result, kSyncFailed);
    const SyncReport summary = SyncSummary(Options(), result);
    EXPECT_FALSE(summary.text.contains(QStringLiteral("backed up under"))) << qPrintable(summary.text);
    EXPECT_EQ(UserFiles(two), before2);
}

// A read-only folder in folder 2: its files fail and stay as they were.
TEST_F(SyncFaultTest, ReadOnlyTargetFolder)
{
    NewerInOne(3, 100, QStringLiteral("locked"));
    NewerInOne(2, 100, QStringLiteral("open"));
    ASSERT_EQ(::chmod(plat::encodePath(right.path("locked")).constData(), 0555), 0);
    SyncResult result;
    {
        testsupport::WithoutRootFileAccess ordinary;
        result = Run(fs, Options());
    }
    ::chmod(plat::encodePath(right.path("locked")).constData(), 0755);
    EXPECT_EQ(result.overwritten, 2);
    EXPECT_EQ(result.failures.size(), 3);
    EXPECT_EQ(result.result, kSyncFailed);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(testsupport::readFile(right.path(QStringLiteral("locked/f0%1").arg(i))), "old " + QByteArray::number(i));
    ExpectRestorable(result);
}

// Another program removes a source file between the plan and its copy: that file fails, the
// run goes on with the others.
TEST_F(SyncFaultTest, FileRemovedDuringTheRun)
{
    testsupport::FaultyFileSystem disk(fs);
    const QString victim = left.path("sub/f01");
    disk.before = [&](const testsupport::FsCallInfo& call) {
        if (call.call == testsupport::FsCall::CopyFileBelow && call.path == victim)
            fs.RemoveFile(victim);
        return testsupport::FsFault{};
    };
    NewerInOne(3, 100);
    const SyncResult result = Run(disk, Options());
    EXPECT_EQ(result.overwritten, 2);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures[0].startsWith(right.path("sub/f01") + QStringLiteral(": CopyFileEx2()\n\tErrorCode: [")))
        << qPrintable(result.failures[0]);
    before1.remove(QStringLiteral("/sub/f01"));
    ExpectRestorable(result);
}

// While the run goes on, another thread keeps swapping folder 2's sub-folder for a link to a
// folder outside (an atomic exchange, so the name is never missing). Nothing outside changes.
TEST_F(SyncFaultTest, FolderSwappedForALinkDuringTheRun)
{
    testsupport::TempDir outside;
    NewerInOne(40, 4096);
    for (int i = 0; i < 40; ++i)
        testsupport::writeFile(outside.file(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'))), "outside");
    const auto outsideBefore = testsupport::treeContents(outside.path());
    const QString spare = dir.file("spare");
    ASSERT_EQ(::symlink(plat::encodePath(outside.path()).constData(), plat::encodePath(spare).constData()), 0);

    before1 = UserFiles(one);
    before2 = UserFiles(two);
    const QByteArray sub = plat::encodePath(right.path("sub")), link = plat::encodePath(spare);
    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    std::thread swapper([&] {
        while (!stop.load()) {
            if (::renameat2(AT_FDCWD, sub.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
            std::this_thread::yield();
        }
        if (swaps % 2 != 0)   // the real folder back in its place
            ::renameat2(AT_FDCWD, sub.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
    });
    SyncResult result;
    for (int round = 0; round < 20 && result.failures.isEmpty(); ++round)
        result = SyncFolders(fs, store, Options());
    stop = true;
    swapper.join();
    ASSERT_GT(swaps.load(), 0);
    ASSERT_FALSE(plat::isSymlink(right.path("sub")));
    EXPECT_EQ(testsupport::treeContents(outside.path()), outsideBefore);
    // Every file written went into the real folder; a round that met the link left its files.
    const QMap<QString, QByteArray> after2 = UserFiles(two);
    for (auto it = after2.begin(); it != after2.end(); ++it) {
        if (it.value() != "<dir>") {
            EXPECT_TRUE(it.value() == before2.value(it.key()) || it.value() == before1.value(it.key())) << qPrintable(it.key());
        }
    }
    // The rounds that found everything in place restored in reverse order give back the start.
    const auto runs = store.Runs(QDateTime::currentDateTime());
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        QStringList failures;
        EXPECT_EQ(store.Restore(run->stamp, failures), 0) << qPrintable(failures.join(u'\n'));
    }
    EXPECT_EQ(UserFiles(one), before1);
    EXPECT_EQ(UserFiles(two), before2);
}

// A process running a synchronisation is killed part way: the files it was writing are whole,
// and its run restores.
TEST_F(SyncFaultTest, KilledProcess)
{
    NewerInOne(30, 256 * 1024);
    before1 = UserFiles(one);
    before2 = UserFiles(two);
    QProcess runner;
    runner.start(QStringLiteral(SYNC_RUNNER_PATH), {one, two, base, QStringLiteral("5")});
    ASSERT_TRUE(runner.waitForStarted());
    ASSERT_TRUE(runner.waitForReadyRead(60000));
    ASSERT_EQ(runner.readLine().trimmed(), QByteArray("running"));
    const int delay = QRandomGenerator::global()->bounded(30 * 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    ::kill(static_cast<pid_t>(runner.processId()), SIGKILL);
    runner.waitForFinished();
    SCOPED_TRACE(delay);

    const auto runs = store.Runs(QDateTime::currentDateTime());
    ASSERT_EQ(runs.size(), 1u) << "killed after " << delay << " ms";
    ExpectOldOrNewAndRestorable(store, runs[0].stamp, one, two, before1, before2);

    // What the killed run left half written (here too a copy killed before it took its name,
    // held by no one) goes with the next run that writes into that folder; the copy of a run
    // still going on (held) stays, and so does a user's file that merely has such a name.
    plat::PartFile running;
    ASSERT_EQ(running.create(two + QStringLiteral("/sub")), 0);
    testsupport::PlantStalePartFile(two + QStringLiteral("/sub"));
    testsupport::writeFile(two + QStringLiteral("/sub/.zandrel-00000000deadbeef.part"), "the user's");
    const SyncResult again = Run(LocalFileSystem::Instance(), Options(kSyncOneToTwo));
    EXPECT_EQ(again.failures, QStringList());
    QStringList parts;
    for (const QString& root : {one, two})
        for (const QString& path : testsupport::treeContents(root).keys())
            if (plat::isPartFileName(path.mid(path.lastIndexOf(u'/') + 1)))
                parts << path;
    parts.sort();
    QStringList expected{QStringLiteral("/sub/") + plat::decodePath(running.name()),
                         QStringLiteral("/sub/.zandrel-00000000deadbeef.part")};
    expected.sort();
    EXPECT_EQ(parts, expected);
}

// Cancel part way: the files up to the one under way are done, the others untouched, and the
// run restores.
TEST_F(SyncFaultTest, CancelledRun)
{
    class CancelAfter : public ProgressSink {
    public:
        explicit CancelAfter(int steps) : m_left(steps) {}
        void SetRange(qint64, qint64, quint32) override {}
        qint64 SetPos(qint64) override { return 0; }
        bool SetText(const QString&) override { return true; }
        bool StepIt(const QString&, qint64) override { return m_running && --m_left < 0; }
        void PumpMessages(bool) override {}
        bool IsCancelled() const override { return m_left < 0; }
        void Restart(const QString& text) override { m_running = text == QStringLiteral("Synchroning..."); }

    private:
        int m_left;
        bool m_running = false;
    };
    NewerInOne(10, 100);
    before1 = UserFiles(one);
    before2 = UserFiles(two);
    CancelAfter sink(4);
    const SyncResult result = SyncFolders(fs, store, Options(), &sink);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.result, kSyncFailed);
    EXPECT_EQ(result.overwritten, 4);
    EXPECT_EQ(result.backedUp, 4);
    EXPECT_EQ(SyncSummary(Options(), result).kind, SyncReport::Error);
    ExpectOldOrNewAndRestorable(store, result.stamp, one, two, before1, before2);
}

// Random trees, random decisions and random faults at the copies: nothing is lost, and restore
// gives back both trees byte for byte. ZANDREL_SYNC_SEQUENCES runs more, ZANDREL_SYNC_SEED one.
// A copy or a copy kept by a second name fails one time in six before anything is written, and
// one time in six is done but told as failed (a late error): the run must still lose nothing.
void FailCopiesAtRandom(testsupport::FaultyFileSystem& disk, quint32 seed)
{
    disk.before = [random = QRandomGenerator(seed)](const testsupport::FsCallInfo& call) mutable {
        if (call.call != testsupport::FsCall::CopyFileBelow && call.call != testsupport::FsCall::KeepFileBelow)
            return testsupport::FsFault{};
        switch (random.bounded(6)) {
        case 0:
            return testsupport::FsFault{random.bounded(2) ? ENOSPC : EIO};
        case 1:
            return testsupport::FsFault{EIO, true};
        default:
            return testsupport::FsFault{};
        }
    };
}

TEST_F(SyncFaultTest, RandomFaultsLoseNothing)
{
    const int sequences = qEnvironmentVariableIsSet("ZANDREL_SYNC_SEQUENCES")
                              ? qEnvironmentVariableIntValue("ZANDREL_SYNC_SEQUENCES") : 40;
    const bool one_seed = qEnvironmentVariableIsSet("ZANDREL_SYNC_SEED");
    const quint32 first = one_seed ? qEnvironmentVariableIntValue("ZANDREL_SYNC_SEED") : 1;
    for (quint32 seed = first; seed < first + (one_seed ? 1 : sequences); ++seed) {
        SCOPED_TRACE(seed);
        testsupport::TempDir round;
        const QString one = round.file("one"), two = round.file("two");
        testsupport::TreeBuilder left(one), right(two);
        left.folder(QString());
        right.folder(QString());
        QRandomGenerator random(seed);
        const int files = 1 + random.bounded(12);
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("d%1/f%2.%3").arg(random.bounded(3)).arg(i).arg(random.bounded(2) ? "tmp" : "txt");
            const int where = random.bounded(4);   // 0 only left, 1 only right, 2-3 both
            if (where != 1)
                Put(left, name, "L" + QByteArray::number(seed) + "/" + QByteArray::number(i), random.bounded(-20, 21));
            if (where != 0)
                Put(right, name, "R" + QByteArray::number(seed) + "/" + QByteArray::number(i), random.bounded(-20, 21));
        }
        SyncOptions options;
        options.folder1 = one;
        options.folder2 = two;
        options.backup = true;
        options.direction = random.bounded(3);
        options.exclude = random.bounded(2);
        options.excludedExtensions = QStringLiteral("tmp");
        const auto before1 = UserFiles(one), before2 = UserFiles(two);
        testsupport::FaultyFileSystem disk(fs);
        FailCopiesAtRandom(disk, seed);
        SyncBackupStore faulty(disk, base);
        const SyncResult result = SyncFolders(disk, faulty, options);
        EXPECT_EQ(result.result < 0, !result.failures.isEmpty());
        ExpectOldOrNewAndRestorable(store, result.stamp, one, two, before1, before2);
        if (HasFailure())
            break;
    }
}

} // namespace
