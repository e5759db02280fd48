/*
 * Checks the deleting functions: single files and wildcard patterns, deletion with a flag and
 * retries, removal of empty folders, and patterns applied through a whole tree. Each test builds a
 * small tree, calls one function and compares what is left, since a wrong deletion shows only in
 * the remaining entries. Two rules run through the tests: symbolic links are never followed into
 * another folder, and ".." in a path is resolved by its text before the file system sees it.
 */
#include "Common/files/FileCleanup.h"
#include "Common/files/FileHelpers.h"

#include "Common/files/CoreFileTools.h"
#include "Common/tests/CommonTestUtil.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

TEST(FileCleanupTest, SilentDeleteByNameOrPattern)
{
    // The result tells whether something was deleted: a pattern without a match and a missing file
    // both give false.
    struct Case {
        QString pattern;
        bool result;
        QStringList left;
        const char* why;
    };
    // The remaining entries are compared as ordered lists, in which "[x].txt" stands before
    // "a.txt". "sub.txt" is a folder whose name matches "*.txt", so those cases also prove that
    // folders are passed over. "*.*" takes "noext" as well, although that name has no dot for the
    // pattern to match literally.
    const Case cases[] = {
        {QStringLiteral("a.txt"), true, {QStringLiteral("[x].txt"), QStringLiteral("b.log"), QStringLiteral("noext"), QStringLiteral("sub.txt"), QStringLiteral("sub.txt/in.txt")},
         "one file by name"},
        {QStringLiteral("*.txt"), true, {QStringLiteral("b.log"), QStringLiteral("noext"), QStringLiteral("sub.txt"), QStringLiteral("sub.txt/in.txt")},
         "matching files, never a folder, never below"},
        {QStringLiteral("*.*"), true, {QStringLiteral("sub.txt"), QStringLiteral("sub.txt/in.txt")},
         "every file, those without extension too"},
        {QStringLiteral("[x]*"), true,
         {QStringLiteral("a.txt"), QStringLiteral("b.log"), QStringLiteral("noext"), QStringLiteral("sub.txt"), QStringLiteral("sub.txt/in.txt")},
         "only * and ? are wildcards: [ and ] are themselves"},
        {QStringLiteral("?.log"), true, {QStringLiteral("[x].txt"), QStringLiteral("a.txt"), QStringLiteral("noext"), QStringLiteral("sub.txt"), QStringLiteral("sub.txt/in.txt")},
         "? is one character"},
        {QStringLiteral("*.none"), false,
         {QStringLiteral("[x].txt"), QStringLiteral("a.txt"), QStringLiteral("b.log"), QStringLiteral("noext"), QStringLiteral("sub.txt"), QStringLiteral("sub.txt/in.txt")},
         "nothing matched"},
        {QStringLiteral("sub.txt"), false,
         {QStringLiteral("[x].txt"), QStringLiteral("a.txt"), QStringLiteral("b.log"), QStringLiteral("noext"), QStringLiteral("sub.txt"), QStringLiteral("sub.txt/in.txt")},
         "a folder by name is not deleted"},
        {QStringLiteral("missing"), false,
         {QStringLiteral("[x].txt"), QStringLiteral("a.txt"), QStringLiteral("b.log"), QStringLiteral("noext"), QStringLiteral("sub.txt"), QStringLiteral("sub.txt/in.txt")},
         "nothing there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new folder for each case, because every successful case destroys part of the tree.
        testsupport::TempDir dir;
        testsupport::TreeBuilder(dir.path())
            .file(QStringLiteral("a.txt"))
            .file(QStringLiteral("[x].txt"))
            .file(QStringLiteral("b.log"))
            .file(QStringLiteral("noext"))
            .file(QStringLiteral("sub.txt/in.txt"));
        EXPECT_EQ(ShellDeleteSilently(dir.file(c.pattern)), c.result);
        EXPECT_EQ(commontest::entriesBelow(dir.path()), c.left);
    }
    EXPECT_FALSE(ShellDeleteSilently(QString()));
}

TEST(FileCleanupTest, DeleteWithRetryLeavesALockedFileAlone)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder(dir.path()).file(QStringLiteral("free")).file(QStringLiteral("held"));
    const QString held = dir.file(QStringLiteral("held"));
    // The open descriptor is what holds the file, so it must not be closed before the deletion has
    // been tried. OPEN_EXISTING takes the file built above and does not create one.
    const int fd = CreateFileExclusive(held, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_GE(fd, 0);
    // The result of the call is not used here, so the outcome is read from the file system.
    DeleteFileWithRetry(true, held);
    EXPECT_TRUE(QFileInfo::exists(held)) << "held open exclusively by another opener";
    ::close(fd);

    DeleteFileWithRetry(false, dir.file(QStringLiteral("free")));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("free")))) << "the flag is off";
    DeleteFileWithRetry(true, dir.file(QStringLiteral("free")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("free"))));
    // Nothing is expected of this call except that it comes back when there is no file to delete.
    DeleteFileWithRetry(true, dir.file(QStringLiteral("missing")));
}

TEST(FileCleanupTest, EmptyFoldersAreRemoved)
{
    struct Case {
        bool recursive;
        bool result;
        QStringList left;
        const char* why;
    };
    // The result is about the folder passed in: it is false as long as "root" itself stays. With
    // recursion "a/b" and then "a" disappear, but "full/file" keeps "full" and so "root". Without
    // recursion even the empty "a/b" is left alone, because only "root" is looked at.
    const Case cases[] = {
        {true, false, {QStringLiteral("full"), QStringLiteral("full/file")}, "empty branches go, folders with files stay"},
        {false, false, {QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("full"), QStringLiteral("full/file")},
         "without recursion sub-folders keep the folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir dir;
        testsupport::TreeBuilder(dir.path()).folder(QStringLiteral("root/a/b")).file(QStringLiteral("root/full/file"));
        EXPECT_EQ(RemoveEmptyFolders(dir.file(QStringLiteral("root")), c.recursive), c.result);
        EXPECT_EQ(commontest::entriesBelow(dir.file(QStringLiteral("root"))), c.left);
    }

    testsupport::TempDir dir;
    // The link's target is relative to "root/a", so "../../target" leads to the empty folder
    // "target" beside "root". Following the link would put that folder at risk of removal.
    testsupport::TreeBuilder(dir.path()).folder(QStringLiteral("root/a/b/c")).folder(QStringLiteral("target"))
        .symlink(QStringLiteral("root/a/link"), QStringLiteral("../../target"));
    EXPECT_FALSE(RemoveEmptyFolders(dir.file(QStringLiteral("root")), true)) << "a link is content";
    // "b/c" is empty and goes, while the link holds "a" in place.
    EXPECT_EQ(commontest::entriesBelow(dir.file(QStringLiteral("root"))), (QStringList{QStringLiteral("a"), QStringLiteral("a/link")}));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("target"))).isDir()) << "never followed";
    // With the link gone nothing but empty folders is left, so the same call now removes "root" as
    // well and returns true.
    QFile::remove(dir.file(QStringLiteral("root/a/link")));
    EXPECT_TRUE(RemoveEmptyFolders(dir.file(QStringLiteral("root")), true));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("root"))));
    EXPECT_TRUE(RemoveEmptyFolders(dir.file(QStringLiteral("root")), true)) << "missing: true at once";
    EXPECT_TRUE(RemoveEmptyFolders(QString(), true));
}

TEST(FileCleanupTest, PatternDeletedThroughTheTree)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder(dir.path())
        .file(QStringLiteral("t/a.tmp"))
        .file(QStringLiteral("t/keep.txt"))
        .file(QStringLiteral("t/s/b.tmp"))
        .file(QStringLiteral("t/.cache/c.tmp"))
        .file(QStringLiteral("outside/d.tmp"))
        .symlink(QStringLiteral("t/link"), QStringLiteral("../outside"));
    // Only files are deleted. "s" and ".cache" lose their last file but stay as empty folders, and
    // ".cache" shows that hidden folders are entered too.
    EXPECT_TRUE(DeleteFilesByPatternInTree(dir.file(QStringLiteral("t")), QStringLiteral("*.tmp")));
    EXPECT_EQ(commontest::entriesBelow(dir.file(QStringLiteral("t"))),
              (QStringList{QStringLiteral(".cache"), QStringLiteral("keep.txt"), QStringLiteral("link"), QStringLiteral("s")}));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("outside/d.tmp")))) << "a link into another folder is not followed";
    // An empty pattern matches nothing and does not stand for all files; "keep.txt", checked at
    // the end, survives it. Here and for a missing folder true means that nothing went wrong, not
    // that something was deleted.
    EXPECT_TRUE(DeleteFilesByPatternInTree(dir.file(QStringLiteral("t")), QString()));
    EXPECT_TRUE(DeleteFilesByPatternInTree(dir.file(QStringLiteral("none")), QStringLiteral("*")));
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("t/keep.txt"))));
}

// The file system resolves "lnk/.." by entering the link first and then going up from its target.
// The functions have to reduce the dots in the text beforehand, or they would delete in a folder
// the caller never named.
TEST(FileCleanupTest, DotsAfterALinkNameTheLinkNotWhereItLeads)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder(dir.path())
        .folder(QStringLiteral("outside/empty/emptier"))
        .file(QStringLiteral("outside/sub/d.tmp"))
        .file(QStringLiteral("root/keep.txt"))
        .file(QStringLiteral("root/sub/r.tmp"))
        .symlink(QStringLiteral("root/lnk"), dir.file(QStringLiteral("outside")))
        .symlink(QStringLiteral("root/sub/lnk"), dir.file(QStringLiteral("outside/sub")));
    // By its text "root/lnk/." is "root/lnk", the link itself. Resolved by the file system it
    // would be "outside", whose empty sub-folders would then be removed.
    EXPECT_FALSE(RemoveEmptyFolders(dir.file(QStringLiteral("root/lnk/.")), true)) << "a link is no folder to empty";
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("outside/empty/emptier"))).isDir());
    // "root/sub/lnk/.." is root/sub by its text, not the folder above outside/sub.
    EXPECT_TRUE(DeleteFilesByPatternInTree(dir.file(QStringLiteral("root/sub/lnk/..")), QStringLiteral("*.tmp")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("root/sub/r.tmp"))));
    // Had the path been resolved through the link, the search would have started in "outside" and
    // reached this file.
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("outside/sub/d.tmp"))));

    // "root/sub/lnk/../x" is root/sub/x, not outside/x.
    struct Case {
        const char* why;
        std::function<bool(const QString&)> remove;
    };
    // Three separate ways to delete a file have to keep the same rule. Each gets the folder part
    // with its closing slash and adds a name or a pattern.
    const Case cases[] = {
        {"one file", [](const QString& p) { return ShellDeleteSilently(p + QStringLiteral("x.txt")); }},
        {"by pattern", [](const QString& p) { return ShellDeleteSilently(p + QStringLiteral("*.txt")); }},
        {"forced", [](const QString& p) { return DeleteFileForce(p + QStringLiteral("x.txt")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both files are written again in each round, since the round before has deleted one. A
        // file of the same name waits at the place the link would lead to, so a wrong resolution
        // deletes it and shows.
        testsupport::TreeBuilder(dir.path()).file(QStringLiteral("root/sub/x.txt"), "r").file(QStringLiteral("outside/x.txt"), "o");
        EXPECT_TRUE(c.remove(dir.file(QStringLiteral("root/sub/lnk/../"))));
        EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("root/sub/x.txt"))));
        EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("outside/x.txt"))));
    }
}
