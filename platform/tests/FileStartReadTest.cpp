/*
 * Checks plat::readFileStartAt, which reads the first bytes of a file named relative to an open
 * folder descriptor, against real files in a temporary folder. The fixture opens that folder and
 * skips its tests where no ring is available; single reads go through a helper that copies the
 * bytes out. The tests cover sizes on both sides of a file's end, names that give a negative
 * errno, several threads at once, and the switch that turns the rings off.
 */
#include "platform/FileStartRead.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

class FileStartRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!plat::fileStartRingAvailable())
            GTEST_SKIP() << "no submission ring on this system: callers take their usual path";
        m_folder = ::open(plat::encodePath(m_dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(m_folder, 0);
    }
    void TearDown() override
    {
        // Runs after a skipped or failed SetUp too, when m_folder is still -1.
        if (m_folder >= 0)
            ::close(m_folder);
    }
    // Gives the byte count, or a negative errno; on an error the caller's bytes stay as they were.
    long read(const char* name, size_t size, QByteArray* bytes = nullptr)
    {
        const char* data = nullptr;
        const long got = plat::readFileStartAt(m_folder, name, size, &data);
        if (got >= 0 && bytes)
            *bytes = QByteArray(data, got);
        return got;
    }

    testsupport::TempDir m_dir;
    // Must stay below m_dir: members are initialised in order of declaration, and this one needs
    // the folder's path.
    testsupport::TreeBuilder m_tree{m_dir.path()};
    int m_folder = -1;
};

TEST_F(FileStartRead, ReadsTheStartOfAFileAndStopsAtItsEnd)
{
    const QByteArray big = testsupport::TreeBuilder::pattern(100000, 5);
    m_tree.file(u"big"_s, big).file(u"small"_s, "twelve bytes").file(u"empty"_s, QByteArray());
    struct Case {
        const char* name;
        size_t size;
        QByteArray expected;
    };
    const Case cases[] = {
        {"big", 12288, big.left(12288)},
        {"big", 70000, big.left(70000)},   // more than the ring's first buffer
        {"small", 12288, "twelve bytes"},   // fewer bytes only where the file ends
        {"small", 13, "twelve bytes"},
        {"small", 5, "twelv"},
        {"empty", 100, QByteArray()},
    };
    for (const Case& c : cases) {
        QByteArray bytes;
        EXPECT_EQ(read(c.name, c.size, &bytes), c.expected.size()) << c.name << " " << c.size;
        EXPECT_EQ(bytes, c.expected) << c.name << " " << c.size;
    }
}

TEST_F(FileStartRead, RefusesLinksMissingNamesAndNeverWaitsOnAPipe)
{
    m_tree.file(u"target"_s, "content").symlink(u"link"_s, u"target"_s).folder(u"sub"_s);
    ASSERT_EQ(::mkfifo(plat::encodePath(m_tree.path(u"pipe"_s)).constData(), 0600), 0);
    EXPECT_EQ(read("link", 100), -ELOOP) << "a link is not followed";
    EXPECT_EQ(read("missing", 100), -ENOENT);
    EXPECT_EQ(read("sub", 100), -EISDIR);
    // A pipe without a writer: the open does not wait for one, the read finds nothing.
    const long pipe = read("pipe", 100);
    EXPECT_TRUE(pipe == 0 || pipe == -EAGAIN) << pipe;
    // The slot is free again after each of these: a file reads as before.
    QByteArray bytes;
    EXPECT_EQ(read("target", 100, &bytes), 7);
    EXPECT_EQ(bytes, "content");
}

TEST_F(FileStartRead, ManyFilesOnManyThreadsLeaveNoDescriptorBehind)
{
    constexpr int kFiles = 200;
    // File i holds its number i + 1 times: file 12 is "12" thirteen times, 26 bytes. The longest,
    // file 199, has 600 bytes, so a read of 4096 gets any of them whole.
    for (int i = 0; i < kFiles; ++i)
        m_tree.file(u"f%1"_s.arg(i), QByteArray::number(i).repeated(i + 1));
    const auto openDescriptors = [] {
        int count = 0;
        for (int fd = 0; fd < 4096; ++fd)
            count += ::fcntl(fd, F_GETFD) != -1;
        return count;
    };
    // Counted with m_folder already open and no thread started, so that only what the reads leave
    // behind can change the number.
    const int before = openDescriptors();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // Thread t takes every fourth file from t on: thread 1 reads 1, 5, 9 and so on to
                // 197.
                for (int i = t; i < kFiles; i += 4) {
                    const QByteArray name = "f" + QByteArray::number(i);
                    const QByteArray expected = QByteArray::number(i).repeated(i + 1);
                    const char* data = nullptr;
                    const long got = plat::readFileStartAt(m_folder, name.constData(), 4096, &data);
                    // The length is compared first: a negative errno ends the test here and is not
                    // used as the length of a byte array.
                    if (got != expected.size() || QByteArray(data, got) != expected)
                        ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each thread's ring went with its thread; no file stayed open anywhere.
    EXPECT_EQ(openDescriptors(), before);
}

// Stands outside the fixture, so it also runs where the ring is missing.
TEST(FileStartReadOff, TurnedOffNothingIsOpened)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(u"f"_s, "content");
    const int folder = ::open(plat::encodePath(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // The setting outlives this test and is turned on again below. The only ASSERT comes before
    // it, so no early return can leave it off.
    plat::setFileStartRingsEnabled(false);
    const char* data = nullptr;
    EXPECT_EQ(plat::readFileStartAt(folder, "f", 100, &data), -ENOSYS);
    EXPECT_FALSE(plat::fileStartRingAvailable());
    plat::setFileStartRingsEnabled(true);
    ::close(folder);
}

} // namespace
