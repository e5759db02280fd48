/*
 * Checks how related programs and their folders are looked up through registry entries. A test
 * creates a file or leaves it out, writes the entry under the program's App Paths key, calls the
 * getter and compares the path and the log text. In the later tests the same getter is called
 * again after one more file or value is added, so the order of the steps carries the meaning.
 */
#include "Common/system/SiblingPrograms.h"

#include "Common/log/ProgramLog.h"
#include "Common/tests/CommonTestUtil.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using plat::RegRoot;
using plat::RegValue;
namespace Registry = plat::Registry;

namespace {

// Creates an empty file together with its missing parent folders. A failed ASSERT returns from
// this helper alone, so the calling test runs on with the failure recorded.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// With name left empty this writes the key's default value, the one that holds the program's full
// path.
void registerProgram(const QString& file, const RegValue& value, const QString& name = QString())
{
    ASSERT_EQ(Registry::setValue(RegRoot::LocalMachine, AppPathsKey(file), name, value), plat::RegOk);
}

} // namespace

class SiblingProgramsTest : public ::testing::Test {
protected:
    testsupport::TempRegistry m_registry;
    testsupport::TempDir m_dir;
    // m_dir must be declared before m_log, whose file path is built from it. Destruction runs in
    // reverse, so the log goes before its folder.
    commontest::ScopedLog m_log{m_dir.file(QStringLiteral("test.log"))};
};

TEST_F(SiblingProgramsTest, RegisteredProgramIsFound)
{
    const QString program = m_dir.file(QStringLiteral("bin/Tabrith"));
    touch(program);
    registerProgram(QStringLiteral("Tabrith.exe"), RegValue::fromString(program));
    EXPECT_EQ(GetTabrithPath(), program);
    EXPECT_TRUE(m_log.text().isEmpty());
}

TEST_F(SiblingProgramsTest, EnvironmentVariablesAreExpandedBeforeTheTest)
{
    // env has to live until the getter has run. The stored text then expands to "Program
    // Files/Varrick/Brisnal" below the test folder, so a blank in the path is covered too.
    const testsupport::ScopedEnv env("ZANDREL_TEST_PROGRAMS", plat::encodePath(m_dir.file(QStringLiteral("Program Files"))));
    const QString program = m_dir.file(QStringLiteral("Program Files/Varrick/Brisnal"));
    touch(program);
    registerProgram(QStringLiteral("Brisnal.exe"),
                    RegValue::fromString(QStringLiteral("%ZANDREL_TEST_PROGRAMS%/Varrick/Brisnal"),
                                         plat::RegType::ExpandString));
    EXPECT_EQ(GetBrisnalPath(), program);
}

TEST_F(SiblingProgramsTest, MissingRegistrationIsLogged)
{
    // Here the key itself is absent; further down the key exists but lacks its default value. Both
    // give an empty path, with different log lines.
    EXPECT_TRUE(GetTolveryPath().isEmpty());
    EXPECT_TRUE(m_log.text().contains(QStringLiteral("Tolvery not registered.")));

    // The key without its default value.
    registerProgram(QStringLiteral("Pellusk.exe"), RegValue::fromString(QStringLiteral("/opt")),
                    QStringLiteral("Path"));
    EXPECT_TRUE(GetPelluskPath().isEmpty());
    EXPECT_TRUE(m_log.text().contains(QStringLiteral("Pellusk val doesn't exist.")));
}

TEST_F(SiblingProgramsTest, RegisteredButMissingFileGivesEmptyAndLogsNothing)
{
    registerProgram(QStringLiteral("Tabrith.exe"), RegValue::fromString(m_dir.file(QStringLiteral("gone/Tabrith"))));
    EXPECT_TRUE(GetTabrithPath().isEmpty());
    EXPECT_TRUE(m_log.text().isEmpty());
}

TEST_F(SiblingProgramsTest, InstallPathMustBeAFolder)
{
    const QString program = m_dir.file(QStringLiteral("Zandrel"));
    touch(program);
    registerProgram(QStringLiteral("Zandrel.exe"), RegValue::fromString(program));
    // The default value and "Path" hold the same file: it is valid as a program but rejected as a
    // folder.
    registerProgram(QStringLiteral("Zandrel.exe"), RegValue::fromString(program), QStringLiteral("Path"));
    EXPECT_EQ(GetZandrelPath(), program);
    EXPECT_TRUE(GetZandrelInstallPath().isEmpty()) << "a file is no install folder";

    registerProgram(QStringLiteral("Zandrel.exe"), RegValue::fromString(m_dir.path()), QStringLiteral("Path"));
    EXPECT_EQ(GetZandrelInstallPath(), m_dir.path());
}

TEST_F(SiblingProgramsTest, UnregisteredResourceCompareIsFoundBesideTheTextCompare)
{
    const QString tabrith = m_dir.file(QStringLiteral("bin/Tabrith"));
    const QString rondavy = m_dir.file(QStringLiteral("bin/Rondavy"));
    touch(tabrith);

    // Without the text compare program there is no folder to look in, not even the current one.
    touch(m_dir.file(QStringLiteral("Rondavy")));
    // An empty folder would reduce the guess to the relative name "Rondavy", which the file just
    // created satisfies from here. The current folder belongs to the whole process, so it is put
    // back; the check in between is an EXPECT, which cannot skip that.
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    EXPECT_TRUE(GetRondavyPath().isEmpty());
    QDir::setCurrent(oldCurrent);

    registerProgram(QStringLiteral("Tabrith.exe"), RegValue::fromString(tabrith));
    EXPECT_TRUE(GetRondavyPath().isEmpty()) << "no file beside it yet";
    touch(rondavy);
    EXPECT_EQ(GetRondavyPath(), rondavy);
    EXPECT_TRUE(m_log.text().contains(QStringLiteral("Rondavy not registered.")));

    // A registration of its own wins, and a registered missing file is not replaced by the guess.
    registerProgram(QStringLiteral("Rondavy.exe"), RegValue::fromString(m_dir.file(QStringLiteral("gone"))));
    // bin/Rondavy still exists at this point, so a fallback to it would show up as a non-empty
    // path.
    EXPECT_TRUE(GetRondavyPath().isEmpty());
}

TEST_F(SiblingProgramsTest, RenderingModuleFolderIsLookedUpInOrder)
{
    const QString viewer = m_dir.file(QStringLiteral("viewer/Tolvery"));
    touch(viewer);
    const QString module = QString::fromUtf16(kOIVTModuleName);
    EXPECT_TRUE(GetOIVTPath().isEmpty()) << "viewer not registered";

    registerProgram(QStringLiteral("Tolvery.exe"), RegValue::fromString(viewer));
    const QString configured = m_dir.file(QStringLiteral("configured"));
    QDir().mkpath(configured);
    Registry::setValue(RegRoot::LocalMachine, QStringLiteral("Software\\Zandrel"), QStringLiteral("OIVTPath"),
                       RegValue::fromString(configured + u'/'));
    EXPECT_TRUE(GetOIVTPath().isEmpty()) << "the configured folder lacks the module; so do the others";

    // The module is added from the last place searched to the first, so each new file must win
    // over those already there: libtolvery/liboi, then liboi, then the viewer's own folder, then
    // the configured one.
    touch(m_dir.file(QStringLiteral("viewer/libtolvery/liboi/") + module));
    EXPECT_EQ(GetOIVTPath(), m_dir.file(QStringLiteral("viewer/libtolvery/liboi")));
    touch(m_dir.file(QStringLiteral("viewer/liboi/") + module));
    EXPECT_EQ(GetOIVTPath(), m_dir.file(QStringLiteral("viewer/liboi")));
    touch(m_dir.file(QStringLiteral("viewer/") + module));
    EXPECT_EQ(GetOIVTPath(), m_dir.file(QStringLiteral("viewer")));
    touch(configured + u'/' + module);
    EXPECT_EQ(GetOIVTPath(), configured) << "the configured folder, its trailing \"/\" removed, comes first";
}
