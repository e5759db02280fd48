// What a load does with what it cannot read: folders that cannot be listed (no permission, a
// path beyond the system's limit) are marked on their record and logged, never shown as plain
// empty folders; pipes and devices are never opened.
#include "ModelTestSupport.h"

#include "Common/log/ProgramLog.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <QtCore/QFile>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace modeltest {
namespace {

using ReadFailures = ModelFixture;

TEST_F(ReadFailures, AFolderThatCannotBeListedIsMarkedAndLogged)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("locked/inner.txt", "i").file("open/x.txt", "x");
    right.file("locked/more.txt", "m");
    source.unreadableFolders.insert(left.path("locked"));
    const ProgramLogToFile log(dir.file("program.log"));
    struct Case {
        bool wholeTree;
        const char* why;
    };
    const Case cases[] = {
        {false, "one level: the look into the folder for its expander box fails"},
        {true, "whole tree: the folder's listing fails"},
    };
    for (const Case& c : cases) {
        model.m_bReadWholeTree = c.wholeTree;
        filter.m_bExpandAll = c.wholeTree;
        ASSERT_TRUE(Load()) << c.why;
        struct_TreeItem* locked = Item("locked");
        ASSERT_NE(locked, nullptr) << c.why;
        EXPECT_EQ(locked->nStatus, STATUS_DIR_BOTH) << c.why;
        EXPECT_EQ(ItemReadError(locked, 0), EACCES) << c.why;
        EXPECT_FALSE(locked->bHasChildren[0]) << c.why;
        EXPECT_EQ(ItemReadError(locked, 1), 0) << c.why << ": the right side reads";
        EXPECT_TRUE(locked->bHasChildren[1]) << c.why;
        EXPECT_EQ(ItemReadError(Item("open"), 0), 0) << c.why;
        EXPECT_TRUE(log.Text().contains(QStringLiteral("Folder [%1] could not be read").arg(left.path("locked"))))
            << c.why;
        EXPECT_FALSE(log.Text().contains(QStringLiteral("Folder [%1] could not be read").arg(right.path("locked"))))
            << c.why;
    }
    // The whole tree shows the right side's entries, as one-sided ones.
    EXPECT_EQ(Status("more.txt"), STATUS_FILE_RIGHT);
    EXPECT_EQ(Status("inner.txt"), STATUS_FILE_RIGHT);

    // Expanding a folder that cannot be read marks it too.
    model.m_bReadWholeTree = false;
    filter.m_bExpandAll = false;
    source.unreadableFolders.clear();
    ASSERT_TRUE(Load());
    struct_TreeItem* locked = Item("locked");
    ASSERT_TRUE(locked->bHasChildren[0]);
    source.unreadableFolders.insert(left.path("locked"));
    ASSERT_TRUE(model.ReadFolderBothSides(locked, false));
    EXPECT_EQ(ItemReadError(locked, 0), EACCES);
    EXPECT_EQ(ItemReadError(locked, 1), 0);
    EXPECT_FALSE(locked->bHasChildren[0]);

    // Readable again: the next load shows its entries and no mark.
    source.unreadableFolders.clear();
    ASSERT_TRUE(Load());
    EXPECT_EQ(ItemReadError(Item("locked"), 0), 0);
}

// A chain of folders whose paths outgrow PATH_MAX, made and removed relative to open folders
// (no path of its own could reach the bottom).
class DeepChain {
public:
    static constexpr int kNameLength = 200;
    DeepChain(const QString& root, int levels) : m_root(plat::encodePath(root)), m_levels(levels)
    {
        int fd = ::open(m_root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < levels && fd >= 0; ++level) {
            if (::mkdirat(fd, name().constData(), 0755) != 0)
                ADD_FAILURE() << "mkdirat " << level;
            const int next = ::openat(fd, name().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~DeepChain()
    {
        const int fd = ::open(m_root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        removeBelow(fd, m_levels);
        ::close(fd);
    }
    static QByteArray name() { return QByteArray(kNameLength, 'd'); }

private:
    static void removeBelow(int fd, int levels)
    {
        if (fd < 0 || levels == 0)
            return;
        const int sub = ::openat(fd, name().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        removeBelow(sub, levels - 1);
        if (sub >= 0)
            ::close(sub);
        ::unlinkat(fd, name().constData(), AT_REMOVEDIR);
    }

    QByteArray m_root;
    int m_levels;
};

TEST_F(ReadFailures, AChainOfFoldersBeyondThePathLimitIsMarkedWhereItCannotBeListed)
{
    const int levels = PATH_MAX / DeepChain::kNameLength + 3;
    const DeepChain chain(left.root(), levels);
    right.folder("other");
    const ProgramLogToFile log(dir.file("program.log"));
    model.m_bReadWholeTree = true;
    filter.m_bExpandAll = true;
    ASSERT_TRUE(Load());

    // Down the chain: every folder whose path the system takes is read, the first one whose path
    // is too long is marked, and nothing below it shows.
    const QString chainName = QString::fromLatin1(DeepChain::name());
    struct_TreeItem* item = FindChildItem(model.m_pRoot, TREEITEM_FOLDER, chainName);
    int depth = 0;
    while (item && ItemReadError(item, 0) == 0) {
        EXPECT_TRUE(item->bHasChildren[0]) << "level " << depth;
        EXPECT_LT(plat::encodePath(ItemFullPath(item, 0)).size(), PATH_MAX) << "level " << depth;
        item = FindChildItem(item, TREEITEM_FOLDER, chainName);
        ++depth;
    }
    ASSERT_NE(item, nullptr) << "the chain ended without a mark";
    EXPECT_EQ(ItemReadError(item, 0), ENAMETOOLONG);
    EXPECT_GE(plat::encodePath(ItemFullPath(item, 0)).size(), PATH_MAX);
    EXPECT_EQ(item->pFirstChild, nullptr);
    EXPECT_FALSE(item->bHasChildren[0]);
    EXPECT_LT(depth, levels);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("could not be read"))) << "the failure is logged";
}

// True once the thread is waiting in an open call of the system.
bool waitsInOpen(pid_t tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readAll();
    return line.startsWith(QByteArray::number(SYS_openat) + ' ') || line.startsWith(QByteArray::number(SYS_open) + ' ');
}

TEST_F(ReadFailures, APipeIsNeverOpenedNotEvenToReleaseAWaitingWriter)
{
    for (testsupport::TreeBuilder* side : {&left, &right})
        ASSERT_EQ(::mkfifo(plat::encodePath(side->path("pipe")).constData(), 0600), 0);
    left.file("plain", "p");
    right.file("plain", "p");
    UseFileSystem(model, nullptr);   // the real file system, not the test's counting source

    // A writer waits in its open until a reader opens the pipe; any open for reading, even one
    // that does not wait, lets it through.
    const QByteArray pipePath = plat::encodePath(left.path("pipe"));
    std::atomic<pid_t> writerTid{0};
    std::atomic<bool> released{false};
    std::thread writer([&] {
        writerTid = static_cast<pid_t>(::syscall(SYS_gettid));
        const int fd = ::open(pipePath.constData(), O_WRONLY | O_CLOEXEC);
        released = true;
        if (fd >= 0)
            ::close(fd);
    });
    while (writerTid == 0 || !waitsInOpen(writerTid))
        std::this_thread::yield();

    struct Case {
        int crcMode;
        const char *why;
    };
    const Case cases[] = {{2, "first blocks: both pipes have the same size (0)"}, {1, "whole files"}};
    for (const Case& c : cases) {
        model.m_nCrcMode = c.crcMode;
        ASSERT_TRUE(Load()) << c.why;
        EXPECT_EQ(Status("pipe"), STATUS_FILE_DIFF) << c.why << ": no content could be compared";
        EXPECT_EQ(Status("plain"), STATUS_FILE_SAME) << c.why;
        EXPECT_FALSE(released) << c.why << ": the pipe was opened";
    }

    // The test lets the writer go itself.
    const int reader = ::open(pipePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    if (reader >= 0)
        ::close(reader);
}

} // namespace
} // namespace modeltest
