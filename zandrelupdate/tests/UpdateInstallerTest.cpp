// The installation step under faults: whatever step fails, and wherever the installing process
// is killed, the prefix holds either the whole old suite or the whole new one.
#include "UpdateTestSupport.h"

#include "zandrelupdate/core/UpdateInstaller.h"

#include "platform/FileRead.h"
#include "platform/Process.h"
#include "testsupport/Sandbox.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeContents.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <csignal>
#include <sys/stat.h>

namespace {

using namespace updatetest;

class UpdateInstaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir(plat::encodePath(m_downloads).constData(), 0700);
        WriteTree(m_newSuite, SuiteFiles(QStringLiteral("6.2"), 30));
        WriteTree(m_patchTree, {{QStringLiteral("bin/file1"), "patched\n"}, {QStringLiteral("share/zandrel/added"), "added\n"}});
        MakeArchive(m_newSuite, QStringLiteral("zandrel_setup.exe"));
        MakeArchive(m_patchTree, QStringLiteral("tolvery.zip"));
    }

    void MakeArchive(const QString& tree, const QString& name)
    {
        const QString tar = m_work.file(name + QStringLiteral(".tar"));
        ASSERT_TRUE(MakeTar(tree, tar));
        ASSERT_TRUE(plat::readWholeFile(tar, m_archives[name]));
    }

    // Puts the archive into the download folder again (a failed check deletes it), with the size
    // and SHA-256 a list gives it.
    UpdateArchive Archive(const QString& name)
    {
        WriteTree(m_downloads, {{name, m_archives[name]}});
        return {m_downloads + QLatin1Char('/') + name, m_archives[name].size(),
                QCryptographicHash::hash(m_archives[name], QCryptographicHash::Sha256)};
    }
    static QString Expect(const UpdateArchive& archive)
    {
        return QStringLiteral("-EXPECT:%1:%2").arg(archive.size).arg(QString::fromLatin1(archive.sha256.toHex()));
    }

    void FreshPrefix(int files)
    {
        testsupport::removeTree(m_prefix);
        WriteTree(m_prefix, SuiteFiles(QStringLiteral("6.1"), files));
    }

    bool NoWorkFolderLeft() const
    {
        for (const QString& name : QDir(m_work.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (name.startsWith(QLatin1String(".suite.update-")))
                return false;
        }
        return true;
    }

    testsupport::TempRegistry m_registry;
    testsupport::TempDir m_work;
    QString m_prefix = m_work.file(QStringLiteral("suite"));
    QString m_newSuite = m_work.file(QStringLiteral("new"));
    QString m_patchTree = m_work.file(QStringLiteral("patch"));
    QString m_downloads = m_work.file(QStringLiteral("downloads"));
    QMap<QString, QByteArray> m_archives;
};

TEST_F(UpdateInstaller, AFaultAtAnyStepLeavesTheOldSuiteWhole)
{
    std::mt19937 random(20261215);
    const QStringList steps = {QStringLiteral("verify"), QStringLiteral("workfolder"), QStringLiteral("copy"),
                               QStringLiteral("unpack"), QStringLiteral("exchange"), QStringLiteral("cleanup"),
                               QStringLiteral("record"), QString()};
    for (int round = 0; round < 40; ++round) {
        FreshPrefix(10 + int(random() % 20));
        const QMap<QString, QByteArray> before = testsupport::treeContents(m_prefix);
        const bool upgrade = random() % 2;
        const QString failing = steps[int(random() % steps.size())];
        const InstallRequest request{m_prefix,
                                     {Archive(upgrade ? QStringLiteral("zandrel_setup.exe") : QStringLiteral("tolvery.zip"))},
                                     upgrade,
                                     {}};
        QMap<QString, QByteArray> after = before;
        if (upgrade) {
            after = testsupport::treeContents(m_newSuite);
        } else {
            after.insert(QStringLiteral("/bin/file1"), "patched\n");
            after.insert(QStringLiteral("/share/zandrel/added"), "added\n");
        }
        QString error;
        const bool installed = InstallUpdate(request, &error, [&](const QString& step) { return step != failing; });
        // Steps after the switch cannot take the new suite back: it is installed all the same.
        const bool expectInstalled = failing.isEmpty() || failing == QLatin1String("cleanup") || failing == QLatin1String("record")
                                     || (upgrade && failing == QLatin1String("copy"));
        SCOPED_TRACE(qPrintable(QStringLiteral("round %1, %2, failing at '%3'").arg(round).arg(upgrade ? "upgrade" : "patch", failing)));
        EXPECT_EQ(installed, expectInstalled) << qPrintable(error);
        EXPECT_EQ(testsupport::treeContents(m_prefix), installed ? after : before);
        EXPECT_EQ(error.isEmpty(), installed) << "a failure says why";
        RemoveStaleWorkFolders(m_prefix);
        EXPECT_TRUE(NoWorkFolderLeft());
    }
}

TEST_F(UpdateInstaller, KillingTheInstallationAnywhereLeavesAWorkingSuite)
{
    std::mt19937 random(52);
    FreshPrefix(400);
    const QMap<QString, QByteArray> oldSuite = testsupport::treeContents(m_prefix);
    QMap<QString, QByteArray> patched = oldSuite;
    patched.insert(QStringLiteral("/bin/file1"), "patched\n");
    patched.insert(QStringLiteral("/share/zandrel/added"), "added\n");
    int killedBefore = 0;
    int killedAfter = 0;
    for (int round = 0; round < 12; ++round) {
        const UpdateArchive archive = Archive(QStringLiteral("tolvery.zip"));
        plat::ChildProcess patch;
        ASSERT_TRUE(patch.start(QStringLiteral(ZANDRELPATCH_EXE),
                                {QStringLiteral("-PREFIX:") + m_prefix, Expect(archive), QStringLiteral("--"), archive.path}));
        QThread::usleep(unsigned(random() % 60000));
        ::kill(patch.pid(), SIGKILL);
        patch.waitForFinished();
        const QMap<QString, QByteArray> now = testsupport::treeContents(m_prefix);
        if (now == oldSuite) {
            ++killedBefore;
        } else {
            EXPECT_EQ(now, patched) << "round " << round << ": the prefix is neither the old nor the new suite";
            ++killedAfter;
            WriteTree(m_prefix, {{QStringLiteral("bin/file1"), oldSuite.value(QStringLiteral("/bin/file1"))}});
            QFile::remove(m_prefix + QStringLiteral("/share/zandrel/added"));
        }
    }
    EXPECT_GT(killedBefore, 0) << "some kills came before the switch";

    // The next installation clears what the killed ones left and completes.
    plat::ChildProcess patch;
    const UpdateArchive archive = Archive(QStringLiteral("tolvery.zip"));
    ASSERT_TRUE(patch.start(QStringLiteral(ZANDRELPATCH_EXE),
                            {QStringLiteral("-PREFIX:") + m_prefix, Expect(archive), QStringLiteral("--"), archive.path}));
    ASSERT_TRUE(patch.waitForFinished(60000));
    EXPECT_EQ(patch.exitCode(), 0);
    EXPECT_EQ(testsupport::treeContents(m_prefix), patched);
    EXPECT_TRUE(NoWorkFolderLeft());
    RecordProperty("killed_after_switch", killedAfter);
}

TEST_F(UpdateInstaller, ThePatchProgramInstallsOnlyTheArchivesItIsToldOf)
{
    FreshPrefix(5);
    const QMap<QString, QByteArray> before = testsupport::treeContents(m_prefix);
    struct Case {
        const char* name;
        std::function<QStringList(const UpdateArchive&)> expect;
        int exitCode;
    } const cases[] = {
        {"another SHA-256",
         [](const UpdateArchive& a) {
             return QStringList{QStringLiteral("-EXPECT:%1:%2").arg(a.size).arg(QString(64, QLatin1Char('0')))};
         },
         1},
        {"another size", [](const UpdateArchive& a) { return QStringList{Expect({a.path, a.size - 1, a.sha256})}; }, 1},
        {"nothing expected", [](const UpdateArchive&) { return QStringList{}; }, 2},
        {"a SHA-256 too short", [](const UpdateArchive& a) { return QStringList{QStringLiteral("-EXPECT:%1:abc").arg(a.size)}; }, 2},
        {"two expected for one archive", [](const UpdateArchive& a) { return QStringList{Expect(a), Expect(a)}; }, 2},
    };
    for (const Case& c : cases) {
        const UpdateArchive archive = Archive(QStringLiteral("zandrel_setup.exe"));
        plat::ChildProcess patch;
        ASSERT_TRUE(patch.start(QStringLiteral(ZANDRELPATCH_EXE), QStringList{QStringLiteral("-PREFIX:") + m_prefix, QStringLiteral("-UPGRADE")}
                                                                      + c.expect(archive) + QStringList{QStringLiteral("--"), archive.path}));
        ASSERT_TRUE(patch.waitForFinished(60000)) << c.name;
        EXPECT_EQ(patch.exitCode(), c.exitCode) << c.name;
        EXPECT_EQ(testsupport::treeContents(m_prefix), before) << c.name;
        EXPECT_EQ(QFileInfo::exists(archive.path), c.exitCode == 2) << c.name << ": an archive that fails its check is deleted";
    }
}

TEST_F(UpdateInstaller, AnArchiveInAFolderOthersMayWriteIsNotUsed)
{
    FreshPrefix(5);
    const QMap<QString, QByteArray> before = testsupport::treeContents(m_prefix);
    const UpdateArchive archive = Archive(QStringLiteral("zandrel_setup.exe"));
    ::chmod(plat::encodePath(m_downloads).constData(), 0777);
    QString error;
    EXPECT_FALSE(InstallUpdate({m_prefix, {archive}, true, {}}, &error));
    EXPECT_TRUE(error.contains(QLatin1String("may be written by other users"))) << qPrintable(error);
    EXPECT_EQ(testsupport::treeContents(m_prefix), before);
}

} // namespace
