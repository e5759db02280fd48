// The whole road against the loopback HTTPS server: the signed list is read, the archive it names
// downloaded, checked against the list's size and SHA-256 and installed into a test prefix. An
// archive the list does not name at its version (an earlier one the publisher signed included),
// a list older than the installation, a download far larger than listed, tampered and truncated
// downloads, a wrong key, plain http and certificates that do not fit are refused with a clear
// message, within bounds of memory and time, and leave the prefix byte for byte as it was; Cancel
// stops a check within a second wherever it waits.
#include "UpdateTestSupport.h"

#include "zandrelupdate/core/UpdateCheck.h"
#include "zandrelupdate/core/UpdateInstaller.h"
#include "zandrelupdate/core/UpdatePerform.h"
#include "zandrelupdate/core/UpdateSignature.h"

#include "Common/feedback/ProgressSink.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/MemoryLimit.h"
#include "testsupport/PartFileLookAlikes.h"
#include "testsupport/StartedPrograms.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeContents.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

using namespace updatetest;

// Each test starts from an installed 6.1 suite of 20 files in m_prefix, a 6.2 suite of 24 files in
// m_newSuite, and a signed list that offers the second as an upgrade. Tests then spoil one part of
// this and compare the prefix with m_before. The server is shared by the suite, while the work
// folder and the key belong to one test.
class UpdateDownload : public ::testing::Test {
protected:
    // One server for the suite (starting one costs more than the tests); each test serves a
    // folder of its own below it.
    static void SetUpTestSuite()
    {
        // The folder must exist before the server, which is given its path and serves from it
        // until the suite ends.
        s_root = new testsupport::TempDir;
        s_server = new HttpsServer(s_root->path(), Certificates().localCert, Certificates().localKey);
    }
    static void TearDownTestSuite()
    {
        // The reverse of the order of creation: the server goes first, so it does not outlive the
        // folder it serves.
        delete s_server;
        delete s_root;
    }

    // Several tests call this again inside a loop, so it must be repeatable. A repeated call
    // changes m_www, m_baseUrl and m_before, but keeps m_work, m_downloads and m_key; what one
    // pass leaves in the download folder is still there in the next. An ASSERT that fails in such
    // a call ends only SetUp, not the calling test.
    void SetUp() override
    {
        // The counter is static and never goes back, so files served for an earlier test or loop
        // pass cannot be met again: the first call serves t1 at baseUrl() + "t1/", the next one
        // t2.
        ++s_folders;
        m_wwwPath = s_root->file(QStringLiteral("t%1").arg(s_folders));
        m_baseUrl = s_server->baseUrl() + QStringLiteral("t%1/").arg(s_folders);
        m_www.path = m_wwwPath;
        WriteTree(m_prefix, SuiteFiles(QStringLiteral("6.1"), 20));
        WriteTree(m_newSuite, SuiteFiles(QStringLiteral("6.2"), 24));
        // The served "setup.exe" is in truth a plain tar of the new suite; the name matters to the
        // list and the download, the content to the installation.
        ASSERT_TRUE(MakeTar(m_newSuite, m_work.file(QStringLiteral("setup.tar"))));
        QByteArray archive;
        ASSERT_TRUE(plat::readWholeFile(m_work.file(QStringLiteral("setup.tar")), archive));
        WriteTree(m_www.path, {{QStringLiteral("zandrel_setup.exe"), archive}});
        // Must follow the writing of the served archive, because Entry reads its size and SHA-256
        // from the served file.
        PublishList("[Zandrel]\nUpdate=1\nVersion=6.2\n[Files]\n" + Entry("zandrel_setup.exe", "6.2"));
        // The check compares the list with these registered versions, not with the files in the
        // prefix: 6.2 against 6.1 is what makes the default case an upgrade.
        RegisterInstalled(QStringLiteral("6.1"), {{QStringLiteral("Tolvery.exe"), QStringLiteral("6.1.0")}});
        // Taken after the prefix is written, as the state that a refused update has to leave
        // unchanged.
        m_before = testsupport::treeContents(m_prefix);
    }

    // Signs with the key whose public half Context hands to the check, so a list published here
    // passes the signature test whatever it says. A later call in the same test puts a new list in
    // place of the old one.
    void PublishList(const QByteArray& list) { m_key.writeSigned(m_www.file(QStringLiteral("updateslist.ini")), list); }
    /// The list's line for the file served as name: "name=version;size;sha256".
    QByteArray Entry(const char* name, const char* version) const
    {
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value; a file that cannot be read gives an entry of size 0 and a recorded failure.
        QByteArray content;
        EXPECT_TRUE(plat::readWholeFile(m_www.file(QString::fromLatin1(name)), content)) << name;
        // Describes the file as it is at this moment. For 10240 bytes at version 6.2 the line is
        // "zandrel_setup.exe=6.2;10240;" and 64 hex digits. A test that wants a mismatch takes the
        // entry first and changes the file afterwards.
        return QByteArray(name) + '=' + version + ';' + QByteArray::number(content.size()) + ';'
               + QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex() + '\n';
    }
    /// What the download folder holds (names, hidden ones too).
    QStringList Downloads() const
    {
        // Hidden names are included because an unfinished download may lie under one, and "." and
        // ".." are left out so that an empty folder gives an empty list. A folder that does not
        // exist gives an empty list too.
        return QDir(m_downloads).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    // The settings under which a check succeeds: the matching public key, the test authority's
    // certificate and a transfer limit of 20 seconds. It returns a copy, so a test can spoil one
    // setting without touching the fixture. Call it after SetUp, as the URL changes there.
    UpdateCheckContext Context(const QString& url) const
    {
        UpdateCheckContext context;
        context.downloadUrl = url;
        context.downloadFolder = m_downloads;
        context.publicKey = m_key.publicKey();
        context.https.caFile = Certificates().caFile;
        context.https.transferTimeoutSeconds = 20;
        return context;
    }

    bool Install(const CUpdateCheck& check, bool upgrade, QString* error)
    {
        // Runs the installation in this process, without the patch program. The archives carry the
        // size and SHA-256 from the list, and NewVersions is what gets recorded as installed.
        return InstallUpdate({m_prefix, check.DownloadedArchives(), upgrade, check.NewVersions()}, error);
    }

    // Offers the same file() call as the temporary folders, but its path can be moved to the next
    // served folder by SetUp.
    struct Www {
        QString path;
        QString file(const QString& name) const { return path + QLatin1Char('/') + name; }
    };

    static inline testsupport::TempDir* s_root = nullptr;
    static inline HttpsServer* s_server = nullptr;
    static inline int s_folders = 0;
    QString m_wwwPath;
    QString m_baseUrl;
    Www m_www{};
    testsupport::TempRegistry m_registry;
    // Must stay declared before m_prefix, m_newSuite and m_downloads: members are initialised in
    // order of declaration, and those three call m_work.file().
    testsupport::TempDir m_work;
    QString m_prefix = m_work.file(QStringLiteral("suite"));
    QString m_newSuite = m_work.file(QStringLiteral("new"));
    QString m_downloads = m_work.file(QStringLiteral("downloads"));
    // One key per test object, kept over repeated SetUp calls, so a context made before or after
    // such a call still fits the lists signed here.
    SigningKey m_key;
    QMap<QString, QByteArray> m_before;
};

TEST_F(UpdateDownload, ASignedUpgradeIsDownloadedVerifiedAndInstalled)
{
    ASSERT_TRUE(s_server->running());
    CUpdateCheck check(Context(m_baseUrl));
    // The argument true asks for the download as well; with false the check stops at telling what
    // the list offers.
    ASSERT_EQ(check.CheckUpdateAvailability(true), kUpdateUpgrade) << qPrintable(check.LastError());
    ASSERT_EQ(check.DownloadedArchives().size(), 1);
    EXPECT_EQ(check.DownloadedArchives()[0].path, m_downloads + QStringLiteral("/zandrel_setup.exe"));

    QString error;
    ASSERT_TRUE(Install(check, true, &error)) << qPrintable(error);
    // An upgrade replaces the suite as a whole, so the prefix must equal the new tree exactly,
    // with nothing of 6.1 left among its 24 files.
    EXPECT_EQ(testsupport::treeContents(m_prefix), testsupport::treeContents(m_newSuite));
    plat::RegValue version;
    // The result of the query is not looked at: a value that is missing leaves version.text empty
    // and fails the comparison below.
    plat::Registry::queryValue(plat::RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel"),
                               QStringLiteral("RegisteredVersion"), version);
    EXPECT_EQ(version.text, QStringLiteral("6.2"));
    // The call returns how many left-over folders it removed, so 0 shows that the installation had
    // already cleared its own.
    EXPECT_EQ(RemoveStaleWorkFolders(m_prefix), 0) << "no work folder is left beside the prefix";

    // The same list is read again; 6.2 now meets the 6.2 that the installation recorded, and
    // nothing is offered.
    CUpdateCheck again(Context(m_baseUrl));
    EXPECT_EQ(again.CheckUpdateAvailability(true), kUpdateNone) << "the recorded version is the one installed";
}

TEST_F(UpdateDownload, ADownloadLeavesTheUsersFilesNamedLikeTemporaryFiles)
{
    ASSERT_TRUE(s_server->running());
    // Made by the test and not by the check, because the look-alike files have to be in the folder
    // before the download begins.
    QDir().mkpath(m_downloads);
    ::chmod(plat::encodePath(m_downloads).constData(), 0700);
    const testsupport::PartFileLookAlikes lookAlikes(m_downloads);
    CUpdateCheck check(Context(m_baseUrl));
    ASSERT_EQ(check.CheckUpdateAvailability(true), kUpdateUpgrade) << qPrintable(check.LastError());
    lookAlikes.ExpectOnlyTheKilledWritersGone();
    // The finished zandrel_setup.exe does not contain ".zandrel-" and drops out here, leaving the
    // temporary names. They are sorted because the comparison below depends on order.
    QStringList temporary = Downloads().filter(QStringLiteral(".zandrel-"));
    temporary.sort();
    EXPECT_EQ(temporary, lookAlikes.StayingNames()) << "nothing of the download stays but the file";
}

TEST_F(UpdateDownload, ADownloadFolderThatIsALinkIsRefused)
{
    // The download folder's name leads elsewhere: nothing is written there, and the check says so.
    ASSERT_TRUE(s_server->running());
    // The target is a real folder with the owner's rights only, so the link itself is the one
    // thing left to refuse.
    const QString elsewhere = m_work.file(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    ::chmod(plat::encodePath(elsewhere).constData(), 0700);
    ASSERT_EQ(::symlink(plat::encodePath(elsewhere).constData(), plat::encodePath(m_downloads).constData()), 0);
    CUpdateCheck check(Context(m_baseUrl));
    // Only the upgrade result is ruled out here; the message below is what ties the failure to the
    // folder.
    EXPECT_NE(check.CheckUpdateAvailability(true), kUpdateUpgrade);
    EXPECT_TRUE(check.LastError().contains(m_downloads + QStringLiteral(" is not a folder."))) << qPrintable(check.LastError());
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(testsupport::treeContents(m_prefix), m_before);
}

TEST_F(UpdateDownload, SignedPatchesAreUnpackedOverTheInstalledSuite)
{
    ASSERT_TRUE(s_server->running());
    // Registers the suite at 6.2, the list's version, so that no upgrade is due and the components
    // decide. Tolvery.exe goes from 6.2.0 to 6.2.1 and is offered; Brisnal.exe is equal at 6.2.0
    // and is not.
    RegisterInstalled(QStringLiteral("6.2"), {{QStringLiteral("Tolvery.exe"), QStringLiteral("6.2.0")},
                                              {QStringLiteral("Brisnal.exe"), QStringLiteral("6.2.0")}});
    // One path that the suite already has and one that it lacks, to cover both replacing and
    // adding.
    const QString patchTree = m_work.file(QStringLiteral("patch"));
    WriteTree(patchTree, {{QStringLiteral("bin/file1"), "patched Tolvery\n"}, {QStringLiteral("bin/tolvery-extra"), "new\n"}});
    ASSERT_TRUE(MakeTar(patchTree, m_work.file(QStringLiteral("tolvery.tar"))));
    QByteArray archive;
    ASSERT_TRUE(plat::readWholeFile(m_work.file(QStringLiteral("tolvery.tar")), archive));
    WriteTree(m_www.path, {{QStringLiteral("tolvery.zip"), archive}});
    // The file entry carries the component's version 6.2.1, not the suite's 6.2, since a patch
    // archive is matched against its component.
    PublishList("[Zandrel]\nUpdate=1\nVersion=6.2\n[ComponentVersions]\nTolvery.exe=6.2.1\nBrisnal.exe=6.2.0\n[Files]\n"
                + Entry("tolvery.zip", "6.2.1"));

    CUpdateCheck check(Context(m_baseUrl));
    ASSERT_EQ(check.CheckUpdateAvailability(true), kUpdatePatches) << qPrintable(check.LastError());
    EXPECT_EQ(check.FoundUpdateText(), QStringLiteral("\nTolvery.exe (6.2.1)"));
    QString error;
    // With upgrade false the archive is laid over the installed tree instead of replacing it; the
    // expected map below is therefore the old tree with two entries changed.
    ASSERT_TRUE(Install(check, false, &error)) << qPrintable(error);

    QMap<QString, QByteArray> expected = m_before;
    expected.insert(QStringLiteral("/bin/file1"), "patched Tolvery\n");
    expected.insert(QStringLiteral("/bin/tolvery-extra"), "new\n");
    EXPECT_EQ(testsupport::treeContents(m_prefix), expected) << "the patch's files replace or join, the rest stays";
    plat::RegValue version;
    // Component versions are kept as values under the InstalledVersion subkey, apart from the
    // suite's RegisteredVersion one level up.
    plat::Registry::queryValue(plat::RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel\\InstalledVersion"),
                               QStringLiteral("Tolvery.exe"), version);
    EXPECT_EQ(version.text, QStringLiteral("6.2.1"));
}

TEST_F(UpdateDownload, RefusedDownloadsSayWhyAndLeaveThePrefixAlone)
{
    ASSERT_TRUE(s_server->running());
    // Serves a folder with a good list and archive, so its certificate is the only thing wrong
    // with it. It stays on the folder of the first SetUp while the loop moves on.
    HttpsServer otherHost(m_www.path, Certificates().otherHostCert, Certificates().otherHostKey);
    ASSERT_TRUE(otherHost.running());
    const SigningKey stranger;

    // arrange may change the served files or the context, and so runs after both are made and
    // before the check is constructed.
    struct Case {
        const char* name;
        std::function<void(UpdateCheckContext&)> arrange;
        int expected;
        const char* message;
    };
    // Built once from the first folder's URL. That the loop later serves other folders does not
    // matter, as the scheme is refused before anything is read.
    const QString httpUrl = QString(m_baseUrl).replace(QStringLiteral("https://"), QStringLiteral("http://"));
    const Case cases[] = {
        {"tampered archive",
         [&](UpdateCheckContext&) {
             QByteArray archive;
             plat::readWholeFile(m_www.file(QStringLiteral("zandrel_setup.exe")), archive);
             // Flips one bit in the middle and keeps the length, so the size check passes and the
             // SHA-256 has to find the change.
             archive[archive.size() / 2] = char(archive[archive.size() / 2] ^ 0x20);
             WriteTree(m_www.path, {{QStringLiteral("zandrel_setup.exe"), archive}});
         },
         kUpdateDownloadFailed, "SHA-256 differs"},
        {"wrong key", [&](UpdateCheckContext& c) { c.publicKey = stranger.publicKey(); }, kUpdateListUnreadable,
         "signature does not match"},
        {"truncated download",
         [&](UpdateCheckContext&) { WriteTree(m_www.path, {{QStringLiteral("zandrel_setup.exe.truncate"), ""}}); },
         kUpdateDownloadFailed, "before the whole file came"},
        {"plain http", [&](UpdateCheckContext& c) { c.downloadUrl = httpUrl; }, kUpdateListUnreadable,
         "must begin with https://"},
        {"certificate for another host", [&](UpdateCheckContext& c) { c.downloadUrl = otherHost.baseUrl(); },
         kUpdateListUnreadable, "certificate"},
        {"authority not trusted", [&](UpdateCheckContext& c) { c.https.caFile.clear(); }, kUpdateListUnreadable,
         "certificate"},
    };
    for (const Case& c : cases) {
        SetUp(); // a fresh server folder for each case
        // Made after SetUp, which has just changed m_baseUrl; an earlier context would point at
        // the previous case's folder.
        UpdateCheckContext context = Context(m_baseUrl);
        c.arrange(context);
        CUpdateCheck check(context);
        EXPECT_EQ(check.CheckUpdateAvailability(true), c.expected) << c.name;
        EXPECT_TRUE(check.LastError().contains(QLatin1String(c.message), Qt::CaseInsensitive))
            << c.name << ": " << qPrintable(check.LastError());
        // A failed check must not hand out an archive, since the caller would pass whatever is
        // listed here to the installation.
        EXPECT_TRUE(check.DownloadedArchives().isEmpty()) << c.name;
        EXPECT_FALSE(QFileInfo::exists(m_downloads + QStringLiteral("/zandrel_setup.exe"))) << c.name << ": nothing is kept";
        EXPECT_EQ(testsupport::treeContents(m_prefix), m_before) << c.name;
        ::unlink(plat::encodePath(m_www.file(QStringLiteral("zandrel_setup.exe.truncate"))).constData());
    }
}

TEST_F(UpdateDownload, AnArchiveAlteredAfterTheDownloadIsDeletedAndNotInstalled)
{
    ASSERT_TRUE(s_server->running());
    CUpdateCheck check(Context(m_baseUrl));
    ASSERT_EQ(check.CheckUpdateAvailability(true), kUpdateUpgrade) << qPrintable(check.LastError());
    // Carries the path, size and SHA-256 from the verified list. The cases below change the file
    // but keep this record, as if the change came between download and installation.
    const UpdateArchive archive = check.DownloadedArchives().value(0);
    QByteArray bytes;
    ASSERT_TRUE(plat::readWholeFile(archive.path, bytes));
    // Works on a copy, because replace changes the array it is called on and the second case needs
    // the original bytes. Byte 10 differs in one bit and the length is the same, so this case
    // reaches the SHA-256; the added byte is caught by the size.
    const QByteArray altered = QByteArray(bytes).replace(10, 1, QByteArray(1, char(bytes[10] ^ 1)));

    struct Case {
        const char* name;
        QByteArray content;
        const char* message;
    } const cases[] = {{"altered archive", altered, "SHA-256 differs"}, {"a byte added", bytes + 'x', "bytes, not the"}};
    for (const Case& c : cases) {
        // Needed in each pass, as the failed installation of the pass before has deleted the file.
        WriteTree(m_downloads, {{QStringLiteral("zandrel_setup.exe"), c.content}});
        QString error;
        EXPECT_FALSE(InstallUpdate({m_prefix, {archive}, true, check.NewVersions()}, &error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << c.name << ": " << qPrintable(error);
        EXPECT_FALSE(QFileInfo::exists(archive.path)) << c.name << ": a file that fails is deleted";
        EXPECT_EQ(testsupport::treeContents(m_prefix), m_before) << c.name;
    }
}

TEST_F(UpdateDownload, ACopyIsReusedOnlyWhenSizeTimeAndSha256AllFit)
{
    ASSERT_TRUE(s_server->running());
    const QString local = m_downloads + QStringLiteral("/zandrel_setup.exe");
    CUpdateCheck first(Context(m_baseUrl));
    ASSERT_EQ(first.CheckUpdateAvailability(true), kUpdateUpgrade) << qPrintable(first.LastError());
    // The server file's modification time is the reference from which the cases set the local
    // copy's time.
    struct stat server {};
    ASSERT_EQ(::stat(plat::encodePath(m_www.file(QStringLiteral("zandrel_setup.exe"))).constData(), &server), 0);

    // The limit is 5 seconds either way, with 5 itself included: +5 and -5 keep the copy, +6
    // fetches anew. The last case has the right time and size, so only the SHA-256 can tell that
    // the content is wrong.
    struct Case {
        const char* name;
        int secondsOff;
        bool alter;
        bool reused;
    } const cases[] = {
        {"5 seconds off", 5, false, true},
        {"6 seconds off", 6, false, false},
        {"5 seconds early", -5, false, true},
        {"right time, altered content", 0, true, false},
    };
    for (const Case& c : cases) {
        if (c.alter) {
            QByteArray bytes;
            plat::readWholeFile(local, bytes);
            bytes[0] = char(bytes[0] ^ 1);
            WriteTree(m_downloads, {{QStringLiteral("zandrel_setup.exe"), bytes}});
        }
        // Set after the content is written, since writing would move the time to now.
        const utimbuf times{server.st_mtime + c.secondsOff, server.st_mtime + c.secondsOff};
        ASSERT_EQ(::utime(plat::encodePath(local).constData(), &times), 0);
        struct stat before {};
        ::stat(plat::encodePath(local).constData(), &before);
        CUpdateCheck check(Context(m_baseUrl));
        ASSERT_EQ(check.CheckUpdateAvailability(true), kUpdateUpgrade) << c.name << ": " << qPrintable(check.LastError());
        struct stat after {};
        ::stat(plat::encodePath(local).constData(), &after);
        // The inode tells the two outcomes apart: a kept copy has the same one, a download puts
        // another file in its place.
        EXPECT_EQ(before.st_ino == after.st_ino, c.reused) << c.name << ": a new download is a new file";
        // A kept copy keeps its own time, such as the server's plus 5; a new download gets the
        // server's time, so the copy 6 seconds off ends at 0 off.
        EXPECT_EQ(after.st_mtime, c.reused ? before.st_mtime : server.st_mtime) << c.name;
        // Kept or fetched, the file must fit the size and SHA-256 first listed; an empty text
        // means no problem was found.
        EXPECT_EQ(CheckDownloadedFile(first.DownloadedArchives().value(0)), QString()) << c.name;
    }
}

TEST_F(UpdateDownload, ALongListIsReadToItsEndVerifiedWholeAndCutForUse)
{
    ASSERT_TRUE(s_server->running());
    // The version stands ahead of 20000 filler characters. The signature covers the whole text, so
    // a list cut short before it is verified would fail, while one cut afterwards still gives the
    // upgrade.
    QByteArray list("[Zandrel]\nUpdate=1\nVersion=6.2\n");
    list += QByteArray(20000, ';');
    list += "\n[ComponentVersions]\n";
    PublishList(list);
    CUpdateCheck check(Context(m_baseUrl));
    // No download is asked for, so the list can do without a [Files] section.
    EXPECT_EQ(check.CheckUpdateAvailability(false), kUpdateUpgrade) << qPrintable(check.LastError());
}

TEST_F(UpdateDownload, PerformAsksThenStartsTheInstallationOnTheVerifiedArchive)
{
    ASSERT_TRUE(s_server->running());
    // Names the real patch program, so the Yes case below runs a true installation in a process of
    // its own.
    const PerformContext perform{QStringLiteral(ZANDRELPATCH_EXE), m_prefix, false, false, {}};
    {
        // The block ends the prepared answers and the record of started programs before the Yes
        // case sets up its own.
        testsupport::DialogAnswers answers;
        answers.answer(IDNO, {}, QStringLiteral("upgrade to version 6.2"));
        testsupport::StartedPrograms started;
        CUpdateCheck check(Context(m_baseUrl));
        // The result says what was found, not what was installed: it is the same for No and Yes,
        // and the started programs show the difference.
        EXPECT_EQ(PerformUpdate(check, perform, true), kUpdateUpgrade);
        EXPECT_EQ(answers.unusedAnswers(), 0);
        EXPECT_TRUE(started.all().isEmpty()) << "No starts nothing";
    }
    testsupport::DialogAnswers answers;
    answers.answer(IDYES, {}, QStringLiteral("upgrade to version 6.2"));
    testsupport::StartedPrograms started;
    CUpdateCheck check(Context(m_baseUrl));
    EXPECT_EQ(PerformUpdate(check, perform, true), kUpdateUpgrade);
    const std::optional<plat::StartedProcess> patch = started.take(QStringLiteral(ZANDRELPATCH_EXE));
    ASSERT_TRUE(patch.has_value());
    EXPECT_TRUE(patch->arguments.contains(QStringLiteral("-UPGRADE")));
    // The installation runs in another process, so the prefix can be compared only after that has
    // ended; a minute is allowed.
    ASSERT_TRUE(testsupport::StartedPrograms::waitForEnd(patch->pid, 60000));
    EXPECT_EQ(testsupport::treeContents(m_prefix), testsupport::treeContents(m_newSuite));
}

TEST_F(UpdateDownload, PerformReportsAnArchiveThatFailsRightBeforeTheStart)
{
    ASSERT_TRUE(s_server->running());
    testsupport::StartedPrograms started;
    CUpdateCheck check(Context(m_baseUrl));
    const PerformContext perform{QStringLiteral(ZANDRELPATCH_EXE), m_prefix, false, false, {}};
    // The archive is altered while the question waits, after its download was verified.
    QStringList errors;
    // The hook plays the user. The upgrade question is answered Yes after one bit of the archive
    // has been changed; any other dialog is taken as an error message, recorded and closed with
    // OK.
    const plat::DialogAnswerHook previous = plat::setDialogAnswerHook([&](const plat::DialogRequest& request) -> std::optional<int> {
        if (!request.text.contains(QLatin1String("upgrade to version"))) {
            errors.append(request.text);
            return IDOK;
        }
        QByteArray bytes;
        plat::readWholeFile(m_downloads + QStringLiteral("/zandrel_setup.exe"), bytes);
        bytes[5] = char(bytes[5] ^ 1);
        WriteTree(m_downloads, {{QStringLiteral("zandrel_setup.exe"), bytes}});
        return IDYES;
    });
    EXPECT_EQ(PerformUpdate(check, perform, true), kUpdateUpgrade);
    // Restored before the first ASSERT, which could leave the test early: the hook refers to local
    // variables and must not outlive them.
    plat::setDialogAnswerHook(previous);
    // Exactly one message, so the user is neither left without a reason nor told twice.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QLatin1String("SHA-256 differs"))) << qPrintable(errors[0]);
    EXPECT_TRUE(started.all().isEmpty()) << "a file that fails its check is never run";
    EXPECT_FALSE(QFileInfo::exists(m_downloads + QStringLiteral("/zandrel_setup.exe")));
    EXPECT_EQ(testsupport::treeContents(m_prefix), m_before);
}

TEST_F(UpdateDownload, ForcedModeWaitsForARunningInstallationAndDoesNotRepeatIt)
{
    ASSERT_TRUE(s_server->running());
    struct Case {
        int runningTests; // how many tests find the installation running
        int expected;
        bool started;
    } const cases[] = {{0, kUpdateUpgrade, true}, {3, kUpdateUpgrade, false}, {50, kUpdateStillRunning, false}};
    for (const Case& c : cases) {
        testsupport::StartedPrograms started;
        int tests = 0;
        int waits = 0;
        // With 3 running tests, the first call returns false, calls 2 to 4 true and call 5 false.
        // tests is raised on the left of &&, so the right side already sees the new count.
        UpdateCheckContext context = Context(m_baseUrl);
        // The first test is the check's own (a running patch program makes it find nothing).
        context.isProcessRunning = [&](const QString&) { return tests++ > 0 && tests <= c.runningTests + 1; };
        CUpdateCheck check(context);
        // /bin/true takes the patch program's place, as only the start matters here. The last
        // member replaces the real pause between two tests, so waits are counted and cost no time.
        const PerformContext perform{QStringLiteral("/bin/true"), m_prefix, true, false, [&] { ++waits; }};
        // With 0 the installation is started at once; with 3 another one was seen to end, so it is
        // not repeated; with 50 the waiting is given up and nothing is started.
        EXPECT_EQ(PerformUpdate(check, perform, false), c.expected) << c.runningTests;
        // One wait follows each test that finds the installation running, up to 10: 0, 3 and 10
        // waits for the three cases.
        EXPECT_EQ(waits, std::min(c.runningTests, 10)) << c.runningTests;
        EXPECT_EQ(!started.all().isEmpty(), c.started) << c.runningTests;
    }
}

TEST_F(UpdateDownload, OnlyTheFileTheSignedListNamesAtItsVersionIsInstalled)
{
    ASSERT_TRUE(s_server->running());
    // Archives of an earlier release, signed by the same publisher: one of the listed archive's
    // size (a tar of as many files of the same lengths) and one of another size.
    QByteArray sameSize, otherSize;
    // 24 is the file count of the listed archive and "6.0" is as long as "6.2", which makes the
    // tars equal in size; 12 files give a smaller one.
    for (auto [files, out] : {std::pair{24, &sameSize}, std::pair{12, &otherSize}}) {
        const QString tree = m_work.file(QStringLiteral("old%1").arg(files));
        WriteTree(tree, SuiteFiles(QStringLiteral("6.0"), files));
        ASSERT_TRUE(MakeTar(tree, tree + QStringLiteral(".tar")));
        ASSERT_TRUE(plat::readWholeFile(tree + QStringLiteral(".tar"), *out));
    }
    const QByteArray head = "[Zandrel]\nUpdate=1\nVersion=6.2\n";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
    } const cases[] = {
        {"an earlier signed archive of the same size in place of the listed one",
         [&] {
             // Taken before the served file is replaced, so the list keeps the size and SHA-256 of
             // the 6.2 archive.
             const QByteArray entry = Entry("zandrel_setup.exe", "6.2");
             // The old archive carries a valid signature of the right key; it must be refused all
             // the same, because its content is not what the list names.
             m_key.writeSigned(m_www.file(QStringLiteral("zandrel_setup.exe")), sameSize);
             PublishList(head + "[Files]\n" + entry);
         },
         "SHA-256"},
        {"an earlier signed archive of another size",
         [&] {
             const QByteArray entry = Entry("zandrel_setup.exe", "6.2");
             m_key.writeSigned(m_www.file(QStringLiteral("zandrel_setup.exe")), otherSize);
             PublishList(head + "[Files]\n" + entry);
         },
         "bytes"},
        {"the entry names another version", [&] { PublishList(head + "[Files]\n" + Entry("zandrel_setup.exe", "9.0")); },
         "9.0"},
        {"no entry for the file", [&] { PublishList(head + "[Files]\ntolvery.zip=6.2;10;" + QByteArray(64, 'a') + '\n'); },
         "does not name"},
        {"an entry without its SHA-256", [&] { PublishList(head + "[Files]\nzandrel_setup.exe=6.2;10240\n"); },
         "does not name"},
    };
    // Guards the first case: with different sizes it would be refused for its size and would not
    // test the SHA-256.
    ASSERT_EQ(sameSize.size(), QFileInfo(m_www.file(QStringLiteral("zandrel_setup.exe"))).size());
    for (const Case& c : cases) {
        SetUp();
        c.arrange();
        CUpdateCheck check(Context(m_baseUrl));
        EXPECT_EQ(check.CheckUpdateAvailability(true), kUpdateDownloadFailed) << c.name;
        EXPECT_TRUE(check.LastError().contains(QLatin1String(c.message))) << c.name << ": " << qPrintable(check.LastError());
        EXPECT_TRUE(check.DownloadedArchives().isEmpty()) << c.name;
        // The download folder is shared by the passes, so a file left by one case would also show
        // up here in a later one.
        EXPECT_EQ(Downloads(), QStringList()) << c.name << ": nothing is kept";
        EXPECT_EQ(testsupport::treeContents(m_prefix), m_before) << c.name;
    }
}

TEST_F(UpdateDownload, AListOlderThanTheInstallationIsRefused)
{
    ASSERT_TRUE(s_server->running());
    // The suite's 6.0 is older than the installed 6.1, while Tolvery.exe at 6.1.5 is newer than
    // the registered 6.1.0. Without the refusal of the whole list, that component would be
    // offered.
    PublishList("[Zandrel]\nUpdate=1\nVersion=6.0\n[ComponentVersions]\nTolvery.exe=6.1.5\n[Files]\n"
                + Entry("zandrel_setup.exe", "6.0"));
    // The refusal belongs to reading the list, so it must come with and without a download.
    for (const bool download : {false, true}) {
        CUpdateCheck check(Context(m_baseUrl));
        EXPECT_EQ(check.CheckUpdateAvailability(download), kUpdateListUnreadable) << download;
        EXPECT_TRUE(check.LastError().contains(QLatin1String("6.0")) && check.LastError().contains(QLatin1String("6.1")))
            << qPrintable(check.LastError());
        EXPECT_TRUE(check.FoundUpdateText().isEmpty()) << "no component of an old list is offered";
        EXPECT_EQ(Downloads(), QStringList());
    }
}

TEST_F(UpdateDownload, ADownloadStopsAtTheSizeTheListGivesWhateverTheServerSends)
{
    ASSERT_TRUE(s_server->running());
    constexpr qint64 kGiB = qint64(1) << 30;
    // 200 MiB, that is 209715200 bytes: about a fifth of what the server is ready to send, so a
    // body collected in memory would go over it.
    constexpr long long kResidentLimit = 200ll << 20;
    using testsupport::Misbehaviour;
    struct Case {
        const char* name;
        const char* file;
        Misbehaviour misbehaviour;
        int expected;
    } const cases[] = {
        {"archive: 1 GiB without a length", "zandrel_setup.exe", Misbehaviour::FloodClose, kUpdateDownloadFailed},
        {"archive: 1 GiB announced and sent", "zandrel_setup.exe", Misbehaviour::FloodLength, kUpdateDownloadFailed},
        {"archive: 1 GiB in chunks", "zandrel_setup.exe", Misbehaviour::FloodChunked, kUpdateDownloadFailed},
        {"list: 1 GiB without a length", "updateslist.ini", Misbehaviour::FloodClose, kUpdateListUnreadable},
        {"list: 1 GiB in chunks", "updateslist.ini", Misbehaviour::FloodChunked, kUpdateListUnreadable},
    };
    for (const Case& c : cases) {
        SetUp();
        ::mkdir(plat::encodePath(m_downloads).constData(), 0700);
        // Taken after the download folder is made, so that its creation does not count as a
        // change; it covers the whole work folder, not just the prefix.
        const QMap<QString, QByteArray> work = testsupport::treeContents(m_work.path());
        testsupport::MakeServedFileMisbehave(m_www.file(QString::fromLatin1(c.file)), c.misbehaviour, kGiB);
        // The peak is kept by the process, so it is reset for each case; otherwise an earlier one
        // could hide or cause a failure here.
        ASSERT_TRUE(testsupport::resetPeakResident());
        const long long before = testsupport::peakResidentBytes();
        QElapsedTimer clock;
        clock.start();
        CUpdateCheck check(Context(m_baseUrl));
        EXPECT_EQ(check.CheckUpdateAvailability(true), c.expected) << c.name;
        EXPECT_LT(clock.elapsed(), 60000) << c.name;
        const long long peak = testsupport::peakResidentBytes();
        // The growth is checked in each case. The peak itself also holds what the process used
        // before, and is compared only where addressSpaceLimitsWork() allows it.
        EXPECT_LT(peak - before, kResidentLimit) << c.name << ": " << peak << " bytes resident at the peak";
        if (testsupport::addressSpaceLimitsWork()) {
            EXPECT_LT(peak, kResidentLimit) << c.name;
        }
        EXPECT_TRUE(check.LastError().contains(QLatin1String("larger than"))) << c.name << ": " << qPrintable(check.LastError());
        EXPECT_EQ(Downloads(), QStringList()) << c.name << ": nothing is kept";
        EXPECT_EQ(testsupport::treeContents(m_work.path()), work) << c.name << ": nothing is written anywhere";
    }
}

// A progress sink whose Cancel is pressed once the check has run for pressAfterMs, whether the
// check looks at it or not; it keeps what the check showed.
class CancellingSink : public ProgressSink {
public:
    // The clock starts here and not with the check, so construct the sink right before the check
    // is run.
    explicit CancellingSink(qint64 pressAfterMs) : m_pressAfterMs(pressAfterMs) { m_clock.start(); }
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        texts.append(text);
        return true;
    }
    // Goes through IsCancelled, so a check that looks for Cancel only by stepping also sets asked.
    bool StepIt(const QString&, qint64) override { return IsCancelled(); }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override
    {
        // The same lock guards texts and asked, so the check may report from one thread and ask
        // from another. The test reads both without it, once the check has returned.
        std::lock_guard<std::mutex> lock(m_mutex);
        asked = true;
        return m_clock.elapsed() >= m_pressAfterMs;
    }
    // Negative until the press is due: with a press at 500 ms, 620 ms on the clock gives 120.
    qint64 SincePress() const { return m_clock.elapsed() - m_pressAfterMs; }

    QStringList texts;
    mutable bool asked = false;

private:
    qint64 m_pressAfterMs;
    QElapsedTimer m_clock;
    mutable std::mutex m_mutex;
};

TEST_F(UpdateDownload, CancelStopsACheckWithinASecondWhereverItWaits)
{
    ASSERT_TRUE(s_server->running());
    // Accepts the test authority's certificate setup like the main server but gives no answer, so
    // the check waits already at the list.
    HttpsServer silent(m_wwwPath, Certificates().localCert, Certificates().localKey, HttpsServer::Behaviour::Silent);
    ASSERT_TRUE(silent.running());
    struct Case {
        const char* name;
        bool silentServer;
        const char* lastShown;
    } const cases[] = {
        {"the list, from a server that never answers", true, "Reading the list of updates"},
        {"the archive, whose body never comes", false, "Downloading zandrel_setup.exe"},
    };
    for (const Case& c : cases) {
        SetUp();
        // Set for both cases, though it counts only in the second; with the silent server the
        // check does not get as far as the archive.
        testsupport::MakeServedFileMisbehave(m_www.file(QStringLiteral("zandrel_setup.exe")), testsupport::Misbehaviour::Stall);
        CUpdateCheck check(Context(c.silentServer ? silent.baseUrl() : m_baseUrl));
        CancellingSink sink(500);
        check.SetProgress(&sink);
        EXPECT_EQ(check.CheckUpdateAvailability(true), kUpdateCancelled) << c.name;
        EXPECT_TRUE(sink.asked) << c.name;
        // The check must be back within a second of the press, about 1.5 seconds after the sink
        // was made. That is far below the 20 second transfer limit, so a timeout cannot pass for a
        // cancel.
        EXPECT_LT(sink.SincePress(), 1000) << c.name;
        // The last text shown proves where the check was waiting when Cancel came, so each case
        // tests the place it names.
        EXPECT_TRUE(!sink.texts.isEmpty() && sink.texts.last().startsWith(QLatin1String(c.lastShown)))
            << c.name << ": " << qPrintable(sink.texts.join(QLatin1String(" | ")));
        // The call itself returns kUpdateCancelled, while the stored result stays at kUpdateNone.
        EXPECT_EQ(check.LastResult(), kUpdateNone) << c.name << ": a cancelled check concludes nothing";
        EXPECT_EQ(check.LastError(), QStringLiteral("The check was cancelled.")) << c.name;
        EXPECT_EQ(Downloads(), QStringList()) << c.name << ": nothing is kept";
        EXPECT_EQ(testsupport::treeContents(m_prefix), m_before) << c.name;
    }
}

TEST_F(UpdateDownload, AStalledDownloadEndsAtTheStallLimit)
{
    ASSERT_TRUE(s_server->running());
    testsupport::MakeServedFileMisbehave(m_www.file(QStringLiteral("zandrel_setup.exe")), testsupport::Misbehaviour::Stall);
    UpdateCheckContext context = Context(m_baseUrl);
    // Far below the transfer limit of 20 seconds set by Context, so the two limits can be told
    // apart by the time the check takes.
    context.https.stallTimeoutSeconds = 2;
    QElapsedTimer clock;
    clock.start();
    CUpdateCheck check(context);
    EXPECT_EQ(check.CheckUpdateAvailability(true), kUpdateDownloadFailed);
    // An end before 20 seconds shows that the stall limit stopped the download and not the limit
    // on the whole transfer.
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(check.LastError().contains(QLatin1String("zandrel_setup.exe failed"))) << qPrintable(check.LastError());
    EXPECT_EQ(Downloads(), QStringList());
}

} // namespace
