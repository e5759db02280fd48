// The built Tolvery as a user (or a sibling program) starts it (testsupport/ProgramRun.h): its
// boxes recorded and answered through the start-up's script, the files on disk checked
// afterwards.
#include "testsupport/ProgramRun.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/PathEncoding.h"

#include <QtCore/QFile>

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
    // The output named has a byte that is not UTF-8: the question shows it as the suite shows names.
    const QString out = files.path(plat::decodePath("o\xFE.pdf"));
    const ProgramRun::Outcome outcome = run.run({QStringLiteral("-PDF"), QStringLiteral("-OUT:") + out});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 1);
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].text, "The following commandline does not include the filename:\n-PDF -OUT:" + plat::displayPath(out)
                                 + " \n\nDo you want to quit?");
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("o\\xFE.pdf")));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No"}));
    EXPECT_EQ(boxes[0].answer, "6");
}

TEST_F(TolveryProgramTest, ABatchRunWritesThePdfAndShowsNothing)
{
    // A name with a byte that is not UTF-8 does not reach Ghostscript whole yet: plain names here.
    files.file("p.ps", "%!PS\n/Helvetica findfont 12 scalefont setfont 72 720 moveto (Hello) show showpage\n");
    const QString pdf = files.path("out.pdf");
    const ProgramRun::Outcome outcome = run.run({QStringLiteral("-PDF"), files.path("p.ps"), QStringLiteral("-OUT:") + pdf});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);
    EXPECT_EQ(run.describeBoxes(), QString()) << "a batch run shows nothing";
    EXPECT_TRUE(testsupport::readFile(pdf).startsWith("%PDF")) << qPrintable(outcome.output);
}

} // namespace
