// The viewer's command line, and its conversions driven through stand-ins of the office
// converter (a script that writes what a real run would, or fails, or hangs): PDF and
// PostScript documents taken without the converter, a profile folder of its own per run, the
// time limit and cancelling, the PostScript printing and the batch run's outputs and failures.
// The real converter runs in the program's tests (tolvery/app/tests/BatchTest.cpp).
#include "rendition/DocumentToPdf.h"
#include "tolvery/core/TolveryCommandLine.h"
#include "tolvery/core/TolveryRendition.h"

#include "tolvery/testdocs/TestDocuments.h"

#include "rendition/Ghostscript.h"

#include "Common/files/FileHelpers.h"
#include "platform/TempFolder.h"
#include "platform/PathEncoding.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/PdfPages.h"
#include "testsupport/SpecialFiles.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tolverytest {
namespace {

// Parses the rows one by one and compares nine fields of each result. The checks are EXPECT, so
// one wrong row doesn't hide the others, and the row's last text names the broken rule.
TEST(TolveryCommandLine, TheSwitchTable)
{
    struct Case {
        QStringList args;
        bool batch, pdf, keepPs, tile, registration;
        QString out, document1, document2;
        const char* why;
    };
    // Near-equal rows fix the matching rules. "-PS -PDF" and "-PDF -PS" both give pdf false, so
    // the last switch can't simply win. "-KEEPPSX" and "- KEEPPS" match no switch and become
    // documents instead of being refused. In {"-PDF", "--", "-PS"} the "-PS" is document 1 and pdf
    // stays true, which is also its value when no switch is given.
    const Case cases[] = {
        {{"-PDF", "/d/a.docx"}, true, true, false, false, false, "", "/d/a.docx", "", "PDF run"},
        {{"/Pdf", "/d/a.docx"}, true, true, false, false, false, "", "/d/a.docx", "", "any case, / form"},
        {{"-ps", "/d/a.docx"}, true, false, false, false, false, "", "/d/a.docx", "", "PostScript run"},
        {{"-PS", "-PDF", "/d/a"}, true, false, false, false, false, "", "/d/a", "", "-PS wins over -PDF"},
        {{"-PDF", "-PS", "/d/a"}, true, false, false, false, false, "", "/d/a", "", "whatever the order"},
        {{"-KEEPPS", "/d/a"}, true, true, true, false, false, "", "/d/a", "", "keep is a batch switch"},
        {{"-OUT:/o/x.pdf", "/d/a"}, true, true, false, false, false, "/o/x.pdf", "/d/a", "", "OUT is a batch switch"},
        {{"/out:/o/a:b.pdf", "/d/a"}, true, true, false, false, false, "/o/a:b.pdf", "/d/a", "", "text after the first colon"},
        {{"-OUT:", "/d/a"}, true, true, false, false, false, "", "/d/a", "", "empty output text"},
        {{"-TILE_VERT", "/d/a", "/d/b"}, false, true, false, true, false, "", "/d/a", "/d/b", "tile is not batch"},
        {{"/d/a", "/d/b", "/d/c"}, false, true, false, false, false, "", "/d/a", "/d/c", "a third replaces the second"},
        {{"- KEEPPS"}, false, true, false, false, false, "", "- KEEPPS", "", "a blank after the dash"},
        {{"-", "KEEPPS"}, false, true, false, false, false, "", "-", "KEEPPS", "two parts, two documents"},
        {{"-KEEPPSX", "/d/a"}, false, true, false, false, false, "", "-KEEPPSX", "/d/a", "compared whole"},
        {{"-Reg"}, false, true, false, false, true, "", "", "", "registration ends the program"},
        {{"/unreg"}, false, true, false, false, true, "", "", "", "either form"},
        {{"-PDF", "--", "-PS"}, true, true, false, false, false, "", "-PS", "", "after -- only documents"},
        {{"/home/u/PDF"}, false, true, false, false, false, "", "/home/u/PDF", "", "a path is no switch"},
    };
    for (const Case& c : cases) {
        const TolveryCommandLine line = ParseTolveryCommandLine(c.args);
        EXPECT_EQ(line.batch, c.batch) << c.why;
        EXPECT_EQ(line.pdf, c.pdf) << c.why;
        EXPECT_EQ(line.keepPs, c.keepPs) << c.why;
        EXPECT_EQ(line.tileVertically, c.tile) << c.why;
        EXPECT_EQ(line.registration, c.registration) << c.why;
        EXPECT_EQ(line.out, c.out) << c.why;
        EXPECT_EQ(line.document1, c.document1) << c.why;
        EXPECT_EQ(line.document2, c.document2) << c.why;
        // The copy ends with a blank of its own: {"-PDF", "/d/a.docx"} gives "-PDF /d/a.docx ".
        EXPECT_EQ(line.commandLineCopy, c.args.join(u' ') + u' ') << c.why;
    }
}

// The extension is looked for in the file name, not in the whole path: the dot of the folder
// "v1.2" must not cut "/t/v1.2/noext" down to "/t/v1.pdf". A dot that begins the name is no
// extension either. An empty path stays empty and doesn't become ".pdf".
TEST(TolveryRendition, PdfPathOfAPostScriptPath)
{
    const std::pair<QString, QString> cases[] = {
        {"/t/a.ps", "/t/a.pdf"},
        {"/t/a.b.ps", "/t/a.b.pdf"},
        {"/t/v1.2/noext", "/t/v1.2/noext.pdf"},
        {"/t/.hidden", "/t/.hidden.pdf"},
        {"", ""},
    };
    for (const auto& [ps, pdf] : cases)
        EXPECT_EQ(PdfPathForPs(ps), pdf) << ps.toStdString();
}

// Creates the file or replaces its content, then sets the mode with chmod, because the mode that
// open gives a new file depends on the umask. False when opening, writing or the chmod fails.
bool WriteFile(const QString& path, const QByteArray& bytes, int mode = 0644)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    // Closing comes first: it writes out what QFile still buffers, and Linux refuses to execute a
    // script that is open for writing.
    file.close();
    return ::chmod(plat::encodePath(path).constData(), mode) == 0;
}

// A file that can't be opened reads the same as an empty one, so tests that must tell the two
// apart ask QFile::exists as well.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest makes a new fixture object for each test, so the tests don't share scripts or
// samples. A skip or a failed ASSERT in SetUp keeps the test body from running, so the bodies use
// m_gs and m_samplePdf unchecked.
class ConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_gs = psu_FindGhostscript();
        if (m_gs.isEmpty() || !testsupport::havePdfTools())
            GTEST_SKIP() << "Ghostscript or poppler-utils missing";
        // A PDF of two pages that the stand-in converter hands out for any document.
        const QString ps = m_dir.file("sample.ps");
        // showpage ends a page but keeps the current font, so the second page needs no setfont.
        // The other PostScript documents here have at most one page, so a count of 2 points to
        // this sample.
        ASSERT_TRUE(WriteFile(ps, "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (Converted words) "
                                  "show showpage 72 700 moveto (Page two) show showpage\n"));
        m_samplePdf = m_dir.file("sample.pdf");
        ASSERT_EQ(GsConvertFile(m_gs, "pdfwrite", ps, m_samplePdf), 1);
    }

    /// A stand-in of the office converter: records its arguments in "<bin>/args.<pid>", then
    /// runs body with $out set to the output folder and $in to the input.
    QString StandIn(const QString& body, const QString& name = "soffice")
    {
        const QString bin = m_dir.file("bin");
        QDir().mkpath(bin);
        // The arguments are recorded before the loop, which uses them up with shift. $$ is the
        // shell's process id, which keeps the records of separate runs apart. In the loop --outdir
        // takes the argument after it, and the others overwrite $in, so the last one stays:
        // "--headless --outdir /w /w/document.docx" ends with out=/w and in=/w/document.docx.
        const QString script = QStringLiteral(
            "#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"") + bin + QStringLiteral("/args.$$\"\n"
            "while [ $# -gt 0 ]; do case \"$1\" in --outdir) out=$2; shift;; *) in=$1;; esac; shift; done\n")
            + body;
        EXPECT_TRUE(WriteFile(bin + u'/' + name, script.toUtf8(), 0755));
        return bin + u'/' + name;
    }

    QString Writes() { return StandIn("mkdir -p \"$out\" && cp \"" + m_samplePdf + "\" \"$out/document.pdf\"\n"); }

    QStringList RecordedArguments() const
    {
        QStringList all;
        for (const QString& name : QDir(m_dir.file("bin")).entryList({"args.*"}, QDir::Files))
            all << QString::fromUtf8(ReadFile(m_dir.file("bin/" + name)));
        return all;
    }

    testsupport::TempDir m_dir;
    QString m_gs;
    QString m_samplePdf;
};

// The office path is empty, which FailuresSayWhy shows to be an error for a .docx. Success here
// therefore proves that PDF and PostScript take a way that doesn't ask for it.
TEST_F(ConverterTest, PdfAndPostScriptNeedNoOfficeConverter)
{
    const DocumentToPdf converter(QString(), m_gs);
    const QString ps = m_dir.file("doc.ps");
    ASSERT_TRUE(WriteFile(ps, "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (Postscript input) show showpage\n"));
    struct Case {
        QString document;
        QString words;
        int pages;
    };
    const Case cases[] = {{m_samplePdf, "Converted words", 2}, {ps, "Postscript input", 1}};
    for (const Case& c : cases) {
        const QString out = m_dir.file("out.pdf");
        const ConversionResult result = converter.Convert(c.document, out);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(testsupport::renderedPdfPages(out), c.pages);
        EXPECT_TRUE(testsupport::pdfPageTexts(out).value(0).contains(c.words));
        // Removed so that the next round can't pass on this round's file.
        QFile::remove(out);
    }
    EXPECT_EQ(DocumentKindOf(m_samplePdf), DocumentKind::Pdf);
    EXPECT_EQ(DocumentKindOf(ps), DocumentKind::PostScript);
    EXPECT_EQ(DocumentKindOf(m_dir.file("missing")), DocumentKind::Other);
}

// Checks two things per failure: the error holds a text that points at the cause, and the old file
// at the output path is unchanged. RunBatch differs on the second point, since it removes the old
// output before it starts.
TEST_F(ConverterTest, FailuresSayWhy)
{
    const QString doc = m_dir.file("a.docx");
    ASSERT_TRUE(WriteFile(doc, "x"));
    QDir().mkpath(m_dir.file("folder.docx"));
    ASSERT_TRUE(WriteFile(m_dir.file("empty.ps"), ""));
    ASSERT_TRUE(WriteFile(m_dir.file("empty.docx"), ""));
    struct Case {
        QString office;
        QString document;
        QString expected;
        const char* why;
    };
    // The scripts are written while this table is built, before the first conversion. "silent"
    // exits with 0, so the missing file has to show the failure, and the converter's own message
    // is passed on. "junk" does write document.pdf, so the file must be read, not just found,
    // before it counts as a result.
    const Case cases[] = {
        {Writes(), m_dir.file("missing.docx"), "doesn't exist", "no document"},
        {Writes(), m_dir.file("folder.docx"), "is a folder", "a folder"},
        {Writes(), m_dir.file("empty.ps"), "is empty", "an empty PostScript file makes no page, not a blank one"},
        {Writes(), m_dir.file("empty.docx"), "is empty", "nor does any other empty document"},
        {QString(), doc, "libreoffice-writer-nogui", "converter not installed: what to install"},
        {m_dir.file("no-such-program"), doc, "could not be started", "converter gone"},
        {StandIn("echo 'Error: source file could not be loaded'\nexit 0\n", "silent"), doc, "source file could not be loaded",
         "nothing written, exit code 0"},
        {StandIn("mkdir -p \"$out\"; echo junk > \"$out/document.pdf\"\n", "junk"), doc, "could not read", "not a PDF"},
    };
    for (const Case& c : cases) {
        const QString out = m_dir.file("out.pdf");
        ASSERT_TRUE(WriteFile(out, "the user's old file"));
        const ConversionResult result = DocumentToPdf(c.office, m_gs).Convert(c.document, out);
        EXPECT_FALSE(result.ok) << c.why;
        EXPECT_TRUE(result.error.contains(c.expected)) << c.why << ": " << result.error.toStdString();
        EXPECT_EQ(ReadFile(out), "the user's old file") << c.why << ": a failed conversion replaces nothing";
    }
}

// Three conversions: the first takes profile 1, the second finds it locked and takes 2, the third
// takes 1 again. The profile is read from the recorded arguments. The bin folder is deleted
// between runs so that there is one record to look at, and Writes() then makes the script again.
TEST_F(ConverterTest, EachRunAtOnceHasAProfileOfItsOwnThatIsKeptWarm)
{
    const DocumentToPdf converter(Writes(), m_gs);
    const QString doc = m_dir.file("odd name \"x\" ü $(y).docx");
    ASSERT_TRUE(WriteFile(doc, "x"));
    const QString profileRoot = plat::privateTempFolder() + "/soffice_profiles";
    const QString profileArgument = "-env:UserInstallation=file://" + profileRoot;

    ASSERT_TRUE(converter.Convert(doc, m_dir.file("first.pdf")).ok);
    QStringList arguments = RecordedArguments();
    ASSERT_EQ(arguments.size(), 1);
    // The newline after the number matters: without it "/1" would match "/10" too.
    EXPECT_TRUE(arguments[0].startsWith(profileArgument + "/1\n")) << arguments[0].toStdString();
    EXPECT_TRUE(arguments[0].contains("\n--headless\n"));
    EXPECT_TRUE(arguments[0].trimmed().endsWith("/document.docx")) << "the input is a link of a plain name";
    EXPECT_TRUE(QString::fromUtf8(ReadFile(profileRoot + "/1/user/registrymodifications.xcu")).contains("ooSetupLastVersion"));

    {
        // Another run holds the first profile: this one takes the next.
        const int held = ::open(plat::encodePath(profileRoot + "/1.lock").constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(held, 0);
        // flock belongs to the open file, not to the process, so this lock shuts out the converter
        // although it runs in the same process. With LOCK_NB the call fails at once, instead of
        // waiting, if the first conversion still holds the profile.
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        QDir(m_dir.file("bin")).removeRecursively();
        ASSERT_TRUE(DocumentToPdf(Writes(), m_gs).Convert(doc, m_dir.file("second.pdf")).ok);
        ::close(held);
        arguments = RecordedArguments();
        ASSERT_EQ(arguments.size(), 1);
        EXPECT_TRUE(arguments[0].startsWith(profileArgument + "/2\n")) << arguments[0].toStdString();
    }
    // Once free, the first (warm) profile is taken again.
    QDir(m_dir.file("bin")).removeRecursively();
    ASSERT_TRUE(DocumentToPdf(Writes(), m_gs).Convert(doc, m_dir.file("third.pdf")).ok);
    EXPECT_TRUE(RecordedArguments().value(0).startsWith(profileArgument + "/1\n"));
    EXPECT_EQ(testsupport::renderedPdfPages(m_dir.file("third.pdf")), 2);
    EXPECT_TRUE(QDir(plat::privateTempFolder()).entryList({"convert_*"}, QDir::Dirs).isEmpty()) << "work folders removed";
}

TEST_F(ConverterTest, TimeLimitAndCancelStopTheConverterAndItsChildren)
{
    const QString pidFile = m_dir.file("child.pid");
    DocumentToPdf converter(StandIn("sleep 60 & echo $! > \"" + pidFile + "\"\nwait\n"), m_gs);
    const QString doc = m_dir.file("a.docx");
    ASSERT_TRUE(WriteFile(doc, "x"));
    // Long enough for the stand-in to start its child and note it on a loaded machine.
    converter.timeLimitMs = 2000;
    ConversionResult result = converter.Convert(doc, m_dir.file("o.pdf"));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("did not finish")) << result.error.toStdString();
    // A missing or empty pid file gives 0 here, and the ASSERT then stops the test before it looks
    // up a wrong process.
    const pid_t child = ReadFile(pidFile).trimmed().toInt();
    ASSERT_GT(child, 0);
    // The signal reaches the child's group at once, but a loaded machine may take a moment
    // to let it end: it must be gone (or a zombie, which has no command line) soon after.
    const QString cmdline = QString("/proc/%1/cmdline").arg(child);
    const auto childRuns = [&] { return QFile::exists(cmdline) && !ReadFile(cmdline).isEmpty(); };
    for (int waited = 0; childRuns() && waited < 5000; waited += 20)
        ::usleep(20 * 1000);
    EXPECT_FALSE(childRuns()) << "the converter's own child is stopped too";

    converter.timeLimitMs = 60000;
    int calls = 0;
    // The pump returns true to go on and false to cancel. ++calls < 3 is true for calls 1 and 2
    // and false for the third, so a count of exactly 3 also shows that the pump isn't asked again
    // after it has said stop.
    converter.pump = [&] { return ++calls < 3; };
    result = converter.Convert(doc, m_dir.file("o.pdf"));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("cancelled"));
    EXPECT_EQ(calls, 3);
}

// The same cancelling on the way without the office converter: the pump must be asked while
// Ghostscript works too. The document loops for ever, so its conversion can't complete by itself.
TEST_F(ConverterTest, CancelStopsTheConversionOfAnEndlessPostScriptDocument)
{
    const QString doc = m_dir.file("endless.ps");
    ASSERT_TRUE(WriteFile(doc, "%!PS\n{ } loop\n"));
    DocumentToPdf converter(QString(), m_gs);
    int calls = 0;
    converter.pump = [&] { return ++calls < 3; };
    const ConversionResult result = converter.Convert(doc, m_dir.file("endless.pdf"));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains("cancelled")) << result.error.toStdString();
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(QFile::exists(m_dir.file("endless.pdf")));
}

TEST_F(ConverterTest, PrintingToPostScript)
{
    CTolveryRendition rendition(DocumentToPdf(Writes(), m_gs));
    const QString doc = m_dir.file("a.docx");
    ASSERT_TRUE(WriteFile(doc, "x"));
    const QString ps = m_dir.file("a.ps");
    ASSERT_TRUE(WriteFile(ps, "old"));
    ASSERT_TRUE(rendition.PrintToPostScript(doc, ps)) << rendition.m_strLastError.toStdString();
    EXPECT_TRUE(ReadFile(ps).startsWith("%!PS"));

    // The messages of the three checks, in batch runs too.
    struct Case {
        QString document, ps;
        int id;
        QString text;
    };
    const Case cases[] = {
        {"", ps, 143, "Native Filename is empty.\nCan't create a PS file..."},
        {m_dir.file("gone.docx"), ps, 144, "File " + m_dir.file("gone.docx") + " doesn't exist.\nCan't create a PS file..."},
        {doc, "", 145, "Postscript Filename is empty.\nCan't create a PS file..."},
    };
    for (const Case& c : cases) {
        // Made anew per case, so the count of one message is for this call and doesn't add up over
        // the rounds.
        testsupport::DialogAnswers answers;
        answers.always(1);
        EXPECT_FALSE(rendition.PrintToPostScript(c.document, c.ps));
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen()[0].text, c.text);
    }
    // Never over the document itself.
    EXPECT_FALSE(rendition.PrintToPostScript(ps, ps));
    // An existing output is removed before a run, so with the same path on both sides the document
    // would be lost. The refusal must come before that removal, and the content shows that it did.
    EXPECT_TRUE(ReadFile(ps).startsWith("%!PS"));
    EXPECT_EQ(rendition.RenderToPdf(m_samplePdf, m_samplePdf), -51);
    EXPECT_EQ(testsupport::renderedPdfPages(m_samplePdf), 2);
}

TEST_F(ConverterTest, ConvertPsToPdfCodesAndTheKeptPostScript)
{
    CTolveryRendition rendition(DocumentToPdf(QString(), m_gs));
    const QString ps = m_dir.file("in.ps");
    const QString pdf = m_dir.file("in.pdf");
    ASSERT_TRUE(WriteFile(m_dir.file("empty.ps"), ""));
    EXPECT_EQ(rendition.ConvertPsToPdf("", pdf), -51);
    EXPECT_EQ(rendition.ConvertPsToPdf(m_dir.file("missing.ps"), pdf), -51);
    EXPECT_EQ(rendition.ConvertPsToPdf(m_dir.file("empty.ps"), pdf), -51);
    ASSERT_TRUE(WriteFile(ps, "%!PS\n72 700 moveto /Helvetica findfont 20 scalefont setfont (Kept) show showpage\n"));
    // in.ps has content here, so the PostScript checks pass and the empty PDF path is what gets
    // reported. The call must leave in.ps alone although m_bKeepPS is still false, since the next
    // steps convert it.
    EXPECT_EQ(rendition.ConvertPsToPdf(ps, ""), -57);

    rendition.m_bKeepPS = true;
    EXPECT_EQ(rendition.MakePdfFromPs(ps), pdf);
    EXPECT_EQ(testsupport::renderedPdfPages(pdf), 1);
    EXPECT_TRUE(QFile::exists(ps)) << "kept";
    rendition.m_bKeepPS = false;
    EXPECT_EQ(rendition.ConvertPsToPdf(ps, pdf), 1);
    EXPECT_FALSE(QFile::exists(ps)) << "deleted after the conversion";
    EXPECT_EQ(rendition.MakePdfFromPs(""), QString());
}

TEST_F(ConverterTest, AnEmptyDocumentIsAFailedRenditionNeverABlankPdf)
{
    // The office converter would write a blank page for it, which must not pass for success.
    CTolveryRendition rendition(DocumentToPdf(Writes(), m_gs));
    const QString empty = m_dir.file("empty.ps");
    ASSERT_TRUE(WriteFile(empty, ""));
    const QString pdf = m_dir.file("empty.pdf");
    EXPECT_EQ(rendition.RenderToPdf(empty, pdf), -51);
    EXPECT_TRUE(rendition.m_strLastError.contains("is empty")) << rendition.m_strLastError.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(RecordedArguments().isEmpty()) << "the office converter is never asked";

    EXPECT_FALSE(rendition.RunBatch(ParseTolveryCommandLine({"-PDF", empty, "-OUT:" + pdf})));
    EXPECT_FALSE(QFile::exists(pdf));
    const QString ps = m_dir.file("out.ps");
    EXPECT_FALSE(rendition.RunBatch(ParseTolveryCommandLine({"-PS", empty, "-OUT:" + ps})));
    EXPECT_FALSE(QFile::exists(ps));
}

// The first two rows have no page and must give -51 and no file; the last two have one and must
// give 1. blank.ps marks the border: a page counts even if nothing is drawn on it.
TEST_F(ConverterTest, ADocumentWithoutAPageIsAFailedRenditionNeverABlankPdf)
{
    CTolveryRendition rendition(DocumentToPdf(Writes(), m_gs));
    struct Case {
        const char* name;
        QByteArray content;
        bool rendered;
        const char* why;
    };
    const Case cases[] = {
        {"nopage.ps", "%!PS\n", false, "PostScript that shows no page: Ghostscript alone writes a blank one"},
        {"nopage.pdf",
         "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
         "trailer<</Root 1 0 R>>\n%%EOF\n",
         false, "a PDF of no page"},
        {"page.ps", "%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (One) show showpage\n", true,
         "one page"},
        {"blank.ps", "%!PS\nshowpage\n", true, "a blank page is a page"},
    };
    for (const Case& c : cases) {
        const QString document = m_dir.file(c.name);
        ASSERT_TRUE(WriteFile(document, c.content));
        const QString pdf = m_dir.file("out.pdf");
        EXPECT_EQ(rendition.RenderToPdf(document, pdf), c.rendered ? 1 : -51) << c.why;
        EXPECT_EQ(QFile::exists(pdf), c.rendered) << c.why;
        if (!c.rendered) {
            EXPECT_TRUE(rendition.m_strLastError.contains(document + " has no page")) << c.why << ": "
                                                                                      << rendition.m_strLastError.toStdString();
        }
        QFile::remove(pdf);
    }
}

// Although the name ends in .pdf, DocumentKindOf answers Other, so the name alone doesn't settle
// the kind. The refusal is checked in OpenDocumentFile and again in RenderToPdf, whose error must
// contain the same text.
TEST_F(ConverterTest, ADocumentThatIsNoRegularFileIsRefusedWithoutReadingIt)
{
    const QString fifo = m_dir.file("pipe.pdf");
    // A writer waits on the FIFO: an open for reading would let it go and read nothing.
    testsupport::FifoWithWaitingWriter writer(fifo);
    EXPECT_EQ(DocumentKindOf(fifo), DocumentKind::Other);
    QString error;
    EXPECT_LT(OpenDocumentFile(fifo, &error).get(), 0);
    EXPECT_EQ(error, fifo + " is not a regular file (a pipe, socket or device): it is not read.");
    CTolveryRendition rendition(DocumentToPdf(Writes(), m_gs));
    EXPECT_EQ(rendition.RenderToPdf(fifo, m_dir.file("out.pdf")), -51);
    EXPECT_TRUE(rendition.m_strLastError.contains(error)) << rendition.m_strLastError.toStdString();
    EXPECT_TRUE(RecordedArguments().isEmpty()) << "the office converter is never asked";
}

// Three ways to a PDF must end with the same mode, 0666 less the umask: 022 gives 0644 and 077
// gives 0600. A way that passed on the 0600 of a private source or work file would fail under 022.
TEST_F(ConverterTest, ARenditionIsANewFileWithTheModeTheUmaskLeaves)
{
    const QString ps = m_dir.file("page.ps");
    ASSERT_TRUE(WriteFile(ps, "%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (One) show showpage\n"));
    const QString privatePdf = m_dir.file("private.pdf");
    ASSERT_TRUE(QFile::copy(m_samplePdf, privatePdf));
    ASSERT_EQ(::chmod(plat::encodePath(privatePdf).constData(), 0600), 0);
    const QString docx = m_dir.file("letter.docx");
    ASSERT_TRUE(WriteFile(docx, "x"));
    CTolveryRendition rendition(DocumentToPdf(Writes(), m_gs));
    struct Case {
        QString document;
        const char* why;
    };
    const Case cases[] = {
        {ps, "PostScript through Ghostscript's private work file"},
        {privatePdf, "a PDF taken as it is, whatever its own mode"},
        {docx, "the office converter's output"},
    };
    for (const mode_t umask : {mode_t(022), mode_t(077)}) {
        // The umask belongs to the whole process, so the old value is kept and put back after the
        // cases; it would otherwise change the files of later tests.
        const mode_t previous = ::umask(umask);
        for (const Case& c : cases) {
            const QString pdf = m_dir.file("out.pdf");
            EXPECT_EQ(rendition.RenderToPdf(c.document, pdf), 1) << c.why;
            struct stat st {};
            ASSERT_EQ(::stat(plat::encodePath(pdf).constData(), &st), 0) << c.why;
            EXPECT_EQ(st.st_mode & 0777, 0666 & ~umask) << c.why << ", umask " << std::oct << umask;
            QFile::remove(pdf);
        }
        ::umask(previous);
    }
}

// Runs the batch to a given PDF, to a given PostScript file and without a path, then lets two runs
// fail. out.pdf and x.ps exist when the failing runs start, and both must be gone afterwards.
TEST_F(ConverterTest, BatchRunsWriteTheirOutputOrNothing)
{
    CTolveryRendition rendition(DocumentToPdf(Writes(), m_gs));
    const QString doc = m_dir.file("report.docx");
    ASSERT_TRUE(WriteFile(doc, "x"));
    QString written;

    // -PDF -OUT: replaces an old PDF only with the new one.
    const QString pdf = m_dir.file("out.pdf");
    ASSERT_TRUE(WriteFile(pdf, "old"));
    ASSERT_TRUE(rendition.RunBatch(ParseTolveryCommandLine({"-PDF", doc, "-OUT:" + pdf}), &written));
    EXPECT_EQ(written, pdf);
    EXPECT_EQ(testsupport::pdfPageTexts(pdf).value(0).contains("Converted words"), true);

    // -PS -OUT: writes that file and nothing else.
    const QString ps = m_dir.file("x.ps");
    // Taken after out.pdf exists, and without folders such as bin. entryList sorts by name and
    // x.ps comes last, so appending it gives the expected list; a stray work file would show up as
    // one more name.
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    ASSERT_TRUE(rendition.RunBatch(ParseTolveryCommandLine({"-PS", doc, "-OUT:" + ps}), &written));
    EXPECT_EQ(written, ps);
    EXPECT_TRUE(ReadFile(ps).startsWith("%!PS"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList(before) << "x.ps");

    // -PDF alone: the PDF in the private temporary folder; -KEEPPS keeps its PostScript beside.
    ASSERT_TRUE(rendition.RunBatch(ParseTolveryCommandLine({"-PDF", "-KEEPPS", doc}), &written));
    EXPECT_TRUE(written.startsWith(plat::privateTempFolder() + u'/')) << written.toStdString();
    EXPECT_TRUE(written.endsWith("_docx.pdf"));
    EXPECT_EQ(testsupport::renderedPdfPages(written), 2);
    // PdfPathForPs leaves a path that ends in .pdf as it is, and chopped(4) takes off ".pdf", so
    // "x_docx.pdf" leads to "x_docx.ps" in the same folder.
    EXPECT_TRUE(ReadFile(PdfPathForPs(written).chopped(4) + ".ps").startsWith("%!PS"));

    // A failed run leaves no output, not even the old one.
    CTolveryRendition failing(DocumentToPdf(StandIn("exit 0\n"), m_gs));
    ASSERT_TRUE(WriteFile(pdf, "old"));
    EXPECT_FALSE(failing.RunBatch(ParseTolveryCommandLine({"-PDF", doc, "-OUT:" + pdf})));
    // Gone although nothing took its place: RunBatch removes the old output first, unlike Convert,
    // which leaves it on failure.
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(failing.m_strLastError.contains("could not read")) << failing.m_strLastError.toStdString();
    EXPECT_FALSE(failing.RunBatch(ParseTolveryCommandLine({"-PS", doc, "-OUT:" + ps})));
    EXPECT_FALSE(QFile::exists(ps));
}

// Fixed positions work because nothing is compressed. A local header is 30 bytes long, followed by
// the name and the data: "a.txt" is at 30 and "alpha" at 30 + 5 = 35.
TEST(TestDocuments, ArchivesHoldTheirEntries)
{
    // The fixture's archives: each entry where the central directory says.
    const QByteArray zip = StoredZip({{"a.txt", "alpha"}, {"dir/b.xml", "<b/>"}});
    ASSERT_TRUE(zip.startsWith("PK\x03\x04"));
    EXPECT_EQ(zip.mid(30, 5), "a.txt");
    EXPECT_EQ(zip.mid(35, 5), "alpha");
    EXPECT_TRUE(zip.contains("PK\x05\x06"));
    EXPECT_EQ(zip.count("dir/b.xml"), 2) << "local header and central directory";
}

} // namespace
} // namespace tolverytest
