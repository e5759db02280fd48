// The compared-file record on files, folders, missing paths, huge sizes and odd time stamps.
#include "tabrith/engine/CompareFileInfo.h"

#include "platform/FileInfo.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <limits>

// Checks how the record is cleared, filled from a path and given its time. The tests that touch
// the disk build files in a temporary folder, call Update and compare the fields with known
// values; the last one also calls TimeFromFileTime directly, for times a file system may not
// store. A size of -1 stands for no size and a time of 0 for no usable time, so a file stamped
// exactly 1970 reads the same as one without a time.
TEST(CompareFileInfo, StartsClearedAndClearKeepsTheOtherFields)
{
    CompareFileInfo info;
    EXPECT_EQ(info.size, -1);
    EXPECT_EQ(info.modifiedTime, 0);
    EXPECT_EQ(info.attributes, 0u);
    EXPECT_EQ(info.codePage, 0);

    // Each field gets a value other than its cleared one, so a field that Clear resets can be told
    // from one it leaves alone.
    info.size = 5;
    info.modifiedTime = 6;
    info.spareTime = 7;
    info.text = "x";
    info.flags = 1;
    info.mark = 2;
    info.attributes = 3;
    info.codePage = 1252;
    info.unicodeKind = 3;
    info.Clear();
    EXPECT_EQ(info.size, -1);
    EXPECT_EQ(info.modifiedTime, 0);
    EXPECT_EQ(info.spareTime, 0);
    EXPECT_TRUE(info.text.isEmpty());
    EXPECT_EQ(info.flags, 0);
    EXPECT_EQ(info.mark, 2);
    EXPECT_EQ(info.attributes, 3u);
    EXPECT_EQ(info.codePage, 1252);
    EXPECT_EQ(info.unicodeKind, 3);
}

TEST(CompareFileInfo, UpdateFromFilesFoldersAndMissingPaths)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file("f.txt", "hello").mtime("f.txt", 1700000000).folder("sub").mtime("sub", 1600000000);

    CompareFileInfo info;
    info.Update(tree.path("f.txt"));
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.modifiedTime, 1700000000);
    EXPECT_EQ(info.attributes & plat::kAttrDirectory, 0u);

    info.Update(tree.path("sub"));
    EXPECT_EQ(info.size, -1) << "a folder has no size";
    EXPECT_NE(info.attributes & plat::kAttrDirectory, 0u);
    EXPECT_EQ(info.modifiedTime, 1600000000);

    // The record is filled from a real file first, so that size 5 and its time would show if
    // Update left them behind for the missing path. Clear keeps attributes, so their 0 here has to
    // come from Update itself.
    info.Update(tree.path("f.txt"));
    info.Update(dir.file("missing"));
    EXPECT_EQ(info.size, -1);
    EXPECT_EQ(info.modifiedTime, 0);
    EXPECT_EQ(info.attributes, 0u);
}

TEST(CompareFileInfo, SizesBeyond32Bits)
{
    testsupport::TempDir dir;
    const QString path = dir.file("big.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 5000000000 is above 2^32 (4294967296); cut to 32 bits it would read back as 705032704.
    ASSERT_TRUE(f.resize(5000000000LL));   // sparse
    f.close();
    CompareFileInfo info;
    info.Update(path);
    EXPECT_EQ(info.size, 5000000000LL);
}

TEST(CompareFileInfo, UnusualTimeStampsNeverFail)
{
    // What the file system stores of far stamps (ext4 keeps 1901 to 2446) is read back whole.
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    for (qint64 stamp : {99999999999LL, -1LL, -2208988801LL, 0LL}) {
        tree.file("t.txt", "x").mtime("t.txt", stamp);
        plat::FileStat st;
        // The expected time comes from what was stored, not from the stamp, because a file system
        // may clamp a stamp outside its range.
        ASSERT_TRUE(plat::statPath(tree.path("t.txt"), st));
        std::int64_t stored = 0, ns = 0;
        plat::fromFileTime(st.modified, stored, ns);
        CompareFileInfo info;
        info.Update(tree.path("t.txt"));
        // -2208988800 is the earliest time kept; one second earlier gives 0.
        EXPECT_EQ(info.modifiedTime, stored < -2208988800LL ? 0 : stored) << stamp;
        EXPECT_EQ(info.size, 1) << stamp;
    }

    // Every file time converts, also those no file system here can hold.
    struct Case {
        // Counts 100 ns ticks from 1601, hence the division by 10000000 in the last row.
        std::int64_t fileTime;
        std::int64_t expected;
        const char* why;
    };
    // The rows sit on both sides of the 1900 limit and at both ends of the 64-bit range.
    // Subtracting the 1970 offset from the smallest value would overflow.
    const Case cases[] = {
        {plat::toFileTime(99999999999LL), 99999999999LL, "year 5138"},
        {plat::toFileTime(-1), -1, "just before 1970"},
        {plat::toFileTime(-2208988800LL), -2208988800LL, "1900-01-01"},
        {plat::toFileTime(-2208988801LL), 0, "before 1900"},
        {0, 0, "1601"},
        {std::numeric_limits<std::int64_t>::min(), 0, "the smallest file time"},
        {std::numeric_limits<std::int64_t>::max(), (std::numeric_limits<std::int64_t>::max() - plat::kUnixEpochAsFileTime) / 10000000, "the largest file time"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareFileInfo::TimeFromFileTime(c.fileTime), c.expected) << c.why;
}
