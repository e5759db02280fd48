// The network work of the compare view runs off the window thread: while a server keeps it
// waiting, the window thread goes on handling its events (painting), Cancel in the progress
// window ends the wait within a second, and the view is usable afterwards. What a listing could
// not take in is told to the user.
#include "mosquel/view/tests/LoopbackViewFixture.h"

#include "Common/registry/AppProfile.h"
#include "platform/DialogHook.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

namespace {

using testsupport::TreeBuilder;

class MosquelNetWait : public LoopbackViewFixture {
protected:
    void SetUp() override
    {
        TreeBuilder(m_remote.path()).file(QStringLiteral("remote.txt"), "on the site");
        TreeBuilder(m_local.path()).file(QStringLiteral("local.txt"), "here");
    }
    void TearDown() override
    {
        WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 30);
        LoopbackViewFixture::TearDown();
    }
};

TEST_F(MosquelNetWait, CancelOfAWaitOnASilentServerAnswersWithinASecond)
{
    Start(false);
    struct Case {
        const char* what;
        FtpTestServer::Behaviour behaviour;
    } cases[] = {
        {"a server that accepts and never answers", FtpTestServer::Behaviour::Silent},
        {"a server that never answers LIST", FtpTestServer::Behaviour::SilentList},
    };
    WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("ConnectionTimeout"), 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto silent = FtpTestServer::startScripted(c.behaviour, QByteArray());
        ASSERT_TRUE(silent);
        CFtpSite site = ftptest::siteFor(silent->port());
        site.m_nRetries = 3;
        // Cancel is pressed half a second after the progress window came up; every other box
        // would be a fault here.
        QElapsedTimer shown;
        QStringList otherBoxes;
        const plat::DialogAnswerHook previous = plat::setDialogAnswerHook([&](const plat::DialogRequest& request) -> std::optional<int> {
            if (request.kind != QStringLiteral("CProgressWnd")) {
                otherBoxes << request.text;
                return IDOK;
            }
            if (!shown.isValid())
                shown.start();
            if (shown.elapsed() >= 500)
                return IDCANCEL;
            return std::nullopt;
        });
        int ticks = 0;
        QTimer painter;
        QObject::connect(&painter, &QTimer::timeout, [&] { ++ticks; });
        painter.start(20);
        QString message;
        const bool connected = m_view->ConnectToSite(site, &message);
        painter.stop();
        plat::setDialogAnswerHook(previous);

        EXPECT_FALSE(connected);
        EXPECT_TRUE(m_view->LastNetworkWorkCancelled());
        EXPECT_GE(m_view->LastCancelToEndMs(), 0);
        EXPECT_LT(m_view->LastCancelToEndMs(), 1000) << "Cancel ends the wait within a second";
        // Half a second of waiting at 20 ms a tick: the window thread kept handling its events.
        EXPECT_GE(ticks, 10);
        EXPECT_TRUE(otherBoxes.isEmpty()) << otherBoxes.join(u'\n').toStdString();
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    }
    // The view takes the next command: a connection to a server that answers works.
    Connect();
    EXPECT_TRUE(m_view->IsConnected());
    EXPECT_TRUE(m_view->DumpRows().join(u'\n').contains(QStringLiteral("remote.txt"))) << m_view->DumpRows().join(u'\n').toStdString();
}

TEST_F(MosquelNetWait, WhatAListingCouldNotTakeInIsToldInABox)
{
    Start(false);
    struct Case {
        const char* what;
        FtpTestServer::Behaviour behaviour;
        QByteArray listing;
        const char* told;
    } cases[] = {
        {"an endless listing", FtpTestServer::Behaviour::EndlessList, QByteArray(),
         "The remote folder could not be listed:\nThe listing of \"/\" was stopped: the listing holds more than 200000 entries."},
        {"a name too long for the cache", FtpTestServer::Behaviour::Normal,
         "-rw-r--r-- 1 o g 100000 Jan 5 2009 " + QByteArray(240, 'L') + "\r\n-rw-r--r-- 1 o g 100000 Jan 5 2009 ok.txt\r\n",
         "cannot be kept in the cache"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto hostile = FtpTestServer::startScripted(c.behaviour, c.listing);
        ASSERT_TRUE(hostile);
        QString message;
        const QStringList boxes = BoxesOf([&] { m_view->ConnectToSite(ftptest::siteFor(hostile->port()), &message); });
        ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
        EXPECT_TRUE(boxes.first().contains(QLatin1String(c.told))) << boxes.first().toStdString();
        if (c.behaviour == FtpTestServer::Behaviour::Normal) {
            // Shortened in its middle to fit a line of the box; the trace has it whole.
            EXPECT_TRUE(boxes.first().contains(QString(30, u'L') + QStringLiteral("...") + QString(30, u'L')))
                << "the box names the entry: " << boxes.first().toStdString();
            EXPECT_FALSE(boxes.first().contains(QString(100, u'L'))) << "no line wider than the box";
            EXPECT_TRUE(ftptest::traceText(m_view->Trace()).contains(QString(240, u'L')));
        }
        m_view->DisconnectFtp();
    }
}

} // namespace
