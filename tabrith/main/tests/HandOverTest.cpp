// The hand-over socket: only peers of this user id are heard, a message is taken whole, and only
// the paths and the line switch of it are passed on.
#include "TabrithTestSupport.h"

#include "tabrith/main/HandOver.h"

#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"

#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tabrithtest {
namespace {

class HandOverTest : public ::testing::Test {
protected:
    HandOverTest()
    {
        QObject::connect(&server, &CHandOverServer::CommandLineReceived, &server,
                         [this](const QStringList& args) { received << args; });
    }
    testsupport::TempDir dir;
    CHandOverServer server;
    QList<QStringList> received;
};

TEST_F(HandOverTest, TheUserIdOfThePeerIsChecked)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_TRUE(PeerHasUserId(fds[0], ::geteuid()));
    EXPECT_FALSE(PeerHasUserId(fds[0], ::geteuid() + 1));
    ::close(fds[0]);
    ::close(fds[1]);
    // Not a socket: no peer at all.
    QFile file(dir.file("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_FALSE(PeerHasUserId(file.handle(), ::geteuid()));
}

TEST_F(HandOverTest, OnlyPathsAndTheLineArePassedOn)
{
    const QString path = dir.file("socket");
    ASSERT_TRUE(server.Listen(path));
    const QStringList sent = {"-REPLACE:\"a\"", "-REPLACEBY:\"b\"", "-LINE:3", "--", "/x/left", "/x/-right"};
    EXPECT_EQ(RunPeer(path, EncodeHandOver(sent)), PeerOutcome::Taken);
    ASSERT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QStringList>({{"-LINE:3", "--", "/x/left", "/x/-right"}}));
}

TEST_F(HandOverTest, BrokenMessagesAreDropped)
{
    const QString path = dir.file("socket");
    ASSERT_TRUE(server.Listen(path));
    QByteArray tooLong(4, '\0');
    qToBigEndian(quint32(64 * 1024 * 1024), tooLong.data());
    QByteArray garbage(4, '\0');
    qToBigEndian(quint32(3), garbage.data());
    garbage += "xyz";
    // No argument of a program can hold a NUL: such a path would name another file once handed
    // to the system, which reads it only up to the NUL.
    const QByteArray nulInPath = EncodeHandOver({"--", QStringLiteral("/x/a") + QChar(0) + QStringLiteral("/y"), "/x/b"});
    for (const QByteArray& message : {tooLong, garbage, nulInPath})
        EXPECT_EQ(RunPeer(path, message), PeerOutcome::Refused);
    EXPECT_EQ(RunPeer(path, EncodeHandOver({"--", "/x/a"})), PeerOutcome::Taken) << "the server still listens";
    ASSERT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QStringList>({{"--", "/x/a"}}));
}

TEST_F(HandOverTest, ALeftOverSocketFileIsReplaced)
{
    const QString path = dir.file("socket");
    {
        CHandOverServer first;
        ASSERT_TRUE(first.Listen(path));
    }
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    ASSERT_TRUE(server.Listen(path));
    EXPECT_EQ(RunPeer(path, EncodeHandOver({"--", "/x/a"})), PeerOutcome::Taken);
}

TEST_F(HandOverTest, APeerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a peer as another user; the uid check itself is tested above";
    // A socket that the other user can reach: a folder open to all and the socket file opened
    // up, so that only the peer check stands in the way.
    testsupport::TempDir open(QStringLiteral("/tmp"));
    ASSERT_EQ(::chmod(plat::encodePath(open.path()).constData(), 0755), 0);
    const QString path = open.file("socket");
    ASSERT_TRUE(server.Listen(path));
    ASSERT_EQ(::chmod(plat::encodePath(path).constData(), 0777), 0);
    const int nobody = 65534;
    EXPECT_EQ(RunPeer(path, EncodeHandOver({"--", "/x/a"}), nobody), PeerOutcome::Refused);
    EXPECT_EQ(RunPeer(path, EncodeHandOver({"--", "/x/b"})), PeerOutcome::Taken);
    ASSERT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QStringList>({{"--", "/x/b"}})) << "nothing of the refused peer";
}

} // namespace
} // namespace tabrithtest
