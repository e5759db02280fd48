/*
 * Finds processes by the file name of the executable they run, taken from the exe link in /proc,
 * and waits for one to end. Both name lookups share one helper that reports an unreadable link as
 * an empty name, so a process that ends during a scan is simply passed over.
 */
#include "zandrelupdate/core/ProcessQuery.h"

#include "platform/PathEncoding.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <cerrno>
#include <climits>
#include <csignal>
#include <unistd.h>

namespace {

// The file name of the executable of pid; "" when it cannot be read (another user's process).
QString ExecutableName(const QString& pid)
{
    char target[PATH_MAX];
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLatin1();
    // readlink writes no terminating zero, so the returned length alone marks the end of the path.
    const ssize_t length = ::readlink(link.constData(), target, sizeof(target) - 1);
    if (length <= 0)
        return {};
    QString path = plat::decodePath(QByteArray(target, length));
    // Linux adds this ten-character suffix when the executable was removed or replaced while
    // running; without the cut, "/opt/app (deleted)" would give the name "app (deleted)".
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return QFileInfo(path).fileName();
}

} // namespace

bool IsProcessRunning(const QString& word)
{
    const QString wanted = word.toLower();
    const QString self = QString::number(::getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // /proc also holds folders that are no processes, such as /proc/sys; only names that are
        // numbers are process ids.
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric || entry == self)
            continue;
        const QString name = ExecutableName(entry);
        if (!name.isEmpty() && name.toLower().contains(wanted))
            return true;
    }
    return false;
}

pid_t GetParentProcessInfo(QString& executableName)
{
    const pid_t parent = ::getppid();
    // A process whose parent has ended is usually adopted by process 1, and 0 stands for a parent
    // outside this pid namespace; neither tells who started the program.
    if (parent <= 1) {
        executableName.clear();
        return 0;
    }
    executableName = ExecutableName(QString::number(parent)).toLower();
    return parent;
}

bool WaitForProcessEnd(pid_t pid, int timeoutMs)
{
    // The process is looked at before the time is compared, so a timeout of 0 still asks once, and
    // 200 asks at about 0, 100 and 200 ms.
    for (int waited = 0;; waited += 100) {
        // Signal 0 delivers nothing and only checks the id. Any error but ESRCH, such as EPERM for
        // another user's process, means it still exists.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        if (waited >= timeoutMs)
            return false;
        QThread::msleep(100);
    }
}
