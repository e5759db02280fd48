#include "zandrel/model/FileChecksum.h"

#include "ModelTestSupport.h"

#include "platform/FileStartRead.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <cerrno>
#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>

namespace {

quint32 zlibCrc(const QByteArray& bytes)
{
    return static_cast<quint32>(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                                        static_cast<uInt>(bytes.size())));
}

TEST(FileChecksum, WholeFileAndFirstBlocks)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    const QByteArray big = testsupport::TreeBuilder::pattern(20000, 3);
    struct Case {
        const char* name;
        QByteArray content;
        quint32 whole;
        quint32 first;
        const char* why;
    };
    const Case cases[] = {
        {"empty", QByteArray(), 0, 0, "an empty file has checksum 0"},
        {"check", "123456789", 0xCBF43926u, 0xCBF43926u, "the standard check value of CRC-32"},
        {"exact", testsupport::TreeBuilder::pattern(12288, 1), zlibCrc(testsupport::TreeBuilder::pattern(12288, 1)),
         zlibCrc(testsupport::TreeBuilder::pattern(12288, 1)), "12,288 bytes: the first blocks are the whole file"},
        {"big", big, zlibCrc(big), zlibCrc(big.left(12288)), "beyond 12,288 bytes only the first blocks count"},
    };
    for (const Case& c : cases) {
        tree.file(c.name, c.content);
        quint32 whole = 1, first = 1;
        EXPECT_EQ(GetFileCRC32(tree.path(c.name), whole), 0) << c.why;
        EXPECT_EQ(GetFileCRC32FirstBlocks(tree.path(c.name), first), 0) << c.why;
        EXPECT_EQ(whole, c.whole) << c.why;
        EXPECT_EQ(first, c.first) << c.why;
    }
}

TEST(FileChecksum, FailuresGiveTheErrorAndNoChecksum)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.sizedFile("file", 100000);
    quint32 crc = 1;
    EXPECT_EQ(GetFileCRC32(tree.path("missing"), crc), ENOENT);
    EXPECT_EQ(crc, 0u);

    // A read that fails in the middle of the file is an error, not the checksum of a part.
    modeltest::TestFileSource source;
    source.failAfter.insert("file", 70000);
    crc = 1;
    EXPECT_EQ(ComputeFileCRC32(source, tree.path("file"), false, crc), EIO);
    EXPECT_EQ(crc, 0u);
    // The first blocks lie before the failure.
    EXPECT_EQ(ComputeFileCRC32(source, tree.path("file"), true, crc), 0);
    EXPECT_EQ(crc, zlibCrc(tree.read("file").left(12288)));

    source.failAfter.insert("file", 0);   // the open fails
    EXPECT_EQ(ComputeFileCRC32(source, tree.path("file"), true, crc), EACCES);
}

TEST(FileChecksum, OnlyRegularFilesAreRead)
{
    // A pipe would block the open until someone writes to it, a device may never end: neither
    // has a content to compare, and the checksum says so at once.
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    ASSERT_EQ(::mkfifo(plat::encodePath(tree.path("pipe")).constData(), 0600), 0);
    tree.symlink("zero", "/dev/zero").symlink("null", "/dev/null");
    for (const char* name : {"pipe", "zero", "null"}) {
        for (bool firstBlocks : {false, true}) {
            quint32 crc = 1;
            EXPECT_NE(ComputeFileCRC32(LocalFileSystem::Instance(), tree.path(name), firstBlocks, crc), 0) << name;
            EXPECT_EQ(crc, 0u) << name;
            // The same where the listing saw a regular file that was replaced since: the type
            // of the opened file turns it down.
            ChecksumCache cache;
            crc = 1;
            EXPECT_NE(cache.Compute(LocalFileSystem::Instance(), tree.path(name), firstBlocks, crc, true), 0) << name;
            EXPECT_EQ(crc, 0u) << name;
        }
    }
}

// A file that ends before the size it had when it was opened.
class ShortSource : public LocalFileSystem {
public:
    std::unique_ptr<OpenedFile> OpenForRead(const QString& path, int& error) override
    {
        class Short : public OpenedFile {
        public:
            explicit Short(std::unique_ptr<OpenedFile> f) : m_file(std::move(f)) {}
            bool Identify(FileIdentity& identity) override
            {
                const bool ok = m_file->Identify(identity);
                identity.size += 10;   // the file was longer when it was opened
                return ok;
            }
            qint64 Read(char* buffer, qint64 size) override { return m_file->Read(buffer, size); }
            bool CanReadAt() const override { return m_file->CanReadAt(); }
            qint64 ReadAt(char* buffer, qint64 size, qint64 offset) override
            {
                return m_file->ReadAt(buffer, size, offset);
            }

        private:
            std::unique_ptr<OpenedFile> m_file;
        };
        std::unique_ptr<OpenedFile> file = LocalFileSystem::OpenForRead(path, error);
        return file ? std::make_unique<Short>(std::move(file)) : nullptr;
    }
};

TEST(FileChecksum, AFileCutShortWhileReadIsAnError)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.sizedFile("small", 500).sizedFile("big", 50000);
    ShortSource source;
    quint32 crc = 1;
    EXPECT_EQ(ComputeFileCRC32(source, tree.path("small"), false, crc), EIO);
    EXPECT_EQ(ComputeFileCRC32(source, tree.path("small"), true, crc), EIO);
    // The first blocks of a long file are complete however much the rest shrank.
    EXPECT_EQ(ComputeFileCRC32(source, tree.path("big"), true, crc), 0);
    // A file checksummed in pieces at once ends early in its last piece.
    tree.sizedFile("huge", kCrcPiecesFrom + 5000, 2);
    EXPECT_EQ(ComputeFileCRC32(source, tree.path("huge"), false, crc), EIO);
}

TEST(FileChecksum, BigFilesInPiecesGiveTheChecksumOfTheWholeFile)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    struct Case {
        qint64 size;
        const char* why;
    };
    const Case cases[] = {
        {kCrcPiecesFrom, "exactly the size from which pieces are taken"},
        {kCrcPiecesFrom + 12345, "a last piece shorter than the others"},
    };
    for (const Case& c : cases) {
        tree.sizedFile("big", c.size, 9);
        quint32 crc = 0;
        ASSERT_EQ(GetFileCRC32(tree.path("big"), crc), 0) << c.why;
        EXPECT_EQ(crc, zlibCrc(tree.read("big"))) << c.why;
    }
}

TEST(FileChecksum, CacheReadsAnUnchangedFileOnce)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.sizedFile("f", 30000, 1).mtime("f", 1700000000);
    modeltest::TestFileSource source;
    ChecksumCache cache;
    quint32 first = 0, again = 0, whole = 0;
    ASSERT_EQ(cache.Compute(source, tree.path("f"), true, first), 0);
    const int reads = source.reads;
    EXPECT_GT(reads, 0);
    ASSERT_EQ(cache.Compute(source, tree.path("f"), true, again), 0);
    EXPECT_EQ(source.reads, reads) << "an unchanged file is not read again";
    EXPECT_EQ(first, again);
    ASSERT_EQ(cache.Compute(source, tree.path("f"), false, whole), 0);
    EXPECT_GT(source.reads, reads) << "the whole-file checksum is a checksum of its own";
    EXPECT_EQ(whole, zlibCrc(tree.read("f")));

    // Same size, new content and time: read again.
    tree.sizedFile("f", 30000, 2).mtime("f", 1700000100);
    quint32 changed = 0;
    const int readsBefore = source.reads;
    ASSERT_EQ(cache.Compute(source, tree.path("f"), true, changed), 0);
    EXPECT_GT(source.reads, readsBefore);
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed, zlibCrc(tree.read("f").left(12288)));

    // Same size and the old time put back: the status-change time still tells.
    tree.sizedFile("f", 30000, 3).mtime("f", 1700000100);
    ASSERT_EQ(cache.Compute(source, tree.path("f"), true, changed), 0);
    EXPECT_EQ(changed, zlibCrc(tree.read("f").left(12288)));

    // A failure is never cached: once the file reads again, its checksum is right.
    source.failAfter.insert("f", 100);
    tree.mtime("f", 1700000200);
    EXPECT_EQ(cache.Compute(source, tree.path("f"), false, whole), EIO);
    source.failAfter.clear();
    EXPECT_EQ(cache.Compute(source, tree.path("f"), false, whole), 0);
    EXPECT_EQ(whole, zlibCrc(tree.read("f")));
}

TEST(FileChecksum, CacheKeepsEveryFileAsItGrowsAndAfterReserve)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i)
        tree.sizedFile(QStringLiteral("f%1").arg(i), 100 + i, i);
    for (const bool reserveFirst : {false, true}) {
        SCOPED_TRACE(reserveFirst ? "reserved" : "growing from empty");
        modeltest::TestFileSource source;
        ChecksumCache cache;
        if (reserveFirst)
            cache.Reserve(kFiles);
        std::vector<quint32> crcs(kFiles);
        for (int i = 0; i < kFiles; ++i)
            ASSERT_EQ(cache.Compute(source, tree.path(QStringLiteral("f%1").arg(i)), false, crcs[i]), 0);
        EXPECT_EQ(cache.Size(), kFiles);
        const int reads = source.reads;
        for (int i = 0; i < kFiles; ++i) {
            quint32 again = 0;
            ASSERT_EQ(cache.Compute(source, tree.path(QStringLiteral("f%1").arg(i)), false, again), 0);
            EXPECT_EQ(again, crcs[i]);
            EXPECT_EQ(again, zlibCrc(tree.read(QStringLiteral("f%1").arg(i)))) << i;
        }
        EXPECT_EQ(source.reads, reads) << "every file was found again";
        cache.Clear();
        EXPECT_EQ(cache.Size(), 0);
        quint32 crc = 0;
        ASSERT_EQ(cache.Compute(source, tree.path(QStringLiteral("f7")), false, crc), 0);
        EXPECT_GT(source.reads, reads) << "a cleared cache reads again";
    }
}


TEST(FileChecksum, TheFirstBlocksOfAListedFileReadInOneGoAreTheFilesOwn)
{
    // The pass over a folder's files hands each file's listed size along: where the read in one
    // go finds the file as listed, its bytes are the checksum; where the file changed since the
    // listing (grew, shrank, became a link or a pipe), the file is opened and looked at as
    // before. Both ways, with the ring and without, give the checksum of the file as it is now.
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    struct Case {
        const char* name;
        qint64 size;     // as it is on disk
        qint64 listed;   // as the listing saw it
        const char* why;
    };
    const Case cases[] = {
        {"one", 1, 1, "a file of one byte"},
        {"under", 12287, 12287, "just under the first blocks"},
        {"exact", 12288, 12288, "exactly the first blocks"},
        {"over", 12289, 12289, "just over: only the first blocks count"},
        {"big", 50000, 50000, "far over"},
        {"grew", 5000, 100, "grew since the listing"},
        {"shrank", 100, 5000, "shrank since the listing"},
        {"shrankBig", 5000, 50000, "shrank below the first blocks"},
        {"unknown", 700, -1, "no listed size: opened"},
    };
    for (const Case& c : cases)
        tree.sizedFile(c.name, c.size, static_cast<int>(c.size % 7));
    tree.file("target", "the target").symlink("nowLink", "target");
    ASSERT_EQ(::mkfifo(plat::encodePath(tree.path("nowPipe")).constData(), 0600), 0);

    for (const bool rings : {true, false}) {
        SCOPED_TRACE(rings ? "rings on" : "rings off");
        plat::setFileStartRingsEnabled(rings);
        std::unique_ptr<OpenedFolder> folder = LocalFileSystem::Instance().OpenFolderForFiles(dir.path());
        ASSERT_TRUE(folder);
        if (rings && plat::fileStartRingAvailable()) {
            const char* data = nullptr;
            EXPECT_EQ(folder->ReadListedFileStart("over", 12288, &data), 12288) << "the local folder reads in one go";
        }
        ChecksumCache cache;
        for (const Case& c : cases) {
            quint32 crc = 1;
            EXPECT_EQ(cache.Compute(*folder, c.name, true, crc, true, c.listed), 0) << c.why;
            EXPECT_EQ(crc, zlibCrc(tree.read(c.name).left(12288))) << c.why;
        }
        // Listed as a regular file with its size, now a link: read as the file it leads to.
        quint32 crc = 1;
        EXPECT_EQ(cache.Compute(*folder, "nowLink", true, crc, true, 10), 0);
        EXPECT_EQ(crc, zlibCrc("the target"));
        // Now a pipe: turned down at once, never waited on.
        crc = 1;
        EXPECT_NE(cache.Compute(*folder, "nowPipe", true, crc, true, 10), 0);
        EXPECT_EQ(crc, 0u);
    }
    plat::setFileStartRingsEnabled(true);
}

} // namespace
