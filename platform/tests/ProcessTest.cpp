/*
 * Starts real programs and checks what reaches them, how their end is reported and what they leave
 * behind. A ChildProcess is waited for or terminated by its owner, startDetached gives a program
 * that is not our child, and the endWithStarter option ties a whole process group to its starter.
 * The programs report through files in a temporary folder, which the helpers poll because the
 * writer runs at the same time. Process states are read from /proc, so the tests need Linux. The
 * zombie checks look at all children of the test process, so a child left unreaped by an earlier
 * test would show up there too.
 */
#include "platform/Process.h"
#include "platform/PathEncoding.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/StartedPrograms.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The build has to define both macros as string literals. The echo helper takes its output file as
// first argument and writes the arguments after it there.
const QString kEcho = QStringLiteral(ECHO_ARGS_PATH);
const QString kJobStarter = QStringLiteral(JOB_STARTER_PATH);

/// The arguments the echo helper wrote into file, as raw bytes.
QList<QByteArray> echoedArguments(const QString& file)
{
    // Each argument is one line of hex digits, so a newline inside an argument cannot be taken for
    // a line end: "a\nb" arrives as 610a62.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = in.readAll();
    if (text.isEmpty())
        return {};
    // Empty lines must be kept, since they stand for empty arguments. "6869\n\n" splits into
    // "6869", "" and ""; dropping the last piece leaves two arguments, "hi" and an empty one.
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast();   // what follows the last line end
    QList<QByteArray> args;
    for (const QByteArray& line : lines)
        args.append(QByteArray::fromHex(line));
    return args;
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. The time limit is only looked at between two calls, so a slow condition can overrun it.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(10);
    }
    return true;
}

/// Children of this process that have ended but were never reaped.
QList<pid_t> zombieChildren()
{
    QList<pid_t> zombies;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        // /proc also holds folders such as "self" that are no processes; only names that are
        // numbers go on.
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process can end between the listing and this point, and its file is then gone. That is
        // no error here.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ..." where the name may itself hold blanks and parentheses.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // For "42 (a) b) Z 7 1" the text after the last parenthesis and blank is "Z 7 1", so field
        // 0 is the state and field 1 the parent's pid. Z marks a process that has ended but was
        // not waited for; comparing the parent keeps out zombies of other programs.
        if (fields.size() > 1 && fields[0] == "Z" && fields[1].toInt() == ::getpid())
            zombies.append(pid);
    }
    return zombies;
}

/// The numbers in file once it holds count of them (a job writes its pids there), else empty.
QList<pid_t> waitForPids(const QString& file, int count)
{
    QList<pid_t> pids;
    // An early look may find the file absent, empty or with too few numbers, so each round reads
    // it from the start.
    waitUntil([&] {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        // Without this the numbers of an earlier round would be counted again and the wait could
        // end too soon.
        pids.clear();
        for (const QByteArray& word : in.readAll().simplified().split(' '))
            if (word.toInt() > 0)
                pids << pid_t(word.toInt());
        return pids.size() >= count;
    });
    // An incomplete list is dropped, so that callers need only compare the size before they use an
    // index.
    return pids.size() >= count ? pids : QList<pid_t>();
}

/// A shell job that starts a sleep in the background and writes its own and the sleep's pid to
/// the file given as its $0: the shell alone would leave the sleep behind.
QStringList backgroundJob(const QString& pidFile, const QString& end)
{
    // With sh -c the argument after the script becomes $0, so the path needs no quoting inside the
    // script. $$ is the shell and $! the sleep, hence index 0 and 1 in the pid lists. The text in
    // end decides what follows: "wait" keeps the shell alive, "exit 7" ends it while the sleep
    // still runs.
    return {QStringLiteral("-c"), QStringLiteral("sleep 300 & echo $$ $! > \"$0\"; ") + end, pidFile};
}

TEST(Process, ArgumentsReachTheChildByteForByte)
{
    struct Case {
        QString arg;
        const char* why;
    };
    const Case cases[] = {
        {QStringLiteral("two words"), "a blank would split a joined command line"},
        {QStringLiteral("say \"hi\""), "double quotes"},
        {QStringLiteral("it's"), "single quote"},
        {QStringLiteral("-x"), "leading dash stays an argument of ours"},
        {QStringLiteral("$HOME"), "no shell expands variables"},
        {QStringLiteral("a\\b"), "backslash"},
        {QStringLiteral("line1\nline2"), "newline"},
        {QStringLiteral("Grüße 日本"), "non-ASCII"},
        {QStringLiteral("*.txt; rm -rf x | y && `z`"), "shell syntax stays text"},
        {QString(), "an empty argument is kept"},
    };
    testsupport::TempDir dir;
    const QString out = dir.file(QStringLiteral("args.txt"));
    // The output file has to come first; the helper does not echo it, so the received list matches
    // the cases index for index.
    QStringList args{out};
    for (const Case& c : cases)
        args.append(c.arg);

    plat::ChildProcess child;
    ASSERT_TRUE(child.start(kEcho, args)) << qPrintable(child.errorText());
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitCode(), 0);

    const QList<QByteArray> received = echoedArguments(out);
    // This must be an ASSERT: with fewer arguments received, the loop below would read past the
    // end of the list.
    ASSERT_EQ(received.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(received[qsizetype(i)], cases[i].arg.toUtf8()) << cases[i].why;
}

TEST(Process, ExitCodesArePassedBack)
{
    testsupport::TempDir dir;
    for (const char* code : {"0", "3", "255"}) {
        testsupport::ScopedEnv exitCode("ECHO_EXIT", code);
        // The wanted code reaches the helper through the inherited environment. 255 is the upper
        // end, since an exit status passed back by wait has eight bits.
        EXPECT_EQ(plat::runAndWait(kEcho, {dir.file(QStringLiteral("o"))}), std::atoi(code)) << code;
    }
}

TEST(Process, StartFailuresSayWhy)
{
    testsupport::TempDir dir;
    const QString notExecutable = dir.file(QStringLiteral("plain.txt"));
    // The temporary QFile creates an empty file and closes it at the end of the statement. The
    // mode set next makes sure that nobody has execute permission.
    QFile(notExecutable).open(QIODevice::WriteOnly);
    ::chmod(plat::encodePath(notExecutable).constData(), 0644);

    struct Case {
        QString program;
        QString workDir;
        QString expectedInMessage;
        const char* why;
    };
    // The expected texts come from qt_error_string, so they match the system's wording in any
    // language. In the last row the program itself exists, so the message has to name the folder.
    const Case cases[] = {
        {QStringLiteral("/nonexistent/zandrel-prog"), {}, qt_error_string(ENOENT), "missing absolute path"},
        {QStringLiteral("zandrel-no-such-program"), {}, qt_error_string(ENOENT), "bare name not in PATH"},
        {notExecutable, {}, qt_error_string(EACCES), "file without execute permission"},
        {dir.path(), {}, qt_error_string(EACCES), "a folder is no program"},
        {kEcho, dir.file(QStringLiteral("missing")), dir.file(QStringLiteral("missing")), "missing working folder"},
    };
    for (const Case& c : cases) {
        plat::ChildProcess child;
        // An error in the child before it becomes the program must come back as a failed start,
        // not as a started child with an odd exit code.
        EXPECT_FALSE(child.start(c.program, {dir.file(QStringLiteral("o"))}, c.workDir)) << c.why;
        EXPECT_TRUE(child.errorText().contains(c.expectedInMessage)) << c.why << ": " << qPrintable(child.errorText());
        EXPECT_EQ(child.pid(), -1) << c.why;
        EXPECT_EQ(child.exitCode(), -1) << c.why;

        QString runError;
        // -1 lies outside the exit codes 0 to 255, so a program that could not be started is never
        // confused with one that failed.
        EXPECT_EQ(plat::runAndWait(c.program, {}, c.workDir, &runError), -1) << c.why;
        EXPECT_FALSE(runError.isEmpty()) << c.why;
    }
    EXPECT_TRUE(zombieChildren().isEmpty()) << "a failed start must reap its child";
}

TEST(Process, BareNamesAreLookedUpInAbsolutePathEntriesOnly)
{
    testsupport::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("bin")));
    QDir().mkpath(dir.file(QStringLiteral("work/rel")));
    // The same name is linked in two places: in bin, reached by an absolute entry, and in
    // work/rel, which only a relative entry could reach.
    ASSERT_EQ(::symlink(plat::encodePath(kEcho).constData(),
                        plat::encodePath(dir.file(QStringLiteral("bin/zandrel-echo"))).constData()), 0);
    ASSERT_EQ(::symlink(plat::encodePath(kEcho).constData(),
                        plat::encodePath(dir.file(QStringLiteral("work/rel/zandrel-echo"))).constData()), 0);
    const QString out = dir.file(QStringLiteral("o"));

    {
        testsupport::ScopedEnv path("PATH", plat::encodePath(dir.file(QStringLiteral("bin"))));
        EXPECT_EQ(plat::runAndWait(QStringLiteral("zandrel-echo"), {out, QStringLiteral("found")}), 0);
        EXPECT_EQ(echoedArguments(out), QList<QByteArray>{"found"});
        EXPECT_EQ(plat::findProgram(QStringLiteral("zandrel-echo")), dir.file(QStringLiteral("bin/zandrel-echo")));
        EXPECT_EQ(plat::findProgram(QStringLiteral("zandrel-missing")), QString());
    }
    {
        // A relative entry would run a program out of whatever folder is current.
        testsupport::ScopedEnv path("PATH", "rel");
        QString error;
        // With work as the working folder, rel/zandrel-echo does exist from the child's point of
        // view, so this start would succeed if relative entries were followed.
        EXPECT_EQ(plat::runAndWait(QStringLiteral("zandrel-echo"), {out}, dir.file(QStringLiteral("work")), &error), -1);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(plat::findProgram(QStringLiteral("zandrel-echo")), QString());
    }
}

TEST(Process, ChildRunsInTheWorkingFolder)
{
    testsupport::TempDir dir;
    QDir().mkpath(dir.file(QStringLiteral("work")));
    // The helper opens "relative.txt" against its own current folder, so the place where the file
    // turns up shows where the child ran.
    EXPECT_EQ(plat::runAndWait(kEcho, {QStringLiteral("relative.txt"), QStringLiteral("x")}, dir.file(QStringLiteral("work"))), 0);
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("work/relative.txt"))));
}

TEST(Process, InheritedDescriptorsAreClosedInTheChild)
{
    testsupport::TempDir dir;
    // Opened without close-on-exec, as a careless library might.
    const int leaked = ::open(plat::encodePath(dir.file(QStringLiteral("leak"))).constData(), O_CREAT | O_WRONLY, 0600);
    // 0 to 2 are the standard streams, which the child keeps; only a number above them can show a
    // leak.
    ASSERT_GE(leaked, 3);
    // The shell looks for the number among its own descriptors, and test exits with 0 when the
    // entry exists and 1 when it does not. Any other code would mean that the probe itself failed.
    const auto hasDescriptor = [](int fd) {
        return plat::runAndWait(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("test -e /proc/self/fd/%1").arg(fd)});
    };
    EXPECT_EQ(hasDescriptor(2), 0) << "standard error stays open (checks the probe itself)";
    EXPECT_EQ(hasDescriptor(leaked), 1) << "descriptor " << leaked << " leaked into the child";
    ::close(leaked);
}

// The child's environment is ours with the changes given; ours stays as it was. Its output
// goes to the descriptor given and its input is empty, so that it never waits for a keyboard.
TEST(Process, EnvironmentChangesAndOutputReachTheChildOnly)
{
    testsupport::TempDir dir;
    testsupport::ScopedEnv kept("ZANDREL_KEPT", "kept");
    testsupport::ScopedEnv replaced("ZANDREL_REPLACED", "old");
    testsupport::ScopedEnv removed("ZANDREL_REMOVED", "there");
    const QString outPath = dir.file(QStringLiteral("out"));
    // Close-on-exec keeps this descriptor out of the child unless outputFd passes it on, so text
    // in the file proves that the option works.
    const int out = ::open(plat::encodePath(outPath).constData(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    plat::ProcessOptions options;
    // An entry with '=' sets a variable and a bare name removes it. Only the first '=' separates,
    // so the value here is "new = value" with its own sign kept.
    options.environment = {QStringLiteral("ZANDREL_REPLACED=new = value"), QStringLiteral("ZANDREL_REMOVED"),
                           QStringLiteral("ZANDREL_ADDED=a;b&c")};
    options.outputFd = out;
    plat::ChildProcess child;
    // ${NAME-unset} prints "unset" only for a variable that does not exist, not for an empty one.
    // cat copies the input until it ends; if the child had our keyboard as input, it would hang
    // there and the wait below would time out.
    ASSERT_TRUE(child.start(QStringLiteral("sh"),
                            {QStringLiteral("-c"),
                             QStringLiteral("echo \"k=$ZANDREL_KEPT r=$ZANDREL_REPLACED a=$ZANDREL_ADDED "
                                            "gone=${ZANDREL_REMOVED-unset}\"; echo err >&2; cat; echo end")},
                            options))
        << qPrintable(child.errorText());
    ASSERT_TRUE(child.waitForFinished(10000));
    ::close(out);
    EXPECT_EQ(child.exitCode(), 0);
    QFile file(outPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // "err" was written to standard error, so its place between the other lines shows that both
    // streams go to the same descriptor in order.
    EXPECT_EQ(file.readAll(), QByteArray("k=kept r=new = value a=a;b&c gone=unset\nerr\nend\n"));
    EXPECT_EQ(qgetenv("ZANDREL_REPLACED"), "old");
    EXPECT_EQ(qgetenv("ZANDREL_REMOVED"), "there");
    EXPECT_TRUE(qgetenv("ZANDREL_ADDED").isNull());
}

TEST(Process, WaitTimesOutWhileRunningAndTerminateEndsTheChild)
{
    plat::ChildProcess child;
    ASSERT_TRUE(child.start(QStringLiteral("sleep"), {QStringLiteral("30")}));
    EXPECT_GT(child.pid(), 0);
    QElapsedTimer timer;
    timer.start();
    // A timeout leaves the child alone: it is still running afterwards and has no exit code yet.
    EXPECT_FALSE(child.waitForFinished(100));
    // The limit is a little below the 100 ms asked for, to leave room for rounding in the clocks.
    EXPECT_GE(timer.elapsed(), 90);
    EXPECT_TRUE(child.isRunning());
    EXPECT_EQ(child.exitCode(), -1);

    EXPECT_TRUE(child.terminate());
    EXPECT_FALSE(child.isRunning());
    // An end by signal is reported the way shells do it, as 128 plus the signal number: 143 for
    // SIGTERM.
    EXPECT_EQ(child.exitCode(), 128 + SIGTERM);
    EXPECT_LT(timer.elapsed(), 5000);
    // Waiting for a child already known to have ended succeeds at once, even with no time allowed.
    EXPECT_TRUE(child.waitForFinished(0));
}

TEST(Process, TerminateKillsAChildThatIgnoresSigterm)
{
    plat::ChildProcess child;
    // An empty trap makes the shell ignore SIGTERM, and an ignored signal stays ignored across
    // exec. exec also keeps the pid, so child.pid() is the sleep itself and not a shell around it.
    ASSERT_TRUE(child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 30")}));
    // Once the shell has become sleep, the trap is set and inherited.
    const auto becameSleep = [&] {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(child.pid()));
        return comm.open(QIODevice::ReadOnly) && comm.readAll() == "sleep\n";
    };
    // A SIGTERM sent before the trap is set would end the shell normally, and the test would then
    // see 143 instead of 137.
    ASSERT_TRUE(waitUntil(becameSleep));
    // The 200 ms are the grace period for SIGTERM; after that SIGKILL follows, which cannot be
    // ignored.
    EXPECT_TRUE(child.terminate(200));
    EXPECT_EQ(child.exitCode(), 128 + SIGKILL);
}

TEST(Process, SignalsTheStarterIgnoresAreNotIgnoredByTheChild)
{
    // Ignored signals are inherited through fork and exec. Unless the start resets them, the sleep
    // would ignore SIGTERM just as this process does for the moment.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous;
    ::sigaction(SIGTERM, &ignore, &previous);
    plat::ChildProcess child;
    // The result is only checked after the old handling is back, because a failing ASSERT would
    // leave the test at once and SIGTERM would stay ignored for the tests that follow.
    const bool started = child.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ::sigaction(SIGTERM, &previous, nullptr);
    ASSERT_TRUE(started);
    EXPECT_TRUE(child.terminate(3000));
    // A child that still ignored SIGTERM would be killed after the 3 seconds and report 137
    // instead.
    EXPECT_EQ(child.exitCode(), 128 + SIGTERM);
}

TEST(Process, AnOwnerThatGoesLeavesTheChildRunningAndNoZombie)
{
    pid_t pid = -1;
    {
        plat::ChildProcess child;
        ASSERT_TRUE(child.start(QStringLiteral("sleep"), {QStringLiteral("0.3")}));
        pid = child.pid();
    }
    // Signal 0 sends nothing and only asks whether the process exists. The sleep lasts 0.3 seconds
    // so that it is still there at this point.
    EXPECT_EQ(::kill(pid, 0), 0) << "the child was killed with its owner";
    // A zombie keeps its entry in /proc until it is waited for, so the entry going away proves
    // that the child was reaped although its owner is gone.
    EXPECT_TRUE(waitUntil([pid] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }))
        << "the ended child was never reaped";
}

TEST(Process, AJobEndsWithItsStarterHoweverTheStarterEnds)
{
    testsupport::TempDir dir;
    const QString starterFile = dir.file(QStringLiteral("starter"));
    const QString pidFile = dir.file(QStringLiteral("job"));
    plat::ChildProcess starter;
    // The starter helper gets a file for its own report first, then the program and arguments of
    // the job it is to start.
    QStringList args{starterFile, QStringLiteral("sh")};
    args += backgroundJob(pidFile, QStringLiteral("wait"));
    ASSERT_TRUE(starter.start(kJobStarter, args)) << qPrintable(starter.errorText());
    // Two files are read: the job's shell writes its own pid and the sleep's, and the starter
    // writes two pids of which the second must be the shell's.
    QList<pid_t> job = waitForPids(pidFile, 2);
    const QList<pid_t> guard = waitForPids(starterFile, 2);
    ASSERT_EQ(job.size(), 2);
    ASSERT_EQ(guard.size(), 2);
    EXPECT_EQ(guard[1], job[0]) << "the job's shell leads its own process group";
    EXPECT_EQ(::getpgid(job[1]), job[0]) << "what the shell started is in that group";
    // The first pid from the starter's file must end as well, so it joins the list.
    job << guard[0];

    ::kill(starter.pid(), SIGKILL);
    // SIGKILL leaves the starter no chance to clean up, so the end of the job cannot depend on
    // code in the starter that runs at exit.
    ASSERT_TRUE(starter.waitForFinished(5000));
    // One clock covers all three waits. Each wait alone may take up to a second, but together they
    // must stay below one.
    QElapsedTimer clock;
    clock.start();
    for (const pid_t pid : job)
        EXPECT_TRUE(testsupport::StartedPrograms::waitForEnd(pid, 1000)) << "process " << pid << " of the job lives on";
    EXPECT_LT(clock.elapsed(), 1000);
}

TEST(Process, TerminateEndsTheWholeJob)
{
    testsupport::TempDir dir;
    const QString pidFile = dir.file(QStringLiteral("job"));
    plat::ProcessOptions options;
    options.endWithStarter = true;
    plat::ChildProcess job;
    ASSERT_TRUE(job.start(QStringLiteral("sh"), backgroundJob(pidFile, QStringLiteral("wait")), options));
    const QList<pid_t> pids = waitForPids(pidFile, 2);
    ASSERT_EQ(pids.size(), 2);
    // The group's number is the pid of the job's shell, its leader, which is the first number in
    // the file.
    EXPECT_EQ(job.processGroup(), pids[0]);
    EXPECT_TRUE(job.terminate());
    EXPECT_EQ(job.exitCode(), 128 + SIGTERM);
    // The shell and its background sleep are both checked, since a signal to the shell alone would
    // leave the sleep running for its 300 seconds.
    for (const pid_t pid : pids)
        EXPECT_TRUE(testsupport::StartedPrograms::waitForEnd(pid, 1000)) << pid;
}

TEST(Process, AJobThatEndsPassesItsCodeAndTakesWhatItLeftRunning)
{
    testsupport::TempDir dir;
    const QString pidFile = dir.file(QStringLiteral("job"));
    const QString said = dir.file(QStringLiteral("said"));
    const int output = ::open(plat::encodePath(said).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(output, 0);
    plat::ProcessOptions options;
    options.endWithStarter = true;
    options.outputFd = output;
    plat::ChildProcess job;
    // The shell ends with code 7 while its sleep still runs, so the code must come back without a
    // wait for the sleep.
    ASSERT_TRUE(job.start(QStringLiteral("sh"), backgroundJob(pidFile, QStringLiteral("echo done; exit 7")), options));
    ASSERT_TRUE(job.waitForFinished(10000));
    ::close(output);
    EXPECT_EQ(job.exitCode(), 7);
    QFile saidFile(said);
    ASSERT_TRUE(saidFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(saidFile.readAll(), "done\n") << "the output goes where the starter said";
    const QList<pid_t> pids = waitForPids(pidFile, 2);
    ASSERT_EQ(pids.size(), 2);
    // Only the sleep is of interest here; nobody terminated the job, so it must be ended because
    // the shell has ended.
    EXPECT_TRUE(testsupport::StartedPrograms::waitForEnd(pids[1], 1000)) << "the background sleep lives on";

    plat::ChildProcess missing;
    EXPECT_FALSE(missing.start(QStringLiteral("/nonexistent/zandrel-prog"), {}, options));
    EXPECT_FALSE(missing.errorText().isEmpty());
    // The reaping may come shortly after the failed start returns, so the check is repeated for up
    // to a second and not made just once.
    EXPECT_TRUE(waitUntil([] { return zombieChildren().isEmpty(); }, 1000)) << "the guard of a failed start was not reaped";
}

TEST(Process, MovedChildKeepsOneOwner)
{
    plat::ChildProcess first;
    ASSERT_TRUE(first.start(QStringLiteral("sleep"), {QStringLiteral("30")}));
    const pid_t pid = first.pid();
    // After the move only second may wait for or end the process. If first kept the pid, two
    // objects could wait for the same child, and the later one might reach an unrelated process
    // that was given the same number.
    plat::ChildProcess second(std::move(first));
    EXPECT_EQ(first.pid(), -1);
    EXPECT_FALSE(first.isRunning());
    EXPECT_EQ(second.pid(), pid);
    EXPECT_TRUE(second.terminate());
}

TEST(Process, DetachedStartLeavesNoZombieAndIsNotOurChild)
{
    testsupport::TempDir dir;
    const QString out = dir.file(QStringLiteral("detached.txt"));
    QString error;
    pid_t pid = -1;
    ASSERT_TRUE(plat::startDetached(kEcho, {out, QStringLiteral("detached run")}, {}, &error, &pid)) << qPrintable(error);
    EXPECT_GT(pid, 0);
    // startDetached does not wait for the program to end, so the output is polled until it is
    // complete.
    EXPECT_TRUE(waitUntil([&] { return echoedArguments(out) == QList<QByteArray>{"detached run"}; }));

    int status = 0;
    // errno is only meaningful after a failed call; clearing it first keeps an old ECHILD from
    // passing the check below.
    errno = 0;
    // waitpid works for own children only, so -1 with ECHILD proves that the program is no child
    // of this process. WNOHANG keeps the test from blocking if it is one after all.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "the detached program is still our child";
    EXPECT_TRUE(zombieChildren().isEmpty()) << "the intermediate process was not reaped";
}

TEST(Process, DetachedProgramRunsInItsOwnSession)
{
    pid_t pid = -1;
    // No ChildProcess owns this sleep, so the test has to end it by pid.
    ASSERT_TRUE(plat::startDetached(QStringLiteral("sleep"), {QStringLiteral("30")}, {}, nullptr, &pid));
    // getsid(0) is the session of this process. A program in another session is not reached by
    // signals that the terminal sends to ours.
    EXPECT_NE(::getsid(pid), ::getsid(0));
    ::kill(pid, SIGKILL);
}

TEST(Process, DetachedStartFailuresSayWhy)
{
    testsupport::TempDir dir;
    struct Case {
        QString program;
        QString workDir;
        const char* why;
    };
    const Case cases[] = {
        {QStringLiteral("/nonexistent/zandrel-prog"), {}, "missing program"},
        {kEcho, dir.file(QStringLiteral("missing")), "missing working folder"},
    };
    for (const Case& c : cases) {
        QString error;
        // The made-up number shows that a failed start leaves the caller's pid untouched; 0 or -1
        // could not be told from a value written on failure.
        pid_t pid = 12345;
        EXPECT_FALSE(plat::startDetached(c.program, {}, c.workDir, &error, &pid)) << c.why;
        EXPECT_FALSE(error.isEmpty()) << c.why;
        EXPECT_EQ(pid, 12345) << c.why;
    }
    EXPECT_TRUE(zombieChildren().isEmpty());
}

TEST(Process, SiblingArgumentsPutFilesAfterTheEndOfSwitches)
{
    struct Case {
        QStringList switches;
        QStringList files;
        QStringList expected;
        const char* why;
    };
    // The "--" is there even without files, and it is what protects names that begin with a dash:
    // a file called "--" simply follows it as a second one. Only switches are rewritten, so "/Reg"
    // becomes "-Reg" while the file "/home/u/a.txt" keeps its slash.
    const Case cases[] = {
        {{QStringLiteral("Reg"), QStringLiteral("LINE:5")}, {QStringLiteral("/home/u/a.txt")},
         {QStringLiteral("-Reg"), QStringLiteral("-LINE:5"), QStringLiteral("--"), QStringLiteral("/home/u/a.txt")},
         "plain switch names get a dash"},
        {{QStringLiteral("-Sync")}, {}, {QStringLiteral("-Sync"), QStringLiteral("--")}, "an existing dash is kept"},
        {{QStringLiteral("/Reg")}, {}, {QStringLiteral("-Reg"), QStringLiteral("--")}, "a Windows slash becomes the dash"},
        {{}, {QStringLiteral("-file-with-dash"), QStringLiteral("--")},
         {QStringLiteral("--"), QStringLiteral("-file-with-dash"), QStringLiteral("--")},
         "files that look like switches stay files"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::siblingArguments(c.switches, c.files), c.expected) << c.why;
}

} // namespace
