// Local sockets: the listening socket is its user's alone and takes its path over in one step,
// closing removes only its own socket file, and whole messages pass within their time limit.
#include "platform/LocalSocket.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <vector>

namespace {

// Plays both ends of a local socket in one process, on paths in a temporary folder made afresh for
// each test, and checks the outcome on the disk as well as over the connection. The helpers put
// something at the path before a listener takes it, or look at what is there afterwards. A connect
// can finish before accept is called, because the connection waits in the listener's queue, so
// most tests need one thread. A second thread comes in where one end must wait for the other: a
// full queue and a message larger than the buffer. Failures are told apart by errno, which has to
// be read before another call changes it.
QByteArray native(const QString& path)
{
    return plat::encodePath(path);
}

// Uses lstat, so a link shows as a link and not as what it leads to. A result of 0 means that
// nothing could be found there; an entry that exists has its type in the mode and is never 0.
mode_t socketModeOf(const QString& path)
{
    struct stat st{};
    return ::lstat(native(path).constData(), &st) == 0 ? st.st_mode : 0;
}

QStringList entries(const QString& folder)
{
    // QDir leaves out sockets without the System flag and dot names without Hidden; a leftover
    // temporary name would go unseen.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A socket file whose program has ended without removing it: bound, never listened on, closed.
void leaveDeadSocket(const QString& path)
{
    plat::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    // Zeroed first, as the copy below brings no end mark: the zero after the last byte ends the
    // path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = native(path);
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The listener takes a connection that was made to it.
bool reaches(plat::LocalListener& listener)
{
    const plat::UniqueFd client = plat::connectLocal(listener.path(), 1000);
    if (client.get() < 0)
        return false;
    // Takes whichever connection is waiting, so the answer is about this client only while no
    // other is queued.
    const plat::UniqueFd server = listener.accept();
    return server.get() >= 0;
}

class LocalSocketTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Must stay below dir: members are set up in the order they are declared, and this one uses
    // dir.
    QString path = dir.file("socket");
};

TEST_F(LocalSocketTest, TheSocketIsForItsUserAloneWhateverTheUmask)
{
    // With a umask of 0 nothing is masked out, so the 0700 below has to come from the listener.
    // The umask belongs to the whole process and is put back before an ASSERT can leave the test.
    const mode_t previous = ::umask(0);
    plat::LocalListener listener;
    const bool listening = listener.listen(path);
    ::umask(previous);
    ASSERT_TRUE(listening) << std::strerror(errno);
    EXPECT_TRUE(S_ISSOCK(socketModeOf(path)));
    EXPECT_EQ(socketModeOf(path) & 07777, 0700u);
    EXPECT_EQ(entries(dir.path()), QStringList{"socket"}) << "no name it was bound under is left";
    EXPECT_EQ(listener.path(), path);
    EXPECT_TRUE(reaches(listener));
}

TEST_F(LocalSocketTest, WhatWasLeftAtThePathIsReplaced)
{
    const QString elsewhere = dir.file("elsewhere.txt");
    writeBytes(elsewhere, "keep me");
    // Lives outside the loop, so in the last case its socket is still listening while the new
    // listener takes the path.
    plat::LocalListener earlier;
    const struct {
        const char* what;
        std::function<void()> leave;
    } cases[] = {
        {"a socket nobody listens on", [&] { leaveDeadSocket(path); }},
        {"a file", [&] { writeBytes(path, "old"); }},
        {"a link to a file", [&] { ASSERT_EQ(::symlink(native(elsewhere).constData(), native(path).constData()), 0); }},
        {"the socket of a program still listening", [&] { ASSERT_TRUE(earlier.listen(path)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round needs a free path; the listener of the round before removed its socket when
        // it went out of scope.
        ASSERT_EQ(socketModeOf(path), 0u);
        c.leave();
        plat::LocalListener listener;
        ASSERT_TRUE(listener.listen(path)) << std::strerror(errno);
        EXPECT_TRUE(S_ISSOCK(socketModeOf(path)));
        EXPECT_TRUE(reaches(listener));
        EXPECT_EQ(entries(dir.path()), QStringList({"elsewhere.txt", "socket"}));
        QFile kept(elsewhere);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "keep me") << "a link is replaced, never followed";
    }
}

TEST_F(LocalSocketTest, AFolderAtThePathIsLeftAlone)
{
    // The folder is not empty, and the check on "inside" below shows that its content was left as
    // well.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    plat::LocalListener listener;
    EXPECT_FALSE(listener.listen(path));
    EXPECT_FALSE(listener.isListening());
    EXPECT_TRUE(S_ISDIR(socketModeOf(path + QStringLiteral("/inside"))));
    EXPECT_EQ(entries(dir.path()), QStringList{"socket"}) << "no name it was bound under is left";
}

TEST_F(LocalSocketTest, APathLongerThanTheAddressHoldsIsRefused)
{
    // What is left for the name in a path of 100 bytes, less the slash. With a folder path of 30
    // bytes room is 69: 69 letters make exactly 100 bytes and are taken, 70 make 101 and are
    // refused.
    const qsizetype room = 100 - native(dir.path()).size() - 1;
    if (room < 2)
        GTEST_SKIP() << "the temporary folder's path leaves no room";
    const QString fits = dir.file(QString(room, u'f'));
    const QString tooLong = dir.file(QString(room + 1, u'l'));
    plat::LocalListener listener;
    EXPECT_TRUE(listener.listen(fits)) << std::strerror(errno);
    EXPECT_TRUE(reaches(listener));
    plat::LocalListener other;
    EXPECT_FALSE(other.listen(tooLong));
    EXPECT_EQ(errno, ENAMETOOLONG);
    // Twenty more letters make 121 bytes, which is more than the 108 that sun_path holds on Linux.
    EXPECT_EQ(plat::connectLocal(tooLong + QString(20, u'x'), 100).get(), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(LocalSocketTest, ConnectingWhereNobodyListensFailsAtOnce)
{
    const struct {
        const char* what;
        std::function<void()> leave;
        int error;
    } cases[] = {
        {"nothing there", [] {}, ENOENT},
        {"a socket nobody listens on", [&] { leaveDeadSocket(path); }, ECONNREFUSED},
        {"a file", [&] { writeBytes(path, "x"); }, ECONNREFUSED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(native(path).constData());
        c.leave();
        // The minute must not be used up: the expected errors are those of the connect itself, not
        // ETIMEDOUT.
        EXPECT_EQ(plat::connectLocal(path, 60000).get(), -1);
        EXPECT_EQ(errno, c.error);
    }
}

TEST_F(LocalSocketTest, CloseRemovesOnlyItsOwnSocket)
{
    plat::LocalListener first;
    ASSERT_TRUE(first.listen(path));
    first.close();
    EXPECT_EQ(socketModeOf(path), 0u);
    EXPECT_FALSE(first.isListening());
    // A closed listener hands out no connection, but it can listen again, as the next step does.
    EXPECT_EQ(first.accept().get(), -1);

    // A later program has taken the name: the earlier one's close leaves its socket.
    ASSERT_TRUE(first.listen(path));
    plat::LocalListener later;
    ASSERT_TRUE(later.listen(path));
    // The path now names the socket of "later", while first still believes it listens there;
    // removing by name alone would cut off the running listener.
    first.close();
    EXPECT_TRUE(S_ISSOCK(socketModeOf(path)));
    EXPECT_TRUE(reaches(later));
    {
        plat::LocalListener ending;
        ASSERT_TRUE(ending.listen(dir.file("other")));
    }
    EXPECT_EQ(socketModeOf(dir.file("other")), 0u) << "the destructor closes";
}

TEST_F(LocalSocketTest, AFullQueueIsWaitedForUntilTheTimeLimit)
{
    plat::LocalListener listener;
    // A backlog of 0 keeps the queue as short as it can be, so a few connects fill it.
    ASSERT_TRUE(listener.listen(path, 0));
    EXPECT_EQ(listener.accept().get(), -1) << "nobody waits yet";
    EXPECT_EQ(errno, EAGAIN);
    std::vector<plat::UniqueFd> waiting;
    for (int i = 0; i < 8; ++i) {
        plat::UniqueFd fd = plat::connectLocal(path, 20);
        // While there is room this returns at once; the first connect to find the queue full waits
        // its 20 ms and ends the loop.
        if (fd.get() < 0) {
            EXPECT_EQ(errno, ETIMEDOUT);
            break;
        }
        waiting.push_back(std::move(fd));
    }
    // Had all eight got in, the connect below would have nothing to wait for and would prove
    // nothing.
    ASSERT_LT(waiting.size(), 8u) << "the queue of a backlog of 0 never filled";
    // Taken while one waits: the waiting connect gets through.
    std::thread taker([&] {
        // The pause lets the connect below start waiting first. Should it come later, it finds the
        // queue emptied and succeeds too, so the test does not hang on timing.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (listener.accept().get() >= 0) {}
    });
    const plat::UniqueFd late = plat::connectLocal(path, 60000);
    // Joined before the result is checked: a std::thread destroyed while still joinable ends the
    // program.
    taker.join();
    EXPECT_GE(late.get(), 0) << std::strerror(errno);
}

TEST_F(LocalSocketTest, WholeMessagesPassAndShortOnesFail)
{
    plat::LocalListener listener;
    ASSERT_TRUE(listener.listen(path));
    plat::UniqueFd client = plat::connectLocal(path, 1000);
    ASSERT_GE(client.get(), 0);
    plat::UniqueFd server = listener.accept();
    ASSERT_GE(server.get(), 0);

    // More than the socket's buffer: both ends wait for each other.
    QByteArray big(4 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + i / 4096);
    QByteArray got(big.size(), '\0');
    bool received = false;
    // received is written by this thread and read only after join, so it needs no lock.
    std::thread reader([&] { received = plat::receiveExactly(server.get(), got.data(), got.size(), 60000); });
    EXPECT_TRUE(plat::sendAll(client.get(), big, 60000));
    reader.join();
    EXPECT_TRUE(received);
    // Compared inside EXPECT_TRUE, as EXPECT_EQ would print both 4 MiB arrays on a failure.
    EXPECT_TRUE(got == big);

    char buffer[5];
    EXPECT_FALSE(plat::receiveExactly(server.get(), buffer, 5, 20)) << "nothing sent";
    EXPECT_EQ(errno, ETIMEDOUT);
    ASSERT_TRUE(plat::sendAll(client.get(), QByteArrayLiteral("abc"), 1000));
    client.reset();
    // The three bytes sent before the close can still be read, then the stream ends. The errno of
    // 0 tells this end from a time limit that ran out, which gives ETIMEDOUT as above.
    EXPECT_FALSE(plat::receiveExactly(server.get(), buffer, 5, 60000)) << "the peer ended after 3 of 5 bytes";
    EXPECT_EQ(errno, 0);
    // A peer that has gone: an error, never a signal that ends the program.
    EXPECT_FALSE(plat::sendAll(server.get(), QByteArrayLiteral("xyz"), 1000));
    EXPECT_EQ(errno, EPIPE);
}

} // namespace
