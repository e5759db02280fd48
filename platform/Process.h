#pragma once
// Child processes, always started from a program path and an argument list: no shell, no
// joined command line, so an argument reaches the child byte for byte.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <sys/types.h>

#include <functional>

namespace plat {

/// How a child is started, beyond its program and arguments.
struct ProcessOptions {
    QString workDir;   ///< empty: the current folder
    /// Changes to the child's environment, which is otherwise this process's: "NAME=value" sets
    /// or replaces a variable, "NAME" alone removes it. Only the child sees them: this
    /// process's environment stays as it is.
    QStringList environment;
    /// When not -1, the child's standard output and standard error go to this descriptor
    /// (which the caller keeps and closes) and its standard input reads /dev/null.
    int outputFd = -1;
    /// A helper that does a job of this process (the office converter, Ghostscript, p4, a batch
    /// run of a sibling): the program and every process it starts in turn end when this process
    /// ends, however it ends (SIGKILL too), and when the program itself ends, and terminate()
    /// ends them all. The program runs in a process group of its own, watched by a small guard
    /// process of ours (pid() is the guard's, exitCode() the program's) that ends the group the
    /// moment this process is gone; the program itself also dies with its guard
    /// (PR_SET_PDEATHSIG).
    bool endWithStarter = false;
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    /// Reaps the child if it has ended; a running child is left running (handles are closed,
    /// the process is not killed), as a starter that closes its handles would.
    ~ChildProcess();

    /// Starts program with args in workDir (empty: the current folder). program may be a bare
    /// name, then it is looked up in PATH. Returns false and sets errorText when the program
    /// could not be started (missing, not executable).
    bool start(const QString& program, const QStringList& args, const QString& workDir = {});
    /// The same with the options' folder, environment and output.
    bool start(const QString& program, const QStringList& args, const ProcessOptions& options);

    /// Waits up to timeoutMs (-1: for ever). True when the child has ended.
    bool waitForFinished(int timeoutMs = -1);
    bool isRunning();
    /// Exit code after the child ended normally; 128 + signal number after a signal; -1 while
    /// it runs or when it never started.
    int exitCode() const { return m_exitCode; }
    /// Sends SIGTERM, then SIGKILL after graceMs if still running. True when it has ended. A
    /// child started with endWithStarter gets both signals on its whole process group.
    bool terminate(int graceMs = 500);
    pid_t pid() const { return m_pid; }
    /// The process group of a child started with endWithStarter (the program's pid); -1 else.
    pid_t processGroup() const { return m_group; }
    QString errorText() const { return m_error; }

private:
    void reapNoHang();
    /// Sends sig to the child, or to its process group when it has one of its own.
    void signal(int sig) const;
    pid_t m_pid = -1;
    pid_t m_group = -1;
    int m_exitCode = -1;
    bool m_finished = false;
    QString m_error;
};

/// Starts a process that lives on after the caller (it is re-parented, never reaped by us).
/// Returns false with errorText when it could not be started.
bool startDetached(const QString& program, const QStringList& args, const QString& workDir = {},
                   QString* errorText = nullptr, pid_t* pidOut = nullptr);

/// Starts (as a helper that ends with this process: endWithStarter) and waits. Returns the exit
/// code, or -1 when the program could not be started.
int runAndWait(const QString& program, const QStringList& args, const QString& workDir = {},
               QString* errorText = nullptr);

/// Runs program as a helper (endWithStarter) with its standard output and error gathered, and
/// waits for it at most timeoutMs (then it is ended). True when it ended in that time: exitCode
/// and output (its first maxBytes) say how. False, with errorText, when it could not be started
/// or was ended.
bool runForOutput(const QString& program, const QStringList& args, int timeoutMs, int& exitCode, QByteArray& output,
                  QString* errorText = nullptr, qint64 maxBytes = 64 * 1024);

/// A program this process has just started, as the process-start hook is told of it.
struct StartedProcess {
    pid_t pid = -1;
    QString program;          ///< as the starter named it (a bare name or a path)
    QStringList arguments;
    bool detached = false;    ///< startDetached: re-parented, never reaped by us
};
/// Told on the starting thread, right after a start succeeded (ChildProcess::start,
/// startDetached, runAndWait). Tests install it to wait for a launched program.
using ProcessStartHookFn = std::function<void(const StartedProcess&)>;
/// Installs the hook (an empty one removes it); returns the one it replaces.
ProcessStartHookFn setProcessStartHook(ProcessStartHookFn hook);

/// The program a start of program would run: a path as given (made absolute), a bare name as
/// found in the absolute entries of PATH. "" when a bare name is found nowhere.
QString findProgram(const QString& program);

/// Arguments for starting a sibling program: each switch with a leading "-", then "--", then
/// the file arguments, which the receiver then never takes for switches.
QStringList siblingArguments(const QStringList& switches, const QStringList& files);

} // namespace plat
