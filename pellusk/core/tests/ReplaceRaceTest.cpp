// Replace all against other programs: one that swaps files and folders of the tree for links
// to a folder outside it while the replace runs, and a kill -9 at the moments between a batch's
// sync and its renames. The outside folder never changes; every file is whole, old or new.
//
// ZANDREL_PELLUSK_RACE_RUNS=<n> runs n races (4 by default), ZANDREL_PELLUSK_RACE_SEED=<n> the
// race of that seed alone; ZANDREL_PELLUSK_KILL_ROUNDS=<n> kills n replaces (6 by default).
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/walk/SearchJob.h"

#include "FaultyReplaceDisk.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/files/TreeSnapshot.h"

#include <QtCore/QDirIterator>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace pellusk;

int CountFromEnvironment(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

QByteArray OldContent(int i)
{
    return "line of file " + QByteArray::number(i) + " with key in it\nand key once more\n";
}

QByteArray NewContent(int i)
{
    QByteArray text = OldContent(i);
    return text.replace("key", "lock");
}

// A tree of folders two levels deep, a few files in each, every file holding "key".
struct RaceTree {
    QStringList folders;   // relative, parents before their sub-folders
    QStringList files;     // relative
};

RaceTree MakeTree(testsupport::TreeBuilder& tree, int topFolders, int subFolders, int filesPerFolder)
{
    RaceTree made;
    int n = 0;
    const auto fill = [&](const QString& folder) {
        for (int f = 0; f < filesPerFolder; ++f) {
            const QString file = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("f%1.txt").arg(f);
            tree.file(file, OldContent(n++));
            made.files.append(file);
        }
    };
    fill(QString());
    for (int t = 0; t < topFolders; ++t) {
        const QString top = QStringLiteral("d%1").arg(t);
        made.folders.append(top);
        fill(top);
        for (int s = 0; s < subFolders; ++s) {
            const QString sub = top + QStringLiteral("/s%1").arg(s);
            made.folders.append(sub);
            fill(sub);
        }
    }
    return made;
}

// Every folder's modification time below root (the snapshot leaves folders' times out).
QMap<QString, std::int64_t> FolderTimes(const QString& root)
{
    QMap<QString, std::int64_t> times;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList folders{root};
    while (it.hasNext())
        folders.append(it.next());
    for (const QString& folder : folders) {
        struct stat st {};
        if (::lstat(plat::encodePath(folder).constData(), &st) == 0)
            times.insert(folder, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
    }
    return times;
}

SearchParams ReplaceParams(const QString& root, bool backups)
{
    SearchParams params;
    params.strFolderList = root;
    params.strSearchRoot = root;
    params.arrFileSpecs = QStringList{QStringLiteral("*")};
    params.strSearchKey = QStringLiteral("key");
    params.nSearchFlags = kSearchMatchCase;
    params.bReplace = true;
    params.bBackupBeforeReplace = backups;
    params.strReplaceText = QStringLiteral("lock");
    return params;
}

SearchSummary RunReplace(const SearchParams& params, ReplaceDisk* disk = nullptr)
{
    SearchResults results;
    const quint64 generation = results.Begin();
    std::atomic<bool> interrupt{false};
    SearchWalk walk(params, results, generation, interrupt, 2, disk);   // the dialog's two workers
    return walk.DoSearchJob();
}

// Each file of the tree (wherever a swap left it) holds its old or its new content; returns how
// many hold the new one.
int ExpectEachOldOrNew(const QString& root, const RaceTree& made)
{
    int renewed = 0;
    for (int i = 0; i < made.files.size(); ++i) {
        const QByteArray now = testsupport::readFile(root + u'/' + made.files[i], "<missing>");
        EXPECT_TRUE(now == OldContent(i) || now == NewContent(i)) << made.files[i].toStdString() << ": " << now.toStdString();
        renewed += now == NewContent(i);
    }
    return renewed;
}

// One race: the replace runs while another thread swaps random files and folders of the tree
// (and of its backup folder) for links to the outside folder, and puts some back.
void RunRace(quint32 seed)
{
    SCOPED_TRACE(testing::Message() << "seed " << seed << " (ZANDREL_PELLUSK_RACE_SEED=" << seed << " runs it alone)");
    QRandomGenerator random(seed);
    testsupport::TempDir dir, outsideDir;
    testsupport::TreeBuilder tree(dir.path());
    const RaceTree made = MakeTree(tree, 3, 2, 4);
    // The outside folder has the tree's names, each file holding the text searched for: a
    // replace that went through a link would find something to change there.
    testsupport::TreeBuilder outsideTree(outsideDir.path());
    MakeTree(outsideTree, 3, 2, 4);
    const QString outside = outsideDir.path();
    const TreeSnapshot outsideBefore = TakeSnapshot(outside);
    const QMap<QString, std::int64_t> outsideTimes = FolderTimes(outside);

    QStringList candidates = made.folders + made.files;
    const QString backups = QStringLiteral("_$pelluskbackup");
    for (const QString& folder : made.folders)
        candidates.append(backups + u'/' + folder);
    const bool withBackups = random.bounded(2) == 0;

    std::atomic<bool> stop{false};
    const quint32 swapperSeed = random.generate();
    std::thread swapper([&] {
        QRandomGenerator own(swapperSeed);
        QStringList swapped;   // in the order made: put back in reverse
        // Only what lies below no swapped folder is swapped: a path through a link would make
        // this thread itself change the outside folder.
        const auto belowSwapped = [&](const QString& relative) {
            return std::any_of(swapped.begin(), swapped.end(), [&](const QString& folder) {
                return relative == folder || relative.startsWith(folder + u'/');
            });
        };
        while (!stop.load()) {
            const QString relative = candidates[int(own.bounded(candidates.size()))];
            const QByteArray path = plat::encodePath(dir.file(relative));
            const QByteArray aside = path + ".aside";
            if (!belowSwapped(relative) && ::rename(path.constData(), aside.constData()) == 0) {
                // The link leads to the outside folder, or to the place of the same name there.
                const QString target = own.bounded(2) ? outside : outside + u'/' + relative.section(u'/', -1);
                if (::symlink(plat::encodePath(target).constData(), path.constData()) == 0)
                    swapped.append(relative);
                else
                    ::rename(aside.constData(), path.constData());
            }
            if (!swapped.isEmpty() && own.bounded(3) == 0) {
                const QString back = swapped.takeLast();
                const QByteArray backPath = plat::encodePath(dir.file(back));
                ::unlink(backPath.constData());
                ::rename((backPath + ".aside").constData(), backPath.constData());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(own.bounded(400)));
        }
        while (!swapped.isEmpty()) {
            const QByteArray backPath = plat::encodePath(dir.file(swapped.takeLast()));
            ::unlink(backPath.constData());
            ::rename((backPath + ".aside").constData(), backPath.constData());
        }
    });
    // The swaps begin at a random moment of the run, or before it.
    std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(2000)));
    const SearchSummary summary = RunReplace(ReplaceParams(dir.path(), withBackups));
    stop = true;
    swapper.join();

    EXPECT_EQ(SnapshotDifferences(outsideBefore, TakeSnapshot(outside)), QStringList());
    EXPECT_EQ(FolderTimes(outside), outsideTimes) << "something was made or removed outside";
    const int renewed = ExpectEachOldOrNew(dir.path(), made);
    // A row for each file replaced; a swap put back over a file just replaced (its old name's
    // file renamed back over the new one) leaves it old, which is the swapper's doing.
    EXPECT_LE(renewed, summary.files);
    if (withBackups) {
        // A file replaced while a swap had it (or a folder above it) aside has its backup under
        // that name: the backups are looked for by what they hold.
        QSet<QByteArray> backedUp;
        QDirIterator it(dir.file(backups), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            backedUp.insert(testsupport::readFile(it.next()));
        for (int i = 0; i < made.files.size(); ++i) {
            if (testsupport::readFile(dir.file(made.files[i])) == NewContent(i)) {
                EXPECT_TRUE(backedUp.contains(OldContent(i))) << "no backup of " << made.files[i].toStdString();
            }
        }
    }
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        EXPECT_FALSE(plat::isPartFileName(it.next().section(u'/', -1))) << "left: " << it.filePath().toStdString();
}

TEST(ReplaceRaceTest, LinksSwappedInWhileAReplaceRunsNeverLeadItOutside)
{
    bool ok = false;
    const int single = qEnvironmentVariableIntValue("ZANDREL_PELLUSK_RACE_SEED", &ok);
    if (ok) {
        RunRace(quint32(single));
        return;
    }
    const int runs = CountFromEnvironment("ZANDREL_PELLUSK_RACE_RUNS", 4);
    const quint32 first = QRandomGenerator::global()->generate();
    std::printf("race seeds %u to %u\n", first, first + quint32(runs) - 1);
    for (int run = 0; run < runs && !testing::Test::HasFailure(); ++run)
        RunRace(first + quint32(run));
}

// A disk that stops the process for good after the chosen call of a kind (the parent kills it
// there), telling the parent through a pipe first.
class StoppingDisk : public matchtest::FaultyReplaceDisk {
public:
    StoppingDisk(const char* call, int nth, int tell)
    {
        // Calls come from the walk and the workers: counted as one.
        after = [call, nth, tell, seen = std::make_shared<std::atomic<int>>(0)](const Call& made, int) {
            if (QLatin1String(made.name) != QLatin1String(call) || ++*seen != nth)
                return;
            const char byte = 'x';
            if (::write(tell, &byte, 1) == 1)
                for (;;)
                    ::pause();
        };
    }
};

// Waits up to a minute for a byte on fd: false when none came (the child ended first).
bool WaitForByte(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&ready, 1, 60000) == 1 && ::read(fd, &byte, 1) == 1;
}

// kill -9 of a replace between a batch's sync and its renames, or among its renames: each file
// is whole (old or new, its backup the old whenever it is new), and the next replace takes away
// what the killed one left and finishes the work.
TEST(ReplaceCrashTest, AReplaceKilledBetweenTheSyncAndTheRenamesLeavesEachFileOldOrNew)
{
    const int rounds = CountFromEnvironment("ZANDREL_PELLUSK_KILL_ROUNDS", 6);
    const quint32 seed = QRandomGenerator::global()->generate();
    std::printf("kill seed %u\n", seed);
    QRandomGenerator random(seed);
    for (int round = 0; round < rounds && !testing::Test::HasFailure(); ++round) {
        // Half the rounds stop right after a sync (the parts on the disk, no rename made), the
        // others after a rename of a batch (some files new, the rest of the batch old).
        const bool afterSync = round % 2 == 0;
        const int nth = 1 + int(random.bounded(afterSync ? 3 : 20));
        const bool backups = random.bounded(2) == 0;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", round " << round << ": killed after "
                                        << (afterSync ? "sync " : "rename ") << nth << (backups ? ", with backups" : ""));
        testsupport::TempDir dir;
        testsupport::TreeBuilder tree(dir.path());
        const RaceTree made = MakeTree(tree, 3, 2, 4);

        int tell[2];
        ASSERT_EQ(::pipe(tell), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(tell[0]);
            StoppingDisk disk(afterSync ? "SyncFileSystem" : "Rename", nth, tell[1]);
            RunReplace(ReplaceParams(dir.path(), backups), &disk);
            ::_exit(0);   // it ended before the chosen call: nothing to kill
        }
        ::close(tell[1]);
        const bool stopped = WaitForByte(tell[0]);
        ::close(tell[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(!stopped || WIFSIGNALED(status));

        const int renewed = ExpectEachOldOrNew(dir.path(), made);
        if (stopped && afterSync) {
            EXPECT_LT(renewed, made.files.size()) << "a batch synced and killed before its renames";
        }
        if (backups) {
            for (int i = 0; i < made.files.size(); ++i) {
                if (testsupport::readFile(dir.file(made.files[i])) == NewContent(i)) {
                    EXPECT_EQ(testsupport::readFile(dir.file("_$pelluskbackup/" + made.files[i]), "<missing>"), OldContent(i));
                }
            }
        }

        // The next replace finishes the work and takes away the part files the killed one held
        // (those marked as the suite's: a part file the other worker had made but not marked yet
        // when the kill came is no longer told from a user's file, and stays).
        RunReplace(ReplaceParams(dir.path(), false));
        for (int i = 0; i < made.files.size(); ++i)
            EXPECT_EQ(testsupport::readFile(dir.file(made.files[i])), NewContent(i)) << made.files[i].toStdString();
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            EXPECT_FALSE(plat::isOwnPartFile(path) && !path.contains(u"_$pelluskbackup")) << "left: " << path.toStdString();
        }
    }
}

} // namespace
