// Another program swaps files and folders of both synchronised trees for links to an outside
// folder at random moments while a run goes on: the outside folder stays byte- and
// time-identical, whatever the direction and with backups on or off. Seeds: RaceSeeds
// (testsupport/LinkSwapper.h).
#include "sync/engine/tests/SyncFixture.h"

#include "testsupport/LinkSwapper.h"
#include "testsupport/files/TreeSnapshot.h"

#include <QtCore/QRandomGenerator>

#include <cstdio>

using namespace synctest;

namespace {

// Gives one side 4 to 23 files below d0 to d2 and e0 to e1. The number i is in the name on both
// sides, so file 5 may land at d0/e1/f5.txt on both, or at different paths and exist on one side
// only.
void randomTree(testsupport::TreeBuilder& side, QRandomGenerator& random, const char* tag)
{
    const int files = 4 + random.bounded(20);
    for (int i = 0; i < files; ++i) {
        const QString name = QStringLiteral("d%1/e%2/f%3.txt").arg(random.bounded(3)).arg(random.bounded(2)).arg(i);
        side.file(name, QByteArray(tag) + QByteArray::number(i) + QByteArray(int(random.bounded(4000)), 'x'));
        // The offsets run from -100 to 99 seconds around one base, so for a path on both sides
        // either file can be the newer one.
        plat::setFileTimes(side.path(name), plat::toFileTime(kBaseSeconds + random.bounded(-100, 100)));
    }
}

TEST(SyncRaceTest, LinksSwappedInWhileTheRunGoesOnLeadNowhere)
{
    for (const quint32 seed : testsupport::RaceSeeds(3)) {
        std::printf("sync race seed %u\n", seed);
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        testsupport::TempRegistry registry;
        testsupport::TempDir dir;
        const QString one = dir.file("one"), two = dir.file("two"), outside = dir.file("outside");
        testsupport::TreeBuilder left(one), right(two), out(outside);
        QRandomGenerator random(seed);
        randomTree(left, random, "L");
        randomTree(right, random, "R");
        // The names are ones the trees use as well: with d0 swapped for a link to the outside
        // folder, d0/e0/f2.txt leads to e0/f2.txt there, and with d0/e0 swapped, d0/e0/f1.txt
        // leads to f1.txt.
        out.file("file", "outside file").file("f1.txt", "outside f1").file("e0/f2.txt", "outside f2");
        const TreeSnapshot before = TakeSnapshot(outside);

        SyncOptions options;
        options.folder1 = one;
        options.folder2 = two;
        // The options come from the generator that made the trees, so a seed fixes both.
        options.backup = random.bounded(2) == 0;
        options.direction = random.bounded(3);
        options.oneSide = random.bounded(2) == 0;
        FileSystem& fs = LocalFileSystem::Instance();
        SyncBackupStore store(fs, dir.file("backups"));
        testsupport::LinkSwapper swap1(one, outside, dir.file("spare1"), seed);
        testsupport::LinkSwapper swap2(two, outside, dir.file("spare2"), seed + 7919);
        swap1.start();
        swap2.start();
        // The results are ignored, since a run may fail when its files are swapped away; only the
        // outside folder is judged.
        for (int round = 0; round < 3; ++round)
            SyncFolders(fs, store, options);
        swap1.stop();
        swap2.stop();
        EXPECT_EQ(SnapshotDifferences(before, TakeSnapshot(outside)), QStringList());
        if (HasFailure())
            break;
    }
}

} // namespace
