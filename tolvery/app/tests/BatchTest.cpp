// The program's batch runs end to end, as the other programs start it: each document made by
// the test (word processor, spreadsheet, presentation, plain text, PDF) rendered to PDF once
// with "-PDF -OUT:", the PDF's pages and words checked; a presentation printed to PostScript
// that Ghostscript reads back; a broken document, a folder and a missing registration leaving
// no output. The real office converter runs here: each document is converted once.
#include "tolvery/testdocs/TestDocuments.h"

#include "rendition/DocumentConverter.h"
#include "rendition/Ghostscript.h"

#include "Common/log/ProgramLog.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/TempFolder.h"
#include "testsupport/PdfPages.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <map>

namespace tolverytest {
namespace {

// An exit code of -1 means the program was never started, so such a run cannot pass for the 0 or 1
// the tests expect.
struct ProgramRun {
    int exitCode = -1;
    QString output;
};

// Runs the program to its end with its output going into a temporary file, which is read back
// afterwards by name. With a file there is no pipe to drain while the program is still running.
ProgramRun RunTolvery(const QStringList& args)
{
    ProgramRun run;
    plat::TempFile output;
    if (!output.create(QStringLiteral("tolvery_run_"), QStringLiteral(".txt")))
        return run;
    plat::ProcessOptions options;
    options.outputFd = output.fd();
    plat::ChildProcess process;
    if (!process.start(QStringLiteral(TOLVERY_EXE), args, options))
        return run;
    // 300,000 ms, since a single run may include a whole office conversion.
    process.waitForFinished(5 * 60 * 1000);
    run.exitCode = process.exitCode();
    QFile file(output.path());
    if (file.open(QIODevice::ReadOnly))
        run.output = QString::fromLocal8Bit(file.readAll());
    return run;
}

// Enters the program under test as the registered one. The last test removes the entry to see a
// run refused, then calls this to restore it.
void RegisterTolvery()
{
    plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString(),
                             plat::RegValue::fromString(QStringLiteral(TOLVERY_EXE)));
}

// Asked twice: the suite set-up returns quietly when a tool is missing, and SetUp then skips each
// test with the reason.
bool Ready()
{
    return IsDocumentConverterInstalled() && !psu_FindGhostscript().isEmpty() && testsupport::havePdfTools();
}

/// Every document rendered once for the whole suite.
class BatchTest : public ::testing::Test {
protected:
    // Runs once before the first test, as conversions are slow. The tests read the outcomes from
    // s_runs by document name and the PDFs from s_dir.
    static void SetUpTestSuite()
    {
        if (!Ready())
            return;
        // Must come before the runs, because an unregistered program ends with exit code 1.
        RegisterTolvery();
        // The runs log, so a failure can be read back.
        plat::Registry::setValue(plat::RegRoot::CurrentUser, QStringLiteral("Software\\Varrick\\Tolvery\\Settings"),
                                 QStringLiteral("LogEnabled"), plat::RegValue::fromDWord(1));
        s_dir = new testsupport::TempDir;
        s_documents = WriteTestDocuments(s_dir->path());
        for (const TestDocument& document : s_documents) {
            const QString pdf = s_dir->file(document.name + QStringLiteral(".out.pdf"));
            // The output keeps the document's whole name, so "orchard.docx" gives
            // "orchard.docx.out.pdf" and documents differing only in extension do not overwrite
            // each other. "-OUT:" and the path form one argument.
            s_runs[document.name] = RunTolvery({QStringLiteral("-PDF"), s_dir->file(document.name), QStringLiteral("-OUT:") + pdf});
        }
    }
    static void TearDownTestSuite()
    {
        // Held by pointer so that the folder object ends with the suite and not at static
        // destruction.
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!Ready())
            GTEST_SKIP() << "the office converter, Ghostscript or poppler-utils is missing";
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // having documents.
        ASSERT_FALSE(s_documents.empty()) << "the test documents could not be made";
    }

    static testsupport::TempDir* s_dir;
    static std::vector<TestDocument> s_documents;
    static std::map<QString, ProgramRun> s_runs;
};

testsupport::TempDir* BatchTest::s_dir = nullptr;
std::vector<TestDocument> BatchTest::s_documents;
std::map<QString, ProgramRun> BatchTest::s_runs;

TEST_F(BatchTest, EveryDocumentBecomesAPdfWithItsPagesAndWords)
{
    // Without this count, a document that was not made would simply be passed over by the loop.
    ASSERT_EQ(s_documents.size(), 6u);
    for (const TestDocument& document : s_documents) {
        SCOPED_TRACE(document.name.toStdString());
        // A document without a recorded run would get a default entry here, whose -1 fails the
        // next check.
        const ProgramRun& run = s_runs[document.name];
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        const QString pdf = s_dir->file(document.name + QStringLiteral(".out.pdf"));
        ASSERT_TRUE(QFile::exists(pdf));
        // Pages are counted in two ways, by rendering them and by extracting their text, and both
        // must agree with the document.
        EXPECT_EQ(testsupport::renderedPdfPages(pdf), document.pages);
        const QStringList pages = testsupport::pdfPageTexts(pdf);
        EXPECT_EQ(int(pages.size()), document.pages);
        // Line breaks and repeated spaces become single spaces, so expected words are found even
        // where the PDF wraps them onto a new line.
        const QString text = pages.join(u'\n').simplified();
        for (const QString& words : document.words)
            EXPECT_TRUE(text.contains(words)) << words.toStdString() << " not in: " << text.toStdString();
    }
    // Each page holds its own part: the page break of the word processor documents is kept.
    const QStringList orchard = testsupport::pdfPageTexts(s_dir->file(QStringLiteral("orchard.docx.out.pdf")));
    // Fatal, because the lines below index both pages.
    ASSERT_EQ(orchard.size(), 2);
    EXPECT_TRUE(orchard[0].contains(QStringLiteral("Quince")));
    EXPECT_TRUE(orchard[1].contains(QStringLiteral("Pruning calendar appendix")));
    EXPECT_FALSE(orchard[0].contains(QStringLiteral("Pruning calendar appendix")));
}

TEST_F(BatchTest, PostScriptRunWritesOnlyItsFileWhichGhostscriptReadsBack)
{
    // A folder of its own, so that the listing below shows just what this run left behind.
    testsupport::TempDir out;
    const QString ps = out.file(QStringLiteral("slides.ps"));
    const ProgramRun run = RunTolvery({QStringLiteral("-PS"), s_dir->file(QStringLiteral("harbour.pptx")), QStringLiteral("-OUT:") + ps});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // Hidden files are listed too, so a leftover work file with a leading dot would fail the test.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("slides.ps")});
    // Ghostscript reads it back: every page has marks on it. (The text of the office
    // converter's subset fonts is drawn, not kept as text, in level 2 PostScript.)
    plat::TempFile boxes;
    ASSERT_TRUE(boxes.create(QStringLiteral("bbox_"), QStringLiteral(".txt")));
    plat::ProcessOptions options;
    options.outputFd = boxes.fd();
    plat::ChildProcess gs;
    // The bbox device draws nothing and reports the extent of the marks on each page.
    ASSERT_TRUE(gs.start(psu_FindGhostscript(), {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", ps}, options));
    ASSERT_TRUE(gs.waitForFinished(60000));
    EXPECT_EQ(gs.exitCode(), 0);
    QFile file(boxes.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int marked = 0, pages = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The device also reports a "%%HiResBoundingBox:" line per page; it does not match this
        // prefix, so a page is counted once.
        if (!line.startsWith("%%BoundingBox:"))
            continue;
        ++pages;
        // The prefix is 14 characters long. "%%BoundingBox: 36 40 700 500" leaves 36, 40, 700 and
        // 500, and the page counts as marked because 700 > 36 and 500 > 40. An empty page gives 0
        // 0 0 0 and adds to pages but not to marked.
        const QList<QByteArray> box = line.mid(14).simplified().split(' ');
        if (box.size() == 4 && box[2].toInt() > box[0].toInt() && box[3].toInt() > box[1].toInt())
            ++marked;
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(marked, 2);
}

TEST_F(BatchTest, FailuresLeaveNoOutputAndSayWhy)
{
    const QString broken = WriteBrokenDocument(s_dir->path());
    ASSERT_FALSE(broken.isEmpty());
    QDir().mkpath(s_dir->file(QStringLiteral("a folder")));
    struct Case {
        QStringList args;
        QString said;
        const char* why;
    };
    const QString out = s_dir->file(QStringLiteral("failed.pdf"));
    const Case cases[] = {
        {{"-PDF", broken, "-OUT:" + out}, "could not read " + broken, "a broken document"},
        {{"-PDF", s_dir->file("a folder"), "-OUT:" + out}, "is a folder", "a folder"},
        {{"-PDF", s_dir->file("missing.docx"), "-OUT:" + out}, "doesn't exist", "a missing document"},
    };
    bool first = true;
    for (const Case& c : cases) {
        // An old result is planted before each run, so its absence afterwards shows that the
        // failing run removed it, not merely that it wrote nothing.
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("%PDF-1.4 an old result");
        old.close();
        const ProgramRun run = RunTolvery(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.why;
        EXPECT_FALSE(QFile::exists(out)) << c.why << ": no old output stays to be taken for the result";
        EXPECT_TRUE(run.output.contains(c.said)) << c.why << ": " << run.output.toStdString();
        QFile::remove(out);
        // The log is searched for the first case alone, the broken document, whose message is the
        // one looked for.
        if (!first)
            continue;
        // The program log of the broken document's run says it too.
        first = false;
        bool logged = false;
        for (const QString& name : QDir(GetLogFolder()).entryList({QStringLiteral("Tolvery*")}, QDir::Files)) {
            QFile log(GetLogFolder() + u'/' + name);
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains("could not read"))
                logged = true;
        }
        EXPECT_TRUE(logged) << "no log line in " << GetLogFolder().toStdString();
    }
}

TEST_F(BatchTest, RegistrationSwitchesAndAMissingRegistrationEndAtOnce)
{
    const QString out = s_dir->file(QStringLiteral("unregistered.pdf"));
    EXPECT_EQ(RunTolvery({QStringLiteral("-Reg")}).exitCode, 0);
    // A registration switch may start with a slash, and it ends the run with 0 even when a
    // rendering is asked for beside it.
    EXPECT_EQ(RunTolvery({QStringLiteral("/Unreg"), QStringLiteral("-PDF"), s_dir->file(QStringLiteral("notes.txt"))}).exitCode, 0);
    plat::Registry::deleteValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString());
    const ProgramRun run = RunTolvery({QStringLiteral("-PDF"), s_dir->file(QStringLiteral("almanac.pdf")), QStringLiteral("-OUT:") + out});
    // Put back before anything is checked, so tests that run later find the program registered
    // whatever the outcome here.
    RegisterTolvery();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
} // namespace tolverytest
