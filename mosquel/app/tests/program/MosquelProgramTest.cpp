// The built Mosquel as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the files and settings on disk checked afterwards.
#include "mosquel/ftp/FtpSite.h"
#include "mosquel/ftp/testserver/LoopbackSite.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"

#include "testsupport/ProgramRun.h"
#include "testsupport/StartedPrograms.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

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

    int StoredAutoRefreshOff() const { return StoredInt(QStringLiteral("Misc."), QStringLiteral("DisableAutoRefresh")); }

    /// A number of the program's key; -1 when it is not stored.
    static int StoredInt(const QString& section, const QString& name)
    {
        plat::RegValue value;
        if (plat::Registry::queryValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Mosquel\\") + section,
                                       name, value)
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

TEST_F(MosquelProgramTest, F6OpensThePreferencesWhoseOkGivesTheViewAndTheSettingsTheValues)
{
    run.step("key", "F6")
        .step("click", "Show Size column")
        .step("click", "Remove the row of the successful transmit in Transfer view")
        .step("focus", "cacheDownloadSizeKB")
        .step("key", "Ctrl+A")
        .step("type", "25")
        .step("click", "OK")
        .step("quit");
    const ProgramRun::Outcome outcome = run.run({local.root()});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);
    EXPECT_TRUE(run.otherRecordLines().filter("step-failed").isEmpty()) << qPrintable(run.otherRecordLines().join(u'\n'));

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "COptionsChange");
    EXPECT_EQ(boxes[0].title, "Preferences");
    EXPECT_EQ(boxes[0].answer, "shown");
    // The dialog wrote the size limit; the view stored the columns and the clean-row option it
    // was given (both on before).
    EXPECT_EQ(StoredInt("Settings", "CacheDownloadSizeKB"), 25);
    EXPECT_EQ(StoredInt("Settings", "FileSize"), 0);
    EXPECT_EQ(StoredInt("Settings", "DeleteRowOfGoodXfer"), 0);
    EXPECT_EQ(StoredInt("Settings", "FileTimestamp"), 1);
}

TEST_F(MosquelProgramTest, TheChangePatternPageRefusesAnExistingPatternOfAStarAlone)
{
    local.file("second.txt", "there\n");
    // The sheet opens on its fifth page with "*" as the existing pattern.
    const QString key = QStringLiteral("Software\\Varrick\\Mosquel\\MultiRenamePP");
    ASSERT_EQ(plat::Registry::setValue(plat::RegRoot::CurrentUser, key, "LastPP", plat::RegValue::fromDWord(4)), plat::RegOk);
    ASSERT_EQ(plat::Registry::setValue(plat::RegRoot::CurrentUser, key, "PP5Pattern", plat::RegValue::fromString("*")),
              plat::RegOk);
    ASSERT_EQ(plat::Registry::setValue(plat::RegRoot::CurrentUser, key, "PP5LastOpt1NewPattern",
                                       plat::RegValue::fromString("x_*")),
              plat::RegOk);
    // Both files selected (below the ".." row), then the rename on the left.
    run.step("key", "Down")
        .step("key", "Shift+Down")
        .step("key", "Ctrl+F2")
        .step("click", "OK")
        .step("click", "Cancel")
        .step("quit");
    const ProgramRun::Outcome outcome = run.run({local.root()});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_TRUE(run.otherRecordLines().filter("step-failed").isEmpty()) << qPrintable(run.otherRecordLines().join(u'\n'));

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 2) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "CMultiRenameSheet");
    EXPECT_EQ(boxes[1].kind, "CMessageBoxDialog");
    EXPECT_EQ(boxes[1].text, "\"Existing pattern\" must include other char(s).\nCan't be performed.");
    EXPECT_EQ(local.read("local.txt"), "here\n") << "nothing renamed";
    EXPECT_EQ(local.read("second.txt"), "there\n");
}

// ---- A loopback FTP site -------------------------------------------------------------------

class MosquelSiteProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        local.file("local.txt", "here\n");
        // A remote-only text file big enough for the size question, and one to delete.
        QByteArray big;
        for (int i = 0; big.size() < 5200000; ++i)
            big += "line " + QByteArray::number(i) + " of the remote file\n";
        remote.file("big.txt", big).file("gone.txt", "to be deleted\n");
        QString why;
        server = FtpTestServer::startReal(remote.root(), ftptest::kLogin, ftptest::kPassword, 0, &why);
        ASSERT_TRUE(server) << why.toStdString();
        // The text compare program: its test variant, which notes what it showed and ends by
        // itself. The program under test runs as a user runs it, without the test mode the
        // variant needs, so a small launcher gives it that.
        const QString launcher = dir.file("tabrith");
        testsupport::writeFile(launcher, "#!/bin/sh\nZANDREL_TESTING=1 TABRITH_TEST_DUMP='" + plat::encodePath(DumpFile())
                                             + "' exec '" + QByteArrayLiteral(TABRITH_TESTRUN_EXE) + "' \"$@\"\n");
        ASSERT_TRUE(QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        run.registerProgram(QStringLiteral("Tabrith.exe"), launcher);
    }
    QString DumpFile() const { return dir.file("tabrith-dump"); }
    QString CacheFile(const QString& name) const
    {
        return run.dataHome() + QStringLiteral("/Mosquel/Session/127.0.0.1;") + ftptest::kLogin + u'/' + name;
    }

    testsupport::TempDir dir;
    testsupport::TreeBuilder local{dir.file("local")};
    testsupport::TreeBuilder remote{dir.file("remote")};
    std::unique_ptr<FtpTestServer> server;
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
};

TEST_F(MosquelSiteProgramTest, AStoredSiteIsConnectedARemoteFileOpensAfterTheSizeQuestionAndADeleteAsks)
{
    // First start: the site typed into the site manager, Add pressed before its fields were
    // filled; Connect stores it.
    run.step("key", "Ctrl+T")
        .step("click", "Add")
        .step("focus", "Profile Name:")
        .step("type", "loopback")
        .step("focus", "Host Address:")
        .step("type", "127.0.0.1")
        .step("focus", "Login:")
        .step("type", ftptest::kLogin)
        .step("focus", "Password:")
        .step("type", ftptest::kPassword)
        .step("focus", "Port:")
        .step("key", "Ctrl+A")
        .step("type", QString::number(server->port()))
        .step("click", "Use PASV Mode")
        .step("click", "Connect")
        .step("wait", "3000")
        .step("quit");
    ProgramRun::Outcome outcome = run.run({local.root()});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    CSiteList stored(run.dataHome() + QStringLiteral("/Mosquel/SitesData.bin"));
    ASSERT_TRUE(stored.SerializeSites(false)) << qPrintable(stored.errorText());
    ASSERT_EQ(stored.sites().size(), 1u) << qPrintable(run.otherRecordLines().join(u'\n'));
    EXPECT_EQ(stored.sites()[0].m_strProfileName, QStringLiteral("loopback"));
    EXPECT_EQ(stored.sites()[0].m_nPort, server->port());

    // Second start: the stored site connected; Enter on the remote-only file asks the size
    // question, fetches it and opens it in the text compare program; Delete on the file that is
    // only on the site asks before it goes.
    run.clearScript();
    run.answer("Yes", "Mosquel will download it first")
        .answer("Yes", "Are you sure you want to delete")
        .step("key", "Ctrl+T")
        .step("click", "Connect")
        .step("wait", "5000")
        .step("key", "Down")
        .step("key", "Return")
        .step("waitfor", "Mosquel will download it first")
        .step("wait", "5000")
        .step("key", "Down")
        .step("key", "Delete")
        .step("waitfor", "Are you sure you want to delete")
        .step("wait", "1500")
        .step("quit");
    outcome = run.run({local.root()});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    QStringList asked;
    for (const testsupport::RecordedBox& box : boxes)
        asked << box.kind + QStringLiteral(": ") + (box.text.isEmpty() ? box.title : box.text.section(u'\n', 0, 0))
                     + QStringLiteral(" -> ") + box.answer;
    EXPECT_EQ(asked, (QStringList{QStringLiteral("CConnectDlg: FTP - Site Manager -> shown"),
                                  QStringLiteral("CMessageBoxDialog: The file you want to open is %1 bytes. -> 6")
                                      .arg(QFile(remote.path("big.txt")).size()),
                                  QStringLiteral("CMessageBoxDialog: Are you sure you want to delete the selected "
                                                 "item(s) from the FTP site? -> 6")}))
        << qPrintable(run.describeBoxes() + run.otherRecordLines().join(u'\n'));
    EXPECT_EQ(testsupport::readFile(CacheFile(QStringLiteral("big.txt"))), remote.read("big.txt"))
        << "the remote file was fetched whole into the cache";
    // The text compare program notes what it showed as it ends; Mosquel leaves it running when
    // it ends itself, so on a loaded machine the notes may come after Mosquel has gone.
    testsupport::StartedPrograms::waitForFile(DumpFile(), 60000);
    const QByteArray shown = testsupport::readFile(DumpFile());
    EXPECT_TRUE(shown.contains("result: 0") && shown.contains("start: shown") && shown.contains("big.txt"))
        << "the fetched file was shown in the text compare program: " << shown.toStdString();
    EXPECT_FALSE(QFile::exists(remote.path("gone.txt"))) << "deleted on the site after the question";
    EXPECT_TRUE(QFile::exists(remote.path("big.txt")));
    EXPECT_EQ(local.read("local.txt"), "here\n");
}

TEST(MosquelUploadProgramTest, AFolderUploadedOntoTheSiteKeepsWhatOnlyTheSiteHeld)
{
    testsupport::TempDir dir;
    testsupport::TreeBuilder local{dir.file("local")};
    testsupport::TreeBuilder remote{dir.file("remote")};
    local.file("site/index.html", "<p>new</p>\n").file("site/added.txt", "added\n").file("site/img/logo.png", "new logo");
    remote.file("site/index.html", "<p>old</p>\n")
        .file("site/server.log", "written by the server\n")
        .file("site/uploads/user.dat", "another user's upload\n")
        .file("site/img/logo.png", "old logo")
        .file("site/img/only-here.png", "kept image");
    QString why;
    const auto server = FtpTestServer::startReal(remote.root(), ftptest::kLogin, ftptest::kPassword, 0, &why);
    ASSERT_TRUE(server) << why.toStdString();
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
    const QString folder = run.dataHome() + QStringLiteral("/Mosquel");
    ASSERT_TRUE(QDir().mkpath(folder));
    CSiteList sites(folder + QStringLiteral("/SitesData.bin"));
    ASSERT_EQ(sites.AddSite(ftptest::siteFor(server->port())), CSiteList::Edit::Done) << qPrintable(sites.errorText());

    // Once the site is listed, the row below "..", "site", is selected; Edit > Upload (Alt+Right)
    // uploads it, every question answered Yes.
    run.answer("Yes", {}, "CMessageBoxDialog")
        .answer("Yes", {}, "CMessageBoxDialog")
        .step("key", "Ctrl+T")
        .step("click", "Connect")
        .step("wait", "8000")
        .step("key", "Down")
        .step("action", "Upload")
        .step("wait", "6000")
        .step("quit");
    const ProgramRun::Outcome outcome = run.run({local.root()});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());

    EXPECT_EQ(remote.read("site/index.html"), "<p>new</p>\n") << qPrintable(run.describeBoxes() + run.otherRecordLines().join(u'\n'));
    EXPECT_EQ(remote.read("site/added.txt"), "added\n");
    EXPECT_EQ(remote.read("site/img/logo.png"), "new logo");
    EXPECT_EQ(remote.read("site/server.log"), "written by the server\n") << "only on the site: kept";
    EXPECT_EQ(remote.read("site/uploads/user.dat"), "another user's upload\n");
    EXPECT_EQ(remote.read("site/img/only-here.png"), "kept image");
    const QStringList left = QDir(remote.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, QStringList{QStringLiteral("site")}) << "no folder moved aside";
}

} // namespace
