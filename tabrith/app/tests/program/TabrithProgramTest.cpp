// The built Tabrith as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the files on disk checked afterwards.
#include "testsupport/PdfPages.h"
#include "testsupport/ProgramRun.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/FileInfo.h"
#include "platform/PathEncoding.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using testsupport::ProgramRun;

// Each test runs the built program as a process of its own, so the checks can rest only on
// recorded boxes, the exit code and files. The usual order is to write the files, queue answers
// and steps, run, and then read the records.
class TabrithProgramTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // Takes its path from dir, so it must stay declared after it: members are initialised in the
    // order of declaration.
    testsupport::TreeBuilder files{dir.path()};
    // A name whose byte 0xFE is not UTF-8: the program must open and save this file.
    const QString leftName = plat::decodePath("a\xFE.txt");
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
};

TEST_F(TabrithProgramTest, AnEditIsSavedWhenTheUserSaysYesOnClosing)
{
    files.file(leftName, "one\ntwo\n").file("b.txt", "one\nzwei\n");
    // An answer is tied to a box by a piece of its text, here "modified", while steps are carried
    // out in the order given. The caret starts at the beginning of the left file, so the typed X
    // makes "one" into "Xone".
    run.answer("Yes", "modified").step("type", "X").step("quit");
    const ProgramRun::Outcome outcome = run.run({files.path(leftName), files.path("b.txt")});
    // Asserted first, since the exit code and the saved files tell nothing about a program that
    // had to be stopped.
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "CMessageBoxDialog");
    EXPECT_TRUE(boxes[0].text.contains(plat::displayPath(files.path(leftName))))
        << "the name shows its byte as \\xFE: " << qPrintable(boxes[0].text);
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No", "&Cancel"}));
    // 6 is IDYES, recorded as the number the box returned.
    EXPECT_EQ(boxes[0].answer, "6");
    EXPECT_EQ(files.read(leftName), "Xone\ntwo\n") << "saved under its own bytes";
    EXPECT_EQ(files.read("b.txt"), "one\nzwei\n");
}

TEST_F(TabrithProgramTest, ClosingWithoutAnAnswerKeepsTheFileAsItWas)
{
    files.file(leftName, "one\ntwo\n").file("b.txt", "one\nzwei\n");
    // The unanswered question gets Cancel: the window stays, and the run is ended from outside.
    run.step("type", "X").step("quit");
    // This run cannot end by itself, so the limit of 8000 milliseconds is also how long the test
    // takes. A larger value would just make it slower.
    const ProgramRun::Outcome outcome = run.run({files.path(leftName), files.path("b.txt")}, 8000);
    EXPECT_FALSE(outcome.ended) << "Cancel keeps the program running";
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    // "default" marks an answer the script did not supply, and 2 is IDCANCEL. One box in all shows
    // that the quit asked once and was not repeated.
    EXPECT_EQ(boxes[0].answer, "default 2");
    EXPECT_EQ(files.read(leftName), "one\ntwo\n");
}

TEST_F(TabrithProgramTest, CtrlPPrintsTheActiveSideToThePdfFileOfThePrintDialog)
{
    // The pages can be read back only with these tools, so without them the test is skipped and
    // does not fail.
    if (!testsupport::havePdfTools())
        GTEST_SKIP() << "poppler-utils (pdftotext) is not installed";
    files.file("notes.txt", "alpha line\nbeta line\n").file("b.txt", "other side\n");
    // No printer: the dialog offers "notes.pdf" in the home folder (the test's working folder
    // lies outside it), and its Print button writes it.
    run.step("key", "Ctrl+P").step("click", "Print").step("quit");
    const ProgramRun::Outcome outcome = run.run({files.path("notes.txt"), files.path("b.txt")});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);
    // A step that could not be done, such as a click on a button that is not there, is recorded
    // and does not stop the run. Checking it here gives the cause before the missing PDF does.
    EXPECT_TRUE(run.otherRecordLines().filter("step-failed").isEmpty()) << qPrintable(run.otherRecordLines().join(u'\n'));

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].kind, "QPrintDialog");
    // The print dialog really came up and was worked by the click step; no scripted answer took
    // its place.
    EXPECT_EQ(boxes[0].answer, "shown");
    const QStringList pages = testsupport::pdfPageTexts(run.home() + QStringLiteral("/notes.pdf"));
    ASSERT_EQ(pages.size(), 1) << "the printed PDF in the home folder";
    EXPECT_TRUE(pages[0].contains("alpha line")) << qPrintable(pages[0]);
    EXPECT_TRUE(pages[0].contains("beta line")) << qPrintable(pages[0]);
    EXPECT_TRUE(pages[0].contains("Page 1/1")) << qPrintable(pages[0]);
    EXPECT_FALSE(pages[0].contains("other side")) << "only the active (left) side is printed";
}

TEST_F(TabrithProgramTest, AltEThenVReachesAdvancedAndItsLowercase)
{
    files.file("up.txt", "ABC DEF\n");
    // The line selected, then Edit > Advanced > Make Lowercase by the menu letters.
    run.answer("Yes", "modified")
        .step("key", "Shift+End")
        .step("key", "Alt+E")
        .step("key", "V")
        .step("key", "L")
        .step("quit");
    const ProgramRun::Outcome outcome = run.run({files.path("up.txt")});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(files.read("up.txt"), "abc def\n") << qPrintable(run.describeBoxes());
}

// The find-what box shows the word at the caret selected: what the user types replaces it.
TEST_F(TabrithProgramTest, TheWordAtTheCaretIsReplacedByWhatIsTypedInTheFindAndReplaceDialogs)
{
    struct Case {
        const char* name;
        QList<QPair<QString, QString>> steps;   // after the dialog's key
        QByteArray saved;
    };
    // In "ab cd" the caret stands at "ab", which the box offers selected. Typing "cd" must replace
    // it; if it were added, the search would be for "abcd" or "cdab" and find nothing. In the
    // first case the X then lands on the selected hit and gives "ab X".
    const Case cases[] = {
        // Find "cd" (typed over the "ab" at the caret), then type over the hit it selects.
        {"find", {{"key", "Ctrl+F"}, {"type", "cd"}, {"click", "Find Next"}, {"type", "X"}}, "ab X\n"},
        {"replace",
         {{"key", "Ctrl+H"}, {"type", "cd"}, {"focus", "Replace with:"}, {"type", "Y"}, {"click", "Replace All"},
          {"click", "Cancel"}},
         "ab Y\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, as the case before has saved its own result over it.
        files.file("words.txt", "ab cd\n");
        // A run of its own for each case keeps the scripts and the recorded boxes apart.
        ProgramRun caseRun{QStringLiteral(PROGRAM_EXE)};
        caseRun.answer("Yes", "modified");
        for (const auto& [verb, argument] : c.steps)
            caseRun.step(verb, argument);
        caseRun.step("quit");
        const ProgramRun::Outcome outcome = caseRun.run({files.path("words.txt")});
        ASSERT_TRUE(outcome.ended) << qPrintable(caseRun.describeBoxes());
        EXPECT_TRUE(caseRun.otherRecordLines().filter("step-failed").isEmpty())
            << qPrintable(caseRun.otherRecordLines().join(u'\n'));
        EXPECT_EQ(files.read("words.txt"), c.saved) << qPrintable(caseRun.describeBoxes());
    }
}

TEST_F(TabrithProgramTest, ASaveThroughALinkPlantedAfterTheLoadNamesTheFileItWouldWrite)
{
    // With No the linked file keeps its content; with Yes it gets the edited text of a.txt,
    // "Xone\ntwo\n".
    const struct {
        const char* answer;
        QByteArray secretAfter;
        const char* why;
    } cases[] = {
        {"No", "SECRET\n", "nothing but the loaded file is written without the user's word"},
        {"Yes", "Xone\ntwo\n", "the user agreed: the file the link leads to is replaced, as the question said"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        testsupport::TempDir caseDir;
        testsupport::TreeBuilder tree{caseDir.path()};
        tree.file("a.txt", "one\ntwo\n").file("b.txt", "one\nzwei\n").file("outside/secret", "SECRET\n");
        // The signal between test and program: the waitfile step holds the save back until this
        // file exists.
        const QString swapped = caseDir.file("swapped");
        ProgramRun caseRun{QStringLiteral(PROGRAM_EXE)};
        // After a no, the edit is still there when the window closes: it is dropped.
        caseRun.answer(c.answer, "has become a link")
            .answer("No", "modified")
            .step("type", "X")
            .step("waitfile", swapped)
            .step("key", "Ctrl+S")
            .step("waitfor", "has become a link")
            .step("quit");
        // start() returns while the program runs, unlike run(), because the files have to be
        // swapped between its load and its save.
        ASSERT_TRUE(caseRun.start({tree.path("a.txt"), tree.path("b.txt")}));
        // The recorded step proves that the file was loaded and edited. A swap before that could
        // make the program load the link's target, and there would be no change to notice.
        ASSERT_TRUE(caseRun.waitForRecord("step\ttype\tX")) << qPrintable(caseRun.describeBoxes());
        // Loaded and edited: now the name is taken by a link to a file outside.
        ASSERT_EQ(std::rename(plat::encodePath(tree.path("a.txt")).constData(), plat::encodePath(tree.path("x")).constData()),
                  0);
        tree.symlink("a.txt", tree.path("outside/secret"));
        // Must come after the link is in place: it releases the waiting Ctrl+S, which would
        // otherwise save to the old file or to a missing name.
        testsupport::writeFile(swapped, "1");
        const ProgramRun::Outcome outcome = caseRun.finish();
        ASSERT_TRUE(outcome.ended) << qPrintable(caseRun.describeBoxes());
        EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

        const QList<testsupport::RecordedBox> boxes = caseRun.boxes();
        // At least one, because the count differs: after Yes the text is saved and nothing more is
        // asked, after No the closing window asks about the edit too. The link question comes
        // first in both cases.
        ASSERT_GE(boxes.size(), 1) << qPrintable(caseRun.describeBoxes());
        EXPECT_TRUE(boxes[0].text.contains(tree.path("a.txt") + " has become a link to\n" + tree.path("outside/secret")))
            << qPrintable(boxes[0].text);
        EXPECT_TRUE(boxes[0].text.endsWith("Do you want to save anyway?")) << qPrintable(boxes[0].text);
        EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No"}));
        EXPECT_EQ(tree.read("outside/secret"), c.secretAfter);
        EXPECT_EQ(tree.read("x"), "one\ntwo\n") << "the loaded file itself is left as it was";
        EXPECT_EQ(tree.read("b.txt"), "one\nzwei\n");
        // Saving replaces the file the link leads to, never the link itself, and this holds after
        // Yes as well as after No.
        EXPECT_TRUE(plat::isSymlink(tree.path("a.txt"))) << "the link stays a link";
        EXPECT_TRUE(caseRun.otherRecordLines().filter("step-failed").isEmpty()) << qPrintable(caseRun.describeBoxes());
    }
}

} // namespace
