// The HTTPS calls against the loopback server when it misbehaves: a body far larger than
// expected (with no length, a false length, in chunks), shorter, other than expected, a server
// that stops sending or never answers at all. Every call ends, within its bounds of bytes and
// time, as a failure that says what went wrong, and Cancel ends it within a second.
#include "net/HttpsClient.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "testsupport/HttpsTestServer.h"
#include "testsupport/MemoryLimit.h"
#include "testsupport/TempDir.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using testsupport::Certificates;
using testsupport::HttpsServer;
using testsupport::Misbehaviour;

// The length given to the floods. It is far above each size limit used here and about five times
// kResidentLimit, so a client that held the body in memory would show it.
constexpr qint64 kGiB = qint64(1) << 30;
// 200 MiB, the most by which the peak of resident memory may grow during one call. It leaves room
// for ordinary buffers but not for a 1 GiB body.
constexpr long long kResidentLimit = 200ll << 20;

// The server and its folder are shared by the suite, while each test has its own m_dir for output.
// All tests are served the same path, so a test chooses what the client meets by rewriting that
// file or by setting a misbehaviour on it, and SetUp puts both back.
class HttpsDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The folder comes first because the server is built on its path. TearDownTestSuite
        // deletes them the other way round, so the folder outlives the server.
        s_www = new testsupport::TempDir;
        s_server = new HttpsServer(s_www->path(), Certificates().localCert, Certificates().localKey);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_www;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_server->running());
        // The sentence has 52 characters, so 100 copies make 5200 and left() cuts them to 5023,
        // the size that the messages and limits below rely on.
        m_content = QByteArray("five thousand and twenty-three bytes of an archive. ").repeated(100).left(5023);
        Serve(m_content);
    }
    // Serves content as "file" (and as nothing else: every misbehaviour of the last test is gone).
    void Serve(const QByteArray& content)
    {
        const QString path = s_www->file(QStringLiteral("file"));
        testsupport::MakeServedFileBehave(path);
        std::FILE* file = std::fopen(plat::encodePath(path).constData(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(content.constData(), 1, size_t(content.size()), file);
        std::fclose(file);
    }
    net::HttpsOptions Options() const
    {
        net::HttpsOptions options;
        options.caFile = Certificates().caFile;
        // Shorter than the default of 600 seconds, so that a transfer no other limit ends still
        // fails within a minute.
        options.transferTimeoutSeconds = 60;
        return options;
    }
    QString Url() const { return s_server->baseUrl() + QStringLiteral("file"); }
    net::ExpectedBody Expected() const
    {
        // Size and hash are taken from m_content and not from the served file, so a test that
        // serves other bytes still expects the original ones.
        return {m_content.size(), QCryptographicHash::hash(m_content, QCryptographicHash::Sha256)};
    }
    // A missing file gives -1, which passes any upper bound: a download refused early need not
    // have created its target.
    qint64 SizeOf(const QString& path) const { return QFileInfo(path).exists() ? QFileInfo(path).size() : -1; }

    static inline testsupport::TempDir* s_www = nullptr;
    static inline HttpsServer* s_server = nullptr;
    testsupport::TempDir m_dir;
    QByteArray m_content;
};

TEST_F(HttpsDownload, TheExpectedBodyIsWrittenWhole)
{
    const QString target = m_dir.file(QStringLiteral("out"));
    QString error;
    ASSERT_TRUE(net::HttpsDownloadToFile(Url(), Options(), target, Expected(), &error)) << qPrintable(error);
    QByteArray written;
    ASSERT_TRUE(plat::readWholeFile(target, written));
    EXPECT_EQ(written, m_content);
}

TEST_F(HttpsDownload, ABodyFloodStopsAtTheSizeExpectedOrTheCap)
{
    struct Case {
        const char* name;
        Misbehaviour misbehaviour;
        bool expectSize;  // else: no size expected, the options' cap of 1 MiB bounds it
        // The largest size the target may have afterwards. It is 0 where the announced length
        // alone must end the call before a byte is written, else the limit itself: 5023, or 1 <<
        // 20 = 1048576.
        qint64 mostWritten;
    } const cases[] = {
        {"1 GiB without a length, size expected", Misbehaviour::FloodClose, true, 5023},
        {"1 GiB announced, size expected", Misbehaviour::FloodLength, true, 0},
        {"1 GiB in chunks, size expected", Misbehaviour::FloodChunked, true, 5023},
        {"1 GiB without a length, no size expected", Misbehaviour::FloodClose, false, 1 << 20},
        {"1 GiB announced, no size expected", Misbehaviour::FloodLength, false, 0},
        {"1 GiB in chunks, no size expected", Misbehaviour::FloodChunked, false, 1 << 20},
    };
    for (const Case& c : cases) {
        testsupport::MakeServedFileMisbehave(s_www->file(QStringLiteral("file")), c.misbehaviour, kGiB);
        net::HttpsOptions options = Options();
        options.maxDownloadBytes = 1 << 20;
        const QString target = m_dir.file(QStringLiteral("out"));
        // A peak only rises until it is reset. Without this, a high mark from an earlier case
        // would be in "before" already and hide what this call adds.
        ASSERT_TRUE(testsupport::resetPeakResident());
        const long long before = testsupport::peakResidentBytes();
        QElapsedTimer clock;
        clock.start();
        QString error;
        // A default ExpectedBody has size -1, which leaves maxDownloadBytes as the only bound on
        // the body.
        EXPECT_FALSE(net::HttpsDownloadToFile(Url(), options, target, c.expectSize ? Expected() : net::ExpectedBody{}, &error))
            << c.name;
        // Half of the 60 second transfer limit, so a call that passes was not ended by that limit.
        EXPECT_LT(clock.elapsed(), 30000) << c.name;
        EXPECT_LT(testsupport::peakResidentBytes() - before, kResidentLimit) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String("larger than"))) << c.name << ": " << qPrintable(error);
        // The target is the same in each case and may still hold 5023 bytes from the one before,
        // so a limit of 0 also requires that the old content is gone.
        EXPECT_LE(SizeOf(target), c.mostWritten) << c.name << ": nothing past the limit is written";
    }
}

TEST_F(HttpsDownload, AFetchIntoMemoryKeepsNothingPastItsLimit)
{
    for (const Misbehaviour misbehaviour : {Misbehaviour::FloodClose, Misbehaviour::FloodLength, Misbehaviour::FloodChunked}) {
        testsupport::MakeServedFileMisbehave(s_www->file(QStringLiteral("file")), misbehaviour, kGiB);
        ASSERT_TRUE(testsupport::resetPeakResident());
        const long long before = testsupport::peakResidentBytes();
        QByteArray out;
        QString error;
        // 64 * 1024 is the 65536 that the message must name.
        EXPECT_FALSE(net::HttpsFetchBytes(Url(), Options(), 64 * 1024, out, &error)) << int(misbehaviour);
        EXPECT_LT(testsupport::peakResidentBytes() - before, kResidentLimit) << int(misbehaviour);
        EXPECT_TRUE(error.contains(QLatin1String("larger than 65536 bytes"))) << qPrintable(error);
        // Even the bytes that came before the limit was passed are not handed over when the call
        // fails.
        EXPECT_TRUE(out.isEmpty());
    }
}

TEST_F(HttpsDownload, ABodyOtherThanExpectedFails)
{
    const net::ExpectedBody right = Expected();
    // The server announces 5023 bytes in the size cases. Expecting 5024 fails because the
    // announced length is too short, expecting 5022 because the body is too large, and the two
    // give different messages.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        net::ExpectedBody expected;
        const char* message;
    } const cases[] = {
        {"one byte more expected", [] {}, {right.size + 1, right.sha256}, "announces 5023 bytes, 5024 were expected"},
        {"one byte less expected", [] {}, {right.size - 1, right.sha256}, "larger than the 5022 bytes expected"},
        {"another SHA-256", [] {}, {right.size, QByteArray(32, '\x5a')}, "SHA-256 differs"},
        {"the same size, one byte changed",
         [this] {
             // A copy is changed, so "right" still describes m_content. The size stays 5023, which
             // leaves the hash as the only thing that can tell the bodies apart.
             QByteArray changed = m_content;
             changed[4000] = 'X';
             Serve(changed);
         },
         right, "SHA-256 differs"},
        {"half of it sent", [] { testsupport::MakeServedFileMisbehave(s_www->file(QStringLiteral("file")), Misbehaviour::Truncate); },
         right, "before the whole file came"},
    };
    for (const Case& c : cases) {
        // Undoes what the case before arranged. Otherwise the changed byte would still be served
        // in the truncation case.
        SetUp();
        c.arrange();
        QString error;
        EXPECT_FALSE(net::HttpsDownloadToFile(Url(), Options(), m_dir.file(QStringLiteral("out")), c.expected, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.name << ": " << qPrintable(error);
    }
}

TEST_F(HttpsDownload, CancelEndsEveryCallWithinASecondEvenWhenTheServerIsSilent)
{
    // Two kinds of silence are needed: this server never answers at all, while the shared one, set
    // to Stall, answers and then stops within the body.
    HttpsServer silent(s_www->path(), Certificates().localCert, Certificates().localKey, HttpsServer::Behaviour::Silent);
    ASSERT_TRUE(silent.running());
    testsupport::MakeServedFileMisbehave(s_www->file(QStringLiteral("file")), Misbehaviour::Stall);
    struct Case {
        const char* name;
        QString url;
        std::function<bool(const net::HttpsOptions&, QString*)> call;
    };
    // The lambdas hold this string by reference, so it must live until the loop below has called
    // them.
    const QString silentUrl = silent.baseUrl() + QStringLiteral("file");
    const Case cases[] = {
        {"size and time, silent server", silentUrl,
         [&](const net::HttpsOptions& o, QString* e) {
             net::RemoteFileInfo info;
             return net::HttpsQueryInfo(silentUrl, o, info, e);
         }},
        {"into memory, silent server", silentUrl,
         [&](const net::HttpsOptions& o, QString* e) {
             QByteArray out;
             return net::HttpsFetchBytes(silentUrl, o, 1024, out, e);
         }},
        {"to a file, silent server", silentUrl,
         [&](const net::HttpsOptions& o, QString* e) {
             return net::HttpsDownloadToFile(silentUrl, o, m_dir.file(QStringLiteral("out")), Expected(), e);
         }},
        {"to a file, body stalled", Url(),
         [&](const net::HttpsOptions& o, QString* e) {
             return net::HttpsDownloadToFile(Url(), o, m_dir.file(QStringLiteral("out")), Expected(), e);
         }},
    };
    for (const Case& c : cases) {
        // Cancel is pressed 300 ms into the call; the call looks at it when it will.
        constexpr qint64 kPressedAt = 300;
        QElapsedTimer clock;
        clock.start();
        net::HttpsOptions options = Options();
        // One clock, started before the call, serves both the press and the measurement: pressed
        // at 300 ms, the call must be back before 1300 ms. The connect and stall limits keep their
        // defaults of 30 and 60 seconds, so they cannot be what ended it.
        options.cancelled = [&] { return clock.elapsed() >= kPressedAt; };
        QString error;
        EXPECT_FALSE(c.call(options, &error)) << c.name;
        EXPECT_LT(clock.elapsed() - kPressedAt, 1000) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String("cancelled"))) << c.name << ": " << qPrintable(error);
    }
}

TEST_F(HttpsDownload, AServerThatSaysNothingIsLeftAtTheTimeLimits)
{
    HttpsServer silent(s_www->path(), Certificates().localCert, Certificates().localKey, HttpsServer::Behaviour::Silent);
    ASSERT_TRUE(silent.running());
    testsupport::MakeServedFileMisbehave(s_www->file(QStringLiteral("file")), Misbehaviour::Stall);
    struct Case {
        const char* name;
        QString url;
    } const cases[] = {
        {"no answer to the connection (connect limit)", silent.baseUrl() + QStringLiteral("file")},
        {"the body never comes (stall limit)", Url()},
    };
    for (const Case& c : cases) {
        net::HttpsOptions options = Options();
        // Both limits are lowered for both cases, but a different one ends each: the silent server
        // never completes the connection with its handshake, while the stalled body comes after a
        // connection that succeeded.
        options.connectTimeoutSeconds = 1;
        options.stallTimeoutSeconds = 1;
        QElapsedTimer clock;
        clock.start();
        QString error;
        EXPECT_FALSE(net::HttpsDownloadToFile(c.url, options, m_dir.file(QStringLiteral("out")), Expected(), &error)) << c.name;
        // Well below the 60 second transfer limit, so passing shows that one of the short limits
        // took effect.
        EXPECT_LT(clock.elapsed(), 10000) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String("failed"))) << c.name << ": " << qPrintable(error);
    }
}

} // namespace
