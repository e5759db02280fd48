// The backup store: unique runs, restore into the user's folders, removal and the age of runs.
#include "sync/engine/tests/SyncFixture.h"

#include "platform/Registry.h"
#include "testsupport/files/FaultyFileSystem.h"

#include <sys/stat.h>

using namespace synctest;

namespace {

const QDateTime kNoon(QDate(2026, 3, 4), QTime(12, 0, 0));

// The removal of the tree at held fails as that of a folder another program holds: none of it goes.
void HoldFolder(testsupport::FaultyFileSystem& disk, const QString& held)
{
    disk.before = [held](const testsupport::FsCallInfo& call) {
        return testsupport::FsFault{call.outer == testsupport::FsCall::RemoveTree && call.outerPath == held ? EBUSY : 0};
    };
}

bool keyExists(const QString& stamp)
{
    return plat::Registry::keyExists(plat::RegRoot::CurrentUser,
                                     QString::fromUtf16(kSyncBackupsKey) + u'\\' + stamp);
}

class SyncBackupStoreTest : public SyncFixture {
protected:
    // A run of folder 1 and 2 that backed up relative of side with content.
    QString RunWith(const QDateTime& when, int side, const QString& relative, const QByteArray& content)
    {
        int error = 0;
        const QString stamp = store.BeginRun(when, one, two, error);
        EXPECT_EQ(error, 0);
        testsupport::writeFile(store.RunFolder(stamp) + QStringLiteral("/Dir%1/").arg(side) + relative, content);
        return stamp;
    }
};

// A second run of the same second gets a stamp of its own; discarding it (it backed up
// nothing) leaves the first run's folder, files and key alone.
TEST_F(SyncBackupStoreTest, RunsOfOneSecondKeepApart)
{
    const QString first = RunWith(kNoon, 2, QStringLiteral("a.txt"), "saved");
    int error = 0;
    const QString second = store.BeginRun(kNoon, one, two, error);
    EXPECT_EQ(first, QStringLiteral("20260304_120000"));
    EXPECT_EQ(second, QStringLiteral("20260304_120000_2"));
    store.DiscardEmptyRun(second);
    EXPECT_FALSE(plat::pathExists(store.RunFolder(second)));
    EXPECT_FALSE(keyExists(second));
    EXPECT_TRUE(keyExists(first));
    EXPECT_EQ(testsupport::readFile(store.RunFolder(first) + "/Dir2/a.txt"), QByteArray("saved"));
    // An empty run folder whose key was lost still holds its name.
    testsupport::TreeBuilder(base).folder(second);
    EXPECT_EQ(store.BeginRun(kNoon, one, two, error), QStringLiteral("20260304_120000_3"));
}

// Restore merges the saved files into the folders: the files the run did not touch, and
// files made since, stay; then the run is gone.
TEST_F(SyncBackupStoreTest, RestoreMergesFileByFile)
{
    Put(left, QStringLiteral("sub/a.txt"), "changed by the run", 0);
    Put(left, QStringLiteral("sub/b.txt"), "untouched", 0);
    Put(left, QStringLiteral("c.txt"), "made later", 0);
    Put(right, QStringLiteral("d.txt"), "changed too", 0);
    const QString stamp = RunWith(kNoon, 1, QStringLiteral("sub/a.txt"), "before the run");
    testsupport::writeFile(store.RunFolder(stamp) + "/Dir2/d.txt", "d before");
    testsupport::writeFile(store.RunFolder(stamp) + "/Dir2/gone/e.txt", "e before");

    QStringList failures;
    EXPECT_EQ(store.Restore(stamp, failures), 0);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(testsupport::treeContents(one),
              (QMap<QString, QByteArray>{{"/c.txt", "made later"}, {"/sub", "<dir>"},
                                         {"/sub/a.txt", "before the run"}, {"/sub/b.txt", "untouched"}}));
    EXPECT_EQ(testsupport::treeContents(two), (QMap<QString, QByteArray>{{"/d.txt", "d before"},
                                                                         {"/gone", "<dir>"},
                                                                         {"/gone/e.txt", "e before"}}));
    EXPECT_FALSE(plat::pathExists(store.RunFolder(stamp)));
    EXPECT_FALSE(keyExists(stamp));
}

TEST_F(SyncBackupStoreTest, RestoreRemakesAMissingFolder)
{
    const QString stamp = RunWith(kNoon, 2, QStringLiteral("x/y.txt"), "y");
    testsupport::TreeBuilder(dir.path()).folder("keep");
    ASSERT_EQ(::rmdir(plat::encodePath(two).constData()), 0);
    QStringList failures;
    EXPECT_EQ(store.Restore(stamp, failures), 0);
    EXPECT_EQ(testsupport::readFile(two + "/x/y.txt"), QByteArray("y"));
}

// A folder of the user's that became a link meanwhile is not written through: that file fails,
// the run stays for a later try, and the folder the link leads to is unchanged.
TEST_F(SyncBackupStoreTest, RestoreNeverWritesThroughALink)
{
    testsupport::TempDir outside;
    testsupport::writeFile(outside.file("a.txt"), "outside");
    left.symlink(QStringLiteral("sub"), outside.path());
    Put(left, QStringLiteral("b.txt"), "now", 0);
    const QString stamp = RunWith(kNoon, 1, QStringLiteral("sub/a.txt"), "saved");
    testsupport::writeFile(store.RunFolder(stamp) + "/Dir1/b.txt", "b saved");

    QStringList failures;
    EXPECT_NE(store.Restore(stamp, failures), 0);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(testsupport::readFile(outside.file("a.txt")), QByteArray("outside"));
    EXPECT_EQ(testsupport::readFile(left.path("b.txt")), QByteArray("b saved"));
    EXPECT_TRUE(keyExists(stamp));
    EXPECT_EQ(testsupport::readFile(store.RunFolder(stamp) + "/Dir1/sub/a.txt"), QByteArray("saved"));
}

// A run whose folder cannot be deleted keeps its key, so it stays listed.
TEST_F(SyncBackupStoreTest, RemoveKeepsTheKeyOfAFolderThatStays)
{
    const QString stamp = RunWith(kNoon, 2, QStringLiteral("a.txt"), "saved");
    const QString other = RunWith(kNoon.addDays(1), 2, QStringLiteral("a.txt"), "other");
    // The folder is held open elsewhere: its removal fails.
    testsupport::FaultyFileSystem held(fs);
    HoldFolder(held, store.RunFolder(stamp));
    SyncBackupStore heldStore(held, base);
    EXPECT_EQ(heldStore.Remove(stamp), EBUSY);
    EXPECT_EQ(heldStore.Remove(other), 0);
    EXPECT_TRUE(keyExists(stamp));
    EXPECT_FALSE(keyExists(other));
    const auto runs = store.Runs(kNoon);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].stamp, stamp);
    EXPECT_EQ(runs[0].files, 1);
}

// Runs are listed oldest first with their folders; "old" is more than seven days.
TEST_F(SyncBackupStoreTest, RunsAndTheirAge)
{
    const QDateTime now = kNoon;
    const QString exactlyWeek = RunWith(now.addDays(-7), 1, QStringLiteral("a"), "1");
    const QString weekAndSecond = RunWith(now.addDays(-7).addSecs(-1), 1, QStringLiteral("a"), "1");
    const QString recent = RunWith(now.addSecs(-60), 2, QStringLiteral("b/c"), "1");
    ASSERT_EQ(plat::Registry::createKey(plat::RegRoot::CurrentUser,
                                        QString::fromUtf16(kSyncBackupsKey) + QStringLiteral("\\not a stamp")),
              plat::RegOk);
    const auto runs = store.Runs(now);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].stamp, weekAndSecond);
    EXPECT_TRUE(runs[0].old);
    EXPECT_EQ(runs[1].stamp, exactlyWeek);
    EXPECT_FALSE(runs[1].old);
    EXPECT_EQ(runs[2].stamp, recent);
    EXPECT_FALSE(runs[2].old);
    EXPECT_EQ(runs[2].folder, base + u'/' + recent);
    EXPECT_EQ(runs[2].dir1, one);
    EXPECT_EQ(runs[2].dir2, two);
    EXPECT_EQ(runs[2].files, 1);
    EXPECT_EQ(runs[3].stamp, QStringLiteral("not a stamp"));
    EXPECT_FALSE(runs[3].old);
}

// Removing old runs takes exactly those more than a week old, and keeps one whose folder
// cannot be deleted, with its key.
TEST_F(SyncBackupStoreTest, RemovesExactlyTheOldRuns)
{
    const QString stuck = RunWith(kNoon.addDays(-30), 1, QStringLiteral("a"), "1");
    const QString old1 = RunWith(kNoon.addDays(-9), 1, QStringLiteral("a"), "1");
    const QString old2 = RunWith(kNoon.addDays(-8), 2, QStringLiteral("a"), "1");
    const QString recent1 = RunWith(kNoon.addDays(-7), 1, QStringLiteral("a"), "1");
    const QString recent2 = RunWith(kNoon.addDays(-1), 2, QStringLiteral("a"), "1");
    testsupport::FaultyFileSystem held(fs);
    HoldFolder(held, store.RunFolder(stuck));
    SyncBackupStore heldStore(held, base);
    EXPECT_EQ(heldStore.RemoveOldRuns(kNoon), QStringList{stuck});
    QStringList left;
    for (const SyncBackupRun& run : store.Runs(kNoon))
        left.append(run.stamp);
    EXPECT_EQ(left, (QStringList{stuck, recent1, recent2}));
    EXPECT_FALSE(plat::pathExists(store.RunFolder(old1)));
    EXPECT_FALSE(plat::pathExists(store.RunFolder(old2)));
    EXPECT_TRUE(plat::pathExists(store.RunFolder(recent1)));
}

// A key name that would lead out of the base is never taken for a folder.
TEST_F(SyncBackupStoreTest, KeyNamesNeverLeaveTheBase)
{
    testsupport::writeFile(dir.file("precious"), "keep");
    ASSERT_EQ(plat::Registry::createKey(plat::RegRoot::CurrentUser,
                                        QString::fromUtf16(kSyncBackupsKey) + QStringLiteral("\\..")),
              plat::RegOk);
    EXPECT_EQ(store.Remove(QStringLiteral("..")), EINVAL);
    QStringList failures;
    EXPECT_EQ(store.Restore(QStringLiteral(".."), failures), EINVAL);
    EXPECT_EQ(testsupport::readFile(dir.file("precious")), QByteArray("keep"));
}

TEST(SyncBackupTextTest, Texts)
{
    EXPECT_EQ(SyncDateTimeStamp(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))), QStringLiteral("20260102_030405"));
    EXPECT_EQ(SyncRestoreDoneText(QStringLiteral("/a"), QString()),
              QStringLiteral("Restoring the previous backup to\n\n/a\n\nwas done."));
    EXPECT_EQ(SyncRestoreDoneText(QStringLiteral("/a"), QStringLiteral("/b")),
              QStringLiteral("Restoring the previous backup to\n\n/a\n/b\n\nwas done."));
    EXPECT_EQ(SyncOldBackupsQuestion(1), QStringLiteral("There is one backup older than a week.\n\nDo you want to remove it?"));
    EXPECT_EQ(SyncOldBackupsQuestion(3),
              QStringLiteral("There are 3 backups older than a week.\n\nDo you want to remove them?"));
    EXPECT_TRUE(SyncRemoveFailedText(QStringLiteral("/b/x")).startsWith(
        QStringLiteral("An attempt to remove /b/x folder failed.\nA possible reason")));
}

} // namespace
