// The program started offscreen in the test's sandbox: its window on a pair (through the test
// variant, which runs frame commands and writes down what the window showed), and the real
// Tabrith: a replace run ends by itself with its file saved, a second start with files hands
// them to the running program and ends, and no test hook is in it.
#include "TabrithTestSupport.h"

#include "tabrith/app/HandOver.h"

#include "Common/registry/RegistryHelpers.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "testsupport/ScopedEnv.h"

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

TEST_F(ProgramTest, TheWindowCountsMovesBetweenAndCopiesDifferences)
{
    testsupport::ScopedEnv dump("TABRITH_TEST_DUMP", plat::encodePath(dir.file("dump")));
    testsupport::ScopedEnv commands("TABRITH_TEST_COMMANDS", "32833,32833,32832,32837,57603");
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QStringLiteral(TABRITH_TESTRUN_EXE), {"--", left, right});
    ASSERT_TRUE(run.waitForFinished(30000));
    ASSERT_EQ(run.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(Read(dir.file("dump"))).split(u'\n', Qt::SkipEmptyParts),
              QStringList({
                  "result: 0",
                  "start: shown | left.txt - right.txt | 2 Differences Found | Ln: 1  Col: 1/2  Ch: 1/2",
                  "32833: shown | left.txt - right.txt | Difference 1 of 2 | Ln: 2  Col: 1/2  Ch: 1/2",
                  "32833: shown | left.txt - right.txt | Difference 2 of 2 | Ln: 4  Col: 1/2  Ch: 1/2",
                  "32832: shown | left.txt - right.txt | Difference 1 of 2 | Ln: 2  Col: 1/2  Ch: 1/2",
                  "32837: shown | left.txt - right.txt | 1 Difference Found | Ln: 2  Col: 1/2  Ch: 1/2",
                  "57603: shown | left.txt - right.txt | 1 Difference Found | Ln: 2  Col: 1/2  Ch: 1/2",
              }));
    EXPECT_EQ(Read(right), "a\nb\nc\nD\ne\n") << "the first difference copied to the right and saved";
    EXPECT_EQ(Read(left), "a\nb\nc\nd\ne\n");
}

TEST_F(ProgramTest, TheInstalledProgramHasNoTestHook)
{
    testsupport::ScopedEnv dump("TABRITH_TEST_DUMP", plat::encodePath(dir.file("dump")));
    const QString file = Write("names.txt", "x\n");
    QProcess* process = Start({"-REPLACE:\"x\"", "-REPLACEBY:\"y\"", file});
    ASSERT_TRUE(process->waitForFinished(20000));
    EXPECT_EQ(Read(file), "y\n");
    EXPECT_FALSE(QFileInfo::exists(dir.file("dump")));
}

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
