// The local request server at its descriptor limit: a flood of real connections from another
// process while this one has no descriptor left must neither keep the event loop awake nor stop
// the server for good.
#include "Common/system/LocalRequestServer.h"

#include "testsupport/TempDir.h"

#include "platform/PathEncoding.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

const QByteArray kRequest = QByteArrayLiteral("hello\n");

/// Lowers the soft descriptor limit for the scope and fills every free descriptor below it.
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min<rlim_t>(m_saved.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            m_fillers.push_back(fd);
        }
    }
    ~DescriptorsUsedUp()
    {
        release();
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    void release()
    {
        for (int fd : m_fillers)
            ::close(fd);
        m_fillers.clear();
    }
    const std::vector<int>& fillers() const { return m_fillers; }

private:
    rlimit m_saved{};
    std::vector<int> m_fillers;
};

/// A child process that connects up to count times to path (without sending) and then waits to
/// be killed; returns its pid.
pid_t floodFromChild(const QByteArray& path, const std::vector<int>& inherited, int count)
{
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    // Only system calls from here on; the child ends with the test, whatever becomes of it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int fd : inherited)
        ::close(fd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    }
    for (;;)
        ::pause();
}

/// Whether the sanitizers' runtime is in the process: it opens descriptors of its own to check
/// memory, and at the limit it takes its failing checks for faults of the program.
constexpr bool kUnderSanitizers =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

TEST(LocalRequestServerTest, AtTheDescriptorLimitTheListenerRestsAndThenServesAgain)
{
    if (kUnderSanitizers)
        GTEST_SKIP() << "the sanitizers' runtime needs free descriptors of its own";
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("socket"));
    std::atomic<int> taken{0};
    CLocalRequestServer server([](const QByteArray&) { return kRequest.size(); },
                               [&](const QByteArray& request) {
                                   taken += request == kRequest ? 1 : 0;
                                   return true;
                               },
                               QStringLiteral("refused"));
    server.SetReadTimeout(300);
    ASSERT_TRUE(server.Listen(path));

    pid_t flood = -1;
    int wakes = 0;
    {
        DescriptorsUsedUp used;
        ASSERT_FALSE(used.fillers().empty());
        flood = floodFromChild(plat::encodePath(path), used.fillers(), 200);
        ASSERT_GT(flood, 0);
        // A second of the event loop while connections wait that cannot be taken: a listener
        // that is told of them again and again wakes the loop thousands of times.
        const QMetaObject::Connection counting = QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakes; });
        QEventLoop loop; // waits while nothing is due
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(counting);
    }
    EXPECT_LT(wakes, 200) << "the listener rested while no descriptor was left";

    // Descriptors free again: the waiting connections are taken (and dropped, as they send
    // nothing), and a request is served.
    bool answered = false;
    std::thread sender([&] { answered = SendLocalRequest(path, kRequest, 10000); });
    QElapsedTimer clock;
    clock.start();
    while (taken == 0 && clock.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    sender.join();
    ::kill(flood, SIGKILL); // our own child, by its id
    ::waitpid(flood, nullptr, 0);
    EXPECT_TRUE(answered);
    EXPECT_EQ(taken, 1);
}

} // namespace
