/*
 * Checks that a replace which fails on the disk leaves the file's content intact, its backup whole
 * and no temporary file behind. The first tests use real faults: a tiny file system that is full
 * or read-only, and a folder without write permission. The others pass a FaultyReplaceDisk through
 * ReplaceOptions, whose hook can change the file in the middle of a run or make one call fail.
 * Afterwards the file, the backup and the folder listings are compared with bytes known
 * beforehand. The last test does this for random contents, encodings and faults, repeatable by
 * seed.
 */
#include "pellusk/core/match/ContentMatch.h"
#include "pellusk/core/match/ReplaceInFile.h"

#include "FaultyReplaceDisk.h"
#include "MatchTestFiles.h"
#include "platform/PathEncoding.h"
#include "testsupport/ScopedAnsiCodePage.h"
#include "testsupport/SmallFileSystem.h"
#include "testsupport/WithoutRootFileAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace pellusk;
using matchtest::ReadBytes;
using matchtest::Names;

QByteArray manyLines(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += "line " + QByteArray::number(i) + " of the file\r\n";
    return bytes;
}

// Returns void because ASSERT_EQ requires it; a failure ends this helper, not the test that called
// it.
void makeFolder(const QString& path)
{
    ASSERT_EQ(::mkdir(plat::encodePath(path).constData(), 0755), 0) << qPrintable(path);
}

class ReplaceFaultTest : public ::testing::Test {
protected:
    matchtest::MatchFiles files;
};

TEST_F(ReplaceFaultTest, AFullDiskLeavesTheOriginalAndNoTemporaryFile)
{
    const QString mountPoint = files.Path("small");
    makeFolder(mountPoint);
    // 64 << 10 is 65,536 bytes. The 1700 lines take 19 bytes each plus the digits of their
    // numbers, 37,990 in all, so the original fits and a second file of that size does not.
    testsupport::SmallFileSystem small(mountPoint, 64 << 10);
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QByteArray original = manyLines(1700);   // about 36 KB: no room for a second copy
    const QString path = mountPoint + "/f.txt";
    matchtest::WriteBytes(path, original);

    QString error;
    EXPECT_EQ(ReplaceInFile(path, "line", "LINE", kSearchMatchCase, {}, &error), kReplaceWriteFailed);
    EXPECT_TRUE(error.contains(qt_error_string(ENOSPC))) << qPrintable(error);
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(Names(mountPoint), QStringList{"f.txt"});

    // The backup does not fit either: the file is not touched.
    ReplaceOptions options;
    options.backupFolder = mountPoint + "/_$pelluskbackup";
    options.backupPath = options.backupFolder + "/f.txt";
    // The backup is made before the new content, so the same full disk now gives a different code.
    EXPECT_EQ(ReplaceInFile(path, "line", "LINE", kSearchMatchCase, options, &error), kReplaceBackupFailed);
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(Names(options.backupFolder), QStringList());
}

TEST_F(ReplaceFaultTest, AReadOnlyFileSystemOrFolderLeavesTheOriginal)
{
    const QString mountPoint = files.Path("small");
    makeFolder(mountPoint);
    testsupport::SmallFileSystem small(mountPoint, 64 << 10);
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString path = mountPoint + "/f.txt";
    matchtest::WriteBytes(path, "abc\n");
    // The file has to be written before this; afterwards the file system takes no more writes.
    ASSERT_TRUE(small.MakeReadOnly());
    QString error;
    EXPECT_EQ(ReplaceInFile(path, "b", "x", kSearchMatchCase, {}, &error), kReplaceWriteFailed);
    EXPECT_TRUE(error.contains(qt_error_string(EROFS))) << qPrintable(error);
    EXPECT_EQ(ReadBytes(path), QByteArray("abc\n"));

    const QString folder = files.Path("locked");
    makeFolder(folder);
    const QString inLocked = folder + "/f.txt";
    matchtest::WriteBytes(inLocked, "abc\n");
    // The file itself stays writable. What 0555 forbids is making another file beside it, which
    // the replace needs.
    ASSERT_EQ(::chmod(plat::encodePath(folder).constData(), 0555), 0);
    {
        // Root is not held back by permission bits, so without this the replace could succeed. The
        // block ends it before the folder's mode is put back and the results are read.
        testsupport::WithoutRootFileAccess asUser;
        EXPECT_EQ(ReplaceInFile(inLocked, "b", "x", kSearchMatchCase, {}, &error), kReplaceWriteFailed);
    }
    ::chmod(plat::encodePath(folder).constData(), 0755);
    EXPECT_EQ(ReadBytes(inLocked), QByteArray("abc\n"));
    EXPECT_EQ(Names(folder), QStringList{"f.txt"});
}

TEST_F(ReplaceFaultTest, AFileRemovedOrChangedDuringTheRunIsNotWrittenOver)
{
    struct {
        const char* why;
        QByteArray meanwhile;   // null: the file is removed
    } cases[] = {
        {"removed by another program", QByteArray()},
        {"rewritten by another program", "another program's text, longer than before\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = files.Write("f.txt", "abc\n");
        matchtest::FaultyReplaceDisk disk;
        disk.before = [&](const matchtest::FaultyReplaceDisk::Call& call) {
            // The backup's copy is made in the backup folder, so comparing the folder picks out
            // the later call for the new content. By then the original is backed up, which is why
            // the backup must hold "abc" in both cases.
            if (call.path == files.Folder() && QLatin1String(call.name) == QLatin1String("CreatePart")) {
                // the new content's file is made beside the file
                if (c.meanwhile.isNull())
                    ::unlink(plat::encodePath(path).constData());
                else
                    matchtest::WriteBytes(path, c.meanwhile);
            }
            // Zero lets the call go ahead: no fault is injected, and the failure has to come from
            // the replace noticing the change.
            return 0;
        };
        ReplaceOptions options;
        options.backupFolder = files.Path("_$pelluskbackup");
        options.backupPath = options.backupFolder + "/f.txt";
        options.disk = &disk;
        QString error;
        EXPECT_EQ(ReplaceInFile(path, "b", "x", kSearchMatchCase, options, &error), kReplaceWriteFailed);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(ReadBytes(path), c.meanwhile) << "neither made again nor written over";
        EXPECT_EQ(ReadBytes(options.backupPath), QByteArray("abc\n")) << "the original is recoverable";
        QStringList expected{"_$pelluskbackup"};
        if (!c.meanwhile.isNull())
            expected << "f.txt";
        // Decisive for the removed file: a null QByteArray equals an empty one, so comparing
        // contents alone would accept a file made again with nothing in it.
        EXPECT_EQ(Names(files.Folder()), expected);
        ::unlink(plat::encodePath(path).constData());
    }
}

// Random files in random encodings and random replacements, each with a fault at a random one
// of the calls that change the disk: afterwards the file holds either its old content or its
// new one (what the same replace gives without a fault), its backup holds the old content
// whenever the file holds the new one, and no temporary file stays. PELLUSK_REPLACE_SEED=<n>
// runs one case alone.
TEST_F(ReplaceFaultTest, EveryFileIsOldOrNewWhereverAWriteFails)
{
    // Code page 1252 has both accented e and the euro sign, so TE_ANSI can hold the whole
    // alphabet.
    const testsupport::ScopedAnsiCodePage western(1252);
    const QString alphabet = QStringLiteral("ab \u00E9\u20AC");
    const TextEncoding encodings[] = {TE_ANSI, TE_UTF8, TE_UTF16LE, TE_UTF16BE};
    const char* lineEnds[] = {"\n", "\r\n", "\r"};
    const int errors[] = {ENOSPC, EIO, EDQUOT};
    int first = 0, count = 300;
    if (const char* seed = std::getenv("PELLUSK_REPLACE_SEED")) {
        first = std::atoi(seed);
        count = 1;
    }
    for (int seed = first; seed < first + count; ++seed) {
        SCOPED_TRACE(seed);
        // The same seed draws the same numbers, so a failing case can be repeated alone. Adding,
        // removing or reordering a pick changes the cases that existing seeds give.
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const TextEncoding encoding = encodings[pick(4)];
        QString text;
        // Counts down to 0 inclusive, giving one to six lines of zero to nine letters. Line ends
        // are drawn per line, so a file may mix them and is never empty.
        for (int line = pick(6); line >= 0; --line) {
            for (int i = pick(10); i > 0; --i)
                text += alphabet[pick(alphabet.size())];
            text += QLatin1String(lineEnds[pick(3)]);
        }
        QString search;
        for (int i = 1 + pick(2); i > 0; --i)
            search += alphabet[pick(alphabet.size() - 1)];   // never a term of blanks alone
        // Zero, one or two copies of a letter against a term of one or two, so the content may
        // shrink, keep its length or grow.
        const QString replacement = QString(alphabet[pick(alphabet.size())]).repeated(pick(3));
        const int flags = kSearchMatchCase | (pick(2) ? kSearchWholeWord : 0);
        const QByteArray old = matchtest::Encoded(encoding, text, encoding != TE_ANSI && pick(2));

        // The new content, from a run without a fault.
        const QString reference = files.Write("reference.txt", old);
        // Zero is a valid result, as the term may not occur; negative values are failures.
        const int replaced = ReplaceInFile(reference, search, replacement, flags);
        ASSERT_GE(replaced, 0);
        const QByteArray renewed = ReadBytes(reference);

        const QString path = files.Write("f.txt", old);
        matchtest::FaultyReplaceDisk disk;
        // At most 12 calls change the disk: the backup's folders made, the copy and the new
        // content each made, written and finished, the sync, the copy's rename and the sync of
        // its name, the rename and the last sync.
        const int faultAt = pick(12);
        const int error = errors[pick(3)];
        // One call fails and those after it go ahead, so the replace is still able to clean up.
        disk.before = [&](const matchtest::FaultyReplaceDisk::Call& call) { return call.number == faultAt ? error : 0; };
        ReplaceOptions options;
        options.backupFolder = files.Path("_$pelluskbackup");
        // The extra level means two folders to make. The end of the round removes the copy but not
        // the folders, so later rounds may make fewer calls.
        options.backupPath = options.backupFolder + "/deep/f.txt";
        options.disk = &disk;
        const int result = ReplaceInFile(path, search, replacement, flags, options);

        const QByteArray now = ReadBytes(path);
        const QByteArray backup = ReadBytes(options.backupPath);
        if (result >= 0) {
            EXPECT_EQ(result, replaced);
            EXPECT_EQ(now, renewed);
        } else {
            EXPECT_EQ(now, old) << "a failed replace leaves the old content";
        }
        // When the content is unchanged, for example because the term does not occur, no backup is
        // demanded.
        if (now != old) {
            EXPECT_EQ(backup, old) << "the new content without its backup";
        }
        // The old content has at least one line end, so a null result means there is no copy, and
        // a partly written one fails here.
        EXPECT_TRUE(backup.isNull() || backup == old);
        EXPECT_EQ(Names(files.Folder()).filter(QStringLiteral(".part")), QStringList());
        EXPECT_EQ(Names(options.backupFolder + "/deep").filter(QStringLiteral(".part")), QStringList());
        ::unlink(plat::encodePath(options.backupPath).constData());
    }
}

} // namespace
