// The disk seam's own calls: names below a held folder resolved without passing a link, by
// openat2 and by the step-by-step way that stands in for it, and the calls on one entry that
// never follow it.
#include "platform/HeldFolder.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs each test twice over a small tree built afresh, once for each way of resolving names. A
// second temporary folder lies outside the tree and is what the links in it could lead to. The
// constructor picks the way, builds both trees and then opens m_root; the tests reach entries
// through m_root and the folders it hands out. Results come back as errno numbers, and several
// tests check them against the disk by plain paths, which do not depend on the code under test.
// The way is a setting that outlives the fixture, so the destructor puts it back.
class HeldFolderTest : public ::testing::TestWithParam<bool> {
protected:
    HeldFolderTest()
    {
        plat::resolveStepByStepForTests(GetParam());
        testsupport::TreeBuilder(m_dir.path())
            .file("root/a/b/file.txt", "in")
            .file("root/a/plain.txt", "plain")
            .symlink("root/a/link", m_outside.path())
            .symlink("root/a/fileLink", "plain.txt")
            .file("outside.txt", "");
        // The outside folder has a b/file.txt as root/a does, but with other content: a link that
        // was followed would find a real entry, and the wrong result would show.
        testsupport::TreeBuilder(m_outside.path()).file("b/file.txt", "outside");
        int error = 0;
        m_root = plat::HeldFolder::openRoot(m_dir.file(QStringLiteral("root")), error);
        // EXPECT, as gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_EQ(error, 0);
    }
    ~HeldFolderTest() override { plat::resolveStepByStepForTests(false); }

    testsupport::TempDir m_dir, m_outside;
    plat::HeldFolder m_root;
};

TEST_P(HeldFolderTest, ResolvesNamesBelowWithoutPassingALink)
{
    // Where a link stands decides its error: last in "a/link" it gives ENOTDIR, with a name after
    // it in "a/link/b" ELOOP. Dot names are refused by the text alone, so "a/../a" fails though it
    // would lead to a folder that exists.
    const struct Case {
        const char* relative;
        int error;
        const char* why;
    } cases[] = {
        {"", 0, "the folder itself"},
        {"a", 0, "one name"},
        {"a/b", 0, "two names"},
        {"a//b/", 0, "empty names are passed over"},
        {"a/link", ENOTDIR, "a link to a folder at the end is no folder"},
        {"a/link/b", ELOOP, "a link to a folder on the way"},
        {"a/plain.txt", ENOTDIR, "a file"},
        {"a/plain.txt/b", ENOTDIR, "a file on the way"},
        {"a/missing/b", ENOENT, "missing"},
        {"a/../a", EINVAL, "no way up by the text"},
        {"../root/a", EINVAL, "no way out by the text"},
        {"a/./b", EINVAL, "no dot names"},
    };
    for (const Case& c : cases) {
        // Starts at -1, so a call that succeeds without setting the error fails the test too.
        int error = -1;
        const plat::HeldFolder folder = m_root.folder(QString::fromLatin1(c.relative), error);
        EXPECT_EQ(error, c.error) << c.relative << ": " << c.why;
        EXPECT_EQ(folder.isValid(), c.error == 0) << c.relative;
    }
    int error = 0;
    const plat::HeldFolder b = m_root.folder(QStringLiteral("a/b"), error);
    struct stat st;
    EXPECT_EQ(b.status("file.txt", st), 0);
    EXPECT_EQ(b.path(), m_dir.file(QStringLiteral("root/a/b")));
}

TEST_P(HeldFolderTest, TheLastNameOfAParentIsNeverFollowed)
{
    QByteArray name;
    int error = -1;
    // Only "a" is resolved here; "link" comes back as a name, which is why a link at the end is no
    // error.
    const plat::HeldFolder a = m_root.parentOf(QStringLiteral("a/link"), name, error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(name, "link");
    struct stat st;
    ASSERT_EQ(a.status(name, st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The link's target, plain.txt, exists in the same folder, so the refusal is about the link
    // and not about a missing file.
    EXPECT_EQ(a.openRead("fileLink", error).get(), -1);
    EXPECT_EQ(error, ELOOP) << "a link is never opened for its content";
    EXPECT_EQ(a.removeFolder(name), ENOTDIR);
    EXPECT_EQ(a.setMode(name, 0700), EOPNOTSUPP);
    EXPECT_EQ(a.removeTree(name), 0) << "the link itself goes";
    EXPECT_EQ(testsupport::readFile(m_outside.file(QStringLiteral("b/file.txt"))), "outside");
    // Only the error matters here. A link on the way would give ELOOP; ENOENT shows that
    // removeTree took the link away.
    m_root.parentOf(QStringLiteral("a/link/b/file.txt"), name, error);
    EXPECT_EQ(error, ENOENT) << "gone now";
}

TEST_P(HeldFolderTest, MakesTheFoldersMissingOnTheWayButNeverThroughALink)
{
    int error = -1;
    const plat::HeldFolder made = m_root.makeFolders(QStringLiteral("a/new/deeper"), error);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(made.isValid());
    struct stat st;
    // A plain stat by the full path shows that both missing folders, "new" and "deeper", are on
    // the disk.
    EXPECT_EQ(::stat(plat::encodePath(m_dir.file(QStringLiteral("root/a/new/deeper"))).constData(), &st), 0);
    m_root.makeFolders(QStringLiteral("a/link/new"), error);
    EXPECT_EQ(error, ELOOP);
    EXPECT_NE(::stat(plat::encodePath(m_outside.file(QStringLiteral("new"))).constData(), &st), 0);
    QByteArray name;
    // The last argument asks for missing folders to be made: "other" does not exist yet, and
    // without it the call could not hand out a parent.
    const plat::HeldFolder parent = m_root.parentOf(QStringLiteral("a/other/file.txt"), name, error, true);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(name, "file.txt");
    // An empty name is no entry, though an empty path given to folder() means the folder itself.
    EXPECT_EQ(parent.status("", st), EINVAL);
}

TEST_P(HeldFolderTest, RenamesAndRemovesOneEntry)
{
    int error = 0;
    const plat::HeldFolder a = m_root.folder(QStringLiteral("a"), error);
    const plat::HeldFolder b = m_root.folder(QStringLiteral("a/b"), error);
    // The steps build on each other: b/file.txt holds "in" and blocks the first rename, the second
    // moves plain.txt to a free name, and renameOver then replaces "in" with "plain".
    EXPECT_EQ(a.renameNoReplace("plain.txt", b, "file.txt"), EEXIST);
    EXPECT_EQ(a.renameNoReplace("plain.txt", b, "moved.txt"), 0);
    EXPECT_EQ(b.renameOver("moved.txt", b, "file.txt"), 0);
    EXPECT_EQ(testsupport::readFile(m_dir.file(QStringLiteral("root/a/b/file.txt"))), "plain");
    // A name must be one entry of its folder, whether it is the source ("..") or the target
    // ("../escaped").
    EXPECT_EQ(a.renameNoReplace("..", b, "x"), EINVAL);
    EXPECT_EQ(a.renameOver("b", a, "../escaped"), EINVAL);
    EXPECT_EQ(b.removeFile("file.txt"), 0);
    EXPECT_EQ(b.removeFile("file.txt"), 0) << "missing is gone too";
    EXPECT_EQ(a.removeFile("b"), EISDIR);
    EXPECT_EQ(a.makeFolder("c"), 0);
    EXPECT_EQ(a.makeFolder("c"), EEXIST);
    // Works because b is empty by now: moved.txt became file.txt, and that was removed.
    EXPECT_EQ(a.removeFolder("b"), 0);
    const struct timespec times[2] = {{1000, 0}, {2000, 5}};
    // plain.txt has moved away, so fileLink leads nowhere; a call that followed it would find
    // nothing to set. The second of the two times is that of the last change.
    EXPECT_EQ(a.setTimes("fileLink", times), 0);
    struct stat st;
    ASSERT_EQ(a.status("fileLink", st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 2000) << "the link's own time";
    EXPECT_EQ(a.sync(), 0);
    std::vector<plat::HeldEntry> entries;
    EXPECT_EQ(a.list(entries), 0);
    QStringList names;
    for (const plat::HeldEntry& entry : entries)
        names << plat::decodePath(entry.name) + QLatin1String(S_ISLNK(entry.type) ? "@" : S_ISDIR(entry.type) ? "/" : "");
    names.sort();
    EXPECT_EQ(names, (QStringList{"c/", "fileLink@", "link@"}));
}

TEST_P(HeldFolderTest, PartFilesMadeHereAreMarkedAndHeld)
{
    int error = 0;
    const plat::HeldFolder a = m_root.folder(QStringLiteral("a"), error);
    plat::PartFile part;
    ASSERT_EQ(a.createPart(part), 0);
    EXPECT_TRUE(plat::isOwnPartFile(a.fd(), part.name()));
    EXPECT_EQ(part.path(), a.pathOf(part.name()));
    ASSERT_EQ(part.write("content"), 0);
    ASSERT_EQ(a.renameOver(part.name(), a, "plain.txt"), 0);
    part.release();
    EXPECT_FALSE(plat::isOwnPartFile(a.fd(), "plain.txt"));
    EXPECT_EQ(testsupport::readFile(m_dir.file(QStringLiteral("root/a/plain.txt"))), "content");
}

// The parameter goes straight to resolveStepByStepForTests: false runs as "Openat2", true as
// "StepByStep", and the name ends each test's name in the output.
INSTANTIATE_TEST_SUITE_P(Resolution, HeldFolderTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "StepByStep" : "Openat2"; });

} // namespace
