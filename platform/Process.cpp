#include "platform/Process.h"

#include "FileRead.h"
#include "FileSystem.h"
#include "PathEncoding.h"
#include "ProcessHook.h"
#include "TempFolder.h"

#include <QtCore/QElapsedTimer>

#include <algorithm>
#include <initializer_list>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace plat {

namespace {

// What a child tells its starter through the report pipe. The pipe is close-on-exec, so a
// successful exec closes it without a word and the starter reads end of file.
enum ReportStep : int {
    StepExec = 1,      // value: errno of execv
    StepWorkDir = 2,   // value: errno of chdir
    StepFork = 3,      // value: errno of the second fork of a detached start
    StepPid = 4,       // value: pid of the detached process, or of the program a guard watches
};

struct ChildReport {
    int step;
    int value;
};

/// Everything the child needs, made before fork: between fork and exec only
/// async-signal-safe calls are allowed, so no allocation happens there.
struct LaunchPlan {
    QByteArray program;
    QByteArray workDir;
    std::vector<QByteArray> argStorage;
    std::vector<char*> argv;
    /// The child's whole environment when it differs from ours (envp empty: ours).
    std::vector<QByteArray> envStorage;
    std::vector<char*> envp;
    int outputFd = -1;
    int nullFd = -1;   ///< /dev/null for standard input, with outputFd
    int maxFd = 1024;
    /// The read end of the life line (lifeLine()) for a guarded start; -1 otherwise.
    int lifeFd = -1;

    LaunchPlan() = default;
    LaunchPlan(const LaunchPlan&) = delete;
    LaunchPlan& operator=(const LaunchPlan&) = delete;
    ~LaunchPlan()
    {
        if (nullFd >= 0)
            ::close(nullFd);
    }
};

/// Our environment with the changes of ProcessOptions::environment applied.
std::vector<QByteArray> changedEnvironment(const QStringList& changes)
{
    std::vector<QByteArray> names;
    std::vector<QByteArray> added;
    for (const QString& change : changes) {
        const QByteArray bytes = encodePath(change);
        const qsizetype equals = bytes.indexOf('=');
        names.push_back(equals < 0 ? bytes : bytes.left(equals));
        if (equals >= 0)
            added.push_back(bytes);
    }
    std::vector<QByteArray> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray variable(*entry);
        const qsizetype equals = variable.indexOf('=');
        const QByteArray name = equals < 0 ? variable : variable.left(equals);
        if (std::find(names.begin(), names.end(), name) == names.end())
            result.push_back(variable);
    }
    result.insert(result.end(), added.begin(), added.end());
    return result;
}

// Only absolute PATH entries count: an empty or relative entry would make the current folder,
// which may be any folder the user browses, a source of programs.
bool findProgram(const QString& program, QString& resolved, QString& error)
{
    if (program.isEmpty()) {
        error = QStringLiteral("Cannot start a process: no program given");
        return false;
    }
    if (program.contains(u'/')) {
        resolved = absolutePath(program);
        return true;
    }
    QString searchPath = qEnvironmentVariable("PATH");
    if (searchPath.isEmpty())
        searchPath = QStringLiteral("/usr/local/bin:/usr/bin:/bin");
    for (const QString& dir : searchPath.split(u':')) {
        if (!dir.startsWith(u'/'))
            continue;
        const QString candidate = dir + u'/' + program;
        const QByteArray native = encodePath(candidate);
        struct stat st;
        if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0) {
            resolved = candidate;
            return true;
        }
    }
    error = QStringLiteral("Cannot start \"%1\": %2").arg(program, qt_error_string(ENOENT));
    return false;
}

/// The life line of guarded children: a pipe whose write end this process holds until it ends
/// and passes to no program (close-on-exec, and closed in every child of ours before it runs
/// anything), so that a guard sees the read end hang up the moment this process is gone,
/// however it went. Made once; -1 ends when the system refused the pipe.
struct LifeLine {
    int read = -1;
    int write = -1;
};

const LifeLine& lifeLine()
{
    static const LifeLine line = [] {
        LifeLine made;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            made.read = fds[0];
            made.write = fds[1];
        }
        return made;
    }();
    return line;
}

bool makePlan(const QString& program, const QStringList& args, const ProcessOptions& options, LaunchPlan& plan,
              QString& error)
{
    QString resolved;
    if (!findProgram(program, resolved, error))
        return false;
    plan.program = encodePath(resolved);
    plan.workDir = encodePath(options.workDir);
    if (!options.environment.isEmpty()) {
        plan.envStorage = changedEnvironment(options.environment);
        for (QByteArray& variable : plan.envStorage)
            plan.envp.push_back(variable.data());
        plan.envp.push_back(nullptr);
    }
    if (options.outputFd >= 0) {
        plan.outputFd = options.outputFd;
        plan.nullFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (plan.nullFd < 0) {
            error = QStringLiteral("Cannot start \"%1\": %2").arg(program, qt_error_string(errno));
            return false;
        }
    }
    plan.argStorage.push_back(encodePath(program));
    for (const QString& arg : args)
        plan.argStorage.push_back(encodePath(arg));
    for (QByteArray& arg : plan.argStorage)
        plan.argv.push_back(arg.data());
    plan.argv.push_back(nullptr);
    const long openMax = ::sysconf(_SC_OPEN_MAX);
    if (openMax > 0)
        plan.maxFd = int(qMin<long>(openMax, 1 << 20));
    if (options.endWithStarter) {
        plan.lifeFd = lifeLine().read;
        if (plan.lifeFd < 0) {
            error = QStringLiteral("Cannot start \"%1\": no pipe to watch this process by").arg(program);
            return false;
        }
    }
    return true;
}

void writeReport(int fd, int step, int value)
{
    const ChildReport report{step, value};
    while (::write(fd, &report, sizeof report) < 0 && errno == EINTR) {
    }
}

// Descriptors the starter happened to have open (sockets, files, pipes of other children)
// must not live on in the child: every one from 3 on but those of keep (-1 entries: none).
void closeInheritedDescriptors(std::initializer_list<int> keep, int maxFd)
{
    int kept[4] = {-1, -1, -1, -1};
    int count = 0;
    for (const int fd : keep) {
        if (fd >= 3 && count < 4)
            kept[count++] = fd;
    }
    std::sort(kept, kept + count);
    unsigned from = 3;
    bool closed = true;
    for (int i = 0; i < count; ++i) {
        if (kept[i] > int(from))
            closed = closed && ::close_range(from, unsigned(kept[i] - 1), 0) == 0;
        from = std::max(from, unsigned(kept[i]) + 1);
    }
    closed = closed && ::close_range(from, ~0U, 0) == 0;
    if (closed)
        return;
    for (int fd = 3; fd < maxFd; ++fd) {
        if (std::find(kept, kept + count, fd) == kept + count)
            ::close(fd);
    }
}

// Handlers of the starter make no sense in a child, and ignored signals would stay ignored
// across exec.
void resetSignalHandlers()
{
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current;
        if (::sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_DFL) {
            struct sigaction reset = {};
            reset.sa_handler = SIG_DFL;
            ::sigaction(sig, &reset, nullptr);
        }
    }
}

void unblockAllSignals()
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void runChild(const LaunchPlan& plan, int reportFd)
{
    resetSignalHandlers();
    unblockAllSignals();

    if (!plan.workDir.isEmpty() && ::chdir(plan.workDir.constData()) != 0) {
        writeReport(reportFd, StepWorkDir, errno);
        ::_exit(127);
    }
    if (plan.outputFd >= 0) {
        ::dup2(plan.nullFd, 0);
        ::dup2(plan.outputFd, 1);
        ::dup2(plan.outputFd, 2);
    }
    closeInheritedDescriptors({reportFd}, plan.maxFd);
    if (plan.envp.empty())
        ::execv(plan.program.constData(), plan.argv.data());
    else
        ::execve(plan.program.constData(), plan.argv.data(), plan.envp.data());
    writeReport(reportFd, StepExec, errno);
    ::_exit(127);
}

// In a guard: the process group of the program it watches, for its signal handler.
volatile sig_atomic_t g_guardedGroup = 0;

void forwardToGuardedGroup(int sig)
{
    if (g_guardedGroup > 0)
        ::kill(-pid_t(g_guardedGroup), sig);
}

/// A status of waitpid as ChildProcess::exitCode gives it: the exit code, or 128 + the signal
/// that ended the process; -1 for neither.
int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

/// The guard of a child started with endWithStarter, in the child of fork: it starts the
/// program in a process group of its own, tells the starter the program's pid, and then waits
/// for either end: the starter gone (the life line hangs up: the group is killed) or the
/// program ended (what it left running in its group is killed, and the guard ends with the
/// program's code). Signals sent to the guard itself go on to the group. Only calls that are
/// safe after fork in a process with threads are made here.
[[noreturn]] void runGuard(const LaunchPlan& plan, int reportFd)
{
    resetSignalHandlers();
    // The program is started from here: what it is given stays open until then.
    closeInheritedDescriptors({reportFd, plan.lifeFd, plan.outputFd, plan.nullFd}, plan.maxFd);
    const pid_t guard = ::getpid();
    // _Fork: no handlers of the starter's libraries run in this copy of one of its threads.
    const pid_t program = ::_Fork();
    if (program == 0) {
        ::setpgid(0, 0);
        // Should the guard itself be killed, the program does not stay behind either.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != guard)
            ::_exit(127);
        runChild(plan, reportFd);
    }
    if (program < 0) {
        writeReport(reportFd, StepFork, errno);
        ::_exit(127);
    }
    ::setpgid(program, program); // whichever of the two comes first
    g_guardedGroup = program;
    // A copy of its starter, it is not taken for another instance of the program by its name.
    ::prctl(PR_SET_NAME, "helper-guard");
    writeReport(reportFd, StepPid, program);
    ::close(reportFd);
    struct sigaction forward = {};
    forward.sa_handler = forwardToGuardedGroup;
    forward.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        ::sigaction(sig, &forward, nullptr);
    unblockAllSignals();

    const int programFd = int(::syscall(SYS_pidfd_open, program, 0));
    for (;;) {
        pollfd watched[2] = {{plan.lifeFd, POLLIN, 0}, {programFd, POLLIN, 0}};
        const int ready = ::poll(watched, programFd >= 0 ? 2 : 1, programFd >= 0 ? -1 : 50);
        if (ready > 0 && watched[0].revents != 0) {
            // Nothing is ever written to the life line: readable means the starter is gone.
            ::kill(-program, SIGKILL);
            ::_exit(128 + SIGKILL);
        }
        // Ended, but not reaped yet: while the program is a zombie its group id cannot be
        // taken by another process, so what it left in the group is killed first.
        siginfo_t info = {};
        if (::waitid(P_PID, id_t(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == program) {
            ::kill(-program, SIGKILL);
            int status = 0;
            while (::waitpid(program, &status, 0) < 0 && errno == EINTR) {
            }
            // The guard ends with the program's code, so its starter reads that one.
            const int code = exitCodeOf(status);
            ::_exit(code >= 0 ? code : 127);
        }
    }
}

std::vector<ChildReport> readReports(int fd)
{
    std::vector<ChildReport> reports;
    ChildReport report;
    for (;;) {
        const ssize_t got = ::read(fd, &report, sizeof report);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != ssize_t(sizeof report))
            break;
        reports.push_back(report);
    }
    return reports;
}

/// The failure among reports as a message, or "" when the child started.
QString failureText(const std::vector<ChildReport>& reports, const QString& program, const QString& workDir)
{
    for (const ChildReport& report : reports) {
        switch (report.step) {
        case StepExec:
        case StepFork:
            return QStringLiteral("Cannot start \"%1\": %2").arg(program, qt_error_string(report.value));
        case StepWorkDir:
            return QStringLiteral("Cannot start \"%1\" in \"%2\": %3")
                .arg(program, workDir, qt_error_string(report.value));
        default:
            break;
        }
    }
    return {};
}

/// Blocks every signal of the calling thread while it forks, so that no handler of ours runs
/// in the child before the child has reset them; restored when it goes.
class SignalBlock {
public:
    SignalBlock()
    {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &m_previous);
    }
    ~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t m_previous;
};

pid_t waitBlocking(pid_t pid, int& status)
{
    pid_t result;
    do {
        result = ::waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    return result;
}

// A child whose owner goes while it runs is reaped when it ends, so that it does not stay
// behind as a zombie for the rest of this process's life.
void reapInBackground(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        waitBlocking(pid, status);
    }).detach();
}

/// Starts plan in a new process. detached: through an intermediate process in a new session,
/// which ends at once so that the program is re-parented and never becomes our zombie. A plan
/// with a life line starts through a guard (runGuard), whose pid is returned; group receives
/// the program's process group. Returns the program's pid, or -1 with error set.
pid_t launch(const LaunchPlan& plan, bool detached, const QString& program, const QString& workDir,
             QString& error, pid_t* group = nullptr)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = QStringLiteral("Cannot start \"%1\": %2").arg(program, qt_error_string(errno));
        return -1;
    }
    pid_t pid;
    int forkErrno = 0;
    {
        SignalBlock block;
        pid = ::fork();
        forkErrno = errno;
        if (pid == 0) {
            ::close(fds[0]);
            if (!detached && plan.lifeFd >= 0)
                runGuard(plan, fds[1]);
            if (!detached)
                runChild(plan, fds[1]);
            ::setsid();
            const pid_t grandchild = ::_Fork();
            if (grandchild == 0)
                runChild(plan, fds[1]);
            if (grandchild < 0)
                writeReport(fds[1], StepFork, errno);
            else
                writeReport(fds[1], StepPid, grandchild);
            ::_exit(0);
        }
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        error = QStringLiteral("Cannot start \"%1\": %2").arg(program, qt_error_string(forkErrno));
        return -1;
    }
    const std::vector<ChildReport> reports = readReports(fds[0]);
    ::close(fds[0]);

    error = failureText(reports, program, workDir);
    if (detached || !error.isEmpty()) {
        int status = 0;
        waitBlocking(pid, status);
    }
    if (!error.isEmpty())
        return -1;
    if (!detached) {
        for (const ChildReport& report : reports) {
            if (report.step == StepPid && group)
                *group = pid_t(report.value);
        }
        return pid;
    }
    for (const ChildReport& report : reports) {
        if (report.step == StepPid)
            return pid_t(report.value);
    }
    error = QStringLiteral("Cannot start \"%1\": the starting process ended early").arg(program);
    return -1;
}

ProcessHook<ProcessStartHookFn>& processStartHook()
{
    static ProcessHook<ProcessStartHookFn> hook;
    return hook;
}

void tellStarted(pid_t pid, const QString& program, const QStringList& args, bool detached)
{
    if (const ProcessStartHookFn hook = processStartHook().get())
        hook(StartedProcess{pid, program, args, detached});
}

} // namespace

ProcessStartHookFn setProcessStartHook(ProcessStartHookFn hook)
{
    return processStartHook().set(std::move(hook));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(other.m_pid), m_group(other.m_group), m_exitCode(other.m_exitCode), m_finished(other.m_finished),
      m_error(std::move(other.m_error))
{
    other.m_pid = -1;
    other.m_group = -1;
    other.m_exitCode = -1;
    other.m_finished = false;
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept
{
    if (this != &other) {
        if (isRunning())
            reapInBackground(m_pid);
        m_pid = other.m_pid;
        m_group = other.m_group;
        m_exitCode = other.m_exitCode;
        m_finished = other.m_finished;
        m_error = std::move(other.m_error);
        other.m_pid = -1;
        other.m_group = -1;
        other.m_exitCode = -1;
        other.m_finished = false;
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    if (isRunning())
        reapInBackground(m_pid);
}

bool ChildProcess::start(const QString& program, const QStringList& args, const QString& workDir)
{
    ProcessOptions options;
    options.workDir = workDir;
    return start(program, args, options);
}

bool ChildProcess::start(const QString& program, const QStringList& args, const ProcessOptions& options)
{
    const QString& workDir = options.workDir;
    if (isRunning()) {
        m_error = QStringLiteral("Cannot start \"%1\": a process is still running").arg(program);
        return false;
    }
    m_pid = -1;
    m_group = -1;
    m_exitCode = -1;
    m_finished = false;
    m_error.clear();

    LaunchPlan plan;
    if (!makePlan(program, args, options, plan, m_error))
        return false;
    pid_t group = -1;
    const pid_t pid = launch(plan, false, program, workDir, m_error, &group);
    if (pid < 0)
        return false;
    m_pid = pid;
    m_group = group;
    tellStarted(pid, program, args, false);
    return true;
}

void ChildProcess::reapNoHang()
{
    if (m_pid <= 0 || m_finished)
        return;
    int status = 0;
    const pid_t result = ::waitpid(m_pid, &status, WNOHANG);
    if (result == m_pid) {
        m_finished = true;
        m_exitCode = exitCodeOf(status);
    } else if (result < 0 && errno == ECHILD) {
        m_finished = true;   // reaped elsewhere; its exit code is lost
    }
}

bool ChildProcess::waitForFinished(int timeoutMs)
{
    if (m_pid <= 0)
        return false;
    if (timeoutMs < 0) {
        if (!m_finished) {
            int status = 0;
            if (waitBlocking(m_pid, status) == m_pid)
                m_exitCode = exitCodeOf(status);
            m_finished = true;
        }
        return true;
    }
    QElapsedTimer timer;
    timer.start();
    long stepMs = 1;
    for (;;) {
        reapNoHang();
        if (m_finished)
            return true;
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return false;
        const long sleepMs = long(qMin<qint64>(left, stepMs));
        const struct timespec pause{sleepMs / 1000, (sleepMs % 1000) * 1000000L};
        ::nanosleep(&pause, nullptr);
        stepMs = qMin<long>(stepMs * 2, 20);
    }
}

bool ChildProcess::isRunning()
{
    reapNoHang();
    return m_pid > 0 && !m_finished;
}

void ChildProcess::signal(int sig) const
{
    // The guard of a group ends with the program, once it has killed the rest of the group.
    ::kill(m_group > 0 ? -m_group : m_pid, sig);
}

bool ChildProcess::terminate(int graceMs)
{
    if (m_pid <= 0)
        return false;
    if (!isRunning())
        return true;
    signal(SIGTERM);
    if (waitForFinished(qMax(graceMs, 0)))
        return true;
    signal(SIGKILL);
    return waitForFinished(5000);
}

bool startDetached(const QString& program, const QStringList& args, const QString& workDir, QString* errorText,
                   pid_t* pidOut)
{
    QString error;
    LaunchPlan plan;
    pid_t pid = -1;
    ProcessOptions options;
    options.workDir = workDir;
    if (makePlan(program, args, options, plan, error))
        pid = launch(plan, true, program, workDir, error);
    if (pid < 0) {
        if (errorText)
            *errorText = error;
        return false;
    }
    if (pidOut)
        *pidOut = pid;
    tellStarted(pid, program, args, true);
    return true;
}

int runAndWait(const QString& program, const QStringList& args, const QString& workDir, QString* errorText)
{
    // A program waited for does a job of this process: it ends with it.
    ProcessOptions options;
    options.workDir = workDir;
    options.endWithStarter = true;
    ChildProcess child;
    if (!child.start(program, args, options)) {
        if (errorText)
            *errorText = child.errorText();
        return -1;
    }
    child.waitForFinished(-1);
    return child.exitCode();
}

bool runForOutput(const QString& program, const QStringList& args, int timeoutMs, int& exitCode, QByteArray& output,
                  QString* errorText, qint64 maxBytes)
{
    exitCode = -1;
    output.clear();
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    TempFile said;
    if (!said.create(QStringLiteral("output_"), QStringLiteral(".txt")))
        return fail(said.errorText());
    ProcessOptions options;
    options.outputFd = said.fd();
    options.endWithStarter = true;
    ChildProcess child;
    if (!child.start(program, args, options))
        return fail(child.errorText());
    if (!child.waitForFinished(timeoutMs)) {
        child.terminate();
        return fail(QStringLiteral("\"%1\" did not end within %2 seconds").arg(program).arg(timeoutMs / 1000));
    }
    exitCode = child.exitCode();
    readFileHead(said.path(), maxBytes, output);
    return true;
}

QString findProgram(const QString& program)
{
    QString resolved;
    QString error;
    return findProgram(program, resolved, error) ? resolved : QString();
}

QStringList siblingArguments(const QStringList& switches, const QStringList& files)
{
    QStringList result;
    for (const QString& name : switches) {
        if (name.startsWith(u'-'))
            result.append(name);
        else if (name.startsWith(u'/'))
            result.append(u'-' + name.mid(1));   // a switch written the Windows way
        else
            result.append(u'-' + name);
    }
    result.append(QStringLiteral("--"));
    result.append(files);
    return result;
}

} // namespace plat
