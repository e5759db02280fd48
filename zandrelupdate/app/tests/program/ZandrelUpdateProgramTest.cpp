// The built ZandrelUpdate as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the settings it stored checked afterwards.
#include "testsupport/ProgramRun.h"

#include "platform/Registry.h"
#include "testsupport/HttpsTestServer.h"
#include "testsupport/TempDir.h"

#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using testsupport::ProgramRun;

const QString kSettingsKey = QStringLiteral("Software\\Zandrel\\ZandrelUpdate");

int StoredUpdatesFlag()
{
    plat::RegValue value;
    if (plat::Registry::queryValue(plat::RegRoot::LocalMachine, kSettingsKey, QStringLiteral("UpdatesFlag"), value)
        != plat::RegOk)
        return -1;
    return int(value.number);
}

TEST(ZandrelUpdateProgramTest, TheSettingsDialogTellsWhyNothingCouldBeCheckedAndStoresTheChoice)
{
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
    // A download address where nothing listens: the check reaches nothing, and asks no name server.
    plat::Registry::setValue(plat::RegRoot::LocalMachine, kSettingsKey, QStringLiteral("DownloadURL"),
                             plat::RegValue::fromString(QStringLiteral("https://127.0.0.1:1/")));
    run.answer("OK", "Failed to get information from server...")
        .step("click", "Check Now")
        .step("waitfor", "Failed to get information")
        .step("click", "Never (disabled)")
        .step("click", "OK");
    const ProgramRun::Outcome outcome = run.run({QStringLiteral("/config")});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 2) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "CConfig");
    EXPECT_EQ(boxes[0].answer, "shown") << "the settings dialog, for the user";
    EXPECT_EQ(boxes[1].kind, "CMessageBoxDialog");
    EXPECT_TRUE(boxes[1].text.startsWith("Failed to get information from server...\n\n")) << qPrintable(boxes[1].text);
    EXPECT_EQ(boxes[1].buttons, QStringList({"&Ok"}));
    EXPECT_EQ(boxes[1].answer, "1");
    EXPECT_EQ(StoredUpdatesFlag(), 2) << "Never, as chosen";
}

TEST(ZandrelUpdateProgramTest, CheckNowAgainstASilentServerIsCancelledAndTheDialogTakesTheNextCommand)
{
    testsupport::TempDir www;
    testsupport::HttpsServer silent(www.path(), testsupport::Certificates().localCert, testsupport::Certificates().localKey,
                                    testsupport::HttpsServer::Behaviour::Silent);
    ASSERT_TRUE(silent.running());
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
    // In the run's own registry, which it makes.
    plat::Registry::setValue(plat::RegRoot::LocalMachine, kSettingsKey, QStringLiteral("DownloadURL"),
                             plat::RegValue::fromString(silent.baseUrl()));
    run.answer("Cancel", "Reading the list of updates", "CProgressWnd")
        .step("click", "Check Now")
        .step("click", "Never (disabled)")
        .step("click", "OK");
    QElapsedTimer clock;
    clock.start();
    const ProgramRun::Outcome outcome = run.run({QStringLiteral("/config")});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    // The server never answers: without Cancel the check would wait out its 30-second limit.
    EXPECT_LT(clock.elapsed(), 20000);
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 2) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "CConfig");
    EXPECT_EQ(boxes[1].kind, "CProgressWnd");
    EXPECT_TRUE(boxes[1].text.contains(silent.baseUrl())) << qPrintable(boxes[1].text);
    EXPECT_EQ(boxes[1].answer, "2") << "Cancel, and no box about a failure after it";
    EXPECT_EQ(StoredUpdatesFlag(), 2) << "the dialog took the next choice and OK";
}

TEST(ZandrelUpdateProgramTest, TheSettingsDialogCancelledThroughTheScriptChangesNothing)
{
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
    plat::Registry::setValue(plat::RegRoot::LocalMachine, kSettingsKey, QStringLiteral("UpdatesFlag"),
                             plat::RegValue::fromDWord(1));
    run.answer("Cancel", {}, "CConfig");
    const ProgramRun::Outcome outcome = run.run({QStringLiteral("/config")});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0);
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "CConfig");
    EXPECT_EQ(boxes[0].answer, "2");
    EXPECT_EQ(StoredUpdatesFlag(), 1) << "the setting as it was";
}

} // namespace
