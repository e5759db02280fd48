// The built Zandrel as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the files on disk checked afterwards.
#include "testsupport/ProgramRun.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ProgramRun;

class ZandrelProgramTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // A name whose byte 0xFE is not UTF-8: the program must open this folder, not a look-alike.
    testsupport::TreeBuilder left{dir.file(plat::decodePath("L\xFE"))};
    testsupport::TreeBuilder right{dir.file(QStringLiteral("R"))};
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
};

TEST_F(ZandrelProgramTest, CopyingAFolderOverTheOtherSideAsksFirst)
{
    left.file("sub/new.txt", "new\n");
    right.folder("sub");
    // Row 0 is "..", row 1 the folder both sides have; Alt+Right copies it to the right.
    run.answer("Yes", "You are about to overwrite the existing folder from Left to Right.")
        .step("key", "Home")
        .step("key", "Down")
        .step("key", "Alt+Right")
        .step("waitfor", "overwrite the existing folder")
        .step("quit");
    const ProgramRun::Outcome outcome = run.run({left.root(), right.root()});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "CMessageBoxDialog");
    EXPECT_EQ(boxes[0].text, "You are about to overwrite the existing folder from Left to Right.\n"
                             "Are you sure you want to delete the selected item(s) including the folder?");
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No"})) << "the suite's box, with its buttons";
    EXPECT_EQ(boxes[0].answer, "6");
    EXPECT_EQ(right.read("sub/new.txt"), "new\n") << "the folder was copied after the answer";
    EXPECT_EQ(left.read("sub/new.txt"), "new\n");
}

TEST_F(ZandrelProgramTest, AQuestionNoLineAnswersIsNotAnsweredYes)
{
    left.file("sub/new.txt", "new\n");
    right.folder("sub");
    run.step("key", "Home")
        .step("key", "Down")
        .step("key", "Alt+Right")
        .step("waitfor", "overwrite the existing folder")
        .step("quit");
    const ProgramRun::Outcome outcome = run.run({left.root(), right.root()});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].answer, "default 7") << "No";
    EXPECT_EQ(right.read("sub/new.txt"), QByteArray()) << "nothing copied";
}

TEST_F(ZandrelProgramTest, TwoFilesWithoutTheTextCompareProgramTellTheUser)
{
    left.file("a.txt", "one\n");
    right.file("b.txt", "two\n");
    const ProgramRun::Outcome outcome = run.run({left.path("a.txt"), right.path("b.txt")});
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 0);
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].text, "Tabrith name is empty.");
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Ok"}));
    EXPECT_EQ(boxes[0].answer, "default 1");
}

} // namespace
