// The built Pellusk as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the files on disk checked afterwards.
#include "testsupport/ProgramRun.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

namespace {

using testsupport::ProgramRun;

class PelluskProgramTest : public ::testing::Test {
protected:
    // Types what to find, ticks "Replace with:" and types the replacement, runs Replace all and
    // quits once the closing note on the backups shows.
    void replaceAllSteps(const QString& find, const QString& replacement)
    {
        run.step("focus", "Find what:")
            .step("type", find)
            .step("click", "Replace with:")
            .step("focus", "replaceText")
            .step("type", replacement)
            .step("click", "Replace all")
            .step("waitfor", "The backup file(s)")
            .step("quit");
    }

    testsupport::TempDir dir;
    // A name whose byte 0xFE is not UTF-8: the program must search this folder.
    testsupport::TreeBuilder folder{dir.file(plat::decodePath("s\xFE"))};
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
};

TEST_F(PelluskProgramTest, ReplacingWithNothingAsksFirstAndThenRemovesTheText)
{
    folder.file("a.txt", "foo bar\n").file("b.txt", "nothing\n");
    run.answer("Yes", "The value of \"Replace with:\" is empty.")
        .step("focus", "Find what:")
        .step("type", "foo")
        .step("click", "Replace with:")
        .step("click", "Replace all")
        .step("waitfor", "is empty")
        // The replace ends with the note on its backups: quitting before it would cut the run.
        .step("waitfor", "The backup file(s)")
        .step("quit");
    const ProgramRun::Outcome outcome = run.run({folder.root()});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);

    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 2) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].text, "Warning:\nThe value of \"Replace with:\" is empty.\nThat means any occurrence of foo will be "
                             "removed.\n\nDo you want to continue?");
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No"}));
    EXPECT_EQ(boxes[0].answer, "6");
    EXPECT_TRUE(boxes[1].text.startsWith("The backup file(s) in " + plat::displayPath(folder.path("_$pelluskbackup"))))
        << "the folder named as the suite shows names: " << qPrintable(boxes[1].text);
    EXPECT_EQ(boxes[1].answer, "default 1");
    EXPECT_EQ(folder.read("a.txt"), " bar\n");
    EXPECT_EQ(folder.read("b.txt"), "nothing\n");
}

TEST_F(PelluskProgramTest, EachRunUsesTheTextsShownWhenItsButtonWasPressed)
{
    folder.file("a.txt", "foo foobar\n").file("b.txt", "foobar only\n").file("c.txt", "bar\n");
    // Find all twice for "foo", then "bar" typed after what the box shows, Replace with ticked
    // and "X" typed there, Replace all. Each click waits until the run before it has ended; the
    // typing waits for the second run to end too, as its first row takes the keyboard focus to
    // the file list.
    run.step("focus", "Find what:")
        .step("type", "foo")
        .step("click", "Find all")
        .step("click", "Find all")
        .step("waitbutton", "Find all");
    replaceAllSteps(QStringLiteral("bar"), QStringLiteral("X"));
    const ProgramRun::Outcome outcome = run.run({folder.root()});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);
    EXPECT_TRUE(run.otherRecordLines().filter("step-failed").isEmpty()) << qPrintable(run.describeBoxes());

    // "foobar" replaced: the search text was kept by the second Find all ("bar" alone would
    // have been replaced had it been emptied) and was not put back to the first run's "foo".
    const QString steps = run.otherRecordLines().join(u'\n');
    EXPECT_EQ(folder.read("a.txt"), "foo X\n") << qPrintable(steps);
    EXPECT_EQ(folder.read("b.txt"), "X only\n");
    EXPECT_EQ(folder.read("c.txt"), "bar\n");
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_TRUE(boxes[0].text.startsWith("The backup file(s) in ")) << qPrintable(boxes[0].text);
}

// A file whose 8-bit code page has no byte for the replacement is left as it was (never written
// with "?" in its place), and the run says so: its row and its status, as the program's log has
// them.
TEST_F(PelluskProgramTest, AFileThatCannotHoldTheReplacementIsLeftAsItWasAndListedWithWhy)
{
    const QByteArray ansi("caf\xE9 key\n");   // 8-bit text, not UTF-8: the Western page or the locale's
    const QByteArray utf8("\xEF\xBB\xBF" "key \xCE\x94\n");
    folder.file("ansi.txt", ansi).file("utf8.txt", utf8);
    plat::Registry::setValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Pellusk\\Settings"),
                             QStringLiteral("LogEnabled"), plat::RegValue::fromDWord(1));
    replaceAllSteps(QStringLiteral("key"), QStringLiteral("\u0394"));
    const ProgramRun::Outcome outcome = run.run({folder.root()});
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(outcome.exitCode, 0) << qPrintable(outcome.output);
    EXPECT_TRUE(run.otherRecordLines().filter("step-failed").isEmpty()) << qPrintable(run.describeBoxes());

    EXPECT_EQ(folder.read("ansi.txt"), ansi);
    EXPECT_EQ(folder.read("utf8.txt"), QByteArray("\xEF\xBB\xBF" "\xCE\x94 \xCE\x94\n"));
    EXPECT_EQ(folder.read("_$pelluskbackup/utf8.txt"), utf8);
    EXPECT_FALSE(QFileInfo::exists(folder.path("_$pelluskbackup/ansi.txt")));
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_TRUE(boxes[0].text.startsWith("The backup file(s) in ")) << qPrintable(boxes[0].text);

    QString log;
    QDirIterator logs(run.tempParent(), {QStringLiteral("Pellusk*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext())
        log += QString::fromUtf8(testsupport::readFile(logs.next()));
    EXPECT_TRUE(log.contains(QStringLiteral("ansi.txt] not replaced: the replacement holds characters that the file's "
                                            "code page (")))
        << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("\"Replace all\" complete (1 matches in 1 files), 1 file(s) not replaced: "
                                            "their encoding cannot store the replacement")))
        << qPrintable(log);
}

} // namespace
