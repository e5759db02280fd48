// libcurl's set-up: made once whichever thread asks first, and the protocols the FTP compare and
// the updater need are there in the library the suite links.
#include "net/CurlGlobal.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CurlGlobal, ManyThreadsAskingAtOnceAllFindTheLibraryReady)
{
    std::vector<std::thread> threads;
    std::vector<char> ready(8, 0);
    for (size_t i = 0; i < ready.size(); ++i)
        threads.emplace_back([&ready, i] { ready[i] = net::EnsureCurlReady(); });
    for (std::thread& thread : threads)
        thread.join();
    for (char r : ready)
        EXPECT_TRUE(r);
    QString error;
    EXPECT_TRUE(net::EnsureCurlReady(&error));
    EXPECT_TRUE(error.isEmpty());
}

TEST(CurlGlobal, TheLinkedLibrarySpeaksFtpAndHttps)
{
    EXPECT_TRUE(net::CurlVersionText().startsWith(QStringLiteral("libcurl/"))) << qPrintable(net::CurlVersionText());
    for (const char* protocol : {"ftp", "https"})
        EXPECT_TRUE(net::CurlSupportsProtocol(protocol)) << protocol;
    EXPECT_FALSE(net::CurlSupportsProtocol("no-such-protocol"));
}

} // namespace
