// The in-memory file system keeps the contract of the local one (the same calls on the same tree
// give the same answers on both), and fails where a test asks it to.
#include "testsupport/files/MemoryFileSystem.h"
#include "testsupport/files/TestSide.h"
#include "testsupport/WithoutRootFileAccess.h"

#include "Common/files/FolderTree.h"
#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::FsKind;
using testsupport::MemoryFileSystem;
using testsupport::TestSide;

// Reads until Read gives 0 or a negative count, so a read that fails midway ends the loop like the
// end of the file. The error comes from the open alone: after an empty result, it is what tells an
// empty file from one that could not be opened.
QByteArray readAll(FileSystem& fs, const QString& path, int& error)
{
    std::unique_ptr<OpenedFile> file = fs.OpenForRead(path, error);
    QByteArray content;
    if (!file)
        return content;
    char buffer[7];   // small, so that a file takes several reads
    for (qint64 got; (got = file->Read(buffer, sizeof buffer)) > 0;)
        content.append(buffer, got);
    return content;
}

// Turns a listing into text that one comparison can check: the name, "/" for a folder, "@" for a
// link, then the size. A link to a folder gets both marks, as in "toSub/@ 0". A failed listing
// becomes the one line "error N", so failures compare the same way.
QStringList listed(FileSystem& fs, const QString& folder)
{
    std::vector<FolderEntry> entries;
    if (const int err = fs.ListFolder(folder, true, entries, nullptr))
        return {QStringLiteral("error %1").arg(err)};
    QStringList lines;
    for (const FolderEntry& e : entries) {
        // The first arg call fills %1 to %3 in one pass; the size then takes the lowest marker
        // left, %4.
        lines.append(QStringLiteral("%1%2%3 %4").arg(e.name, e.isFolder ? QStringLiteral("/") : QString(),
                                                      e.isLink ? QStringLiteral("@") : QString())
                         .arg(e.size));
    }
    // The order in which a file system lists its entries is not compared, so the lines are sorted
    // first.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// OpenListedFile of path through its folder held open, as the checksum pass opens a folder's files.
std::unique_ptr<OpenedFile> openInFolder(FileSystem& fs, const QString& path, bool listedRegular, int& error)
{
    // The path must hold a slash: what stands before the last one is the folder, what follows is
    // the name. The folder object ends with this function while callers go on reading the file, so
    // an opened file has to work without its folder object. The folder pointer is used unchecked:
    // a folder that cannot be opened must still give an object, whose OpenListedFile then reports
    // the error.
    const qsizetype slash = path.lastIndexOf(u'/');
    const std::unique_ptr<OpenedFolder> folder = fs.OpenFolderForFiles(path.left(slash));
    return folder->OpenListedFile(path.mid(slash + 1), listedRegular, error);
}

// Makes a single Read and cuts the buffer down to what came. It suits the few bytes these tests
// store; content past 64 bytes would be left out.
QByteArray readSome(OpenedFile& file)
{
    QByteArray content(64, '\0');
    content.resize(file.Read(content.data(), content.size()));
    return content;
}

// Each test of this fixture runs once per kind of file system, and the calls under test go through
// the same FileSystem reference. The tree itself is set up and checked through side.tree(), so a
// wrong answer from a call does not hide behind the same call.
class FileSystemContract : public ::testing::TestWithParam<FsKind> {
protected:
    // The counts and sizes in the tests rest on this tree: six entries directly in a, and two.txt
    // in a/sub as the seventh. The link texts are relative to a, and their lengths matter too:
    // "one.txt" and "nothing" are 7 bytes, "sub" is 3. The time is set last, since writing the
    // file would change it.
    FileSystemContract() : side(GetParam()), fs(side.fs())
    {
        side.tree().file("a/one.txt", "one").file("a/sub/two.txt", "second").folder("a/empty")
            .symlink("a/toOne", "one.txt").symlink("a/toSub", "sub").symlink("a/dangling", "nothing")
            .mtime("a/one.txt", 1000000000);
    }
    QString P(const QString& relative) const { return side.path(relative); }

    // Must stay declared before fs: members are initialised in the order of declaration, and fs is
    // bound to what side.fs() returns.
    TestSide side;
    FileSystem& fs;
};

TEST_P(FileSystemContract, ListsWhatTheTreeHolds)
{
    // A link that leads somewhere shows its target's size, so toOne has 3 for "one". The dangling
    // one has no target to ask and shows the length of its own text, 7 for "nothing".
    EXPECT_EQ(listed(fs, P("a")), QStringList({"dangling@ 7", "empty/ 0", "one.txt 3", "sub/ 0", "toOne@ 3",
                                              "toSub/@ 0"}));
    EXPECT_EQ(listed(fs, P("missing")), QStringList({QStringLiteral("error %1").arg(ENOENT)}));
    EXPECT_EQ(listed(fs, P("a/one.txt")), QStringList({QStringLiteral("error %1").arg(ENOTDIR)}));
    std::vector<FolderEntry> entries;
    // The third-from-last argument decides about the listed folder itself: with false a link in
    // its place is refused, with true it is followed. The overload that gives names refuses it as
    // well.
    EXPECT_EQ(fs.ListFolder(P("a/toSub"), false, entries, nullptr), ENOTDIR) << "a link is no folder below a root";
    EXPECT_EQ(fs.ListFolder(P("a/toSub"), true, entries, nullptr), 0);
    QStringList names;
    EXPECT_EQ(fs.ListFolder(P("a"), names), 0);
    names.sort();
    EXPECT_EQ(names, QStringList({"dangling", "empty", "one.txt", "sub", "toOne", "toSub"}));
    EXPECT_EQ(fs.ListFolder(P("a/toSub"), names), ENOTDIR);

    // Kind looks at the entry itself and follows no link: 0 is a folder, 1 is something else, a
    // link to a folder included, and -1 is nothing there. PathType does follow, so toSub is 0
    // there, while a dangling link still gives 1.
    EXPECT_EQ(fs.Kind(P("a")), 0);
    EXPECT_EQ(fs.Kind(P("a/toSub")), 1);
    EXPECT_EQ(fs.Kind(P("a/nothing")), -1);
    EXPECT_EQ(fs.PathType(P("a/toSub")), 0);
    EXPECT_EQ(fs.PathType(P("a/dangling")), 1);
    EXPECT_TRUE(fs.Exists(P("a/dangling")));

    plat::FileStat st;
    // With true the status is that of the link's target, yet isSymlink still tells that a link was
    // passed: the size is 3, where the link's own would be 7. A dangling link therefore has no
    // status to give.
    ASSERT_TRUE(fs.Status(P("a/toOne"), st, true));
    EXPECT_TRUE(st.isSymlink);
    EXPECT_EQ(st.size, 3);
    EXPECT_FALSE(fs.Status(P("a/dangling"), st, true));
    ASSERT_TRUE(fs.Status(P("a/one.txt"), st, false));
    EXPECT_EQ(st.modified, plat::toFileTime(1000000000));

    // Starts at -1 so that the 0 is seen to come from the call. An empty folder and a missing one
    // both answer false; the error tells them apart.
    int error = -1;
    EXPECT_TRUE(fs.FolderHasItems(P("a"), error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(fs.FolderHasItems(P("a/empty"), error));
    EXPECT_FALSE(fs.FolderHasItems(P("a/nothing"), error));
    EXPECT_EQ(error, ENOENT);

    // Links are counted but not entered: following toSub would count two.txt a second time and
    // give 8. Without descending, the six entries of a remain.
    EXPECT_EQ(fs.CountEntries(P("a"), true, nullptr), 7);
    EXPECT_EQ(fs.CountEntries(P("a"), false, nullptr), 6);
    qint64 count = 0;
    // The terms are one.txt, two.txt, the link texts of toOne and dangling, and that of toSub, 26
    // bytes together. The folders sub and empty add no bytes but are in the count of 7.
    EXPECT_EQ(fs.FolderSize(P("a"), count, true, true), 3 + 6 + 7 + 7 + 3);
    EXPECT_EQ(count, 7);
}

TEST_P(FileSystemContract, ReadsFilesThroughLinksAndNothingElse)
{
    int error = -1;
    EXPECT_EQ(readAll(fs, P("a/sub/two.txt"), error), "second");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(readAll(fs, P("a/toOne"), error), "one");
    EXPECT_EQ(readAll(fs, P("a/sub"), error), "");
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(readAll(fs, P("a/dangling"), error), "");
    EXPECT_EQ(error, ENOENT);

    // An identity belongs to the file and not to the path it was opened by, so opening through a
    // link must give the same one.
    FileIdentity first, second;
    ASSERT_TRUE(fs.OpenForRead(P("a/one.txt"), error)->Identify(first));
    ASSERT_TRUE(fs.OpenForRead(P("a/toOne"), error)->Identify(second));
    EXPECT_EQ(first, second) << "one file under two names";
    ASSERT_TRUE(fs.OpenForRead(P("a/sub/two.txt"), error)->Identify(second));
    EXPECT_NE(first, second);
}

// A file the listing saw as a regular file of its own opens without a look first; what took its
// place since (a link, a folder, nothing) is handled as OpenForRead handles it.
TEST_P(FileSystemContract, ListedFilesOpenAsTheyDoByPath)
{
    std::vector<FolderEntry> entries;
    ASSERT_EQ(fs.ListFolder(P("a"), true, entries, nullptr), 0);
    struct Case {
        const char* name;
        bool isRegular;
    };
    // The flag speaks of the entry itself: toOne leads to a regular file and is still not regular,
    // because it is a link.
    const Case kinds[] = {{"one.txt", true}, {"empty", false}, {"sub", false},
                          {"toOne", false},  {"toSub", false}, {"dangling", false}};
    for (const Case& c : kinds) {
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const FolderEntry& e) { return e.name == QLatin1String(c.name); });
        ASSERT_NE(entry, entries.end()) << c.name;
        EXPECT_EQ(entry->isRegular, c.isRegular) << c.name;
        int byPath = -1, listed = -1;
        const std::unique_ptr<OpenedFile> expected = fs.OpenForRead(P("a/") + entry->name, byPath);
        const std::unique_ptr<OpenedFile> opened = fs.OpenListedFile(P("a/") + entry->name, entry->isRegular, listed);
        EXPECT_EQ(opened != nullptr, expected != nullptr) << c.name;
        EXPECT_EQ(listed, byPath) << c.name;
        int inFolder = -1;
        const std::unique_ptr<OpenedFile> openedIn = openInFolder(fs, P("a/") + entry->name, entry->isRegular, inFolder);
        EXPECT_EQ(openedIn != nullptr, expected != nullptr) << c.name;
        EXPECT_EQ(inFolder, byPath) << c.name;
        // Two separate opens are compared, so each has its own read position and both reads start
        // at the first byte.
        if (openedIn && expected) {
            EXPECT_EQ(readSome(*openedIn), readSome(*expected)) << c.name;
        }
    }

    // These paths are all opened with listedRegular set to true, whatever stands there now, as if
    // an earlier listing had seen a regular file. The flag may save a look but must not change the
    // outcome.
    struct Stale {
        const char* path;
        QByteArray content;
        int error;
    };
    const Stale stale[] = {
        {"a/sub/two.txt", "second", 0},   // as listed
        {"a/toOne", "one", 0},            // a link took the file's place: read what it leads to
        {"a/dangling", "", ENOENT},
        {"a/sub", "", EISDIR},
        {"a/gone", "", ENOENT},
    };
    for (bool throughFolder : {false, true}) {
        for (const Stale& c : stale) {
            int error = -1;
            const std::unique_ptr<OpenedFile> file = throughFolder ? openInFolder(fs, P(c.path), true, error)
                                                                   : fs.OpenListedFile(P(c.path), true, error);
            EXPECT_EQ(error, c.error) << c.path << throughFolder;
            ASSERT_EQ(file != nullptr, c.error == 0) << c.path << throughFolder;
            if (!file)
                continue;
            const QByteArray content = readSome(*file);
            EXPECT_EQ(content, c.content) << c.path << throughFolder;
            FileIdentity identity;
            ASSERT_TRUE(file->Identify(identity)) << c.path;
            // For toOne this is 3, the size of the file read, and not 7, the length of the link
            // text.
            EXPECT_EQ(identity.size, c.content.size()) << c.path;
        }
    }
}

// A folder held open for its files gives each file's own error when the folder itself cannot be
// opened, as opening the file by its path would, and one such object opens every file of its
// folder in turn.
TEST_P(FileSystemContract, FolderHeldOpenForItsFiles)
{
    // Three ways for the folder to be unusable: it is missing, it is a file, or it is a link that
    // leads nowhere.
    for (const char* path : {"nothing/one.txt", "a/one.txt/inner", "a/dangling/x"}) {
        int byPath = -1, inFolder = -1;
        const std::unique_ptr<OpenedFile> expected = fs.OpenListedFile(P(path), true, byPath);
        const std::unique_ptr<OpenedFile> opened = openInFolder(fs, P(path), true, inFolder);
        EXPECT_EQ(expected, nullptr) << path;
        EXPECT_EQ(opened, nullptr) << path;
        EXPECT_EQ(inFolder, byPath) << path;
        // Equal errors alone would also hold if both calls reported success, so 0 is ruled out
        // separately.
        EXPECT_NE(inFolder, 0) << path;
    }
    const std::unique_ptr<OpenedFolder> sub = fs.OpenFolderForFiles(P("a/sub"));
    int error = -1;
    std::unique_ptr<OpenedFile> first = sub->OpenListedFile(QStringLiteral("two.txt"), true, error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(readSome(*first), "second");
    // Reset, so that ENOENT below is known to come from this call and not from an earlier one.
    error = -1;
    EXPECT_EQ(sub->OpenListedFile(QStringLiteral("missing.txt"), true, error), nullptr);
    EXPECT_EQ(error, ENOENT);
    // Every file of the folder, one after the other, through the one object.
    side.tree().file("a/sub/three.txt", "third");
    error = -1;
    // three.txt was made after the folder was opened, and a failed open came in between. The
    // object must look names up when asked, not in a list taken at the start, and stay usable
    // after a failure.
    std::unique_ptr<OpenedFile> second = sub->OpenListedFile(QStringLiteral("three.txt"), true, error);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(readSome(*second), "third");
}

TEST_P(FileSystemContract, ChangesAsTheUndoEngineNeedsThem)
{
    // A taken target is refused and not replaced, and a folder cannot move into itself. Both
    // refusals leave the source in place, which the next move relies on.
    EXPECT_EQ(fs.MoveNoReplace(P("a/one.txt"), P("a/sub/two.txt")), EEXIST);
    EXPECT_EQ(fs.MoveNoReplace(P("a/sub"), P("a/sub/inner")), EINVAL);
    EXPECT_EQ(fs.MoveNoReplace(P("a/one.txt"), P("a/moved.txt")), 0);
    EXPECT_EQ(fs.Kind(P("a/one.txt")), -1);
    EXPECT_EQ(side.tree().read("a/moved.txt"), "one");

    EXPECT_EQ(fs.MakeFolder(P("a/new")), 0);
    EXPECT_EQ(fs.MakeFolder(P("a/new")), EEXIST);
    // MakeFolder makes one level; a missing parent is an error and is not made along the way.
    EXPECT_EQ(fs.MakeFolder(P("a/no/new")), ENOENT);

    EXPECT_EQ(fs.CopyFile(P("a/moved.txt"), P("a/new/copy.txt")), 0);
    EXPECT_TRUE(fs.HoldsOnlyCopiesOf(P("a/new/copy.txt"), {P("a/moved.txt")}));
    EXPECT_FALSE(fs.HoldsOnlyCopiesOf(P("a/new/copy.txt"), {P("a/sub/two.txt")}));

    side.tree().file("a/sub/$diffundo1", "x").folder("a/sub/deeper");
    // Starts as true so that the false checked below must have been written by the copy.
    bool partial = true;
    QStringList told;
    // The callback's false lets the copy go on. It hears of two.txt and then gets an empty name;
    // the folder deeper is copied without being named.
    EXPECT_EQ(fs.CopyTree(P("a/sub"), P("a/copy"), true, &partial,
                          [&](const TreeCopyProgress& p) {
                              told.append(p.name);
                              return false;
                          },
                          nullptr),
              0);
    EXPECT_FALSE(partial);
    EXPECT_EQ(told, QStringList({"two.txt", ""})) << "the marker is left out";
    EXPECT_EQ(fs.Kind(P("a/copy/deeper")), 0);
    // The question goes one way: the marker file is missing from the copy and the answer is still
    // true. Something extra in the copy, as added next, makes it false.
    EXPECT_TRUE(fs.HoldsOnlyCopiesOf(P("a/copy"), {P("a/sub")}));
    side.tree().file("a/copy/extra.txt", "x");
    EXPECT_FALSE(fs.HoldsOnlyCopiesOf(P("a/copy"), {P("a/sub")}));
    EXPECT_EQ(fs.CopyTree(P("a/sub"), P("a/sub/inside"), false, &partial, {}, nullptr), EIO);

    // Refusal must come without loss: the files in the folder are still there afterwards.
    EXPECT_EQ(fs.RemoveFolderWithoutFiles(P("a/copy")), ENOTEMPTY);
    EXPECT_EQ(side.tree().read("a/copy/two.txt"), "second");
    EXPECT_EQ(fs.RemoveFolderWithoutFiles(P("a/empty")), 0);
    EXPECT_EQ(fs.Kind(P("a/empty")), -1);
    // Removing what is already gone counts as success, for a file here and for a tree at the end
    // of this test.
    EXPECT_EQ(fs.RemoveFile(P("a/nothing")), 0);
    EXPECT_EQ(fs.RemoveFile(P("a/toSub")), 0) << "the link goes, not what it leads to";
    EXPECT_EQ(fs.Kind(P("a/sub")), 0);
    EXPECT_EQ(fs.RemoveTree(P("a/copy")), 0);
    EXPECT_EQ(fs.Kind(P("a/copy")), -1);
    EXPECT_EQ(fs.RemoveTree(P("a/copy")), 0);
}

// A folder without write permission refuses every change in it, as it refuses a normal user.
TEST_P(FileSystemContract, AFolderWithoutWritePermissionRefusesChanges)
{
    side.tree().mode("a/sub", 0555);
    // Root is not held back by permission bits, so without this guard a run as root would see
    // these changes succeed. It lasts to the end of the test.
    testsupport::WithoutRootFileAccess noRoot;
    EXPECT_EQ(fs.RemoveFile(P("a/sub/two.txt")), EACCES);
    EXPECT_EQ(fs.MakeFolder(P("a/sub/new")), EACCES);
    // Moving a file out takes its name from the source folder, so it is the missing write
    // permission there that refuses, although the target folder a is writable.
    EXPECT_EQ(fs.MoveNoReplace(P("a/sub/two.txt"), P("a/two.txt")), EACCES);
    EXPECT_EQ(fs.CopyFile(P("a/one.txt"), P("a/sub/one.txt")), EACCES);
    EXPECT_EQ(side.tree().read("a/sub/two.txt"), "second");
    EXPECT_EQ(fs.RemoveTree(P("a/sub")), 0) << "a tree is removed as its owner may";
    EXPECT_EQ(fs.Kind(P("a/sub")), -1);
}

// One empty folder goes by itself, never a link or a folder with something in it; a tree goes
// whatever the bits of the folders in it, as its owner may remove it.
TEST_P(FileSystemContract, FoldersGoOneByOneOrAsATree)
{
    struct Case {
        const char* path;
        int result;
        int kindAfter;
    } const folders[] = {
        {"a/empty", 0, -1}, {"a/nothing", 0, -1}, {"a/sub", ENOTEMPTY, 0}, {"a/one.txt", ENOTDIR, 1},
        {"a/toSub", ENOTDIR, 1},
    };
    for (const Case& c : folders) {
        EXPECT_EQ(fs.RemoveFolder(P(c.path)), c.result) << c.path;
        EXPECT_EQ(fs.Kind(P(c.path)), c.kindAfter) << c.path;
    }
    EXPECT_EQ(fs.Kind(P("a/sub/two.txt")), 1) << "the folder a link leads to stays";

    testsupport::WithoutRootFileAccess noRoot;
    // 0555 forbids changing the folder, 0300 listing it, 0100 both, and 0 also forbids passing
    // through it.
    for (const unsigned int mode : {0555u, 0300u, 0100u, 0u}) {
        SCOPED_TRACE(mode);
        // The inner folder gets its mode first: once t/sub has lost its search permission,
        // t/sub/deep can no longer be reached by path.
        side.tree().file("t/sub/deep/three.txt", "3").file("t/sub/four.txt", "4").mode("t/sub/deep", mode).mode("t/sub", mode);
        EXPECT_EQ(fs.RemoveTree(P("t")), 0);
        EXPECT_EQ(fs.Kind(P("t")), -1);
    }
}

// Copies below two roots never pass a link, on either side: the source's way, the target's
// way and the target's place. The missing folders above the target are made; a link at the
// target's place is replaced, not written through. A kept file is a second name where the disk
// allows it, else a copy, with the same results.
TEST_P(FileSystemContract, CopiesBelowRootsPassNoLink)
{
    // These links hold full paths, since they lead from b over to a. Writing through one would
    // change the source tree, which the checks after the loop would show.
    side.tree().symlink("b/out", P("a/sub")).file("b/in/two.txt", "mine").symlink("b/in/lnk.txt", P("a/one.txt"));
    struct Case {
        const char* fromRelative;
        const char* toRelative;
        int result;
    };
    const Case cases[] = {
        {"sub/two.txt", "new/deeper/two.txt", 0},
        {"sub/two.txt", "in/lnk.txt", 0},            // the link itself is replaced
        {"toSub/two.txt", "x.txt", ELOOP},            // a link on the source's way
        {"toOne", "y.txt", ELOOP},                    // the source is a link
        {"sub", "z.txt", ENOTSUP},                    // the source is a folder
        {"sub/two.txt", "out/two.txt", ELOOP},        // a link on the target's way
        {"missing.txt", "w.txt", ENOENT},
    };
    for (const bool keep : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fromRelative) + " -> " + c.toRelative + (keep ? " kept" : " copied"));
            const QString to = QString::fromUtf8(c.toRelative);
            const int result = keep ? fs.KeepFileBelow(P("a"), QString::fromUtf8(c.fromRelative), P("b"), to)
                                    : fs.CopyFileBelow(P("a"), QString::fromUtf8(c.fromRelative), P("b"), to);
            // A link where a folder is needed may be reported as ENOTDIR or as ELOOP, depending on
            // how the way is opened. Both mean the link was refused, so they count as one here.
            EXPECT_EQ(result == 0 ? 0 : result == ENOTDIR ? ELOOP : result, c.result);
            if (c.result == 0) {
                int error = -1;
                EXPECT_EQ(readAll(fs, P("b/") + to, error), "second");
                plat::FileStat st;
                ASSERT_TRUE(fs.Status(P("b/") + to, st, false));
                // The status is taken without following, so for in/lnk.txt this shows that a plain
                // file now stands where the link was.
                EXPECT_FALSE(st.isSymlink);
                // Frees the target's place for the second round, which uses the same names.
                fs.RemoveFile(P("b/") + to);
            }
        }
    }
    // Had the copy to in/lnk.txt been written through the link, one.txt would now read "second".
    int error = -1;
    EXPECT_EQ(readAll(fs, P("a/one.txt"), error), "one");
    EXPECT_EQ(readAll(fs, P("a/sub/two.txt"), error), "second");
    QStringList names;
    EXPECT_EQ(fs.ListFolder(P("a/sub"), names), 0);
    EXPECT_EQ(names, QStringList{"two.txt"}) << "nothing was written through the link to a/sub";
}

INSTANTIATE_TEST_SUITE_P(Both, FileSystemContract, testsupport::BothFileSystems(), testsupport::FsKindName);

TEST(MemoryFileSystem, KeepsNamesAsBytes)
{
    MemoryFileSystem fs;
    // The byte e9 alone is not valid UTF-8, so the name survives only if decoding keeps it in a
    // form that encoding can turn back. The escape ends at the dot; a hex digit in that place
    // would be read as part of it.
    const QString name = plat::decodePath(QByteArray("caf\xe9.txt"));
    ASSERT_TRUE(fs.makeFolders(QStringLiteral("/f")));
    ASSERT_TRUE(fs.writeFile(QStringLiteral("/f/") + name, "x"));
    std::vector<FolderEntry> entries;
    ASSERT_EQ(fs.ListFolder(QStringLiteral("/f"), true, entries, nullptr), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(plat::encodePath(entries[0].name), QByteArray("caf\xe9.txt"));
}

TEST(MemoryFileSystem, AFullDiskKeepsNoPartFile)
{
    MemoryFileSystem fs;
    testsupport::TreeBuilder tree(QStringLiteral("/d"), &fs);
    tree.file("big", QByteArray(100, 'b')).file("small", "s").folder("to");
    // Set after the tree is built, so the 101 bytes already stored do not count against it. Of the
    // two files, big with 100 bytes does not fit into 50, and small with 1 does.
    fs.SetSpaceLeft(50);
    EXPECT_EQ(fs.CopyFile(QStringLiteral("/d/big"), QStringLiteral("/d/to/big")), ENOSPC);
    EXPECT_EQ(fs.Kind(QStringLiteral("/d/to/big")), -1);
    EXPECT_EQ(fs.CopyFile(QStringLiteral("/d/small"), QStringLiteral("/d/to/small")), 0);
    // 100 for big and 1 for each small: the failed copy has left no bytes behind, and folders and
    // names are not counted.
    EXPECT_EQ(fs.BytesStored(), 102);

    // A folder copy goes on past the file that does not fit and says it is partial.
    bool partial = false;
    // The result is EIO for the tree as a whole, not the ENOSPC of the one file, and partial tells
    // that something was still copied. Both small files arrive, the one in the subfolder too.
    EXPECT_EQ(fs.CopyTree(QStringLiteral("/d"), QStringLiteral("/e"), false, &partial, {}, nullptr), EIO);
    EXPECT_TRUE(partial);
    EXPECT_EQ(fs.Kind(QStringLiteral("/e/big")), -1);
    EXPECT_EQ(fs.readFile(QStringLiteral("/e/small")), "s");
    EXPECT_EQ(fs.readFile(QStringLiteral("/e/to/small")), "s");

    EXPECT_EQ(fs.RemoveFile(QStringLiteral("/d/big")), 0);
    EXPECT_EQ(fs.CopyFile(QStringLiteral("/d/to/small"), QStringLiteral("/d/again")), 0) << "removing frees space";
}

TEST(MemoryFileSystem, FailsOnAReadOnlyFileSystemAndOnAFailingPath)
{
    MemoryFileSystem fs;
    testsupport::TreeBuilder(QStringLiteral("/r"), &fs).file("ro/a", "a").file("rw/b", "b");
    // Holds for what lies below the folder as well. In the move it is the target alone that
    // refuses, and the sibling rw stays writable.
    fs.SetReadOnly(QStringLiteral("/r/ro"));
    EXPECT_EQ(fs.RemoveFile(QStringLiteral("/r/ro/a")), EROFS);
    EXPECT_EQ(fs.MakeFolder(QStringLiteral("/r/ro/x")), EROFS);
    EXPECT_EQ(fs.MoveNoReplace(QStringLiteral("/r/rw/b"), QStringLiteral("/r/ro/b")), EROFS);
    EXPECT_EQ(fs.RemoveFile(QStringLiteral("/r/rw/b")), 0);

    // A failing path also fails what lies below it, here the file a. Passing 0 lifts the failure
    // again; the folder is still read-only then, which does not stop reading.
    fs.FailPath(QStringLiteral("/r/ro"), EIO);
    int error = 0;
    EXPECT_EQ(fs.OpenForRead(QStringLiteral("/r/ro/a"), error), nullptr);
    EXPECT_EQ(error, EIO);
    std::vector<FolderEntry> entries;
    EXPECT_EQ(fs.ListFolder(QStringLiteral("/r/ro"), true, entries, nullptr), EIO);
    fs.FailPath(QStringLiteral("/r/ro"), 0);
    EXPECT_NE(fs.OpenForRead(QStringLiteral("/r/ro/a"), error), nullptr);
}

} // namespace
