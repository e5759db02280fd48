// The built Rondavy as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the files on disk checked afterwards.
#include "testsupport/ProgramRun.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ProgramRun;

class RondavyProgramTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::TreeBuilder files{dir.path()};
    // A name whose byte 0xFE is not UTF-8: the program must read this file.
    const QString targetName = plat::decodePath("de\xFE.rc");
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
};

TEST_F(RondavyProgramTest, AComparisonWritesItsReportAndAsksWhetherToShowIt)
{
    files.file(targetName, "STRINGTABLE\r\nBEGIN\r\n IDS_A \"Hallo\"\r\nEND\r\n")
        .file("en.rc", "STRINGTABLE\r\nBEGIN\r\n IDS_A \"Hello\"\r\n IDS_B \"New\"\r\nEND\r\n");
    // No: the report is not handed to the desktop's opener.
    run.answer("No", "Do you want to see the result?")
        .step("click", "Compare both files and display the summary in a single file.")
        .step("click", "Detect any missing resource IDs.")
        .step("click", "OK")
        .step("waitfor", "Do you want to see the result?")
        .step("quit");
    const ProgramRun::Outcome outcome = run.run({files.path(targetName), files.path("en.rc")});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

    QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_FALSE(boxes.isEmpty()) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes.takeFirst().kind, "CRondavyDlg") << "the program's dialog, shown for the user";
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    const QString text = boxes[0].text;
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No"}));
    EXPECT_EQ(boxes[0].answer, "7");
    const QString prefix = QStringLiteral("The result of the comparison was saved in\n");
    ASSERT_TRUE(text.startsWith(prefix)) << qPrintable(text);
    const QString report = text.mid(prefix.size(), text.indexOf(QStringLiteral(".\n\n")) - prefix.size());
    EXPECT_TRUE(report.startsWith(run.tempParent())) << "in the program's private temporary folder";
    EXPECT_TRUE(testsupport::readFile(report).contains("IDS_B")) << qPrintable(report);
    EXPECT_EQ(files.read(targetName), "STRINGTABLE\r\nBEGIN\r\n IDS_A \"Hallo\"\r\nEND\r\n") << "inputs untouched";
}

} // namespace
