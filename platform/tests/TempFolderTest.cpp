/*
 * Checks the per-user private temp folder below TMPDIR, its sub-folders and the files created in
 * it. The expected folder is "zandrel-<uid>" with mode 0700; if something unsound holds that name,
 * it is left alone, the refusal is logged and a fallback folder with a suffix is used. Tests plant
 * such entries before the first call, then compare the returned path, the modes and the log.
 * Others run a helper process to see what remains after its exit, or fix the generated names to
 * force collisions. TMPDIR, the log sink and the name source are shared by the whole process, so
 * the tests change them for a limited scope.
 */
#include "platform/PlatformLog.h"
#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSet>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The result is a temporary, so a constData() pointer taken from it is valid just until the end of
// the full expression, which is long enough for a system call.
QByteArray tempNative(const QString& path)
{
    return plat::encodePath(path);
}

/// lstat of path; st_mode 0 when it does not exist.
struct stat lstatOf(const QString& path)
{
    struct stat st = {};
    if (::lstat(tempNative(path).constData(), &st) != 0)
        st.st_mode = 0;
    // Mode 0 has no file type bits, so S_ISDIR, S_ISREG and S_ISLNK are all false for a missing
    // path.
    return st;
}

::testing::AssertionResult isPrivateFolder(const QString& path)
{
    const struct stat st = lstatOf(path);
    // lstatOf does not follow links, so a link to a sound folder fails here.
    if (!S_ISDIR(st.st_mode))
        return ::testing::AssertionFailure() << qPrintable(path) << " is not a real folder";
    // The mask also covers the setuid, setgid and sticky bits, so a folder with mode 02700 is
    // rejected as well.
    if ((st.st_mode & 07777) != 0700)
        return ::testing::AssertionFailure() << qPrintable(path) << " has mode " << std::oct << (st.st_mode & 07777);
    if (st.st_uid != ::geteuid())
        return ::testing::AssertionFailure() << qPrintable(path) << " belongs to " << st.st_uid;
    return ::testing::AssertionSuccess();
}

/// TMPDIR pointing at a fresh folder of the test's own.
class TempFolderTest : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration, and the next two use the path of
    // m_root, so it must stay first. It is also destroyed last, after m_tmpdir.
    testsupport::TempDir m_root;
    testsupport::ScopedEnv m_tmpdir{"TMPDIR", tempNative(m_root.path())};
    // For user id 1000 this ends in "/zandrel-1000".
    const QString m_expected = m_root.path() + QStringLiteral("/zandrel-%1").arg(::geteuid());
};

TEST_F(TempFolderTest, AFreshFolderIsMadePrivateEvenWithAnOpenUmask)
{
    // With umask 0 the mode given at creation takes full effect, so a folder made too open would
    // show. The umask belongs to the whole process and is put back right after the call, before
    // any check.
    const mode_t previous = ::umask(0);
    QString error;
    const QString folder = plat::privateTempFolder(&error);
    ::umask(previous);
    EXPECT_EQ(folder, m_expected) << qPrintable(error);
    EXPECT_TRUE(isPrivateFolder(folder));
    EXPECT_EQ(plat::privateTempFolder(), m_expected) << "an existing sound folder is used again";
}

TEST_F(TempFolderTest, TrailingSlashOfTmpdirDoesNotDoubleTheSeparator)
{
    // Overrides the value set by the fixture until the end of this test.
    testsupport::ScopedEnv slash("TMPDIR", tempNative(m_root.path() + QStringLiteral("//")));
    EXPECT_EQ(plat::privateTempFolder(), m_expected);
}

TEST(TempFolder, AnUnsoundExistingFolderIsRefusedAndLeftAsItWas)
{
    // plant puts an entry at the path where the private folder is expected; root is the TMPDIR
    // folder around it.
    struct Case {
        const char* why;
        std::function<void(const QString& planted, const QString& root)> plant;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"symlink to a folder the user owns",
         [](const QString& planted, const QString& root) {
             // The target has mode 0700 and the right owner, so the link itself is the one reason
             // for refusal.
             QDir().mkpath(root + QStringLiteral("/elsewhere"));
             ::chmod(tempNative(root + QStringLiteral("/elsewhere")).constData(), 0700);
             ::symlink(tempNative(root + QStringLiteral("/elsewhere")).constData(), tempNative(planted).constData());
         }},
        {"folder open to everybody (0777)",
         [](const QString& planted, const QString&) {
             ::mkdir(tempNative(planted).constData(), 0700);
             ::chmod(tempNative(planted).constData(), 0777);
         }},
        {"folder open to the group (0750)",
         [](const QString& planted, const QString&) {
             ::mkdir(tempNative(planted).constData(), 0700);
             ::chmod(tempNative(planted).constData(), 0750);
         }},
        {"plain file",
         [](const QString& planted, const QString&) { QFile(planted).open(QIODevice::WriteOnly); }},
        {"folder of another user",
         [](const QString& planted, const QString&) {
             ::mkdir(tempNative(planted).constData(), 0700);
             // Giving a folder to another user needs root, hence the needsRoot mark on this case.
             if (::chown(tempNative(planted).constData(), 65534, 65534) != 0)
                 ADD_FAILURE() << "chown failed";
         },
         true},
    };
    for (const Case& c : cases) {
        if (c.needsRoot && ::geteuid() != 0)
            continue;   // only root can plant a folder owned by someone else
        // A new TMPDIR for each case means a new expected path, so a fallback kept from the
        // previous case does not answer for this one.
        testsupport::TempDir root;
        testsupport::ScopedEnv tmpdir("TMPDIR", tempNative(root.path()));
        const QString planted = root.path() + QStringLiteral("/zandrel-%1").arg(::geteuid());
        c.plant(planted, root.path());
        // Taken before the first call, to prove afterwards that the refused entry kept its type,
        // mode and owner.
        const struct stat before = lstatOf(planted);

        testsupport::LogCapture log;
        QString error;
        const QString folder = plat::privateTempFolder(&error);
        EXPECT_NE(folder, planted) << c.why;
        // A fallback is named like the refused path plus a dot and a suffix, for example
        // "zandrel-1000.<suffix>".
        EXPECT_TRUE(folder.startsWith(planted + QStringLiteral("."))) << c.why << ": " << qPrintable(folder);
        EXPECT_TRUE(isPrivateFolder(folder)) << c.why;
        EXPECT_EQ(log.lines().size(), 1) << c.why << ": the refusal is logged once";
        EXPECT_TRUE(log.lines().value(0).contains(planted)) << c.why;

        const struct stat after = lstatOf(planted);
        EXPECT_EQ(after.st_mode, before.st_mode) << c.why << ": the planted entry was changed";
        EXPECT_EQ(after.st_uid, before.st_uid) << c.why;

        // The refused entry is still in place, so a second check from scratch would log again and
        // could give another folder.
        EXPECT_EQ(plat::privateTempFolder(), folder) << c.why << ": the fallback is kept for the process";
        EXPECT_EQ(log.lines().size(), 1) << c.why << ": no second log line";

        const QString file = plat::createTempFile(QStringLiteral("x"));
        EXPECT_TRUE(file.startsWith(folder + u'/')) << c.why << ": files go into the fallback";
    }
}

// A fallback folder is found by no other process, so nothing but its maker can clean it up: it
// goes with everything in it when the process exits, whichever way it exits, but never through
// a child that the process forked, and never through a link inside it.
TEST(TempFolder, AFallbackFolderIsRemovedWhenItsProcessExits)
{
    // The mode is passed to the helper, which leaves a file, a sub-folder and a link to the
    // outside folder in its fallback before it ends.
    const struct {
        const char* mode;
        int exitCode;
        QByteArray childSaw; // what the helper printed after the path
    } cases[] = {
        {"return", 0, ""},
        {"exit", 3, ""},
        {"fork", 0, "kept\n"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir root;
        const QString planted = root.path() + QStringLiteral("/zandrel-%1").arg(::geteuid());
        // The folder is opened up by chmod in a second step because the umask can remove bits from
        // the mode given to mkdir, and the refusal depends on 0777.
        ASSERT_EQ(::mkdir(tempNative(planted).constData(), 0700), 0);
        ASSERT_EQ(::chmod(tempNative(planted).constData(), 0777), 0);
        testsupport::TempDir outside;
        const QString precious = outside.file(QStringLiteral("precious"));
        QFile(precious).open(QIODevice::WriteOnly);

        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Changes the environment of the helper alone; this process keeps its own TMPDIR.
        env.insert(QStringLiteral("TMPDIR"), root.path());
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(TEMP_FALLBACK_PATH), {QString::fromLatin1(c.mode), outside.path()});
        // False both when the helper could not start and when it ran longer than a minute; the
        // checks below make no sense in either case.
        ASSERT_TRUE(helper.waitForFinished(60000)) << c.mode;
        EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << c.mode;
        // Codes from 100 to 104 come from the helper's own setup steps, so the number tells which
        // step failed.
        EXPECT_EQ(helper.exitCode(), c.exitCode) << c.mode << ": " << helper.readAllStandardError().toStdString();
        const QByteArray out = helper.readAllStandardOutput();
        // The first line is the folder path and the rest is the child's report. For "fork" the
        // output is the path, a newline and "kept", so the part after the first newline is "kept"
        // with its own newline.
        const qsizetype lineEnd = out.indexOf('\n');
        const QString folder = QFile::decodeName(out.left(lineEnd));
        EXPECT_TRUE(folder.startsWith(planted + u'.')) << c.mode << ": " << qPrintable(folder);
        EXPECT_EQ(out.mid(lineEnd + 1), c.childSaw) << c.mode;
        // Mode 0 is what lstatOf gives for a missing path.
        EXPECT_EQ(lstatOf(folder).st_mode, 0u) << c.mode << ": the fallback folder is still there";
        EXPECT_TRUE(S_ISDIR(lstatOf(planted).st_mode)) << c.mode << ": the refused folder is not ours to remove";
        EXPECT_TRUE(QFile::exists(precious)) << c.mode << ": the link inside was followed";
    }
}

TEST(TempFolder, ALogSinkThatUsesTheTempFolderIsServed)
{
    // The program log is written into a temp sub-folder: logging a refusal must not lock up
    // or recurse when the sink asks for that folder again.
    testsupport::TempDir root;
    testsupport::ScopedEnv tmpdir("TMPDIR", tempNative(root.path()));
    const QString planted = root.path() + QStringLiteral("/zandrel-%1").arg(::geteuid());
    ::mkdir(tempNative(planted).constData(), 0777);
    ::chmod(tempNative(planted).constData(), 0777);

    QStringList logged;
    QString folderSeenBySink;
    // The sink calls back into the temp folder code while privateTempFolder is still running
    // below. It holds references to local variables, so the previous sink must be set again before
    // they go out of scope.
    const plat::LogSink previous = plat::setLogSink([&](const QString& line) {
        logged.append(line);
        folderSeenBySink = plat::privateTempSubFolder(QStringLiteral("zandrel_log"));
    });
    const QString folder = plat::privateTempFolder();
    plat::setLogSink(previous);

    EXPECT_TRUE(folder.startsWith(planted + u'.')) << qPrintable(folder);
    // The nested call has to arrive at the same fallback that the outer call returns.
    EXPECT_EQ(folderSeenBySink, folder + QStringLiteral("/zandrel_log"));
    // A second line would mean that the nested call had refused and logged the folder again.
    EXPECT_EQ(logged.size(), 1);
}

// The folder found for one TMPDIR must not be reused for another. Each block ends its ScopedEnv
// before the next one starts.
TEST(TempFolder, FolderFollowsAChangeOfTmpdir)
{
    testsupport::TempDir first;
    testsupport::TempDir second;
    const QString name = QStringLiteral("/zandrel-%1").arg(::geteuid());
    {
        testsupport::ScopedEnv tmpdir("TMPDIR", tempNative(first.path()));
        EXPECT_EQ(plat::privateTempFolder(), first.path() + name);
    }
    {
        testsupport::ScopedEnv tmpdir("TMPDIR", tempNative(second.path()));
        EXPECT_EQ(plat::privateTempFolder(), second.path() + name);
    }
}

TEST(TempFolder, FailsClearlyWhenNoFolderCanBeMade)
{
    testsupport::TempDir root;
    // The path is named but not created, so TMPDIR points to a folder that does not exist and is
    // not made on demand.
    testsupport::ScopedEnv tmpdir("TMPDIR", tempNative(root.file(QStringLiteral("missing"))));
    testsupport::LogCapture log;
    QString error;
    EXPECT_EQ(plat::privateTempFolder(&error), QString());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(plat::privateTempSubFolder(QStringLiteral("zandrel_log")), QString());
    QString fileError;
    // An empty third argument selects the private temp folder, so its failure reaches the caller
    // as an empty path and an error text.
    EXPECT_EQ(plat::createTempFile(QStringLiteral("x"), {}, {}, &fileError), QString());
    EXPECT_FALSE(fileError.isEmpty());
}

TEST_F(TempFolderTest, SubFoldersAreCheckedLikeTheFolder)
{
    // This call also creates m_expected, which the mkdir further down needs as its parent.
    const QString log = plat::privateTempSubFolder(QStringLiteral("zandrel_log"));
    EXPECT_EQ(log, m_expected + QStringLiteral("/zandrel_log"));
    EXPECT_TRUE(isPrivateFolder(log));

    const QString open = m_expected + QStringLiteral("/open");
    ::mkdir(tempNative(open).constData(), 0700);
    ::chmod(tempNative(open).constData(), 0777);
    testsupport::LogCapture capture;
    QString error;
    // Unlike the main folder, an unsound sub-folder gets no fallback: the result is empty and the
    // error names the path.
    EXPECT_EQ(plat::privateTempSubFolder(QStringLiteral("open"), &error), QString());
    EXPECT_TRUE(error.contains(open)) << qPrintable(error);

    // None of these names a direct child: the empty name and "." mean the folder itself, ".." its
    // parent, and "a/b" lies one level deeper.
    for (const QString& bad : {QString(), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral(".")})
        EXPECT_EQ(plat::privateTempSubFolder(bad), QString()) << qPrintable(bad);
}

TEST_F(TempFolderTest, TempFilesAreNewPrivateAndDistinct)
{
    QSet<QString> names;
    for (int i = 0; i < 50; ++i) {
        const QString path = plat::createTempFile(QStringLiteral("cmp"), QStringLiteral(".txt"));
        ASSERT_FALSE(path.isEmpty());
        EXPECT_TRUE(path.startsWith(m_expected + QStringLiteral("/cmp")));
        EXPECT_TRUE(path.endsWith(QStringLiteral(".txt")));
        const struct stat st = lstatOf(path);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        names.insert(path);
    }
    // The set drops duplicates, so 50 entries mean 50 different paths.
    EXPECT_EQ(names.size(), 50);

    testsupport::TempDir other;
    const QString inOther = plat::createTempFile(QStringLiteral("p"), {}, other.path());
    EXPECT_TRUE(inOther.startsWith(other.path() + QStringLiteral("/p")));

    QString error;
    // Joined to the folder, this prefix would create the file next to the private folder instead
    // of inside it.
    EXPECT_EQ(plat::createTempFile(QStringLiteral("../p"), {}, {}, &error), QString()) << "names stay in the folder";
    EXPECT_FALSE(error.isEmpty());
}

/// Names from a fixed list while it lives, so that a test knows the next name.
class FixedNames {
public:
    explicit FixedNames(QStringList names)
    {
        // The counter lives in the lambda, hence mutable, and stops at the last entry: for A and B
        // the names are A, B, B and so on. An empty list gives index -1, for which value() returns
        // an empty string.
        plat::setTempNameSourceForTests([names, i = 0]() mutable { return names.value(qMin<int>(i++, names.size() - 1)); });
    }
    // The name source is global, so the list must be taken away before another test asks for
    // names.
    ~FixedNames() { plat::setTempNameSourceForTests({}); }
};

TEST_F(TempFolderTest, APlantedSymlinkIsNeverFollowedNorReplaced)
{
    testsupport::TempDir victim;
    // The target does not exist, so the planted link dangles. Opening the link with plain creation
    // would make the target, and its absence afterwards shows that the link was not followed.
    const QString target = victim.file(QStringLiteral("owned-by-victim"));
    // Creates the folder first, since the link can be planted just in an existing one.
    const QString folder = plat::privateTempFolder();
    const QString trap = folder + QStringLiteral("/cmpA.txt");
    ASSERT_EQ(::symlink(tempNative(target).constData(), tempNative(trap).constData()), 0);

    // The prefix and suffix go around each name: "A" gives the occupied "cmpA.txt", and the next
    // try, "B", gives "cmpB.txt".
    FixedNames names({QStringLiteral("A"), QStringLiteral("B")});
    const QString path = plat::createTempFile(QStringLiteral("cmp"), QStringLiteral(".txt"));
    EXPECT_EQ(path, folder + QStringLiteral("/cmpB.txt")) << "a taken name is skipped";
    EXPECT_FALSE(QFile::exists(target)) << "the symlink was followed";
    EXPECT_TRUE(S_ISLNK(lstatOf(trap).st_mode)) << "the planted link was replaced";
}

TEST_F(TempFolderTest, GivesUpWhenEveryNameIsTaken)
{
    const QString folder = plat::privateTempFolder();
    QFile(folder + QStringLiteral("/cmpA")).open(QIODevice::WriteOnly);
    // Each try yields "A" again, so the call returns just because the number of tries is limited.
    FixedNames names({QStringLiteral("A")});
    QString error;
    EXPECT_EQ(plat::createTempFile(QStringLiteral("cmp"), {}, {}, &error), QString());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(TempFolderTest, TempFileRemovesItsFileUnlessReleased)
{
    QString removedPath;
    {
        plat::TempFile file;
        ASSERT_TRUE(file.create(QStringLiteral("t"), QStringLiteral(".bin")));
        EXPECT_TRUE(file.isValid());
        EXPECT_GE(file.fd(), 0);
        // The literal has seven bytes with a zero in the middle, which shows that the length is
        // used and the write does not stop at the zero.
        EXPECT_TRUE(file.write(QByteArrayLiteral("abc\0def")));
        removedPath = file.path();
        QFile in(removedPath);
        // The file is read through a second handle while its owner is still open, so the bytes
        // must have been written out already.
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), QByteArrayLiteral("abc\0def"));
    }
    EXPECT_FALSE(QFile::exists(removedPath));

    QString keptPath;
    {
        plat::TempFile file;
        ASSERT_TRUE(file.create(QStringLiteral("t")));
        // After release the caller owns the file, and the destructor at the end of this block must
        // leave it.
        keptPath = file.release();
        EXPECT_FALSE(file.isValid());
    }
    EXPECT_TRUE(QFile::exists(keptPath));

    plat::TempFile moved;
    {
        plat::TempFile first;
        ASSERT_TRUE(first.create(QStringLiteral("t")));
        // Ownership passes to moved, which outlives this block; first is destroyed right after and
        // must not delete the file.
        moved = std::move(first);
    }
    EXPECT_TRUE(QFile::exists(moved.path())) << "the moved-from owner removed the file";
    // Saved before remove(), so that the check does not depend on what path() gives afterwards.
    const QString movedPath = moved.path();
    moved.remove();
    EXPECT_FALSE(QFile::exists(movedPath));
    EXPECT_FALSE(moved.write("x"));
}

} // namespace
