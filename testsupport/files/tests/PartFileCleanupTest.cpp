// Every kind of write into a folder through the disk seam removes what a killed writer of the
// suite left there (a marked part file no one holds, and its link), and nothing else: a live
// writer's part file stays, and so does every file of the user's that merely has such a name.
#include "Common/files/LocalFileSystem.h"
#include "platform/AtomicFile.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "testsupport/CrossDevice.h"
#include "testsupport/PartFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace {

// lstat looks at the entry itself, so a link whose target is missing still counts as existing. The
// links planted below mostly dangle, and a check that followed them would report them gone.
bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(plat::encodePath(path).constData(), &st) == 0;
}

TEST(PartFileCleanup, EveryWriteRemovesOnlyWhatAKilledWriterOfTheSuiteLeft)
{
    testsupport::TempDir dir;
    const QString src = dir.file("src"), t = dir.file("t");
    testsupport::TreeBuilder(src).file("a.txt", "source").file("tree/b.txt", "b").symlink("link", "a.txt");
    LocalFileSystem& fs = LocalFileSystem::Instance();
    int error = 0;
    // Each entry is one way of writing into t, and run gives 0 on success or an error code. The
    // captures are by reference, so the table must not outlive src, t, fs and error.
    const struct Write {
        const char* why;
        std::function<int()> run;
    } writes[] = {
        {"CopyFile", [&] { return fs.CopyFile(src + "/a.txt", t + "/copy.txt"); }},
        {"CopyFile of a link", [&] { return fs.CopyFile(src + "/link", t + "/link"); }},
        {"CopyFileReporting", [&] { return fs.CopyFileReporting(src + "/a.txt", t + "/copy.txt", [](qint64, qint64) { return false; }); }},
        {"CopyFileBelow", [&] { return fs.CopyFileBelow(src, "a.txt", t, "below.txt"); }},
        {"KeepFileBelow", [&] { return fs.KeepFileBelow(src, "a.txt", t, "kept.txt"); }},
        {"CopyTree", [&] { return fs.CopyTree(src + "/tree", t, false, nullptr, {}, nullptr); }},
        {"CreateTemporaryFile and RenameOver",
         [&] {
             std::unique_ptr<TemporaryFile> temp = fs.CreateTemporaryFile(t, error);
             if (!temp)
                 return error;
             // A true result from Write is taken as a failure and becomes ENOSPC; the rename is
             // tried only after a false one.
             const int err = temp->Write("saved") ? ENOSPC : fs.RenameOver(temp->Path(), t + "/saved.txt");
             // Keep() is reached only once the rename succeeded. After either error the
             // TemporaryFile is destroyed without it.
             if (err == 0)
                 temp->Keep();
             return err;
         }},
        {"a move from another file system",
         [&] {
             testsupport::writeFile(src + "/moved.txt", "moved");
             // This object must live until the move has returned, which is why it is a named local
             // and not a temporary.
             const testsupport::CrossDevice otherDisk;
             return fs.MoveNoReplace(src + "/moved.txt", t + "/moved.txt");
         }},
        {"writeFileAtomically", [&] { return plat::writeFileAtomically(t + "/atomic.txt", "atomic") ? 0 : EIO; }},
    };
    const char* const lookAlikes[] = {".zandrel-1.part", ".zandrel-cafe.part", ".zandrel-0123456789abcdef.part",
                                      ".zandrel-beef.link"};
    for (const Write& write : writes) {
        SCOPED_TRACE(write.why);
        // The round before ended with RemoveTree(t), so the target folder is made anew for each
        // kind of write.
        testsupport::TreeBuilder(t).folder(QString());
        QStringList users;
        for (const char* name : lookAlikes) {
            users << t + u'/' + QString::fromLatin1(name);
            if (users.back().endsWith(QStringLiteral(".link")))
                testsupport::TreeBuilder(t).symlink(QString::fromLatin1(name), "copy.txt");
            else
                testsupport::writeFile(users.back(), "the user's");
        }
        // Held open by this process across the write below, which makes it the part file of a
        // writer still alive.
        plat::PartFile live;
        ASSERT_EQ(live.create(t), 0);
        QString staleLink;
        // Planted after live.create(), so that the write under test is the only suite operation
        // between the planting and the checks, and the removal can be put down to it.
        const QString stale = testsupport::PlantStalePartFile(t, &staleLink);

        EXPECT_EQ(write.run(), 0);

        EXPECT_FALSE(exists(stale)) << "a killed writer's part file goes";
        EXPECT_FALSE(exists(staleLink)) << "and the link it guarded";
        EXPECT_TRUE(exists(live.path())) << "a live writer's stays";
        for (const QString& user : users) {
            EXPECT_TRUE(exists(user)) << "a user's file stays: " << user.toStdString();
            // The name alone must not decide ownership: these names resemble the suite's own, yet
            // the answer has to be no, while the live part file below gives yes.
            EXPECT_FALSE(fs.IsOwnTemporaryFile(user)) << user.toStdString();
        }
        EXPECT_TRUE(fs.IsOwnTemporaryFile(live.path()));
        // The live file goes first, through its own object, before the tree around it is removed.
        live.remove();
        fs.RemoveTree(t);
    }
}

} // namespace
