#include "net/FtpClient.h"

#include <curl/curl.h>

#include <gtest/gtest.h>

namespace {

TEST(FtpClientTest, ARefusedCertificateNamesTheCheckThatFailed)
{
    // libcurl's code of the refusal and OpenSSL's verification result (X509_V_ERR_...).
    struct Case {
        int code;
        long verify;
        const char* text; ///< part of the text; empty: no refusal of a certificate
    } cases[] = {
        {CURLE_PEER_FAILED_VERIFICATION, 18, "it is not trusted"},  // self-signed
        {CURLE_PEER_FAILED_VERIFICATION, 20, "it is not trusted"},  // issuer unknown here
        {CURLE_PEER_FAILED_VERIFICATION, 10, "it has expired"},
        {CURLE_PEER_FAILED_VERIFICATION, 9, "it is not valid yet"},
        // libcurl's own check of the name failed (before or after the chain's result).
        {CURLE_PEER_FAILED_VERIFICATION, 1, "another host name than \"ftp.example\""},
        {CURLE_PEER_FAILED_VERIFICATION, 0, "another host name than \"ftp.example\""},
        {CURLE_PEER_FAILED_VERIFICATION, 62, "another host name than \"ftp.example\""},
        {CURLE_COULDNT_CONNECT, 0, ""},
        {CURLE_OPERATION_TIMEDOUT, 10, ""},
    };
    for (const Case& c : cases) {
        const QString text = net::FtpClient::certificateRefusal(c.code, c.verify, QStringLiteral("ftp.example"));
        if (*c.text == 0) {
            EXPECT_TRUE(text.isEmpty()) << c.code;
            continue;
        }
        EXPECT_TRUE(text.startsWith(QStringLiteral("The certificate of ftp.example was refused: "))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String(c.text))) << text.toStdString();
    }
}

} // namespace
