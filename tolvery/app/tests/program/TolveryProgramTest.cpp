// The built Tolvery as a user (or a sibling program) starts it (testsupport/ProgramRun.h): its
// boxes recorded and answered through the start-up's script, the files on disk checked
// afterwards.
#include "testsupport/ProgramRun.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ProgramRun;

class TolveryProgramTest : public ::testing::Test {
protected:
    TolveryProgramTest() { run.registerProgram(QStringLiteral("Tolvery.exe"), QStringLiteral(PROGRAM_EXE)); }

    testsupport::TempDir dir;
    testsupport::TreeBuilder files{dir.path()};
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
};

TEST_F(TolveryProgramTest, ABatchRunWithoutADocumentAsksWhetherToQuit)
{
    run.answer("Yes", "Do you want to quit?");
    const ProgramRun::Outcome outcome = run.run({QStringLiteral("-PDF")});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 1);
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].text, "The following commandline does not include the filename:\n-PDF \n\nDo you want to quit?");
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No"}));
    EXPECT_EQ(boxes[0].answer, "6");
}

TEST_F(TolveryProgramTest, ABatchRunWritesThePdfOfADocumentWithAByteThatIsNotUtf8)
{
    const QString name = plat::decodePath("p\xFE.ps");
    files.file(name, "%!PS\n/Helvetica findfont 12 scalefont setfont 72 720 moveto (Hello) show showpage\n");
    const QString pdf = files.path(plat::decodePath("out\xFE.pdf"));
    const ProgramRun::Outcome outcome = run.run({QStringLiteral("-PDF"), files.path(name), QStringLiteral("-OUT:") + pdf});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);
    EXPECT_EQ(run.describeBoxes(), QString()) << "a batch run shows nothing";
    EXPECT_TRUE(testsupport::readFile(pdf).startsWith("%PDF")) << qPrintable(outcome.output);
}

} // namespace
