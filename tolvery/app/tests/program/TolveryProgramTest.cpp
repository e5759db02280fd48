// The built Tolvery as a user (or a sibling program) starts it (testsupport/ProgramRun.h): its
// boxes recorded and answered through the start-up's script, the files on disk checked
// afterwards.
#include "testsupport/ProgramRun.h"
#include "testsupport/SpecialFiles.h"
#include "testsupport/StartedPrograms.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/PathEncoding.h"
#include "platform/Registry.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <algorithm>
#include <csignal>

#include <gtest/gtest.h>

namespace {

using testsupport::ProgramRun;

// Starts the built program as a process of its own, unlike the tests that create CTolveryApp
// themselves. Results are therefore read from the exit code, the output, the recorded boxes and
// the files on disk. The folder is declared before the tree builder, which takes its path when it
// is constructed.
class TolveryProgramTest : public ::testing::Test {
protected:
    // An unregistered program ends without a word, so every test here needs this before its first
    // run.
    TolveryProgramTest() { run.registerProgram(QStringLiteral("Tolvery.exe"), QStringLiteral(PROGRAM_EXE)); }

    testsupport::TempDir dir;
    testsupport::TreeBuilder files{dir.path()};
    ProgramRun run{QStringLiteral(PROGRAM_EXE)};
};

// -PDF and -OUT make it a batch run, but neither names a document. The program asks, and Yes ends
// it with exit code 1 and no output file.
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
    // The blank before the line breaks comes from the copy of the command line, which puts one
    // after each argument.
    EXPECT_EQ(boxes[0].text, "The following commandline does not include the filename:\n-PDF -OUT:" + plat::displayPath(out)
                                 + " \n\nDo you want to quit?");
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("o\\xFE.pdf")));
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(boxes[0].buttons, QStringList({"&Yes", "&No"}));
    // 6 is the value of IDYES, kept in the record as text.
    EXPECT_EQ(boxes[0].answer, "6");
}

// The good case of a batch run: exit code 0, no box at all, and a file at the -OUT path that
// begins with the PDF signature.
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

// A PostScript program that never ends: Ghostscript runs it until it is stopped.
const QByteArray kEndlessPostScript = "%!PS\n{} loop\n";

// Opening a FIFO for reading waits until somebody writes to it, and nobody does here. The program
// must look at the kind of file first, both in a window and in a batch run.
TEST_F(TolveryProgramTest, ADocumentThatIsNoRegularFileIsRefusedNotWaitedOn)
{
    const QString pipe = files.path("pipe.pdf");
    testsupport::makeFifo(pipe);
    const QString refused = pipe + " is not a regular file (a pipe, socket or device): it is not read.";

    // The limit turns a program that hangs into a failed test and not a test run that never ends.
    ProgramRun::Outcome outcome = run.run({pipe}, 30000);
    ASSERT_TRUE(outcome.ended) << "the window waits on the FIFO";
    EXPECT_EQ(outcome.exitCode, 1);
    QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[0].text, refused);

    const QString pdf = files.path("out.pdf");
    // The same refusal as above, but a batch run writes it to its output, where a calling program
    // can read it, and shows no box.
    outcome = run.run({QStringLiteral("-PDF"), pipe, QStringLiteral("-OUT:") + pdf}, 30000);
    ASSERT_TRUE(outcome.ended) << "the batch run waits on the FIFO";
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.output.contains(refused)) << qPrintable(outcome.output);
    EXPECT_FALSE(QFile::exists(pdf));
}

// Conversion of such a document can succeed formally, so the test asks for three signs of failure
// together: exit code 1, the sentence about the missing page, and no file at the output path.
TEST_F(TolveryProgramTest, ADocumentWithoutAPageRendersToNothingAndSaysSo)
{
    struct Case {
        const char* name;
        QByteArray content;
        const char* why;
    };
    // The PostScript is only a header without showpage. The PDF has a page tree with no children
    // and a count of 0.
    const Case cases[] = {
        {"empty.ps", "%!PS\n", "PostScript that shows no page"},
        {"zero.pdf",
         "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
         "trailer<</Root 1 0 R>>\n%%EOF\n",
         "a PDF of no page"},
    };
    for (const Case& c : cases) {
        files.file(c.name, c.content);
        const QString document = files.path(c.name);
        const QString noPage = document + " has no page: there is nothing to render.";
        const QString pdf = files.path("out.pdf");
        ProgramRun::Outcome outcome = run.run({QStringLiteral("-PDF"), document, QStringLiteral("-OUT:") + pdf});
        ASSERT_TRUE(outcome.ended) << c.why;
        EXPECT_EQ(outcome.exitCode, 1) << c.why;
        EXPECT_TRUE(outcome.output.contains(noPage)) << c.why << ": " << qPrintable(outcome.output);
        EXPECT_FALSE(QFile::exists(pdf)) << c.why;
    }
    // In a window, the PostScript has nothing to show.
    const ProgramRun::Outcome outcome = run.run({files.path("empty.ps")});
    ASSERT_TRUE(outcome.ended);
    const QList<testsupport::RecordedBox> boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1) << qPrintable(run.describeBoxes());
    // Only the beginning is compared, since the batch text goes on with words about rendering.
    EXPECT_TRUE(boxes[0].text.startsWith(files.path("empty.ps") + " has no page")) << qPrintable(boxes[0].text);
}

// Sets a short limit through the registry, as a user's setting would be, and lets a batch run meet
// PostScript that loops for ever.
TEST_F(TolveryProgramTest, AConverterThatNeverEndsIsStoppedAtTheTimeLimitSetting)
{
    files.file("endless.ps", kEndlessPostScript);
    plat::Registry::setValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Tolvery\\Settings"),
                             QStringLiteral("GhostscriptTimeLimit"), plat::RegValue::fromDWord(2));
    const QString pdf = files.path("out.pdf");
    QElapsedTimer clock;
    clock.start();
    // The run itself gets 60000, far more than the limit set above needs, so a run that ended was
    // stopped by the program and not by the test.
    const ProgramRun::Outcome outcome =
        run.run({QStringLiteral("-PDF"), files.path("endless.ps"), QStringLiteral("-OUT:") + pdf}, 60000);
    ASSERT_TRUE(outcome.ended) << "still converting after a minute";
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_TRUE(outcome.output.contains("did not finish")) << qPrintable(outcome.output);
    EXPECT_FALSE(QFile::exists(pdf));
}

// SIGKILL cannot be caught, so the program has no chance to clean up. The converters must end
// without its help, and the test checks that for Ghostscript and for the office converter.
TEST_F(TolveryProgramTest, KillingTheProgramDuringAConversionLeavesNoProcessOfTheJob)
{
    struct Case {
        const char* document;
        QByteArray content;
        const char* converter;   // the process of the job to wait for before the kill
    };
    const Case cases[] = {
        {"endless.ps", kEndlessPostScript, "gs"},
        {"letter.txt", "A letter to convert.\n", "soffice.bin"},
    };
    for (const Case& c : cases) {
        files.file(c.document, c.content);
        const QString pdf = files.path("out.pdf");
        ASSERT_TRUE(run.start({QStringLiteral("-PDF"), files.path(c.document), QStringLiteral("-OUT:") + pdf}));
        // The processes are listed while the program lives. After the kill its children get
        // another parent and could no longer be found as its descendants.
        QList<testsupport::StartedPrograms::Descendant> job;
        QElapsedTimer clock;
        clock.start();
        // Each call renews the list in job as well as giving the answer, so the call in the
        // assertion below leaves a list taken just before the kill.
        const auto converting = [&] {
            job = testsupport::StartedPrograms::descendantsOf(run.pid());
            return std::any_of(job.begin(), job.end(), [&](const auto& p) { return p.name == c.converter; });
        };
        // Polls every 50 ms for up to 90 seconds, because an office converter can take long to
        // start. A kill before the converter runs would prove nothing.
        while (!converting() && clock.elapsed() < 90000)
            QThread::msleep(50);
        ASSERT_TRUE(converting()) << c.converter << " never ran";
        ::kill(run.pid(), SIGKILL);
        run.finish(10000);
        clock.restart();
        for (const auto& process : job)
            EXPECT_TRUE(testsupport::StartedPrograms::waitForEnd(process.pid, 1000))
                << qPrintable(process.name) << " of the job lives on";
        // Each wait above may take 1000 ms by itself. This holds all of them together to that
        // time, counted from after finish.
        EXPECT_LT(clock.elapsed(), 1000) << c.converter;
        EXPECT_FALSE(QFile::exists(pdf));
    }
}

} // namespace
