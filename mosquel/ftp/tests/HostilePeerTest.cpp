// The FTP layer against servers that misbehave on purpose (the scripted loopback server): replies
// without end, names the cache cannot hold or that look like its own files, files longer or
// shorter than their size, refused certificates, and servers that go silent while the user waits.
// Every failure shows as a failure, memory stays bounded, nothing lands outside the cache and an
// earlier local file stays as it was.
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/FtpSession.h"
#include "mosquel/ftp/FtpTransfer.h"
#include "mosquel/ftp/TraceLines.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"
#include "mosquel/ftp/testserver/LoopbackSite.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/ShellFolders.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "testsupport/MemoryLimit.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

using namespace ftptest;

/// The peak resident size of this process since the last resetPeakResident(), in bytes.
long long peakResident()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmHWM: %lld kB", &kb) == 1)
            break;
    }
    std::fclose(status);
    return kb * 1024;
}

/// The resident size when the peak was last started over.
long long g_residentAtReset = 0;

/// Starts the peak over from the resident size now (the kernel's "5" of clear_refs).
void resetPeakResident()
{
    if (std::FILE* refs = std::fopen("/proc/self/clear_refs", "we")) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
    g_residentAtReset = peakResident();
}

constexpr long long kMemoryBound = 200LL * 1024 * 1024;

/// The peak to hold against kMemoryBound: the whole peak; under the address sanitizer, whose
/// shadow memory alone comes near the bound, what was added since the reset.
long long peakToBound()
{
    return testsupport::addressSpaceLimitsWork() ? peakResident() : peakResident() - g_residentAtReset;
}

QStringList everythingBelow(const QString& folder)
{
    QStringList found;
    for (const DirEntry& e : ReadDirEntries(plat::encodePath(folder), false)) {
        const QString path = folder + u'/' + plat::decodePath(e.name);
        found << path;
        if (e.isFolder())
            found << everythingBelow(path);
    }
    return found;
}

/// Names below folder, relative, sorted.
QStringList namesBelow(const QString& folder)
{
    QStringList names;
    for (const QString& path : everythingBelow(folder))
        names << path.mid(folder.size() + 1);
    names.sort();
    return names;
}

unsigned modeOf(const QString& path)
{
    struct stat st;
    return ::stat(plat::encodePath(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

class HostilePeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 5);
        DeleteDirectory(GetSessionCacheRoot()); // every test lists into a cache of its own
    }
    void TearDown() override { WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 30); }

    bool start(FtpTestServer::Behaviour behaviour, const QByteArray& listing = QByteArray(), const QString& certificate = {})
    {
        QString why;
        server = FtpTestServer::startScripted(behaviour, listing, &why, certificate);
        EXPECT_TRUE(server) << why.toStdString();
        return server != nullptr;
    }
    bool connect() { return session.ConnectFtp(siteFor(server->port()), nullptr); }
    int listRoot(CFtpCacheBuilder& builder, qint64 sizeLimit)
    {
        return builder.ListFolderIntoCache(session.m_pFtpConnection, nullptr, QStringLiteral("/"), nullptr, sizeLimit, false, false);
    }
    QString cache() const { return session.m_strCacheFolder; }
    QString allTrace() const { return traceText(trace); }

    std::unique_ptr<FtpTestServer> server;
    TraceLines trace;
    CFtpSession session{&trace};
};

TEST_F(HostilePeerTest, AListingWithoutEndFailsInBoundedMemoryAndLeavesTheCacheAlone)
{
    struct Case {
        FtpTestServer::Behaviour behaviour;
        const char* reason; ///< in the trace and the listing's error
    } cases[] = {
        // Lines of entries: the most entries of a listing come long before the bytes.
        {FtpTestServer::Behaviour::EndlessList, "more than 200000 entries"},
        // Lines that are no entries: the byte limit of the default setting (256 MiB).
        {FtpTestServer::Behaviour::EndlessJunk, "longer than 268435456 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        trace.ClearTrace();
        ASSERT_TRUE(start(c.behaviour));
        ASSERT_TRUE(connect()) << allTrace().toStdString();
        TreeBuilder(cache()).file(QStringLiteral("kept.txt"), "k");
        CFtpCacheBuilder builder(session);
        resetPeakResident();
        const int result = listRoot(builder, -1);
        EXPECT_LT(peakToBound(), kMemoryBound);
        EXPECT_EQ(result, -1) << "a listing cut short is a failure, not an empty folder";
        EXPECT_TRUE(builder.ListingError().contains(QLatin1String(c.reason))) << builder.ListingError().toStdString();
        EXPECT_TRUE(allTrace().contains(QLatin1String(c.reason))) << allTrace().toStdString();
        EXPECT_EQ(namesBelow(cache()), QStringList{QStringLiteral("kept.txt")}) << "nothing of it reaches the cache";
        EXPECT_FALSE(IsFolderUpdated(cache()));
        session.OnDisconnectFtp();
    }
}

TEST_F(HostilePeerTest, NamesTooLongForTheCacheAreRefusedAndNamed)
{
    // A placeholder is "$mosquel" + name + ";" + size + ";" + twelve digits: with a size of six
    // digits a name of 227 bytes makes one of 255 bytes, the most a file name may have.
    struct Case {
        int length;
        bool folder;
        bool kept;
    } cases[] = {
        {200, false, true}, {227, false, true}, {228, false, false}, {255, false, false},
        {300, false, false}, {255, true, true}, {256, true, false},
    };
    QByteArray listing;
    for (const Case& c : cases) {
        const QByteArray name = QByteArray(c.folder ? "d" : "f") + QByteArray::number(c.length) + '-'
                              + QByteArray(c.length - 5, 'n');
        listing += (c.folder ? "drwxr-xr-x 2 o g 4096" : "-rw-r--r-- 1 o g 100000") + QByteArray(" Jan 5 2009 ") + name.left(c.length) + "\r\n";
    }
    ASSERT_TRUE(start(FtpTestServer::Behaviour::Normal, listing));
    ASSERT_TRUE(connect());
    CFtpCacheBuilder builder(session);
    EXPECT_EQ(listRoot(builder, 10240), 1) << allTrace().toStdString();
    int refused = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("%1%2-").arg(QChar(c.folder ? u'd' : u'f')).arg(c.length)
                           + QString(c.length - 5, u'n');
        const QString shown = name.left(c.length);
        SCOPED_TRACE(QStringLiteral("%1 of %2 bytes").arg(QLatin1String(c.folder ? "folder" : "file")).arg(c.length).toStdString());
        const QString local = cache() + u'/' + shown;
        if (c.kept && c.folder) {
            EXPECT_TRUE(IsDirectory(local));
        } else if (c.kept) {
            qint64 size = 0;
            EXPECT_TRUE(GetCachedFileSize(local, &size)) << "the stored layout: empty stand-in and placeholder";
            EXPECT_EQ(size, 100000);
        } else {
            ++refused;
            EXPECT_FALSE(PathExists(local)) << "never shown with a wrong size";
            EXPECT_TRUE(builder.RefusedEntries().contains(u'/' + shown)) << builder.RefusedEntries().join(u'\n').toStdString();
        }
    }
    EXPECT_EQ(builder.RefusedEntries().size(), refused);
    EXPECT_EQ(countLines(trace, QStringLiteral("Refused the listed entry")), refused) << allTrace().toStdString();
}

TEST_F(HostilePeerTest, NamesOfTheCachesOwnFilesAreRefused)
{
    const QByteArray listing("-rw-r--r-- 1 o g 100000 Jan 5 2009 x.txt\r\n"
                             "-rw-r--r-- 1 o g 100000 Jan 5 2009 $mosquelx.txt;5;010520090000\r\n"
                             "-rw-r--r-- 1 o g 100000 Jan 5 2009 $mosqueldummy01\r\n"
                             "drwxr-xr-x 2 o g 4096 Jan 5 2009 $mosquelmosquelupdated\r\n"
                             "-rw-r--r-- 1 o g 100000 Jan 5 2009 $MOSQUELbu120000\r\n");
    ASSERT_TRUE(start(FtpTestServer::Behaviour::Normal, listing));
    ASSERT_TRUE(connect());
    CFtpCacheBuilder builder(session);
    EXPECT_EQ(listRoot(builder, 10240), 1) << allTrace().toStdString();
    EXPECT_EQ(countLines(trace, QStringLiteral("the name is one the cache keeps for its own files")), 4) << allTrace().toStdString();
    // Only the cache's own bookkeeping of x.txt: its stand-in, its one placeholder with the listed
    // size, the marker of a complete listing.
    EXPECT_EQ(namesBelow(cache()), (QStringList{QStringLiteral("$mosquelmosquelupdated"),
                                                QStringLiteral("$mosquelx.txt;100000;010520090000"), QStringLiteral("x.txt")}));
    EXPECT_TRUE(builder.RefusedEntries().isEmpty()) << "these are traced, not named in a message";
}

TEST_F(HostilePeerTest, AFileOfAnotherLengthThanItsSizeFailsAndTheEarlierFileStays)
{
    struct Case {
        FtpTestServer::Behaviour behaviour;
        qint64 size; ///< listed, and told by SIZE
        const char* reason;
    } cases[] = {
        // SIZE and the answer to RETR say 1000 bytes; the server sends up to 1 GiB.
        {FtpTestServer::Behaviour::LongRetr, 1000, "longer than the 1000 bytes"},
        // The same with 5000 bytes, all sent before the server says the transfer is done.
        {FtpTestServer::Behaviour::OverRetr, 1000, "longer than the 1000 bytes"},
        // SIZE says 100000; 1000 come and the server calls it done.
        {FtpTestServer::Behaviour::ShortRetr, 100000, "ended after 1000 of 100000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        trace.ClearTrace();
        ASSERT_TRUE(start(c.behaviour, "-rw-r--r-- 1 o g " + QByteArray::number(c.size) + " Jan 5 2009 f.bin\r\n"));
        ASSERT_TRUE(connect());
        TempDir local;
        TreeBuilder(local.path()).file(QStringLiteral("f.bin"), "earlier");
        const QString target = local.file(QStringLiteral("f.bin"));
        ::chmod(plat::encodePath(target).constData(), 0640);
        CFtpCacheBuilder builder(session);
        CFtpTransfer transfer(session, builder);
        resetPeakResident();
        EXPECT_EQ(transfer.DownloadFile(session.m_pFtpConnection, -1, QStringLiteral("/f.bin"), target, c.size, 2), -1);
        EXPECT_LT(peakToBound(), kMemoryBound);
        EXPECT_TRUE(allTrace().contains(QLatin1String(c.reason))) << allTrace().toStdString();
        QByteArray content;
        plat::readWholeFile(target, content);
        EXPECT_EQ(content, QByteArray("earlier"));
        EXPECT_EQ(modeOf(target), 0640u);
        EXPECT_EQ(namesBelow(local.path()), QStringList{QStringLiteral("f.bin")}) << "no temporary file is left";

        // Listed into the cache, the file stays a placeholder of its listed size, never a file cut
        // to it; the folder lists, and the file is named.
        ASSERT_TRUE(session.CheckFtpConnection(session.m_pFtpConnection));
        EXPECT_EQ(listRoot(builder, -1), 1);
        EXPECT_EQ(builder.FailedDownloads(), QStringList{QStringLiteral("/f.bin")});
        EXPECT_TRUE(allTrace().contains(QStringLiteral("The file \"/f.bin\" could not be downloaded"))) << allTrace().toStdString();
        qint64 size = 0;
        EXPECT_TRUE(GetCachedFileSize(cache() + QStringLiteral("/f.bin"), &size));
        EXPECT_EQ(size, c.size);
        session.OnDisconnectFtp();
    }

    // A download that matches replaces the file and keeps its mode.
    ASSERT_TRUE(start(FtpTestServer::Behaviour::Normal, "-rw-r--r-- 1 o g 100000 Jan 5 2009 f.bin\r\n"));
    ASSERT_TRUE(connect());
    TempDir local;
    TreeBuilder(local.path()).file(QStringLiteral("tool.sh"), "earlier");
    const QString target = local.file(QStringLiteral("tool.sh"));
    ::chmod(plat::encodePath(target).constData(), 0755);
    CFtpCacheBuilder builder(session);
    CFtpTransfer transfer(session, builder);
    EXPECT_EQ(transfer.DownloadFile(session.m_pFtpConnection, -1, QStringLiteral("/f.bin"), target, 100000, 2), 1)
        << allTrace().toStdString();
    EXPECT_EQ(GetFileSize64(target), 100000);
    EXPECT_EQ(modeOf(target), 0755u);
}

TEST_F(HostilePeerTest, ARefusedCertificateSaysWhichCheckFailed)
{
    struct Case {
        const char* certificate;
        const char* reason;
    } cases[] = {
        {"self-signed.pem", "it is not trusted"},
        {"other-host.pem", "it is made out to another host name than \"127.0.0.1\""},
        {"expired.pem", "it has expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.certificate);
        trace.ClearTrace();
        ASSERT_TRUE(start(FtpTestServer::Behaviour::Tls, QByteArray(), FtpTestServer::tlsFile(QLatin1String(c.certificate))));
        session.SetTrustFile(FtpTestServer::tlsFile(QStringLiteral("authority.pem")));
        QString message;
        EXPECT_FALSE(session.ConnectFtp(siteFor(server->port()), nullptr, &message));
        EXPECT_TRUE(message.contains(QLatin1String(c.reason))) << message.toStdString();
        bool replyTraced = false;
        for (const TraceLine& line : trace.lines()) {
            if (!line.text.contains(QStringLiteral("234 AUTH TLS successful.")))
                continue;
            replyTraced = true;
            EXPECT_FALSE(line.text.startsWith(TraceLines::prefixOf(TraceError))) << "a reply, not an error";
        }
        EXPECT_TRUE(replyTraced) << allTrace().toStdString();
        EXPECT_EQ(countLines(trace, QLatin1String(c.reason)), 1) << allTrace().toStdString();
        EXPECT_EQ(countLines(trace, QStringLiteral("(Attempt ")), 1) << "the same certificate would come again";
    }
}

TEST_F(HostilePeerTest, CancelEndsTheWaitOnASilentServerWithinASecond)
{
    struct Case {
        FtpTestServer::Behaviour behaviour;
        bool connectFirst; ///< the wait is a listing, not the connection
    } cases[] = {
        {FtpTestServer::Behaviour::Silent, false},
        {FtpTestServer::Behaviour::SilentList, true},
    };
    WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connectFirst ? "listing" : "connecting");
        ASSERT_TRUE(start(c.behaviour, "-rw-r--r-- 1 o g 5 Jan 5 2009 a.txt\r\n"));
        CFtpSite site = siteFor(server->port());
        site.m_nRetries = 3;
        site.m_nRetryDelay = 10;
        session.ClearCancel();
        if (c.connectFirst) {
            ASSERT_TRUE(session.ConnectFtp(site, nullptr)) << allTrace().toStdString();
        }
        CFtpCacheBuilder builder(session);
        std::atomic<bool> done{false};
        int result = 99;
        std::thread worker([&] {
            result = c.connectFirst ? listRoot(builder, -1) : (session.ConnectFtp(site, nullptr) ? 1 : 0);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_FALSE(done.load()) << "the server is silent: the work waits";
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        session.RequestCancel();
        while (!done.load() && sinceCancel.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qint64 waited = sinceCancel.elapsed();
        worker.join();
        EXPECT_LT(waited, 1000);
        EXPECT_NE(result, 1);
        if (c.connectFirst) {
            EXPECT_FALSE(PathExists(cache() + QStringLiteral("/a.txt"))) << "a cancelled listing leaves the cache alone";
        }
        session.ClearCancel();
    }
    // The session goes on: a later connection to a server that answers works.
    ASSERT_TRUE(start(FtpTestServer::Behaviour::Normal, "-rw-r--r-- 1 o g 100000 Jan 5 2009 a.txt\r\n"));
    ASSERT_TRUE(connect()) << allTrace().toStdString();
    CFtpCacheBuilder builder(session);
    EXPECT_EQ(listRoot(builder, 10240), 1);
}

} // namespace

namespace {

/// Rows that keep every byte stepped.
class SteppedRows : public ITransferRows {
public:
    bool Progress_IsCancelled(int) override { return false; }
    bool Progress_Step(int, qint64 bytes) override
    {
        stepped += bytes;
        return false;
    }
    void Progress_Rewind(int, qint64) override {}
    qint64 stepped = 0;
};

TEST_F(HostilePeerTest, AnUploadShowsOnlyWhatLeftTheSocket)
{
    // The server takes the data connection and reads nothing: all that was sent sits in the
    // socket buffers until the server closes it unread. The row shows no more than what the
    // server's side took in, not what was handed to the socket.
    ASSERT_TRUE(start(FtpTestServer::Behaviour::StallStor));
    ASSERT_TRUE(connect());
    TempDir local;
    TreeBuilder(local.path()).sizedFile(QStringLiteral("big.bin"), 4 << 20, 3);
    CFtpCacheBuilder builder(session);
    CFtpTransfer transfer(session, builder);
    SteppedRows rows;
    transfer.SetRows(&rows);
    EXPECT_EQ(transfer.UploadFile(session.m_pFtpConnection, 5, local.file(QStringLiteral("big.bin")), QStringLiteral("/big.bin"),
                                  4 << 20, 2),
              -1);
    EXPECT_LT(rows.stepped, 256 * 1024) << "two attempts, each shown only as far as the server's small buffer took it";
}

} // namespace
