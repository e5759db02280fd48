// Listing ahead on connections of its own: every folder listed into the cache as one expansion
// lists it, on at most four connections each logged in once; a folder whose LIST fails fails
// alone; a site that refuses the extra log-ins is listed on the main connection; Cancel ends
// a listing the server never answers.
#include "mosquel/ftp/FtpListAhead.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/TraceLines.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"
#include "mosquel/ftp/testserver/LoopbackSite.h"

#include "Common/registry/AppProfile.h"
#include "testsupport/Sandbox.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using testsupport::TempDir;
using testsupport::TreeBuilder;
using namespace ftptest;

/// Counts the trace lines that hold a text, from every thread.
class CountingTrace : public ITraceSink {
public:
    // Sessions on several threads write here, so the line is stored under the lock. The text goes
    // back unchanged and its kind is not recorded.
    QString AddTraceLine(int kind, const QString& text) override
    {
        Q_UNUSED(kind);
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines << text;
        return text;
    }
    // Keeps the lines, so counts only grow and a test has to compare the counts from before and
    // after.
    void ClearTrace() override {}
    int count(const QString& part) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        int n = 0;
        for (const QString& line : m_lines)
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    QString text() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines.join(u'\n');
    }

private:
    // Mutable so that the const readers can lock it while other threads still write.
    mutable std::mutex m_lock;
    QStringList m_lines;
};

// More than the largest number of connections asked for below, 9, so at least one connection has
// to list several folders.
constexpr int kFolders = 10;

// Gives "/f3/" for 3. The tests cut the first slash for a path inside a tree and the last one when
// they append it to the cache folder.
QString folderName(int f)
{
    return QStringLiteral("/f%1/").arg(f);
}

class FtpListAheadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TreeBuilder tree(remote.path());
        for (int f = 0; f < kFolders; ++f)
            tree.file(folderName(f).mid(1) + QStringLiteral("a.txt"), "a").sizedFile(folderName(f).mid(1) + QStringLiteral("b.bin"), 20000, f);
        // The options below make closed unlistable. The link back points to the root itself, so
        // following it as a folder would list the same tree again.
        tree.file(QStringLiteral("closed/x.txt"), "x").symlink(QStringLiteral("back"), QStringLiteral("."));
        WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 5);
        FtpTestServer::Options options;
        options.delayMs = 5;
        options.unlistable << QStringLiteral("closed");
        QString why;
        server = FtpTestServer::startReal(remote.path(), kLogin, kPassword, 0, &why, options);
        ASSERT_TRUE(server) << why.toStdString();
        CFtpSite site = siteFor(server->port());
        site.m_nRetries = 1;
        ASSERT_TRUE(main.ConnectFtp(site, nullptr)) << trace.text().toStdString();
        // The folders' stand-ins, as the listing of the root makes them.
        CFtpCacheBuilder root(main);
        // Uses the main connection, so it has to come after ConnectFtp.
        ASSERT_EQ(root.ListFolderIntoCache(main.m_pFtpConnection, nullptr, QStringLiteral("/"), nullptr, 10240, false, false), 1);
    }
    void TearDown() override { testsupport::removeTree(main.m_strCacheFolder); }

    QStringList allFolders() const
    {
        QStringList folders;
        for (int f = 0; f < kFolders; ++f)
            folders << folderName(f);
        return folders;
    }

    // Members are destroyed from the last one up: the session goes before the trace it points to,
    // and the server before the folder it serves.
    TempDir remote;
    std::unique_ptr<FtpTestServer> server;
    CountingTrace trace;
    CFtpSession main{&trace};
};

int waitFor(CFtpListAhead& ahead, const QString& folder)
{
    // The tests expect 1 for listed, -1 for failed and 0 for cancelled, so -2 shows a result that
    // was not set.
    int result = -2;
    EXPECT_TRUE(ahead.WaitFor(folder, 30000, &result)) << folder.toStdString();
    return result;
}

TEST_F(FtpListAheadTest, ListsEveryFolderOnItsOwnConnectionsEachLoggedInOnce)
{
    // Connections asked for and connections expected: 9 asked still gives 4, the upper limit.
    struct Case {
        int asked;
        int opened;
    } cases[] = {{1, 1}, {3, 3}, {4, 4}, {9, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // Without its marker a folder no longer counts as updated, so IsFolderUpdated below can't
        // pass on what an earlier round listed.
        DeleteFileInFolderTree(main.m_strCacheFolder, kUpdatedMarker);
        // The trace runs on through all rounds, so the logins of one round are the difference
        // between two counts.
        const int loginsBefore = trace.count(QStringLiteral("USER tester"));
        {
            CFtpListAhead ahead(main, &trace, c.asked, 10240, 0, kTextFileExtensions);
            ahead.Queue(allFolders());
            for (const QString& folder : allFolders()) {
                EXPECT_EQ(waitFor(ahead, folder), 1) << trace.text().toStdString();
                EXPECT_TRUE(IsFolderUpdated(main.m_strCacheFolder + folder.chopped(1)));
                EXPECT_EQ(TreeBuilder(main.m_strCacheFolder).read(folder.mid(1) + QStringLiteral("a.txt")), QByteArray("a"));
            }
            ahead.Finish();
            EXPECT_EQ(ahead.ConnectionsOpened(), c.opened);
            EXPECT_FALSE(ahead.UsedMainConnection());
            EXPECT_EQ(ahead.DoneCount(), kFolders);
        }
        // With 3 connections the ten folders must add 3 USER lines, not 10: a connection goes on
        // to its next folder without a new login.
        EXPECT_EQ(trace.count(QStringLiteral("USER tester")) - loginsBefore, c.opened) << "each connection logs in once";
    }
}

TEST_F(FtpListAheadTest, AFolderWhoseListingFailsFailsAloneAndLinksAreNotListed)
{
    CFtpListAhead ahead(main, &trace, 4, 10240, 0, kTextFileExtensions);
    // Queued without its last slash but waited for with one: both spellings must mean the same
    // folder.
    ahead.Queue(QStringList{QStringLiteral("/closed")} + allFolders());
    EXPECT_EQ(waitFor(ahead, QStringLiteral("/closed/")), -1);
    for (const QString& folder : allFolders())
        EXPECT_EQ(waitFor(ahead, folder), 1);
    EXPECT_FALSE(IsFolderUpdated(main.m_strCacheFolder + QStringLiteral("/closed")));
    // The root's listing names the link; a listing of the root ahead tells it.
    ahead.ListNext({QStringLiteral("/")});
    EXPECT_EQ(waitFor(ahead, QStringLiteral("/")), 1);
    EXPECT_TRUE(ahead.IsLink(QStringLiteral("/back"))) << trace.text().toStdString();
    EXPECT_FALSE(ahead.IsLink(QStringLiteral("/f1")));
    // The root's listing has named the link, yet its folder path must stay unknown, or it would be
    // waited for like a real folder.
    EXPECT_FALSE(ahead.Knows(QStringLiteral("/back/")));
}

TEST_F(FtpListAheadTest, ExtraLoginsRefusedFallBackToTheMainConnection)
{
    // The main connection is in; every further log-in of this site is refused.
    main.m_site.m_strPassword = QStringLiteral("not-the-password");
    {
        // Built after the password was changed, so its own logins are refused while the main
        // connection stays logged in.
        CFtpListAhead ahead(main, &trace, 3, 10240, 0, kTextFileExtensions);
        ahead.Queue(allFolders());
        for (const QString& folder : allFolders())
            EXPECT_EQ(waitFor(ahead, folder), 1) << trace.text().toStdString();
        ahead.Finish();
        EXPECT_EQ(ahead.ConnectionsOpened(), 0);
        // All three connections asked for fail, and the ten folders still gave result 1 above.
        EXPECT_EQ(ahead.LoginsFailed(), 3);
        EXPECT_TRUE(ahead.UsedMainConnection());
    }
    EXPECT_TRUE(main.m_pFtpConnection) << "the main connection stays";
    EXPECT_FALSE(main.IsCancelRequested()) << "the main session is left ready for its next request";
}

TEST(FtpListAheadCancel, CancelEndsAListingTheServerNeverAnswers)
{
    // Longer than the waits of 300 ms and 5 s below, so a time-out can't be what ends the listing:
    // Cancel has to.
    WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 30);
    auto silent = FtpTestServer::startScripted(FtpTestServer::Behaviour::SilentList, QByteArray());
    ASSERT_TRUE(silent);
    CountingTrace trace;
    CFtpSession main(&trace);
    ASSERT_TRUE(main.ConnectFtp(siteFor(silent->port()), nullptr));
    CFtpListAhead ahead(main, &trace, 2, 10240, 0, kTextFileExtensions);
    // Three folders for two connections, so Cancel meets requests under way as well as a folder
    // without a connection of its own.
    ahead.Queue({QStringLiteral("/a/"), QStringLiteral("/b/"), QStringLiteral("/c/")});
    int result = -2;
    EXPECT_FALSE(ahead.WaitFor(QStringLiteral("/a/"), 300, &result)) << "the server never answers";
    ahead.Cancel();
    // A wait of 0 ms demands that the result is there once Cancel has returned.
    EXPECT_TRUE(ahead.WaitFor(QStringLiteral("/a/"), 0, &result));
    EXPECT_EQ(result, 0);
    ahead.StopTaking();
    EXPECT_TRUE(ahead.WaitForWorkers(5000)) << "the requests under way end on Cancel";
    testsupport::removeTree(main.m_strCacheFolder);
}

} // namespace
