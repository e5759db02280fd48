// Opening files from the FTP compare view: where a file or a pair goes, and the text compare job
// against a real FTP server on the loopback interface, with the real text compare program's test
// variant editing and saving the cached copy of a remote file.
#include "mosquel/view/MosquelLaunch.h"
#include "mosquel/view/MosquelView.h"
#include "mosquel/view/tests/LoopbackViewFixture.h"

#include "mosquel/ftp/FtpCache.h"
#include "zandrel/model/TreeItem.h"

#include "platform/PathEncoding.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

// ---- Where files go ------------------------------------------------------------------------

TEST(PlanLaunch, EveryKindOfFileAndPairGoesToItsProgram)
{
    // Only strings to be handed through; the test creates none of these files. A case passes {} in
    // place of a program's path to say that the program is missing.
    const QString tab = QStringLiteral("/opt/Tabrith");
    const QString tol = QStringLiteral("/opt/Tolvery");
    const QString bri = QStringLiteral("/opt/Brisnal");
    const QString l = QStringLiteral("/home/u/a.txt");
    const QString r = QStringLiteral("/cache/site/a.txt");
    // The input is filled by position: the left and right file, four flags, the three program
    // paths, then two numbers. Reordering fields of the same type in LaunchInput would still
    // compile but change what the cases mean.
    struct Case {
        const char* what;
        LaunchInput in;
        // Example: two text files, one of them cached, go to TextCompareJob with "--", left,
        // right. Two local files go to TextCompareNow, while a single text file goes to the job
        // even when it is local.
        LaunchRoute route;
        QStringList arguments;
    } cases[] = {
        {"text pair with a cached side", {l, r, false, false, false, true, tab, tol, bri, 0, 0},
         LaunchRoute::TextCompareJob, {"--", l, r}},
        {"text pair of local files", {l, QStringLiteral("/home/u/b.txt"), false, false, false, false, tab, tol, bri, 0, 0},
         LaunchRoute::TextCompareNow, {"--", l, "/home/u/b.txt"}},
        {"one remote text file", {{}, r, false, false, false, true, tab, tol, bri, 0, 0}, LaunchRoute::TextCompareJob,
         {"--", r}},
        {"one local text file still goes to the job", {l, {}, false, false, false, false, tab, tol, bri, 0, 0},
         LaunchRoute::TextCompareJob, {"--", l}},
        {"no text compare program", {l, r, false, false, false, true, {}, tol, bri, 0, 0}, LaunchRoute::Nothing, {}},
        {"non-text pair to the viewer, left first", {l, r, true, false, false, true, tab, tol, bri, 0, 0},
         LaunchRoute::Viewer, {"-TILE_VERT", "--", l, r}},
        {"non-text pair to the hex program, left first", {l, r, false, true, false, true, tab, tol, bri, 1, 0},
         LaunchRoute::Hex, {"--", l, r}},
        {"non-text pair without the hex program", {l, r, true, true, false, true, tab, tol, {}, 1, 0},
         LaunchRoute::Checksum, {}},
        {"one non-text file to the desktop's opener", {{}, r, false, true, false, true, tab, tol, bri, 0, 0},
         LaunchRoute::NativeApp, {r}},
        {"one non-text file to the viewer alone", {l, {}, true, false, false, false, tab, tol, bri, 0, 1},
         LaunchRoute::Viewer, {"-TILE_VERT", "--", l}},
        {"one non-text file, sibling chosen but missing", {l, {}, true, false, false, false, tab, tol, {}, 1, 1},
         LaunchRoute::Nothing, {}},
    };
    for (const Case& c : cases) {
        const LaunchPlan plan = PlanLaunch(c.in);
        EXPECT_EQ(plan.route, c.route) << c.what;
        EXPECT_EQ(plan.start.arguments, c.arguments) << c.what << ": " << plan.start.arguments.join(u' ').toStdString();
        // The expected program follows from the route, so the table need not repeat it. Nothing
        // and Checksum start no program and expect an empty string.
        const QString program = c.route == LaunchRoute::Viewer           ? tol
                                : c.route == LaunchRoute::Hex            ? bri
                                : c.route == LaunchRoute::NativeApp      ? QStringLiteral("xdg-open")
                                : c.route == LaunchRoute::TextCompareNow ? tab
                                : c.route == LaunchRoute::TextCompareJob ? tab
                                                                         : QString();
        EXPECT_EQ(plan.start.program, program) << c.what;
    }
}

TEST(RemoteChangedMeanwhile, SizeTimeAndPresenceDecide)
{
    struct Case {
        const char* what;
        // The values are size, time and whether the file is missing; -1 means the site gave no
        // figure. A time of -1 on both sides with equal sizes counts as unchanged, but no answer
        // at all now, {-1, -1, false}, counts as changed after a known 10 and 1000.
        RemoteFileState before, now;
        bool changed;
    } cases[] = {
        {"same size and time", {10, 1000, false}, {10, 1000, false}, false},
        {"other size", {10, 1000, false}, {11, 1000, false}, true},
        {"other time", {10, 1000, false}, {10, 1060, false}, true},
        {"removed meanwhile", {10, 1000, false}, {-1, -1, true}, true},
        {"created meanwhile", {-1, -1, true}, {5, 1000, false}, true},
        {"still missing", {-1, -1, true}, {-1, -1, true}, false},
        {"the site says nothing now", {10, 1000, false}, {-1, -1, false}, true},
        {"no time from the site, same size", {10, -1, false}, {10, -1, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteChangedMeanwhile(c.before, c.now), c.changed) << c.what;
}

// ---- The job on a loopback site --------------------------------------------------------------

void writeAll(const QString& path, const QByteArray& bytes)
{
    // The file is closed, and so written out, when this object goes out of scope; callers can rely
    // on the bytes being on disk on return.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Processes events while it waits instead of sleeping, so that whatever reaches the job through
// this thread's event loop still arrives. It gives up after 60 seconds and then returns false.
bool waitUntilEnded(CMosquelTextCompareJob* job)
{
    QDeadlineTimer deadline(60000);
    while (job->IsRunning() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return !job->IsRunning();
}

// A remote text file big enough to stay a placeholder in the cache until it is opened.
QByteArray remoteText(const QByteArray& fourth)
{
    // Only the fourth line depends on the argument, so two texts made with different arguments
    // have exactly one difference.
    QByteArray text = "a\nb\nc\n" + fourth + "\ne\n";
    // With a one-letter argument the text comes to 32900 bytes: 10 for the first five lines and
    // 32890 for the 2000 filler lines.
    for (int i = 0; i < 2000; ++i)
        text += "filler line " + QByteArray::number(i) + '\n';
    return text;
}

// Puts notes.txt on both sides with one differing line, "D" locally and "d" on the site, so a test
// can tell from the content which version ended up where.
class MosquelLaunchLoopback : public LoopbackViewFixture {
protected:
    void SetUp() override
    {
        TreeBuilder(m_local.path()).file("notes.txt", remoteText("D"));
        // tool exists only on the site. Its literal is split after \x7f because the E that follows
        // would be read as part of the hex escape, and the length of 16 is given because the bytes
        // include zeros, at which a plain string would end.
        TreeBuilder(m_remote.path())
            .file("notes.txt", remoteText("d"))
            .file("tool", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16) + QByteArray(64, '\0'));
        Start();
        // Set after Start(), once there is a view to set it on. The path of the test program comes
        // from the build.
        m_view->Model().m_strTabrithPath = QStringLiteral(TABRITH_TESTRUN_EXE);
    }
    QString remoteFile() const { return m_remote.path() + QStringLiteral("/notes.txt"); }
    QString cacheFile() const { return CacheFile(QStringLiteral("notes.txt")); }

    // A directory of its own, so the compare program's dump never shows up in either compared
    // tree.
    TempDir m_dumps;
};

// The whole round trip: Enter downloads the file, the program copies the left line over the right
// one and saves, and the job uploads the saved copy.
TEST_F(MosquelLaunchLoopback, EnterFetchesTheRemoteFileAndTheSavedCopyGoesBackByteForByte)
{
    qint64 placeholderSize = 0;
    // The placeholder already reports the full size of the site's file, although the content has
    // not been fetched yet.
    ASSERT_TRUE(GetCachedFileSize(cacheFile(), &placeholderSize)) << "the remote file is only a placeholder";
    EXPECT_EQ(placeholderSize, remoteText("d").size());
    // Next difference, copy it to the right side (the cached copy), save the right side.
    testsupport::ScopedEnv dump("TABRITH_TEST_DUMP", plat::encodePath(m_dumps.file("dump")));
    // The environment is set before the program starts, because a child process receives it at its
    // start. The numbers are carried out in the order listed.
    testsupport::ScopedEnv commands("TABRITH_TEST_COMMANDS", "32833,32837,32769");
    testsupport::DialogAnswers answers;
    m_view->ENTERkeyOnThisItemID(m_view->FindRow(QStringLiteral("notes.txt"), TREEITEM_FILE));
    CMosquelTextCompareJob* job = m_view->LastCompareJob();
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(waitUntilEnded(job));
    EXPECT_EQ(job->ExitCode(), 0);
    // The dump must mention the last command, the save. Without that a missing upload could not be
    // told from a save that never happened.
    EXPECT_TRUE(ReadAll(m_dumps.file("dump")).contains("32769:")) << ReadAll(m_dumps.file("dump")).toStdString();
    EXPECT_EQ(job->Uploaded(), QStringList{QStringLiteral("/notes.txt")});
    // The change was copied from left to right, so the site ends with "D" and the local file stays
    // as it was.
    EXPECT_EQ(ReadAll(remoteFile()), remoteText("D")) << "the site's file is the saved copy, byte for byte";
    EXPECT_EQ(ReadAll(m_local.file("notes.txt")), remoteText("D"));
    EXPECT_TRUE(Asked(answers).isEmpty()) << "nothing asked while the site's file stayed as it was";
}

TEST_F(MosquelLaunchLoopback, ClosingWithoutSavingUploadsNothing)
{
    testsupport::ScopedEnv dump("TABRITH_TEST_DUMP", plat::encodePath(m_dumps.file("dump")));
    // The list of the test above without 32769, the save, so the job finds nothing to send back.
    testsupport::ScopedEnv commands("TABRITH_TEST_COMMANDS", "32833,32837");
    const int row = m_view->FindRow(QStringLiteral("notes.txt"), TREEITEM_FILE);
    CMosquelTextCompareJob* job = m_view->StartTextCompareThread(m_view->CachePathOfItem(m_view->GetTreeItem(row)));
    ASSERT_NE(job, nullptr);
    ASSERT_TRUE(waitUntilEnded(job));
    EXPECT_EQ(job->ExitCode(), 0);
    EXPECT_TRUE(job->Uploaded().isEmpty());
    EXPECT_EQ(ReadAll(remoteFile()), remoteText("d"));
    EXPECT_EQ(ReadAll(cacheFile()), remoteText("d")) << "the edit mode fetched the placeholder's file";
}

// Both answers to the overwrite question: with No the other person's text stays on the site, with
// Yes the saved copy replaces it.
TEST_F(MosquelLaunchLoopback, ARemoteFileChangedMeanwhileIsOverwrittenOnlyOnYes)
{
    struct Case {
        int answer;
        QByteArray siteAfter;
    } cases[] = {{IDNO, "changed by someone else\n"}, {IDYES, remoteText("D")}};
    for (const Case& c : cases) {
        // The first case leaves changed text on the site and a saved copy in the cache. Both are
        // undone before the refresh, so the second case also starts from a file that has yet to be
        // downloaded.
        writeAll(remoteFile(), remoteText("d"));
        QFile::remove(cacheFile());
        ASSERT_TRUE(m_view->RefreshFromServer());
        testsupport::ScopedEnv dump("TABRITH_TEST_DUMP", plat::encodePath(m_dumps.file("dump")));
        testsupport::ScopedEnv commands("TABRITH_TEST_COMMANDS", "32833,32837,32769");
        testsupport::DialogAnswers answers;
        // Registered before the job starts, because the question comes up while waitUntilEnded()
        // is processing events. The answer is tied to the question's text.
        answers.answer(c.answer, {}, QStringLiteral("has changed since Mosquel downloaded it"));
        CMosquelTextCompareJob* job = m_view->StartTextCompareJob(m_local.file("notes.txt"), cacheFile());
        ASSERT_NE(job, nullptr);
        // A running job means that the download is over and the program is open, so the write
        // below falls between download and upload.
        ASSERT_TRUE(job->IsRunning());
        // Someone else writes the file on the site while the compare program is open.
        writeAll(remoteFile(), "changed by someone else\n");
        ASSERT_TRUE(waitUntilEnded(job));
        // No answer left over proves that the question really appeared; the site's content alone
        // would not show that.
        EXPECT_EQ(answers.unusedAnswers(), 0) << "the question was asked (answer " << c.answer << ")";
        EXPECT_EQ(ReadAll(remoteFile()), c.siteAfter) << "answer " << c.answer;
        EXPECT_EQ(job->Uploaded().size(), c.answer == IDYES ? 1 : 0);
        if (c.answer == IDNO) {
            // Saying No discards nothing: the edit can still be found in the cached copy.
            EXPECT_EQ(ReadAll(cacheFile()), remoteText("D")) << "the saved copy stays in the cache";
        }
    }
}

TEST_F(MosquelLaunchLoopback, AFailedDownloadStartsNoProgram)
{
    testsupport::ScopedEnv dump("TABRITH_TEST_DUMP", plat::encodePath(m_dumps.file("dump")));
    const int row = m_view->FindRow(QStringLiteral("notes.txt"), TREEITEM_FILE);
    const QString cache = m_view->CachePathOfItem(m_view->GetTreeItem(row));
    // Removed only after the row and the cache path were taken from the listing, so the view still
    // offers the file and the download itself has to fail.
    QFile::remove(remoteFile());   // listed, then gone from the site
    CMosquelTextCompareJob* job = m_view->StartTextCompareThread(cache);
    ASSERT_NE(job, nullptr);
    // No wait is needed: the failure is already settled when the call returns, and the caller
    // still gets a job object that carries the kFailed code.
    EXPECT_FALSE(job->IsRunning());
    EXPECT_EQ(job->ExitCode(), CMosquelTextCompareJob::kFailed);
    EXPECT_FALSE(QFile::exists(m_dumps.file("dump"))) << "the text compare program was not started";
    EXPECT_GE(ftptest::countLines(m_view->Trace(), QStringLiteral("Downloading /notes.txt failed.")), 1);
}

TEST_F(MosquelLaunchLoopback, AProgramFromTheSiteIsNeverOpenedWithoutAQuestionEveryTime)
{
    const int row = m_view->FindRow(QStringLiteral("tool"), TREEITEM_FILE);
    ASSERT_GE(row, 0);
    // Two rounds, because one No must not be remembered as the answer for the next open. Each
    // round has its own answers and expects exactly one box.
    for (int time = 0; time < 2; ++time) {
        testsupport::DialogAnswers answers;
        answers.answer(IDNO, {}, QStringLiteral("tool"));
        m_view->ENTERkeyOnThisItemID(row);
        EXPECT_EQ(answers.unusedAnswers(), 0) << "asked again on open " << time + 1;
        EXPECT_EQ(Asked(answers).size(), 1);
    }
    // The cached path of tool is that of notes.txt with the name exchanged. The execute bits of
    // owner, group and others are checked together.
    EXPECT_EQ(QFileInfo(cacheFile().replace(QStringLiteral("notes.txt"), QStringLiteral("tool"))).permissions()
                  & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther),
              QFile::Permissions{})
        << "a file from the site gets no exec bits";
}

} // namespace
