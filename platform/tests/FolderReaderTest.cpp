/*
 * Tests plat::FolderReader, which hands out the entries of a folder one by one with their names as
 * raw bytes. The fixture makes a small tree with a hidden file, a folder, a link to it and a name
 * that is not UTF-8. Listings are mostly compared as sorted names, because a folder has no fixed
 * order. The readers are opened by path, relative to another folder or on the caller's descriptor,
 * and are checked for errors, ownership, long listings and use side by side.
 */
#include "platform/FolderReader.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads up to the end, so the reader has nothing left afterwards. A reader that did not open gives
// an empty list, which is why tests look at isOpen() or readError() separately.
std::vector<QByteArray> namesOf(plat::FolderReader& reader)
{
    std::vector<QByteArray> names;
    while (const dirent* entry = reader.next())
        names.emplace_back(plat::FolderReader::nameOf(entry).constData());   // a copy: the next read reuses the bytes
    std::sort(names.begin(), names.end());
    return names;
}

class FolderReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::TreeBuilder(m_dir.path())
            .file(QStringLiteral("a.txt"), "a")
            .file(QStringLiteral(".hidden"), "h")
            .folder(QStringLiteral("sub"))
            .file(QStringLiteral("sub/inner.txt"), "i")
            .symlink(QStringLiteral("link"), QStringLiteral("sub"));
        // A name that is not UTF-8 reaches the reader as the bytes it is.
        const QByteArray raw = plat::encodePath(m_dir.path()) + "/b\xff";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    QByteArray path(const char* relative) const { return plat::encodePath(m_dir.file(QString::fromUtf8(relative))); }

    testsupport::TempDir m_dir;
};

} // namespace

TEST_F(FolderReaderTest, ListsEveryEntryButDotAndDotDotAsBytes)
{
    plat::FolderReader reader(plat::encodePath(m_dir.path()), false);
    ASSERT_TRUE(reader.isOpen());
    const std::vector<QByteArray> expected{".hidden", "a.txt", QByteArray("b\xff"), "link", "sub"};
    EXPECT_EQ(namesOf(reader), expected);
    EXPECT_EQ(reader.readError(), 0);
    // The ".." entry is left out of the names, but the reader still notes that it came by.
    EXPECT_TRUE(reader.sawDotDot());
    EXPECT_EQ(reader.next(), nullptr) << "the end stays the end";
}

TEST_F(FolderReaderTest, OpenFailuresGiveTheirErrno)
{
    struct Case {
        const char* relative;
        bool followLink;
        // A refused link may be reported as a link or as something that is no folder, so both
        // codes are accepted.
        std::vector<int> errors;   // any of these
        const char* why;
    };
    const Case cases[] = {
        {"missing", true, {ENOENT}, "nothing there"},
        {"a.txt", true, {ENOTDIR}, "a file is no folder"},
        {"link", false, {ELOOP, ENOTDIR}, "a link is refused unless the caller follows it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        plat::FolderReader reader(path(c.relative), c.followLink);
        EXPECT_FALSE(reader.isOpen());
        EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), reader.openError()), c.errors.end()) << reader.openError();
        EXPECT_EQ(reader.fd(), -1);
        EXPECT_EQ(reader.next(), nullptr);
    }
    plat::FolderReader followed(path("link"), true);
    EXPECT_EQ(namesOf(followed), std::vector<QByteArray>{"inner.txt"}) << "a followed link lists its folder";
}

TEST_F(FolderReaderTest, OpensRelativeToAFolderWithoutFollowingLinks)
{
    plat::FolderReader top(plat::encodePath(m_dir.path()), false);
    ASSERT_TRUE(top.isOpen());
    // The name is looked up from the descriptor of top, which therefore has to stay open until sub
    // is made.
    plat::FolderReader sub(top.fd(), "sub", false);
    EXPECT_EQ(namesOf(sub), std::vector<QByteArray>{"inner.txt"});
    plat::FolderReader link(top.fd(), "link", false);
    EXPECT_FALSE(link.isOpen());
}

TEST_F(FolderReaderTest, ADescriptorIsReadFromItsStartAndStaysTheCallers)
{
    const int fd = ::open(plat::encodePath(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        plat::FolderReader first = plat::FolderReader::ofDescriptor(fd);
        // The position in a folder belongs to the open descriptor and not to the reader. Without a
        // return to the start, the second reader would miss what this one has consumed.
        ASSERT_NE(first.next(), nullptr) << "moves the shared offset";
        plat::FolderReader second = plat::FolderReader::ofDescriptor(fd);
        EXPECT_EQ(namesOf(second).size(), 5u) << "the second reader starts again at the top";
    }
    // Both readers are gone by now. F_GETFD would give -1 for a closed descriptor; the expected
    // value also shows that its close-on-exec flag is unchanged.
    EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << "the caller's descriptor is still open";
    ::close(fd);
}

TEST_F(FolderReaderTest, ADescriptorThatCannotBeListedIsRefused)
{
    struct Case {
        const char* relative;
        int flags;
        int error;
        const char* why;
    };
    // Opening succeeds in both cases, so the refusal has to come from ofDescriptor. A descriptor
    // opened with O_PATH names a folder but cannot be read, hence EBADF and not ENOTDIR.
    const Case cases[] = {
        {"a.txt", O_RDONLY, ENOTDIR, "a file"},
        {"sub", O_PATH | O_DIRECTORY, EBADF, "a folder open for its path only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const int fd = ::open(path(c.relative).constData(), c.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        plat::FolderReader reader = plat::FolderReader::ofDescriptor(fd);
        EXPECT_FALSE(reader.isOpen());
        EXPECT_EQ(reader.openError(), c.error);
        EXPECT_EQ(reader.next(), nullptr);
        EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC) << "the caller's descriptor is still open";
        ::close(fd);
    }
}

TEST(FolderReader, AFolderLargerThanOneReadIsListedWholeOnce)
{
    // Several thousand long names take many reads of the listing: none is lost or repeated
    // where one read ends and the next begins.
    testsupport::TempDir dir;
    std::vector<QByteArray> expected;
    const QByteArray root = plat::encodePath(dir.path());
    for (int i = 0; i < 3000; ++i) {
        // Six digits keep the names distinct, and 40 to 89 letters vary their length, so entries
        // do not fall at regular places in a read: number 57 gets 47 letters, 53 bytes in all.
        const QByteArray name = QByteArray::number(i).rightJustified(6, '0') + QByteArray(40 + i % 50, 'n');
        const int fd = ::open((root + '/' + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    plat::FolderReader reader(root, false);
    // Duplicates stay in the sorted list, so an entry read twice fails the comparison just as a
    // lost one does.
    EXPECT_EQ(namesOf(reader), expected);
    EXPECT_EQ(reader.readError(), 0);
}

TEST_F(FolderReaderTest, KindOfAnEntryNeverFollowsALink)
{
    plat::FolderReader reader(plat::encodePath(m_dir.path()), false);
    int folders = 0;
    while (const dirent* entry = reader.next()) {
        const QByteArray name = plat::FolderReader::nameOf(entry);
        const int expected = name == "sub" ? 1 : 0;
        EXPECT_EQ(reader.isFolder(entry), expected) << name.constData();
        // Added up so that the test also fails if "sub" does not turn up in the listing at all.
        folders += reader.isFolder(entry);
    }
    EXPECT_EQ(folders, 1) << "the link to a folder is not one";
}

TEST_F(FolderReaderTest, ReadersAtOnceAndOneAfterAnotherEachListTheirOwnFolder)
{
    // A reader keeps its listing buffer for the next one of its thread: readers open at the same
    // time (a walk into a sub-folder, a moved reader) must each keep reading their own folder,
    // and a reader that takes over a buffer starts on its own folder's entries.
    const std::vector<QByteArray> top{".hidden", "a.txt", QByteArray("b\xff"), "link", "sub"};
    const std::vector<QByteArray> sub{"inner.txt"};
    // Later rounds start with whatever buffers the earlier readers of this thread left behind.
    for (int round = 0; round < 3; ++round) {
        plat::FolderReader outer(plat::encodePath(m_dir.path()), false);
        ASSERT_TRUE(outer.isOpen());
        std::vector<QByteArray> outerNames;
        while (const dirent* entry = outer.next()) {
            // Copied before the inner reader opens and reads in the middle of the outer listing.
            // If the two shared a buffer, the outer names that follow would be wrong.
            outerNames.emplace_back(plat::FolderReader::nameOf(entry).constData());
            plat::FolderReader inner(outer.fd(), "sub", false);
            EXPECT_EQ(namesOf(inner), sub);
        }
        std::sort(outerNames.begin(), outerNames.end());
        EXPECT_EQ(outerNames, top) << "round " << round;

        plat::FolderReader first(path("sub"), false);
        plat::FolderReader moved(std::move(first));
        // Opened while the moved reader is alive and still unread, so it must not take over that
        // reader's buffer.
        plat::FolderReader second(plat::encodePath(m_dir.path()), false);
        EXPECT_EQ(namesOf(moved), sub);
        EXPECT_EQ(namesOf(second), top);
    }
}
