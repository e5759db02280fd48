// The built Tabrith as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the files on disk checked afterwards.
#include "testsupport/ProgramRun.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ProgramRun;

class TabrithProgramTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::TreeBuilder files{dir.path()};
    // A name whose byte 0xFE is not UTF-8: the program must open and save this file.
    const QString leftName = plat::decodePath("a\xFE.txt");
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
};

TEST_F(TabrithProgramTest, AnEditIsSavedWhenTheUserSaysYesOnClosing)
{
    files.file(leftName, "one\ntwo\n").file("b.txt", "one\nzwei\n");
    run.answer("Yes", "modified").step("type", "X").step("quit");
    const ProgramRun::Outcome outcome = run.run({files.path(leftName), files.path("b.txt")});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "CMessageBoxDialog");
    EXPECT_TRUE(boxes[0].text.contains(plat::displayPath(files.path(leftName))))
        << "the name shows its byte as \\xFE: " << qPrintable(boxes[0].text);
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No", "&Cancel"}));
    EXPECT_EQ(boxes[0].answer, "6");
    EXPECT_EQ(files.read(leftName), "Xone\ntwo\n") << "saved under its own bytes";
    EXPECT_EQ(files.read("b.txt"), "one\nzwei\n");
}

TEST_F(TabrithProgramTest, ClosingWithoutAnAnswerKeepsTheFileAsItWas)
{
    files.file(leftName, "one\ntwo\n").file("b.txt", "one\nzwei\n");
    // The unanswered question gets Cancel: the window stays, and the run is ended from outside.
    run.step("type", "X").step("quit");
    const ProgramRun::Outcome outcome = run.run({files.path(leftName), files.path("b.txt")}, 8000);
    EXPECT_FALSE(outcome.ended) << "Cancel keeps the program running";
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].answer, "default 2");
    EXPECT_EQ(files.read(leftName), "one\ntwo\n");
}

} // namespace
