// Ghostscript runs: the argument list made from a template (sandbox always on, paths whole),
// which "_gsrc" is trusted, real PostScript-to-PDF and PDF-to-PostScript conversions, failures
// that must not count as success, and the PostScript copy that never overwrites a user's file.
#include "rendition/Ghostscript.h"

#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/PdfPages.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Runs the Ghostscript wrappers on small PostScript files and judges them by return code, files
// left on disk and messages shown. The fixture finds the real program first and skips its tests
// when there is none. Where arguments or exit status matter, a shell script named gs takes the
// program's place, records what it was given and, unless it has a body of its own, hands over to
// the real one. Tests that expect a message set up DialogAnswers before the call and read the text
// from it afterwards.
QByteArray PostScriptPage(const QByteArray& words)
{
    return "%!PS-Adobe-3.0\n/Helvetica findfont 24 scalefont setfont\n72 700 moveto (" + words
        + ") show\nshowpage\n";
}

// The mode is set by chmod once the file is closed, because the umask cuts the mode of a newly
// created file: 0666 in the template test could otherwise end up as 0644 and test nothing. A short
// write counts as failure.
bool WriteFile(const QString& path, const QByteArray& bytes, int mode = 0644)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::chmod(plat::encodePath(path).constData(), mode) == 0;
}

// A file that can't be opened reads as empty, so a missing file and an empty one look alike; where
// that matters, the tests ask QFile::exists.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class GhostscriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_gs = psu_FindGhostscript();
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so every test of
        // this fixture may rely on m_gs holding a path.
        if (m_gs.isEmpty())
            GTEST_SKIP() << "Ghostscript is not installed";
        m_realGs = m_gs;
    }

    /// A folder with a program "gs" that writes its arguments, one a line, to "args" beside
    /// it and then runs the body (by default the real Ghostscript with the same arguments).
    QString StandIn(const QString& body = {})
    {
        const QString bin = m_dir.file(QStringLiteral("bin"));
        QDir().mkpath(bin);
        // Each argument gets a line of its own and the quoted "$@" passes them on unsplit, so a
        // path with blanks stays one entry. The record is opened with >, which means that it holds
        // the latest run only.
        const QString script = QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"")
            + bin + QStringLiteral("/args\"\n")
            + (body.isEmpty() ? QStringLiteral("exec \"") + m_realGs + QStringLiteral("\" \"$@\"\n") : body);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so can't be
        // used in a function that returns a QString.
        EXPECT_TRUE(WriteFile(bin + QStringLiteral("/gs"), script.toUtf8(), 0755));
        return bin + QStringLiteral("/gs");
    }

    // SkipEmptyParts drops the piece after the final line break, but would also drop an empty
    // argument and shift the ones behind it.
    QStringList StandInArguments() const
    {
        return QString::fromUtf8(ReadFile(m_dir.file(QStringLiteral("bin/args")))).split(u'\n', Qt::SkipEmptyParts);
    }

    testsupport::TempDir m_dir;
    QString m_gs;
    // The program that the script of StandIn runs. It is looked up in SetUp, before a test changes
    // PATH, so the script reaches the real Ghostscript and doesn't start itself.
    QString m_realGs;
};

// No program is started here; only the lists are compared. A template is either used, with -dSAFER
// put in front, or refused as a whole in favour of the default list. It is never repaired in part
// when it touches the sandbox or lacks a placeholder.
TEST(GhostscriptArguments, TemplatesBecomeArgumentListsWithTheSandboxOn)
{
    // Blanks, quotes, $ and % are what a shell, a split at blanks or a second round of replacement
    // would trip over. Each path has to come out inside a single entry, unchanged.
    const QString ps = QStringLiteral("/w/in \"quoted\" $x.ps");
    const QString pdf = QStringLiteral("/w/out 100%.pdf");
    struct Case {
        QString templateText;
        QStringList expected;
        const char* why;
    };
    // Also the expected list for every refused template, which shows that nothing of a refused one
    // leaks into the arguments. Ghostscript reads # like = in these switches, so both spellings
    // occur below.
    const QStringList byDefault{"-dSAFER", "-dCompatibilityLevel#1.4", "-q", "-dNOPAUSE", "-dBATCH",
                                "-sDEVICE#pdfwrite", "-sOutputFile#" + pdf, "-dCOLORSCREEN", "-dDOINTERPOLATE",
                                "-f", ps};
    // Worked case: "-dsafer -sOutputFile#%PDFFILENAME% %PSFILENAME%" gives -dSAFER, the output
    // switch with the PDF's path, and the PostScript path. The lower-case switch is gone, as the
    // one put in front stands for it.
    const Case cases[] = {
        {kDefaultGsArgumentTemplate, byDefault, "the default, without the step current versions refuse"},
        {"-q -sDEVICE#pdfwrite -sOutputFile#%PDFFILENAME% -c .setpdfwrite -f %PSFILENAME%",
         {"-dSAFER", "-q", "-sDEVICE#pdfwrite", "-sOutputFile#" + pdf, "-f", ps}, ".setpdfwrite and its -c left out"},
        {"-sDEVICE=pdfwrite \"-sOutputFile=%PDFFILENAME%\" %PSFILENAME%",
         {"-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, ps}, "quotes of the template are the template's"},
        {"-dsafer -sOutputFile#%PDFFILENAME% %PSFILENAME%", {"-dSAFER", "-sOutputFile#" + pdf, ps},
         "-dSAFER once, first"},
        {"%PSFILENAME%", byDefault, "no PDF placeholder: the default"},
        {"-sOutputFile#%PDFFILENAME%", byDefault, "no PostScript placeholder: the default"},
        {"-dNOSAFER -sOutputFile#%PDFFILENAME% %PSFILENAME%", byDefault, "the sandbox cannot be turned off"},
        {"-dDELAYSAFER -sOutputFile#%PDFFILENAME% %PSFILENAME%", byDefault, "nor delayed"},
        {"-dSAFER#false -sOutputFile#%PDFFILENAME% %PSFILENAME%", byDefault, "nor set false"},
        {"-sOutputFile#%PDFFILENAME% \"%PSFILENAME%", byDefault, "a quotation mark never closed"},
        {"", byDefault, "an empty file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GsArgumentsForPdf(c.templateText, "/usr/bin/_gsrc", ps, pdf), c.expected) << c.why;

    // Relative names are completed with the current folder. That way "-x.ps" no longer begins with
    // a dash when it reaches the command line, and the PDF's name behind its switch is treated the
    // same.
    const QStringList relative = GsArgumentsForPdf(kDefaultGsArgumentTemplate, {}, "-x.ps", "out.pdf");
    EXPECT_EQ(relative.last(), QDir::currentPath() + "/-x.ps") << "a path is never taken for a switch";
    EXPECT_TRUE(relative.contains("-sOutputFile#" + QDir::currentPath() + "/out.pdf"));
}

TEST_F(GhostscriptTest, ConvertsPostScriptToPdfWhateverThePathHolds)
{
    if (!testsupport::havePdfTools())
        GTEST_SKIP() << "poppler-utils missing";
    // In a shell $(x) would run a command and the quotes would split or join words; the conversion
    // succeeds only if the names reach Ghostscript without such reading.
    const QString ps = m_dir.file(QStringLiteral("a \"b\" $(x) 50%.ps"));
    const QString pdf = m_dir.file(QStringLiteral("out put 'q'.pdf"));
    ASSERT_TRUE(WriteFile(ps, PostScriptPage("Quarterly figures of Tolvery")));
    // An output file that already exists has to be replaced. The page count and text checked below
    // can't come from these bytes, so a run that left them in place would fail.
    ASSERT_TRUE(WriteFile(pdf, "stale PDF of an earlier run"));
    ASSERT_EQ(xup_PS2PDF(m_gs, ps, pdf), 1);
    EXPECT_EQ(testsupport::renderedPdfPages(pdf), 1);
    const QStringList pages = testsupport::pdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Quarterly figures of Tolvery"))) << pages[0].toStdString();
    EXPECT_TRUE(QFile::exists(ps)) << "the caller decides about the PostScript";
}

// The byte sits in a different part of the paths in each case, and each case goes to PDF and back
// to PostScript, so both directions meet it as input or in the folder.
TEST_F(GhostscriptTest, NamesWhoseBytesAreNotUtf8ReachGhostscriptWhole)
{
    if (!testsupport::havePdfTools())
        GTEST_SKIP() << "poppler-utils missing";
    // Ghostscript drops such bytes from its arguments: "p\xFE.ps" would be read as "p.ps", which
    // here is another document, so a wrong file read shows in the pages' text.
    const struct {
        // Raw bytes, since 0xFE never occurs in valid UTF-8; decodePath turns them into the
        // QString form that the converters take.
        const char* input;
        const char* output;
        const char* why;
    } cases[] = {
        {"p\xFE.ps", "out.pdf", "the PostScript's name"},
        {"d\xFE/p.ps", "d\xFE/out.pdf", "a folder of both"},
        {"p.ps", "q\xFE.pdf", "the PDF's name"},
    };
    testsupport::writeFile(m_dir.file("p.ps"), PostScriptPage("Another document"));
    testsupport::writeFile(m_dir.file(plat::decodePath("d\xFE/p.ps")), PostScriptPage("Another document"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString ps = m_dir.file(plat::decodePath(c.input));
        const QString pdf = m_dir.file(plat::decodePath(c.output));
        // Has to come after the two files above: the second and third case use one of those very
        // paths as input and must replace its words.
        testsupport::writeFile(ps, PostScriptPage("Words of the right file"));
        ASSERT_EQ(xup_PS2PDF(m_gs, ps, pdf), 1);
        // The text tool is handed a plain name: the test's own reading must not lose the byte.
        const QString plain = m_dir.file(QStringLiteral("written.pdf"));
        testsupport::writeFile(plain, testsupport::readFile(pdf));
        const QStringList pages = testsupport::pdfPageTexts(plain);
        ASSERT_EQ(pages.size(), 1);
        EXPECT_TRUE(pages[0].contains(QStringLiteral("Words of the right file"))) << pages[0].toStdString();

        // Back to PostScript from a PDF whose name holds the byte.
        const QString back = pdf + QStringLiteral(".ps");
        QString error;
        ASSERT_EQ(xup_PDF2PS(m_gs, pdf, back, &error), 1) << error.toStdString();
        EXPECT_TRUE(testsupport::readFile(back).startsWith("%!PS"));
        // The case that reads p.ps itself has overwritten the other document, so it is put back
        // for any case that follows.
        testsupport::writeFile(m_dir.file("p.ps"), PostScriptPage("Another document"));
    }
    QStringList left;
    // QDir::System is needed because Qt otherwise leaves out links whose target is gone, and a
    // forgotten link could well outlive its target.
    for (const QString& name : QDir(plat::privateTempFolder()).entryList(QDir::Files | QDir::System))
        if (name.startsWith(QStringLiteral("link_")))
            left << name;
    EXPECT_TRUE(left.isEmpty()) << "no link stays behind: " << left.join(u' ').toStdString();
}

TEST_F(GhostscriptTest, AFailedRunIsNoSuccessAndLeavesThePostScriptWithoutOverwriting)
{
    const QString ps = m_dir.file(QStringLiteral("work.ps"));
    const QString pdf = m_dir.file(QStringLiteral("report.pdf"));
    // The copy takes its name from the PDF: report.pdf gives report.ps, which this file occupies,
    // so the copy has to go to report_2.ps.
    const QString userPs = m_dir.file(QStringLiteral("report.ps"));
    // x is defined and resolves, so the interpreter stops at the unknown name, before showpage has
    // put out a page.
    const QByteArray broken = "%!PS\n/x 1 def x x undefinedoperator showpage\n";
    ASSERT_TRUE(WriteFile(ps, broken));
    ASSERT_TRUE(WriteFile(pdf, "%PDF-1.4 stale"));
    ASSERT_TRUE(WriteFile(userPs, "the user's own file"));

    testsupport::DialogAnswers answers;
    answers.always(1, {}, QStringLiteral("failed to generate the PDF"));
    EXPECT_EQ(xup_PS2PDF(m_gs, ps, pdf), 14);
    EXPECT_FALSE(QFile::exists(pdf)) << "no stale PDF stays to be taken for the result";
    EXPECT_EQ(ReadFile(userPs), "the user's own file");
    EXPECT_EQ(ReadFile(m_dir.file(QStringLiteral("report_2.ps"))), broken) << "the copy goes to a free name";
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen()[0].text.contains(m_dir.file(QStringLiteral("report_2.ps"))));

    // A name without an extension gets ".ps" after it, not in a folder name with a dot.
    const QString dotted = m_dir.file(QStringLiteral("v1.2"));
    ASSERT_TRUE(QDir().mkpath(dotted));
    EXPECT_EQ(xup_PS2PDF(m_gs, ps, dotted + QStringLiteral("/result")), 14);
    EXPECT_EQ(ReadFile(dotted + QStringLiteral("/result.ps")), broken);
}

// With the folder missing, the copy fails as well as the conversion, and one message has to tell
// both. The reason at the end of the copy's path is the system's text for a missing file or
// folder.
TEST_F(GhostscriptTest, AFailedRunSaysWhenThePostScriptCouldNotBeCopied)
{
    const QString ps = m_dir.file(QStringLiteral("work.ps"));
    ASSERT_TRUE(WriteFile(ps, "%!PS\n/x 1 def x x undefinedoperator showpage\n"));
    const QString folder = m_dir.file(QStringLiteral("no such folder"));
    testsupport::DialogAnswers answers;
    answers.always(1);
    EXPECT_EQ(xup_PS2PDF(m_gs, ps, folder + QStringLiteral("/out.pdf")), 14);
    ASSERT_EQ(answers.seen().size(), 1);
    const QString text = answers.seen()[0].text;
    EXPECT_FALSE(text.contains(QStringLiteral("copied to \"\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("The temporary PS file could not be copied to \"") + folder
                              + QStringLiteral("/out.ps\": No such file or directory")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("failed to generate the PDF"))) << "the failure itself is still told";
}

// The script finds its output by taking the argument that starts with -sOutputFile and cutting it
// up to the first = or #: "-sOutputFile#/w/out.pdf" leaves "/w/out.pdf". It writes a PDF header
// there and exits with 1, so neither the file's presence nor its first bytes may decide about
// success.
TEST_F(GhostscriptTest, ANonZeroExitCountsAsFailureEvenWithAPdfWritten)
{
    // Stands for a run that writes a blank PDF and then reports an error.
    const QString gs = StandIn(QStringLiteral(
        "for a in \"$@\"; do case \"$a\" in -sOutputFile*) out=${a#*[=#]};; esac; done\n"
        "printf '%%PDF-1.4 blank\\n' > \"$out\"\nexit 1\n"));
    const QString ps = m_dir.file(QStringLiteral("in.ps"));
    const QString pdf = m_dir.file(QStringLiteral("out.pdf"));
    ASSERT_TRUE(WriteFile(ps, PostScriptPage("x")));
    testsupport::DialogAnswers answers;
    answers.always(1);
    EXPECT_EQ(xup_PS2PDF(gs, ps, pdf), 14);
    // Here the file comes from the failed run itself, so removing an older PDF before the start
    // would not be enough.
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(GhostscriptTest, ATemplateFileIsUsedOnlyWhenNoOneElseCanWriteIt)
{
    const QString gs = StandIn();
    const QString gsrc = QFileInfo(gs).path() + QStringLiteral("/_gsrc");
    const QString ps = m_dir.file(QStringLiteral("in.ps"));
    const QString pdf = m_dir.file(QStringLiteral("out.pdf"));
    ASSERT_TRUE(WriteFile(ps, PostScriptPage("template")));
    // The /screen setting is the marker: the default list has no such switch, so finding it among
    // the recorded arguments tells which template was used.
    const QString custom = QStringLiteral("-q -dNOPAUSE -dBATCH -sDEVICE#pdfwrite -dPDFSETTINGS#/screen "
                                          "-sOutputFile#%PDFFILENAME% -f %PSFILENAME%");
    struct Case {
        QByteArray content;
        int mode;
        bool customUsed;
        const char* why;
    };
    const Case cases[] = {
        {custom.toUtf8(), 0644, true, "the user's own template"},
        {custom.toUtf8(), 0666, false, "others may write it"},
        {custom.toUtf8(), 0664, false, "the group may write it"},
        {"-dNOSAFER " + custom.toUtf8(), 0644, false, "it turns the sandbox off"},
    };
    for (const Case& c : cases) {
        // All cases share one file. The owner may write in each of the modes listed, so the next
        // round can open it again and set its own mode.
        ASSERT_TRUE(WriteFile(gsrc, c.content, c.mode));
        // A refused template is no error: the run goes on with the default arguments and still has
        // to give 1.
        ASSERT_EQ(xup_PS2PDF(gs, ps, pdf), 1) << c.why;
        const QStringList used = StandInArguments();
        EXPECT_EQ(used.contains(QStringLiteral("-dPDFSETTINGS#/screen")), c.customUsed) << c.why;
        // value(0) yields an empty string if nothing was recorded, so the comparison fails in the
        // ordinary way where an index would be out of range.
        EXPECT_EQ(used.value(0), QStringLiteral("-dSAFER")) << c.why;
        EXPECT_EQ(used.count(QStringLiteral("-dNOSAFER")), 0) << c.why;
    }
}

TEST_F(GhostscriptTest, ChecksComeInOrderWithTheirMessages)
{
    const QString ps = m_dir.file(QStringLiteral("in.ps"));
    ASSERT_TRUE(WriteFile(ps, PostScriptPage("x")));
    struct Case {
        QString gs, ps, pdf;
        int code;
        QString message;
    };
    // The first case has all three names empty and still gives 10, so the program is checked
    // before the files. Unusable file names give -1, and only a program that can't be started gets
    // as far as 11.
    const Case cases[] = {
        {"", "", "", 10, "couldn't be located"},
        {m_gs, "", "/x.pdf", -1, "Error: the postscript filename is empty."},
        {m_gs, m_dir.file("missing.ps"), "/x.pdf", -1, "Error: the postscript file " + m_dir.file("missing.ps") + " doesn't exist."},
        {m_gs, ps, "", -1, "Error: the PDF filename is empty."},
        {m_dir.file("no-such-gs"), ps, m_dir.file("o.pdf"), 11, "Error: Spawning " + m_dir.file("no-such-gs") + " failed."},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that seen() counts the messages of this call alone.
        testsupport::DialogAnswers answers;
        answers.always(1);
        EXPECT_EQ(xup_PS2PDF(c.gs, c.ps, c.pdf), c.code) << c.message.toStdString();
        ASSERT_EQ(answers.seen().size(), 1) << c.message.toStdString();
        EXPECT_TRUE(answers.seen()[0].text.contains(c.message)) << answers.seen()[0].text.toStdString();
    }
}

TEST_F(GhostscriptTest, PdfToPostScriptThatGhostscriptReadsBack)
{
    if (!testsupport::havePdfTools())
        GTEST_SKIP() << "poppler-utils missing";
    const QString ps = m_dir.file(QStringLiteral("in.ps"));
    const QString pdf = m_dir.file(QStringLiteral("first.pdf"));
    const QString back = m_dir.file(QStringLiteral("back.ps"));
    const QString again = m_dir.file(QStringLiteral("again.pdf"));
    // The pages can simply be joined: the header line of the second starts with % and is a mere
    // comment to the interpreter.
    ASSERT_TRUE(WriteFile(ps, PostScriptPage("Round trip words") + PostScriptPage("Second page")));
    ASSERT_EQ(xup_PS2PDF(m_gs, ps, pdf), 1);
    QString error;
    ASSERT_EQ(xup_PDF2PS(m_gs, pdf, back, &error), 1) << error.toStdString();
    EXPECT_TRUE(ReadFile(back).startsWith("%!PS"));
    ASSERT_EQ(xup_PS2PDF(m_gs, back, again), 1);
    const QStringList pages = testsupport::pdfPageTexts(again);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Round trip words")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Second page")));

    struct Case {
        QString gs, pdf, ps;
        int code;
    };
    ASSERT_TRUE(WriteFile(m_dir.file("junk.pdf"), "not a PDF at all"));
    // No DialogAnswers here, as this direction hands its message back through the last parameter.
    // The codes match the other direction: 10 without a program, -1 for a missing input or empty
    // output name, 14 for a failed run.
    const Case failures[] = {
        {"", pdf, back, 10},
        {m_gs, m_dir.file("missing.pdf"), back, -1},
        {m_gs, pdf, "", -1},
        {m_gs, m_dir.file("junk.pdf"), m_dir.file("junk.ps"), 14},
    };
    for (const Case& c : failures) {
        // Declared inside the loop so that a message left from an earlier case can't satisfy the
        // check.
        QString text;
        EXPECT_EQ(xup_PDF2PS(c.gs, c.pdf, c.ps, &text), c.code) << c.pdf.toStdString();
        EXPECT_FALSE(text.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(m_dir.file("junk.ps")));
}

TEST_F(GhostscriptTest, FoundOnThePathWithItsVersion)
{
    const QString gs = StandIn();
    {
        // The braces end each change of PATH before the next one starts, and before the version is
        // asked for.
        testsupport::ScopedEnv path("PATH", QFileInfo(gs).path().toUtf8());
        EXPECT_EQ(psu_FindGhostscript(), gs);
    }
    {
        testsupport::ScopedEnv path("PATH", m_dir.file(QStringLiteral("nothing")).toUtf8());
        EXPECT_EQ(psu_FindGhostscript(), QString());
    }
    // Anchored at the front only, so "10.02" and "10.02.1" would both match. A program that can't
    // be started gives an empty string, not an error text.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+")).match(GhostscriptVersion(m_gs)).hasMatch());
    EXPECT_EQ(GhostscriptVersion(m_dir.file(QStringLiteral("no-gs"))), QString());
}

TEST(PostScriptPrinter, TheDefaultPrinterIsNeverChanged)
{
    EXPECT_TRUE(psu_IsPSPrinterInstalled());
    EXPECT_EQ(psu_SetDefaultPSPrinter(1), 2);
    EXPECT_EQ(psu_SetDefaultPSPrinter(2), 0) << "nothing to put back";
    testsupport::DialogAnswers answers;
    // The call with 3 returns 0 just as the call with 2 does, so the return value can't tell them
    // apart. The message does, and no answer left unused shows that it came up.
    answers.answer(1, {}, QStringLiteral("Fatal unknown error..."));
    EXPECT_EQ(psu_SetDefaultPSPrinter(3), 0);
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

} // namespace
