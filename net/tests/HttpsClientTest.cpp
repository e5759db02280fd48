// Which addresses the HTTPS client fetches at all: only https:// with a server name; anything
// else is refused before a connection is made, with the reason.
#include "net/HttpsClient.h"

#include <gtest/gtest.h>

namespace {

TEST(HttpsClient, OnlySecureAddressesWithAServerAreFetched)
{
    // Scheme and host may be in any case and a port may follow. With three slashes the scheme is
    // right but the host is empty, so the refusal is about the server and not about the scheme.
    struct Case {
        const char* url;
        bool accepted;
        const char* reason;
    } const cases[] = {
        {"https://updates.example.test/zandrel/updateslist.ini", true, ""},
        {"HTTPS://Updates.Example.Test:8443/x", true, ""},
        {"http://updates.example.test/updateslist.ini", false, "must begin with https://"},
        {"ftp://updates.example.test/updateslist.ini", false, "must begin with https://"},
        {"file:///etc/passwd", false, "must begin with https://"},
        {"updates.example.test/updateslist.ini", false, "must begin with https://"},
        {"https:///updateslist.ini", false, "names no server"},
        {"", false, "must begin with https://"},
    };
    for (const Case& c : cases) {
        const QString problem = net::CheckHttpsUrl(QString::fromLatin1(c.url));
        EXPECT_EQ(problem.isEmpty(), c.accepted) << c.url << ": " << qPrintable(problem);
        EXPECT_TRUE(problem.contains(QLatin1String(c.reason))) << c.url << ": " << qPrintable(problem);
    }
}

TEST(HttpsClient, ARefusedAddressFailsEveryCallWithItsReason)
{
    const QString url = QStringLiteral("http://127.0.0.1:1/updateslist.ini");
    QString error;
    QByteArray bytes("left alone");
    net::RemoteFileInfo info;
    EXPECT_FALSE(net::HttpsFetchBytes(url, {}, 1024, bytes, &error));
    EXPECT_TRUE(error.contains(QLatin1String("https://"))) << qPrintable(error);
    // Emptied so that the text of the call before cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(net::HttpsQueryInfo(url, {}, info, &error));
    EXPECT_TRUE(error.contains(QLatin1String("https://"))) << qPrintable(error);
    EXPECT_EQ(info.size, -1);
    error.clear();
    // The error must be about the address although the path could not be opened either, so the
    // address has to be judged before the file.
    EXPECT_FALSE(net::HttpsDownloadToFile(url, {}, QStringLiteral("/nonexistent/never-written"), {}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("https://"))) << qPrintable(error);
}

} // namespace
