// The built Brisnal as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the files on disk checked afterwards.
#include "testsupport/ProgramRun.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ProgramRun;

class BrisnalProgramTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::TreeBuilder files{dir.path()};
    // A name whose byte 0xFE is not UTF-8: the program must open and save this file.
    const QString leftName = plat::decodePath("a\xFE.bin");
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
};

TEST_F(BrisnalProgramTest, AnEditedFileIsSavedWhenTheUserSaysYesOnClosing)
{
    files.file(leftName, QByteArray("\x00\x01\x02\x03", 4)).file("b.bin", QByteArray("\x00\x01\x02\x04", 4));
    // Started in edit mode, so that typed hex digits overwrite the byte at the caret.
    plat::Registry::setValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Brisnal\\Settings"),
                             QStringLiteral("StartEditMode"), plat::RegValue::fromDWord(1));
    run.answer("Yes", "File is modified").step("type", "41").step("quit");
    const ProgramRun::Outcome outcome = run.run({files.path(leftName), files.path("b.bin")});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].text, "File is modified:\n" + plat::displayPath(files.path(leftName)) + "\nDo you want to save?");
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No"}));
    EXPECT_EQ(boxes[0].answer, "6");
    EXPECT_EQ(files.read(leftName), QByteArray("\x41\x01\x02\x03", 4)) << "saved under its own bytes";
    EXPECT_EQ(files.read("b.bin"), QByteArray("\x00\x01\x02\x04", 4));
}

TEST_F(BrisnalProgramTest, AFolderInsteadOfAFileEndsWithItsMessage)
{
    const QString folder = dir.file(plat::decodePath("d\xFE"));
    files.folder(plat::decodePath("d\xFE"));
    const ProgramRun::Outcome outcome = run.run({folder});
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 1);
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].text, "You provided a folder instead of a file.\nTerminating...");
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Ok"}));
}

} // namespace
