// Printing the text view to a PDF file: page breaks, the "Page n/m" footer, margins from the
// registry, and the page setup dialog storing its values.
#include "editlib/ui/SlateTextView.h"

#include "Common/registry/RegKeyClasses.h"
#include "editlib/buffer/LineFlags.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "editlib/ui/tests/SlateViewTestText.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QDialog>

#include <gtest/gtest.h>

namespace {

using slatetest::load;

// Path of the settings key below HKEY_CURRENT_USER. The tests store page values here and read back
// what the page setup dialog wrote.
const QString kEditorKey = QStringLiteral("Software\\Varrick\\Tabrith\\Editor");

QStringList NumberedTextLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("text line %1").arg(i, 3, 10, QLatin1Char('0'));
    return lines;
}

/// Pages of a PDF file: its page objects.
int PdfPageCount(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives -1, which cannot be mistaken for a number of pages.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Latin-1 turns each byte into one character, so the binary parts of the PDF cannot upset the
    // decoding.
    const QString bytes = QString::fromLatin1(file.readAll());
    // The lookahead keeps "/Type /Pages", the node of the page tree, out of the count. The search
    // runs over the raw bytes, so it relies on the page objects being written uncompressed.
    return int(bytes.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
}

/// The text of one page (from 1) as the PostScript interpreter extracts it, every run of white
/// space made one blank (it writes the gaps between words as tabs); empty when it is not
/// installed.
QString PdfPageText(const QString& path, int page)
{
    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (gs.isEmpty())
        return {};
    QProcess process;
    // First and last page are the same number, which limits the output to that page, and the
    // output file "-" sends the text to standard output, where it is read below.
    process.start(gs, {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                       QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=txtwrite"),
                       QStringLiteral("-dFirstPage=%1").arg(page), QStringLiteral("-dLastPage=%1").arg(page),
                       QStringLiteral("-sOutputFile=-"), path});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

// Asked before PdfPageText is used, because an empty result from that function could mean either a
// missing interpreter or a page without text.
bool HaveTextExtraction()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty();
}

class TextViewPrintTest : public ::testing::Test {
protected:
    // Loads and attaches afresh on each call, so one test can print several times with the same
    // view and compare the page counts that PrintTo returns. Settings made on the view or in the
    // registry between the calls are what differs.
    int Print(const QStringList& lines, const QString& name)
    {
        load(buffer, lines);
        view.AttachAndRecalcBars(&buffer);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(dir.file(name));
        return view.PrintTo(printer);
    }

    testsupport::TempRegistry registry;
    testsupport::TempDir dir;
    CSlateTextBuffer buffer;
    CSlateTextView view;
};

TEST_F(TextViewPrintTest, OneLineIsOnePageWithItsFooter)
{
    ASSERT_EQ(Print({QStringLiteral("hello printer")}, QStringLiteral("one.pdf")), 1);
    EXPECT_EQ(PdfPageCount(dir.file("one.pdf")), 1);
    EXPECT_EQ(view.GetPageCount(), 0) << "the layout ends with the job";
    // The skip comes after the page count checks, so those still run on a machine without the
    // interpreter.
    if (!HaveTextExtraction())
        GTEST_SKIP() << "no PDF text extraction here";
    const QString text = PdfPageText(dir.file("one.pdf"), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("hello printer"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1/1"))) << text.toStdString();
}

TEST_F(TextViewPrintTest, LongTextsBreakIntoPagesWithEveryLineOnce)
{
    const int pages = Print(NumberedTextLines(200), QStringLiteral("long.pdf"));
    ASSERT_GT(pages, 1);
    EXPECT_EQ(PdfPageCount(dir.file("long.pdf")), pages);
    if (!HaveTextExtraction())
        GTEST_SKIP() << "no PDF text extraction here";
    QString all;
    for (int page = 1; page <= pages; ++page) {
        const QString text = PdfPageText(dir.file("long.pdf"), page);
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1/%2").arg(page).arg(pages))) << "page " << page;
        // The pages are gathered into one string before counting: a line lost at a page break then
        // counts 0, and one repeated on the next page counts 2.
        all += text;
    }
    for (int line = 0; line < 200; ++line) {
        const QString wanted = QStringLiteral("text line %1").arg(line, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(all.count(wanted), 1) << wanted.toStdString();
    }
}

TEST_F(TextViewPrintTest, RegistryMarginsAndTheHeaderBandShrinkTheTextArea)
{
    const int plain = Print(NumberedTextLines(200), QStringLiteral("plain.pdf"));
    view.SetPrintHeader(true);
    const int withHeader = Print(NumberedTextLines(200), QStringLiteral("header.pdf"));
    // The header is switched off again so that the third print differs from the first in its
    // margins alone.
    view.SetPrintHeader(false);
    {
        CEditorRegKey key;
        ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, kEditorKey));
        // The values are hundredths of a millimetre: 8000 is 80 mm, so top and bottom together
        // take 160 mm.
        key.SaveDword(QStringLiteral("PageTop"), 8000);
        key.SaveDword(QStringLiteral("PageBottom"), 8000);
    }
    // The same view prints again, so the margins have to be picked up from the registry after the
    // view was made. The expected growth is 277 / 137, about 2.02 times the pages; the tolerance
    // of 1.0 below allows for part-filled last pages and whole lines.
    const int wideMargins = Print(NumberedTextLines(200), QStringLiteral("margins.pdf"));
    // Equal counts are allowed, since the header band may take less room than the last page had
    // free.
    EXPECT_GE(withHeader, plain);
    EXPECT_GT(wideMargins, plain) << "16 cm less height per page";
    EXPECT_EQ(PdfPageCount(dir.file("margins.pdf")), wideMargins);
    // The lines per page scale with the height left: A4 is 297 mm; 20 mm of margins by
    // default, 160 mm now.
    EXPECT_NEAR(double(wideMargins) / plain, (297.0 - 20) / (297.0 - 160), 1.0);
}

// Makes OnPrint callable from the test, so that one page can be drawn into an image and its pixels
// examined.
class PageView : public CSlateTextView {
public:
    using CSlateTextView::OnPrint;
};

TEST(TextViewPageTest, MarkedLinesArePaddedInTheirColourAndLinesAreCutAtTheMargin)
{
    testsupport::TempRegistry registry;
    CSlateTextBuffer buffer;
    PageView view;
    load(buffer, {QStringLiteral("plain"), QStringLiteral("marked"), QString(300, u'W')});
    buffer.SetLineFlag(1, LineFlagColourMark2, true);
    view.AttachAndRecalcBars(&buffer);
    QImage page(800, 1100, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter dc(&page);
        ASSERT_TRUE(view.OnPrint(dc, page.rect(), 1));
        EXPECT_FALSE(view.OnPrint(dc, page.rect(), 2)) << "one page only";
    }
    // The 10 mm default margin in pixels: 1000 hundredths of a millimetre, with 2540 to the inch.
    // At 96 dots per inch this is 37, the fraction being cut off.
    const int margin = 1000 * page.logicalDpiY() / 2540;
    const int lineHeight = QFontMetrics(QFont(QStringLiteral("FixedSys")), &page).height();
    // The marked line, found by its colour at the right edge of the text area.
    int markedRow = -1;
    // Walks down a column three pixels inside the right edge of the text area and stops at the
    // first red pixel. If none is found, markedRow stays -1 and the assertion below fails.
    for (int y = margin; y < page.height() && markedRow < 0; ++y) {
        if (QColor(page.pixel(page.width() - margin - 3, y)) == QColor(Qt::red))
            markedRow = y;
    }
    ASSERT_GT(markedRow, margin) << "the marked line is filled with its colour up to the text area's right edge";
    EXPECT_EQ(QColor(page.pixel(page.width() - margin + 3, markedRow)), QColor(Qt::white)) << "nothing in the margin";
    EXPECT_EQ(QColor(page.pixel(page.width() - margin - 3, margin + 2)), QColor(Qt::white)) << "the plain line";
    // Searches a rectangle whose bottom and right are excluded. Pure red has a grey value of 87,
    // below the limit of 128, so it is excepted by name; otherwise the fill of the marked line
    // would count as text.
    const auto darkIn = [&](int top, int bottom, int left, int right) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (qGray(page.pixel(x, y)) < 128 && QColor(page.pixel(x, y)) != QColor(Qt::red))
                    return true;
        return false;
    };
    EXPECT_FALSE(darkIn(0, page.height(), page.width() - margin + 1, page.width())) << "the long line is cut";
    EXPECT_FALSE(darkIn(page.height() - margin + 1, page.height(), 0, page.width())) << "nothing below the margin";
    EXPECT_TRUE(darkIn(page.height() - margin - 2 * lineHeight, page.height() - margin, margin, page.width() - margin))
        << "the footer just above the bottom margin";
    EXPECT_EQ(view.GetPageFooterText(1), QStringLiteral("Page 1/1"));
}

TEST_F(TextViewPrintTest, APrintDialogCancelledPrintsNothing)
{
    testsupport::DialogAnswers answers;
    // The answer has to be queued before OnFilePrint opens the dialog. That no answer is left over
    // afterwards shows that the dialog really came up.
    answers.answer(QDialog::Rejected, QStringLiteral("QPrintDialog"));
    load(buffer, {QStringLiteral("x")});
    view.AttachAndRecalcBars(&buffer);
    EXPECT_FALSE(view.OnFilePrint());
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

TEST_F(TextViewPrintTest, PageSetupStoresItsSixValuesOnlyAfterOk)
{
    // Gives -1 when the key or the value is missing, so "not stored" can be told from the sizes
    // and margins used here.
    const auto read = [](const QString& name) {
        CEditorRegKey key;
        std::uint32_t value = 0;
        if (!key.Open(HKEY_CURRENT_USER, kEditorKey) || !key.LoadDword(name, value))
            return -1;
        return int(value);
    };
    {
        testsupport::DialogAnswers answers;
        answers.answer(QDialog::Rejected, QStringLiteral("QPageSetupDialog"));
        EXPECT_FALSE(view.OnFilePageSetup());
        EXPECT_EQ(read(QStringLiteral("PageLeft")), -1) << "cancel writes nothing";
    }
    {
        // Seeds three of the six values and leaves the other margins out, so that one accepted
        // dialog shows both stored values and defaults coming through.
        CEditorRegKey key;
        ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, kEditorKey));
        key.SaveDword(QStringLiteral("PageLeft"), 2500);
        key.SaveDword(QStringLiteral("PageWidth"), 14800);
        key.SaveDword(QStringLiteral("PageHeight"), 21000);
    }
    testsupport::DialogAnswers answers;
    answers.answer(QDialog::Accepted, QStringLiteral("QPageSetupDialog"));
    EXPECT_TRUE(view.OnFilePageSetup());
    // The dialog was preset from the stored values and the 10 mm default for the others.
    EXPECT_EQ(read(QStringLiteral("PageLeft")), 2500);
    EXPECT_EQ(read(QStringLiteral("PageRight")), 1000);
    EXPECT_EQ(read(QStringLiteral("PageTop")), 1000);
    EXPECT_EQ(read(QStringLiteral("PageBottom")), 1000);
    // The size may differ by 10, a tenth of a millimetre, because it passes through the dialog's
    // page layout on its way back to the registry.
    EXPECT_NEAR(read(QStringLiteral("PageWidth")), 14800, 10);
    EXPECT_NEAR(read(QStringLiteral("PageHeight")), 21000, 10);
}

} // namespace
