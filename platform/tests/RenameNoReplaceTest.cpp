/*
 * Checks that moving a file, folder or link does not overwrite what already has the new name, with
 * two implementations held to one table of cases. Each case builds a small tree in its own temp
 * folder, runs the rename it was handed on encoded byte paths, compares the returned code and then
 * inspects the tree. Both functions return 0 or the errno value itself, so errno is not read here.
 * A last test tries byte names and a folder moved into itself on the one-step function alone.
 */
#include "platform/RenameNoReplace.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using RenameFn = std::function<int(const QByteArray&, const QByteArray&)>;

// lstat reports on the entry itself; with stat the link would be followed and S_ISLNK could not be
// true. A missing path gives false.
bool isLink(const QString& path)
{
    struct stat st;
    return ::lstat(plat::encodePath(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A link whose target is missing still counts as existing, because lstat does not follow it.
bool pathExists(const QString& path)
{
    struct stat st;
    return ::lstat(plat::encodePath(path).constData(), &st) == 0;
}

// Both ways, the one-step rename and the one for file systems without it, keep one contract.
void expectNoReplaceContract(const RenameFn& rename, const char* way)
{
    SCOPED_TRACE(way);
    struct Case {
        const char* why;
        std::function<void(testsupport::TreeBuilder&)> build;
        const char* from;
        const char* to;
        int result;
        std::function<void(testsupport::TreeBuilder&)> check;
    };
    const Case cases[] = {
        {"a file goes to a free name",
         [](auto& t) { t.file("a.txt", "A"); }, "a.txt", "$b.txt", 0,
         [](auto& t) {
             EXPECT_FALSE(pathExists(t.path("a.txt")));
             EXPECT_EQ(t.read("$b.txt"), "A");
         }},
        {"an existing file is never replaced",
         [](auto& t) { t.file("a.txt", "A").file("b.txt", "B"); }, "a.txt", "b.txt", EEXIST,
         [](auto& t) {
             EXPECT_EQ(t.read("a.txt"), "A");
             EXPECT_EQ(t.read("b.txt"), "B");
         }},
        {"a folder goes to a free name with its content",
         [](auto& t) { t.file("d/x", "X"); }, "d", "e", 0,
         [](auto& t) {
             EXPECT_FALSE(pathExists(t.path("d")));
             EXPECT_EQ(t.read("e/x"), "X");
         }},
        {"an existing empty folder is not replaced by a folder",
         [](auto& t) { t.file("d/x", "X").folder("e"); }, "d", "e", EEXIST,
         [](auto& t) {
             // A plain rename() may put a folder in the place of an empty one, so this case fails
             // if the no-replace rule is lost.
             EXPECT_EQ(t.read("d/x"), "X");
             EXPECT_TRUE(pathExists(t.path("e")));
             EXPECT_FALSE(pathExists(t.path("e/x")));
         }},
        {"an existing file is not replaced by a folder",
         [](auto& t) { t.file("d/x", "X").file("e", "E"); }, "d", "e", EEXIST,
         [](auto& t) {
             // A plain rename() reports ENOTDIR here; the contract asks for EEXIST whatever kind
             // of entry holds the name.
             EXPECT_EQ(t.read("d/x"), "X");
             EXPECT_EQ(t.read("e"), "E");
         }},
        {"a link moves as the link, not its target",
         [](auto& t) { t.file("target", "T").symlink("l", "target"); }, "l", "m", 0,
         [](auto& t) {
             EXPECT_TRUE(isLink(t.path("m")));
             EXPECT_EQ(t.read("target"), "T");
         }},
        {"a missing source changes nothing",
         [](auto& t) { t.file("b", "B"); }, "gone", "c", ENOENT,
         [](auto& t) {
             EXPECT_FALSE(pathExists(t.path("c")));
             EXPECT_EQ(t.read("b"), "B");
         }},
    };
    for (const Case& c : cases) {
        // Names the case in a failure, including failures raised inside its check function.
        SCOPED_TRACE(c.why);
        testsupport::TempDir dir;
        testsupport::TreeBuilder tree(dir.path());
        c.build(tree);
        EXPECT_EQ(rename(plat::encodePath(tree.path(QString::fromUtf8(c.from))),
                         plat::encodePath(tree.path(QString::fromUtf8(c.to)))),
                  c.result);
        c.check(tree);
    }
}

TEST(RenameNoReplace, NeverReplacesInOneStep)
{
    expectNoReplaceContract([](const QByteArray& a, const QByteArray& b) { return plat::renameNoReplace(a, b); },
                            "renameNoReplace");
}

TEST(RenameNoReplace, NeverReplacesOnFileSystemsWithoutTheFlag)
{
    expectNoReplaceContract(&plat::renameNoReplaceByLink, "renameNoReplaceByLink");
}

TEST(RenameNoReplace, NamesThatAreNotUtf8AndFolderIntoItself)
{
    testsupport::TempDir dir;
    const QByteArray root = plat::encodePath(dir.path());
    // The byte e9 at the end of a name is not valid UTF-8, so the path is built from bytes and
    // does not pass through QString.
    const QByteArray odd = root + "/caf\xe9";
    ASSERT_EQ(::mkdir(odd.constData(), 0700), 0);
    EXPECT_EQ(plat::renameNoReplace(odd, root + "/$b\xff"), 0) << "names are bytes";
    struct stat st;
    EXPECT_EQ(::lstat((root + "/$b\xff").constData(), &st), 0);
    // The source is the name the folder got from the first rename, so this step depends on that
    // one having worked.
    EXPECT_EQ(plat::renameNoReplace(root + "/$b\xff", root + "/$b\xff/inner"), EINVAL)
        << "a folder is not moved into itself";
    ::rmdir((root + "/$b\xff").constData());
}

} // namespace
