/*
 * Checks how file metadata is turned into Windows-style values: times as FileTime, a signed count
 * of 100 ns ticks since 1601, and attributes as flag bits. The first tests are pure arithmetic
 * between ticks, Unix seconds, QDateTime and timespec, including ranges where the answer has to
 * saturate. The rest build small trees in a temporary folder and look at them through
 * fileAttributes, statPath, setFileTimes and setReadOnly. They use toFileTime for their expected
 * times, so they build on the conversions tested first.
 */
#include "platform/FileInfo.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <limits>

#include <sys/stat.h>

namespace {

using namespace Qt::StringLiterals;
using plat::FileTime;

// 1970 lies 11644473600 s after 1601, which makes 116444736000000000 ticks. Expected values are
// written as an offset from it.
constexpr FileTime kEpoch = plat::kUnixEpochAsFileTime;

TEST(FileInfo, FileTimeConversions)
{
    struct Case {
        std::int64_t seconds;
        std::int64_t nanoseconds;
        FileTime fileTime;
        const char* why;
    };
    // A second is 10000000 ticks, so 1 s and 100 ns give 10000000 + 1. Nanoseconds count forward
    // even before 1970: half a second before the epoch is -1 s plus 500000000 ns, or -10000000 +
    // 5000000 = -5000000 ticks.
    const Case cases[] = {
        {0, 0, kEpoch, "the Unix epoch"},
        {1, 100, kEpoch + 10000001, "one tick is 100 ns"},
        {1600000000, 123456700, kEpoch + 16000000001234567, "a recent time keeps its ticks"},
        {-1, 500000000, kEpoch - 5000000, "before 1970 the remainder stays positive"},
        {-11644473600, 0, 0, "1601-01-01 is file time 0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::toFileTime(c.seconds, c.nanoseconds), c.fileTime) << c.why;
        std::int64_t seconds = 0;
        std::int64_t nanoseconds = 0;
        // The way back must be exact, which is why the nanoseconds in the table are multiples of
        // 100.
        plat::fromFileTime(c.fileTime, seconds, nanoseconds);
        EXPECT_EQ(seconds, c.seconds) << c.why;
        EXPECT_EQ(nanoseconds, c.nanoseconds) << c.why;
    }
    // Kept out of the table because it cannot round trip: the 99 ns are lost.
    EXPECT_EQ(plat::toFileTime(0, 99), kEpoch) << "below one tick is cut off";

    const QDateTime when(QDate(2021, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    const FileTime ft = plat::dateTimeToFileTime(when);
    // One millisecond is 10000 ticks.
    EXPECT_EQ(ft, kEpoch + when.toMSecsSinceEpoch() * 10000);
    EXPECT_EQ(plat::fileTimeToDateTime(ft), when);
    // QDateTime compares instants whatever their time zone, so the equality above would not notice
    // a local time.
    EXPECT_EQ(plat::fileTimeToDateTime(ft).timeSpec(), Qt::UTC);
    // One tick before the epoch is -0.0001 ms. Plain integer division would cut that to 0 and move
    // the time forward to 1970.
    EXPECT_EQ(plat::fileTimeToDateTime(kEpoch - 1), QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC))
        << "rounds down before 1970";
}

TEST(FileInfo, NanosecondsSince1970BecomeAKernelTimeWithANonNegativeNanosecondPart)
{
    struct Case {
        std::int64_t nanoseconds;
        std::int64_t seconds;
        long nanosecondPart;
    };
    // The kernel takes a nanosecond part from 0 to 999999999, so division has to round down. For
    // -1500000000 ns that gives -2 s and 500000000 ns, where C++ division would give -1 s and
    // -500000000 ns.
    const Case cases[] = {
        {0, 0, 0},
        {1'600'000'000'123'456'789, 1'600'000'000, 123'456'789},
        {-1, -1, 999'999'999},
        {-1'000'000'000, -1, 0},
        {-1'500'000'000, -2, 500'000'000},
    };
    for (const Case& c : cases) {
        const struct timespec time = plat::timespecOfUnixNanoseconds(c.nanoseconds);
        EXPECT_EQ(time.tv_sec, c.seconds) << c.nanoseconds;
        EXPECT_EQ(time.tv_nsec, c.nanosecondPart) << c.nanoseconds;
    }
}

TEST(FileInfo, FileTimesOutOfRangeSaturateInsteadOfOverflowing)
{
    constexpr FileTime kMax = std::numeric_limits<FileTime>::max();
    constexpr FileTime kMin = std::numeric_limits<FileTime>::min();
    // 2^60 s is about 1.15 * 10^25 ticks, far beyond the 9.2 * 10^18 that 64 bits hold. Wrapping
    // round could turn a far future into a past date.
    EXPECT_EQ(plat::toFileTime(std::int64_t(1) << 60, 0), kMax) << "a far future stamp";
    EXPECT_EQ(plat::toFileTime(-(std::int64_t(1) << 60), 0), kMin) << "a far past stamp";
    std::int64_t seconds = 0, nanoseconds = 0;
    // Subtracting the epoch from kMin directly would overflow 64 bits, so the split into seconds
    // has to come first.
    plat::fromFileTime(kMin, seconds, nanoseconds);
    EXPECT_LT(seconds, 0) << "the smallest file time stays in the past";
    EXPECT_GE(nanoseconds, 0);

    // The same for dates: the extremes keep their side of 1970 and their order.
    const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    EXPECT_LT(plat::fileTimeToDateTime(kMin), epoch) << "the smallest file time as a date";
    EXPECT_GT(plat::fileTimeToDateTime(kMax), epoch) << "the largest file time as a date";
    // Qt can hold these dates, but file times end about 910692730085 s after 1970, near the year
    // 30828, so both have to saturate.
    const QDate farFuture(200000, 1, 1), farPast(-200000, 1, 1);
    EXPECT_EQ(plat::dateTimeToFileTime(QDateTime(farFuture, QTime(0, 0), Qt::UTC)), kMax) << "a date past the last file time";
    EXPECT_EQ(plat::dateTimeToFileTime(QDateTime(farPast, QTime(0, 0), Qt::UTC)), kMin) << "a date before the first file time";
}

// Stamps of any value reach the conversions (a file can carry a modification time of -10^12 s):
// each direction gives the exact answer where there is one and saturates where there is none,
// without overflowing on the way.
TEST(FileInfo, FileTimesAtTheEdgesConvertExactlyOrSaturate)
{
    constexpr FileTime kMax = std::numeric_limits<FileTime>::max();
    constexpr FileTime kMin = std::numeric_limits<FileTime>::min();
    constexpr std::int64_t kBig = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kSmall = std::numeric_limits<std::int64_t>::min();

    // Seconds are rounded down here too. kMin is -922337203685.4775808 s from 1601, so it splits
    // into -922337203686 s and 522419200 ns; taking off the 11644473600 s up to 1970 gives
    // -933981677286.
    const struct {
        const char* why;
        FileTime fileTime;
        std::int64_t seconds, nanoseconds;
    } split[] = {
        {"the smallest file time", kMin, -933981677286, 522419200},
        {"one tick above it", kMin + 1, -933981677286, 522419300},
        {"the largest file time", kMax, 910692730085, 477580700},
        {"one tick before 1601", -1, -11644473601, 999999900},
    };
    for (const auto& c : split) {
        std::int64_t seconds = 0, nanoseconds = 0;
        plat::fromFileTime(c.fileTime, seconds, nanoseconds);
        EXPECT_EQ(seconds, c.seconds) << c.why;
        EXPECT_EQ(nanoseconds, c.nanoseconds) << c.why;
        // For kMin the whole seconds alone make -9223372036860000000 ticks, which is below the
        // range; adding the 5224192 ticks of the nanoseconds brings the sum back to kMin. A
        // conversion that saturated after the seconds would miss exact answers at this edge.
        EXPECT_EQ(plat::toFileTime(seconds, nanoseconds), c.fileTime) << c.why << ": back again";
    }

    // Neither part need be in its usual range. The smallest nanoseconds, divided by 100 and
    // rounded down, are -92233720368547759 ticks, and adding the epoch's 116444736000000000 gives
    // 24211015631452241. Next to the extreme seconds, even the largest nanoseconds are too small
    // to bring the sum back into range.
    const struct {
        const char* why;
        std::int64_t seconds, nanoseconds;
        FileTime fileTime;
    } join[] = {
        {"-10^12 s is before the first file time", -1000000000000, 0, kMin},
        {"the smallest seconds", kSmall, 0, kMin},
        {"the smallest seconds with the largest nanoseconds", kSmall, kBig, kMin},
        {"the largest seconds", kBig, 999999999, kMax},
        {"the largest seconds with the smallest nanoseconds", kBig, kSmall, kMax},
        {"nanoseconds far below zero count back from the epoch", 0, kSmall, 24211015631452241},
        {"the last whole second before the largest file time", 910692730085, 0, kMax - 4775807},
    };
    for (const auto& c : join)
        EXPECT_EQ(plat::toFileTime(c.seconds, c.nanoseconds), c.fileTime) << c.why;

    // Dates hold milliseconds: a file time on a millisecond comes back from its date.
    for (const FileTime ft : {kMin + 5808, kMax - 5807, FileTime(-10000), FileTime(0)}) {
        // The offsets 5808 and 5807 move the extremes inwards to the nearest multiple of 10000
        // ticks, a whole millisecond. Without them the date would drop ticks and the way back
        // could not be equal.
        const QDateTime date = plat::fileTimeToDateTime(ft);
        ASSERT_TRUE(date.isValid()) << ft;
        EXPECT_EQ(plat::dateTimeToFileTime(date), ft) << ft;
    }
    // The stamp saturates to kMin first, and its date must still fall before 1601.
    EXPECT_LT(plat::fileTimeToDateTime(plat::toFileTime(-1000000000000, 0)), QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC));
}

TEST(FileInfo, AttributesTable)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // Mode 0464 gives write to the group but not to the user, so it tells a check of the user's
    // bit from a check of any write bit.
    tree.file(u"plain.txt"_s, "x").mode(u"plain.txt"_s, 0644)
        .file(u"readonly.txt"_s, "x").mode(u"readonly.txt"_s, 0444)
        .file(u"groupwrite.txt"_s, "x").mode(u"groupwrite.txt"_s, 0464)
        .file(u".hidden"_s, "x").mode(u".hidden"_s, 0644)
        .folder(u"folder"_s)
        .folder(u"lockedfolder"_s).mode(u"lockedfolder"_s, 0555)
        .folder(u".config"_s)
        .symlink(u"link.txt"_s, u"readonly.txt"_s)
        .symlink(u"dirlink"_s, u"folder"_s)
        .symlink(u"dangling"_s, u"nowhere"_s);

    struct Case {
        QString name;
        quint32 expected;
        const char* why;
    };
    // kAttrNormal appears just where no other flag is set. A link combines its own reparse flag
    // with the directory or read-only flag of its target, and a dangling one has nothing to add.
    const Case cases[] = {
        {u"plain.txt"_s, plat::kAttrNormal, "nothing special"},
        {u"readonly.txt"_s, plat::kAttrReadOnly, "no write bit"},
        {u"groupwrite.txt"_s, plat::kAttrReadOnly, "only the user's write bit counts"},
        {u".hidden"_s, plat::kAttrHidden, "leading dot"},
        {u"folder"_s, plat::kAttrDirectory, "folder"},
        {u"lockedfolder"_s, plat::kAttrDirectory, "read-only applies to files, not folders"},
        {u".config"_s, plat::kAttrDirectory | plat::kAttrHidden, "hidden folder"},
        {u"link.txt"_s, plat::kAttrReparsePoint | plat::kAttrReadOnly, "link to a read-only file"},
        {u"dirlink"_s, plat::kAttrReparsePoint | plat::kAttrDirectory, "link to a folder"},
        {u"dangling"_s, plat::kAttrReparsePoint, "a dangling link still exists"},
        {u"missing"_s, plat::kInvalidAttributes, "missing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::fileAttributes(dir.file(c.name)), c.expected) << c.why;
}

TEST(FileInfo, StatWithAndWithoutFollowingLinks)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(u"f.txt"_s, "12345").folder(u"d"_s).symlink(u"dl"_s, u"d"_s).symlink(u"fl"_s, u"f.txt"_s)
        .symlink(u"dangling"_s, u"nowhere"_s);

    struct Case {
        QString name;
        bool follow;
        bool exists;
        bool isDir;
        bool isSymlink;
        std::int64_t size;
        const char* why;
    };
    // Following changes where isDir and size come from, but isSymlink still tells about the entry
    // itself, so a followed link has it set. Unfollowed, the size is the length of the link text:
    // 1 for "d", 7 for "nowhere".
    const Case cases[] = {
        {u"f.txt"_s, true, true, false, false, 5, "file"},
        {u"d"_s, true, true, true, false, 0, "a folder has no size"},
        {u"dl"_s, true, true, true, true, 0, "followed link to a folder"},
        {u"dl"_s, false, true, false, true, 1, "the link itself (its size is its text)"},
        {u"fl"_s, true, true, false, true, 5, "followed link to a file"},
        {u"dangling"_s, true, false, false, false, 0, "nothing to follow"},
        {u"dangling"_s, false, true, false, true, 7, "the dangling link itself"},
        {u"missing"_s, false, false, false, false, 0, "missing"},
    };
    for (const Case& c : cases) {
        // Fresh for each row, as the rows for missing entries also check that the fields stay
        // false and 0.
        plat::FileStat st;
        EXPECT_EQ(plat::statPath(dir.file(c.name), st, c.follow), c.exists) << c.why;
        EXPECT_EQ(st.exists, c.exists) << c.why;
        EXPECT_EQ(st.isDir, c.isDir) << c.why;
        EXPECT_EQ(st.isSymlink, c.isSymlink) << c.why;
        EXPECT_EQ(st.size, c.size) << c.why;
    }
    // pathExists looks at the entry itself and so accepts a dangling link, whereas isDirectory
    // goes through a link to its target.
    EXPECT_TRUE(plat::pathExists(dir.file(u"dangling"_s)));
    EXPECT_FALSE(plat::pathExists(dir.file(u"missing"_s)));
    EXPECT_TRUE(plat::isDirectory(dir.file(u"dl"_s)));
    EXPECT_FALSE(plat::isDirectory(dir.file(u"f.txt"_s)));
    EXPECT_TRUE(plat::isSymlink(dir.file(u"dl"_s)));
    EXPECT_FALSE(plat::isSymlink(dir.file(u"d"_s)));
}

TEST(FileInfo, SetFileTimesKeepsNanosecondsAndDoesNotFollowLinks)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(u"f.txt"_s, "x").mtime(u"f.txt"_s, 1000000000).symlink(u"link"_s, u"f.txt"_s);
    // Both times are whole ticks, so they can be compared exactly after passing through FileTime.
    const FileTime modified = plat::toFileTime(1600000000, 123456700);
    const FileTime accessed = plat::toFileTime(1500000000, 987654300);

    ASSERT_TRUE(plat::setFileTimes(dir.file(u"f.txt"_s), modified, accessed));
    plat::FileStat st;
    ASSERT_TRUE(plat::statPath(dir.file(u"f.txt"_s), st));
    EXPECT_EQ(st.modified, modified);
    EXPECT_EQ(st.accessed, accessed);
    // Reads the time from the system directly, so that an error made alike in writing and reading
    // cannot cancel out.
    struct stat raw;
    ASSERT_EQ(::stat(plat::encodePath(dir.file(u"f.txt"_s)).constData(), &raw), 0);
    EXPECT_EQ(raw.st_mtim.tv_sec, 1600000000);
    EXPECT_EQ(raw.st_mtim.tv_nsec, 123456700);

    // Only the modification time given: the access time stays.
    const FileTime later = plat::toFileTime(1700000000, 100);
    ASSERT_TRUE(plat::setFileTimes(dir.file(u"f.txt"_s), later));
    ASSERT_TRUE(plat::statPath(dir.file(u"f.txt"_s), st));
    EXPECT_EQ(st.modified, later);
    EXPECT_EQ(st.accessed, accessed);

    ASSERT_TRUE(plat::setFileTimes(dir.file(u"link"_s), plat::toFileTime(1234567890)));
    // Looks at the link itself; following it would show the target's time and say nothing about
    // the link's.
    ASSERT_TRUE(plat::statPath(dir.file(u"link"_s), st, false));
    EXPECT_EQ(st.modified, plat::toFileTime(1234567890));
    ASSERT_TRUE(plat::statPath(dir.file(u"f.txt"_s), st));
    EXPECT_EQ(st.modified, later) << "the link's target was changed";

    // Setting times must not create the file, as touch would.
    EXPECT_FALSE(plat::setFileTimes(dir.file(u"missing"_s), later));
}

TEST(FileInfo, SetReadOnlyClearsEveryWriteBitAndGivesBackTheUsers)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // 0664 has two write bits. Read-only takes both and gives 0444; clearing it returns just the
    // user's, giving 0644, because the earlier mode is not remembered.
    tree.file(u"f.txt"_s, "x").mode(u"f.txt"_s, 0664);
    const QString path = dir.file(u"f.txt"_s);

    plat::FileStat st;
    ASSERT_TRUE(plat::setReadOnly(path, true));
    ASSERT_TRUE(plat::statPath(path, st));
    EXPECT_EQ(st.mode, 0444u);
    EXPECT_EQ(st.attributes, plat::kAttrReadOnly);

    // Setting it again succeeds although no bit changes.
    ASSERT_TRUE(plat::setReadOnly(path, true)) << "already read-only";
    ASSERT_TRUE(plat::setReadOnly(path, false));
    ASSERT_TRUE(plat::statPath(path, st));
    EXPECT_EQ(st.mode, 0644u);
    EXPECT_EQ(st.attributes, plat::kAttrNormal);

    EXPECT_FALSE(plat::setReadOnly(dir.file(u"missing"_s), true));
}

} // namespace
