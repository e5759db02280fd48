#pragma once
// CPrintListCtrl: prints the folder list as a paginated table: a header box with the title,
// the heading row, one line per list row with the tree lines, expand boxes and icons the list
// shows, coloured by the row's compare status, and a footer box with the page number and the
// print time. Two roads:
//  - printing and print preview: PreparePrinting, BeginPrinting, PrintPage for each page and
//    EndPrinting, run by Print on the printer the print dialog or the preview gives;
//  - the PDF of the list: PrintToPostScriptFile prints the whole list in one pass through the
//    list's own PDF writer (CListPdfWriter: the pages QPainter would draw on a QPdfWriter of the
//    same layout, written at a fraction of the cost) into a work file of the private temporary
//    folder, which the caller moves to where the user wants it. No system printer is involved
//    and none is changed.
// Both roads draw through one set of page routines on a canvas: a QPainter's for printing, the
// PDF writer's for the PDF.
// The rows printed are the list's rows less the ".." row and, when both sides are printed,
// the files the status filter leaves out; the pages are counted over those rows alone.
//
// The object holds no window; it reads its list through CPrintListSource and keeps the printer
// (with its page layout, the device mode) for the print set-up between jobs.
#include "zandrel/report/PrintListLayout.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPen>
#include <QtGui/QPixmap>

#include <functional>
#include <memory>
#include <vector>

class CListPdfWriter;
class CPrintListSource;
class QPaintDevice;
class QPainter;
class QPrinter;
class QWidget;
struct struct_TreeItem;

class CPrintListCtrl {
public:
    CPrintListCtrl();
    ~CPrintListCtrl();
    CPrintListCtrl(const CPrintListCtrl&) = delete;
    CPrintListCtrl& operator=(const CPrintListCtrl&) = delete;

    // ---- What to print and how (set before a job) --------------------------------------------
    /// The list to print (not owned); null prints nothing.
    const CPrintListSource* m_pList = nullptr;
    /// The rows' small images, indexed as TreeItemImage numbers them.
    std::vector<QPixmap> m_imageList;
    QString m_strTitle;
    /// On: header lines 1 and 3 show only the custom texts (when set); off: the page number
    /// and the print time. The footer box is printed either way.
    bool m_bFooter = true;
    /// A row stops at the first column that would cross the page's right edge.
    bool m_bClip = true;
    /// Vertical lines between the columns.
    bool m_bGrid = true;
    /// A horizontal rule under every row.
    bool m_bRowRule = false;
    bool m_bHeaderBack = false;
    QColor m_crHeaderBack = Qt::white;
    bool m_bFooterBack = false;
    QColor m_crFooterBack = Qt::white;
    /// Custom texts of header lines 1 and 3 (up to 512 characters), each with its switch and
    /// alignment.
    QString m_strCustomHeader[2];
    bool m_bCustomHeader[2] = {false, false};
    Qt::Alignment m_nCustomHeaderAlign[2] = {Qt::AlignRight, Qt::AlignRight};
    QString m_strHeaderFont = QStringLiteral("Arial");
    QString m_strListFont = QStringLiteral("Arial");
    QString m_strFooterFont = QStringLiteral("Arial");
    /// Sizes in screen pixels, scaled to the printer when printing: header and list; footer.
    int m_nFontSize = 10;
    int m_nFooterFontSize = 10;
    /// Print the columns of both sides (left, then right); else the first half, the left side.
    bool m_bBothSides = false;
    /// PrintStatusFilter; applied only when both sides are printed.
    int m_nStatusFilter = PRINT_ALL_ROWS;

    /// The printer of the print dialog, the preview and the print set-up; its page layout is
    /// the device mode the PDF of the list takes too. Made at its first use, so that a view
    /// that never prints never looks for printers.
    QPrinter& Printer();
    /// Portrait (false) or landscape (true) for the next job.
    bool SetOrientation(bool landscape);

    // ---- A print job ---------------------------------------------------------------------------
    /// Keeps the title and takes the columns and rows of the list; false when there is no list.
    bool PreparePrinting(const QString& title);
    /// Fonts, pens, the column layout for the page of dc and the rows of each page.
    void BeginPrinting(QPainter& dc);
    /// Pages of the job (after BeginPrinting).
    int GetPageCount() const { return m_rows.PageCount(); }
    /// Rows on a full page of the job (after BeginPrinting).
    int GetRowsPerPage() const { return m_rows.m_nRowsPerPage; }
    /// Prints page (from 1) on dc; false when the job has no such page.
    bool PrintPage(QPainter& dc, int page);
    /// Frees what the job made.
    void EndPrinting();
    /// The whole job on printer, for the pages of its page range: the number of pages printed,
    /// 0 when there was nothing to print on or with.
    int Print(QPrinter& printer, const QString& title);

    /// Prints the whole list into a new PDF work file in the private temporary folder and
    /// returns its path; "" on failure. When both sides do not fit across the page, the user is
    /// asked whether to change the print set-up first (owner is the set-up's parent).
    QString PrintToPostScriptFile(QWidget* owner, bool bothSides, const QString& title, int statusFilter);

    /// The page set-up dialog on the printer: 1 after OK or Cancel, 0 when it cannot be shown.
    int PrintSetup(QWidget* parent);

    // ---- Measures ----------------------------------------------------------------------------
    /// length (screen pixels) in the units of device; -1 without a device.
    static int ScaleToPrinter(const QPaintDevice* device, int length);
    /// The font's height value plus 4.
    static int GetFontHeight(const QFont& font);
    /// Widest of the column's heading and its cells' texts (up to 255 characters) in the list
    /// font on device; -1 for a column out of range.
    int GetColumnTextWidth(const QPaintDevice& device, int column) const;

private:
    /// The device's look: printer pages and PDF pages differ in pens and expand boxes.
    enum class Road { Printer, Pdf };

    struct Job {
        /// Columns printed (one side's or both sides'), columns of one side, rows of the list.
        int nColumns = 0;
        int nSideColumns = 0;
        int nRows = 0;
        std::vector<int> widths;
        std::vector<Qt::Alignment> alignments;
        QStringList headings;
        QDateTime printTime;
        int W = 0;
        int V = 0;
        int nIndent = 16;
        QFont fontHeader;
        QFont fontList;
        QFont fontFooter;
        QPen penTree;
        QPen penBoxFrame;
        QPen penSign;
        QPen penGrid;
        QPen penFrame;
        Road road = Road::Printer;
    };

    /// What the page routines draw on: a QPainter, or the PDF writer.
    class Canvas;
    class PainterCanvas;
    class PdfCanvas;
    /// Width of a text in the list font, as QFontMetrics::horizontalAdvance gives it.
    using TextMeasure = std::function<int(const QString&)>;

    /// Starts a job on device: fonts scaled to it, pens of the road, the page height.
    void beginJob(const QPaintDevice& device, Road road);
    /// beginJob for the PDF writer and the column layout measured with its fonts; returns the
    /// columns' total width before the free space was shared.
    int beginPdfJob(CListPdfWriter& writer);
    /// The column layout for page width W; returns the columns' total before the free space.
    int layOutColumns(const TextMeasure& measure, int pageWidth);
    /// Widest of the column's heading and its cells' texts as measure gives them.
    int columnTextWidth(const TextMeasure& measure, int column) const;
    /// The rows the job prints, in list order.
    std::vector<int> printedRows() const;

    void printPage(Canvas& dc, int page);
    int PrintHeader(Canvas& dc, int y, int page);
    int PrintColumnHeadings(Canvas& dc, int y);
    void PrintFooter(Canvas& dc, int y, int page);
    /// One row at y on a page whose rows end at bottom: y of the next row, or -1 when the row
    /// does not fit.
    int PrintItemRow(Canvas& dc, int y, int row, int bottom);
    /// Tree lines, expand box and icon of side in the cell; returns x where its text starts.
    int drawTree(Canvas& dc, const QRect& cell, const struct_TreeItem* item, int side, int sideRight);
    void gridLine(Canvas& dc, int x, int top, int bottom);

    std::unique_ptr<QPrinter> m_pPrinter;
    bool m_bLandscape = false;
    Job m_job;
    PrintRows m_rows;
    bool m_bPrepared = false;
};
