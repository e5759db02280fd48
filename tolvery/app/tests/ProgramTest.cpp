// The program's windows: a .docx shown page by page with its text to copy, two documents tiled
// side by side and re-tiled on resize only while both are shown, the stored placement and the
// document windows' show command, the double Esc, the About box with and without Ghostscript,
// Render to PDF with its question and its failure message, and the starts that end at once or
// ask first.
#include "tolvery/app/AboutDlg.h"
#include "tolvery/app/ChildFrame.h"
#include "tolvery/app/MainFrame.h"
#include "tolvery/app/TolveryApp.h"
#include "tolvery/app/TolveryDoc.h"
#include "tolvery/app/TolveryView.h"
#include "tolvery/testdocs/TestDocuments.h"

#include "rendition/DocumentConverter.h"
#include "rendition/Ghostscript.h"

#include "Common/feedback/Messages.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/PathEncoding.h"
#include "platform/Registry.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/PdfPages.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtPdf/QPdfDocument>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMdiArea>

#include <gtest/gtest.h>

#include <optional>

namespace tolverytest {
namespace {

// SetUp switches logging off under this key, and the failure text that the Render to PDF test
// expects depends on it.
const QString kSettingsKey = QStringLiteral("Software\\Varrick\\Tolvery\\Settings");

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With logging off, the box for a failed rendering goes on with "Since Logging is
        // disabled", which RenderToPdfAsksToOpenOrSaysWhyItFailed looks for.
        plat::Registry::setValue(plat::RegRoot::CurrentUser, kSettingsKey, "LogEnabled", plat::RegValue::fromDWord(0));
        // Without this App Paths entry a start ends at once, as the tests that delete it show.
        // Writing it here for every test means those tests need not put it back.
        plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString(),
                                 plat::RegValue::fromString(QStringLiteral(TOLVERY_EXE)));
        // A skip here leaves out the test body, but TearDown still runs, which is why TearDown
        // must cope with an empty m_app.
        if (psu_FindGhostscript().isEmpty())
            GTEST_SKIP() << "Ghostscript is missing";
        // Two PDFs of known pages, made without the office converter.
        for (const auto& [name, words] : {std::pair{"left.pdf", "Left document words"}, {"right.pdf", "Right document words"}}) {
            // Both rounds write the same page.ps, so it stays behind with the words of right.pdf.
            // The Cancel test later opens it as a document of its own.
            const QString ps = m_dir.file("page.ps");
            QFile file(ps);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Two showpage operators make two pages, the number the tests expect from
            // Pdf()->pageCount() and from the printed file. The given words stand on the first
            // page only.
            file.write(QByteArray("%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (") + words
                       + ") show showpage 72 700 moveto (Next page) show showpage\n");
            // Closing writes out what QFile still buffers. Ghostscript opens the file by its name
            // and could otherwise find it empty.
            file.close();
            ASSERT_EQ(GsConvertFile(psu_FindGhostscript(), "pdfwrite", ps, m_dir.file(name)), 1);
        }
    }
    // The main window is closed while its program object still exists, and only then is the object
    // destroyed. m_app is empty here after a skip or when the test has reset it.
    void TearDown() override
    {
        if (m_app && m_app->GetMainFrame())
            m_app->GetMainFrame()->close();
        m_app.reset();
    }

    // Starts the program within the test process and checks whether it goes on running. The new
    // object is made before the assignment destroys the old one, so a test that needs the old one
    // gone first calls m_app.reset(). The reference returned is good until the next Start or
    // reset.
    CTolveryApp& Start(const QStringList& args, bool expectRun = true)
    {
        m_app = std::make_unique<CTolveryApp>();
        const StartResult result = StartProgram(*m_app, args);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
        // cannot stand in a function that returns a reference.
        EXPECT_EQ(result.Runs(), expectRun);
        return *m_app;
    }

    // Declared before m_app and so destroyed after it: the folder outlives a program that may
    // still have files in it open.
    testsupport::TempDir m_dir;
    std::unique_ptr<CTolveryApp> m_app;
};

// Follows one .docx from its conversion through title, page count, icon and clipboard to the
// removal of the work PDF when the window closes.
TEST_F(ProgramTest, ADocxIsShownPageByPageWithItsTextToCopy)
{
    if (!IsDocumentConverterInstalled())
        GTEST_SKIP() << "the office converter is missing";
    const std::vector<TestDocument> documents = WriteTestDocuments(m_dir.path());
    ASSERT_FALSE(documents.empty());
    const QString docx = m_dir.file("orchard.docx");
    CTolveryApp& app = Start({docx});
    const QList<CFChildFrm*> frames = app.GetMainFrame()->Frames();
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0]->windowTitle(), docx);
    EXPECT_EQ(frames[0]->GetDocument().Pdf()->pageCount(), 2);
    EXPECT_TRUE(frames[0]->isMaximized()) << "document windows open maximised at first";
    // A maximised window's icon stands in the menu bar: the frame's own, never the toolkit's logo.
    // A document window shows its parent's icon only when it was given it: the one it would
    // inherit leaves the logo in place.
    EXPECT_TRUE(frames[0]->testAttribute(Qt::WA_SetWindowIcon));
    EXPECT_FALSE(frames[0]->windowIcon().isNull());
    // Copies of a QIcon share their cache key, so equal keys mean that the child was given the
    // main window's icon and not one that merely looks like it.
    EXPECT_EQ(frames[0]->windowIcon().cacheKey(), app.GetMainFrame()->windowIcon().cacheKey());
    CTolveryView* view = frames[0]->GetView();
    ASSERT_TRUE(view->CanCopy());
    ASSERT_TRUE(view->OnEditCopy());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("Orchard survey results"));
    EXPECT_EQ(app.m_strOpenFolder, m_dir.path());
    // The document shown is a converted copy. Its path is kept now because the document object is
    // gone by the time the file is looked for again.
    const QString work = frames[0]->GetDocument().PdfPath();
    EXPECT_NE(work, docx);
    EXPECT_TRUE(QFile::exists(work));
    app.GetMainFrame()->close();
    // Deferred deletions wait for an event loop, and none runs in this test. Sending them by hand
    // destroys the closed windows now, so that the next line can see the work PDF gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(QFile::exists(work)) << "the work PDF goes with its window";
}

// Checks the geometry of two tiled windows, then which further document ends the tiling: opening
// one of the two again does not, opening another does.
TEST_F(ProgramTest, TwoDocumentsTileSideBySideUntilAThirdIsOpened)
{
    CTolveryApp& app = Start({"-TILE_VERT", m_dir.file("left.pdf"), m_dir.file("right.pdf")});
    CMainFrame& frame = *app.GetMainFrame();
    frame.TileVertically();
    const QList<CFChildFrm*> frames = frame.Frames();
    ASSERT_EQ(frames.size(), 2);
    const QRect a = frames[0]->geometry();
    const QRect b = frames[1]->geometry();
    EXPECT_EQ(a.width(), b.width());
    EXPECT_EQ(a.height(), b.height());
    EXPECT_EQ(a.top(), b.top());
    EXPECT_NE(a.left(), b.left());
    // Windows as high as the whole viewport stand beside each other. Tiled one above the other,
    // they would each have only part of it.
    EXPECT_EQ(a.height(), frame.Area()->viewport()->height());
    EXPECT_TRUE(app.m_line.tileVertically);

    ASSERT_TRUE(frame.OpenDocument(m_dir.file("left.pdf"))) << "one of the two: tiling stays";
    EXPECT_TRUE(app.m_line.tileVertically);
    // The copy has the same content under another name, so it is the path and not the content that
    // makes it a third document.
    QFile::copy(m_dir.file("left.pdf"), m_dir.file("third.pdf"));
    ASSERT_TRUE(frame.OpenDocument(m_dir.file("third.pdf")));
    EXPECT_FALSE(app.m_line.tileVertically) << "a third document stops the re-tiling";
    // The remembered pair is dropped together with the switch.
    EXPECT_TRUE(app.m_line.document1.isEmpty());
}

// The byte 0xFE occurs in no valid UTF-8 text. The test keeps two forms of the name apart: the
// path used to open the file, which must lead back to that byte, and the title, which shows it as
// an escape.
TEST_F(ProgramTest, ADocumentNamedWithAByteThatIsNotUtf8OpensAndItsTitleShowsTheEscape)
{
    // The hex escape ends at the dot. A hex digit right after FE would be read as part of the
    // escape and change the name.
    const QString odd = m_dir.file(plat::decodePath("p\xFE.pdf"));
    testsupport::writeFile(odd, testsupport::readFile(m_dir.file("left.pdf")));
    CTolveryApp& app = Start({odd});
    const QList<CFChildFrm*> frames = app.GetMainFrame()->Frames();
    ASSERT_EQ(frames.size(), 1);
    // The doubled backslash makes the title hold four plain characters, a backslash, x, F and E,
    // in place of the byte.
    EXPECT_EQ(frames[0]->windowTitle(), m_dir.path() + QStringLiteral("/p\\xFE.pdf"));
    EXPECT_EQ(frames[0]->GetDocument().GetPathName(), odd);
    ASSERT_NE(frames[0]->GetDocument().Pdf(), nullptr);
    EXPECT_EQ(frames[0]->GetDocument().Pdf()->pageCount(), 2) << "the file itself was read";
}

// ShouldRetile decides from its arguments alone, so the rule is tested without a window, a resize
// event or the fixture.
TEST(TolveryFrames, ResizesReTileOnlyBeyondFiftyPixelsWithBothDocuments)
{
    struct Case {
        QSize previous, size;
        bool tile, documents, expected;
        const char* why;
    };
    // Each row changes one thing. The limit is strict and holds for width and height separately:
    // 600 to 651 is 51 and tiles, while 50 in both directions does not, although they add up to
    // 100. A previous size of 0 by 0 stands for no earlier size and never tiles here.
    const Case cases[] = {
        {{800, 600}, {840, 600}, true, true, false, "40 pixels"},
        {{800, 600}, {860, 600}, true, true, true, "60 pixels"},
        {{800, 600}, {800, 651}, true, true, true, "51 pixels high"},
        {{800, 600}, {850, 650}, true, true, false, "50 each"},
        {{0, 0}, {800, 600}, true, true, false, "the first resize"},
        {{800, 600}, {900, 700}, false, true, false, "no -TILE_VERT"},
        {{800, 600}, {900, 700}, true, false, false, "the documents are gone"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainFrame::ShouldRetile(c.previous, c.size, c.tile, c.documents), c.expected) << c.why;
}

// Feeds OnEsc with press times in milliseconds, so no real waiting is needed, and compares the
// answer to each press.
TEST(TolveryFrames, EscTwiceWithinTwoSecondsExits)
{
    struct Case {
        std::vector<qint64> presses;
        std::vector<bool> exits;
    };
    // A gap of exactly 2000 still exits (1000, 3000), one of 2001 does not (1000, 3001). The late
    // press then counts as a new first one, so 4000 exits, 999 after it. In the last row 100 and
    // 200 are a used-up pair, and 300 begins a new one.
    const Case cases[] = {
        {{1000, 2500}, {false, true}},
        {{1000, 3000}, {false, true}},
        {{1000, 3001, 4000}, {false, false, true}},
        {{0, 5000, 9000}, {false, false, false}},
        {{100, 200, 300}, {false, true, false}},
    };
    for (const Case& c : cases) {
        // A fresh program for each row, or the last press of one row could pair with the first of
        // the next.
        CTolveryApp app;
        for (size_t i = 0; i < c.presses.size(); ++i)
            EXPECT_EQ(app.OnEsc(c.presses[i]), c.exits[i]) << "press " << i << " at " << c.presses[i];
    }
}

// Runs the program three times on the same stored settings: the first leaves a normal document
// window, the second starts from that and leaves a maximised one, the third meets a placement it
// has to ignore.
TEST_F(ProgramTest, PlacementAndTheDocumentWindowsShowCommandAreKept)
{
    // The last four numbers are left, top, right and bottom: 610 - 10 = 600 wide and 420 - 20 =
    // 400 high, the size checked after the start.
    WriteProfileString("Settings", "WindowPos", "0,1,-1,-1,-1,-1,10,20,610,420");
    {
        CTolveryApp& app = Start({m_dir.file("left.pdf")});
        EXPECT_EQ(app.GetMainFrame()->geometry().size(), QSize(600, 400));
        // value(0) gives a null pointer for an empty list, where an index would be out of range.
        // The assertion below relies on that.
        CFChildFrm* child = app.GetMainFrame()->Frames().value(0);
        ASSERT_NE(child, nullptr);
        child->showNormal();
        // The show command follows the window's state as it changes: 1 for normal, 3 for
        // maximised.
        EXPECT_EQ(app.m_nChildShowCmd, 1);
        app.GetMainFrame()->close();
        EXPECT_EQ(app.ExitInstance(), 0);
        m_app.reset();
    }
    // The default given differs from the value expected, so a setting that was never written fails
    // the test. The later check turns this round, with 1 as default and 3 expected.
    EXPECT_EQ(GetProfileInt("Settings", "FulShowCmd", 3), 1);
    {
        CTolveryApp& app = Start({m_dir.file("left.pdf")});
        EXPECT_FALSE(app.GetMainFrame()->Frames().value(0)->isMaximized()) << "opens normal as the last one was";
        app.GetMainFrame()->Frames().value(0)->showMaximized();
        EXPECT_EQ(app.m_nChildShowCmd, 3);
        app.ExitInstance();
    }
    EXPECT_EQ(GetProfileInt("Settings", "FulShowCmd", 1), 3);

    WriteProfileString("Settings", "WindowPos", "0,1,-1,-1,-1,-1,10,20,610");
    // The first run showed that ten numbers give 600 by 400, so any other size here means that the
    // string of nine was not used.
    CTolveryApp& app = Start({});
    EXPECT_NE(app.GetMainFrame()->geometry().size(), QSize(600, 400)) << "nine numbers are ignored";
}

// Builds the box twice, with a Ghostscript path and with an empty one, and compares which parts
// are hidden. The dialogs are not shown, so the test asks isHidden(): isVisible() would be false
// for every part of them.
TEST_F(ProgramTest, TheAboutBoxShowsGhostscriptOnlyWhenThere)
{
    CAboutDlg with(TOLVERY_EXE, psu_FindGhostscript());
    EXPECT_EQ(with.windowTitle(), "About Tolvery");
    EXPECT_FALSE(with.m_pGnuVersion->isHidden());
    EXPECT_FALSE(with.m_pReadMore->isHidden());
    EXPECT_EQ(with.m_pGnuVersion->text(), GhostscriptVersion(psu_FindGhostscript()));
    EXPECT_FALSE(with.m_pGnuVersion->text().isEmpty());

    CAboutDlg without(TOLVERY_EXE, QString());
    EXPECT_TRUE(without.m_pGnuVersion->isHidden());
    EXPECT_TRUE(without.m_pGnuCaption->isHidden());
    EXPECT_TRUE(without.m_pReadMore->isHidden());

    // The answer must be in place before the click, since the click itself brings up the note and
    // waits for its answer.
    testsupport::DialogAnswers answers;
    answers.answer(IDOK, {}, "GNU Ghostscript");
    with.m_pReadMore->click();
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].title, "About GNU Ghostscript");
    EXPECT_FALSE(answers.seen()[0].text.contains("http")) << "the note carries no address";
}

// Renders once to a usable path and once to an impossible one, checking the returned code against
// the text of the box each time, and then the rule for adding the extension.
TEST_F(ProgramTest, RenderToPdfAsksToOpenOrSaysWhyItFailed)
{
    CTolveryApp& app = Start({m_dir.file("left.pdf")});
    CTolveryView* view = app.GetMainFrame()->ActiveView();
    ASSERT_NE(view, nullptr);
    const QString out = m_dir.file("rendered.pdf");
    {
        testsupport::DialogAnswers answers;
        answers.always(IDNO, {}, "Rendering to PDF was successful.");
        // The progress window gets 0 here, which lets the rendering run to its end. The Cancel
        // test answers the same window with IDCANCEL.
        answers.always(0, "CProgressWnd");
        EXPECT_EQ(view->RenderToPdfFile(out), 1);
        EXPECT_EQ(answers.unusedAnswers(), 0);
        bool asked = false;
        // The list of seen requests can also hold the progress window, so the question is searched
        // for and not expected at a fixed place.
        for (const plat::DialogRequest& request : answers.seen())
            asked = asked || request.text == "Rendering to PDF was successful.\nWould you like to open \"" + out + "\"?";
        EXPECT_TRUE(asked);
    }
    EXPECT_EQ(testsupport::pdfPageTexts(out).value(0).contains("Left document words"), true);
    {
        testsupport::DialogAnswers answers;
        answers.always(IDOK, {}, "Rendering to PDF failed with the error code[-51].");
        answers.always(0, "CProgressWnd");
        // left.pdf is a file, so no path can lead through it as a folder. The output cannot be
        // created, whatever rights the test runs with.
        EXPECT_EQ(view->RenderToPdfFile(m_dir.file("left.pdf/x.pdf")), -51);
        bool told = false;
        // Only the start of the text is compared, up to the sentence that appears because SetUp
        // switched logging off.
        for (const plat::DialogRequest& request : answers.seen())
            told = told || request.text.startsWith("Rendering to PDF failed with the error code[-51].\nSince Logging is disabled");
        EXPECT_TRUE(told);
    }
    // The ending is compared without regard to case, and only the last one counts: report.PDF
    // stays as it is, while a.pdf.txt becomes a.pdf.txt.pdf.
    const std::pair<QString, QString> names[] = {
        {"report", "report.pdf"}, {"report.PDF", "report.PDF"}, {"a.pdf", "a.pdf"}, {"a.pdf.txt", "a.pdf.txt.pdf"}};
    for (const auto& [chosen, expected] : names)
        EXPECT_EQ(CTolveryView::WithPdfExtension(chosen), expected);
}

TEST_F(ProgramTest, CancelInTheProgressWindowStopsAConversionThatNeverEnds)
{
    // Without Cancel, each conversion would run to Ghostscript's time limit.
    const int previousLimit = SetGhostscriptTimeLimitForTests(30000);
    // An empty procedure repeated without an exit: valid PostScript that keeps Ghostscript busy
    // until something stops it.
    const QByteArray endless = "%!PS\n{} loop\n";
    const QString opened = m_dir.file("endless.ps");
    testsupport::writeFile(opened, endless);
    QElapsedTimer clock;
    {
        // Opening the document: its conversion to be shown.
        testsupport::DialogAnswers answers;
        answers.always(IDCANCEL, "CProgressWnd");
        answers.always(IDOK, "CMessageBoxDialog");
        clock.start();
        // Cancelling the conversion of the document being opened ends the whole start, hence the
        // false.
        Start({opened}, false);
        // Half of the 30000 set as time limit. A conversion ended by the limit would take too long
        // to pass as a cancelled one.
        EXPECT_LT(clock.elapsed(), 15000);
        QStringList texts;
        for (const plat::DialogRequest& request : answers.seen())
            if (request.kind == "CMessageBoxDialog")
                texts << request.text;
        // Exactly one message may come, and it must speak of the cancelling and not of a failure
        // or a time limit.
        EXPECT_EQ(texts, QStringList({"The conversion of " + opened + " was cancelled."}));
    }
    {
        // Render to PDF of a document that opened, whose file then never ends.
        const QString document = m_dir.file("page.ps");
        CTolveryApp& app = Start({document});
        CTolveryView* view = app.GetMainFrame()->ActiveView();
        ASSERT_NE(view, nullptr);
        // Overwritten only after the window has opened the good page.ps. Rendering converts the
        // file anew, so it is this second conversion that never ends.
        testsupport::writeFile(document, endless);
        testsupport::DialogAnswers answers;
        answers.always(IDCANCEL, "CProgressWnd");
        const QString out = m_dir.file("rendered.pdf");
        clock.restart();
        EXPECT_NE(view->RenderToPdfFile(out), 1);
        EXPECT_LT(clock.elapsed(), 15000);
        for (const plat::DialogRequest& request : answers.seen())
            EXPECT_EQ(request.kind, "CProgressWnd") << "nothing more to say after Cancel: " << request.text.toStdString();
        // A cancelled rendering must not leave a partly written PDF under the name the user chose.
        EXPECT_FALSE(QFile::exists(out));
    }
    // The limit is not part of the program object and would otherwise stay in force for the tests
    // that follow.
    SetGhostscriptTimeLimitForTests(previousLimit);
}

// Prints the two pages of right.pdf into a file and counts the pages that come out.
TEST_F(ProgramTest, PrintingPutsEveryPageOnThePrinter)
{
    // A printer that writes a PDF file stands for the real one.
    CTolveryApp& app = Start({m_dir.file("right.pdf")});
    CTolveryView* view = app.GetMainFrame()->ActiveView();
    ASSERT_NE(view, nullptr);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString out = m_dir.file("printed.pdf");
    printer.setOutputFileName(out);
    ASSERT_TRUE(view->PrintTo(printer));
    EXPECT_EQ(testsupport::renderedPdfPages(out), 2);
}

// Goes through four starts: a batch run without a document answered Yes and then No, a folder
// given as the document, and a program that is not registered.
TEST_F(ProgramTest, StartsThatEndOrAskFirst)
{
    {
        testsupport::DialogAnswers answers;
        // The blank before the line breaks belongs to the text: every argument is copied with one
        // blank after it, the last one too.
        answers.answer(IDYES, {}, "The following commandline does not include the filename:\n-PDF -KEEPPS \n\nDo you want to quit?");
        Start({"-PDF", "-KEEPPS"}, false);
        EXPECT_EQ(answers.unusedAnswers(), 0);
        m_app.reset();
    }
    {
        testsupport::DialogAnswers answers;
        // A part of the question is enough here, since its full wording is checked above.
        answers.answer(IDNO, {}, "does not include the filename");
        CTolveryApp& app = Start({"-PS"}, true);
        EXPECT_FALSE(app.m_line.batch) << "No goes on without a batch";
        EXPECT_TRUE(app.GetMainFrame()->isVisible());
        m_app->GetMainFrame()->close();
        m_app.reset();
    }
    {
        // A folder as document 1 is not opened: the empty main window.
        CTolveryApp& app = Start({m_dir.path()});
        EXPECT_TRUE(app.GetMainFrame()->Frames().isEmpty());
        m_app->GetMainFrame()->close();
        m_app.reset();
    }
    // The document given next is a good one, so only the missing registration can be what ends the
    // start.
    plat::Registry::deleteValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString());
    Start({m_dir.file("left.pdf")}, false);
}

// Counts the top-level windows shown while it lives.
class ShownWindows : public QObject {
public:
    // A filter on the application object sees events before the widgets they are meant for, so
    // windows need not be known beforehand.
    ShownWindows() { QApplication::instance()->installEventFilter(this); }
    ~ShownWindows() override { QApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type is checked before the cast, because events also reach objects that are no
        // widgets. isWindow() leaves out buttons, labels and other child widgets, which get show
        // events of their own.
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            ++count;
        // False lets the event go on to its receiver: the filter counts and changes nothing.
        return false;
    }
};

// Tries four starts that would otherwise show a window, a notice or a question, and expects none
// of them. The registration has to be tested before anything else that can speak to the user.
TEST_F(ProgramTest, WithoutItsRegistrationNothingIsShownAtAll)
{
    plat::Registry::deleteValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString());
    testsupport::TempDir bin;
    const struct {
        QStringList args;
        bool withoutConverter;
        const char* why;
    } cases[] = {
        {{}, false, "no argument"},
        {{m_dir.file("left.pdf")}, false, "a document"},
        {{}, true, "the converter's notice is a window too"},
        {{"-PDF"}, false, "nor the question of a batch run without a document"},
    };
    for (const auto& c : cases) {
        std::optional<testsupport::ScopedEnv> path;
        // PATH names only an empty folder, so the converter cannot be found. The optional lives
        // for one round of the loop, which keeps the change away from the other cases.
        if (c.withoutConverter)
            path.emplace("PATH", bin.path().toUtf8());
        // Answered so that a question or notice that comes is seen, not left to end the run.
        testsupport::DialogAnswers answers;
        answers.always(IDYES, {}, "does not include the filename").always(QDialog::Accepted, "OivtDownload");
        ShownWindows shown;
        Start(c.args, false);
        EXPECT_EQ(shown.count, 0) << c.why;
        EXPECT_TRUE(answers.seen().isEmpty()) << c.why;
        m_app.reset();
    }
}

// A missing converter does not end the start: one notice comes, then the main window stands empty,
// although a PDF was named.
TEST_F(ProgramTest, WithoutTheConverterTheNoticeSaysWhatToInstall)
{
    testsupport::TempDir bin;
    testsupport::ScopedEnv path("PATH", bin.path().toUtf8());
    testsupport::DialogAnswers answers;
    answers.answer(QDialog::Accepted, "OivtDownload");
    CTolveryApp& app = Start({"-TILE_VERT", m_dir.file("left.pdf")});
    EXPECT_EQ(answers.unusedAnswers(), 0);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen()[0].text.contains("libreoffice-writer-nogui")) << answers.seen()[0].text.toStdString();
    EXPECT_TRUE(app.GetMainFrame()->Frames().isEmpty()) << "the program goes on without documents";
    // Without documents there is nothing to tile, so the switch from the command line is taken
    // back.
    EXPECT_FALSE(app.m_line.tileVertically);
    EXPECT_FALSE(app.IsViewerLoaded());
}

} // namespace
} // namespace tolverytest
