// The built ZandrelUpdate as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the settings it stored checked afterwards.
#include "testsupport/ProgramRun.h"

#include "zandrelupdate/tests/UpdateTestSupport.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "testsupport/HttpsTestServer.h"
#include "testsupport/TempDir.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using testsupport::ProgramRun;

// The tests seed this key before the program starts and read it again after it has ended, so they
// see what the program itself stored or left alone.
const QString kSettingsKey = QStringLiteral("Software\\Zandrel\\ZandrelUpdate");

// Gives -1 when the value cannot be read, which matches neither 1 nor 2: a choice that was never
// stored fails the comparison instead of passing for a setting.
int StoredUpdatesFlag()
{
    plat::RegValue value;
    if (plat::Registry::queryValue(plat::RegRoot::LocalMachine, kSettingsKey, QStringLiteral("UpdatesFlag"), value)
        != plat::RegOk)
        return -1;
    return int(value.number);
}

// The check is started from inside the dialog and fails, its message is answered, and the dialog
// must still accept a choice and store it on OK.
TEST(ZandrelUpdateProgramTest, TheSettingsDialogTellsWhyNothingCouldBeCheckedAndStoresTheChoice)
{
    // The run must exist before the settings are written, because it makes the registry that
    // setValue below writes to.
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
    // A download address where nothing listens: the check reaches nothing, and asks no name server.
    plat::Registry::setValue(plat::RegRoot::LocalMachine, kSettingsKey, QStringLiteral("DownloadURL"),
                             plat::RegValue::fromString(QStringLiteral("https://127.0.0.1:1/")));
    // The wait stands between the click that starts the check and the choice, so the choice is
    // made only after the failure has been told. The message itself is closed by the answer given
    // first, not by a step.
    run.answer("OK", "Failed to get information from server...")
        .step("click", "Check Now")
        .step("waitfor", "Failed to get information")
        .step("click", "Never (disabled)")
        .step("click", "OK");
    const ProgramRun::Outcome outcome = run.run({QStringLiteral("/config")});
    // A program that did not end leaves no result worth comparing, so the test stops here and
    // lists the boxes, which shows where it was waiting.
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    // An assertion, not an expectation, because the lines below index both entries. The boxes
    // stand in the order they appeared: the dialog first, then the message it led to.
    ASSERT_EQ(boxes.size(), 2) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "CConfig");
    EXPECT_EQ(boxes[0].answer, "shown") << "the settings dialog, for the user";
    EXPECT_EQ(boxes[1].kind, "CMessageBoxDialog");
    // Only the fixed sentence and the blank line after it are compared; the reason that follows
    // depends on how the connection failed.
    EXPECT_TRUE(boxes[1].text.startsWith("Failed to get information from server...\n\n")) << qPrintable(boxes[1].text);
    EXPECT_EQ(boxes[1].buttons, QStringList({"&Ok"}));
    // The answers are recorded as button numbers: "1" for OK here, "2" for Cancel in the tests
    // below.
    EXPECT_EQ(boxes[1].answer, "1");
    EXPECT_EQ(StoredUpdatesFlag(), 2) << "Never, as chosen";
}

// Cancelling a check must end only the check: the dialog stays open, takes the next choice and
// stores it.
TEST(ZandrelUpdateProgramTest, CheckNowAgainstASilentServerIsCancelledAndTheDialogTakesTheNextCommand)
{
    // Declared before the server that serves it, so the folder is removed only after the server
    // has been destroyed.
    testsupport::TempDir www;
    testsupport::HttpsServer silent(www.path(), testsupport::Certificates().localCert, testsupport::Certificates().localKey,
                                    testsupport::HttpsServer::Behaviour::Silent);
    ASSERT_TRUE(silent.running());
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
    // In the run's own registry, which it makes.
    plat::Registry::setValue(plat::RegRoot::LocalMachine, kSettingsKey, QStringLiteral("DownloadURL"),
                             plat::RegValue::fromString(silent.baseUrl()));
    // The answer is bound to the text that CUpdateCheck::ReadUrl shows while it fetches the list
    // and to the kind of window, so Cancel is not pressed in the settings dialog.
    run.answer("Cancel", "Reading the list of updates", "CProgressWnd")
        .step("click", "Check Now")
        .step("click", "Never (disabled)")
        .step("click", "OK");
    // Started after the server and the settings are ready, so only the program's own run counts.
    // Ending within 20 seconds shows that Cancel stopped the check, not the 30-second limit.
    QElapsedTimer clock;
    clock.start();
    const ProgramRun::Outcome outcome = run.run({QStringLiteral("/config")});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    // The server never answers: without Cancel the check would wait out its 30-second limit.
    EXPECT_LT(clock.elapsed(), 20000);
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    // A third box would mean that the cancelled check was also reported as a failure.
    ASSERT_EQ(boxes.size(), 2) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "CConfig");
    EXPECT_EQ(boxes[1].kind, "CProgressWnd");
    EXPECT_TRUE(boxes[1].text.contains(silent.baseUrl())) << qPrintable(boxes[1].text);
    EXPECT_EQ(boxes[1].answer, "2") << "Cancel, and no box about a failure after it";
    EXPECT_EQ(StoredUpdatesFlag(), 2) << "the dialog took the next choice and OK";
}

// Here the dialog itself is answered, without any steps, so nothing but Cancel reaches it.
TEST(ZandrelUpdateProgramTest, TheSettingsDialogCancelledThroughTheScriptChangesNothing)
{
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
    // Seeded with 1 so that the three outcomes stay apart: 1 is untouched, 2 would be a stored
    // "Never", and -1 a value that was removed.
    plat::Registry::setValue(plat::RegRoot::LocalMachine, kSettingsKey, QStringLiteral("UpdatesFlag"),
                             plat::RegValue::fromDWord(1));
    // No text is given, so the box is picked by its kind alone.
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

/// The program started in a mount namespace of its own in which the test authority stands in
/// the place of the system's certificate store, so that the built program, which trusts only
/// that store, reaches the loopback HTTPS server as it would a real one. Empty when this machine
/// cannot make such a namespace.
QString ProgramTrustingTheTestAuthority(const testsupport::TempDir& dir)
{
    // The new namespace and the bind mount both need root; for other users the empty result makes
    // the test skip.
    if (::geteuid() != 0)
        return QString();
    const QString bundle = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    // Tries the very mount the wrapper will make, in a namespace that vanishes with its shell.
    // unshare makes mounts private by default, so the system's own store stays as it is.
    const QString probe = QStringLiteral("unshare -m sh -c 'mount --bind \"%1\" \"%2\"' >/dev/null 2>&1")
                              .arg(testsupport::Certificates().caFile, bundle);
    // The bundle must exist because a file can only be bind-mounted over an existing one.
    if (!QFile::exists(bundle) || std::system(probe.toLocal8Bit().constData()) != 0)
        return QString();
    // The wrapper lives in dir, so dir must outlast every run started through the returned path.
    const QString wrapper = dir.file(QStringLiteral("ZandrelUpdate"));
    QFile script(wrapper);
    if (!script.open(QIODevice::WriteOnly))
        return QString();
    // The inner shell gets the authority's file as $0 and the program with its arguments as "$@".
    // Started with -callme, $1 is the program and $2 is -callme, so after the mount it runs
    // exactly that command. Each stage replaces itself with exec, so the process that was started
    // becomes the program, and its exit code and end are the program's own.
    script.write("#!/bin/sh\nexec unshare -m sh -c 'mount --bind \"$0\" /etc/ssl/certs/ca-certificates.crt && exec \"$@\"' \""
                 + plat::encodePath(testsupport::Certificates().caFile) + "\" '" + QByteArrayLiteral(PROGRAM_EXE) + "' \"$@\"\n");
    // Closed before it is run: this writes out the buffered text, and Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return wrapper;
}

/// Every line of the updater's logs of the run.
QString LogsOf(const ProgramRun& run)
{
    QString text;
    // The folder name carries the effective user id, for example zandrel-0 for root. When the
    // folder is missing, the listing is empty and so is the returned text.
    const QString folder = run.tempParent() + QStringLiteral("/zandrel-%1/zandrel_log").arg(::geteuid());
    for (const QString& name : QDir(folder).entryList({QStringLiteral("Zandrel Updates-*.log")}, QDir::Files)) {
        QByteArray bytes;
        plat::readWholeFile(folder + u'/' + name, bytes);
        text += QString::fromLocal8Bit(bytes);
    }
    return text;
}

// Each case offers an upgrade whose setup file does not arrive as the signed list describes it.
// The run must fail, tell and log the reason, show no box and leave no file behind.
TEST(ZandrelUpdateProgramTest, ACallMeThatRefusesADownloadSaysSoAndEndsWithAFailure)
{
    using testsupport::Misbehaviour;
    testsupport::TempDir dir;
    const QString program = ProgramTrustingTheTestAuthority(dir);
    if (program.isEmpty())
        GTEST_SKIP() << "no mount namespace here to show the built program the test authority";
    testsupport::TempDir www;
    testsupport::HttpsServer server(www.path(), testsupport::Certificates().localCert, testsupport::Certificates().localKey);
    ASSERT_TRUE(server.running());
    // One key signs the list of every case; its public half is written into each run's registry,
    // without which the list itself would be refused before a download is tried.
    const updatetest::SigningKey key;
    const QByteArray archive(200000, 'a');
    const QByteArray sha = QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex();

    // Served content and listed values are separate fields so that they can disagree. "a longer
    // file" serves 200004 bytes against a listed 200000 and is refused by the size comparison
    // before the transfer; a differing SHA-256 shows only once the content has been read.
    struct Case {
        const char* what;
        QByteArray served;       ///< what the server holds
        QByteArray listedSha;    ///< what the list says of it
        qint64 listedSize;
        std::function<void(const QString& file)> misbehave;
        const char* reason;      ///< part of the told reason
    } const cases[] = {
        {"another SHA-256", archive, QByteArray(64, '0'), archive.size(), nullptr, "SHA-256"},
        {"a longer file", archive + "tail", sha, archive.size(), nullptr, "bytes"},
        {"a stream of 1 GiB", archive, sha, archive.size(),
         [](const QString& file) { testsupport::MakeServedFileMisbehave(file, Misbehaviour::FloodClose, qint64(1) << 30); }, ""},
        {"a cut transfer", archive, sha, archive.size(),
         [](const QString& file) { testsupport::MakeServedFileMisbehave(file, Misbehaviour::Truncate); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new run for each case brings a new registry, so the settings below have to be written
        // again each time.
        ProgramRun run{program};
        const QString served = www.file(QStringLiteral("zandrel_setup.exe"));
        // The server and its folder are shared by the cases, so what the case before set for this
        // file is undone before this case sets its own.
        testsupport::MakeServedFileBehave(served);
        updatetest::WriteTree(www.path(), {{QStringLiteral("zandrel_setup.exe"), c.served}});
        if (c.misbehave)
            c.misbehave(served);
        // The size and the hash go into the [Files] entry as version;size;SHA-256, here
        // "6.2;200000;" and the hash. The list is signed after it is complete, so the signature
        // holds and only the download can be refused.
        key.writeSigned(www.file(QStringLiteral("updateslist.ini")),
                        "[Zandrel]\nUpdate=1\nVersion=6.2\n[Files]\nzandrel_setup.exe=6.2;" + QByteArray::number(c.listedSize)
                            + ';' + c.listedSha + '\n');
        // Installed 6.1 against the offered 6.2 takes the upgrade path, which fetches the setup
        // file alone and compares no components.
        updatetest::RegisterInstalled(QStringLiteral("6.1"), {});
        plat::Registry::setValue(plat::RegRoot::LocalMachine, kSettingsKey, QStringLiteral("DownloadURL"),
                                 plat::RegValue::fromString(server.baseUrl()));
        plat::Registry::setValue(plat::RegRoot::LocalMachine, kSettingsKey, QStringLiteral("PublicKey"),
                                 plat::RegValue::fromString(QString::fromLatin1(key.publicKey().toHex())));
        plat::Registry::setValue(plat::RegRoot::LocalMachine, kSettingsKey, QStringLiteral("LogEnabled"),
                                 plat::RegValue::fromDWord(0));

        const ProgramRun::Outcome outcome = run.run({QStringLiteral("-callme")}, 120000);
        ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
        EXPECT_NE(outcome.exitCode, 0) << "a refused download is a failed run: " << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.output.contains(QStringLiteral("ZandrelUpdate: The update was not installed:")))
            << "told on standard error: " << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.output.contains(QString::fromLatin1(c.reason))) << qPrintable(outcome.output);
        EXPECT_TRUE(run.boxes().isEmpty()) << "a run without a window shows no box: " << qPrintable(run.describeBoxes());
        const QString log = LogsOf(run);
        EXPECT_TRUE(log.contains(QStringLiteral("ERROR: The update was not installed:")))
            << "logged although \"LogEnabled\" is 0: " << qPrintable(log);
        // DownloadFile gives a file this name only after its size and SHA-256 have passed, so the
        // name must not exist after a refusal.
        EXPECT_FALSE(QFile::exists(run.dataHome() + QStringLiteral("/zandrel/zandrel_setup.exe"))) << "nothing refused is kept";
    }
}

} // namespace
