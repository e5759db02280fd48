// The end of the job runner while a job hangs on a server that never answers: the runner's
// destruction returns within its bound, and the job, once it ends, touches nothing that went.
#include "mosquel/view/MosquelJobs.h"

#include "mosquel/ftp/TraceLines.h"
#include "mosquel/ftp/TransferQueue.h"
#include "mosquel/ftp/testserver/LoopbackSite.h"

#include "Common/registry/AppProfile.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

/// A listening socket that never accepts: a client's connection is made by the kernel and then
/// waits for a greeting that never comes.
class SilentServer {
public:
    SilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_fd, 8) != 0)
            return;
        socklen_t length = sizeof address;
        if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { Close(); }
    /// The connections waiting in the backlog are reset.
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

TEST(MosquelJobRunner, AJobStuckOnASilentServerDoesNotHoldTheRunnersEnd)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Mosquel"));
    // The job's own limit lies far beyond the runner's, so that it is still waiting when the
    // runner ends.
    WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 20);
    SilentServer server;
    ASSERT_GT(server.Port(), 0);
    testsupport::TempDir cache;

    auto queue = std::make_unique<CTransferQueue>();
    auto trace = std::make_unique<TraceLines>();
    auto link = std::make_shared<JobLink>(queue.get(), trace.get());
    auto runner = std::make_unique<CMosquelJobRunner>(2, 300);

    FtpJobSite site;
    site.site = ftptest::siteFor(server.Port());
    site.site.m_nRetries = 1;
    site.server = site.site.m_strHost;
    site.cacheFolder = cache.path();
    CopyJob job;
    job.direction = 0;
    job.name = QStringLiteral("never.txt");
    job.localFolder = cache.path();
    job.cacheFolder = cache.path();
    job.remoteFolder = QStringLiteral("/");
    job.size = 10;
    job.rowId = queue->Progress_Init(0, job.name, QString(), QString(), QStringLiteral("DOWNLOAD"),
                                     QStringLiteral("Waiting..."));
    // The job holds the only other share of the link.
    std::atomic<bool> entered{false};
    bool told = false;
    QObject context;
    runner->Start(
        [site, job, sinks = JobSinks{link, true, runner->SharedStopFlag()}, &entered] {
            entered = true;
            return RunCopyJob(site, job, sinks);
        },
        &context, [&told](const JobOutcome&) { told = true; });
    QDeadlineTimer started(5000);
    while (!entered && !started.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(entered);
    QThread::msleep(200); // well inside its wait for the greeting

    QElapsedTimer clock;
    clock.start();
    link->Detach();
    runner.reset();
    EXPECT_LT(clock.elapsed(), 3000) << "the runner waited beyond its bound";
    EXPECT_FALSE(told);

    // What the job reported to goes; then the job's connection fails and the job ends.
    queue.reset();
    trace.reset();
    server.Close();
    QDeadlineTimer ended(30000);
    while (link.use_count() > 1 && !ended.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(link.use_count(), 1) << "the job never ended";
    QCoreApplication::processEvents();
    EXPECT_FALSE(told) << "a detached runner told the job's end";
}
