#pragma once
// The race test of a program's save, the same for every program that saves a file it loaded:
// another program swaps the files and folders around the saved file for links to an outside
// folder at random moments (LinkSwapper.h) while the file is edited and saved again and again,
// every question the save asks answered no. Afterwards the outside folder is byte- and
// time-identical (its entries by TreeSnapshot, and the times of its folders, which a file made
// and removed again there would move), and the saved file is a file (no link of the other
// program's renamed into its place).
// Seeds: RaceSeeds (LinkSwapper.h), printed.
//
// A test program that uses it links testsupport_files (TreeSnapshot).
#include "platform/FileInfo.h"
#include "testsupport/LinkSwapper.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/files/TreeSnapshot.h"

#include <QtCore/QDirIterator>
#include <QtCore/QMap>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace testsupport {

/// The program under test, holding one loaded file.
class SaveRaceWriter {
public:
    virtual ~SaveRaceWriter() = default;
    /// Loads the file at path; false when it cannot be loaded.
    virtual bool Load(const QString& path) = 0;
    /// Edits what is loaded (random shows what) and saves it under its path, answering no to
    /// every question; true when it was saved.
    virtual bool EditAndSave(QRandomGenerator& random) = 0;
};

/// The modification times of outside and of every folder below it.
inline QMap<QString, std::int64_t> SaveRaceFolderTimes(const QString& outside)
{
    QMap<QString, std::int64_t> times;
    QStringList folders{outside};
    QDirIterator it(outside, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    for (const QString& folder : folders) {
        plat::FileStamp stamp;
        quint32 type = 0;
        plat::itemStamp(folder, stamp, type);
        times.insert(folder, stamp.modifiedNs);
    }
    return times;
}

/// Runs the race for each seed: a tree "tree/a/b/s.bin" with files beside it and an outside
/// folder holding files of the same names, the file loaded by a new writer from make, then
/// rounds saves while the links are swapped in and out.
inline void RunSaveRace(const char* program, const std::function<std::unique_ptr<SaveRaceWriter>()>& make,
                        int defaultSeeds, int rounds)
{
    for (const quint32 seed : RaceSeeds(defaultSeeds)) {
        std::printf("%s save race seed %u\n", program, seed);
        SCOPED_TRACE(testing::Message() << program << " save race seed " << seed);
        TempDir dir;
        const QString root = dir.file("tree"), outside = dir.file("outside");
        TreeBuilder tree(root), out(outside);
        QRandomGenerator random(seed);
        tree.file("a/b/s.bin", "first line\nsecond line\n").file("a/b/beside.txt", "beside\n").file("a/next.txt", "next\n");
        // Whichever entry is swapped for a link, the name the save looks for leads to a file.
        out.file("s.bin", "outside s\n").file("b/s.bin", "outside b/s\n").file("a/b/s.bin", "outside a/b/s\n");
        out.file("file", "outside file");
        const TreeSnapshot before = TakeSnapshot(outside);
        const QMap<QString, std::int64_t> folderTimes = SaveRaceFolderTimes(outside);

        std::unique_ptr<SaveRaceWriter> writer = make();
        ASSERT_TRUE(writer->Load(tree.path("a/b/s.bin")));
        LinkSwapper swapper(root, outside, dir.file("spare"), seed);
        swapper.start();
        int saved = 0;
        for (int round = 0; round < rounds; ++round)
            saved += writer->EditAndSave(random) ? 1 : 0;
        swapper.stop();
        writer.reset();
        std::printf("%s save race seed %u: %d of %d saves done, %d links swapped in\n", program, seed, saved, rounds,
                    swapper.swaps());

        EXPECT_EQ(SnapshotDifferences(before, TakeSnapshot(outside)), QStringList());
        EXPECT_EQ(SaveRaceFolderTimes(outside), folderTimes) << "nothing was made in the outside folder";
        EXPECT_FALSE(plat::isSymlink(tree.path("a/b/s.bin"))) << "the saved file is no link";
        if (::testing::Test::HasFailure())
            break;
    }
}

} // namespace testsupport
