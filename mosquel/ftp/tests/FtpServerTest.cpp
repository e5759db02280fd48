// The session, the listing and the cache against real FTP servers on the loopback interface:
// pyftpdlib over a temporary folder, and a scripted server for replies no honest server gives.
#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/FtpSession.h"
#include "mosquel/ftp/TraceLines.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"
#include "mosquel/ftp/testserver/LoopbackSite.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/ShellFolders.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include <chrono>
#include <thread>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;

using namespace ftptest;

// Gives each test its own remote folder and a pyftpdlib server over it. Members are destroyed in
// reverse order, so the server goes before the folder it serves, and a session local to a test
// body is gone before the trace it points to.
class RealServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tree covers the cases the cache treats differently: one file far above the
        // 10240-byte limit used below, a folder with nothing in it (sub/deeper), a folder that
        // holds only a folder (tree), and a name with a blank, which has to survive both the
        // command line of FTP and the parsing of the listing.
        TreeBuilder(remote.path())
            .file(QStringLiteral("small.txt"), "hello\n")
            .sizedFile(QStringLiteral("big.bin"), 50000, 3)
            .file(QStringLiteral("sub/inner.txt"), "inner")
            .folder(QStringLiteral("sub/deeper"))
            .file(QStringLiteral("tree/leaf/x.txt"), "x")
            .file(QStringLiteral("with blank.txt"), "b");
        QString why;
        // Port 0 leaves the choice of a port to the server, and the tests read it back with
        // port(). A fixed number would clash with whatever else runs on the machine.
        server = FtpTestServer::startReal(remote.path(), kLogin, kPassword, 0, &why);
        // A fatal failure in SetUp makes googletest skip the test body, so the tests may use the
        // server without checking it.
        ASSERT_TRUE(server) << why.toStdString();
        // The profile outlives a single test, and ASilentServerTimesOut leaves 30 seconds behind,
        // so the value is written anew for each test.
        WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 5);
    }

    TempDir remote;
    std::unique_ptr<FtpTestServer> server;
    TraceLines trace;
};

// One session goes through its whole life here: connect, fill an empty cache, refresh it after a
// remote change, ask for sizes and times, disconnect. The steps build on each other, and the
// search for the password comes last so that it covers the traffic of all of them.
TEST_F(RealServerTest, ConnectListAndCache)
{
    // The program log mirrors the trace; it must not hold the password either.
    const QString log = CreateLogFileName(QStringLiteral("Mosquel"), QStringLiteral("log"), true);
    // This switch is global to the process. It is turned off again after the disconnect, so that
    // later tests do not write to this log.
    g_bLogEnabled = true;

    CFtpSession session(&trace);
    ASSERT_TRUE(session.ConnectFtp(siteFor(server->port()), nullptr)) << traceText(trace).toStdString();
    // The cache folder is named after host and login joined by a semicolon, so two logins on one
    // host do not share a cache.
    EXPECT_EQ(session.m_strCacheFolder, GetSessionCacheRoot() + QStringLiteral("/127.0.0.1;tester"));
    EXPECT_TRUE(IsDirectory(session.m_strCacheFolder));
    EXPECT_GE(countLines(trace, QStringLiteral("command> ")), 2);
    // The command is traced with its argument masked. Counting it proves that a password was sent
    // at all, without which the search at the end of the test would show little.
    EXPECT_EQ(countLines(trace, QStringLiteral("PASS ****")), 1);
    EXPECT_EQ(countLines(trace, QStringLiteral("USER tester")), 1);
    EXPECT_EQ(countLines(trace, QStringLiteral("AUTH TLS")), 1) << "TLS is asked for; this server has none, so FTP goes on plain";

    CFtpCacheBuilder builder(session);
    int downloaded = 0;
    // Files above 10240 bytes are listed but not fetched. Of the five files, big.bin with its
    // 50000 bytes is the one over the limit.
    EXPECT_EQ(builder.ListFolderIntoCache(session.m_pFtpConnection, nullptr, QStringLiteral("/"), &downloaded, 10240, true, false), 1)
        << traceText(trace).toStdString();
    const QString cache = session.m_strCacheFolder;
    EXPECT_EQ(TreeBuilder(cache).read(QStringLiteral("small.txt")), QByteArray("hello\n"));
    EXPECT_EQ(TreeBuilder(cache).read(QStringLiteral("sub/inner.txt")), QByteArray("inner"));
    EXPECT_EQ(TreeBuilder(cache).read(QStringLiteral("with blank.txt")), QByteArray("b"));
    // A file left out for its size is an empty file in the cache with a placeholder beside it. The
    // size on disk is therefore 0, while GetCachedFileSize still reports the remote 50000; code
    // that wants the real size has to ask that function.
    EXPECT_EQ(GetFileSize64(cache + QStringLiteral("/big.bin")), 0);
    EXPECT_FALSE(FindPlaceholderFile(cache + QStringLiteral("/big.bin")).isEmpty());
    qint64 size = 0;
    EXPECT_TRUE(GetCachedFileSize(cache + QStringLiteral("/big.bin"), &size));
    EXPECT_EQ(size, 50000);
    EXPECT_TRUE(IsFolderUpdated(cache));
    EXPECT_TRUE(IsFolderUpdated(cache + QStringLiteral("/sub")));
    EXPECT_TRUE(IsDirectory(cache + QStringLiteral("/sub/deeper")));
    // Dummies stay only where a listing left a folder without files: the empty remote folder,
    // not a folder of folders whose listing went in.
    EXPECT_TRUE(PathExists(cache + QStringLiteral("/sub/deeper/$mosqueldummy01")));
    EXPECT_TRUE(PathExists(cache + QStringLiteral("/sub/deeper/$mosqueldummy02")));
    EXPECT_TRUE(IsFolderUpdated(cache + QStringLiteral("/sub/deeper")));
    EXPECT_FALSE(PathExists(cache + QStringLiteral("/tree/$mosqueldummy01")));
    EXPECT_TRUE(IsFolderUpdated(cache + QStringLiteral("/tree")));
    EXPECT_EQ(TreeBuilder(cache).read(QStringLiteral("tree/leaf/x.txt")), QByteArray("x"));
    // The four are small.txt, sub/inner.txt, tree/leaf/x.txt and "with blank.txt". big.bin does
    // not count, since only its placeholder was made.
    EXPECT_EQ(downloaded, 4);

    // Unchanged: nothing is fetched again. A file gone remotely goes from the cache.
    downloaded = 0;
    // The file is removed behind the session's back, directly in the served folder, so the cache
    // can learn of it only from the next listing.
    ASSERT_TRUE(QFile::remove(remote.file(QStringLiteral("small.txt"))));
    EXPECT_EQ(builder.ListFolderIntoCache(session.m_pFtpConnection, nullptr, QStringLiteral("/"), &downloaded, 10240, true, false), 1);
    // The counter was set back to 0 before this second run, so 0 means that the three small files
    // left were recognised as unchanged, and that big.bin was not fetched this time either.
    EXPECT_EQ(downloaded, 0);
    EXPECT_FALSE(PathExists(cache + QStringLiteral("/small.txt")));

    // Sizes and times of the remote tree.
    qint64 total = 0;
    EXPECT_TRUE(builder.GetFtpDirSize(session.m_pFtpConnection, QStringLiteral("/"), &total, true));
    // big.bin, sub/inner.txt, tree/leaf/x.txt and "with blank.txt", in that order. The six bytes
    // of small.txt are missing from the sum because it was deleted above, which shows that the
    // size comes from the server and not from an older listing.
    EXPECT_EQ(total, 50000 + 5 + 1 + 1);
    qint64 when = 0;
    EXPECT_TRUE(builder.GetFtpFileTimestamp(session.m_pFtpConnection, QStringLiteral("/sub/inner.txt"), &when));
    EXPECT_GT(when, 0);
    // Files and folders both count: inner.txt and deeper.
    EXPECT_EQ(builder.GetFtpSubDirListing(session.m_pFtpConnection, QStringLiteral("/sub")), 2);

    session.OnDisconnectFtp();
    EXPECT_FALSE(session.m_pFtpConnection);
    // Logging stops before the file is read, so its content no longer changes under the check.
    g_bLogEnabled = false;

    QByteArray logBytes;
    ASSERT_TRUE(plat::readWholeFile(log, logBytes));
    // Without this the search below would also pass on an empty log, and so prove nothing about
    // the password.
    EXPECT_TRUE(logBytes.contains("AddTraceLine::")) << "the trace is mirrored to the log";
    for (const QByteArray& where : {traceText(trace).toUtf8(), logBytes}) {
        EXPECT_FALSE(where.contains(kPassword.toUtf8()));
    }
    // Command lines can be read by other users of the machine through /proc, so neither the test
    // server nor this process may carry the password in its arguments.
    for (const QString& argument : server->arguments())
        EXPECT_FALSE(argument.contains(kPassword));
    QByteArray ownArguments;
    ASSERT_TRUE(plat::readWholeFile(QStringLiteral("/proc/self/cmdline"), ownArguments));
    EXPECT_FALSE(ownArguments.contains(kPassword.toUtf8()));
}

// The number of AUTH TLS and PASS lines tells the three wishes apart: Try sends both, Require
// stops after AUTH TLS, Off goes straight to the login.
TEST_F(RealServerTest, TlsWishes)
{
    // This server offers no TLS: asked for, FTP goes on plain; required, there is no connection.
    struct Case {
        net::FtpTls tls;
        bool connects;
        int authSent;
    } cases[] = {
        {net::FtpTls::Try, true, 1},
        {net::FtpTls::Require, false, 1},
        {net::FtpTls::Off, true, 0},
    };
    for (const Case& c : cases) {
        // A trace of its own for each case, so that the counts start from zero.
        TraceLines lines;
        CFtpSession session(&lines);
        session.SetTls(c.tls);
        CFtpSite site = siteFor(server->port());
        // With a single attempt the refused Require case sends AUTH TLS once. Further attempts
        // would ask again and spoil the exact count.
        site.m_nRetries = 1;
        EXPECT_EQ(session.ConnectFtp(site, nullptr), c.connects) << int(c.tls);
        EXPECT_EQ(countLines(lines, QStringLiteral("AUTH TLS")), c.authSent) << int(c.tls);
        EXPECT_EQ(countLines(lines, QStringLiteral("PASS ****")), c.connects ? 1 : 0) << "no password goes out in the clear when TLS is required";
    }
}

TEST_F(RealServerTest, CommandsGoToTheFolderOfThePath)
{
    CFtpSession session(&trace);
    ASSERT_TRUE(session.ConnectFtp(siteFor(server->port()), nullptr));
    // Drops the lines of the login, so that the counts below concern only the commands sent from
    // here on.
    trace.ClearTrace();
    // The path is split at its last slash: the session changes to /sub first and then sends the
    // command with the bare name inner.txt. The text of the listing itself comes back as the
    // reply.
    const QString reply = session.FTPSend2FtpCommands(session.m_pFtpConnection, QStringLiteral("LIST"), QStringLiteral("/sub/inner.txt"));
    EXPECT_TRUE(reply.contains(QStringLiteral("inner.txt"))) << reply.toStdString();
    EXPECT_EQ(countLines(trace, QStringLiteral("CWD /sub")), 1) << traceText(trace).toStdString();
    EXPECT_EQ(countLines(trace, QStringLiteral("LIST inner.txt")), 1);

    // A command that opens no data connection, and one whose name holds a line break.
    EXPECT_FALSE(session.FTPSend2FtpCommands(session.m_pFtpConnection, QStringLiteral("MKD"), QStringLiteral("/sub/made")).startsWith(QStringLiteral("ERROR")));
    EXPECT_TRUE(IsDirectory(remote.file(QStringLiteral("sub/made"))));
    // Sent as it stands, this name would reach the server as two commands, the second deleting
    // small.txt. The session has to refuse it before sending, and the file still being there shows
    // that the second half never ran.
    const QString refused = session.FTPSend2FtpCommands(session.m_pFtpConnection, QStringLiteral("DELE"), QStringLiteral("/x\r\nDELE small.txt"));
    EXPECT_TRUE(refused.startsWith(QStringLiteral("ERROR: "))) << refused.toStdString();
    EXPECT_TRUE(PathExists(remote.file(QStringLiteral("small.txt"))));
    // The same rule holds for the function that takes a whole command line, where the break sits
    // in the command and not in a path.
    EXPECT_TRUE(session.FTPSendFtpCommand(session.m_pFtpConnection, QStringLiteral("NOOP\r\nDELE /small.txt"), false).startsWith(QStringLiteral("ERROR: ")));
    EXPECT_TRUE(PathExists(remote.file(QStringLiteral("small.txt"))));
    // The counterpart to the refusals: the same DELE without a line break does delete the file, so
    // it survived above because of the check and not because this login may not delete. An empty
    // result means that no command failed.
    EXPECT_TRUE(session.FTPSendNFtpCommands(session.m_pFtpConnection, {QStringLiteral("DELE small.txt")}, QStringLiteral("/")).isEmpty());
    EXPECT_FALSE(PathExists(remote.file(QStringLiteral("small.txt"))));
    // A failure comes back as text and not as an exception or a flag. Callers recognise it by the
    // leading "ERROR: ", followed by the command and then the reason.
    const QString failed = session.FTPSendFtpCommand(session.m_pFtpConnection, QStringLiteral("DELE /no-such-file"), false);
    EXPECT_TRUE(failed.startsWith(QStringLiteral("ERROR: DELE /no-such-file Error: "))) << failed.toStdString();
}

TEST_F(RealServerTest, ReconnectsAfterTheServerDroppedTheConnection)
{
    CFtpSession session(&trace);
    ASSERT_TRUE(session.ConnectFtp(siteFor(server->port()), nullptr));
    // 1 is the answer for a live connection. Asking once before the drop makes sure that the later
    // change is caused by the server going away.
    EXPECT_EQ(session.CheckFtpStatus(session.m_pFtpConnection), 1);
    // The server goes away (the control connection drops) and comes back on its port.
    const int port = server->port();
    // The old server must be gone before the new one starts, since both use the same port. That is
    // also why the number was copied first: it cannot be asked of an object that no longer exists.
    server.reset();
    QString why;
    server = FtpTestServer::startReal(remote.path(), kLogin, kPassword, port, &why);
    ASSERT_TRUE(server) << why.toStdString();
    std::vector<int> slept;
    // The hook takes the place of the real wait and notes the seconds asked for, so the test can
    // check the delays without spending them.
    session.SetSleepHook([&](int seconds) { slept.push_back(seconds); });
    // The check notices the drop by itself and logs in again with the site that ConnectFtp stored.
    // It returns true only once there is a usable connection again.
    EXPECT_TRUE(session.CheckFtpConnection(session.m_pFtpConnection)) << traceText(trace).toStdString();
    EXPECT_EQ(countLines(trace, QStringLiteral("FTP status: Connection has been closed.")), 1) << traceText(trace).toStdString();
    // The first login came from ConnectFtp, the second from the reconnection.
    EXPECT_EQ(countLines(trace, QStringLiteral("USER tester")), 2) << "logged in anew";
    EXPECT_TRUE(slept.empty()) << "the first attempt of the reconnection worked";
    QByteArray listing;
    CFtpCacheBuilder builder(session);
    // A listing needs a data connection too, so this shows that the renewed connection works for
    // more than the login.
    EXPECT_EQ(builder.GetFtpListing(session.m_pFtpConnection, QStringLiteral("/"), &listing), 1) << traceText(trace).toStdString();
    EXPECT_TRUE(listing.contains("small.txt"));
}

// Bad input has to be caught before a socket is opened. An unusable host gives the user a message,
// while a port out of range is told only in the trace and leaves the message empty.
TEST(FtpSessionTest, RefusedBeforeAnyTraffic)
{
    struct Case {
        const char* host;
        // An int and not a 16-bit type, so that a number too large can be tried at all. 65557 is
        // 65536 + 21: cut down to 16 bits it would turn into the valid port 21, so the range has
        // to be checked on the full value.
        int port;
        const char* traced;
        const char* message;
    } cases[] = {
        {"http://example.invalid/", 21, "Invalid FTP URL.", "Please enter a valid FTP URL."},
        {"", 21, "Invalid FTP URL.", "Please enter a valid FTP URL."},
        {"127.0.0.1", 65557, "out of range", ""},
        {"127.0.0.1", 0, "out of range", ""},
    };
    for (const Case& c : cases) {
        TraceLines trace;
        CFtpSession session(&trace);
        CFtpSite site = siteFor(c.port);
        site.m_strHost = QString::fromLatin1(c.host);
        QString message;
        EXPECT_FALSE(session.ConnectFtp(site, nullptr, &message)) << c.host;
        EXPECT_EQ(message, QString::fromLatin1(c.message)) << c.host;
        EXPECT_EQ(countLines(trace, QString::fromLatin1(c.traced)), 1) << traceText(trace).toStdString();
        EXPECT_EQ(countLines(trace, QStringLiteral("command> ")), 0) << "nothing was sent";
        EXPECT_FALSE(session.m_pFtpConnection);
    }
}

// ConnectFtp first puts the site in order and then tries to connect. With no attempts allowed, the
// prepared values can be read from the session without any server.
TEST(FtpSessionTest, InitialPathAndDefaultsOfASiteWithoutProfile)
{
    TraceLines trace;
    CFtpSession session(&trace);
    CFtpSite site = siteFor(1);
    // Backslashes become slashes and a leading slash is added, so this is stored as /pub/x.
    site.m_strInitialPath = QStringLiteral("pub\\x");
    site.m_nRetries = 0; // no attempt: only the preparation runs
    session.ConnectFtp(site, nullptr);
    EXPECT_EQ(session.m_site.m_strInitialPath, QStringLiteral("/pub/x"));
    EXPECT_EQ(session.m_strServer, QStringLiteral("127.0.0.1"));

    // Without a profile name the site counts as typed in by hand: port and initial path fall back
    // to fixed defaults and the cache limit comes from the settings. The port 1 and the path set
    // above are expected to be ignored.
    site.m_strProfileName.clear();
    // Scheme and path are cut from the host and the rest is put in lower case. The /pub in this
    // address does not become the initial path, which stays "/".
    site.m_strHost = QStringLiteral("ftp://Example.Invalid/pub");
    WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("DefaultRetries"), 0);
    WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("CacheDownloadSizeKB"), 7);
    session.ConnectFtp(site, nullptr);
    EXPECT_EQ(session.m_site.m_nPort, 21);
    EXPECT_EQ(session.m_site.m_strInitialPath, QStringLiteral("/"));
    // The setting is in kilobytes and the site's limit in bytes: 7 becomes 7168.
    EXPECT_EQ(session.m_site.m_nCacheLimit, 7 * 1024);
    EXPECT_EQ(session.m_strServer, QStringLiteral("example.invalid"));
    // Leaves 3 in the profile, since a 0 would keep later connections without a profile name from
    // trying even once.
    WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("DefaultRetries"), 3);
}

/// A progress window whose Cancel is pressed at once.
class PressedCancel : public ProgressSink {
public:
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return true; }
    bool StepIt(const QString&, qint64) override
    {
        // One step is made for each attempt, so this number tells how often the session tried.
        ++steps;
        return true;
    }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return true; }
    int steps = 0;
};

/// A port on the loopback interface that nobody listens on.
int closedPort()
{
    // The surest way to a port that refuses connections is one a server has just held. The number
    // is read for the return value before the local server is destroyed. Port 1 is the fallback if
    // the server does not start.
    auto server = FtpTestServer::startScripted(FtpTestServer::Behaviour::Normal, QByteArray());
    return server ? server->port() : 1; // the server ends here and its port is free again
}

// Three ways to fail on a port that refuses at once: all attempts used up, a cancel after the
// first, and the reconnecting path with its waits between attempts.
TEST(FtpSessionTest, AttemptsRetriesAndCancel)
{
    const int port = closedPort();
    {
        TraceLines trace;
        CFtpSession session(&trace);
        CFtpSite site = siteFor(port);
        site.m_nRetries = 3;
        EXPECT_FALSE(session.ConnectFtp(site, nullptr));
        EXPECT_EQ(countLines(trace, QStringLiteral("(Attempt ")), 3) << traceText(trace).toStdString();
        EXPECT_EQ(countLines(trace, QStringLiteral("Failed to establish ftp connection to 127.0.0.1.")), 1);
        EXPECT_FALSE(session.m_bSessionOpen);
    }
    {
        TraceLines trace;
        CFtpSession session(&trace);
        CFtpSite site = siteFor(port);
        site.m_nRetries = 3;
        PressedCancel cancel;
        EXPECT_FALSE(session.ConnectFtp(site, &cancel));
        // The sink reports a cancel from the start, yet one step is made: the first attempt still
        // runs, and the cancel takes effect before the second of the three.
        EXPECT_EQ(cancel.steps, 1) << "Cancel stops before the next attempt";
        EXPECT_EQ(countLines(trace, QStringLiteral("Connecting to 127.0.0.1 cancelled.")), 1);
        EXPECT_FALSE(session.m_pFtpConnection);
        EXPECT_FALSE(session.m_bSessionOpen);
    }
    {
        TraceLines trace;
        CFtpSession session(&trace);
        // The session is filled by hand because ConnectFtp is not called here. CheckFtpConnection
        // needs both the stored site and the server name to open a connection of its own.
        session.m_site = siteFor(port);
        session.m_site.m_nRetries = 3;
        session.m_site.m_nRetryDelay = 10;
        session.m_strServer = QStringLiteral("127.0.0.1");
        std::vector<int> slept;
        session.SetSleepHook([&](int seconds) { slept.push_back(seconds); });
        // An empty pointer is a valid argument and means that there is no connection yet, so the
        // check goes straight to connecting.
        FtpConnectionPtr worker;
        EXPECT_FALSE(session.CheckFtpConnection(worker));
        // Three attempts have two gaps between them. There is no wait after the last one, as
        // nothing follows it.
        EXPECT_EQ(slept, (std::vector<int>{10, 10}));
        EXPECT_EQ(countLines(trace, QStringLiteral("Retrying after 10 seconds...")), 2);
        EXPECT_EQ(countLines(trace, QStringLiteral("Attempting to connect to 127.0.0.1 failed.")), 1);
    }
}

TEST(FtpSessionTest, ASilentServerTimesOut)
{
    auto server = FtpTestServer::startScripted(FtpTestServer::Behaviour::Silent, QByteArray());
    ASSERT_TRUE(server);
    // One second keeps the test short. It has to be written before ConnectFtp runs, as the
    // attempts below depend on it.
    WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 1);
    TraceLines trace;
    CFtpSession session(&trace);
    CFtpSite site = siteFor(server->port());
    site.m_nRetries = 2;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(session.ConnectFtp(site, nullptr));
    // Two attempts of one second each; the bound is loose so that a busy machine passes.
    EXPECT_LT(clock.elapsed(), 2 * 1000 + 8000);
    EXPECT_EQ(countLines(trace, QStringLiteral("(Attempt ")), 2);
    // The profile is shared by the whole test program, so the one second must not stay behind for
    // tests that need a patient connection.
    WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 30);
}

// Connects a session to a scripted server that sends a given listing or breaks off at a given
// point. A test calls connect() first, because the cache folder it looks at is known only after
// that.
class HostileServerTest : public ::testing::Test {
protected:
    bool connect(FtpTestServer::Behaviour behaviour, const QByteArray& listing)
    {
        server = FtpTestServer::startScripted(behaviour, listing);
        if (!server)
            return false;
        WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 5);
        return session.ConnectFtp(siteFor(server->port()), nullptr);
    }
    // Returns the paths of all files and folders below the given one, each folder before its
    // content. Names are decoded from their raw bytes, so one that is not valid UTF-8 is found
    // too.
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

    std::unique_ptr<FtpTestServer> server;
    TraceLines trace;
    // Declared last and therefore destroyed first, while the trace it points to and the server it
    // talks to still exist.
    CFtpSession session{&trace};
};

TEST_F(HostileServerTest, NamesThatAreNoNameStayOut)
{
    // Three of these names contain a slash: the two "escaped" ones and /abs. They would lead out
    // of the folder being listed, and three refusals are expected in the trace. The lines with the
    // link, the odd bytes and ok.bin do belong in the cache, so one bad line must not spoil the
    // rest of the listing.
    const QByteArray listing("-rw-r--r-- 1 o g 100000 Jan 5 2009 ../../escaped\r\n"
                             "-rw-r--r-- 1 o g 100000 Jan 5 2009 a/../../../escaped2\r\n"
                             "drwxr-xr-x 2 o g 100 Jan 5 2009 ..\r\n"
                             "drwxr-xr-x 2 o g 100 Jan 5 2009 /abs\r\n"
                             "lrwxrwxrwx 1 o g 1 Jan 5 2009 loop -> .\r\n"
                             "-rw-r--r-- 1 o g 100000 Jan 5 2009 x\rDELE y\r\n"
                             "-rw-r--r-- 1 o g 100000 Jan 5 2009 q\xfe\xff.bin\r\n"
                             "garbage line\r\n"
                             "-rw-r--r-- 1 o g 100000 Jan 5 2009 ok.bin\r\n");
    ASSERT_TRUE(connect(FtpTestServer::Behaviour::Normal, listing)) << traceText(trace).toStdString();
    CFtpCacheBuilder builder(session);
    // A limit of -1 means no limit, so the files of 100000 bytes are really fetched. The counter
    // is optional and left out here.
    EXPECT_EQ(builder.ListFolderIntoCache(session.m_pFtpConnection, nullptr, QStringLiteral("/"), nullptr, -1, true, false), 1)
        << traceText(trace).toStdString();
    // The search starts at the application data folder and not at the cache folder, since an
    // escaped file would land somewhere above the cache. A path passes if it lies inside the cache
    // folder or is one of the folders leading down to it.
    const QString root = GetLocalAppDataFolder();
    for (const QString& path : everythingBelow(root))
        EXPECT_TRUE(path.startsWith(session.m_strCacheFolder + u'/') || session.m_strCacheFolder.startsWith(path)) << path.toStdString();
    const QString cache = session.m_strCacheFolder;
    EXPECT_EQ(GetFileSize64(cache + QStringLiteral("/ok.bin")), 100000);
    // A byte from 0x80 up that does not decode becomes a lone low surrogate at 0xDC80 plus its
    // distance from 0x80. 0xFE gives 0xDC80 + 0x7E = 0xDCFE and 0xFF gives 0xDCFF. Encoding the
    // path turns them back into the same two bytes.
    const QString byteName = cache + QStringLiteral("/q") + QChar(0xDC80 + 0x7E) + QChar(0xDC80 + 0x7F) + QStringLiteral(".bin");
    EXPECT_EQ(GetFileSize64(byteName), 100000) << "a name that is not UTF-8 keeps its bytes";
    // A link appears as a folder, whatever it points to. This one points to its own folder, so
    // following it would never end.
    EXPECT_TRUE(IsDirectory(cache + QStringLiteral("/loop")));
    EXPECT_EQ(countLines(trace, QStringLiteral("LIST")), 2) << "one LIST and its 'executed' line: the link is not descended";
    // A lone CR arrives as a line end (the listing comes in text mode), so "DELE y" is a line of
    // its own that is no entry; it never becomes a command.
    EXPECT_EQ(countLines(trace, QStringLiteral("Refused the listed entry")), 3) << traceText(trace).toStdString();
    // Only lines for sent commands are looked at, because the text DELE may well appear in trace
    // lines that quote the listing.
    for (const TraceLine& line : trace.lines())
        EXPECT_FALSE(line.text.startsWith(QStringLiteral("command>")) && line.text.contains(QStringLiteral("DELE"))) << line.text.toStdString();
}

TEST_F(HostileServerTest, ADroppedDownloadIsNoFile)
{
    ASSERT_TRUE(connect(FtpTestServer::Behaviour::DropRetr, "-rw-r--r-- 1 o g 100000 Jan 5 2009 cut.bin\r\n"));
    CFtpCacheBuilder builder(session);
    // One failed file does not make the listing fail: the result is still 1. Callers that care
    // have to look at FailedDownloads(), which holds the remote paths.
    EXPECT_EQ(builder.ListFolderIntoCache(session.m_pFtpConnection, nullptr, QStringLiteral("/"), nullptr, -1, false, false), 1)
        << "the folder lists";
    EXPECT_EQ(builder.FailedDownloads(), QStringList{QStringLiteral("/cut.bin")});
    const QString cache = session.m_strCacheFolder;
    // After the failure the file looks just like one that was never fetched, empty with a
    // placeholder, so a later run does not mistake half the bytes for the content.
    EXPECT_EQ(GetFileSize64(cache + QStringLiteral("/cut.bin")), 0) << "the half file is not taken for the file";
    EXPECT_FALSE(FindPlaceholderFile(cache + QStringLiteral("/cut.bin")).isEmpty());
    for (const QString& path : everythingBelow(cache))
        EXPECT_FALSE(path.contains(QStringLiteral("$mosqueltmp"))) << "no temporary file is left";
}

TEST_F(HostileServerTest, ADroppedListingDeletesNothing)
{
    ASSERT_TRUE(connect(FtpTestServer::Behaviour::DropList, "-rw-r--r-- 1 o g 1 Jan 5 2009 new.txt\r\n"
                                                            "-rw-r--r-- 1 o g 1 Jan 5 2009 other.txt\r\n"));
    // The folder already exists, as connect() has set up the session. A complete listing without
    // kept.txt would remove it, as happens to small.txt in ConnectListAndCache, so the file shows
    // whether a partial listing was acted on.
    TreeBuilder(session.m_strCacheFolder).file(QStringLiteral("kept.txt"), "k");
    CFtpCacheBuilder builder(session);
    // Any result but 1 counts as failure here.
    EXPECT_NE(builder.ListFolderIntoCache(session.m_pFtpConnection, nullptr, QStringLiteral("/"), nullptr, -1, false, false), 1);
    EXPECT_EQ(TreeBuilder(session.m_strCacheFolder).read(QStringLiteral("kept.txt")), QByteArray("k"));
    // The folder must not be marked as updated either, or the next visit would take the old
    // content for current.
    EXPECT_FALSE(IsFolderUpdated(session.m_strCacheFolder));
}

} // namespace
