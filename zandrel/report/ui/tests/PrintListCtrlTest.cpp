// The list printer on a list of records made by hand: pages counted over the rows printed, every
// printed row once, no ".." row, one side's columns, the header and footer texts, and the PDF
// of the list as a work file of the private temporary folder.
#include "zandrel/report/ui/PrintListCtrl.h"

#include "zandrel/report/PrintListSource.h"
#include "zandrel/model/TreeItem.h"

#include "platform/TempFolder.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/PdfPages.h"
#include "testsupport/TempDir.h"

#include "Common/feedback/MessageBoxConstants.h"

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtPrintSupport/QPrinter>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// A list of two sides with a name and a size column each, over a tree of records.
class RecordList : public CPrintListSource {
public:
    // The root is a nameless holder and never a row itself, since rows are collected from its
    // first child. The ".." row is added at once, so every list built here has the row that
    // printing must leave out.
    RecordList() : m_root(NewTreeItem())
    {
        m_root->strName.clear();
        Add(m_root.get(), QStringLiteral(".."), TREEITEM_FOLDER, STATUS_DIR_BOTH);
    }

    /// A record under parent (null: the root) present on the sides its status says.
    struct_TreeItem* Add(struct_TreeItem* parent, const QString& name, int type, int status)
    {
        struct_TreeItem* item = NewTreeItem();
        item->strName = name;
        item->nType = type;
        item->nStatus = status;
        // Files and folders have separate one-sided status codes, so the type picks which code to
        // compare. Any other status counts as present on both sides: STATUS_FILE_LEFT gives the
        // paths "/l" and "", STATUS_FILE_DIFF gives "/l" and "/r".
        const bool left = type == TREEITEM_FILE ? status != STATUS_FILE_RIGHT : status != STATUS_DIR_RIGHT;
        const bool right = type == TREEITEM_FILE ? status != STATUS_FILE_LEFT : status != STATUS_DIR_LEFT;
        item->strPath[0] = left ? QStringLiteral("/l") : QString();
        item->strPath[1] = right ? QStringLiteral("/r") : QString();
        // The sizes differ by side, so a printed "1" or "2" tells which side's column it came
        // from. Folders have no size.
        item->strSize[0] = left && type == TREEITEM_FILE ? QStringLiteral("1") : QString();
        item->strSize[1] = right && type == TREEITEM_FILE ? QStringLiteral("2") : QString();
        parent = parent ? parent : m_root.get();
        // Depth for the tree lines: ".." is at 0, other records under the root at 1, and a file
        // inside a top-level folder at 2.
        item->nIndent = parent == m_root.get() ? (name == QStringLiteral("..") ? 0 : 1) : parent->nIndent + 1;
        // The pointer InsertTreeItem returns is the one handed on, so a caller can use it as the
        // parent of later records.
        struct_TreeItem* linked = InsertTreeItem(item, parent);
        if (parent != m_root.get()) {
            // The parent is marked open on both sides before the rows are collected again, so that
            // it is in the state of a folder whose children are listed.
            parent->bHasChildren[0] = parent->bHasChildren[1] = true;
            parent->bExpanded[0] = parent->bExpanded[1] = true;
        }
        // The rows are rebuilt from the tree after each Add and follow its order, not the order of
        // the calls. A row index taken before an Add may therefore name another record afterwards.
        m_rows.clear();
        CollectTreeRows(m_root->pFirstChild, m_rows);
        return linked;
    }

    // Columns 0 and 1 are the left side's name and size, 2 and 3 the right side's. Hence column /
    // 2 gives the side and column % 2 tells name from size in the methods below.
    int PrintColumnCount() const override { return 4; }
    QString PrintHeading(int column) const override
    {
        return column % 2 == 0 ? QStringLiteral("Filename") : QStringLiteral("Size");
    }
    Qt::Alignment PrintAlignment(int column) const override { return column % 2 ? Qt::AlignRight : Qt::AlignLeft; }
    int PrintRowCount() const override { return int(m_rows.size()); }
    QString PrintCellText(int row, int column) const override
    {
        const struct_TreeItem* item = m_rows[size_t(row)];
        const int side = column / 2;
        // A record missing on a side has blank cells there, so with both sides printed a one-sided
        // file's name appears once, not twice.
        if (!ItemHasSide(item, side))
            return {};
        return column % 2 == 0 ? item->strName : item->strSize[side];
    }
    const struct_TreeItem* PrintRowItem(int row) const override { return m_rows[size_t(row)]; }

private:
    std::unique_ptr<struct_TreeItem> m_root;
    // Pointers into the tree under m_root, not owned here; they are valid only as long as that
    // tree is.
    std::vector<struct_TreeItem*> m_rows;
};

QString Name(const char* prefix, int number)
{
    // Pads the number to four digits, so Name("row", 7) is "row0007". Without the padding "row1"
    // would also be found inside "row10" and the occurrence counts would be wrong; this holds for
    // numbers up to 9999.
    return QStringLiteral("%1%2").arg(QString::fromLatin1(prefix)).arg(number, 4, 10, QLatin1Char('0'));
}

class PrintListCtrlTest : public ::testing::Test {
protected:
    PrintListCtrlTest() { ctrl.m_pList = &list; }

    /// Prints the list on a PDF printer into name; the pages printed.
    int PrintToPdf(const QString& name)
    {
        // PDF output lets the QPrinter road run without a system printer. Resolution and page size
        // must stay equal to those in RowsPerPage, or the page counts computed from it no longer
        // apply.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(dir.file(name));
        return ctrl.Print(printer, QStringLiteral("/l vs /r"));
    }

    /// Rows per page of a print job on an A4 page at the printer's resolution.
    int RowsPerPage()
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setOutputFileName(dir.file(QStringLiteral("measure.pdf")));
        QPainter dc(&printer);
        // The job's order is fixed: PreparePrinting takes the list's columns and rows, and
        // BeginPrinting then lays them out for the painter's page.
        EXPECT_TRUE(ctrl.PreparePrinting(QString()));
        ctrl.BeginPrinting(dc);
        // Read before EndPrinting, which frees what the job made.
        const int rows = ctrl.GetRowsPerPage();
        ctrl.EndPrinting();
        dc.end();
        return rows;
    }

    static int Occurrences(const QStringList& pages, const QString& text)
    {
        // Counts substrings over all pages, so a bare prefix such as "same" finds every name that
        // starts with it.
        int count = 0;
        for (const QString& page : pages)
            count += int(page.count(text));
        return count;
    }

    testsupport::TempDir dir;
    // Declared before ctrl, which keeps only a pointer to it, so the list is destroyed after the
    // printer.
    RecordList list;
    CPrintListCtrl ctrl;
};

TEST_F(PrintListCtrlTest, WithoutAListNothingIsPrepared)
{
    CPrintListCtrl empty;
    EXPECT_FALSE(empty.PreparePrinting(QStringLiteral("t")));
    // The title is kept even though preparing fails for want of a list.
    EXPECT_EQ(empty.m_strTitle, QStringLiteral("t"));
    EXPECT_TRUE(empty.PrintToPostScriptFile(nullptr, true, QStringLiteral("t"), PRINT_ALL_ROWS).isEmpty());
}

TEST_F(PrintListCtrlTest, AnEmptyListPrintsOnePageWithItsBoxes)
{
    // Holds just the ".." row, so no row is left to print, yet the job must still count one page.
    RecordList onlyDots;
    ctrl.m_pList = &onlyDots;
    ctrl.m_bBothSides = true;
    ctrl.m_bFooter = false;
    ASSERT_EQ(PrintToPdf(QStringLiteral("empty.pdf")), 1);
    // The page count above needs no tools and is checked on every machine; only reading the PDF
    // back is skipped.
    if (!testsupport::havePdfTools())
        GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_EQ(testsupport::renderedPdfPages(dir.file(QStringLiteral("empty.pdf"))), 1);
    const QStringList pages = testsupport::pdfPageTexts(dir.file(QStringLiteral("empty.pdf")));
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("/l vs /r"))) << "the title";
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Filename"))) << "the heading row";
    // The layout of the text tool keeps the lines but not the width of their gaps.
    const QString text = pages[0].simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Generated by Zandrel (www.varrick.com) Page : 1"))) << "the footer";
    EXPECT_EQ(text.count(QStringLiteral("Page : 1")), 2) << "header line 1 with the footer off, and the footer";
    EXPECT_FALSE(pages[0].contains(QStringLiteral(".."))) << "the parent row is never printed";
}

TEST_F(PrintListCtrlTest, PagesAreCountedOverThePrintedRowsOnly)
{
    // Per page of rows, a few differences among many identical files: with only the
    // differences printed, the pages must hold them alone, without blank pages.
    ctrl.m_bBothSides = true;
    // Measured after the side switch is set and before the files are added, so the number of files
    // can be chosen to fill exactly three pages if none were filtered out.
    const int perPage = RowsPerPage();
    ASSERT_GT(perPage, 5);
    int different = 0;
    for (int i = 0; i < 3 * perPage; ++i) {
        // Every fourth file differs. With 40 rows to a page that is 120 files, 30 of them
        // different.
        if (i % 4 == 0) {
            list.Add(nullptr, Name("diff", i), TREEITEM_FILE, STATUS_FILE_DIFF);
            ++different;
        } else {
            list.Add(nullptr, Name("same", i), TREEITEM_FILE, STATUS_FILE_SAME);
        }
    }
    ctrl.m_nStatusFilter = PRINT_DIFFERENT_FILES;
    const int pages = PrintToPdf(QStringLiteral("diffs.pdf"));
    // Division rounded up: 30 different files at 40 a page give (30 + 39) / 40 = 1 page, where
    // counting the unfiltered rows would give 3.
    EXPECT_EQ(pages, (different + perPage - 1) / perPage);
    if (!testsupport::havePdfTools())
        GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_EQ(testsupport::renderedPdfPages(dir.file(QStringLiteral("diffs.pdf"))), pages);
    const QStringList texts = testsupport::pdfPageTexts(dir.file(QStringLiteral("diffs.pdf")));
    ASSERT_EQ(texts.size(), pages);
    for (int page = 0; page < pages; ++page)
        EXPECT_TRUE(texts[page].contains(QStringLiteral("diff"))) << "page " << page + 1 << " holds rows";
    EXPECT_EQ(Occurrences(texts, QStringLiteral("same")), 0) << "identical files are left out";
    // Steps by 4 to visit just the numbers that were added as "diff" above.
    for (int i = 0; i < 3 * perPage; i += 4)
        EXPECT_EQ(Occurrences(texts, Name("diff", i)), 2) << Name("diff", i).toStdString() << " on each side";
}

TEST_F(PrintListCtrlTest, EveryRowOnceOverManyPagesAndOneSidesColumnsWithoutFilter)
{
    struct_TreeItem* folder = list.Add(nullptr, QStringLiteral("folder"), TREEITEM_FOLDER, STATUS_DIR_BOTH);
    // Odd numbers go into the folder and even ones to the top level; every third is on the left
    // only and the rest are identical. So row 3 is a left-only file in the folder and row 4 an
    // identical one at the top. All of them exist on the left, the side printed.
    for (int i = 0; i < 150; ++i)
        list.Add(i % 2 ? folder : nullptr, Name("row", i), TREEITEM_FILE, i % 3 ? STATUS_FILE_SAME : STATUS_FILE_LEFT);
    ctrl.m_bBothSides = false;
    // Were the filter applied, the identical files would vanish and their count of 1 below would
    // fail.
    ctrl.m_nStatusFilter = PRINT_DIFFERENT_FILES;   // no effect on one side
    const int pages = PrintToPdf(QStringLiteral("all.pdf"));
    // With a single page the test would say nothing about rows lost or repeated at a page break.
    ASSERT_GT(pages, 1);
    if (!testsupport::havePdfTools())
        GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_EQ(testsupport::renderedPdfPages(dir.file(QStringLiteral("all.pdf"))), pages);
    const QStringList texts = testsupport::pdfPageTexts(dir.file(QStringLiteral("all.pdf")));
    ASSERT_EQ(texts.size(), pages);
    for (int i = 0; i < 150; ++i)
        EXPECT_EQ(Occurrences(texts, Name("row", i)), 1) << Name("row", i).toStdString();
    // The folder's children run over several pages, but its own row must not be repeated on them.
    EXPECT_EQ(Occurrences(texts, QStringLiteral("folder")), 1);
    // One side: one name column and one size column per row; the right side's sizes ("2") are
    // not printed, the left side's ("1") are.
    EXPECT_EQ(Occurrences(texts, QStringLiteral("Filename")), pages) << "one name heading per page";
    for (int page = 0; page < pages; ++page)
        EXPECT_TRUE(texts[page].contains(QStringLiteral("Page : %1").arg(page + 1))) << "footer of page " << page + 1;
}

TEST_F(PrintListCtrlTest, RowsTakeTheirStatusColours)
{
    ctrl.m_bBothSides = true;
    // Large letters have strokes wide enough to leave pixels of the pure text colour, not only
    // edge pixels blended with the white page.
    ctrl.m_nFontSize = 40;
    // Grid and row rules are switched off so that they add no lines of their own to the picture
    // whose pixels are counted.
    ctrl.m_bGrid = false;
    ctrl.m_bRowRule = false;
    list.Add(nullptr, QStringLiteral("WWWWWWWW"), TREEITEM_FILE, STATUS_FILE_DIFF);
    list.Add(nullptr, QStringLiteral("MMMMMMMM"), TREEITEM_FILE, STATUS_FILE_LEFT);
    list.Add(nullptr, QStringLiteral("HHHHHHHH"), TREEITEM_FILE, STATUS_FILE_RIGHT);
    // The page routines draw on whatever device the painter has, so an image stands in for the
    // printer and its pixels can be read back.
    QImage page(1200, 1600, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; without the fill, stray values could be taken for one
    // of the colours.
    page.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter dc(&page);
        ASSERT_TRUE(ctrl.PreparePrinting(QStringLiteral("t")));
        ctrl.BeginPrinting(dc);
        ASSERT_EQ(ctrl.GetPageCount(), 1);
        ASSERT_TRUE(ctrl.PrintPage(dc, 1));
        EXPECT_FALSE(ctrl.PrintPage(dc, 2)) << "no second page";
        ctrl.EndPrinting();
    }
    // Counts exact matches only, so softened letter edges do not count. The opaque format gives
    // pixels with full alpha, as qRgb does, which makes the plain comparison valid.
    const auto count = [&](QRgb wanted) {
        int found = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                found += page.pixel(x, y) == wanted;
        return found;
    };
    EXPECT_GT(count(qRgb(255, 0, 0)), 0) << "a different file in red";
    EXPECT_GT(count(qRgb(0, 155, 0)), 0) << "a left-only file in green";
    EXPECT_GT(count(qRgb(0, 0, 255)), 0) << "a right-only file in blue";
}

TEST_F(PrintListCtrlTest, TheFooterBoxEndsOnThePagesLastLine)
{
    QImage page(800, 1000, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter dc(&page);
        ASSERT_TRUE(ctrl.PreparePrinting(QStringLiteral("t")));
        ctrl.BeginPrinting(dc);
        ASSERT_TRUE(ctrl.PrintPage(dc, 1));
        ctrl.EndPrinting();
    }
    // On a page 1000 pixels high the last line is 999. A box whose lower edge was drawn at 1000
    // would lose it off the page, and this pixel would stay white.
    EXPECT_EQ(QColor(page.pixel(page.width() / 2, page.height() - 1)), QColor(Qt::black))
        << "the frame's lower edge is on the page";
    // The fixture's list has only the ".." row, so halfway down the page there are no rows, and
    // the frame of a box reaching too far would show at pixel (799, 500).
    EXPECT_EQ(QColor(page.pixel(page.width() - 1, page.height() / 2)), QColor(Qt::white))
        << "nothing but the boxes at the right edge between them";
}

TEST_F(PrintListCtrlTest, ThePdfOfTheListIsAPrivateWorkFileWithEveryRowOnce)
{
    for (int i = 0; i < 200; ++i)
        list.Add(nullptr, Name("row", i), TREEITEM_FILE, STATUS_FILE_DIFF);
    // The returned file is the caller's to move or delete, so the test unlinks it at the end.
    const QString path = ctrl.PrintToPostScriptFile(nullptr, true, QStringLiteral("title"), PRINT_ALL_ROWS);
    ASSERT_FALSE(path.isEmpty());
    // The slash is part of the prefix, so a neighbouring folder whose name merely begins the same
    // way does not pass.
    EXPECT_TRUE(path.startsWith(plat::privateTempFolder() + u'/')) << path.toStdString();
    EXPECT_TRUE(path.endsWith(QStringLiteral(".pdf")));
    struct stat info {};
    ASSERT_EQ(::stat(path.toUtf8().constData(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions: read and write
    // for the owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "readable by its owner only";
    if (testsupport::havePdfTools()) {
        const QStringList texts = testsupport::pdfPageTexts(path);
        // More than one page is required, so that the counts below also cover rows on either side
        // of a page break.
        ASSERT_GT(texts.size(), 1) << "rows that do not fit start the next page";
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(Occurrences(texts, Name("row", i)), 2) << Name("row", i).toStdString() << " on each side";
        EXPECT_EQ(Occurrences(texts, QStringLiteral("..")), 0) << "the parent row is not printed";
        // Rendering and text extraction must agree on the number of pages.
        EXPECT_EQ(testsupport::renderedPdfPages(path), texts.size());
    }
    ::unlink(path.toUtf8().constData());
}

TEST_F(PrintListCtrlTest, NamesInOtherScriptsCanBeReadFromThePdfOfTheList)
{
    // Names the cache of characters lays out, and one shaped whole (Devanagari).
    const char16_t* const names[] = {u"σχέδιο.dat", u"отчёт.txt", u"报告文件.doc", u"レポート.xls", u"रिपोर्ट.pdf"};
    for (const char16_t* name : names)
        list.Add(nullptr, QString::fromUtf16(name), TREEITEM_FILE, STATUS_FILE_DIFF);
    const QString path = ctrl.PrintToPostScriptFile(nullptr, true, QStringLiteral("title"), PRINT_ALL_ROWS);
    ASSERT_FALSE(path.isEmpty());
    if (testsupport::havePdfTools()) {
        // Finding the names as text shows that the PDF maps its glyphs back to characters; correct
        // shapes alone would not pass.
        const QStringList texts = testsupport::pdfPageTexts(path);
        for (const char16_t* name : names)
            EXPECT_EQ(Occurrences(texts, QString::fromUtf16(name)), 2) << QString::fromUtf16(name).toStdString() << " on each side";
    }
    ::unlink(path.toUtf8().constData());
}

TEST_F(PrintListCtrlTest, AWorkFileNameTakenByALinkIsNeverWrittenThrough)
{
    list.Add(nullptr, QStringLiteral("row"), TREEITEM_FILE, STATUS_FILE_DIFF);
    const QString victim = dir.file(QStringLiteral("victim.txt"));
    {
        // The block closes the file, so "keep" is on disk before the link is made and the list is
        // printed.
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    // Has to be exactly the name the printer will build from the fixed part "PLANTED" set below,
    // or the two would not collide.
    const QString planted = plat::privateTempFolder() + QStringLiteral("/ZandrelListPLANTED.pdf");
    ASSERT_EQ(::symlink(victim.toUtf8().constData(), planted.toUtf8().constData()), 0);
    // With a constant source, a second try would meet the same taken name, so the job can only
    // fail.
    plat::setTempNameSourceForTests([] { return QStringLiteral("PLANTED"); });
    const QString path = ctrl.PrintToPostScriptFile(nullptr, true, QStringLiteral("t"), PRINT_ALL_ROWS);
    // The source is set for the whole process; it is restored before the checks so that a failing
    // one cannot leave it fixed for later tests.
    plat::setTempNameSourceForTests({});
    ::unlink(planted.toUtf8().constData());
    EXPECT_TRUE(path.isEmpty()) << "no work file of a name that is taken";
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep")) << "the link's target is untouched";
}

TEST_F(PrintListCtrlTest, TheOrientationHoldsForThePrinterAndThePdf)
{
    for (int i = 0; i < 200; ++i)
        list.Add(nullptr, Name("row", i), TREEITEM_FILE, STATUS_FILE_DIFF);
    // Set once before the printer exists and, further down, once after it was made, so both orders
    // are covered.
    ctrl.SetOrientation(true);
    EXPECT_EQ(ctrl.Printer().pageLayout().orientation(), QPageLayout::Landscape) << "set before the printer was made";
    // Comes before the first PDF is made, so skipping leaves no work file behind.
    if (!testsupport::havePdfTools())
        GTEST_SKIP() << "poppler-utils are not installed";
    const QString landscape = ctrl.PrintToPostScriptFile(nullptr, true, QStringLiteral("t"), PRINT_ALL_ROWS);
    ctrl.SetOrientation(false);
    const QString portrait = ctrl.PrintToPostScriptFile(nullptr, true, QStringLiteral("t"), PRINT_ALL_ROWS);
    ASSERT_FALSE(landscape.isEmpty());
    ASSERT_FALSE(portrait.isEmpty());
    // The same 200 rows are printed both ways, so only the page's height can account for the extra
    // pages.
    EXPECT_GT(testsupport::renderedPdfPages(landscape), testsupport::renderedPdfPages(portrait))
        << "lower pages hold fewer rows";
    ::unlink(landscape.toUtf8().constData());
    ::unlink(portrait.toUtf8().constData());
}

TEST_F(PrintListCtrlTest, APageTooNarrowForBothSidesAsksFirst)
{
    // A name of 300 letters makes each side's name column so wide that the two sides cannot fit
    // across the page.
    list.Add(nullptr, QString(300, u'x'), TREEITEM_FILE, STATUS_FILE_DIFF);
    // The fixture has no answers object because its other tests expect no question; this one does.
    testsupport::DialogAnswers answers;
    // No declines changing the print set-up, and the job must then go on with the layout it has.
    answers.answer(IDNO, QString(), QStringLiteral("not wide enough to print both views"));
    const QString path = ctrl.PrintToPostScriptFile(nullptr, true, QStringLiteral("title"), PRINT_ALL_ROWS);
    EXPECT_FALSE(path.isEmpty()) << "No prints with the names cut";
    EXPECT_EQ(answers.unusedAnswers(), 0) << "the question was asked";
    ::unlink(path.toUtf8().constData());

    // The same long name with one side only: the width question belongs to printing both sides, so
    // no answer is queued.
    const QString oneSide = ctrl.PrintToPostScriptFile(nullptr, false, QStringLiteral("title"), PRINT_ALL_ROWS);
    EXPECT_FALSE(oneSide.isEmpty()) << "one side asks nothing (an unanswered question would fail the test)";
    ::unlink(oneSide.toUtf8().constData());
}

} // namespace
