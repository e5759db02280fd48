// The updater's widgets: the settings dialog's validation and defaults, Check Now under its
// progress window with Cancel, the background check that leaves the window thread free, the tray
// menu for each check result, and the settings request between two instances of one user.
#include "zandrelupdate/app/Config.h"
#include "zandrelupdate/app/UpdateInstanceChannel.h"
#include "zandrelupdate/app/ZandrelUpdateApp.h"
#include "zandrelupdate/app/ZandrelUpdateDlg.h"

#include "zandrelupdate/tests/UpdateTestSupport.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/log/ProgramLog.h"
#include "platform/DialogHook.h"
#include "platform/Registry.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using plat::RegValue;
namespace Registry = plat::Registry;

// Gives each test its own registry and suite folder. m_app is declared last, so it is destroyed
// before the registry and the folder it works on.
class ZandrelUpdateWidgets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir(plat::encodePath(m_dir.file(QStringLiteral("suite"))).constData(), 0755);
        ::mkdir(plat::encodePath(m_dir.file(QStringLiteral("suite/bin"))).constData(), 0755);
        // The program folder is suite/bin, so the prefix is suite and its parent the temporary
        // folder. The test may write both, which is what makes IsAdmin true.
        m_app = std::make_unique<CZandrelUpdateApp>(m_dir.file(QStringLiteral("suite/bin")));
        m_app->LoadSettings();
        // Installations of other tests running beside this one must not make a check skip.
        m_app->Check().Context().isProcessRunning = [](const QString&) { return false; };
    }
    // Reads a number from the settings key. A value that can't be read gives nullopt, so that a
    // test can tell "not stored" from a stored 0.
    std::optional<quint64> Stored(const QString& name) const
    {
        RegValue value;
        if (Registry::queryValue(m_app->SettingsKey().root, m_app->SettingsKey().path, name, value) != plat::RegOk)
            return std::nullopt;
        return value.number;
    }

    testsupport::TempRegistry m_registry;
    testsupport::TempDir m_dir;
    std::unique_ptr<CZandrelUpdateApp> m_app;
};

// The refused cases lie just outside the range (4 and 361), are no number, or are negative; the
// accepted one takes both limits, 5 and 360. It has to come last, because the value it stores
// would make the "nothing stored" check fail for any case after it.
TEST_F(ZandrelUpdateWidgets, ABadIntervalKeepsTheDialogOpenAndStoresNothing)
{
    ASSERT_TRUE(m_app->IsAdmin()) << "the test's own prefix may be written";
    // Removed first, so that a value found later can only come from OnOk.
    Registry::deleteValue(m_app->SettingsKey().root, m_app->SettingsKey().path, QStringLiteral("UpdatesInterval"));
    struct Case {
        const char* updates;
        const char* notify;
        bool taken;
    } const cases[] = {{"4", "30", false}, {"30", "361", false}, {"abc", "30", false}, {"-5", "30", false}, {"5", "360", true}};
    for (const Case& c : cases) {
        testsupport::DialogAnswers answers;
        // An answer is prepared only where a box is expected. If the box did not come, the answer
        // would be left over and the count of unused answers below would not be 0.
        if (!c.taken)
            answers.answer(IDOK, {}, QStringLiteral("between 5 and 360"));
        CConfig config(nullptr, *m_app, false);
        config.SetIntervals(QString::fromLatin1(c.updates), QString::fromLatin1(c.notify));
        EXPECT_EQ(config.OnOk(), c.taken) << c.updates << " " << c.notify;
        EXPECT_EQ(answers.unusedAnswers(), 0) << "the bad field is named";
        EXPECT_EQ(Stored(QStringLiteral("UpdatesInterval")).has_value(), c.taken) << c.updates;
    }
    // The registry holds minutes, while the settings in memory hold milliseconds.
    EXPECT_EQ(Stored(QStringLiteral("UpdatesInterval")), 5u);
    EXPECT_EQ(Stored(QStringLiteral("NotifyInterval")), 360u);
}

TEST_F(ZandrelUpdateWidgets, DefaultsAreShownButStoredOnlyByOk)
{
    // Set before the dialog is built, which takes its texts from the settings: 90 * 60000 =
    // 5400000 ms is shown as 90.
    m_app->Settings().updatesIntervalMs = 90 * 60000;
    CConfig config(nullptr, *m_app, false);
    EXPECT_EQ(config.UpdatesIntervalText(), QStringLiteral("90"));
    // Changes only the fields of the dialog; the settings keep their 90 minutes until OnOk takes
    // the fields over.
    config.OnDefaults();
    EXPECT_EQ(config.UpdatesIntervalText(), QStringLiteral("30"));
    EXPECT_EQ(m_app->Settings().updatesIntervalMs, 90u * 60000) << "nothing stored until OK";
    ASSERT_TRUE(config.OnOk());
    EXPECT_EQ(m_app->Settings().updatesIntervalMs, 30u * 60000);
}

TEST_F(ZandrelUpdateWidgets, AnOpenSettingsDialogIsSeenByASecondStart)
{
    // The answer follows the lifetime of the CConfig object: it is true from construction, without
    // the dialog being run, and false again once the inner block has destroyed it.
    EXPECT_FALSE(IsConfigWindowOpen());
    {
        CConfig config(nullptr, *m_app, false);
        EXPECT_TRUE(IsConfigWindowOpen());
    }
    EXPECT_FALSE(IsConfigWindowOpen());
}

TEST_F(ZandrelUpdateWidgets, CheckOnlyLeavesTheResultInTheUsersKey)
{
    struct Case {
        const char* url;
        int expected;
        const char* why;
    } const cases[] = {
        {"https://127.0.0.1:1/", -2, "nothing listens there"},
        {"http://127.0.0.1:1/", -2, "plain http is never fetched"},
    };
    for (const Case& c : cases) {
        Registry::setValue(m_app->SettingsKey().root, m_app->SettingsKey().path, QStringLiteral("DownloadURL"),
                           RegValue::fromString(QString::fromLatin1(c.url)));
        // The exit code is 0 although the check fails: the outcome of such a run is told through
        // the Stat value alone.
        EXPECT_EQ(StartProgram(*m_app, {QStringLiteral("/OnlyCheckAndReturn")}), StartResult::Done(0));
        RegValue stat;
        ASSERT_EQ(Registry::queryValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick"), QStringLiteral("Stat"), stat),
                  plat::RegOk)
            << c.why;
        // The negative result is kept as an unsigned number; the cast to 32 signed bits brings it
        // back, 4294967294 becoming -2.
        EXPECT_EQ(qint32(stat.number), c.expected) << c.why;
        // Both addresses give the same code, so the error text is looked at as well: it must name
        // the address that was tried.
        EXPECT_TRUE(m_app->Check().LastError().contains(QLatin1String("127.0.0.1"))) << qPrintable(m_app->Check().LastError());
    }
}

TEST_F(ZandrelUpdateWidgets, CheckNowShowsItsProgressAndCancelAnswersWithinASecond)
{
    using updatetest::Certificates;
    using updatetest::HttpsServer;
    testsupport::TempDir www;
    // The silent server keeps the check waiting, so that there is time to press Cancel; the good
    // one serves the same folder and answers.
    HttpsServer silent(www.path(), Certificates().localCert, Certificates().localKey, HttpsServer::Behaviour::Silent);
    HttpsServer good(www.path(), Certificates().localCert, Certificates().localKey);
    ASSERT_TRUE(silent.running() && good.running());
    const updatetest::SigningKey key;
    key.writeSigned(www.file(QStringLiteral("updateslist.ini")), "[Zandrel]\nUpdate=1\nVersion=6.2\n");
    // The installed version and the listed one are both 6.2, which is why the second check finds
    // nothing to install.
    updatetest::RegisterInstalled(QStringLiteral("6.2"), {{QStringLiteral("Tolvery.exe"), QStringLiteral("6.2")}});
    // Check Now does not read the settings again, so the certificate file, the key and the address
    // can be set straight in the context.
    UpdateCheckContext& context = m_app->Check().Context();
    context.https.caFile = Certificates().caFile;
    context.publicKey = key.publicKey();

    QElapsedTimer clock;
    qint64 pressed = -1;
    QStringList shown;
    QStringList boxes;
    // The progress window asks this hook again and again while it is open, and nullopt leaves it
    // open. The first request at 500 ms or later is answered with Cancel. After that pressed is no
    // longer -1, so the second check below is not cancelled. Any other dialog counts as a message
    // box: its text is kept and it is closed with OK.
    const plat::DialogAnswerHook previous = plat::setDialogAnswerHook([&](const plat::DialogRequest& request) -> std::optional<int> {
        if (request.kind != QLatin1String("CProgressWnd")) {
            boxes.append(request.text);
            return IDOK;
        }
        shown.append(request.text);
        if (pressed < 0 && clock.elapsed() >= 500) {
            pressed = clock.elapsed();
            return IDCANCEL;
        }
        return std::nullopt;
    });
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);

    CConfig config(nullptr, *m_app, false);
    context.downloadUrl = silent.baseUrl();
    // Started right before the check, since the hook measures its 500 ms on this clock.
    clock.start();
    config.OnCheckNow();
    // The time from the press until OnCheckNow returned. It means something only if Cancel was
    // pressed at all, which the next line makes sure of.
    const qint64 afterPress = clock.elapsed() - pressed;
    ASSERT_GE(pressed, 0) << "the progress window with its Cancel was shown";
    EXPECT_LT(afterPress, 1000);
    // A 20 ms timer over a wait of at least half a second: a blocked window thread sees none of
    // its ticks, a loaded machine (a sanitizer build beside other work) fewer than 25.
    EXPECT_GE(ticks, 3) << "the window thread went on with its events while the check waited";
    EXPECT_TRUE(!shown.isEmpty() && shown.first().contains(QLatin1String("Reading the list of updates from\n") + silent.baseUrl()))
        << qPrintable(shown.value(0));
    EXPECT_EQ(boxes, QStringList()) << "a cancelled check tells nothing more";

    // The same dialog is used again, which also shows that a cancelled check does not keep the
    // next one from running.
    context.downloadUrl = good.baseUrl();
    config.OnCheckNow();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("NO update is available...")}) << "the next check against a server that answers";
    plat::setDialogAnswerHook(previous);
}

TEST_F(ZandrelUpdateWidgets, TheBackgroundCheckLeavesTheWindowThreadFreeAndGivesWayToACommand)
{
    using updatetest::Certificates;
    using updatetest::HttpsServer;
    testsupport::TempDir www;
    HttpsServer silent(www.path(), Certificates().localCert, Certificates().localKey, HttpsServer::Behaviour::Silent);
    ASSERT_TRUE(silent.running());
    // A downloading check reads the settings again: the address comes from there.
    Registry::setValue(m_app->SettingsKey().root, m_app->SettingsKey().path, QStringLiteral("DownloadURL"),
                       RegValue::fromString(silent.baseUrl()));
    CZandrelUpdateDlg dialog(*m_app);
    // The scheduler is started directly instead of through RunModal, so the test keeps control of
    // the events and no socket is opened.
    dialog.Scheduler().OnInitDialog();
    ASSERT_EQ(dialog.Scheduler().RunningTimer(), kCheckTimer);

    QElapsedTimer clock;
    clock.start();
    qint64 commanded = -1;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    // Fires inside the OnTimer call below, because the check handles events while it waits.
    // OnCommand then finds the check running, parks Exit and cancels the check.
    QTimer::singleShot(500, [&] {
        commanded = clock.elapsed();
        dialog.OnCommand(kExitCommand);
    });
    // Stands in for the timer coming due, so the test need not wait out the interval. The call
    // returns only when the check has ended.
    dialog.Scheduler().OnTimer(kCheckTimer);
    EXPECT_GE(commanded, 0) << "the command came while the check ran";
    // A 20 ms timer over a wait of at least half a second: a blocked window thread sees none of
    // its ticks, a loaded machine (a sanitizer build beside other work) fewer than 25.
    EXPECT_GE(ticks, 3) << "the window thread went on with its events while the check waited";
    EXPECT_EQ(dialog.Scheduler().LastResult(), kUpdateNone) << "the check the command stopped concluded nothing";
    // Exit was only queued when the check ended, so events must be handled before it takes effect.
    // The loop gives up after 100 rounds, so a lost command fails the test instead of hanging it.
    for (int i = 0; i < 100 && !dialog.Scheduler().Ended(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(dialog.Scheduler().Ended()) << "Exit was carried out once the check had stopped";
    EXPECT_LT(clock.elapsed() - commanded, 1000);
}

TEST_F(ZandrelUpdateWidgets, AFloodOfSettingsRequestsOpensOneDialog)
{
    CZandrelUpdateDlg dialog(*m_app);
    const QString path = UpdateInstanceSocketPath();
    ASSERT_FALSE(path.isEmpty());
    constexpr int kRequests = 60;
    // Both are written by the sending thread; sent is read by the window thread while the sender
    // is still at work, so it has to be atomic.
    std::atomic<int> taken{0};
    std::atomic<bool> sent{false};
    std::thread flood;
    int dialogs = 0;
    // The settings dialog stays open (its answer waits) while the requests come over the real
    // socket; the background window's events run meanwhile, as under a dialog's own loop.
    const plat::DialogAnswerHook previous = plat::setDialogAnswerHook([&](const plat::DialogRequest& request) -> std::optional<int> {
        if (request.kind != QStringLiteral("CConfig"))
            return std::nullopt;
        // Only the first dialog starts the flood. A further one would be counted and closed at
        // once, so a failure shows as a wrong count and not as a second flood.
        if (++dialogs == 1) {
            flood = std::thread([&] {
                for (int i = 0; i < kRequests; ++i)
                    taken += SendConfigRequest(path, 5000) ? 1 : 0;
                sent = true;
            });
            QElapsedTimer clock;
            clock.start();
            // The requests can be taken only while this thread handles events, so the hook has to
            // keep them going. The limit of 60 seconds keeps a stuck sender from holding the test
            // for ever.
            while (!sent && clock.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // The last requests may have been sent but not yet handled. These rounds let them
            // arrive while the dialog is still open; afterwards they would open a second one.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Queued, so that Exit is not carried out in the middle of the hook. It is what makes
            // RunModal below return.
            QTimer::singleShot(0, [&] { dialog.OnCommand(kExitCommand); });
        }
        return IDCANCEL;
    });
    // Queued before RunModal is entered, because that call blocks; its event loop then delivers
    // the command.
    QTimer::singleShot(0, [&] { dialog.OnCommand(kSettingsCommand); });
    dialog.RunModal();
    // The hook refers to local variables of this test, so it is taken out before they go.
    plat::setDialogAnswerHook(previous);
    // The thread was never started if no dialog came. If it was, it must be joined, since
    // destroying a joinable std::thread ends the program.
    if (flood.joinable())
        flood.join();
    EXPECT_EQ(taken, kRequests) << "every request was taken";
    EXPECT_EQ(dialogs, 1) << "the requests raised the open dialog instead of opening more";
}

TEST_F(ZandrelUpdateWidgets, AnInstallWhoseDownloadIsRefusedSaysWhyInABoxAndInTheLog)
{
    using updatetest::Certificates;
    using updatetest::HttpsServer;
    testsupport::TempDir www;
    HttpsServer server(www.path(), Certificates().localCert, Certificates().localKey);
    ASSERT_TRUE(server.running());
    const updatetest::SigningKey key;
    // The file has the 5000 bytes the list gives for it, so the size agrees and the digest is what
    // gets the download refused.
    const QByteArray archive(5000, 's');
    updatetest::WriteTree(www.path(), {{QStringLiteral("zandrel_setup.exe"), archive}});
    // The list names another SHA-256 than the file's.
    key.writeSigned(www.file(QStringLiteral("updateslist.ini")),
                    "[Zandrel]\nUpdate=1\nVersion=6.2\n[Files]\nzandrel_setup.exe=6.2;5000;" + QByteArray(64, '0') + '\n');
    // 6.1 is installed and 6.2 is listed, so the check finds an update and goes on to the
    // download.
    updatetest::RegisterInstalled(QStringLiteral("6.1"), {});
    const UpdateSettingsKey& settings = m_app->SettingsKey();
    // The address and the key go into the registry, not the context, because the downloading check
    // of Perform loads the settings again.
    Registry::setValue(settings.root, settings.path, QStringLiteral("DownloadURL"), RegValue::fromString(server.baseUrl()));
    Registry::setValue(settings.root, settings.path, QStringLiteral("PublicKey"),
                       RegValue::fromString(QString::fromLatin1(key.publicKey().toHex())));
    // With logging switched off, the error line found below can only come from the path that logs
    // a failure regardless.
    Registry::setValue(settings.root, settings.path, QStringLiteral("LogEnabled"), RegValue::fromDWord(0));
    m_app->Check().Context().https.caFile = Certificates().caFile;
    const QString log = CreateLogFileName(QStringLiteral("Zandrel Updates"), QStringLiteral("log"), true);
    ASSERT_FALSE(log.isEmpty());

    testsupport::DialogAnswers answers;
    answers.always(IDOK);
    EXPECT_EQ(m_app->Perform(true), kUpdateDownloadFailed);
    QStringList boxes;
    for (const plat::DialogRequest& request : answers.seen())
        boxes << request.text;
    // Exactly one box: the failure is told once, and the question whether to install, which
    // follows a successful download, is not asked.
    ASSERT_EQ(boxes.size(), 1) << boxes.join(u'\n').toStdString();
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("The update was not installed:")) && boxes[0].contains(QStringLiteral("SHA-256")))
        << boxes[0].toStdString();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "logged although \"LogEnabled\" is 0";
    EXPECT_TRUE(file.readAll().contains("ERROR: The update was not installed:"));
}

// The menu function is static, so no window or application object is needed. The lists are
// compared with their order: an install command comes first and Exit last. Only the unreadable
// list, which says nothing about the kind of update, leaves both install commands.
TEST(ZandrelUpdateTrayMenu, TheCommandsFollowTheLastResult)
{
    struct Case {
        int result;
        QList<int> commands;
    } const cases[] = {
        {kUpdatePatches, {kInstallPatches, kSettingsCommand, kExitCommand}},
        {kUpdateUpgrade, {kInstallUpgrade, kSettingsCommand, kExitCommand}},
        {kUpdateNone, {kInstallPatches, kSettingsCommand, kExitCommand}},
        {kUpdateListUnreadable, {kInstallPatches, kInstallUpgrade, kSettingsCommand, kExitCommand}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CZandrelUpdateDlg::TrayMenuCommands(c.result), c.commands) << c.result;
}

TEST(UpdateInstanceChannel, ASecondStartOfTheSameUserAsksForTheSettings)
{
    testsupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("instance"));
    EXPECT_FALSE(SendConfigRequest(path, 500)) << "nobody listens yet";
    CUpdateInstanceChannel channel;
    ASSERT_TRUE(channel.Listen(path));
    QSignalSpy requested(&channel, &CUpdateInstanceChannel::ConfigRequested);
    bool taken = false;
    // Sent from a second thread, because the request waits for an answer that the channel can give
    // only while this thread handles its events.
    std::thread sender([&] { taken = SendConfigRequest(path); });
    // Waits up to 100 times 50 ms, 5 seconds in all, and stops at the first request.
    for (int i = 0; i < 100 && requested.isEmpty(); ++i)
        requested.wait(50);
    // Joined before taken is read; that is why a plain bool is enough here.
    sender.join();
    EXPECT_TRUE(taken);
    EXPECT_EQ(requested.size(), 1);
}

} // namespace
