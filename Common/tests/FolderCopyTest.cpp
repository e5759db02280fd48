/*
 * Checks XCopyDirectory and the exclusion list that steers it by copying small trees and comparing
 * the target's names, contents, modes and times with what is expected. Trees live in a temporary
 * directory of the test or of the single case, so copies don't see one another's results. The
 * exclusion file is different: it sits at one fixed path outside those directories and is shared
 * by the whole run. The tests that rewrite it therefore remove it when they finish, so that the
 * next request for the list starts from the default. Refused and partly failed copies are checked
 * for their result and for what they leave on disk.
 */
#include "Common/files/FolderCopy.h"

#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/tests/CommonTestUtil.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"
#include "testsupport/WithoutRootFileAccess.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Uses lstat so that a link is reported as a link and not as its target. The result of the call is
// not looked at: the struct starts zeroed, so a path that is missing normally gives mode 0, for
// which S_ISLNK is false and the comparisons with a nonzero mode or time fail.
struct stat copyLstatOf(const QString& path)
{
    struct stat st {};
    ::lstat(plat::encodePath(path).constData(), &st);
    return st;
}

// A source tree with undo backups (files and a folder) among ordinary items.
void buildSource(testsupport::TreeBuilder& tree)
{
    // The names differ in where and how the pattern occurs: at the start, in upper case, on a
    // folder whose own content has an ordinary name, and after a leading x, which shows that a
    // pattern also matches inside a name. The link's target is relative, so the copied link
    // resolves within the target tree as well.
    tree.file(QStringLiteral("src/a.txt"), "a")
        .file(QStringLiteral("src/.dotfile"), "dot")
        .file(QStringLiteral("src/$diffundo0612_0001$a.txt"), "old a")
        .file(QStringLiteral("src/sub/$DIFFUNDO0612_0002$b.txt"), "old b")
        .file(QStringLiteral("src/sub/b.txt"), "b")
        .file(QStringLiteral("src/$diffundo0612_0003$dir/c.txt"), "in a backed-up folder")
        .file(QStringLiteral("src/x$Zandrelundo.txt"), "the list's first text")
        .folder(QStringLiteral("src/empty"))
        .symlink(QStringLiteral("src/link"), QStringLiteral("a.txt"));
}

} // namespace

TEST(FolderCopyTest, ExclusionListLeavesOutUndoBackups)
{
    // Paths are relative to the target folder. The folder "empty" is listed too, so an empty
    // folder must be created and not dropped for want of files.
    const QStringList ordinary = {QStringLiteral(".dotfile"), QStringLiteral("a.txt"), QStringLiteral("empty"),
                                  QStringLiteral("link"), QStringLiteral("sub"), QStringLiteral("sub/b.txt")};
    struct Case {
        bool useExclusions;
        QStringList copied;
        const char* why;
    };
    const Case cases[] = {
        {true, ordinary, "backups ($diffundo..., any case), files and folders alike, stay behind"},
        {false,
         ordinary
             + QStringList{QStringLiteral("$diffundo0612_0001$a.txt"), QStringLiteral("$diffundo0612_0003$dir"),
                           QStringLiteral("$diffundo0612_0003$dir/c.txt"), QStringLiteral("sub/$DIFFUNDO0612_0002$b.txt"),
                           QStringLiteral("x$Zandrelundo.txt")},
         "without the list everything is copied"},
    };
    // Every case builds its own directory and source, otherwise the second case would copy over
    // the result of the first and stale entries could pass as copied ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir dir;
        testsupport::TreeBuilder tree(dir.path());
        buildSource(tree);
        EXPECT_TRUE(XCopyDirectory(dir.file(QStringLiteral("src")), dir.file(QStringLiteral("dst")), c.useExclusions));
        QStringList expected = c.copied;
        // The second case appends the backups after the ordinary names, so the list is out of
        // order: "$diffundo0612_0001$a.txt" must move ahead of ".dotfile", since '$' sorts before
        // '.'. The comparison depends on order, and the case itself is const, hence the sorted
        // copy.
        expected.sort();
        EXPECT_EQ(commontest::entriesBelow(dir.file(QStringLiteral("dst"))), expected);
        EXPECT_EQ(tree.read(QStringLiteral("dst/sub/b.txt")), QByteArray("b"));
        // The comparison of names above can't tell a link from a copy of the file it points to;
        // the type bits can.
        EXPECT_TRUE(S_ISLNK(copyLstatOf(dir.file(QStringLiteral("dst/link"))).st_mode)) << "a link is copied as a link";
    }
}

TEST(FolderCopyTest, ExclusionFileIsPrivateAndListsTheBackups)
{
    const QString path = GetXCopyExclusionFile();
    // Stops the test on an unexpected path, because the steps below truncate and finally delete
    // whatever stands there.
    ASSERT_EQ(path, GetTempFolder(false) + QStringLiteral("/Zandrel.exc"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("$Zandrelundo\n$diffundo\n"));
    // The mask drops the file type bits that lstat also returns, leaving read and write for the
    // owner and nothing for anyone else.
    EXPECT_EQ(copyLstatOf(path).st_mode & 0777, 0600u);
    // Two entries, although the text ends in a newline: the empty piece behind the last newline
    // must not become a pattern.
    EXPECT_EQ(GetXCopyExclusions(), (QStringList{QStringLiteral("$Zandrelundo"), QStringLiteral("$diffundo")}));

    // An existing list is used as it stands.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Mixes both line endings. The carriage return must be stripped, or the pattern would be
    // "$diffundo" plus an invisible character and match no ordinary backup name.
    file.write("$diffundo\r\n.obj\n");
    // Closing flushes the buffered write, so the calls below read the full new list from disk.
    file.close();
    EXPECT_EQ(GetXCopyExclusionFile(), path);
    EXPECT_EQ(GetXCopyExclusions(), (QStringList{QStringLiteral("$diffundo"), QStringLiteral(".obj")}));
    QFile::remove(path);
}

// The private temporary folder outlives a run: a list written by an earlier program holds only
// "$Zandrelundo", or whatever its user put there. The undo backups stay behind all the same.
TEST(FolderCopyTest, AnEarlierExclusionFileStillLeavesOutUndoBackups)
{
    const QString path = GetXCopyExclusionFile();
    ASSERT_FALSE(path.isEmpty());
    // The next test that asks for the list finds none, as in a fresh folder.
    const struct Removal {
        QString path;
        // A destructor also runs when a failed ASSERT returns from the test early, so a rewritten
        // list can't reach later tests.
        ~Removal() { QFile::remove(path); }
    } removal{path};
    // None of the three contents names $diffundo. If a.txt still arrives alone, the pattern must
    // have been applied in addition to what the file lists.
    for (const QByteArray& list : {QByteArray("$Zandrelundo\n"), QByteArray(".obj\n"), QByteArray()}) {
        SCOPED_TRACE(list.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(list);
        file.close();
        testsupport::TempDir dir;
        testsupport::TreeBuilder tree(dir.path());
        tree.file(QStringLiteral("src/a.txt"), "a")
            .file(QStringLiteral("src/$diffundo0612_0001$a.txt"), "old a")
            .file(QStringLiteral("src/$DiffUndo0612_0002$dir/b.txt"), "in a backed-up folder");
        EXPECT_TRUE(XCopyDirectory(dir.file(QStringLiteral("src")), dir.file(QStringLiteral("dst")), true));
        // The folder's name is in mixed case and its file b.txt has an ordinary name, so this also
        // shows that the match ignores case and that nothing below an excluded folder is copied.
        EXPECT_EQ(commontest::entriesBelow(dir.file(QStringLiteral("dst"))), QStringList{QStringLiteral("a.txt")});
        EXPECT_EQ(GetXCopyExclusionFile(), path);
        QFile check(path);
        ASSERT_TRUE(check.open(QIODevice::ReadOnly));
        // Reading the file back shows that the missing pattern was not written into it during the
        // copy.
        EXPECT_EQ(check.readAll(), list) << "the file itself is used as it stands";
    }
}

TEST(FolderCopyTest, CopyOverAnExistingTargetKeepsTimesAndModes)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // The order of the chain matters. Creating g.txt changes the modification time of src/sub, so
    // that folder's time is set after its content is in place; likewise f.txt gets its time after
    // it is written. The read-only modes come last for the target files, once their text is there.
    tree.file(QStringLiteral("src/f.txt"), "new")
        .mtime(QStringLiteral("src/f.txt"), 1600000000)
        .mode(QStringLiteral("src/f.txt"), 0640)
        .file(QStringLiteral("src/sub/g.txt"), "g")
        .mode(QStringLiteral("src/sub"), 0750)
        .mtime(QStringLiteral("src/sub"), 1500000000)
        .file(QStringLiteral("dst/f.txt"), "old, read-only")
        .mode(QStringLiteral("dst/f.txt"), 0444)
        .file(QStringLiteral("dst/other.txt"), "stays")
        .mode(QStringLiteral("dst/other.txt"), 0444);
    // The target is passed with a trailing slash, which must lead to the same folder as the form
    // without it.
    EXPECT_TRUE(XCopyDirectory(dir.file(QStringLiteral("src")), dir.file(QStringLiteral("dst/")), true));
    EXPECT_EQ(tree.read(QStringLiteral("dst/f.txt")), QByteArray("new"));
    EXPECT_EQ(tree.read(QStringLiteral("dst/other.txt")), QByteArray("stays"));
    EXPECT_EQ(copyLstatOf(dir.file(QStringLiteral("dst/f.txt"))).st_mtim.tv_sec, 1600000000);
    // 07777 keeps the permission and special bits. The expected 0640 is the source's mode, so the
    // 0444 that the old target file had must not survive the overwrite.
    EXPECT_EQ(copyLstatOf(dir.file(QStringLiteral("dst/f.txt"))).st_mode & 07777, 0640u);
    // The source has no other.txt, yet its mode changes: 0444 has no owner write bit, so the test
    // value goes from 0 to 0200 while the content stays.
    EXPECT_EQ(copyLstatOf(dir.file(QStringLiteral("dst/other.txt"))).st_mode & 0200, 0200u)
        << "the target's read-only marks are taken off first";
    EXPECT_EQ(copyLstatOf(dir.file(QStringLiteral("dst/sub"))).st_mode & 07777, 0750u);
    // Writing g.txt into dst/sub sets that folder's time to now. The old time can only be found
    // here if it is applied after the folder's entries have been copied.
    EXPECT_EQ(copyLstatOf(dir.file(QStringLiteral("dst/sub"))).st_mtim.tv_sec, 1500000000);
}

TEST(FolderCopyTest, RefusedCopies)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // The link "alias" points to src, so alias/new/deeper really lies at src/new/deeper. Comparing
    // the path texts alone would not reveal that the target is inside the source.
    tree.file(QStringLiteral("src/a"), "a").file(QStringLiteral("file"), "f").symlink(QStringLiteral("alias"),
                                                                                     QStringLiteral("src"));
    testsupport::TempDir logDir;
    commontest::ScopedLog log(logDir.file(QStringLiteral("copy.log")), false);
    struct Case {
        QString source, target;
        const char* why;
    };
    const Case cases[] = {
        {QString(), dir.file(QStringLiteral("dst")), "empty source"},
        {dir.file(QStringLiteral("src")), QString(), "empty target"},
        {dir.file(QStringLiteral("missing")), dir.file(QStringLiteral("dst")), "missing source"},
        {dir.file(QStringLiteral("file")), dir.file(QStringLiteral("dst")), "a file is no folder"},
        {dir.file(QStringLiteral("src")), dir.file(QStringLiteral("src/inner")), "a target inside the source"},
        {dir.file(QStringLiteral("src")), dir.file(QStringLiteral("src")), "the source itself"},
        {dir.file(QStringLiteral("src")), dir.file(QStringLiteral("alias/new/deeper")), "inside it through a link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(XCopyDirectory(c.source, c.target, true));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("dst"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("src/inner"))));
    // Would exist if the folders of the aliased target had been created before the refusal.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("src/new"))));
    const QList<QByteArray> lines = log.bytes().split('\n');
    // Guards the two index accesses below, which are out of range when fewer lines were logged.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], "Can't proceed XCopyDirectory() due to empty filename in either Src() or Dst("
                            + plat::encodePath(dir.file(QStringLiteral("dst"))) + ")...");
    EXPECT_EQ(lines[1], "Can't proceed XCopyDirectory() due to empty filename in either Src("
                            + plat::encodePath(dir.file(QStringLiteral("src"))) + ") or Dst()...");
}

TEST(FolderCopyTest, AnEntryThatCannotBeCopiedFailsTheCopy)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // A file at the target where the source has a folder.
    tree.file(QStringLiteral("src/clash/x"), "x").file(QStringLiteral("src/ok"), "ok").file(QStringLiteral("dst/clash"), "file");
    EXPECT_FALSE(XCopyDirectory(dir.file(QStringLiteral("src")), dir.file(QStringLiteral("dst")), true));
    EXPECT_EQ(tree.read(QStringLiteral("dst/ok")), QByteArray("ok")) << "the rest is still copied";
    // The file in the way is neither replaced by the folder nor emptied.
    EXPECT_EQ(tree.read(QStringLiteral("dst/clash")), QByteArray("file"));
}

TEST(FolderCopyTest, NoLinkIsFollowedAndAnEntryWithoutStatusFailsTheCopy)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // Two links lead to the same outside folder. The one in the source must arrive as a link; the
    // one in the target stands where the folder src/sub belongs, and writing a.txt through it
    // would change files outside dst.
    tree.file(QStringLiteral("outside/precious"), "p")
        .file(QStringLiteral("src/sub/a.txt"), "a")
        .symlink(QStringLiteral("src/out"), dir.file(QStringLiteral("outside")))
        .folder(QStringLiteral("dst"))
        .symlink(QStringLiteral("dst/sub"), dir.file(QStringLiteral("outside")));
    EXPECT_FALSE(XCopyDirectory(dir.file(QStringLiteral("src")), dir.file(QStringLiteral("dst")), false))
        << "a link stands where a folder goes";
    EXPECT_FALSE(PathExists(dir.file(QStringLiteral("outside/a.txt")))) << "nothing written through the link";
    EXPECT_TRUE(S_ISLNK(copyLstatOf(dir.file(QStringLiteral("dst/out"))).st_mode)) << "a link is copied as a link";
    EXPECT_FALSE(PathExists(dir.file(QStringLiteral("dst/out/precious/x"))));

    // A folder that may be listed but not searched: its file has a name and no status.
    tree.file(QStringLiteral("src2/blind/hidden.txt"), "h").file(QStringLiteral("src2/ok"), "ok").mode(QStringLiteral("src2/blind"), 0644);
    bool copied = true;
    {
        // Root ignores permission bits, so mode 0644 would hide nothing from it. The result is
        // kept in a variable declared outside this block, so that the folder's mode can be
        // restored before any check is made.
        const testsupport::WithoutRootFileAccess ordinary;
        copied = XCopyDirectory(dir.file(QStringLiteral("src2")), dir.file(QStringLiteral("dst2")), false);
    }
    ::chmod(plat::encodePath(dir.file(QStringLiteral("src2/blind"))).constData(), 0755);
    EXPECT_FALSE(copied) << "a file was left out";
    EXPECT_EQ(tree.read(QStringLiteral("dst2/ok")), QByteArray("ok"));
}
