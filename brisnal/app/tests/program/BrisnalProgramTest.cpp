// The built Brisnal as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the files on disk checked afterwards.
#include "testsupport/ProgramRun.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/FileInfo.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using testsupport::ProgramRun;

// Members are built in the order they are declared, so the folder must stay above the builder that
// takes its path. The third test does not use this run or folder and makes its own for each case.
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
    // The length is passed because the data starts with a zero byte: read as a plain C string it
    // would end there and give an empty file. The two files differ only in their last byte.
    files.file(leftName, QByteArray("\x00\x01\x02\x03", 4)).file("b.bin", QByteArray("\x00\x01\x02\x04", 4));
    // Started in edit mode, so that typed hex digits overwrite the byte at the caret.
    plat::Registry::setValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Brisnal\\Settings"),
                             QStringLiteral("StartEditMode"), plat::RegValue::fromDWord(1));
    // The answer is registered before the program starts, since the question comes up while the
    // script is quitting. Typing 4 and then 1 at offset 0 turns the byte 00 into 40 and then 41,
    // which is the value checked on disk below.
    run.answer("Yes", "File is modified").step("type", "41").step("quit");
    const ProgramRun::Outcome outcome = run.run({files.path(leftName), files.path("b.bin")});
    // The exit code and the boxes mean something only for a program that has ended, so a run that
    // did not end stops the test here.
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    // The expected text goes through displayPath because the name holds a byte that is not UTF-8
    // and has to be compared in its shown form.
    EXPECT_EQ(boxes[0].text, "File is modified:\n" + plat::displayPath(files.path(leftName)) + "\nDo you want to save?");
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No"}));
    // The script names the button, but the record holds a number: 6 is what goes with Yes.
    EXPECT_EQ(boxes[0].answer, "6");
    EXPECT_EQ(files.read(leftName), QByteArray("\x41\x01\x02\x03", 4)) << "saved under its own bytes";
    EXPECT_EQ(files.read("b.bin"), QByteArray("\x00\x01\x02\x04", 4));
}

TEST_F(BrisnalProgramTest, AFolderInsteadOfAFileEndsWithItsMessage)
{
    const QString folder = dir.file(plat::decodePath("d\xFE"));
    files.folder(plat::decodePath("d\xFE"));
    // No answer is scripted here; the test expects one box with a single button and exit code 1,
    // where the other tests expect 0.
    const ProgramRun::Outcome outcome = run.run({folder});
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exitCode, 1);
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].text, "You provided a folder instead of a file.\nTerminating...");
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Ok"}));
}

TEST_F(BrisnalProgramTest, ASaveThroughALinkPlantedAfterTheLoadAsksAndWritesOnlyWhatTheAnswerAllows)
{
    // With Yes the secret ends up as the four loaded bytes with the first one changed from 00 to
    // 41; with No it keeps its own text.
    const struct {
        const char* answer;
        QByteArray secretAfter;
        const char* why;
    } cases[] = {
        {"No", "SECRET", "nothing but the loaded file is written without the user's word"},
        {"Yes", QByteArray("\x41\x01\x02\x03", 4), "the user agreed: the file the link leads to is replaced, as the question said"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case gets a fresh folder, because the case before has already turned s.bin into a
        // link and may have overwritten the secret.
        testsupport::TempDir caseDir;
        testsupport::TreeBuilder tree{caseDir.path()};
        tree.file("s.bin", QByteArray("\x00\x01\x02\x03", 4)).file("outside/secret", "SECRET");
        const QString swapped = caseDir.file("swapped");
        ProgramRun caseRun{QStringLiteral(PROGRAM_EXE)};
        plat::Registry::setValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Brisnal\\Settings"),
                                 QStringLiteral("StartEditMode"), plat::RegValue::fromDWord(1));
        // The script and the test take turns: after typing, the program waits for the file
        // "swapped", which the test writes only once the link is in place. Without that wait
        // Ctrl+S could save before the exchange, and the question would not come up.
        caseRun.answer(c.answer, "has become a link")
            .step("type", "41")
            .step("waitfile", swapped)
            .step("key", "Ctrl+S")
            .step("waitfor", "has become a link")
            .step("quit");
        ASSERT_TRUE(caseRun.start({tree.path("s.bin")}));
        // The typed step in the record shows that the file is loaded and edited. Exchanging the
        // name earlier could let the program load the link's target instead.
        ASSERT_TRUE(caseRun.waitForRecord("step\ttype\t41")) << qPrintable(caseRun.describeBoxes());
        // Loaded and edited: now the name is taken by a link to a file outside.
        ASSERT_EQ(::rename(plat::encodePath(tree.path("s.bin")).constData(), plat::encodePath(tree.path("x")).constData()), 0);
        tree.symlink("s.bin", tree.path("outside/secret"));
        testsupport::writeFile(swapped, "1");
        const ProgramRun::Outcome outcome = caseRun.finish();
        ASSERT_TRUE(outcome.ended) << qPrintable(caseRun.describeBoxes());
        EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

        const QList<testsupport::RecordedBox> boxes = caseRun.boxes();
        // More than one box is accepted here; the checks below look at the first.
        ASSERT_GE(boxes.size(), 1) << qPrintable(caseRun.describeBoxes());
        EXPECT_TRUE(boxes[0].text.contains("has become a link to\n" + tree.path("outside/secret")))
            << qPrintable(boxes[0].text);
        EXPECT_TRUE(boxes[0].text.endsWith("Do you want to save anyway?")) << qPrintable(boxes[0].text);
        EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No"}));
        EXPECT_EQ(tree.read("outside/secret"), c.secretAfter);
        EXPECT_EQ(tree.read("x"), QByteArray("\x00\x01\x02\x03", 4)) << "the loaded file itself is left as it was";
        // A save that put a new file in place of the name would fail here: the bytes have to go
        // through the link.
        EXPECT_TRUE(plat::isSymlink(tree.path("s.bin"))) << "the link stays a link";
        EXPECT_TRUE(caseRun.otherRecordLines().filter("step-failed").isEmpty()) << qPrintable(caseRun.describeBoxes());
    }
}

} // namespace
