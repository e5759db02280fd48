// The built Mosquel as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the files and settings on disk checked afterwards.
#include "mosquel/ftp/FtpSite.h"

#include "testsupport/ProgramRun.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

namespace {

using testsupport::ProgramRun;

class MosquelProgramTest : public ::testing::Test {
protected:
    MosquelProgramTest()
    {
        local.file("local.txt", "here\n");
        // The site the connect dialog selects first; its host is no FTP address.
        CFtpSite site;
        site.m_strProfileName = QStringLiteral("Broken");
        site.m_strHost = QStringLiteral("http://example.invalid/");
        site.m_strLogin = QStringLiteral("anonymous");
        const QString folder = run.dataHome() + QStringLiteral("/Mosquel");
        EXPECT_TRUE(QDir().mkpath(folder));
        CSiteList sites(folder + QStringLiteral("/SitesData.bin"));
        EXPECT_EQ(sites.AddSite(site), CSiteList::Edit::Done) << qPrintable(sites.errorText());
    }

    int StoredAutoRefreshOff() const
    {
        plat::RegValue value;
        if (plat::Registry::queryValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Mosquel\\Misc."),
                                       QStringLiteral("DisableAutoRefresh"), value)
            != plat::RegOk)
            return -1;
        return int(value.number);
    }

    testsupport::TempDir dir;
    // A name whose byte 0xFE is not UTF-8: the program must open this folder, not ask for one.
    testsupport::TreeBuilder local{dir.file(plat::decodePath("q\xFE"))};
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
};

TEST_F(MosquelProgramTest, AnAddressThatIsNoFtpSiteIsToldAndTheTimerQuestionIsAsked)
{
    // The site manager shows with the stored site chosen; its Connect button connects.
    run.answer("Yes", "timer")
        .step("key", "Ctrl+T")
        .step("click", "Connect")
        .step("waitfor", "Please enter a valid FTP URL.")
        .step("action", "Start/Stop timer")
        .step("waitfor", "timer")
        .step("quit");
    const ProgramRun::Outcome outcome = run.run({local.root()});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 3) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "CConnectDlg") << "the folder of the argument opened: no folder picker";
    EXPECT_EQ(boxes[0].answer, "shown");
    EXPECT_EQ(boxes[1].kind, "CMessageBoxDialog");
    EXPECT_EQ(boxes[1].text, "Please enter a valid FTP URL.");
    EXPECT_EQ(boxes[1].buttons, QStringList({"&Ok"})) << "the suite's box, not a silent one";
    EXPECT_EQ(boxes[2].text, "Are you sure you want to kill the timer?");
    EXPECT_EQ(boxes[2].buttons, QStringList({"&Yes", "&No"}));
    EXPECT_EQ(boxes[2].answer, "6");
    EXPECT_EQ(StoredAutoRefreshOff(), 1) << "the answer took effect in the settings file";
    EXPECT_EQ(local.read("local.txt"), "here\n");
}

} // namespace
