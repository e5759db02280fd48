// The built Zandrel as a user starts it (testsupport/ProgramRun.h): its boxes recorded and
// answered through the start-up's script, the files on disk checked afterwards.
#include "testsupport/ProgramRun.h"
#include "testsupport/StartedPrograms.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include "platform/PathEncoding.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace {

using testsupport::ProgramRun;

class ZandrelProgramTest : public ::testing::Test {
protected:
    /// A program of the test's own: a shell script with this body, made executable.
    QString Script(const QString& path, const QByteArray& body)
    {
        testsupport::writeFile(path, "#!/bin/sh\n" + body + "\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    /// A stand-in that writes its arguments, one a line, to marker (whole once it is there).
    QString Recorder(const QString& path, const QString& marker)
    {
        const QByteArray file = marker.toUtf8();
        return Script(path, "printf '%s\\n' \"$@\" > '" + file + ".part' && mv '" + file + ".part' '" + file + "'");
    }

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

TEST_F(ZandrelProgramTest, AFilteredFolderShowsAFileThatChangedAfterF5)
{
    // Identical to the second: hidden by the filter.
    for (testsupport::TreeBuilder* side : {&left, &right})
        side->file("sub/a.txt", "same\n").mtime("sub/a.txt", 1700000000);
    const QString marker = dir.file("tabrith-args");
    const QString changed = dir.file("changed");
    run.registerProgram(QStringLiteral("Tabrith.exe"), Recorder(dir.file("tabrith"), marker));
    // Row 1 is "sub", which opens without rows (its file is identical); after the change and F5
    // the row below it is the file, which Enter hands to the text compare program.
    run.step("key", "Home")
        .step("key", "Down")
        .step("key", "Right")
        .step("key", "Up")
        .step("waitfile", changed)
        .step("key", "Down")
        .step("key", "F5")
        .step("key", "Down")
        .step("key", "Return")
        .step("waitfile", marker)
        .step("quit");
    ASSERT_TRUE(run.start({QStringLiteral("-FILTER:513:"), QStringLiteral("--"), left.root(), right.root()}));
    ASSERT_TRUE(run.waitForRecord("key\tUp")) << qPrintable(run.describeBoxes());
    right.file("sub/a.txt", "changed from outside\n");
    testsupport::writeFile(changed, "");
    const ProgramRun::Outcome outcome = run.finish();
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(testsupport::readFile(marker), "--\n" + plat::encodePath(left.path("sub/a.txt")) + "\n"
                                                 + plat::encodePath(right.path("sub/a.txt")) + "\n")
        << "the changed file was not listed after F5\n" << qPrintable(run.describeBoxes());
}

/// Zandrel's binding of a folder of one PDF, and the question after it answered Yes, on a
/// desktop set up by the test: its programs for PDF files (mimeapps.list and a desktop entry),
/// stand-ins of its opener first on PATH, and a stand-in Tolvery.
class ZandrelViewPdfTest : public ZandrelProgramTest {
protected:
    ZandrelViewPdfTest()
    {
        // One page, as the binding's Ghostscript pass reads it.
        docs.file("one.pdf", "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                             "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                             "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\n"
                             "trailer<</Root 1 0 R>>\n%%EOF\n");
        run.registerProgram(QStringLiteral("Tolvery.exe"), Recorder(dir.file("tolvery"), tolveryMarker));
        QDir().mkpath(dir.file("bin"));
        QDir().mkpath(dir.file("no-data"));
        run.setEnvironment(QStringLiteral("PATH"), dir.file("bin") + u':' + qEnvironmentVariable("PATH"));
    }
    /// The desktop names a program for PDF files: its entry in the user's data folder.
    void GiveTheDesktopAPdfProgram()
    {
        Recorder(dir.file("pdfviewer"), dir.file("pdfviewer-args"));
        testsupport::writeFile(run.dataHome() + "/applications/pdfviewer.desktop",
                               "[Desktop Entry]\nType=Application\nName=PDF viewer\nExec=" + dir.file("pdfviewer").toUtf8()
                                   + " %f\nMimeType=application/pdf;\n");
        testsupport::writeFile(run.configHome() + "/mimeapps.list",
                               "[Default Applications]\napplication/pdf=pdfviewer.desktop\n");
    }
    /// Runs the binding and answers the question after it with Yes; one more answer when given.
    ProgramRun::Outcome Bind(const QString& alsoAnswer = {})
    {
        run.answer("Yes", "Rendering to PDF was successful");
        if (!alsoAnswer.isEmpty())
            run.answer("OK", alsoAnswer);
        run.step("focus", "Output PDF filename:")
            .step("key", "Ctrl+A")
            .step("type", output)
            .step("click", "Generate PDF")
            .step("waitfor", "Rendering to PDF was successful")
            .step("waitfile", expectedMarker)
            .step("quit");
        const ProgramRun::Outcome outcome = run.run({QStringLiteral("-PDF"), docs.root()});
        // What the program started for the PDF may write its record after the program ended.
        testsupport::StartedPrograms::waitForFile(expectedMarker);
        return outcome;
    }

    /// The message boxes of the run (the binding dialog itself is recorded too).
    QList<testsupport::RecordedBox> Messages() const
    {
        QList<testsupport::RecordedBox> messages;
        for (const testsupport::RecordedBox& box : run.boxes())
            if (box.kind == "CMessageBoxDialog")
                messages << box;
        return messages;
    }

    testsupport::TreeBuilder docs{dir.file("docs")};
    const QString output = dir.file("bound.pdf");
    const QString tolveryMarker = dir.file("tolvery-args");
    QString expectedMarker;
};

TEST_F(ZandrelViewPdfTest, WithoutAPdfProgramTheViewerShowsItAtOnce)
{
    // An opener that would take three seconds to fail: the desktop is asked first, and it is
    // never started.
    Script(dir.file("bin/xdg-open"), "touch '" + dir.file("opener-ran").toUtf8() + "'; sleep 3; exit 3");
    run.setEnvironment(QStringLiteral("XDG_DATA_DIRS"), dir.file("no-data"));
    expectedMarker = tolveryMarker;
    const ProgramRun::Outcome outcome = Bind("Therefore, it will be opened with Tolvery.");
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(testsupport::readFile(tolveryMarker), output.toUtf8() + "\n") << qPrintable(run.describeBoxes());
    EXPECT_FALSE(QFile::exists(dir.file("opener-ran")));
    const QList<testsupport::RecordedBox> boxes = Messages();
    ASSERT_EQ(boxes.size(), 2) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[1].text, "The desktop has no program for PDF files.\nShellExecuteEx() failed with [" + output
                                 + "]...\n\nTherefore, it will be opened with Tolvery.");
}

TEST_F(ZandrelViewPdfTest, WithAPdfProgramTheDesktopShowsIt)
{
    GiveTheDesktopAPdfProgram();
    Recorder(dir.file("bin/xdg-open"), dir.file("opener-args"));
    expectedMarker = dir.file("opener-args");
    const ProgramRun::Outcome outcome = Bind();
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(testsupport::readFile(dir.file("opener-args")), output.toUtf8() + "\n");
    EXPECT_FALSE(QFile::exists(tolveryMarker));
    EXPECT_EQ(Messages().size(), 1) << qPrintable(run.describeBoxes());
}

TEST_F(ZandrelViewPdfTest, AnOpenerThatFailsLateStillHandsThePdfToTheViewer)
{
    GiveTheDesktopAPdfProgram();
    Script(dir.file("bin/xdg-open"), "sleep 3; exit 3");
    expectedMarker = tolveryMarker;
    const ProgramRun::Outcome outcome = Bind("Therefore, it will be opened with Tolvery.");
    ASSERT_TRUE(outcome.ended) << qPrintable(run.describeBoxes());
    EXPECT_EQ(testsupport::readFile(tolveryMarker), output.toUtf8() + "\n") << qPrintable(run.describeBoxes());
    const QList<testsupport::RecordedBox> boxes = Messages();
    ASSERT_EQ(boxes.size(), 2) << qPrintable(run.describeBoxes());
    EXPECT_EQ(boxes[1].text, "xdg-open ended with 3.\nShellExecuteEx() failed with [" + output
                                 + "]...\n\nTherefore, it will be opened with Tolvery.");
    EXPECT_GE(boxes[1].atMs - boxes[0].atMs, 2500) << "told when the opener failed, not before";
}

} // namespace
