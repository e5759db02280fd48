// Part files: their names, the mark that tells the suite's from a user's look-alike (by attribute
// and by record), the lock that tells a running writer's from a dead one's, the clean-up of a
// folder by every write into it, and, with writers killed at random steps in child processes,
// that a held part file is never removed, a stale one always is, and the target is never lost.
#include "platform/AtomicFile.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "testsupport/PartFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <gtest/gtest.h>

#include <QtCore/QFileInfo>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

QByteArray partNative(const QString& path)
{
    return plat::encodePath(path);
}

bool partExists(const QString& path)
{
    struct stat st {};
    return ::lstat(partNative(path).constData(), &st) == 0;
}

/// The names of the folder that look like part files, sorted.
QStringList partNames(const QString& folder)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (plat::isPartFileName(name))
            names << name;
    return names;
}

QString plantStale(const QString& folder, QString* link = nullptr)
{
    return testsupport::PlantStalePartFile(folder, link);
}

/// A user's file of the name given (a link to "x" when the name ends ".link").
QString plantUserFile(const QString& folder, const char* name)
{
    const QString path = folder + u'/' + QString::fromLatin1(name);
    if (path.endsWith(QStringLiteral(".link"))) {
        EXPECT_EQ(::symlink("x", partNative(path).constData()), 0);
    } else {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write("the user's") > 0);
    }
    return path;
}

/// The names of the look-alikes, and an exact name of the pattern made by the user.
const char* const kUserLookAlikes[] = {".zandrel-1.part", ".zandrel-cafe.part", ".zandrel-0123456789abcdef.part",
                                       ".zandrel-beef.link", ".zandrel-link-7f"};

/// Run with the mark as an attribute (false) and as a record in the state folder (true).
class PartFileTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { plat::markPartFilesByRecordForTests(GetParam()); }
    void TearDown() override { plat::markPartFilesByRecordForTests(false); }

    testsupport::TempDir m_dir;
};

TEST(PartFileNames, OnePatternForFilesAndTheirLinks)
{
    const struct {
        const char* name;
        bool part;
        const char* why;
    } cases[] = {
        {".zandrel-0123456789abcdef.part", true, "a part file"},
        {".zandrel-0123456789abcdef.link", true, "its link"},
        {".zandrel-3f.part", true, "shorter digits of earlier copies"},
        {".zandrel-link-3f", true, "links of earlier copies"},
        {".zandrel-0123456789ABCDEF.part", false, "capital digits are not ours"},
        {".zandrel-0123456789abcdef0.part", false, "too many digits"},
        {".zandrel-.part", false, "no digits"},
        {".zandrel-12g4.part", false, "not hex"},
        {"zandrel-0123456789abcdef.part", false, "not hidden"},
        {".zandrel-0123456789abcdef.part.txt", false, "something after it"},
        {".report.pdf.Ab12Cd34Ef.tmp", false, "a user's own temporary name"},
        {"", false, "empty"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::isPartFileName(QByteArray(c.name)), c.part) << c.why;
        EXPECT_EQ(plat::isPartFileName(QString::fromLatin1(c.name)), c.part) << c.why;
    }
}

TEST_P(PartFileTest, ANewPartFileIsHiddenPrivateHeldMarkedAndGoneUnlessItTookItsName)
{
    const QString target = m_dir.file(QStringLiteral("target"));
    {
        plat::PartFile part;
        ASSERT_EQ(part.create(m_dir.path()), 0) << part.errorText().toStdString();
        EXPECT_TRUE(plat::isPartFileName(part.name()));
        EXPECT_EQ(part.name().size(), qsizetype(std::strlen(".zandrel-0123456789abcdef.part")));
        struct stat st {};
        ASSERT_EQ(::stat(partNative(part.path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_TRUE(plat::isOwnPartFile(part.path())) << "marked as the suite's";
        // Another open of the file cannot lock it: the writer holds it.
        const int other = ::open(partNative(part.path()).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
        ::close(other);
        EXPECT_EQ(part.write("bytes"), 0);
    }
    EXPECT_EQ(partNames(m_dir.path()), QStringList()) << "removed by its owner";

    plat::PartFile part;
    ASSERT_EQ(part.create(m_dir.path()), 0);
    ASSERT_EQ(part.write("new"), 0);
    const int pin = ::dup(part.fd());
    ASSERT_EQ(::rename(partNative(part.path()).constData(), partNative(target).constData()), 0);
    part.release();
    EXPECT_EQ(testsupport::readFile(target, "<missing>"), "new");
    char value[32];
    EXPECT_LT(::getxattr(partNative(target).constData(), "user.zandrel.part", value, sizeof value), 0)
        << "the mark went with the part file's name";
    EXPECT_FALSE(plat::isOwnPartFile(target));
    EXPECT_EQ(::flock(pin, LOCK_EX | LOCK_NB), 0) << "a duplicate of the descriptor keeps no lock";
    ::close(pin);
    EXPECT_EQ(partNames(m_dir.path()), QStringList());
}

/// Where a part file of status st is marked by record (the state folder's PartFiles).
QString markRecordPath(const struct stat& st)
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!state.startsWith(u'/'))
        state = qEnvironmentVariable("HOME") + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Varrick/PartFiles/%1-%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

// Renamed over its target, a part file is let go by either call: the target keeps the new
// content without the mark or the lock, and a file that another writer put under the part
// file's old name meanwhile is never removed.
TEST_P(PartFileTest, LettingGoAfterTheRenameKeepsTheTargetAndAnotherWritersFileOfTheOldName)
{
    const struct {
        bool renamedCall;      // releaseRenamed(), or release()
        bool nameTakenAfter;   // another writer's file under the part file's name once renamed
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "releaseRenamed " << c.renamedCall << ", name taken " << c.nameTakenAfter);
        const QString target = m_dir.path() + QStringLiteral("/target.txt");
        testsupport::writeFile(target, "old");
        plat::PartFile part;
        ASSERT_EQ(part.create(m_dir.path()), 0);
        ASSERT_EQ(part.write("new"), 0);
        const int pin = ::dup(part.fd());
        struct stat made {};
        ASSERT_EQ(::fstat(part.fd(), &made), 0);
        ASSERT_EQ(QFileInfo::exists(markRecordPath(made)), GetParam()) << "marked by record";
        const QString partPath = part.path();
        ASSERT_EQ(::rename(partNative(partPath).constData(), partNative(target).constData()), 0);
        if (c.nameTakenAfter)
            testsupport::writeFile(partPath, "another writer's");
        if (c.renamedCall)
            part.releaseRenamed();
        else
            part.release();
        EXPECT_FALSE(part.isValid());
        EXPECT_EQ(testsupport::readFile(target, "<missing>"), "new");
        char value[32];
        EXPECT_LT(::getxattr(partNative(target).constData(), "user.zandrel.part", value, sizeof value), 0);
        EXPECT_FALSE(QFileInfo::exists(markRecordPath(made))) << "the record went with the part file's name";
        EXPECT_EQ(::flock(pin, LOCK_EX | LOCK_NB), 0) << "the lock is gone";
        ::close(pin);
        if (c.nameTakenAfter) {
            EXPECT_EQ(testsupport::readFile(partPath, "<missing>"), "another writer's");
            ASSERT_TRUE(QFile::remove(partPath));
        }
        EXPECT_EQ(partNames(m_dir.path()), QStringList());
    }
}

TEST_P(PartFileTest, TheNextWriteRemovesWhatDeadWritersLeftAndNothingElse)
{
    const QString folder = m_dir.path();
    // Held by a writer that runs (this process, through another open of its own).
    plat::PartFile held;
    ASSERT_EQ(held.create(folder), 0);
    // A link whose guard runs.
    plat::PartFile guard;
    ASSERT_EQ(guard.create(folder), 0);
    ASSERT_EQ(guard.makeLink("some/target"), 0);
    const QString guardedLink = folder + u'/' + plat::decodePath(guard.linkName());
    // Left by writers that died after the two above began.
    const QString lastStale = plantStale(folder);
    QString staleLink;
    const QString staleGuard = plantStale(folder, &staleLink);
    // The user's look-alikes, and what is not ours in kind: all stay.
    QStringList users;
    for (const char* name : kUserLookAlikes)
        users << plantUserFile(folder, name);
    users << folder + QStringLiteral("/.zandrel-00000000000000bb.part");
    ASSERT_TRUE(QDir().mkdir(users.back()));
    users << folder + QStringLiteral("/.zandrel-00000000000000cc.part");
    ASSERT_EQ(::symlink(partNative(held.path()).constData(), partNative(users.back()).constData()), 0);
    // A user's copy of a stale part file keeps the name's pattern but is no part file made here.
    users << folder + QStringLiteral("/.zandrel-00000000000000dd.part");
    testsupport::writeFile(users.back(), testsupport::readFile(staleGuard));
    for (const QString& user : users)
        EXPECT_FALSE(plat::isOwnPartFile(user)) << user.toStdString();
    EXPECT_TRUE(plat::isOwnPartFile(lastStale));
    EXPECT_TRUE(plat::isOwnPartFile(staleLink)) << "a link is ours while its guard is";
    EXPECT_TRUE(plat::isOwnPartFile(held.path()));

    ASSERT_TRUE(plat::writeFileAtomically(folder + QStringLiteral("/written"), "content"));

    EXPECT_FALSE(partExists(lastStale)) << "left by a writer that died";
    EXPECT_FALSE(partExists(staleGuard));
    EXPECT_FALSE(partExists(staleLink)) << "a dead writer's link goes with its guard";
    EXPECT_TRUE(partExists(held.path())) << "a running writer's";
    EXPECT_TRUE(partExists(guard.path()));
    EXPECT_TRUE(partExists(guardedLink)) << "guarded by a running writer";
    for (const QString& user : users)
        EXPECT_TRUE(partExists(user)) << "a user's file stays: " << user.toStdString();
    EXPECT_EQ(testsupport::readFile(folder + QStringLiteral("/written"), "<missing>"), "content");

    guard.remove();
    EXPECT_FALSE(partExists(guardedLink)) << "the guard takes its link along";
    held.remove();
    EXPECT_FALSE(partExists(held.path()));
}

// No folder is passed over because this process looked through it a moment ago: a writer killed
// in between leaves nothing after the next write.
TEST_P(PartFileTest, EveryWriteLooksThroughItsFolder)
{
    ASSERT_TRUE(plat::writeFileAtomically(m_dir.file(QStringLiteral("a")), "1"));
    const QString stale = plantStale(m_dir.path());
    ASSERT_TRUE(plat::writeFileAtomically(m_dir.file(QStringLiteral("b")), "2"));
    EXPECT_FALSE(partExists(stale));
    EXPECT_EQ(plat::removeStalePartFiles(m_dir.path()), 0) << "nothing left to remove";
}

INSTANTIATE_TEST_SUITE_P(Marks, PartFileTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "ByRecord" : "ByAttribute"; });

// ---- Writers killed at random steps ---------------------------------------------------------

/// The steps of a write through a part file, as a child process does them.
enum Step { Created, HalfWritten, Written, Renamed, Released, kSteps };

/// Runs one write of content over target in a child that stops at stopAt (reporting the part
/// file's name through the pipe, then waiting to be killed); at kSteps it runs to the end.
pid_t startWriter(const QString& target, const QByteArray& content, int stopAt, int reportFd)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    plat::PartFile part;
    QByteArray name;
    const auto reached = [&](int step) {
        if (step != stopAt)
            return;
        const QByteArray line = name + '\n';
        if (::write(reportFd, line.constData(), size_t(line.size())) < 0)
            ::_exit(3);
        for (;;)
            ::pause();
    };
    const QString folder = target.left(target.lastIndexOf(u'/'));
    if (part.create(folder) != 0)
        ::_exit(2);
    name = part.name();
    reached(Created);
    if (part.write(content.left(content.size() / 2)) != 0)
        ::_exit(2);
    reached(HalfWritten);
    if (part.write(content.mid(content.size() / 2)) != 0 || ::fsync(part.fd()) != 0)
        ::_exit(2);
    reached(Written);
    if (::rename(partNative(part.path()).constData(), partNative(target).constData()) != 0)
        ::_exit(2);
    reached(Renamed);
    part.release();
    reached(Released);
    ::_exit(0);
}

QByteArray readLine(int fd)
{
    QByteArray line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

TEST_P(PartFileTest, KilledWritersNeverCostTheTargetAndLeaveNothingThatStays)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    QRandomGenerator random(seed);
    const QString folder = m_dir.path();
    const QString target = m_dir.file(QStringLiteral("target"));
    QByteArray current = "version 0";
    ASSERT_TRUE(plat::writeFileAtomically(target, current));

    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const QByteArray next = QByteArray("version ") + QByteArray::number(round + 1) + ' '
                                + QByteArray(int(random.bounded(1, 200000)), char('a' + round % 26));
        const int stopAt = int(random.bounded(int(kSteps)));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t writer = startWriter(target, next, stopAt, pipeFds[1]);
        ASSERT_GT(writer, 0);
        ::close(pipeFds[1]);
        const QByteArray partName = readLine(pipeFds[0]);
        ::close(pipeFds[0]);
        ASSERT_FALSE(partName.isEmpty()) << "the writer stopped at step " << stopAt;
        const QString partPath = folder + u'/' + plat::decodePath(partName);
        const bool partNamed = stopAt <= Written;

        // Sometimes a dead writer's part file of an earlier round is planted too.
        const bool planted = random.bounded(3) == 0;
        const QString stale = planted ? plantStale(folder) : QString();

        // While the writer runs, writes into the folder leave its part file alone.
        ASSERT_TRUE(plat::writeFileAtomically(m_dir.file(QStringLiteral("other")), "while it runs"));
        EXPECT_EQ(partExists(partPath), partNamed) << "stopped at step " << stopAt;
        if (planted) {
            EXPECT_FALSE(partExists(stale));
        }
        const QByteArray seen = testsupport::readFile(target, "<missing>");
        EXPECT_TRUE(seen == current || (stopAt >= Renamed && seen == next)) << "stopped at step " << stopAt;

        // kill -9: nothing of the writer's runs on.
        ASSERT_EQ(::kill(writer, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (stopAt >= Renamed)
            current = next;
        EXPECT_EQ(testsupport::readFile(target, "<missing>"), current) << "the target is whole, old or new";

        // The next write into the folder takes away what it left; the target stays.
        const bool writeTarget = random.bounded(2) == 0;
        if (writeTarget) {
            current = QByteArray("written over ") + QByteArray::number(round);
            ASSERT_TRUE(plat::writeFileAtomically(target, current));
        } else {
            ASSERT_TRUE(plat::writeFileAtomically(m_dir.file(QStringLiteral("other")), "after it died"));
        }
        EXPECT_FALSE(partExists(partPath)) << "stopped at step " << stopAt;
        EXPECT_EQ(partNames(folder), QStringList());
        EXPECT_EQ(testsupport::readFile(target, "<missing>"), current);
    }
}

} // namespace
