/*
 * Runs the path functions and the folder emptying of plat against real trees. The path tests use
 * names that are not valid UTF-8, next to a name with the real replacement character, so that a
 * lossy conversion reaches the wrong entry and is noticed. The removal test puts links to a second
 * folder and folders with restricted modes into the tree, then checks that the inside is gone and
 * the outside is whole.
 */
#include "platform/FileSystem.h"
#include "platform/FolderRemoval.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

// lstat looks at the entry itself, so a link counts as existing even when its target is gone.
bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(plat::encodePath(path).constData(), &st) == 0;
}

// Names that Qt's file classes would turn into another name: bytes that are not UTF-8.
const QString kLatin1Name = plat::decodePath("a\xe9");
// Differs from kLatin1Name in the bad byte alone: a conversion to U+FFFD would make both names the
// same.
const QString kOtherLatin1Name = plat::decodePath("a\xe8");
const QString kBadByteName = plat::decodePath("q\xfe");

TEST(FileSystem, PathsWithBytesThatAreNotUtf8AreReachedExactly)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(kLatin1Name + u"/inner"_s, "e9").file(kOtherLatin1Name + u"/inner"_s, "e8");
    tree.file(u"q\uFFFD"_s, "real replacement character");
    tree.symlink(u"link"_s, kLatin1Name);

    EXPECT_EQ(plat::canonicalPath(dir.file(u"link"_s)), dir.file(kLatin1Name));
    // Goes through one folder and back into its near twin, so each of the two names has to be
    // resolved by its exact bytes.
    EXPECT_EQ(plat::canonicalPath(dir.file(kOtherLatin1Name + u"/../"_s + kLatin1Name + u"/inner"_s)),
              dir.file(kLatin1Name + u"/inner"_s));
    EXPECT_EQ(plat::canonicalPath(dir.file(kBadByteName)), QString()) << "never the name with U+FFFD";
    EXPECT_EQ(plat::linkTarget(dir.file(u"link"_s)), kLatin1Name);
    EXPECT_EQ(plat::linkTarget(dir.file(kLatin1Name)), QString()) << "no link";

    const QString made = dir.file(kBadByteName + u"/"_s + kLatin1Name + u"/x"_s);
    EXPECT_TRUE(plat::makeFolderPath(made));
    EXPECT_TRUE(exists(made));
    EXPECT_FALSE(exists(dir.file(u"q\uFFFD/"_s + kLatin1Name))) << "the folder of the other name is untouched";
    EXPECT_TRUE(plat::makeFolderPath(made)) << "an existing folder is fine";
    EXPECT_FALSE(plat::makeFolderPath(dir.file(u"q\uFFFD/sub"_s))) << "a file is in the way";
    EXPECT_EQ(errno, ENOTDIR);
    // Half of a surrogate pair is no character, so there is no folder name to make from it.
    EXPECT_FALSE(plat::makeFolderPath(QString(QChar(0xD800))));
}

TEST(FileSystem, AbsolutePathsAreMadeByTheTextAlone)
{
    const QString here = plat::currentFolder();
    ASSERT_TRUE(here.startsWith(u'/'));
    struct Case {
        QString path;
        QString absolute;
    };
    // None of these names has to exist. With "/" as the current folder, plain joining would give
    // "//y", hence the two expected forms. An empty path stays empty and does not become the
    // current folder.
    const Case cases[] = {
        {u"/a/./b/../c"_s, u"/a/c"_s},
        {u"x/../y"_s, here == u"/"_s ? u"/y"_s : here + u"/y"_s},
        {u"."_s, here},
        {kBadByteName, here == u"/"_s ? u"/"_s + kBadByteName : here + u"/"_s + kBadByteName},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::absolutePath(c.path), c.absolute) << qPrintable(c.path);
}

TEST(FolderRemoval, EmptiesTheFolderAndNeverFollowsALink)
{
    testsupport::TempDir dir, outside;
    testsupport::TreeBuilder tree(dir.path());
    testsupport::TreeBuilder(outside.path()).file(u"keep/precious"_s, "p");
    tree.file(u"a/b/c.txt"_s, "c").file(kLatin1Name + u"/"_s + kBadByteName, "x").folder(u"empty"_s);
    tree.symlink(u"a/out"_s, outside.file(u"keep"_s)).symlink(u"top-out"_s, outside.path());
    // For an ordinary user neither folder can be emptied as it stands: inner cannot be listed, and
    // locked does not let its entries go. The modes have to be changed on the way down.
    tree.file(u"locked/inner/f"_s, "f").mode(u"locked/inner"_s, 0).mode(u"locked"_s, 0500);

    const plat::UniqueFd folder(plat::openFolderToEmpty(AT_FDCWD, plat::encodePath(dir.path()).constData()));
    ASSERT_GE(folder.get(), 0);
    QList<QByteArray> failures;
    EXPECT_TRUE(plat::removeFolderContents(folder.get(), [&](int, const QByteArray& path) { failures << path; }));
    EXPECT_TRUE(failures.isEmpty()) << failures.join(' ').constData();
    EXPECT_TRUE(exists(dir.path())) << "the folder itself stays";
    EXPECT_FALSE(exists(dir.file(u"a"_s)));
    EXPECT_FALSE(exists(dir.file(kLatin1Name)));
    EXPECT_FALSE(exists(dir.file(u"locked"_s)));
    EXPECT_EQ(testsupport::readFile(outside.file(u"keep/precious"_s)), "p") << "links were removed, not followed";
}

} // namespace
