// The updates list evaluated against the installed versions, without downloads: upgrade,
// patches for newer components, components the list adds or the machine no longer has, and the
// lists that disable updates.
#include "UpdateTestSupport.h"

#include "zandrelupdate/core/UpdateCheck.h"

#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace {

using updatetest::RegisterInstalled;
using updatetest::WriteTree;

class UpdateEvaluation : public ::testing::Test {
protected:
    int Evaluate(const QByteArray& list)
    {
        WriteTree(m_dir.path(), {{QStringLiteral("list.ini"), list}});
        const int result = m_check.EvaluateUpdatesList(m_dir.file(QStringLiteral("list.ini")), false);
        EXPECT_FALSE(QFileInfo::exists(m_dir.file(QStringLiteral("list.ini")))) << "the local list is deleted in every outcome";
        return result;
    }

    testsupport::TempRegistry m_registry;
    testsupport::TempDir m_dir;
    CUpdateCheck m_check{UpdateCheckContext{}};
};

TEST_F(UpdateEvaluation, TheUpdateSwitchAndTheVersionsDecideBeforeAnyComponent)
{
    struct Case {
        const char* list;
        const char* installed; // "" for none
        int expected;
        const char* why;
    } const cases[] = {
        {"[Zandrel]\nVersion=6.2\n", "6.1", kUpdateDisabled, "no Update key disables"},
        {"[Zandrel]\nUpdate=No\nVersion=6.2\n", "6.1", kUpdateDisabled, "No disables"},
        {"[Zandrel]\nUpdate=0\nVersion=6.2\n", "6.1", kUpdateDisabled, "0 disables"},
        {"[Zandrel]\nUpdate=yes\nVersion=6.2\n", "6.1", kUpdateUpgrade, "yes enables, newer product is an upgrade"},
        {"[Zandrel]\nUpdate=1\n", "6.1", kUpdateDisabled, "no offered version"},
        {"[Zandrel]\nUpdate=1\nVersion=6.2\n", "", kUpdateDisabled, "installed version unknown"},
        {"[Zandrel]\nUpdate=Y\nVersion=6.0\n[ComponentVersions]\nTolvery.exe=9.0\n", "6.1", kUpdateListUnreadable,
         "a list older than the installation is refused, its components unread"},
    };
    for (const auto& c : cases) {
        RegisterInstalled(QString::fromLatin1(c.installed), {{QStringLiteral("Tolvery.exe"), QStringLiteral("6.1.0")}});
        EXPECT_EQ(Evaluate(QByteArray(c.list)), c.expected) << c.why;
    }
}

TEST_F(UpdateEvaluation, AnUpgradeNamesTheOfferedVersion)
{
    RegisterInstalled(QStringLiteral("6.1"), {});
    EXPECT_EQ(Evaluate("[Zandrel]\nUpdate=1\nVersion=6.2.0\n"), kUpdateUpgrade);
    EXPECT_EQ(m_check.FoundUpdateText(), QStringLiteral("6.2.0"));
    const QList<QPair<QString, QString>> expected = {{QStringLiteral("RegisteredVersion"), QStringLiteral("6.2.0")}};
    EXPECT_EQ(m_check.NewVersions(), expected);
}

TEST_F(UpdateEvaluation, ComponentsNewerOlderAddedRemovedAndEmpty)
{
    RegisterInstalled(QStringLiteral("6.1"), {
                                                 {QStringLiteral("Tolvery.exe"), QStringLiteral("6.1.0")},  // newer offered
                                                 {QStringLiteral("Brisnal.exe"), QStringLiteral("6.1.2")},  // older offered
                                                 {QStringLiteral("Pellusk.exe"), QStringLiteral("6.1.0")},  // same
                                                 {QStringLiteral("Removed.exe"), QStringLiteral("1.0")},    // not in the list
                                                 {QStringLiteral("Zandrel.chm"), QStringLiteral("6.1")},    // newer help
                                                 {QStringLiteral("Blank.exe"), QString()},                  // no data
                                             });
    const QByteArray list = "[Zandrel]\nUpdate=1\nVersion=6.1\n"
                            "[ComponentVersions]\n"
                            "Tolvery.exe=6.1.1\nBrisnal.exe=6.1.0\nPellusk.exe=6.1\nZandrel.chm=6.2\n"
                            "Blank.exe=9.9\nAdded.exe=1.0\n";
    EXPECT_EQ(Evaluate(list), kUpdatePatches);
    EXPECT_EQ(m_check.FoundUpdateText(), QStringLiteral("\nTolvery.exe (6.1.1)\nZandrel.chm (6.2)"))
        << "only the newer components, in the registry's order; an added component is no update";
}

TEST_F(UpdateEvaluation, SameVersionsEverywhereIsNothingToInstall)
{
    RegisterInstalled(QStringLiteral("6.1"), {{QStringLiteral("Tolvery.exe"), QStringLiteral("6.1.1")}});
    EXPECT_EQ(Evaluate("[Zandrel]\nUpdate=1\nVersion=6.1.0\n[ComponentVersions]\nTolvery.exe=6.1.1\n"), kUpdateNone);
    EXPECT_TRUE(m_check.FoundUpdateText().isEmpty());
}

TEST_F(UpdateEvaluation, WithoutARegisteredVersionTheMainProgramsVersionLessItsLastFieldCounts)
{
    RegisterInstalled(QString(), {{QStringLiteral("Zandrel.exe"), QStringLiteral("6.1.0.64")},
                                  {QStringLiteral("Tolvery.exe"), QStringLiteral("6.1.0")}});
    EXPECT_EQ(Evaluate("[Zandrel]\nUpdate=1\nVersion=6.1.0\n[ComponentVersions]\nTolvery.exe=6.1.5\n"), kUpdatePatches)
        << "6.1.0.64 reads as 6.1.0, equal to the list, so the components are compared";
    EXPECT_EQ(Evaluate("[Zandrel]\nUpdate=1\nVersion=6.1.1\n"), kUpdateUpgrade);
}

TEST(UpdateCheckWhilePatching, ARunningInstallationMakesTheCheckFindNothingAtOnce)
{
    struct Case {
        bool patchRunning;
        int expected;
        int lastResult;
    } const cases[] = {{false, kUpdateListUnreadable, kUpdateListUnreadable}, {true, kUpdateNone, kUpdateListUnreadable}};
    UpdateCheckContext context;
    context.downloadUrl = QStringLiteral("http://127.0.0.1:1/");
    bool running = false;
    QStringList asked;
    context.isProcessRunning = [&](const QString& word) {
        asked.append(word);
        return running;
    };
    CUpdateCheck check(context);
    for (const Case& c : cases) {
        running = c.patchRunning;
        EXPECT_EQ(check.CheckUpdateAvailability(false), c.expected) << c.patchRunning;
        EXPECT_EQ(check.LastResult(), c.lastResult) << "a skipped check leaves the last result as it was";
    }
    EXPECT_EQ(asked, (QStringList{QStringLiteral("ZandrelPatch"), QStringLiteral("ZandrelPatch")}));
}

TEST(ComponentArchiveName, FollowsTheComponentsNameAndKind)
{
    struct Case {
        const char* component;
        const char* version;
        const char* expected;
    } const cases[] = {
        {"Tolvery.exe", "6.2", "tolvery.zip"},
        {"Zandrel.chm", "6.2", "zandrel6.2_chm.zip"},
        {"Zandrel.CHM", "6.2", "zandrel6.2_chm.zip"},
        {"README", "1.0", ".zip"},
        {"lib.Sync.so", "6.2", "lib.sync.zip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComponentArchiveName(QString::fromLatin1(c.component), QString::fromLatin1(c.version)),
                  QString::fromLatin1(c.expected))
            << c.component;
    }
}

} // namespace
