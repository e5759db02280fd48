// The disk seam's contract, the same on the disk and in memory: below a held root no call
// passes a link (a folder swapped for one is refused, and the folder it leads to stays as it
// was), a root is held as the folder it was when held, the tree calls hold the folder they work
// on, and temporary files are the suite's own, told apart from a user's look-alike.
#include "testsupport/files/FaultyFileSystem.h"
#include "testsupport/files/TestSide.h"
#include "testsupport/files/TreeSnapshot.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::FsKind;
using testsupport::TestSide;

class HeldRootsContract : public ::testing::TestWithParam<FsKind> {
protected:
    HeldRootsContract() : side(GetParam()), fs(side.fs())
    {
        side.tree().file("r/in/file.txt", "inside").file("r/in/sub/deep.txt", "deep").file("r/x.txt", "x")
            .file("out/file.txt", "outside").file("out/sub/deep.txt", "outside deep").mtime("out/file.txt", 1000000000);
    }
    QString P(const QString& relative) const { return side.path(relative); }
    TreeSnapshot outside() const { return TakeSnapshot(P("out"), side.memory()); }
    // Another program swaps the folder r/in for a link to the outside folder.
    void swapInForLink()
    {
        ASSERT_EQ(fs.MoveNoReplace(P("r/in"), P("r/aside")), 0);
        side.tree().symlink("r/in", P("out"));
    }

    TestSide side;
    FileSystem& fs;
};

TEST_P(HeldRootsContract, AFolderSwappedForALinkBelowARootIsRefusedByEveryCall)
{
    const TreeSnapshot before = outside();
    swapInForLink();
    EXPECT_EQ(fs.Kind(P("r/in/file.txt")), 1) << "without a root held the path is taken as given";

    const HeldRoots roots(fs, {P("r")});
    int error = 0;
    plat::FileStat st;
    std::vector<FolderEntry> entries;
    QStringList names;
    const struct Case {
        const char* call;
        std::function<int()> run;
    } cases[] = {
        {"Kind", [&] { return fs.Kind(P("r/in/file.txt")) == -1 ? ELOOP : 0; }},
        {"Status", [&] { return fs.Status(P("r/in/file.txt"), st, true) ? 0 : ELOOP; }},
        {"ListFolder", [&] { return fs.ListFolder(P("r/in"), true, entries, nullptr); }},
        {"ListFolder names", [&] { return fs.ListFolder(P("r/in/sub"), names); }},
        {"OpenForRead", [&] { return fs.OpenForRead(P("r/in/file.txt"), error) ? 0 : error; }},
        {"CopyFile into", [&] { return fs.CopyFile(P("r/x.txt"), P("r/in/new.txt")); }},
        {"CopyFile over", [&] { return fs.CopyFile(P("r/x.txt"), P("r/in/file.txt")); }},
        {"CopyFile from", [&] { return fs.CopyFile(P("r/in/file.txt"), P("r/copy.txt")); }},
        {"MoveNoReplace into", [&] { return fs.MoveNoReplace(P("r/x.txt"), P("r/in/moved.txt")); }},
        {"MoveNoReplace from", [&] { return fs.MoveNoReplace(P("r/in/file.txt"), P("r/moved.txt")); }},
        {"RemoveFile", [&] { return fs.RemoveFile(P("r/in/file.txt")); }},
        {"RemoveFolder", [&] { return fs.RemoveFolder(P("r/in/sub")); }},
        {"RemoveTree below", [&] { return fs.RemoveTree(P("r/in/sub")); }},
        {"MakeFolder", [&] { return fs.MakeFolder(P("r/in/made")); }},
        {"SetTimes", [&] { return fs.SetTimes(P("r/in/file.txt"), 0, 0); }},
        {"SetMode", [&] { return fs.SetMode(P("r/in/file.txt"), 0777); }},
        {"CopyTree into", [&] { return fs.CopyTree(P("r/aside"), P("r/in/copy"), false, nullptr, {}, nullptr); }},
        {"CopyTree from", [&] { return fs.CopyTree(P("r/in"), P("r/copy"), false, nullptr, {}, nullptr); }},
        {"CreateTemporaryFile", [&] { return fs.CreateTemporaryFile(P("r/in/sub"), error) ? 0 : error; }},
        {"RenameOver", [&] { return fs.RenameOver(P("r/x.txt"), P("r/in/file.txt")); }},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.run(), 0) << c.call;
    }
    EXPECT_FALSE(fs.Exists(P("r/copy.txt")));
    EXPECT_EQ(SnapshotDifferences(before, outside()), QStringList()) << "the outside folder was not touched";
    EXPECT_EQ(fs.RemoveTree(P("r/in")), 0) << "the link itself goes";
    EXPECT_EQ(fs.Kind(P("r/in")), -1);
    EXPECT_EQ(SnapshotDifferences(before, outside()), QStringList());
}

TEST_P(HeldRootsContract, ARootIsTheFolderItWasWhenHeld)
{
    const HeldRoots roots(fs, {P("r")});
    // The root's own way is taken as given once; later renames of it do not lead calls elsewhere.
    ASSERT_EQ(fs.MoveNoReplace(P("r"), P("moved")), 0);
    side.tree().file("r/x.txt", "a new folder under the old name");
    EXPECT_EQ(fs.CopyFile(P("r/x.txt"), P("r/y.txt")), 0);
    int error = 0;
    std::unique_ptr<OpenedFile> file = fs.OpenForRead(P("moved/y.txt"), error);
    EXPECT_TRUE(file) << "the copy went into the folder held";
}

TEST_P(HeldRootsContract, ARootNotThereYetIsHeldOnceMade)
{
    const HeldRoots roots(fs, {P("later")});
    EXPECT_EQ(fs.MakeFolder(P("later/sub")), ENOENT);
    ASSERT_EQ(fs.MakeFolder(P("later")), 0);
    EXPECT_EQ(fs.MakeFolder(P("later/sub")), 0);
    side.tree().symlink("later/link", P("out"));
    EXPECT_EQ(fs.CopyFile(P("r/x.txt"), P("later/link/x.txt")), ELOOP);
    EXPECT_FALSE(fs.Exists(P("out/x.txt")));
}

// A tree call holds its folder as a root while it runs: a folder below it swapped for a link
// between two of its steps is never followed, and the folder the link leads to stays.
TEST_P(HeldRootsContract, TreeCallsRefuseAFolderSwappedWhileTheyRun)
{
    side.tree().file("r/in/sub/more.txt", "more").file("r/in/sub/most.txt", "most");
    const TreeSnapshot before = outside();
    for (const testsupport::FsCall call : {testsupport::FsCall::RemoveTree, testsupport::FsCall::CopyTree}) {
        SCOPED_TRACE(testsupport::FaultyFileSystem::CallName(call));
        side.tree().file("r/in/sub/more.txt", "more").file("r/in/sub/most.txt", "most").file("r/in/file.txt", "f");
        testsupport::FaultyFileSystem faulty(fs);
        bool swapped = false;
        faulty.before = [&](const testsupport::FsCallInfo& info) {
            // Between the tree call's first step in r/in/sub and its next one.
            if (!swapped && info.path.contains(QStringLiteral("/in/sub/"))) {
                swapped = true;
                EXPECT_EQ(fs.MoveNoReplace(P("r/in/sub"), P("r/sub-aside")), 0);
                side.tree().symlink("r/in/sub", P("out/sub"));
            }
            return testsupport::FsFault{};
        };
        const int result = call == testsupport::FsCall::RemoveTree
                               ? faulty.RemoveTree(P("r/in"))
                               : faulty.CopyTree(P("r/in"), P("r/copy"), false, nullptr, {}, nullptr);
        EXPECT_TRUE(swapped);
        EXPECT_NE(result, 0);
        EXPECT_EQ(SnapshotDifferences(before, outside()), QStringList());
        fs.RemoveTree(P("r/in"));
        fs.RemoveTree(P("r/copy"));
        fs.RemoveTree(P("r/sub-aside"));
    }
}

// A temporary file is the suite's while it lives under its own name; a user's file of such a
// name is not, nor is the target once the temporary file took its name.
TEST_P(HeldRootsContract, TemporaryFilesAreTheSuitesOwn)
{
    side.tree().file("r/.zandrel-cafe.part", "user").file("r/.zandrel-0123456789abcdef.part", "user")
        .symlink("r/.zandrel-beef.link", "x.txt");
    for (const char* name : {".zandrel-cafe.part", ".zandrel-0123456789abcdef.part", ".zandrel-beef.link", "x.txt"})
        EXPECT_FALSE(fs.IsOwnTemporaryFile(P("r/") + QString::fromLatin1(name))) << name;

    int error = 0;
    std::unique_ptr<TemporaryFile> temp = fs.CreateTemporaryFile(P("r"), error);
    ASSERT_TRUE(temp) << error;
    const QString name = temp->Path().mid(temp->Path().lastIndexOf(u'/') + 1);
    EXPECT_TRUE(name.startsWith(QStringLiteral(".zandrel-")) && name.endsWith(QStringLiteral(".part"))) << name.toStdString();
    EXPECT_TRUE(fs.IsOwnTemporaryFile(temp->Path()));
    ASSERT_EQ(temp->Write("new content"), 0);
    const std::int64_t times[2] = {1500000000LL * 1000000000, 1500000000LL * 1000000000};
    ASSERT_EQ(temp->Finish(0640, times), 0);
    ASSERT_EQ(fs.RenameOver(temp->Path(), P("r/x.txt")), 0);
    temp->Keep();
    temp.reset();
    EXPECT_FALSE(fs.IsOwnTemporaryFile(P("r/x.txt")));
    plat::FileStat st;
    ASSERT_TRUE(fs.Status(P("r/x.txt"), st, false));
    EXPECT_EQ(st.mode, 0640u);
    EXPECT_EQ(st.modified, plat::toFileTime(1500000000));
    EXPECT_EQ(fs.Kind(P("r/") + name), -1);

    // Given up before it took a name: it goes.
    temp = fs.CreateTemporaryFile(P("r"), error);
    ASSERT_TRUE(temp);
    const QString path = temp->Path();
    temp.reset();
    EXPECT_EQ(fs.Kind(path), -1);
    for (const char* user : {".zandrel-cafe.part", ".zandrel-0123456789abcdef.part", ".zandrel-beef.link"})
        EXPECT_GE(fs.Kind(P("r/") + QString::fromLatin1(user)), 0) << "a user's look-alike stays: " << user;
}

TEST_P(HeldRootsContract, ModesAreSetOnTheEntryNeverThroughALink)
{
    side.tree().symlink("r/link", "x.txt");
    EXPECT_EQ(fs.SetMode(P("r/x.txt"), 0600), 0);
    plat::FileStat st;
    ASSERT_TRUE(fs.Status(P("r/x.txt"), st, false));
    EXPECT_EQ(st.mode, 0600u);
    EXPECT_EQ(fs.SetMode(P("r/link"), 0777), EOPNOTSUPP);
    ASSERT_TRUE(fs.Status(P("r/x.txt"), st, false));
    EXPECT_EQ(st.mode, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Both, HeldRootsContract, testsupport::BothFileSystems(), testsupport::FsKindName);

} // namespace
