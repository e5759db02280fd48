// The folder compare's PDF dialogs with the document viewer program as they run it: the binding
// dialog opens its PDF with the viewer when the desktop's opener cannot start, and the
// one-document dialog has the viewer render the document.
#include "rendition/Ghostscript.h"
#include "rendition/ui/PDFBindDlg.h"
#include "rendition/ui/PDFFromSingleFile.h"
#include "rendition/ui/PdfRenditionSteps.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/system/SiblingPrograms.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QDir>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Prepares three one-page PDFs and records the programs started detached, so that a test can tell
// which viewer was launched and with what.
class PdfBindDlgViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (psu_FindGhostscript().isEmpty())
            GTEST_SKIP() << "Ghostscript is missing";
        plat::Registry::setValue(plat::RegRoot::LocalMachine, AppPathsKey(QStringLiteral("Tolvery.exe")), QString(),
                                 plat::RegValue::fromString(QStringLiteral(TOLVERY_EXE)));
        // One page each, its name written on it.
        for (const char* name : {"first", "second", "third"}) {
            // The PostScript sources stay beside "docs", which receives just the finished PDFs.
            const QString page = m_dir.file(QString("%1.ps").arg(name));
            testsupport::writeFile(page, "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto ("
                                             + QByteArray(name) + ") show showpage\n");
            QDir().mkpath(m_dir.file("docs"));
            ASSERT_EQ(GsConvertFile(psu_FindGhostscript(), "pdfwrite", page, m_dir.file(QString("docs/%1.pdf").arg(name))), 1);
        }
        // Processes that are not detached are passed over, so helper runs such as Ghostscript's do
        // not mix with the viewer start. The hook captures this fixture, so it must be replaced
        // before the fixture goes.
        m_previousHook = plat::setProcessStartHook([this](const plat::StartedProcess& started) {
            if (started.detached) {
                m_started << started.program + " " + started.arguments.join(' ');
                m_pids << started.pid;
            }
        });
    }
    void TearDown() override
    {
        // Both settings are global to the process and would otherwise carry over into the next
        // test.
        plat::setProcessStartHook(m_previousHook);
        SetDesktopOpenerForTests({});
    }

    // The dialog takes its documents as one string, with the paths separated by "|".
    QString Docs() const
    {
        return m_dir.file("docs/first.pdf") + "|" + m_dir.file("docs/second.pdf") + "|" + m_dir.file("docs/third.pdf");
    }
    // The texts of the message boxes seen so far, printed when an expected one did not appear.
    QStringList MessageTexts() const
    {
        QStringList texts;
        for (const plat::DialogRequest& request : m_answers.seen()) {
            if (request.kind == "CMessageBoxDialog")
                texts << request.text;
        }
        return texts;
    }

    testsupport::TempDir m_dir;
    testsupport::DialogAnswers m_answers;
    QStringList m_started;
    QList<pid_t> m_pids;
    plat::ProcessStartHookFn m_previousHook;
};

TEST_F(PdfBindDlgViewerTest, GenerateWritesTheBoundPdfAndOpensItWithTheViewerWhenTheOpenerFails)
{
    // A path that does not exist, so starting the desktop's opener fails and the dialog has to
    // fall back to the viewer.
    SetDesktopOpenerForTests(m_dir.file("no-such-opener"));
    // Yes asks for the PDF to be opened; the second box is the notice that the viewer takes over
    // from the opener.
    m_answers.answer(IDYES, "CMessageBoxDialog", "Rendering to PDF was successful")
        .answer(IDOK, "CMessageBoxDialog", "Therefore, it will be opened with Tolvery.")
        .always(IDOK, "CProgressWnd");
    cPDFBindDlg dialog(nullptr, Docs(), false, true);
    const QString out = m_dir.file("result/bound.pdf");
    dialog.m_pOutput->setText(out);
    dialog.m_pGenerate->click();
    EXPECT_TRUE(dialog.m_bDone);
    EXPECT_GT(QFileInfo(out).size(), 0);
    EXPECT_EQ(m_answers.unusedAnswers(), 0) << qPrintable(MessageTexts().join("\n--\n"));
    // Comparing the whole list also shows that nothing else was started detached. An entry is the
    // program, a space and its arguments, here just the PDF's path.
    EXPECT_EQ(m_started, QStringList{QStringLiteral(TOLVERY_EXE) + " " + out}) << "opened with the viewer";
    for (pid_t pid : m_pids)
        ::kill(pid, SIGTERM); // the viewer's window would stay open
}

TEST_F(PdfBindDlgViewerTest, SingleFileDialogProposesTheNameAndRendersWithTheViewer)
{
    // Only the last extension is replaced, so "report.v2.txt" keeps its ".v2". The leading dot of
    // ".hidden" does not start an extension, so ".pdf" is appended. The first two documents are
    // never created: proposing a name does not need the file.
    struct Case {
        const char* document;
        const char* proposed;
    } cases[] = {
        {"docs/report.v2.txt", "report.v2.pdf"},
        {"docs/.hidden", ".hidden.pdf"},
        {"docs/first.pdf", "first.pdf"},
    };
    for (const Case& c : cases) {
        cPDFFromSingleFile dialog(m_dir.file(c.document), QStringLiteral(TOLVERY_EXE), nullptr);
        EXPECT_EQ(QFileInfo(dialog.m_pOutput->text()).fileName(), c.proposed);
    }
    cPDFFromSingleFile dialog(m_dir.file("docs/first.pdf"), QStringLiteral(TOLVERY_EXE), nullptr);
    // Only the argument list is checked here and nothing is run, so "/o/x.pdf" need not exist. The
    // true adds "-KEEPPS" at the end.
    EXPECT_EQ(dialog.ViewerArguments("/o/x.pdf", true),
              (QStringList{"-PDF", m_dir.file("docs/first.pdf"), "-OUT:/o/x.pdf", "-KEEPPS"}));
    // The proposed name equals the document's own, so the output goes into another folder and
    // leaves the source alone.
    const QString out = m_dir.file("single/first.pdf");
    dialog.m_pOutput->setText(out);
    // The no ends the dialog's work after rendering, without opening the PDF.
    m_answers.answer(IDNO, "CMessageBoxDialog", "Rendering to PDF was successful");
    EXPECT_TRUE(dialog.OnOK());
    EXPECT_GT(QFileInfo(out).size(), 0);
    EXPECT_EQ(m_answers.unusedAnswers(), 0);
}

} // namespace
