// Waiting for launched programs on events: the process-start hook tells every start, nested
// recorders all see it, and the waits end when the process or the file is there, not later.
#include "testsupport/StartedPrograms.h"
#include "testsupport/TempDir.h"

#include "platform/PathEncoding.h"
#include "platform/Process.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(StartedPrograms, EveryStartIsToldWithItsArgumentsAndNestedRecordersAllSeeIt)
{
    testsupport::StartedPrograms outer;
    {
        testsupport::StartedPrograms inner;
        plat::ChildProcess child;
        // The argument with a space must come back as one item, which shows that the recorder gets
        // the list and not a joined command line.
        ASSERT_TRUE(child.start(QStringLiteral("true"), {QStringLiteral("a b"), QStringLiteral("-c")}));
        pid_t detached = -1;
        ASSERT_TRUE(plat::startDetached(QStringLiteral("true"), {QStringLiteral("x")}, {}, nullptr, &detached));

        // The entries are checked by index, so this relies on the recorder keeping the order of
        // the starts: the child first, the detached program second.
        const QList<plat::StartedProcess> seen = inner.all();
        ASSERT_EQ(seen.size(), 2);
        EXPECT_EQ(seen[0].pid, child.pid());
        EXPECT_EQ(seen[0].arguments, QStringList({QStringLiteral("a b"), QStringLiteral("-c")}));
        EXPECT_FALSE(seen[0].detached);
        EXPECT_EQ(seen[1].pid, detached);
        EXPECT_TRUE(seen[1].detached);
        EXPECT_EQ(outer.all().size(), 2) << "the recorder made first is told as well";
        EXPECT_TRUE(child.waitForFinished(10000));
    }
    // Started after the inner recorder's scope has closed. The outer one reaches three only if
    // destroying the inner one put the outer hook back.
    plat::ChildProcess after;
    ASSERT_TRUE(after.start(QStringLiteral("true"), {}));
    EXPECT_EQ(outer.all().size(), 3) << "the outer recorder is installed again when the inner one ends";
    after.waitForFinished(10000);
}

TEST(StartedPrograms, AStartThatFailedIsNotTold)
{
    testsupport::StartedPrograms starts;
    plat::ChildProcess child;
    // The start itself reports the failure, and no entry may be left behind that a later take()
    // could hand out.
    EXPECT_FALSE(child.start(QStringLiteral("/no/such/program"), {}));
    EXPECT_TRUE(starts.all().isEmpty());
    EXPECT_FALSE(starts.take(QStringLiteral("/no/such/program"), 0));
}

TEST(StartedPrograms, TakeHandsEachStartOutOnceAndWaitForEndSeesADetachedProgramEnd)
{
    testsupport::TempDir dir;
    const QString flag = dir.file("ended");
    testsupport::StartedPrograms starts;
    // The program ends only once the flag file is there: the wait must not end before that.
    ASSERT_TRUE(plat::startDetached(QStringLiteral("sh"),
                                    {QStringLiteral("-c"), QStringLiteral("while [ ! -e \"$1\" ]; do sleep 0.01; done"),
                                     QStringLiteral("sh"), flag}));
    // The pid is needed for the waits below, and this process did not get one from startDetached,
    // which was called without a place to put it.
    const auto started = starts.take(QStringLiteral("sh"), 0);
    ASSERT_TRUE(started);
    EXPECT_FALSE(starts.take(QStringLiteral("sh"), 0)) << "a start is handed out once";
    // The flag file does not exist yet, so the shell is certain to be looping and the 50 ms must
    // run out.
    EXPECT_FALSE(testsupport::StartedPrograms::waitForEnd(started->pid, 50)) << "still running";
    // Creating the file is what lets the loop end. It has to come after the check above, or that
    // check would race with the program's exit.
    QFile(flag).open(QIODevice::WriteOnly);
    EXPECT_TRUE(testsupport::StartedPrograms::waitForEnd(started->pid, 10000));
}

TEST(StartedPrograms, WaitForFileEndsWhenTheFileIsMovedInAndNotBefore)
{
    testsupport::TempDir dir;
    const QString target = dir.file("out");
    // Nothing has been started that could make the file, so this wait can only time out.
    EXPECT_FALSE(testsupport::StartedPrograms::waitForFile(target, 30));
    plat::ChildProcess writer;
    // The shell writes under another name in the same folder and then renames, so the target
    // appears complete in one step. The second "sh" is $0 of the script and the path is $1.
    ASSERT_TRUE(writer.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo x > \"$1.part\" && mv \"$1.part\" \"$1\""),
                                                   QStringLiteral("sh"), target}));
    EXPECT_TRUE(testsupport::StartedPrograms::waitForFile(target, 10000));
    writer.waitForFinished(10000);
    EXPECT_TRUE(testsupport::StartedPrograms::waitForFile(target, 0)) << "a file already there needs no wait";
}

} // namespace
