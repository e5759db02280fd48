// The binding dialog driven offscreen through the dialog answer hook: checks that keep the
// dialog open with the user's list, the shared run's stored choices, the move buttons, and
// Cancel in the progress window leaving no output. The runs that open or render with the
// document viewer are tested with the viewer program (tolvery/app/tests).
#include "rendition/ui/PDFBindDlg.h"

#include "rendition/PdfBinding.h"
#include "rendition/ui/PdfRenditionSteps.h"
#include "rendition/Ghostscript.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/AppProfile.h"
#include "Common/ui/FileDropListCtrl.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Gives each test three small real PDFs in a temporary folder and an answer hook that records the
// dialogs shown.
class PdfBindDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once and the test body doesn't run, because the input PDFs
        // can't be made without Ghostscript.
        if (psu_FindGhostscript().isEmpty())
            GTEST_SKIP() << "Ghostscript is missing";
        for (const char* name : {"docs/first.pdf", "docs/second.pdf", "docs/third.pdf"})
            WritePdf(m_dir.file(name));
    }

    // Makes a one-page PDF showing the file's base name, by way of a PostScript source that each
    // call overwrites. The assertions end only this helper, not the test that called it.
    void WritePdf(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString source = m_dir.file("page.ps");
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (" + QFileInfo(path).baseName().toUtf8()
                   + ") show showpage\n");
        file.close();
        ASSERT_EQ(GsConvertFile(psu_FindGhostscript(), "pdfwrite", source, path), 1);
    }

    // Reads the order back from the dialog, so tests can compare the list by file name alone.
    QStringList Rows(const cPDFBindDlg& dialog) const
    {
        QStringList rows;
        for (const QString& path : dialog.ListPaths())
            rows << QFileInfo(path).fileName();
        return rows;
    }

    // Keeps only the message boxes, in the order shown, so last() is the newest one even when a
    // progress window was recorded too.
    QStringList MessageTexts() const
    {
        QStringList texts;
        for (const plat::DialogRequest& request : m_answers.seen()) {
            if (request.kind == "CMessageBoxDialog")
                texts << request.text;
        }
        return texts;
    }

    // The dialog takes its documents as one string of paths joined with "|".
    QString Docs() const
    {
        return m_dir.file("docs/first.pdf") + "|" + m_dir.file("docs/second.pdf") + "|" + m_dir.file("docs/third.pdf");
    }

    testsupport::TempDir m_dir;
    testsupport::DialogAnswers m_answers;
};

TEST_F(PdfBindDlgTest, ChecksThatFailKeepTheDialogAndItsList)
{
    // An output file that already exists is to be overwritten, and other boxes are just confirmed,
    // so no case hangs on a question it isn't about.
    m_answers.always(IDYES, "CMessageBoxDialog", "already exists").always(IDOK, "CMessageBoxDialog");
    cPDFBindDlg dialog(nullptr, Docs(), false, true);
    ASSERT_EQ(Rows(dialog), (QStringList{"first.pdf", "second.pdf", "third.pdf"})) << "in the order handed over";
    // The empty name expects a text that RunPdfRendition doesn't have, so it must be caught before
    // the shared run; the existing folder gets the shared text.
    struct Case {
        QString output;
        const char* message;
    } cases[] = {
        {"", "The output file name is empty."},
        {m_dir.file("docs"), "It is either empty or an existing folder."},
    };
    for (const Case& c : cases) {
        dialog.m_pOutput->setText(c.output);
        dialog.m_pGenerate->click();
        EXPECT_FALSE(dialog.m_bDone) << c.message;
        ASSERT_FALSE(MessageTexts().isEmpty());
        EXPECT_TRUE(MessageTexts().last().contains(c.message)) << qPrintable(MessageTexts().last());
        EXPECT_EQ(Rows(dialog).size(), 3) << "the list stays";
    }

    QFile input(m_dir.file("bad.txt"));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write("NODE A\nFILE \"docs/first.pdf\"\nBOGUS\n");
    input.close();
    // Switches the dialog from its list to the input text file; without it the bad file would not
    // be read.
    dialog.SetChoice(1);
    dialog.m_pInputFile->setText(input.fileName());
    dialog.m_pOutput->setText(m_dir.file("out.pdf"));
    dialog.m_pGenerate->click();
    EXPECT_FALSE(dialog.m_bDone);
    EXPECT_TRUE(MessageTexts().last().startsWith("Line #3: BOGUS\n\tUnknown syntax.\n"));
    EXPECT_TRUE(MessageTexts().last().contains("PDF rendition can't be performed"));
    // The syntax check comes before the engine, so no output may exist.
    EXPECT_FALSE(QFile::exists(m_dir.file("out.pdf")));
}

TEST_F(PdfBindDlgTest, SharedRunStoresTheChoicesAndTheViewersOwnKeysOnlyWhenGiven)
{
    m_answers.always(IDOK, "CMessageBoxDialog");
    const QString section = "PDFRendition";
    QFile input(m_dir.file("bad.txt"));
    ASSERT_TRUE(input.open(QIODevice::WriteOnly));
    input.write("BOGUS\n");
    input.close();
    // The viewer's own keys hold marks that a run without them must leave alone.
    WriteProfileString(section, "Binder Processed Path", "unset");
    // 7 can serve as a mark because a run writes only 0 or 1 under this key.
    WriteProfileInt(section, "Include Parent as TopLevel", 7);
    // The run stops at the syntax check, after the choices are stored.
    PdfRenditionRequest request;
    request.program = "Zandrel";
    request.listMode = false;
    request.inputFile = input.fileName();
    // The folder "out" doesn't exist yet. The run creates it and reports it, although it then ends
    // at the syntax error.
    request.pdfPath = m_dir.file("out/bound.pdf");
    // Differs from the default of true, so the stored 0 shows that the request's value was
    // written.
    request.includeExtension = false;
    QString folder;
    EXPECT_EQ(RunPdfRendition(nullptr, request, &folder), PDF_SYNTAX_ERROR);
    EXPECT_EQ(folder, m_dir.file("out"));
    EXPECT_EQ(GetProfileString(section, "OutputPath"), m_dir.file("out"));
    // The default of -1 tells a key that was never written from a stored 0.
    EXPECT_EQ(GetProfileInt(section, "Binding Choice", -1), 1);
    EXPECT_EQ(GetProfileInt(section, "Include File Extension", -1), 0);
    EXPECT_EQ(GetProfileString(section, "Input TextFile"), input.fileName());
    EXPECT_EQ(GetProfileString(section, "Binder Processed Path"), "unset");
    EXPECT_EQ(GetProfileInt(section, "Include Parent as TopLevel", -1), 7);

    // The same request with both optional settings filled in must now replace the two marks.
    request.program = "Tolvery";
    request.processedPath = m_dir.file("docs");
    request.includeParent = true;
    EXPECT_EQ(RunPdfRendition(nullptr, request, &folder), PDF_SYNTAX_ERROR);
    EXPECT_EQ(GetProfileString(section, "Binder Processed Path"), m_dir.file("docs"));
    EXPECT_EQ(GetProfileInt(section, "Include Parent as TopLevel", -1), 1);
    EXPECT_FALSE(QFile::exists(request.pdfPath));

    // A list of folders only refuses a file, and any list refuses to be empty.
    struct Case {
        // A file is refused only because foldersOnly is set, while the empty list is refused even
        // without it. Both share one message.
        QStringList inputs;
        bool foldersOnly;
    } cases[] = {{{m_dir.file("docs/first.pdf")}, true}, {{}, false}};
    for (const Case& c : cases) {
        request.listMode = true;
        request.inputs = c.inputs;
        request.foldersOnly = c.foldersOnly;
        EXPECT_EQ(RunPdfRendition(nullptr, request, &folder), PDF_BAD_INPUT) << c.inputs.join(' ').toStdString();
        EXPECT_TRUE(MessageTexts().last().startsWith("The folder name is either empty or an existing file."));
    }
}

// Each case starts from the rows a to e and names the rows selected, the button and the order
// expected. Rows 2 and 3 moved to the top turn abcde into cdabe; rows 1 and 3 have a gap between
// them and leave it as it was.
TEST_F(PdfBindDlgTest, MoveButtonsMoveOneConsecutiveBlock)
{
    m_answers.always(IDOK, "CMessageBoxDialog");
    struct Case {
        QList<int> selected;
        int where; // 0 top, 1 up, 2 down, 3 bottom
        QString expected;
    } cases[] = {
        {{2, 3}, 0, "cdabe"}, {{2}, 1, "acbde"}, {{4}, 2, "abcde"}, {{1, 2}, 3, "adebc"},
        {{0}, 1, "abcde"},    {{1, 3}, 0, "abcde"}, {{}, 0, "abcde"},
    };
    QStringList paths;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        const QString path = m_dir.file(QString("m/") + name);
        QDir().mkpath(m_dir.file("m"));
        // Empty files are enough, since the rows are only moved and nothing is rendered.
        QFile(path).open(QIODevice::WriteOnly);
        paths << path;
    }
    for (const Case& c : cases) {
        // A new dialog for each case brings back the order abcde, so the cases don't depend on
        // each other.
        cPDFBindDlg dialog(nullptr, paths.join('|'), false, true);
        for (int row : c.selected)
            dialog.m_pList->topLevelItem(row)->setSelected(true);
        dialog.m_pMove[c.where]->click();
        EXPECT_EQ(Rows(dialog).join(""), c.expected) << c.where;
        QStringList selected;
        for (int row = 0; row < dialog.m_pList->GetItemCount(); ++row) {
            if (dialog.m_pList->topLevelItem(row)->isSelected())
                selected << dialog.m_pList->GetItemText(row, 0);
        }
        // Only the cases with two adjacent rows are checked, so that a second click could move the
        // same block further.
        if (c.selected.size() == 2 && c.selected[1] - c.selected[0] == 1) {
            EXPECT_EQ(selected.size(), 2) << "the block stays selected";
        }
    }
    // Just the selection of rows 1 and 3 may complain. An empty selection and a block already at
    // the edge do nothing, without a message.
    const int gapMessages = int(MessageTexts().count("Items selected must be consecutive."));
    EXPECT_EQ(gapMessages, 1);
}

TEST_F(PdfBindDlgTest, CancelInTheProgressWindowLeavesNoOutput)
{
    // Cancel is given once, when the progress window names the second document, so the run is
    // stopped in the middle of the list and not before it starts.
    m_answers.answer(IDCANCEL, "CProgressWnd", "second.pdf")
        .always(IDOK, "CProgressWnd")
        .always(IDNO, "CMessageBoxDialog")
        .always(IDOK, "CMessageBoxDialog");
    cPDFBindDlg dialog(nullptr, Docs(), false, true);
    const QString out = m_dir.file("cancelled.pdf");
    dialog.m_pOutput->setText(out);
    dialog.m_pGenerate->click();
    // Unlike a failed check, a cancelled run has reached the engine, and the dialog closes.
    EXPECT_TRUE(dialog.m_bDone) << "a finished run closes the dialog";
    EXPECT_FALSE(QFile::exists(out));
    ASSERT_FALSE(MessageTexts().isEmpty());
    // The code appears in both failure texts, so the check holds whether or not there is a log to
    // offer.
    EXPECT_TRUE(MessageTexts().last().contains("error code[-22]")) << qPrintable(MessageTexts().last());
}

} // namespace
