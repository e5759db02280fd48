// The real Tabrith program, started offscreen in the test's sandbox: a replace run ends by
// itself with its file saved, and a second start with files hands them to the running program
// and ends.
#include "TabrithTestSupport.h"

#include "tabrith/main/HandOver.h"

#include "Common/registry/RegistryHelpers.h"
#include "platform/Registry.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

namespace tabrithtest {
namespace {

class ProgramTest : public TabrithFixture {
protected:
    ~ProgramTest() override
    {
        for (QProcess* process : running) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
    }
    QProcess* Start(const QStringList& args)
    {
        auto* process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(TABRITH_EXE), args);
        running << process;
        return process;
    }
    /// The newest recent file of a side, read from the registry file as it is now.
    static QString Recent(const QString& side)
    {
        plat::Registry::resetCache();
        plat::RegValue value;
        plat::Registry::queryValue(plat::RegRoot::CurrentUser, "Software\\Varrick\\Tabrith\\Files\\" + side, "Item_0",
                                   value);
        return value.text;
    }
    QList<QProcess*> running;
};

TEST_F(ProgramTest, AReplaceRunSavesItsFileAndEnds)
{
    const QString file = Write("names.txt", "cat Cat\ncatalog\n");
    QProcess* process = Start({"-REPLACE:\"<cat>\"5", "-REPLACEBY:\"dog\"", "--", file});
    ASSERT_TRUE(process->waitForFinished(20000)) << "a replace run does not wait for a window";
    EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process->exitCode(), 0);
    EXPECT_EQ(Read(file), "dog Cat\ncatalog\n");
}

TEST_F(ProgramTest, ASecondStartHandsItsFilesToTheRunningProgram)
{
    QProcess* first = Start({"--", left, right});
    ASSERT_TRUE(first->waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(HandOverSocketPath()) && Recent("Left") == left; }, 20000));

    const QString left2 = Write("left2.txt", "1\n2\n");
    const QString right2 = Write("right2.txt", "1\n3\n");
    QProcess* second = Start({left2, right2});
    ASSERT_TRUE(second->waitForFinished(20000)) << "the second start ends once the files are handed over";
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(WaitFor([&] { return Recent("Left") == left2 && Recent("Right") == right2; }, 20000))
        << "the running program opened them";
    EXPECT_EQ(first->state(), QProcess::Running);

    // A replace run never hands over: it replaces in its own process, even while one runs.
    QProcess* replace = Start({"-REPLACE:\"2\"", "-REPLACEBY:\"two\"", left2});
    ASSERT_TRUE(replace->waitForFinished(20000));
    EXPECT_EQ(replace->exitCode(), 0);
    EXPECT_EQ(Read(left2), "1\ntwo\n");
}

} // namespace
} // namespace tabrithtest
