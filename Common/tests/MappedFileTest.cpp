/*
 * Checks files opened as memory views. The caller fills a record with path, access, disposition
 * and size; MappedFile_Open adds the descriptor and the view, and MappedFile_Close releases them
 * and can give the file its final size. The tests use real files in a temporary folder and cover
 * reading, writing through the view, the disk space behind a writable view, and failed opens.
 * After a close or a failed open the record has to be back in its released state, which one helper
 * checks.
 */
#include "Common/files/MappedFile.h"

#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fills in just what the caller of an open decides and leaves the other fields at their defaults.
// A size of 0 asks the open to measure the file.
MappedFile record(const QString& path, std::uint32_t write, int disposition, std::uint32_t size = 0)
{
    MappedFile file;
    file.path = path;
    file.writeAccess = write;
    file.creationDisposition = disposition;
    file.size = size;
    return file;
}

// The released state. The record's size field is left out on purpose: it is the caller's input and
// may keep its value.
void expectReleased(const MappedFile& file)
{
    EXPECT_EQ(file.fileHandle, -1);
    EXPECT_EQ(file.view, nullptr);
    EXPECT_EQ(file.mappingSize, 0u);
}

} // namespace

TEST(MappedFileTest, ReadingAWholeFile)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // The content follows from length and seed, so the expected bytes can be made again for any
    // length without keeping a copy.
    tree.sizedFile(QStringLiteral("in.bin"), 100000, 3).file(QStringLiteral("empty"), "");

    MappedFile in = record(dir.file(QStringLiteral("in.bin")), 0, OPEN_EXISTING);
    ASSERT_TRUE(MappedFile_Open(in));
    EXPECT_EQ(in.size, 100000u) << "size 0 is measured";
    ASSERT_NE(in.view, nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(in.view), 100000), testsupport::TreeBuilder::pattern(100000, 3));
    EXPECT_TRUE(MappedFile_Close(in, -1, false));
    expectReleased(in);
    EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("in.bin"))).size(), 100000) << "-1 keeps the size";

    // A size smaller than the file maps just its front, here 10 of 100000 bytes.
    MappedFile part = record(dir.file(QStringLiteral("in.bin")), 0, OPEN_EXISTING, 10);
    ASSERT_TRUE(MappedFile_Open(part));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(part.view), 10), testsupport::TreeBuilder::pattern(10, 3));
    MappedFile_Close(part, -1, false);

    // A mapping of length zero isn't possible, so success comes with a null view: a reader has to
    // look at the view, not just at the result.
    MappedFile empty = record(dir.file(QStringLiteral("empty")), 0, OPEN_EXISTING);
    ASSERT_TRUE(MappedFile_Open(empty)) << "an empty file opens";
    EXPECT_EQ(empty.view, nullptr) << "with nothing mapped";
    EXPECT_GE(empty.fileHandle, 0);
    EXPECT_TRUE(MappedFile_Close(empty, -1, false));
    expectReleased(empty);
}

// A file cut short by another program while it is open is no danger to the reader.
TEST(MappedFileTest, ReadViewSurvivesTheFileBeingCut)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // Three pages, so the last one can be checked without anything here having touched it before
    // the cut.
    tree.sizedFile(QStringLiteral("in.bin"), 3 * 4096, 1);
    MappedFile in = record(dir.file(QStringLiteral("in.bin")), 0, OPEN_EXISTING);
    ASSERT_TRUE(MappedFile_Open(in));
    // Touching a file-backed page beyond the file's end raises SIGBUS. The view must therefore not
    // depend on the file any more once the open has returned.
    ASSERT_EQ(::truncate(plat::encodePath(dir.file(QStringLiteral("in.bin"))).constData(), 0), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(in.view) + 2 * 4096, 4096),
              testsupport::TreeBuilder::pattern(3 * 4096, 1).mid(2 * 4096));
    MappedFile_Close(in, -1, false);
}

TEST(MappedFileTest, WritingANewFileThroughItsView)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("out.bin"));
    testsupport::TreeBuilder(dir.path()).file(QStringLiteral("out.bin"), "previous content to be replaced");

    MappedFile out = record(path, 1, CREATE_ALWAYS, 100);
    ASSERT_TRUE(MappedFile_Open(out));
    EXPECT_EQ(QFileInfo(path).size(), 100) << "the file grows to the mapped size";
    // The fill makes the cut visible: nine letters and one x remain when the close sets the size
    // to 10, although 100 bytes were mapped.
    std::memset(out.view, 'x', 100);
    std::memcpy(out.view, "converted", 9);
    EXPECT_TRUE(MappedFile_Close(out, 10, true));
    expectReleased(out);
    EXPECT_EQ(testsupport::TreeBuilder(dir.path()).read(QStringLiteral("out.bin")), QByteArray("convertedx"))
        << "closed with its exact size";

    // Extending at close, and a writable open of an existing file keeps what is beyond the view.
    MappedFile again = record(path, 1, OPEN_EXISTING, 4);
    ASSERT_TRUE(MappedFile_Open(again));
    std::memcpy(again.view, "CONV", 4);
    // The file has 10 bytes and the view 4. Closing with 12 keeps bytes 4 to 9 and adds two zero
    // bytes; the expected array needs its explicit length because of those zeros.
    MappedFile_Close(again, 12, false);
    EXPECT_EQ(testsupport::TreeBuilder(dir.path()).read(QStringLiteral("out.bin")),
              QByteArray("CONVertedx\0\0", 12));
}

// Writing through a shared view into a hole of the file takes its disk blocks only then, and on
// a full disk the process would be killed (SIGBUS) instead of the open failing: the blocks of
// the whole view are reserved at opening, holes of an existing file included, its bytes kept.
TEST(MappedFileTest, WritableViewHasItsDiskSpaceReservedAtOpening)
{
    testsupport::TempDir dir;
    constexpr std::uint32_t kSize = 1 << 20;
    const QString fresh = dir.file(QStringLiteral("new.bin"));
    const QString sparse = dir.file(QStringLiteral("sparse.bin"));
    // Four real bytes, then a length of 1 MiB set without writing: the rest is a hole that takes
    // no blocks yet.
    testsupport::TreeBuilder(dir.path()).file(QStringLiteral("sparse.bin"), "head");
    ASSERT_EQ(::truncate(plat::encodePath(sparse).constData(), off_t(kSize)), 0);

    struct Case {
        QString path;
        int disposition;
        const char* why;
    };
    const Case cases[] = {
        {fresh, CREATE_ALWAYS, "a new file grown to the size"},
        {sparse, OPEN_EXISTING, "an existing file whose bytes are mostly a hole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MappedFile out = record(c.path, 1, c.disposition, kSize);
        ASSERT_TRUE(MappedFile_Open(out));
        struct stat st {};
        ASSERT_EQ(::fstat(out.fileHandle, &st), 0);
        EXPECT_EQ(st.st_size, off_t(kSize));
        // st_blocks counts units of 512 bytes, so 1 MiB needs at least 2048 of them. The length
        // alone would not show a hole.
        EXPECT_GE(std::uint64_t(st.st_blocks) * 512, std::uint64_t(kSize)) << "every block of the view is on disk";
        MappedFile_Close(out, -1, false);
    }
    EXPECT_EQ(testsupport::TreeBuilder(dir.path()).read(QStringLiteral("sparse.bin")).left(5), QByteArray("head\0", 5))
        << "the reservation changes no byte";
}

// The open that finds no room for the view fails with everything released (the room here is
// cut by the file-size limit of a child process).
namespace {
// Runs in the death test's child, since the lowered limit and the ignored signal would otherwise
// stay with the whole test program. SIGXFSZ must be ignored, or going over the limit would kill
// the child instead of letting the call fail.
[[noreturn]] void openWithoutRoomAndExit(const QString& path)
{
    ::signal(SIGXFSZ, SIG_IGN);
    // 64 KiB allowed against a view of 1 MiB.
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    MappedFile out = record(path, 1, CREATE_ALWAYS, 1 << 20);
    const bool opened = MappedFile_Open(out);
    // Status 0 stands for an open that was refused and left nothing behind. _Exit skips
    // destructors and exit handlers, which belong to the parent.
    std::_Exit(!opened && out.fileHandle == -1 && out.view == nullptr ? 0 : 1);
}
} // namespace

TEST(MappedFileDeathTest, WritableViewWithoutRoomFailsTheOpen)
{
    testsupport::TempDir dir;
    EXPECT_EXIT(openWithoutRoomAndExit(dir.file(QStringLiteral("out.bin"))), ::testing::ExitedWithCode(0), "");
}

TEST(MappedFileTest, OpenFailuresReleaseEverything)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(QStringLiteral("small"), "12345").folder(QStringLiteral("folder")).file(QStringLiteral("huge"), "");
    // A sparse file of 4 GiB costs no disk space.
    ASSERT_EQ(::truncate(plat::encodePath(dir.file(QStringLiteral("huge"))).constData(), off_t(1) << 32), 0);

    // Holds the record itself, and the array isn't const, because the open works on the record in
    // place.
    struct Case {
        MappedFile file;
        const char* why;
    };
    Case cases[] = {
        {record(dir.file(QStringLiteral("missing")), 0, OPEN_EXISTING), "nothing to open"},
        {record(dir.file(QStringLiteral("huge")), 0, OPEN_EXISTING), "4 GiB or more"},
        {record(dir.file(QStringLiteral("small")), 0, OPEN_EXISTING, 10), "a read-only file shorter than the size"},
        {record(dir.file(QStringLiteral("folder")), 0, OPEN_EXISTING), "a folder"},
        {record(dir.file(QStringLiteral("small")), 1, CREATE_NEW, 10), "create-new of an existing file"},
        {record(QString(), 0, OPEN_EXISTING), "no path"},
        {record(dir.file(QStringLiteral("small")), 0, 99), "an unknown disposition"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Rows with size 0 matter here: a failed open must not leave a measured size in the
        // record.
        const std::uint32_t size = c.file.size;
        EXPECT_FALSE(MappedFile_Open(c.file));
        expectReleased(c.file);
        EXPECT_EQ(c.file.size, size) << "the size is left as it was";
    }
    // The create-new row asked for 10 bytes; the existing file must not have grown.
    EXPECT_EQ(QFileInfo(dir.file(QStringLiteral("small"))).size(), 5);
}
