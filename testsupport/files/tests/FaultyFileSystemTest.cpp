// The fault double fails the primitive call a test chooses and nothing else: a tree call over it
// stops part way where its Nth call fails, and a failure is named by the outermost call.
#include "testsupport/files/FaultyFileSystem.h"
#include "testsupport/files/MemoryFileSystem.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "Common/files/LocalFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using testsupport::FaultyFileSystem;
using testsupport::FsCall;
using testsupport::FsCallInfo;
using testsupport::FsFault;
using testsupport::MemoryFileSystem;

class FaultyFileSystemTest : public ::testing::Test {
protected:
    FaultyFileSystemTest() : tree(QStringLiteral("/m"), &memory), faulty(memory)
    {
        tree.file("src/a", "A").file("src/b", "B").file("src/sub/c", "C");
        faulty.before = [this](const FsCallInfo& call) {
            seen.append(call);
            return failAt == call.number ? fault : FsFault{};
        };
    }
    QString P(const char* relative) const { return tree.path(QString::fromLatin1(relative)); }
    QStringList Names(const QString& folder)
    {
        QStringList names;
        memory.ListFolder(folder, names);
        names.sort();
        return names;
    }

    MemoryFileSystem memory;
    testsupport::TreeBuilder tree;
    FaultyFileSystem faulty;
    QList<FsCallInfo> seen;
    int failAt = -1;
    FsFault fault;
};

TEST_F(FaultyFileSystemTest, CallsThatChangeTheDiskAreNumberedAndReadsAreNotAsked)
{
    EXPECT_EQ(faulty.Kind(P("src/a")), 1);
    std::vector<FolderEntry> entries;
    EXPECT_EQ(faulty.ListFolder(P("src"), false, entries, nullptr), 0);
    EXPECT_EQ(faulty.MakeFolder(P("new")), 0);
    EXPECT_EQ(faulty.CopyFile(P("src/a"), P("new/a")), 0);
    EXPECT_EQ(faulty.MoveNoReplace(P("new/a"), P("new/b")), 0);
    ASSERT_EQ(seen.size(), 3);
    const struct {
        FsCall call;
        const char* path;
        const char* to;
    } expected[] = {
        {FsCall::MakeFolder, "new", ""},
        {FsCall::CopyFile, "src/a", "new/a"},
        {FsCall::Move, "new/a", "new/b"},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].call, expected[i].call);
        EXPECT_EQ(seen[i].number, i);
        EXPECT_EQ(seen[i].path, P(expected[i].path));
        EXPECT_EQ(seen[i].to, *expected[i].to ? P(expected[i].to) : QString());
        EXPECT_FALSE(seen[i].inTree());
    }
    EXPECT_EQ(faulty.calls, 3);
    EXPECT_EQ(faulty.failures, QStringList());
}

TEST_F(FaultyFileSystemTest, AFaultBeforeTheCallOrAfterIt)
{
    const struct {
        const char* why;
        bool done;
        bool copied;
    } cases[] = {
        {"failed before anything is done", false, false},
        {"done, then told failed", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        memory.RemoveFile(P("copy"));
        faulty.failures.clear();
        failAt = faulty.calls;
        fault = FsFault{ENOSPC, c.done};
        EXPECT_EQ(faulty.CopyFile(P("src/a"), P("copy")), ENOSPC);
        EXPECT_EQ(memory.Kind(P("copy")), c.copied ? 1 : -1);
        EXPECT_EQ(faulty.failures, QStringList{"CopyFile " + P("src/a")});
    }
}

// A tree call is FileSystem's own over the double's calls: the one that fails leaves the tree
// part done, and the failure is the tree call's.
TEST_F(FaultyFileSystemTest, ATreeCallStopsWhereItsCallFails)
{
    // The copy makes the folder (0), copies a (1), b (2), makes sub (3), copies c (4)...
    failAt = 2;
    fault = FsFault{ENOSPC};
    bool partial = false;
    EXPECT_EQ(faulty.CopyTree(P("src"), P("dst"), false, &partial, {}, nullptr), EIO);
    EXPECT_TRUE(partial);
    EXPECT_EQ(Names(P("dst")), QStringList({"a", "sub"}));
    EXPECT_EQ(Names(P("dst/sub")), QStringList{"c"});
    EXPECT_EQ(faulty.failures, QStringList{"CopyTree " + P("src")});
    ASSERT_GE(seen.size(), 3);
    for (const FsCallInfo& call : seen) {
        EXPECT_EQ(call.outer, FsCall::CopyTree);
        EXPECT_EQ(call.outerPath, P("src"));
        EXPECT_EQ(call.inOuter, call.number);
    }
    EXPECT_EQ(seen[2].call, FsCall::CopyFile);
    EXPECT_EQ(seen[2].path, P("src/b"));

    // Every removal in the tree fails once it has removed one file: nested calls are the
    // outermost's, and it is named once.
    seen.clear();
    faulty.failures.clear();
    const int first = faulty.calls;
    faulty.before = [&](const FsCallInfo& call) {
        seen.append(call);
        return FsFault{call.number > first ? EACCES : 0};
    };
    EXPECT_EQ(faulty.RemoveTree(P("dst")), EACCES);
    EXPECT_EQ(Names(P("dst")).size() + Names(P("dst/sub")).size(), 2) << "one of the three entries gone";
    EXPECT_EQ(faulty.failures, QStringList{"RemoveTree " + P("dst")});
    for (const FsCallInfo& call : seen)
        EXPECT_EQ(call.outerPath, P("dst"));
    EXPECT_EQ(seen.size(), 2) << "the two files; no folder is tried with something left in it";

    // Outside the tree call the calls are their own again.
    seen.clear();
    EXPECT_EQ(faulty.RemoveFile(P("src/a")), EACCES);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen[0].inTree());
    EXPECT_EQ(faulty.failures.last(), "RemoveFile " + P("src/a"));
}

// A new file beside its target: a write that fails leaves half its bytes, as on a full disk,
// and the file goes with its object unless it was kept under its target's name.
TEST(FaultyFileSystemOnDisk, ATemporaryFileFailsItsWriteHalfWay)
{
    testsupport::TempDir dir;
    FaultyFileSystem faulty(LocalFileSystem::Instance());
    QList<FsCallInfo> seen;
    faulty.before = [&](const FsCallInfo& call) {
        seen.append(call);
        return FsFault{call.call == FsCall::Write && call.number == 1 ? ENOSPC : 0};
    };
    int error = -1;
    std::unique_ptr<TemporaryFile> temp = faulty.CreateTemporaryFile(dir.path(), error);
    ASSERT_EQ(error, 0);
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->Write("abcdef"), ENOSPC);
    EXPECT_EQ(testsupport::readFile(temp->Path()), QByteArray("abc"));
    EXPECT_EQ(faulty.failures, QStringList{"Write " + temp->Path()});
    temp.reset();
    QStringList names;
    LocalFileSystem::Instance().ListFolder(dir.path(), names);
    EXPECT_EQ(names, QStringList()) << "a temporary file not kept is removed";

    const QString target = dir.file("target");
    testsupport::writeFile(target, "old");
    temp = faulty.CreateTemporaryFile(dir.path(), error);
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->Write("new"), 0);
    EXPECT_EQ(temp->Finish(0644, nullptr), 0);
    EXPECT_EQ(faulty.RenameOver(temp->Path(), target), 0);
    temp->Keep();
    temp.reset();
    EXPECT_EQ(testsupport::readFile(target), QByteArray("new"));
    ASSERT_EQ(seen.size(), 6);
    const FsCall calls[] = {FsCall::CreateTemp, FsCall::Write, FsCall::CreateTemp, FsCall::Write, FsCall::Finish,
                            FsCall::RenameOver};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(seen[i].call, calls[i]) << i;
    EXPECT_EQ(seen[0].path, dir.path()) << "a temporary file is asked about by its folder";
    EXPECT_EQ(seen[5].to, target);
}

} // namespace
