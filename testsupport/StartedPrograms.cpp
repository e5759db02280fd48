/*
 * Records the processes the platform layer starts and lets a test wait for them. The constructor
 * installs a hook that appends each start to a list under the mutex, wakes take() and passes the
 * start on to the hook that was there before; the destructor puts that one back. The waits for a
 * process end or a file, and the walk over descendants, ask the kernel and use none of that
 * record.
 */
#include "StartedPrograms.h"

#include "platform/PathEncoding.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

StartedPrograms::StartedPrograms()
{
    m_previous = plat::setProcessStartHook([this](const plat::StartedProcess& process) { started(process); });
}

StartedPrograms::~StartedPrograms()
{
    plat::setProcessStartHook(std::move(m_previous));
}

void StartedPrograms::started(const plat::StartedProcess& process)
{
    {
        std::lock_guard lock(m_mutex);
        m_started.append(process);
        // Both lists grow under one lock, so an index means the same process in each.
        m_taken.append(false);
    }
    // The lock is already released, so the previous hook may call back into this object without a
    // deadlock.
    m_changed.notify_all();
    if (m_previous)
        m_previous(process);
}

QList<plat::StartedProcess> StartedPrograms::all() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

std::optional<plat::StartedProcess> StartedPrograms::take(const QString& program, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    std::optional<plat::StartedProcess> found;
    // The condition is tested before any waiting, so a start recorded earlier is returned at once.
    // Each start is handed out once, oldest first: two starts of one program satisfy two calls,
    // and a third waits until the timeout and returns empty.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (qsizetype i = 0; i < m_started.size(); ++i) {
            if (!m_taken[i] && m_started[i].program == program) {
                m_taken[i] = true;
                found = m_started[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

bool StartedPrograms::waitForEnd(pid_t pid, int timeoutMs)
{
    // A process descriptor becomes readable when the process ends, whoever its parent is.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means no such process is left, which counts as ended; other errors count as not ended.
    if (fd < 0)
        return errno == ESRCH;
    const QDeadlineTimer deadline(timeoutMs);
    pollfd entry{fd, POLLIN, 0};
    int ready;
    do {
        // After a signal only the time still left is waited, not the full timeout again.
        ready = ::poll(&entry, 1, int(deadline.remainingTime()));
    } while (ready < 0 && errno == EINTR);
    ::close(fd);
    return ready > 0;
}

QList<StartedPrograms::Descendant> StartedPrograms::descendantsOf(pid_t pid)
{
    // Every thread of a process lists the children it started.
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QList<Descendant> found;
    // Children join the end of the queue, so the result lists nearer generations first.
    QList<pid_t> pending{pid};
    while (!pending.isEmpty()) {
        const pid_t parent = pending.takeFirst();
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(parent));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const QByteArray& word : read(tasks.filePath(task) + QStringLiteral("/children")).split(' ')) {
                // The list ends in a space, so "12 34 " splits into "12", "34" and an empty word,
                // which converts to 0 and is skipped.
                const pid_t child = word.trimmed().toInt();
                if (child <= 0)
                    continue;
                found.append({child, QString::fromLocal8Bit(read(QStringLiteral("/proc/%1/comm").arg(child)).trimmed())});
                pending.append(child);
            }
        }
    }
    return found;
}

namespace {

bool exists(const QByteArray& path)
{
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

} // namespace

bool StartedPrograms::waitForFile(const QString& path, int timeoutMs)
{
    const QByteArray file = plat::encodePath(path);
    const qsizetype slash = file.lastIndexOf('/');
    // "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
    const QByteArray folder = slash > 0 ? file.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0)
        return exists(file);
    // Watching before looking: a file made between the look and the watch is not missed.
    const bool watching = ::inotify_add_watch(fd, folder.constData(), IN_CREATE | IN_MOVED_TO) >= 0;
    const QDeadlineTimer deadline(timeoutMs);
    bool found = exists(file);
    // Without a watch the single look above decides, whatever the timeout.
    while (watching && !found && !deadline.hasExpired()) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, int(deadline.remainingTime())) > 0) {
            char events[4096];
            // Events are drained unread, since any file in the folder can cause them; left queued,
            // they would make the next poll return at once.
            while (::read(fd, events, sizeof events) > 0) {
            }
        }
        found = exists(file);
    }
    ::close(fd);
    return found;
}

} // namespace testsupport
