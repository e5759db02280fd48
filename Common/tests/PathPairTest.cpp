// The compared path pair, the temporary copies and the path functions around them.
#include "Common/files/PathPair.h"
#include "platform/DesktopFile.h"
#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Uses lstat, so a link is judged itself and not its target. The mask keeps the set-id and sticky
// bits, so 0600 means exactly that. A missing path gives 0, which can't pass for a private file.
unsigned int modeOf(const QString& path)
{
    struct stat st;
    if (::lstat(plat::encodePath(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The marker text keeps a file that can't be opened apart from an empty one.
QByteArray fileContentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Ends with the separator, because it is compared with the folder strings the tested functions
// return and is also put straight before file names.
QString privateFolder()
{
    return plat::privateTempFolder() + u'/';
}

// --- Normalised pair -------------------------------------------------------------------------

TEST(NormalizePathTest, ByTable)
{
    testsupport::TempDir dir;
    // The variable exists just for this test's scope and is set as encoded bytes, the form in
    // which the environment holds paths.
    const testsupport::ScopedEnv env("ZANDREL_NORMALIZE_TEST", plat::encodePath(dir.path()));
    struct {
        QString input;
        QString expected;
        const char* why;
    } cases[] = {
        {QStringLiteral("/"), QStringLiteral("/"), "the root keeps its separator"},
        {dir.path() + u'/', dir.path(), "a trailing separator goes"},
        {QStringLiteral("%ZANDREL_NORMALIZE_TEST%/x"), dir.path() + QStringLiteral("/x"), "variables expanded"},
        {QStringLiteral("name.txt"), QDir::currentPath() + QStringLiteral("/name.txt"), "relative to the current folder"},
        {QString(), QString(), "empty stays empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // NormalizePath changes its argument in place, so it gets a copy and the table stays as
        // written.
        QString p = c.input;
        NormalizePath(p);
        EXPECT_EQ(p, c.expected);
    }
}

TEST(PathPairTest, SettersNormaliseConstructorDoesNot)
{
    // The constructor takes the text as given, so a relative path with its trailing separator
    // comes back unchanged.
    CPathPair raw(QStringLiteral("rel/"), QString());
    EXPECT_EQ(raw.GetLeft(), QStringLiteral("rel/"));

    CPathPair pair;
    EXPECT_TRUE(pair.GetLeft().isEmpty());
    pair.SetLeft(QStringLiteral("/tmp/work/"));
    pair.SetRight(QString());
    EXPECT_EQ(pair.GetLeft(), QStringLiteral("/tmp/work"));
    // With false the path comes with its trailing separator. For an empty side that separator
    // alone would be "/", hence the check on the right side below.
    EXPECT_EQ(pair.GetLeft(false), QStringLiteral("/tmp/work/"));
    EXPECT_EQ(pair.GetRight(false), QString()) << "an empty side never becomes the root";
}

// --- Temporary copies ------------------------------------------------------------------------

class TempCopiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The two sides end their lines differently, so a copy that translated line ends would be
        // noticed.
        tree.file(QStringLiteral("left.txt"), "left side\n").file(QStringLiteral("right.txt"), "right\r\n");
        source.SetLeft(tree.path(QStringLiteral("left.txt")));
        source.SetRight(tree.path(QStringLiteral("right.txt")));
    }
    // Done here and not at the end of a test, so it also happens after a failed ASSERT. A name
    // source may refer to a test's local variables and must not be called once they are gone.
    void TearDown() override { plat::setTempNameSourceForTests({}); }

    // Has to stand before tree, which is built from its path; members are initialised in the order
    // of their declaration.
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree{dir.path()};
    CPathPair source;
};

TEST_F(TempCopiesTest, CopiesArePrivateExclusiveAndGoWithTheirOwner)
{
    // Declared outside the inner scope, since the names are needed after the pair that made them
    // is gone.
    QString left;
    QString right;
    {
        CTempFilePair copies;
        ASSERT_TRUE(copies.CreateCopies(source));
        left = copies.GetLeft();
        right = copies.GetRight();
        EXPECT_EQ(copies.GetFolder(), privateFolder());
        for (const QString& copy : {left, right}) {
            SCOPED_TRACE(copy.toStdString());
            EXPECT_TRUE(copy.startsWith(privateFolder())) << "in the private temporary folder";
            EXPECT_EQ(modeOf(copy), 0600u) << "readable by the user alone";
        }
        // The prefix tells which side a temporary file belongs to.
        EXPECT_TRUE(QFileInfo(left).fileName().startsWith(QStringLiteral("_LT")));
        EXPECT_TRUE(QFileInfo(right).fileName().startsWith(QStringLiteral("_RT")));
        EXPECT_EQ(fileContentOf(left), QByteArray("left side\n"));
        // The right source ends in \r\n, and both characters have to arrive.
        EXPECT_EQ(fileContentOf(right), QByteArray("right\r\n")) << "bytes copied as they are";
        EXPECT_TRUE(copies.AnyCopyExists());
    }
    EXPECT_FALSE(QFile::exists(left)) << "deleted with the owner";
    EXPECT_FALSE(QFile::exists(right));
}

TEST_F(TempCopiesTest, CopiesGoAlsoWhenAnExceptionLeavesTheScope)
{
    QString left;
    QString right;
    try {
        CTempFilePair copies;
        ASSERT_TRUE(copies.CreateCopies(source));
        left = copies.GetLeft();
        right = copies.GetRight();
        // Unwinding destroys copies before the handler runs, so the files must be gone by the time
        // the checks below are reached.
        throw std::runtime_error("compare failed");
    } catch (const std::runtime_error&) {
    }
    // Without this the checks below would pass for nothing, as no file exists under an empty name.
    ASSERT_FALSE(left.isEmpty());
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_FALSE(QFile::exists(right));
}

TEST_F(TempCopiesTest, ReadOnlyOrOpenSourceGivesAPrivateWritableCopy)
{
    // One source stricter and one more open than 0600, so a copy that took over its source's mode
    // would fail on either side.
    tree.mode(QStringLiteral("left.txt"), 0444).mode(QStringLiteral("right.txt"), 0666);
    CTempFilePair copies;
    ASSERT_TRUE(copies.CreateCopies(source));
    EXPECT_EQ(modeOf(copies.GetLeft()), 0600u) << "a read-only source gives a writable copy";
    EXPECT_EQ(modeOf(copies.GetRight()), 0600u) << "the source's open mode is not copied";
}

TEST_F(TempCopiesTest, EmptySideGetsAnEmptyCopyAndNamesAreMadeOnce)
{
    // The right side is never set. It still gets a real, empty file, so both names of the pair can
    // be used.
    CPathPair oneSided;
    oneSided.SetLeft(tree.path(QStringLiteral("left.txt")));
    CTempFilePair copies;
    ASSERT_TRUE(copies.CreateCopies(oneSided));
    ASSERT_FALSE(copies.GetRight().isEmpty());
    EXPECT_EQ(QFileInfo(copies.GetRight()).size(), 0);
    EXPECT_EQ(modeOf(copies.GetRight()), 0600u);

    const QString left = copies.GetLeft();
    const QString right = copies.GetRight();
    // The listing covers the whole folder, so a second call that made a file under some other name
    // would show as well.
    const QStringList before = QDir(privateFolder()).entryList(QDir::Files);
    // Both the changed content and the different pair passed next must have no effect: a side that
    // already has its name is left as it is.
    tree.file(QStringLiteral("left.txt"), "changed");
    ASSERT_TRUE(copies.CreateCopies(source));
    EXPECT_EQ(copies.GetLeft(), left) << "a name is made once";
    EXPECT_EQ(copies.GetRight(), right);
    EXPECT_EQ(fileContentOf(left), QByteArray("left side\n")) << "nothing is copied again";
    EXPECT_EQ(QDir(privateFolder()).entryList(QDir::Files), before) << "no new files";
}

TEST_F(TempCopiesTest, FailedCopyKeepsTheNamesMadeAndDeletesThemWithThePair)
{
    CPathPair broken;
    broken.SetLeft(tree.path(QStringLiteral("left.txt")));
    // The left copy succeeds and the right one has no source to read.
    broken.SetRight(tree.path(QStringLiteral("missing.txt")));
    QString left;
    QString right;
    {
        CTempFilePair copies;
        EXPECT_FALSE(copies.CreateCopies(broken));
        left = copies.GetLeft();
        right = copies.GetRight();
        EXPECT_TRUE(QFile::exists(left));
        // The temporary file is created before the copying starts, so it exists although the copy
        // failed. Keeping its name is what lets the destructor delete it.
        EXPECT_TRUE(QFile::exists(right)) << "the name stays in the pair with its file";
    }
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_FALSE(QFile::exists(right));
}

TEST_F(TempCopiesTest, PlantedEntryUnderTheNextNameIsNeitherFollowedNorReused)
{
    const QString victim = tree.path(QStringLiteral("victim.txt"));
    tree.file(QStringLiteral("victim.txt"), "precious");
    const QString planted = privateFolder() + QStringLiteral("_LTplanted.tmp");
    // The link sits under the first name the left side will try. Opening it for writing without
    // exclusive creation would overwrite the victim file.
    ASSERT_TRUE(QFile::link(victim, planted));
    // The order of use: the left side draws "planted", finds it taken and draws "fresh1"; the
    // right side then gets "fresh2".
    QStringList names{QStringLiteral("planted"), QStringLiteral("fresh1"), QStringLiteral("fresh2")};
    // Captures the list by reference, so the source must not outlive this test; TearDown takes it
    // away. The fallback keeps an unexpected further call from taking out of an empty list.
    plat::setTempNameSourceForTests([&names] { return names.isEmpty() ? QStringLiteral("zz") : names.takeFirst(); });

    {
        CTempFilePair copies;
        ASSERT_TRUE(copies.CreateCopies(source));
        EXPECT_EQ(copies.GetLeft(), privateFolder() + QStringLiteral("_LTfresh1.tmp"));
        EXPECT_EQ(fileContentOf(copies.GetLeft()), QByteArray("left side\n"));
    }
    EXPECT_EQ(fileContentOf(victim), QByteArray("precious")) << "the link's target was never written";
    EXPECT_TRUE(QFileInfo(planted).isSymLink()) << "someone else's entry is not deleted";
    // The pair does not own this entry, so the test clears it. Removing a link leaves its target
    // alone.
    QFile::remove(planted);
}

TEST(TempNames, CachedFolderAndFilesInAFolder)
{
    const QString cached = GetCachedTempPath();
    EXPECT_EQ(cached, privateFolder());
    EXPECT_EQ(GetCachedTempPath(), cached);

    // The same folder and prefix twice: the files are created at once, so the second call can't
    // return the first name again.
    const QString a = MakeTempFileInFolder(cached, QStringLiteral("_WM"));
    const QString b = MakeTempFileInFolder(cached, QStringLiteral("_WM"));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QStringLiteral("_WM")));
    EXPECT_TRUE(a.endsWith(QStringLiteral(".tmp")));
    EXPECT_EQ(QFileInfo(a).size(), 0);
    EXPECT_EQ(modeOf(a), 0600u);
    QFile::remove(a);
    QFile::remove(b);

    int error = 0;
    // A missing folder is reported and not created: the name comes back empty and the error code
    // goes through the optional last argument.
    EXPECT_TRUE(MakeTempFileInFolder(cached + QStringLiteral("no-such-folder"), QStringLiteral("_WM"), &error).isEmpty());
    EXPECT_EQ(error, ENOENT);
}

// --- Path functions --------------------------------------------------------------------------

TEST(PathFunctions, JoinSeparatorsAndParts)
{
    // Exactly one separator ends up between the parts, whether neither, one or both bring their
    // own. An empty part adds none, so "" and "b" give "b" and not "/b".
    struct {
        const char16_t* folder;
        const char16_t* name;
        const char16_t* expected;
    } joins[] = {
        {u"/a/", u"/b", u"/a/b"}, {u"/a", u"b", u"/a/b"}, {u"", u"b", u"b"},
        {u"/a", u"", u"/a"},      {u"/a/", u"b", u"/a/b"}, {u"/a", u"/b", u"/a/b"},
    };
    for (const auto& j : joins)
        EXPECT_EQ(PathJoin(QString::fromUtf16(j.folder), QString::fromUtf16(j.name)), QString::fromUtf16(j.expected));

    EXPECT_TRUE(IsPathSeparator(QStringLiteral("a/b"), 1));
    EXPECT_FALSE(IsPathSeparator(QStringLiteral("a\\b"), 1)) << "a backslash is part of a Linux name";
    // An index beyond the end is answered with false instead of reading outside the string.
    EXPECT_FALSE(IsPathSeparator(QStringLiteral("a"), 5));
    EXPECT_TRUE(EndsWithSlash(QStringLiteral("/a/")));
    EXPECT_FALSE(EndsWithSlash(QString()));

    // A trailing separator doesn't count as a level: the parent of "/a/b/" is "/a", not "/a/b". A
    // name without any separator has no parent and gives an empty string.
    EXPECT_EQ(GetParentFolder(QStringLiteral("/a/b/")), QStringLiteral("/a"));
    EXPECT_EQ(GetParentFolder(QStringLiteral("/a")), QStringLiteral("/"));
    EXPECT_EQ(GetParentFolder(QStringLiteral("a")), QString());
    // The component keeps its leading separator but loses the trailing one.
    EXPECT_EQ(GetLastPathComponent(QStringLiteral("/a/b/")), QStringLiteral("/b"));
    EXPECT_EQ(GetLastPathComponent(QStringLiteral("/a")), QStringLiteral("/a")) << "below the root: the whole path";
    EXPECT_TRUE(IsRootedPath(QStringLiteral("/")));
    EXPECT_FALSE(IsRootedPath(QStringLiteral("a/b")));
}

TEST(PathFunctions, KindsAndMatching)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    tree.file(QStringLiteral("f.txt")).folder(QStringLiteral("d"));
    const QString file = tree.path(QStringLiteral("f.txt"));
    const QString folder = tree.path(QStringLiteral("d"));
    const QString missing = tree.path(QStringLiteral("none"));

    EXPECT_EQ(GetPathKind(file), PATH_FILE);
    EXPECT_EQ(GetPathKind(folder), PATH_FOLDER);
    EXPECT_EQ(GetPathKind(missing), PATH_MISSING);
    EXPECT_EQ(GetPathKind(QString()), PATH_MISSING);
    // Depends on HOME being set to an existing folder where the tests run.
    EXPECT_EQ(GetPathKind(QStringLiteral("%HOME%")), PATH_FOLDER) << "variables are expanded";

    // MatchPathKinds may clear an argument, so both are assigned afresh before a call that needs
    // them.
    QString l = file;
    QString r = folder;
    // The result is 1 when a file decides the comparison, 2 for two folders and 0 when the sides
    // don't go together. The next block swaps the sides, since the folder has to go whichever side
    // it is on.
    EXPECT_EQ(MatchPathKinds(l, r), 1);
    EXPECT_EQ(l, file);
    EXPECT_TRUE(r.isEmpty()) << "the folder beside a file is dropped";
    l = folder;
    r = file;
    EXPECT_EQ(MatchPathKinds(l, r), 1);
    EXPECT_TRUE(l.isEmpty());
    l = folder;
    r = folder;
    EXPECT_EQ(MatchPathKinds(l, r), 2);
    EXPECT_EQ(r, folder);
    // A missing path beside a folder is no match, and the folder is left in place: only a file on
    // the other side clears it.
    l = missing;
    r = folder;
    EXPECT_EQ(MatchPathKinds(l, r), 0);
    EXPECT_EQ(r, folder);
    l.clear();
    r.clear();
    EXPECT_EQ(MatchPathKinds(l, r), 0);
}

TEST(PathFunctions, ExactNamesAndMissingFolders)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree(dir.path());
    // The link's target doesn't exist, so a lookup that followed links would not find the entry.
    tree.file(QStringLiteral("File.TXT")).symlink(QStringLiteral("dangling"), QStringLiteral("nowhere"));
    QString name;
    ASSERT_TRUE(FindExactName(tree.path(QStringLiteral("File.TXT")), name));
    EXPECT_EQ(name, QStringLiteral("File.TXT"));
    EXPECT_TRUE(FindExactName(tree.path(QStringLiteral("dangling")), name)) << "a link is found as itself";
    // Counts on the temporary folder being on a case-sensitive file system.
    EXPECT_FALSE(FindExactName(tree.path(QStringLiteral("file.txt")), name)) << "names are case-sensitive";
    // The root has no entry in a parent folder to be looked up, so it has to be answered with
    // itself.
    ASSERT_TRUE(FindExactName(QStringLiteral("/"), name));
    EXPECT_EQ(name, QStringLiteral("/"));

    // None of the three levels exists yet, so one call has to make them all.
    const QString deep = tree.path(QStringLiteral("a/b/c"));
    EXPECT_TRUE(CreateMissingFolders(deep));
    EXPECT_TRUE(QFileInfo(deep).isDir());
    // A file in the middle of the path can't take a folder below it, so the call has to fail.
    EXPECT_FALSE(CreateMissingFolders(tree.path(QStringLiteral("File.TXT/below"))));
    EXPECT_FALSE(CreateMissingFolders(QString()));

    // Returns the path for a folder that exists and for one it has just made; an empty string is
    // the failure.
    EXPECT_EQ(EnsureFolderExists(deep), deep);
    const QString fresh = tree.path(QStringLiteral("x/y"));
    EXPECT_EQ(EnsureFolderExists(fresh), fresh);
    EXPECT_TRUE(EnsureFolderExists(tree.path(QStringLiteral("File.TXT"))).isEmpty()) << "a file is no folder";
}

TEST(PathFunctions, ShortcutTargetFromADesktopEntry)
{
    testsupport::TempDir dir;
    plat::DesktopEntry app;
    app.name = QStringLiteral("Tool");
    app.program = QStringLiteral("/opt/tool/bin/tool");
    const QString appFile = dir.file(QStringLiteral("tool.desktop"));
    ASSERT_TRUE(plat::writeDesktopFile(appFile, app));
    // For an application entry the target is its program.
    EXPECT_EQ(GetShortcutTarget(appFile), QStringLiteral("/opt/tool/bin/tool"));

    plat::DesktopEntry link;
    link.type = QStringLiteral("Link");
    link.name = QStringLiteral("Doc");
    // The target of a link entry is a local path, so the file scheme has to go and %20 has to
    // become a space.
    link.url = QStringLiteral("file:///home/u/doc%20one.txt");
    const QString linkFile = dir.file(QStringLiteral("doc.desktop"));
    ASSERT_TRUE(plat::writeDesktopFile(linkFile, link));
    EXPECT_EQ(GetShortcutTarget(linkFile), QStringLiteral("/home/u/doc one.txt"));

    // An entry that can't be read gives an empty target.
    EXPECT_TRUE(GetShortcutTarget(dir.file(QStringLiteral("none.desktop"))).isEmpty());
}

} // namespace
