// The pair of sides: loading, the compare of mapped files (a sparse pair beyond 4 GiB), the
// commands' enabled states and saving.
#include "brisnal/core/HexEditor.h"
#include "brisnal/core/HexPair.h"
#include "brisnal/core/tests/RunsByRule.h"

#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"
#include "testsupport/SmallFileSystem.h"
#include "testsupport/PartFileLookAlikes.h"
#include "testsupport/PartFiles.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace brisnal {
namespace {

// Runs HexPair against real files in a temporary folder. A side is loaded, edited through its
// PieceBuffer and marked modified by hand, since no HexEditor is involved; then it is compared or
// saved, and the result is read from disk again. Much of this concerns the file behind a path: a
// save replaces the file that was loaded, asks when something else stands there, and refuses when
// the loaded file's own bytes have changed, because the unedited parts of a side still come from
// it. Other tests cover offsets above 32 bits, a full file system and memory use.
class HexPairTest : public ::testing::Test {
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.file(name);
        // O_TRUNC empties an existing file in place, so the name keeps the same file. Tests that
        // need another file under the name move the old one away first.
        const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // EXPECT, because a failing ASSERT returns without a value and does not compile in a
        // function that returns a path.
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
        return path;
    }
    // Opens the file anew with a buffer of its own, so it shows what is on disk and not what pair
    // holds.
    static QByteArray Read(const QString& path)
    {
        PieceBuffer buffer;
        EXPECT_TRUE(buffer.OpenFile(path));
        return buffer.Bytes(0, buffer.size());
    }
    // A sparse file of size bytes with the bytes given at their offsets; the rest is holes.
    static bool WriteSparse(const QString& path, qint64 size, const std::vector<std::pair<qint64, char>>& bytes)
    {
        const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // ftruncate sets the length without writing data. A failure is returned and not reported,
        // so that callers can skip where such a file cannot be made.
        bool ok = fd >= 0 && ::ftruncate(fd, size) == 0;
        for (const auto& [offset, byte] : bytes)
            ok = ok && ::pwrite(fd, &byte, 1, offset) == 1;
        if (fd >= 0)
            ::close(fd);
        return ok;
    }
    /// Loads path into the left side and changes its first byte to 'X'.
    void LoadAndEdit(const QString& path)
    {
        // A failed ASSERT here ends this helper, not the test that called it.
        ASSERT_TRUE(pair.LoadSide(kLeft, path));
        pair.Buffer(kLeft).Overwrite(0, 'X');
        pair.SetModified(kLeft, true);
    }
    static void Rename(const QString& from, const QString& to)
    {
        ASSERT_EQ(::rename(plat::encodePath(from).constData(), plat::encodePath(to).constData()), 0);
    }
    static void Link(const QString& target, const QString& link)
    {
        ASSERT_EQ(::symlink(plat::encodePath(target).constData(), plat::encodePath(link).constData()), 0);
    }
    static bool IsLink(const QString& path)
    {
        struct stat status {};
        // lstat looks at the link itself, where stat would follow it and report on the target.
        return ::lstat(plat::encodePath(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
    }
    static bool Exists(const QString& path)
    {
        struct stat status {};
        // True also for a link that leads nowhere, as lstat does not follow it.
        return ::lstat(plat::encodePath(path).constData(), &status) == 0;
    }
    /// Sets the file's modification time an hour back, so that a write to it now shows.
    static void MakeOld(const QString& path)
    {
        // The first entry is the access time, the second the modification time.
        const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, plat::encodePath(path).constData(), times, 0), 0);
    }
    /// Starts a case afresh: the folder holds only "s.bin" ("0123") and "outside/secret"
    /// ("secret"), whose paths it gives, and the pair holds nothing.
    std::pair<QString, QString> FreshFolderWithOutside()
    {
        // This removes the temporary folder itself; mkpath then makes it again together with
        // outside, so both steps have to come before the calls of Write.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.file("outside"));
        pair = HexPair();
        return {Write("s.bin", "0123"), Write("outside/secret", "secret")};
    }
    QStringList Entries(const QString& folder) const
    {
        // Hidden and System bring in names with a leading dot and dead links, so that leftovers of
        // a save are seen. Folders are not listed.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    // Declared before pair, so pair is destroyed first, while the folder still exists.
    testsupport::TempDir dir;
    HexPair pair;
};

TEST_F(HexPairTest, TwoFilesAreMappedAndCompared)
{
    ASSERT_TRUE(pair.LoadSide(kLeft, Write("a.bin", "AXCXE")));
    ASSERT_TRUE(pair.LoadSide(kRight, Write("b.bin", "ABCDEFG")));
    ASSERT_TRUE(pair.CompareFiles());
    // AXCXE and ABCDEFG differ at 1, at 3, and from 5 to 6, where the left side has ended: three
    // runs, given as the first, the last and the count.
    EXPECT_EQ(pair.Summary(), (DiffSummary{{1, 1}, {5, 6}, 3}));
    EXPECT_EQ(pair.MaxLength(), 7);
    EXPECT_EQ(pair.ByteAt(kLeft, 4), 'E');
    EXPECT_EQ(pair.ByteAt(kLeft, 5), -1);
    EXPECT_FALSE(pair.IsDifferent(0));
    EXPECT_TRUE(pair.IsDifferent(1));
    EXPECT_TRUE(pair.IsDifferent(5)) << "beyond the end of the left side";
    EXPECT_FALSE(pair.IsDifferent(7));
}

TEST_F(HexPairTest, CompareNeedsAPathAndComparesOnlyTwo)
{
    EXPECT_FALSE(pair.CompareFiles()) << "no path at all";
    ASSERT_TRUE(pair.LoadSide(kLeft, Write("a.bin", "AB")));
    // True although there is nothing to compare: with one side the call succeeds and leaves no
    // runs.
    EXPECT_TRUE(pair.CompareFiles());
    EXPECT_EQ(pair.Summary().count, 0) << "one side alone is not compared";
    EXPECT_FALSE(pair.IsDifferent(0));
    EXPECT_FALSE(pair.CanNextDiff(0, 0));

    ASSERT_TRUE(pair.LoadSide(kRight, Write("empty.bin", "")));
    ASSERT_TRUE(pair.CompareFiles());
    // Both bytes lie beyond the end of the empty side and so differ; the one run is both first and
    // last.
    EXPECT_EQ(pair.Summary(), (DiffSummary{{0, 1}, {0, 1}, 1})) << "an empty file against two bytes";
}

TEST_F(HexPairTest, AFileThatCannotBeOpenedLeavesTheSideEmptyWithItsPath)
{
    // Loaded first, so that the failed load of the left side can be shown to leave the right one
    // as it was.
    pair.LoadSide(kRight, Write("b.bin", "AB"));
    QString error;
    const QString missing = dir.file("missing.bin");
    EXPECT_FALSE(pair.LoadSide(kLeft, missing, &error));
    EXPECT_EQ(error, qt_error_string(ENOENT));
    EXPECT_EQ(pair.Path(kLeft), missing);
    EXPECT_FALSE(pair.IsLoaded(kLeft));
    EXPECT_EQ(pair.Length(kLeft), 0);
    EXPECT_TRUE(pair.IsLoaded(kRight));
    EXPECT_FALSE(pair.LoadSide(kLeft, dir.path(), &error)) << "a folder";
    EXPECT_EQ(error, qt_error_string(EISDIR));
}

TEST_F(HexPairTest, ASparsePairBeyondFourGiBIsComparedAtOffsetsAbove32Bits)
{
    // One byte more than 4 GiB, so the last offset does not fit in 32 bits. Cut down to 32 bits it
    // would become 0, where both files hold the same zero byte.
    const qint64 size = (qint64(1) << 32) + 1;
    const qint64 beyondInt = qint64(1) << 31;  // a 32-bit signed length ends before this
    const qint64 last = size - 1;               // 0x100000000
    const QString left = dir.file("left.img");
    const QString right = dir.file("right.img");
    if (!WriteSparse(left, size, {{beyondInt, 'L'}, {last, 'x'}}) || !WriteSparse(right, size, {{beyondInt, 'R'}, {last, 'y'}}))
        GTEST_SKIP() << "no sparse file of 4 GiB can be made here";

    ASSERT_TRUE(pair.LoadSide(kLeft, left));
    ASSERT_TRUE(pair.LoadSide(kRight, right));
    EXPECT_EQ(pair.Length(kLeft), size);
    ASSERT_TRUE(pair.CompareFiles());
    // The holes read as zeros on both sides, so the two planted bytes are the whole difference.
    EXPECT_EQ(pair.Summary(), (DiffSummary{{beyondInt, beyondInt}, {last, last}, 2}));
    EXPECT_EQ(pair.ByteAt(kLeft, last), 'x');
    EXPECT_EQ(pair.ByteAt(kRight, last), 'y');
    EXPECT_TRUE(pair.IsDifferent(last));
    EXPECT_FALSE(pair.IsDifferent(last - 1));

    EXPECT_EQ(pair.FirstDiff(), (DiffRun{beyondInt, beyondInt}));
    EXPECT_EQ(pair.LastDiff(), (DiffRun{last, last}));
    EXPECT_EQ(pair.NextDiff(0, 0, true), (DiffRun{beyondInt, beyondInt}));
    EXPECT_EQ(pair.NextDiff(beyondInt, beyondInt, true), (DiffRun{last, last}));
    EXPECT_EQ(pair.PrevDiff(last, last, true), (DiffRun{beyondInt, beyondInt}));
    // The navigation does not come round: behind the last run there is no next one.
    EXPECT_EQ(pair.NextDiff(last, last, true), std::nullopt);
}

TEST_F(HexPairTest, FilesLargerThanAReadBlockWithEdits)
{
    // Differences on both sides of the compare's block steps (256 KiB), in files read through
    // their descriptors, and in bytes inserted into the right side.
    QByteArray left(700 * 1024, '\0');
    // Varied content, so that bytes taken from a wrong offset would show up as differences. The
    // product reaches about 5.7 thousand million and needs a 64-bit qsizetype.
    for (qsizetype i = 0; i < left.size(); ++i)
        left[i] = char((i * 7919) >> 5);
    QByteArray right = left;
    // Inverting the bits makes each of these bytes differ for certain. Offsets 262143 and 262144
    // lie on the two sides of a block step and have to come out as one run.
    for (const qsizetype at : {qsizetype(0), qsizetype(256 * 1024 - 1), qsizetype(256 * 1024), qsizetype(512 * 1024 - 3)})
        right[at] = char(~right[at]);
    for (qsizetype at = 300000; at < 300100; ++at)
        right[at] = char(~right[at]);
    ASSERT_TRUE(pair.LoadSide(kLeft, Write("a.bin", left)));
    ASSERT_TRUE(pair.LoadSide(kRight, Write("b.bin", right)));
    pair.Buffer(kRight).Insert(400000, "inserted");
    // The same edit on the plain array keeps it equal to the edited side. From here on the right
    // bytes are shifted by eight against the left, and the right side is eight bytes longer.
    right.insert(400000, "inserted");
    ASSERT_TRUE(pair.CompareFiles());

    // The expected runs come from the plain arrays, without the pair, and give the first, the last
    // and the count to compare with.
    const std::vector<DiffRun> runs = RunsByRule(left, right);
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(pair.Summary(), (DiffSummary{runs.front(), runs.back(), qint64(runs.size())}));
}

// low and high are the two ends of the selection, both included; the flags are the expected states
// of the four commands for it.
struct EnabledCase {
    const char* why;
    qint64 low, high;
    bool first, next, prev, last;
};

TEST_F(HexPairTest, NavigationCommandsAreEnabledByTheSelection)
{
    // Runs {1, 2}, {4, 5} and {7, 7}.
    pair.LoadSide(kLeft, Write("a.bin", "AXXCYYEZ"));
    pair.LoadSide(kRight, Write("b.bin", "ABBCDDEF"));
    ASSERT_TRUE(pair.CompareFiles());
    // The first command is off when the first run is selected exactly, but on for 2 to 2, inside
    // that run. With 3 to 7 the next command is still on, since the run at 4 starts behind the
    // start of the selection. The last command is off in both rows whose selection takes in 7, the
    // start of the last run.
    const EnabledCase cases[] = {
        {"at the start", 0, 0, true, true, false, true},
        {"the first run selected", 1, 2, false, true, false, true},
        {"inside the first run", 2, 2, true, true, true, true},
        {"the middle run selected", 4, 5, true, true, true, true},
        {"the last run (one byte) selected", 7, 7, true, false, true, false},
        {"the last run's start inside a wide selection", 3, 7, true, true, true, false},
    };
    for (const EnabledCase& c : cases) {
        EXPECT_EQ(pair.CanFirstDiff(c.low, c.high), c.first) << c.why;
        EXPECT_EQ(pair.CanNextDiff(c.low, c.high), c.next) << c.why;
        EXPECT_EQ(pair.CanPrevDiff(c.low, c.high), c.prev) << c.why;
        EXPECT_EQ(pair.CanLastDiff(c.low, c.high), c.last) << c.why;
    }
}

TEST_F(HexPairTest, IdenticalFilesHaveNoRunAndNoNavigation)
{
    pair.LoadSide(kLeft, Write("a.bin", "same"));
    pair.LoadSide(kRight, Write("b.bin", "same"));
    ASSERT_TRUE(pair.CompareFiles());
    EXPECT_EQ(pair.Summary().count, 0);
    EXPECT_FALSE(pair.CanFirstDiff(0, 0));
    EXPECT_FALSE(pair.CanNextDiff(0, 0));
    EXPECT_FALSE(pair.CanPrevDiff(0, 0));
    EXPECT_FALSE(pair.CanLastDiff(0, 0));
}

TEST_F(HexPairTest, EditedBytesAreSavedExactlyAndReadBack)
{
    const QString path = Write("a.bin", "0123456789");
    pair.LoadSide(kLeft, path);
    PieceBuffer& bytes = pair.Buffer(kLeft);
    // The offsets count in the side as already edited: X123456789, then X1234abc56789, then 6 and
    // 7 go from offsets 9 and 10, and END follows the last byte.
    bytes.Overwrite(0, 'X');
    bytes.Insert(5, "abc");
    bytes.Remove(9, 2);
    bytes.Insert(bytes.size(), "END");
    pair.SetModified(kLeft, true);
    const QByteArray edited = "X1234abc589END";
    ASSERT_EQ(bytes.Bytes(0, bytes.size()), edited);

    QString error;
    ASSERT_EQ(pair.SaveSide(kLeft, &error), SaveResult::Saved) << qPrintable(error);
    EXPECT_FALSE(pair.IsModified(kLeft));
    EXPECT_EQ(Read(path), edited);
    EXPECT_EQ(pair.Buffer(kLeft).Bytes(0, 100), edited) << "the side reads the saved file";
    EXPECT_EQ(Entries(dir.path()), QStringList{"a.bin"}) << "no temporary file stays";

    HexPair reopened;
    ASSERT_TRUE(reopened.LoadSide(kLeft, path));
    EXPECT_EQ(reopened.Buffer(kLeft).Bytes(0, 100), edited);
}

TEST_F(HexPairTest, ASaveRemovesWhatAKilledSaveLeftAndLeavesARunningOnesFile)
{
    // A save killed while it wrote left its bytes under a part file's name, marked as the
    // suite's and held by no one now; another process saving into the same folder holds one of
    // its own.
    const QString path = Write("a.bin", "old");
    const QString stale = testsupport::PlantStalePartFile(dir.path());
    // This object has to live until the checks at the end: destroyed earlier, its file would no
    // longer be held by a running writer.
    plat::PartFile running;
    ASSERT_EQ(running.create(dir.path()), 0);
    plat::forgetPartFileFoldersForTests();
    pair.LoadSide(kLeft, path);
    pair.Buffer(kLeft).Insert(0, "new ");
    pair.SetModified(kLeft, true);
    ASSERT_EQ(pair.SaveSide(kLeft), SaveResult::Saved);
    EXPECT_EQ(Read(path), QByteArray("new old"));
    EXPECT_FALSE(QFile::exists(stale)) << "left by a save that died";
    EXPECT_TRUE(QFile::exists(running.path())) << "held by a save that runs";
}

TEST_F(HexPairTest, EveryKindOfSaveLeavesTheUsersFilesNamedLikeTemporaryFiles)
{
    for (const bool saveAs : {false, true}) {
        SCOPED_TRACE(saveAs ? "Save As" : "Save");
        // A folder of its own for each round, so that what one kind of save leaves or removes does
        // not affect the other.
        testsupport::TempDir folder;
        const QString path = folder.file("a.bin");
        testsupport::writeFile(path, "old");
        const testsupport::PartFileLookAlikes lookAlikes(folder.path());
        pair = HexPair();
        LoadAndEdit(path);
        QString text;
        const SaveResult result = saveAs ? pair.SaveSideAs(kLeft, folder.file("b.bin"), &text) : pair.SaveSide(kLeft, &text);
        ASSERT_EQ(result, SaveResult::Saved) << qPrintable(text);
        EXPECT_EQ(Read(saveAs ? folder.file("b.bin") : path), QByteArray("Xld"));
        lookAlikes.ExpectOnlyTheKilledWritersGone();
    }
}

TEST_F(HexPairTest, SaveDoesNotWriteThroughAPlantedTemporaryName)
{
    // Someone who may write into the folder plants the name a save would once have used.
    const QString path = Write("a.bin", "old");
    const QString victim = Write("victim.txt", "keep me");
    // A save that opened this name for writing would follow the link and overwrite victim.txt,
    // which is why the victim's bytes are checked as well as the saved ones.
    ASSERT_EQ(::symlink(plat::encodePath(victim).constData(), plat::encodePath(path + ".tmp").constData()), 0);
    pair.LoadSide(kLeft, path);
    pair.Buffer(kLeft).Insert(0, "new ");
    pair.SetModified(kLeft, true);
    ASSERT_EQ(pair.SaveSide(kLeft), SaveResult::Saved);
    EXPECT_EQ(Read(victim), QByteArray("keep me"));
    EXPECT_EQ(Read(path), QByteArray("new old"));
}

TEST_F(HexPairTest, SavingAReadOnlyFileReplacesItAndClearsTheMark)
{
    const QString path = Write("a.bin", "old");
    // Mode 0444 grants no one write access to the file. Replacing it by a new file under the same
    // name depends on the rights to the folder instead.
    ASSERT_EQ(::chmod(plat::encodePath(path).constData(), 0444), 0);
    pair.LoadSide(kLeft, path);
    pair.Buffer(kLeft).Overwrite(0, 'n');
    pair.SetModified(kLeft, true);
    ASSERT_EQ(pair.SaveSide(kLeft), SaveResult::Saved);
    EXPECT_EQ(Read(path), QByteArray("nld"));
    struct stat status {};
    ASSERT_EQ(::stat(plat::encodePath(path).constData(), &status), 0);
    // The mask drops the file type bits. The owner may write to the new file, so the read-only
    // mark is gone.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(HexPairTest, SaveOntoAFullFileSystemLeavesTheTargetAndTheEdits)
{
    const QString mountPoint = dir.file("small");
    QDir(dir.path()).mkdir("small");
    // 64 KiB hold the original of 30 KiB but not the edited side of 70 KiB, so the save is bound
    // to run out of room.
    testsupport::SmallFileSystem small(mountPoint, 64 << 10);
    // Mounting depends on the system and the rights of the process, so without it the test is
    // skipped and does not fail.
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";

    const QByteArray original(30 << 10, 'o');
    const QString path = mountPoint + "/side.bin";
    {
        const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(fd, original.constData(), size_t(original.size())), original.size());
        ::close(fd);
    }
    ASSERT_TRUE(pair.LoadSide(kLeft, path));
    pair.Buffer(kLeft).Insert(0, QByteArray(40 << 10, 'n'));
    pair.SetModified(kLeft, true);

    QString error;
    EXPECT_EQ(pair.SaveSide(kLeft, &error), SaveResult::Failed);
    EXPECT_TRUE(error.contains("couldn't be saved")) << qPrintable(error);
    EXPECT_TRUE(error.contains(qt_error_string(ENOSPC))) << qPrintable(error);
    EXPECT_EQ(Read(path), original);
    EXPECT_EQ(Entries(mountPoint), QStringList{"side.bin"}) << "no half-written file stays";
    EXPECT_TRUE(pair.IsModified(kLeft));
    EXPECT_EQ(pair.Length(kLeft), (70 << 10)) << "the edits in memory stay";
}

TEST_F(HexPairTest, AFailedSaveAsKeepsThePathAndTheModifiedMark)
{
    const QString path = Write("a.bin", "abc");
    pair.LoadSide(kLeft, path);
    pair.Buffer(kLeft).Overwrite(0, 'X');
    pair.SetModified(kLeft, true);
    QString error;
    // The folder does not exist, so the file cannot be created. The side has to stay as it was,
    // which lets the second attempt below save the same edit.
    EXPECT_EQ(pair.SaveSideAs(kLeft, dir.file("no/such/folder/b.bin"), &error), SaveResult::Failed);
    EXPECT_TRUE(error.startsWith("Couldn't create file: ")) << qPrintable(error);
    EXPECT_EQ(pair.Path(kLeft), path);
    EXPECT_TRUE(pair.IsModified(kLeft));

    const QString other = dir.file("b.bin");
    ASSERT_EQ(pair.SaveSideAs(kLeft, other, &error), SaveResult::Saved) << qPrintable(error);
    // The side takes the new path once the save has succeeded; a.bin keeps its old bytes.
    EXPECT_EQ(pair.Path(kLeft), other);
    EXPECT_FALSE(pair.IsModified(kLeft));
    EXPECT_EQ(Read(other), QByteArray("Xbc"));
    EXPECT_EQ(Read(path), QByteArray("abc"));
}


TEST_F(HexPairTest, ASaveReplacesOnlyTheFileThatWasLoadedUnlessTheUserAgrees)
{
    // What happened to the loaded file's name between the load and the save; whose bytes are
    // replaced when the user agrees.
    struct Case {
        const char* what;
        // Run between the load and the save, to alter what stands under the path.
        std::function<void(const QString& path, const QString& outside)> change;
        const char* question;
        // True for a link to an existing file: a save with the user's yes follows it and writes
        // the target. In the other cases a plain file ends up at the path itself.
        bool yesWritesOutside;
    };
    const Case cases[] = {
        {"another file put in its place",
         [&](const QString& path, const QString&) {
             // The loaded file has to be moved away first: Write on the same name would change
             // that file in place and not put another one there.
             Rename(path, path + ".moved");
             Write("s.bin", "other");
         },
         "another file has been put in the place of", false},
        {"a link to an outside file planted in its place",
         [&](const QString& path, const QString& outside) {
             Rename(path, path + ".moved");
             Link(outside, path);
         },
         "has become a link to\n", true},
        {"a link that leads nowhere planted in its place",
         [&](const QString& path, const QString& outside) {
             Rename(path, path + ".moved");
             Link(outside + ".none", path);
         },
         "has become a link to\n", false},
        {"moved away", [&](const QString& path, const QString&) { Rename(path, path + ".moved"); },
         "no longer exists", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [path, outside] = FreshFolderWithOutside();
        LoadAndEdit(path);
        c.change(path, outside);
        // Kept for comparison after the refused save. It is empty for a link and for a missing
        // file, and the check below is then left out.
        const QByteArray atPath = Exists(path) && !IsLink(path) ? Read(path) : QByteArray();

        QString text;
        EXPECT_EQ(pair.SaveSide(kLeft, &text), SaveResult::NotTheLoadedFile);
        EXPECT_TRUE(text.contains(c.question)) << qPrintable(text);
        EXPECT_TRUE(text.contains(path)) << qPrintable(text);
        EXPECT_EQ(Read(outside), QByteArray("secret"));
        EXPECT_EQ(Read(path + ".moved"), Exists(path + ".moved") ? QByteArray("0123") : QByteArray());
        if (!atPath.isEmpty()) {
            EXPECT_EQ(Read(path), atPath);
        }
        EXPECT_TRUE(pair.IsModified(kLeft));
        EXPECT_EQ(Entries(dir.path()).filter(".part"), QStringList()) << "no temporary file";

        // The user's yes: the file the path leads to now gets the bytes.
        ASSERT_EQ(pair.SaveSide(kLeft, &text, true), SaveResult::Saved) << qPrintable(text);
        // X comes from the edit and 123 from the loaded file, which has another name by now: the
        // pair still reads it after the rename.
        EXPECT_EQ(Read(c.yesWritesOutside ? outside : path), QByteArray("X123"));
        if (!c.yesWritesOutside) {
            EXPECT_EQ(Read(outside), QByteArray("secret"));
        }
        // A link with a target stays a link. A dead one gives way to a plain file, and its missing
        // target is not created.
        EXPECT_EQ(IsLink(path), c.yesWritesOutside);
        EXPECT_FALSE(Exists(outside + ".none"));
        EXPECT_FALSE(pair.IsModified(kLeft));
        // Saved once, the file written is the one the next save replaces without a question.
        pair.Buffer(kLeft).Overwrite(1, 'Y');
        pair.SetModified(kLeft, true);
        EXPECT_EQ(pair.SaveSide(kLeft, &text), SaveResult::Saved) << qPrintable(text);
    }
}

TEST_F(HexPairTest, AYesReplacesOnlyTheFileTheQuestionNamed)
{
    // Between the question and the yes the link is turned elsewhere (or the name taken by
    // another file): the yes was not given for that, so nothing is written and the question
    // comes again, naming what stands there now.
    struct Case {
        const char* what;
        std::function<void(const QString& path, const QString& outside)> change;
        const char* question;
    };
    const Case cases[] = {
        {"the link turned to another outside file",
         [&](const QString& path, const QString& outside) {
             ::unlink(plat::encodePath(path).constData());
             Link(outside + "2", path);
         },
         "has become a link to\n"},
        {"a file put where nothing stood",
         [&](const QString& path, const QString&) {
             ::unlink(plat::encodePath(path).constData());
             Write("s.bin", "appeared");
         },
         "another file has been put in the place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [path, outside] = FreshFolderWithOutside();
        // A second outside file, to which the link is turned after the question has named the
        // first.
        Write("outside/secret2", "secret2");
        LoadAndEdit(path);
        Rename(path, path + ".moved");
        // The question a row expects also chooses its start: a link to outside/secret for the
        // first row, an empty place for the second.
        if (QByteArray(c.question).startsWith("has become"))
            Link(outside, path);
        QString text;
        ASSERT_EQ(pair.SaveSide(kLeft, &text), SaveResult::NotTheLoadedFile);
        c.change(path, outside);
        // The yes belongs to the state the last question described. That state has changed, so the
        // save asks again and writes nothing.
        ASSERT_EQ(pair.SaveSide(kLeft, &text, true), SaveResult::NotTheLoadedFile) << qPrintable(text);
        EXPECT_TRUE(text.contains(c.question)) << qPrintable(text);
        EXPECT_EQ(Read(outside), QByteArray("secret"));
        EXPECT_EQ(Read(outside + "2"), QByteArray("secret2"));
        EXPECT_TRUE(pair.IsModified(kLeft));
        // A yes to the new question writes what it named.
        ASSERT_EQ(pair.SaveSide(kLeft, &text, true), SaveResult::Saved) << qPrintable(text);
        // In the first row Read follows the link, so these bytes are in outside/secret2; in the
        // second they are in s.bin itself.
        EXPECT_EQ(Read(path), QByteArray("X123"));
        EXPECT_EQ(Entries(dir.path()).filter(".part"), QStringList()) << "no temporary file";
    }
}

TEST_F(HexPairTest, AFileLoadedThroughALinkIsSavedThroughItWithoutAQuestion)
{
    QDir().mkpath(dir.file("real"));
    const QString real = Write("real/data.bin", "0123");
    const QString link = dir.file("s.bin");
    Link(real, link);
    // The link was already there at the load, so it is no surprise at the save. A link that turns
    // up later leads to the question tested above.
    LoadAndEdit(link);
    QString text;
    ASSERT_EQ(pair.SaveSide(kLeft, &text), SaveResult::Saved) << qPrintable(text);
    EXPECT_TRUE(IsLink(link)) << "the link stays";
    EXPECT_EQ(Read(real), QByteArray("X123"));
}

TEST_F(HexPairTest, ASideThatCouldNotBeLoadedDoesNotReplaceAFileWithoutAQuestion)
{
    const QString path = dir.file("new.bin");
    EXPECT_FALSE(pair.LoadSide(kLeft, path));
    // The failed load leaves the side empty but with its path, so bytes can be inserted and saved
    // under that name.
    pair.Buffer(kLeft).Insert(0, "typed");
    pair.SetModified(kLeft, true);
    // Made after the failed load: the side was not read from this file, so a save has to ask
    // before replacing it.
    Write("new.bin", "made meanwhile");
    QString text;
    EXPECT_EQ(pair.SaveSide(kLeft, &text), SaveResult::NotTheLoadedFile);
    EXPECT_TRUE(text.contains("was not loaded here")) << qPrintable(text);
    EXPECT_EQ(Read(path), QByteArray("made meanwhile"));
    ::unlink(plat::encodePath(path).constData());
    ASSERT_EQ(pair.SaveSide(kLeft, &text), SaveResult::Saved) << "nothing stands in the way" << qPrintable(text);
    EXPECT_EQ(Read(path), QByteArray("typed"));
}

TEST_F(HexPairTest, AFileChangedOnDiskSinceItWasLoadedIsSavedNowhere)
{
    struct Case {
        const char* what;
        std::function<void(const QString& path)> change;
        const char* says;
    };
    // Eight bytes are cut to 3, extended by 4 to 12, or overwritten at 4 and 5. The last change
    // keeps the length, so the size cannot give it away; the modification time can.
    const Case cases[] = {
        {"cut short", [](const QString& path) { ::truncate(plat::encodePath(path).constData(), 3); },
         "it was 8 bytes long and is now 3 bytes long"},
        {"extended",
         [](const QString& path) {
             const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_APPEND);
             EXPECT_EQ(::write(fd, "more", 4), 4);
             ::close(fd);
         },
         "it was 8 bytes long and is now 12 bytes long"},
        {"written in place",
         [](const QString& path) {
             const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY);
             EXPECT_EQ(::pwrite(fd, "zz", 2, 4), 2);
             ::close(fd);
         },
         "another program wrote to it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Write("s.bin", "01234567");
        // Done before the load, so that the pair sees the old time. Otherwise file and change
        // could be so close together that their times do not differ.
        MakeOld(path);
        pair = HexPair();
        LoadAndEdit(path);
        // Goes in right behind the eight loaded bytes. The inserted bytes are not in the file, so
        // a change on disk does not touch them.
        pair.Buffer(kLeft).Insert(8, "END");
        c.change(path);
        const QByteArray changed = Read(path);

        QString text;
        EXPECT_EQ(pair.SaveSide(kLeft, &text), SaveResult::SourceChanged);
        EXPECT_TRUE(text.contains("was changed on disk after it was loaded: " + QString::fromUtf8(c.says)))
            << qPrintable(text);
        EXPECT_TRUE(text.contains("Open the file again")) << qPrintable(text);
        EXPECT_FALSE(text.contains("Please try to use")) << "Save As cannot help either";
        // Save As cannot save the bytes that are gone either.
        const QString other = dir.file("other.bin");
        // A new name does not help, because the unedited bytes would still have to be read from
        // the file that has changed.
        EXPECT_EQ(pair.SaveSideAs(kLeft, other, &text), SaveResult::SourceChanged);
        EXPECT_FALSE(Exists(other));
        EXPECT_EQ(Read(path), changed);
        EXPECT_EQ(pair.Path(kLeft), path);
        EXPECT_TRUE(pair.IsModified(kLeft));
        // Asks for the inserted bytes alone, since loaded bytes before them may be gone from the
        // file.
        EXPECT_EQ(pair.Buffer(kLeft).Bytes(8, 3), QByteArray("END")) << "the edits stay";
        // Neither other.bin nor a temporary file may be left behind by the two refused saves.
        EXPECT_EQ(Entries(dir.path()), QStringList{"s.bin"});
    }
}

/// The peak resident size of this process since the last ResetPeak, in bytes (-1 unknown).
long long PeakResident()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return -1;
    char line[256];
    long long kb = -1;
    // VmHWM is the high-water mark of resident memory, in units of 1024 bytes. If the line is
    // absent, kb stays -1 and the caller learns that the value is unknown.
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1)
            break;
    std::fclose(status);
    return kb < 0 ? -1 : kb * 1024;
}

// Writing 5 to clear_refs sets the high-water mark back to the current resident size. On false the
// caller leaves the memory check out.
bool ResetPeak()
{
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "we");
    if (!clear)
        return false;
    const bool ok = std::fputs("5", clear) >= 0;
    // fputs may only fill a buffer that is written out by fclose, so the result of fclose counts
    // too. It stands first in the condition so that the file is closed even when ok is false.
    return std::fclose(clear) == 0 && ok;
}

TEST_F(HexPairTest, ASparseFileIsSavedWithItsHolesInBoundedMemory)
{
    const qint64 size = (qint64(1) << 32) + 4096;
    const qint64 middle = qint64(1) << 31;
    const QString path = dir.file("sparse.img");
    // The planted bytes lie at the start, at 2 GiB and at the very end, which leaves two holes of
    // about 2 GiB each.
    if (!WriteSparse(path, size, {{0, 'a'}, {middle, 'm'}, {size - 1, 'z'}}))
        GTEST_SKIP() << "no sparse file of 4 GiB can be made here";
    ASSERT_TRUE(pair.LoadSide(kLeft, path));
    // Done before the insertion, while the m is still at middle; afterwards it stands one byte
    // further on.
    pair.Buffer(kLeft).Overwrite(middle, 'M');
    pair.Buffer(kLeft).Insert(1, "i");   // every byte after it moves by one
    pair.SetModified(kLeft, true);

    // Reset and measured after loading and editing, so that the growth seen below belongs to the
    // save.
    const bool peakKnown = ResetPeak();
    const long long before = PeakResident();
    QString text;
    ASSERT_EQ(pair.SaveSide(kLeft, &text), SaveResult::Saved) << qPrintable(text);
    if (peakKnown && before > 0) {
        // The limit of 64 MiB is far below the 4 GiB of the side, so a save that held the whole
        // side in memory would fail here.
        EXPECT_LT(PeakResident() - before, 64ll << 20) << "memory stays bounded";
    }

    struct stat status {};
    ASSERT_EQ(::stat(plat::encodePath(path).constData(), &status), 0);
    EXPECT_EQ(status.st_size, size + 1);
    // st_blocks counts units of 512 bytes. Less than 1 MiB allocated for more than 4 GiB shows
    // that the zeros were not written out.
    EXPECT_LT(qint64(status.st_blocks) * 512, qint64(1) << 20) << "the holes stay holes";
    PieceBuffer saved;
    ASSERT_TRUE(saved.OpenFile(path));
    // The length is given because the literal holds a zero byte, at which the array would
    // otherwise end.
    EXPECT_EQ(saved.Bytes(0, 3), QByteArray("ai\0", 3));
    // The insertion moved M to middle + 1 and z to size, which is why this read and the next start
    // with a zero byte.
    EXPECT_EQ(saved.Bytes(middle, 3), QByteArray("\0M\0", 3));
    EXPECT_EQ(saved.Bytes(size - 1, 2), QByteArray("\0z", 2));
}

} // namespace
} // namespace brisnal
