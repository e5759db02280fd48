// Printing the folder list from the view: the PDF of the list (All and Only Differences) of a
// real comparison, read back with the PDF tools; the print dialog and the print preview answered
// through the dialog answer hook.
#include "FolderViewFixture.h"

#include "testsupport/ui/DialogDriver.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/AppProfile.h"
#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"
#include "testsupport/PdfPages.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtPrintSupport/QPrintPreviewWidget>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QFileDialog>

namespace zandreltest {
namespace {

/// A name whose last byte (0xFE) is not valid UTF-8.
QString OddName()
{
    // A QString cannot hold the lone byte as a character, so it is carried as a low surrogate
    // without its partner: 0xDC80 + (0xFE - 0x80) = 0xDCFE. In the printed list it appears as a
    // backslash followed by xFE.
    return QStringLiteral("oddname") + QChar(0xDC80 + (0xFE - 0x80));
}

// The tests queue the answers to the dialogs, call a print or PDF handler of the view, and then
// read the text of the PDF back. Names are counted in that text and compared with the rows of the
// list, so a row that is lost, repeated or printed on the wrong number of sides shows as a wrong
// count. Queuing comes first because the dialogs open inside the handler.
class PrintTest : public FolderViewFixture {
protected:
    /// A comparison with every status: identical, different, one-sided files and folders, a
    /// folder on both sides shown open, and a name that is not valid UTF-8.
    void MakeTrees()
    {
        // No name here is part of another, which matters because names are later counted as plain
        // substrings of the page text.
        left.file("identical.txt", "same").file("different.txt", "left side").file("leftonly.txt", "l");
        right.file("identical.txt", "same").file("different.txt", "right").file("rightonly.txt", "r");
        left.file("bothdir/innersame.txt", "x").file("bothdir/innerdiff.txt", "1");
        right.file("bothdir/innersame.txt", "x").file("bothdir/innerdiff.txt", "22");
        // Both names contain "hidden", so one search can show that nothing from the closed
        // one-sided folders was printed.
        left.file("leftdir/hidden.txt", "h");
        right.file("rightdir/hidden2.txt", "h");
        left.file(OddName(), "odd");
        right.file(OddName(), "odd");
    }

    /// Saves the PDF of the list into path through the menu's handler for option; the question
    /// after it is answered No (do not view it).
    bool SavePdf(CZandrelView& view, const QString& path, int option)
    {
        // The driver has to be alive while the handler shows the file dialog. It is local, so it
        // ends with this call, and path, captured by reference, outlives it.
        DialogDriver<QFileDialog> driver("CFileDialog", [&](QFileDialog& dialog) {
            dialog.selectFile(path);
            return int(QDialog::Accepted);
        });
        answers.answer(IDNO, "CMessageBoxDialog", "has been successfully created");
        // A negative option takes the command for differences only, which may ask about one-sided
        // items first; 0 outputs the whole list.
        return option < 0 ? view.OnSaveDiffsAsPDF() : view.SaveOutputAsPDF(option);
    }

    static int Occurrences(const QStringList& pages, const QString& text)
    {
        // Matches are added up over all pages, so a name is found wherever the page breaks fall.
        int count = 0;
        for (const QString& page : pages)
            count += int(page.count(text));
        return count;
    }

    /// The displayed names of the rows and on how many sides each shows.
    static std::vector<std::pair<QString, int>> RowNames(const CZandrelView& view)
    {
        std::vector<std::pair<QString, int>> names;
        for (int row = 0; row < view.ListModel()->RowCount(); ++row) {
            const struct_TreeItem* item = view.GetTreeItem(row);
            // The ".." row is left out because its two dots would also match inside the "..." of a
            // shortened text. Names are taken in their display form, as that is what gets printed,
            // and the two side checks add up to 1 or 2.
            if (item->strName != QStringLiteral(".."))
                names.emplace_back(plat::displayPath(item->strName), ItemHasSide(item, 0) + ItemHasSide(item, 1));
        }
        return names;
    }
};

TEST_F(PrintTest, ThePdfOfTheListHoldsEveryRowOnceOnEachOfItsSides)
{
    MakeTrees();
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // Opening bothdir puts its two inner files on the list, while leftdir and rightdir stay
    // closed.
    view.ENTERkeyOnThisItemID(RowOf(view, QStringLiteral("bothdir")));
    ASSERT_GE(RowOf(view, QStringLiteral("innerdiff.txt")), 0) << "the folder is open";

    const QString pdf = dir.file(QStringLiteral("out/list.pdf"));
    // The target folder has to exist before the save. It is a subfolder so that the remembered
    // output path below can be told from the test's base folder.
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("out"))));
    ASSERT_TRUE(SavePdf(view, pdf, 0));
    EXPECT_EQ(answers.unusedAnswers(), 0) << "the success question was asked";
    // What is remembered is the folder of the saved file, without the file name.
    EXPECT_EQ(GetProfileString(QStringLiteral("PDFRendition"), QStringLiteral("OutputPath")), dir.file(QStringLiteral("out")));
    ASSERT_TRUE(QFile::exists(pdf));
    // The checks that need no PDF tools come before this point, so they still run where the tools
    // are missing.
    if (!testsupport::havePdfTools())
        GTEST_SKIP() << "poppler-utils are not installed";
    const QStringList pages = testsupport::pdfPageTexts(pdf);
    ASSERT_FALSE(pages.isEmpty());
    // The pages are counted in two ways, by extracted text and by rendering, and both must agree.
    EXPECT_EQ(testsupport::renderedPdfPages(pdf), pages.size());
    for (const auto& [name, sides] : RowNames(view))
        EXPECT_EQ(Occurrences(pages, name), sides) << name.toStdString();
    EXPECT_EQ(Occurrences(pages, QStringLiteral("oddname\\xFE")), 2) << "the odd byte is shown, on both sides";
    EXPECT_EQ(Occurrences(pages, QStringLiteral("hidden")), 0) << "rows of closed folders are not printed";
    EXPECT_TRUE(pages[0].contains(left.root() + QStringLiteral(" vs ") + right.root())) << "the title";
}

TEST_F(PrintTest, OnlyDifferencesAsksAboutOneSidedItemsAndPrintsNoBlankPage)
{
    // Many identical files and a few different ones: the differences alone fit on one page.
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("same%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        left.file(name, "s");
        right.file(name, "s");
    }
    // The steps 0, 50 and so on to 250 make six differing files. Their names begin with z, so they
    // sort below the 300 identical ones, and room kept for skipped rows would show as blank pages
    // ahead of them.
    for (int i = 0; i < 300; i += 50) {
        const QString name = QStringLiteral("zdiff%1.txt").arg(i, 3, 10, QLatin1Char('0'));
        left.file(name, "a");
        right.file(name, "bb");
    }
    left.file("zleftonly.txt", "l");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);

    // This question comes before the success question that SavePdf queues, so its answer is queued
    // first.
    answers.answer(IDNO, "CMessageBoxDialog", "Do you also want to output the item(s) existing in only one folder(s)?");
    const QString pdf = dir.file(QStringLiteral("diffs.pdf"));
    ASSERT_TRUE(SavePdf(view, pdf, -1));
    EXPECT_EQ(answers.unusedAnswers(), 0) << "asked about the one-sided file";
    // The option is state of the view that outlives the command; left set, it could carry over
    // into a later output of the whole list.
    EXPECT_EQ(view.m_nOutputDiffOption, 0) << "the option goes back to all rows";
    if (!testsupport::havePdfTools())
        GTEST_SKIP() << "poppler-utils are not installed";
    const QStringList pages = testsupport::pdfPageTexts(pdf);
    EXPECT_EQ(pages.size(), 1) << "six rows make one page";
    EXPECT_EQ(testsupport::renderedPdfPages(pdf), 1);
    for (int i = 0; i < 300; i += 50)
        EXPECT_EQ(Occurrences(pages, QStringLiteral("zdiff%1.txt").arg(i, 3, 10, QLatin1Char('0'))), 2);
    EXPECT_EQ(Occurrences(pages, QStringLiteral("same")), 0);
    EXPECT_EQ(Occurrences(pages, QStringLiteral("zleftonly.txt")), 0) << "answered No";

    answers.answer(IDYES, "CMessageBoxDialog", "Do you also want to output the item(s) existing in only one folder(s)?");
    const QString withOneSided = dir.file(QStringLiteral("diffs2.pdf"));
    ASSERT_TRUE(SavePdf(view, withOneSided, -1));
    EXPECT_EQ(Occurrences(testsupport::pdfPageTexts(withOneSided), QStringLiteral("zleftonly.txt")), 1) << "answered Yes";
}

TEST_F(PrintTest, OnlyDifferencesOfDifferentFilesAloneAsksNothing)
{
    left.file("a.txt", "1").file("same.txt", "s");
    right.file("a.txt", "22").file("same.txt", "s");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    // The two files exist on both sides, so there is no one-sided item to ask about, and the
    // success question is the one answer SavePdf needs.
    ASSERT_TRUE(SavePdf(View(*frame), dir.file(QStringLiteral("d.pdf")), -1));
    EXPECT_FALSE(Seen(answers).join(u'\n').contains(QStringLiteral("existing in only one folder")));
}

TEST_F(PrintTest, APdfThatCannotBeMadeIsReportedAndWritesNothing)
{
    MakeTrees();
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    // Every name of a work file is taken: the list cannot be printed.
    const QString planted = plat::privateTempFolder() + QStringLiteral("/ZandrelListTAKEN.pdf");
    {
        // The inner scope closes the file, so it is on disk before the name source is replaced.
        QFile file(planted);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The source returns the same name at every call, so trying again cannot find a free one.
    plat::setTempNameSourceForTests([] { return QStringLiteral("TAKEN"); });
    answers.answer(IDOK, "CMessageBoxDialog", "Error occurred during PDF creation...");
    // SavePdf is not used here: it would queue an answer to the success question, which must not
    // appear.
    DialogDriver<QFileDialog> driver("CFileDialog", [&](QFileDialog& dialog) {
        dialog.selectFile(dir.file(QStringLiteral("never.pdf")));
        return int(QDialog::Accepted);
    });
    EXPECT_FALSE(View(*frame).SaveOutputAsPDF(0));
    // The name source is shared by the whole process and has to be put back for later tests. The
    // check above is an EXPECT, which does not end the test on failure, so this line and the
    // removal still run.
    plat::setTempNameSourceForTests({});
    QFile::remove(planted);
    EXPECT_EQ(answers.unusedAnswers(), 0) << "the failure was reported";
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("never.pdf"))));
}

TEST_F(PrintTest, ACancelledSaveDialogWritesNothing)
{
    MakeTrees();
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    answers.answer(QDialog::Rejected, "CFileDialog");
    EXPECT_FALSE(View(*frame).SaveOutputAsPDF(0));
    EXPECT_EQ(answers.unusedAnswers(), 0);
    // The output folder is not remembered when the dialog is cancelled.
    EXPECT_TRUE(GetProfileString(QStringLiteral("PDFRendition"), QStringLiteral("OutputPath")).isEmpty());
}

TEST_F(PrintTest, ThePrintDialogPrintsOnTheChosenPrinterOrNothing)
{
    MakeTrees();
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // This is the view's own printer. Pointing it at a PDF file lets the print run without a
    // device and leaves a result that can be read.
    QPrinter& printer = view.m_printCtrl.Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.file(QStringLiteral("printed.pdf")));

    // The cancelled run goes first, as the missing file could prove nothing once a print had been
    // made.
    answers.answer(QDialog::Rejected, "QPrintDialog");
    EXPECT_FALSE(view.OnFilePrint());
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("printed.pdf")))) << "cancelled";

    answers.answer(QDialog::Accepted, "QPrintDialog");
    EXPECT_TRUE(view.OnFilePrint());
    EXPECT_EQ(answers.unusedAnswers(), 0);
    ASSERT_TRUE(QFile::exists(dir.file(QStringLiteral("printed.pdf"))));
    if (!testsupport::havePdfTools())
        GTEST_SKIP() << "poppler-utils are not installed";
    const QStringList pages = testsupport::pdfPageTexts(dir.file(QStringLiteral("printed.pdf")));
    // No folder was opened here, so the inner files of bothdir are not among the rows and are not
    // looked for.
    for (const auto& [name, sides] : RowNames(view))
        EXPECT_EQ(Occurrences(pages, name), sides) << name.toStdString();
}

TEST_F(PrintTest, ThePreviewShowsThePagesOfThePrint)
{
    for (int i = 0; i < 250; ++i)
        left.file(QStringLiteral("file%1.txt").arg(i, 3, 10, QLatin1Char('0')), "x");
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame, false));
    CZandrelView& view = View(*frame);
    // The -1 stays if the dialog never runs or has no preview widget, and the check for more than
    // one page then fails.
    int previewPages = -1;
    DialogDriver<QPrintPreviewDialog> driver("QPrintPreviewDialog", [&](QPrintPreviewDialog& dialog) {
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        if (preview) {
            // The preview is brought up to date before counting, so the number does not depend on
            // whether it was painted yet.
            preview->updatePreview();
            previewPages = preview->pageCount();
        }
        // Rejecting closes the preview without printing.
        return int(QDialog::Rejected);
    });
    view.OnFilePrintPreview();
    EXPECT_EQ(driver.runs(), 1);

    QPrinter& printer = view.m_printCtrl.Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.file(QStringLiteral("printed.pdf")));
    answers.answer(QDialog::Accepted, "QPrintDialog");
    ASSERT_TRUE(view.OnFilePrint());
    ASSERT_GT(previewPages, 1) << "250 rows take more than a page";
    if (testsupport::havePdfTools()) {
        // The preview and the print must break the list into the same number of pages.
        EXPECT_EQ(testsupport::renderedPdfPages(dir.file(QStringLiteral("printed.pdf"))), previewPages);
    }
}

} // namespace
} // namespace zandreltest
