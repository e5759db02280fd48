#include "platform/base/LateClose.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

void WriteFile(int folderFd, const char* name, size_t size)
{
    const int fd = ::openat(folderFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::string bytes(size, 'x');
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
}

TEST(LateClose, AReplacedFileIsHeldThroughTheRenameAndLetGoAfterwards)
{
    testsupport::TempDir dir;
    const int folder = ::open(plat::encodePath(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    WriteFile(folder, "target", 100000);
    WriteFile(folder, "new", 10);
    const int before = OpenDescriptors();

    const int held = plat::holdEntryAt(folder, "target");
    ASSERT_GE(held, 0);
    ASSERT_EQ(::renameat(folder, "new", folder, "target"), 0);
    struct stat st;
    ASSERT_EQ(::fstat(held, &st), 0);
    EXPECT_EQ(st.st_nlink, 0u) << "the old file has no name left";
    EXPECT_EQ(st.st_size, 100000) << "but lives on while held";
    plat::closeLate(held);
    plat::waitForLateCloses();
    EXPECT_EQ(OpenDescriptors(), before) << "held past the wait";

    struct stat now;
    ASSERT_EQ(::fstatat(folder, "target", &now, 0), 0);
    EXPECT_EQ(now.st_size, 10);
    EXPECT_EQ(plat::holdEntryAt(folder, "missing"), -1);
    plat::closeLate(-1);   // nothing to close
    plat::waitForLateCloses();
    ::close(folder);
}

TEST(LateClose, ALongRunOfReplacementsNeverHoldsMoreThanTheLimit)
{
    // A run of thousands of replacements would otherwise run out of descriptors.
    testsupport::TempDir dir;
    const int folder = ::open(plat::encodePath(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    const int before = OpenDescriptors();
    int most = 0;
    for (int i = 0; i < 1500; ++i) {
        const int fd = ::openat(folder, ".", O_PATH | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        plat::closeLate(fd);
        if (i % 50 == 0)
            most = std::max(most, OpenDescriptors() - before);
    }
    plat::waitForLateCloses();
    EXPECT_LE(most, plat::kLateCloseLimit + 1);
    EXPECT_EQ(OpenDescriptors(), before);
    ::close(folder);
}

TEST(LateClose, ACloseThatEndedBeforeTheWaitStillTellsAFailedWriteToTryAgain)
{
    // A write that found the disk full took its count before a replaced file was let go; the
    // close ended before the writer came to wait. Nothing waits any more, but room came back
    // after the write failed, so the writer must try once more.
    testsupport::TempDir dir;
    const int folder = ::open(plat::encodePath(dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    plat::waitForLateCloses();
    const unsigned long long since = plat::lateClosesDone();
    EXPECT_FALSE(plat::waitForLateCloses(since)) << "nothing was closed since";

    plat::closeLate(::openat(folder, ".", O_PATH | O_CLOEXEC));
    plat::waitForLateCloses();   // closed now: nothing waits any more
    EXPECT_TRUE(plat::waitForLateCloses(since)) << "a close ended after the write began";
    EXPECT_FALSE(plat::waitForLateCloses(plat::lateClosesDone()));
    ::close(folder);
}

} // namespace
