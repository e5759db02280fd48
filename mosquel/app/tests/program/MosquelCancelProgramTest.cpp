// The built Mosquel against a loopback FTP server that never answers: Cancel on the progress
// window (pressed through the start script's answer lines, which the window asks on its ticks)
// gives the window back, and the next command is taken at once.
#include "mosquel/ftp/FtpSite.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"

#include "testsupport/ProgramRun.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/Registry.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

namespace {

using testsupport::ProgramRun;

TEST(MosquelCancelProgramTest, CancelOnASilentServerGivesTheWindowBackForTheNextCommand)
{
    const struct {
        FtpTestServer::Behaviour behaviour;
        const char* progressText; ///< what the progress window shows while the work waits
        const char* why;
    } cases[] = {
        {FtpTestServer::Behaviour::Silent, "Connecting... please wait.", "the connection waits for the server's greeting"},
        {FtpTestServer::Behaviour::SilentList, "Scanning /...", "logged in, the listing of the remote root waits"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QString why;
        const std::unique_ptr<FtpTestServer> server = FtpTestServer::startScripted(c.behaviour, QByteArray(), &why);
        if (!server)
            GTEST_SKIP() << "no loopback FTP server: " << qPrintable(why);
        testsupport::TempDir dir;
        testsupport::TreeBuilder local{dir.file(QStringLiteral("local"))};
        local.file("local.txt", "here\n");
        ProgramRun run{QStringLiteral(PROGRAM_EXE)};
        // The one stored site, which the site manager selects; one attempt that would wait for the
        // whole time-out of a minute without the Cancel.
        CFtpSite site;
        site.m_strProfileName = QStringLiteral("Silent");
        site.m_strHost = QStringLiteral("127.0.0.1");
        site.m_nPort = server->port();
        site.m_strLogin = QStringLiteral("tester");
        site.m_strPassword = QStringLiteral("secret");
        site.m_nRetries = 1;
        site.m_bPassive = 1;
        const QString folder = run.dataHome() + QStringLiteral("/Mosquel");
        ASSERT_TRUE(QDir().mkpath(folder));
        CSiteList sites(folder + QStringLiteral("/SitesData.bin"));
        ASSERT_EQ(sites.AddSite(site), CSiteList::Edit::Done) << qPrintable(sites.errorText());
        plat::Registry::setValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Mosquel\\Settings"),
                                 QStringLiteral("ConnectionTimeout"), plat::RegValue::fromDWord(60));

        // The next command after the Cancel is the timer's, whose question is answered Yes.
        run.answer("Cancel", "", "CProgressWnd")
            .answer("Yes", "timer")
            .step("key", "Ctrl+T")
            .step("click", "Connect")
            .step("waitfor", c.progressText)
            .step("action", "Start/Stop timer")
            .step("waitfor", "timer")
            .step("quit");
        const ProgramRun::Outcome outcome = run.run({local.root()}, 90000);
        ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
        EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

        const QList<testsupport::RecordedBox> boxes = run.boxes();
        ASSERT_EQ(boxes.size(), 3) << qPrintable(run.describeBoxes());
        EXPECT_EQ(boxes[0].kind, "CConnectDlg");
        EXPECT_EQ(boxes[1].kind, "CProgressWnd");
        EXPECT_TRUE(boxes[1].text.contains(c.progressText)) << qPrintable(boxes[1].text);
        EXPECT_EQ(boxes[1].answer, "2") << "Cancel pressed";
        EXPECT_EQ(boxes[2].text, "Are you sure you want to kill the timer?");
        EXPECT_EQ(boxes[2].answer, "6");
        ASSERT_GE(boxes[1].atMs, 0);
        EXPECT_LT(boxes[2].atMs - boxes[1].atMs, 2000) << "the window took the next command soon after the Cancel";
        EXPECT_TRUE(run.otherRecordLines().filter("step-failed").isEmpty()) << qPrintable(run.describeBoxes());
        plat::RegValue value;
        ASSERT_EQ(plat::Registry::queryValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Mosquel\\Misc."),
                                             QStringLiteral("DisableAutoRefresh"), value),
                  plat::RegOk);
        EXPECT_EQ(value.number, 1u) << "the command took effect";
    }
}

} // namespace
