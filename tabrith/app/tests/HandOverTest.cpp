// The hand-over socket: only peers of this user id are heard, a message is taken whole, and only
// the paths and the line switch of it are passed on.
#include "TabrithTestSupport.h"

#include "tabrith/app/HandOver.h"

#include "Common/system/PeerCredentials.h"

#include "platform/LocalSocket.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>

#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tabrithtest {
namespace {

// Reads the entry itself, without following a symbolic link. A file that exists has type bits in
// its mode, so 0 can only mean that lstat failed, and the tests use it as "nothing at this path".
mode_t ModeOf(const QString& path)
{
    struct stat st{};
    return ::lstat(plat::encodePath(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// What a peer of this process reads back: '1', or -1 when the connection ended unanswered; 0
// while nothing has come yet.
int AnswerOf(int fd)
{
    char answer = 0;
    // MSG_DONTWAIT keeps a test from blocking the thread that also runs the server's events. An
    // answer is taken off the socket by the read, so a second call does not see it again; an ended
    // connection keeps giving -1. Errors count as 0, like an empty socket.
    const ssize_t n = ::recv(fd, &answer, 1, MSG_DONTWAIT);
    return n == 1 ? answer : n == 0 ? -1 : 0;
}

// Gives each test a server that does not listen yet, so that the test picks the path and the read
// time first. `received` gets one entry per signal, which lets a comparison of the whole list show
// unwanted messages too. The folder is declared before the server and so outlives it.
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
    // Both ends belong to this process, so the peer's id is our own, and that id plus one plays
    // the other user without a second account.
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
    // Six arguments go in and four come out, in their order: the two replace switches are gone,
    // while "--" and the path with a dash in its last part stay.
    EXPECT_EQ(received, QList<QStringList>({{"-LINE:3", "--", "/x/left", "/x/-right"}}));
}

TEST_F(HandOverTest, BrokenMessagesAreDropped)
{
    const QString path = dir.file("socket");
    ASSERT_TRUE(server.Listen(path));
    QByteArray tooLong(4, '\0');
    // A message starts with the length of its body as four big-endian bytes. This one announces
    // 67,108,864 bytes, 04 00 00 00, and has no body.
    qToBigEndian(quint32(64 * 1024 * 1024), tooLong.data());
    QByteArray garbage(4, '\0');
    // The length 3 fits the three bytes that follow, so only the content can be the reason to
    // refuse it.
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
    // Opening a socket file for writing fails, so this open also needs the first server to have
    // removed its own. It leaves an ordinary file at the path, where a bind would fail until the
    // file is taken away.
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
    // Connecting needs write permission on the socket file, which exists only once the server
    // listens, so this has to follow Listen.
    ASSERT_EQ(::chmod(plat::encodePath(path).constData(), 0777), 0);
    const int nobody = 65534;
    EXPECT_EQ(RunPeer(path, EncodeHandOver({"--", "/x/a"}), nobody), PeerOutcome::Refused);
    EXPECT_EQ(RunPeer(path, EncodeHandOver({"--", "/x/b"})), PeerOutcome::Taken);
    ASSERT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QStringList>({{"--", "/x/b"}})) << "nothing of the refused peer";
}

TEST_F(HandOverTest, TheSocketIsTheUsersAloneInThePrivateFolder)
{
    const QString path = HandOverSocketPath();
    ASSERT_FALSE(path.isEmpty());
    const QString folder = QFileInfo(path).path();
    struct stat st{};
    ASSERT_EQ(::lstat(plat::encodePath(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type but keeps the set-id and sticky bits, so none of those may be
    // set either.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // With a umask of 0 a bind alone would leave the socket file open to everyone. The old value
    // is put back before the assertion, because a failed one returns at once and the umask holds
    // for the whole process.
    const mode_t previous = ::umask(0);
    const bool listening = server.Listen(path);
    ::umask(previous);
    ASSERT_TRUE(listening);
    EXPECT_EQ(server.ListenPath(), path);
    EXPECT_TRUE(S_ISSOCK(ModeOf(path)));
    EXPECT_EQ(ModeOf(path) & 07777, 0700u) << "the socket's own rights do not follow the umask";
    server.Close();
    EXPECT_EQ(ModeOf(path), 0u) << "the socket file goes with the server";
    EXPECT_EQ(RunPeer(path, EncodeHandOver({"--", "/x/a"})), PeerOutcome::NoConnection);
}

TEST_F(HandOverTest, AMessageInPiecesIsTakenWhole)
{
    const QString path = dir.file("socket");
    ASSERT_TRUE(server.Listen(path));
    const QByteArray message = EncodeHandOver({"-LINE:7", "--", "/x/a", "/x/b"});
    const plat::UniqueFd peer = plat::connectLocal(path, 5000);
    ASSERT_GE(peer.get(), 0);
    // The header a byte at a time, then the body in two parts, the server's events between.
    for (qsizetype at = 0; at < message.size();) {
        // The half is taken anew from what is left and rounded up, so it is never 0 and the loop
        // ends: ten remaining bytes go as 5, 3, 1 and 1.
        const qsizetype piece = at < 4 ? 1 : (message.size() - at + 1) / 2;
        ASSERT_TRUE(plat::sendAll(peer.get(), message.mid(at, piece), 5000));
        at += piece;
        // The condition never holds, so this simply runs events for 20 ms and lets the server read
        // each piece by itself.
        WaitFor([] { return false; }, 20);
        // After the last piece the answer may already be there, and reading it here would take it
        // from the check below.
        if (at < message.size()) {
            EXPECT_EQ(AnswerOf(peer.get()), 0) << "answered before the whole message came, at " << at;
        }
    }
    ASSERT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(AnswerOf(peer.get()), '1');
    EXPECT_EQ(received, QList<QStringList>({{"-LINE:7", "--", "/x/a", "/x/b"}}));
}

TEST_F(HandOverTest, AStalledPeerIsDroppedAndHoldsUpNobody)
{
    const QString path = dir.file("socket");
    // Kept short because the test sits through it, and set before any peer can connect.
    server.SetReadTimeout(300);
    ASSERT_TRUE(server.Listen(path));
    // Announces ten bytes and sends three.
    QByteArray partial(4, '\0');
    qToBigEndian(quint32(10), partial.data());
    partial += "abc";
    const plat::UniqueFd stalled = plat::connectLocal(path, 5000);
    ASSERT_GE(stalled.get(), 0);
    ASSERT_TRUE(plat::sendAll(stalled.get(), partial, 5000));
    // This peer does not send even a length, so the read time has to cover a connection with no
    // data at all.
    const plat::UniqueFd silent = plat::connectLocal(path, 5000);
    ASSERT_GE(silent.get(), 0);

    EXPECT_EQ(RunPeer(path, EncodeHandOver({"--", "/x/a"})), PeerOutcome::Taken) << "while the others wait";
    ASSERT_TRUE(WaitFor([&] { return AnswerOf(stalled.get()) == -1 && AnswerOf(silent.get()) == -1; }))
        << "both are dropped unanswered after the read time";
    EXPECT_EQ(received, QList<QStringList>({{"--", "/x/a"}}));
}

TEST_F(HandOverTest, ASecondStartHandsOverOnlyToAProgramThatAnswers)
{
    const QString path = dir.file("socket");
    const auto handOver = [&](int timeoutMs) {
        // The call waits for an answer that the server can only give from this thread's events, so
        // it runs on a thread of its own while the loop below keeps the events going. Without the
        // async policy the call could be deferred, and the loop would never see it ready.
        auto sent = std::async(std::launch::async, [&] { return HandOverToRunningProgram(path, {"--", "/x/a", "/x/b"}, timeoutMs); });
        while (sent.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            WaitFor([] { return false; }, 10);
        return sent.get();
    };
    EXPECT_FALSE(handOver(5000)) << "nothing at the path";
    {
        // Bound but never listening; closing the descriptor leaves the socket file behind, and a
        // connection to it is refused.
        plat::UniqueFd dead(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = plat::encodePath(path);
        // The address was zeroed, so the path stays terminated as long as it is shorter than
        // sun_path.
        std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
        ASSERT_EQ(::bind(dead.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    }
    EXPECT_FALSE(handOver(5000)) << "the socket of a program that has ended";
    {
        plat::LocalListener mute;
        ASSERT_TRUE(mute.listen(path));
        // The system completes the connection without an accept, so only the 200 ms limit ends
        // this attempt.
        EXPECT_FALSE(handOver(200)) << "a listener that never answers";
    }
    EXPECT_TRUE(received.isEmpty());
    ASSERT_TRUE(server.Listen(path));
    EXPECT_TRUE(handOver(5000));
    ASSERT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QList<QStringList>({{"--", "/x/a", "/x/b"}}));
}

} // namespace
} // namespace tabrithtest
