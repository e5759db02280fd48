/*
 * Checks that login secrets stay out of the FTP trace and that a failed transfer leaves a code and
 * a text behind. One test gives single lines to the static masking function. Another registers
 * secrets on an object, hooks its trace and hands it a raw chunk, so no server is needed. The last
 * runs a handle on an address libcurl refuses.
 */
#include "net/CurlEasy.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <QtCore/QStringList>

namespace {

struct MaskCase {
    const char* line;
    const char* shown;
    const char* why;
};

TEST(CurlEasyTest, CredentialLinesAreMasked)
{
    const MaskCase cases[] = {
        {"PASS hunter22", "PASS ****", "the FTP password command"},
        {"pass hunter22", "pass ****", "commands are not case-sensitive"},
        {"ACCT secret", "ACCT ****", "the account command carries a secret too"},
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: ****", "HTTP basic credentials"},
        {"Proxy-Authorization: Basic eA==", "Proxy-Authorization: ****", "proxy credentials"},
        {"USER anonymous", "USER anonymous", "the login is shown"},
        {"PASSIVE", "PASSIVE", "a word that only begins like PASS is no credential line"},
        {"LIST", "LIST", "ordinary command"},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(net::CurlEasy::maskCredentialLine(c.line), QByteArray(c.shown)) << c.why;
}

TEST(CurlEasyTest, SecretsAreMaskedAnywhereInTheTrace)
{
    net::CurlEasy easy;
    easy.addSecret(QStringLiteral("s3cr\u00e9t"));
    easy.addSecret(QStringLiteral("ab")); // too short to mask in free text
    QStringList seen;
    easy.setTraceHook([&](net::TraceDirection, const QString& line) { seen << line; });
    // Four lines ended by CRLF, one of them empty. The hook must get three, without their line
    // ends, so the empty one is dropped.
    const QByteArray chunk = QStringLiteral("530 Login with s3cr\u00e9t refused\r\nPASS s3cr\u00e9t\r\n\r\n220 ab ok\r\n").toUtf8();
    easy.traceChunk(net::TraceDirection::Received, chunk.constData(), size_t(chunk.size()));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("530 Login with **** refused"), QStringLiteral("PASS ****"),
                                 QStringLiteral("220 ab ok")}));
    // Looking for the plain start of the secret also catches a mask that covered only its end.
    for (const QString& line : seen)
        EXPECT_FALSE(line.contains(QStringLiteral("s3cr"))) << line.toStdString();
}

TEST(CurlEasyTest, FailedTransferGivesAnErrorText)
{
    net::CurlEasy easy;
    ASSERT_TRUE(easy.isValid());
    // A scheme the library does not speak fails at once, without any traffic.
    curl_easy_setopt(easy.handle(), CURLOPT_URL, "nosuchscheme://example.invalid/");
    EXPECT_FALSE(easy.perform());
    EXPECT_EQ(easy.lastCode(), int(CURLE_UNSUPPORTED_PROTOCOL));
    EXPECT_FALSE(easy.errorText().isEmpty());
}

} // namespace
