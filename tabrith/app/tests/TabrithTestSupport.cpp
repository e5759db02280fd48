#include "TabrithTestSupport.h"

#include "platform/FileInfo.h"
#include "platform/PathEncoding.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace tabrithtest {

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

PeerOutcome RunPeer(const QString& path, const QByteArray& message, int asUser)
{
    QByteArray socketPath = plat::encodePath(path);
    // Another user reaches the socket from inside its folder: the folders above it may be
    // closed to others (a root folder of mode 0700), which is not what such a test is about.
    QByteArray folder;
    if (asUser >= 0) {
        const qsizetype slash = socketPath.lastIndexOf('/');
        folder = slash > 0 ? socketPath.left(slash) : QByteArray("/");
        socketPath = socketPath.mid(slash + 1);
    }
    const pid_t child = ::fork();
    if (child < 0)
        return PeerOutcome::Lost;
    if (child == 0) {
        // Only system calls from here on: the child shares Qt's state but must not use it.
        if (asUser >= 0 && (::chdir(folder.constData()) != 0 || ::setgroups(0, nullptr) != 0
                            || ::setgid(gid_t(asUser)) != 0 || ::setuid(uid_t(asUser)) != 0))
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(2);
        // A server that has refused the peer may have closed the socket already: a write then
        // must fail, not end the peer by SIGPIPE (which reads as a lost peer).
        for (qsizetype sent = 0; sent < message.size();) {
            const ssize_t n = ::send(fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        char answer = 0;
        ::_exit(::read(fd, &answer, 1) == 1 && answer == '1' ? 0 : 1);
    }
    int status = 0;
    bool ended = false;
    WaitFor([&] { return ended = ended || ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return PeerOutcome::Lost;
    }
    switch (WIFEXITED(status) ? WEXITSTATUS(status) : -1) {
    case 0: return PeerOutcome::Taken;
    case 1: return PeerOutcome::Refused;
    case 2: return PeerOutcome::NoConnection;
    case 3: return PeerOutcome::NoUserSwitch;
    default: return PeerOutcome::Lost;
    }
}

TabrithFixture::TabrithFixture()
{
    left = Write("left.txt", "a\nb\nc\nd\ne\n");
    right = Write("right.txt", "a\nB\nc\nD\ne\n");
}

QString TabrithFixture::Write(const QString& name, const QByteArray& content) const
{
    const QString path = dir.file(name);
    testsupport::writeFile(path, content);
    return path;
}

QByteArray TabrithFixture::Read(const QString& path)
{
    return plat::pathExists(path) ? testsupport::readFile(path) : QByteArray("<unreadable>");
}

QStringList TabrithFixture::Messages() const
{
    QStringList texts;
    for (const plat::DialogRequest& request : answers.seen())
        texts << request.text;
    return texts;
}

} // namespace tabrithtest
