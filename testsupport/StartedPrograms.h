#pragma once
// The programs this process starts while a test runs, told by the platform's process-start
// hook: a test waits for a launched program to start and to end on events, never by polling
// for its output with sleeps. Installed for the object's lifetime; several may be alive at once
// (each tells the one installed before it), and they end in the reverse order of their making.
#include "platform/Process.h"

#include <QtCore/QList>

#include <condition_variable>
#include <mutex>
#include <optional>

namespace testsupport {

class StartedPrograms {
public:
    StartedPrograms();
    ~StartedPrograms();
    StartedPrograms(const StartedPrograms&) = delete;
    StartedPrograms& operator=(const StartedPrograms&) = delete;

    /// Every start seen so far, in order.
    QList<plat::StartedProcess> all() const;
    /// The first start of program (as the starter named it) not taken yet, waiting up to
    /// timeoutMs for it; nothing when it was not started in that time. Taken starts are not
    /// handed out again.
    std::optional<plat::StartedProcess> take(const QString& program, int timeoutMs = 10000);
    /// Waits up to timeoutMs for the process to end (it need not be our child: a detached
    /// start is re-parented). True when it has ended, or was gone already.
    static bool waitForEnd(pid_t pid, int timeoutMs = 10000);

    /// A process below another one, as /proc tells it now.
    struct Descendant {
        pid_t pid = -1;
        QString name;   ///< its command name ("gs", "soffice.bin")
    };
    /// Every process below pid (children, their children, ...), as the system lists them now.
    static QList<Descendant> descendantsOf(pid_t pid);

    /// Waits up to timeoutMs for path to appear (made or moved there), on the folder's change
    /// events: for the output of a program that a child process of ours started, which the
    /// hook does not see. True when it is there.
    static bool waitForFile(const QString& path, int timeoutMs = 10000);

private:
    void started(const plat::StartedProcess& process);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<plat::StartedProcess> m_started;
    QList<bool> m_taken;
    plat::ProcessStartHookFn m_previous;
};

} // namespace testsupport
