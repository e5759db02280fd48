/*
 * Prints a list with a folder tree on one or both sides, onto a QPainter or into a PDF file. The
 * page routines draw through a Canvas, so both ways share the same header, headings, rows and
 * footer. They also share m_job: PreparePrinting starts it, beginJob adds fonts and pens for the
 * device, layOutColumns adds the column widths, and EndPrinting clears it, so the calls must come
 * in that order. The QPainter way counts its pages before drawing, in BeginPrinting. The PDF way
 * finds its page breaks while drawing, when PrintItemRow reports that a row has no room.
 */
#include "zandrel/report/ui/PrintListCtrl.h"

#include "zandrel/report/ui/ListPdfWriter.h"

#include "zandrel/report/PrintListSource.h"
#include "zandrel/model/TreeItem.h"

#include "Common/feedback/Messages.h"
#include "Common/ui/PrintPageRange.h"
#include "Common/ui/SizeTextFit.h"
#include "platform/TempFolder.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrinter>

#include <algorithm>
#include <climits>

namespace {

/// Resolution of the PDF of the list.
constexpr int kPdfResolution = 600;
/// Cell texts are read up to this length when columns are measured.
constexpr int kMeasuredTextLength = 255;

// Put around headings and plain cells before the text is shortened, so that the blanks count in
// the fit. Tree cells go without them, since drawTree already sets their text apart.
const QString kFramingBlanks = QStringLiteral("  ");

QPen Pen(const QColor& color)
{
    // Width 0: one device pixel, however fine the device.
    QPen pen(color);
    pen.setWidth(0);
    return pen;
}

// Keeps only the horizontal part, because kTextFlags brings its own vertical centring. Centre wins
// over right, and anything else, such as justified or no flag at all, becomes left.
Qt::Alignment HorizontalAlignment(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return Qt::AlignHCenter;
    if (alignment & Qt::AlignRight)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

int ScreenDpiY()
{
    // 96 stands in when there is no screen. The lower bound of 1 keeps the division in
    // ScaleToPrinter from dividing by zero.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::max(1, int(screen->logicalDotsPerInchY())) : 96;
}

constexpr int kTextFlags = Qt::TextSingleLine | Qt::AlignVCenter;

} // namespace

// What the page routines need from an output device. The font is state: SetFont must come before
// ShortString and Text, which both use the font set last.
class CPrintListCtrl::Canvas {
public:
    // The order is fixed: PdfCanvas uses the value as an index into m_fonts, which it fills as
    // header, list, footer.
    enum class FontRole { Header, List, Footer };

    virtual ~Canvas() = default;
    virtual void SetFont(FontRole role) = 0;
    /// text as MakeShortString fits it to width less margin in the current font.
    virtual QString ShortString(const QString& text, int width, int margin) = 0;
    virtual void Line(const QPen& pen, int x1, int y1, int x2, int y2) = 0;
    /// The frame of rect as QPainter::drawRect draws it without a brush.
    virtual void Frame(const QPen& pen, const QRect& rect) = 0;
    virtual void Fill(const QRect& rect, const QColor& color) = 0;
    /// text in one line, vertically centred in rect, in the current font.
    virtual void Text(const QPen& pen, const QRect& rect, Qt::Alignment alignment, const QString& text) = 0;
    virtual void Pixmap(const QRect& target, const QPixmap& pixmap) = 0;
};

/// The page routines on a QPainter: printing and print preview.
class CPrintListCtrl::PainterCanvas final : public Canvas {
public:
    // Keeps references only, so painter and job must outlive the canvas; the fonts are read from
    // the job at each SetFont.
    PainterCanvas(QPainter& dc, const Job& job) : m_dc(dc), m_job(job) {}

    void SetFont(FontRole role) override
    {
        m_dc.setFont(role == FontRole::Header ? m_job.fontHeader
                     : role == FontRole::List ? m_job.fontList
                                              : m_job.fontFooter);
    }
    QString ShortString(const QString& text, int width, int margin) override
    {
        return MakeShortString(m_dc.fontMetrics(), text, width, margin);
    }
    void Line(const QPen& pen, int x1, int y1, int x2, int y2) override
    {
        m_dc.setPen(pen);
        m_dc.drawLine(x1, y1, x2, y2);
    }
    void Frame(const QPen& pen, const QRect& rect) override
    {
        m_dc.setPen(pen);
        m_dc.setBrush(Qt::NoBrush);
        m_dc.drawRect(rect);
    }
    void Fill(const QRect& rect, const QColor& color) override { m_dc.fillRect(rect, color); }
    void Text(const QPen& pen, const QRect& rect, Qt::Alignment alignment, const QString& text) override
    {
        m_dc.setPen(pen);
        m_dc.drawText(rect, kTextFlags | alignment, text);
    }
    void Pixmap(const QRect& target, const QPixmap& pixmap) override { m_dc.drawPixmap(target, pixmap); }

private:
    QPainter& m_dc;
    const Job& m_job;
};

/// The page routines on the PDF writer: the PDF of the list.
class CPrintListCtrl::PdfCanvas final : public Canvas {
public:
    // The fonts are registered with this one writer here, once. The canvas must therefore be made
    // after beginJob has set the job's fonts, and not be kept when the writer is replaced.
    PdfCanvas(CListPdfWriter& writer, const Job& job)
        : m_writer(writer),
          m_fonts{writer.AddFont(job.fontHeader), writer.AddFont(job.fontList), writer.AddFont(job.fontFooter)}
    {
    }

    /// Width of text in the list font, rounded as QFontMetrics rounds it.
    int ListTextWidth(const QString& text) { return qRound(m_writer.TextWidth(m_fonts[1], text)); }

    void SetFont(FontRole role) override { m_font = m_fonts[int(role)]; }
    QString ShortString(const QString& text, int width, int margin) override
    {
        // As MakeShortString, with the widths of the writer's fonts.
        return ShortStringByWidth(text, width, margin,
                                  [&](const QString& part) { return qRound(m_writer.TextWidth(m_font, part)); });
    }
    void Line(const QPen& pen, int x1, int y1, int x2, int y2) override
    {
        // Only the colour of the pen is passed on; its width has no effect in the PDF.
        m_writer.DrawLine(pen.color(), x1, y1, x2, y2);
    }
    void Frame(const QPen& pen, const QRect& rect) override { m_writer.DrawRect(pen.color(), rect); }
    void Fill(const QRect& rect, const QColor& color) override { m_writer.FillRect(rect, color); }
    void Text(const QPen& pen, const QRect& rect, Qt::Alignment alignment, const QString& text) override
    {
        m_writer.DrawText(m_font, pen.color(), rect, alignment, text);
    }
    void Pixmap(const QRect& target, const QPixmap& pixmap) override
    {
        // The same few icons recur on many rows. The cache key identifies the pixmap's content, so
        // each is converted to an image once and the writer gets the same key for every repeat.
        const qint64 key = pixmap.cacheKey();
        auto image = m_images.find(key);
        if (image == m_images.end())
            image = m_images.insert(key, pixmap.toImage());
        m_writer.DrawImage(target, image.value(), key);
    }

private:
    CListPdfWriter& m_writer;
    int m_fonts[3];
    int m_font = 0;
    QHash<qint64, QImage> m_images;
};

namespace {

/// The expand box of a folder's name cell: filled white, framed, with "+" for a closed side and
/// "-" for an open one.
class CExpandBox {
public:
    // arm is the length of the sign from the centre to one side, so the sign spans twice that.
    CExpandBox(const QRect& box, int arm) : m_box(box), m_arm(arm) {}

    template <class Canvas>
    void Draw(Canvas& dc, const QPen& frame, const QPen& sign, bool expanded) const
    {
        // Filled first, to cover the tree lines that already run through this place.
        dc.Fill(m_box, Qt::white);
        // A one-pixel outline reaches one pixel beyond the width and height of its rectangle.
        // Taking one off each keeps the frame of a 42-pixel box within the 42 filled pixels.
        dc.Frame(frame, m_box.adjusted(0, 0, -1, -1));
        const QPoint centre = m_box.center();
        dc.Line(sign, centre.x() - m_arm, centre.y(), centre.x() + m_arm, centre.y());
        // The horizontal stroke alone is the "-"; the vertical one turns it into "+".
        if (!expanded)
            dc.Line(sign, centre.x(), centre.y() - m_arm, centre.x(), centre.y() + m_arm);
    }

private:
    QRect m_box;
    int m_arm;
};

} // namespace

CPrintListCtrl::CPrintListCtrl() = default;

CPrintListCtrl::~CPrintListCtrl() = default;

// Makes the printer on first use, with the orientation remembered until then. Later calls return
// the same object, so a page set-up chosen by the user stays in force.
QPrinter& CPrintListCtrl::Printer()
{
    if (!m_pPrinter) {
        m_pPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_pPrinter->setPageOrientation(m_bLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    return *m_pPrinter;
}

// Before the printer exists the wish is only remembered and the result is true. Afterwards the
// result is the printer's own answer, but m_bLandscape changes even if the printer refuses.
bool CPrintListCtrl::SetOrientation(bool landscape)
{
    m_bLandscape = landscape;
    return !m_pPrinter || m_pPrinter->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

// Turns a length in screen pixels into device pixels, or gives -1 without a device. At 96 dots per
// inch on the screen and 600 on the device, 12 becomes 12 * 600 / 96 = 75. Multiplying first keeps
// the integer division from losing the ratio.
int CPrintListCtrl::ScaleToPrinter(const QPaintDevice* device, int length)
{
    if (!device)
        return -1;
    return length * device->logicalDpiY() / ScreenDpiY();
}

// Height of a text line: the pixel size plus 4, so 79 for a font of 75 pixels. It needs a font
// sized with setPixelSize, as beginJob does; for one sized in points, pixelSize gives -1.
int CPrintListCtrl::GetFontHeight(const QFont& font)
{
    return font.pixelSize() + 4;
}

// Measures with the job's list font, so it is meaningful only after beginJob.
int CPrintListCtrl::GetColumnTextWidth(const QPaintDevice& device, int column) const
{
    const QFontMetrics metrics(m_job.fontList, &device);
    return columnTextWidth([&](const QString& text) { return metrics.horizontalAdvance(text); }, column);
}

// The widest of the heading and all the cells of the column, or -1 without a list or for a column
// outside it. The measure is passed in so that QPainter and PDF output can each use their own text
// widths.
int CPrintListCtrl::columnTextWidth(const TextMeasure& measure, int column) const
{
    if (!m_pList || column < 0 || column >= m_pList->PrintColumnCount())
        return -1;
    int widest = measure(m_pList->PrintHeading(column));
    const int rows = m_pList->PrintRowCount();
    // All rows of the list count, also those that the filter keeps off the pages, so the widths do
    // not depend on the filter.
    for (int row = 0; row < rows; ++row)
        widest = std::max(widest, measure(m_pList->PrintCellText(row, column).left(kMeasuredTextLength)));
    return widest;
}

// Starts a fresh job from the list's present state. It returns false, with only the title changed,
// when there is no list or no column; the caller must then not go on to print.
bool CPrintListCtrl::PreparePrinting(const QString& title)
{
    m_strTitle = title;
    if (!m_pList || m_pList->PrintColumnCount() <= 0)
        return false;
    m_job = Job();
    const int columns = m_pList->PrintColumnCount();
    // The columns of the left side come first, then those of the right. With 8 columns a side has
    // 4, so 4 or 8 are printed; the lower bound of 1 keeps a list of a single column printable.
    m_job.nSideColumns = std::max(1, columns / 2);
    m_job.nColumns = m_bBothSides ? columns : std::min(columns, m_job.nSideColumns);
    m_job.nRows = m_pList->PrintRowCount();
    // Taken once per job, so that all pages carry the same time even if printing is slow.
    m_job.printTime = QDateTime::currentDateTime();
    m_bPrepared = true;
    return true;
}

// Fits the job to a device: fonts scaled from screen pixels, pens for the kind of output, and the
// page height. Widths and columns are left to layOutColumns, which needs the fonts made here to
// measure with.
void CPrintListCtrl::beginJob(const QPaintDevice& device, Road road)
{
    m_job.road = road;
    const auto font = [&](const QString& face, int size) {
        QFont made(face);
        // setPixelSize does not accept sizes below 1, which a small font on a coarse device could
        // scale down to.
        made.setPixelSize(std::max(1, ScaleToPrinter(&device, size)));
        made.setWeight(QFont::Normal);
        return made;
    };
    m_job.fontHeader = font(m_strHeaderFont, m_nFontSize);
    m_job.fontList = font(m_strListFont, m_nFontSize);
    m_job.fontFooter = font(m_strFooterFont, m_nFooterFontSize);
    // One tree level is as wide as a row of text is high, which gives the icons square places.
    m_job.nIndent = GetFontHeight(m_job.fontList);

    const bool pdf = road == Road::Pdf;
    m_job.penTree = Pen(pdf ? QColor(240, 211, 150) : QColor(128, 0, 0));
    m_job.penBoxFrame = Pen(pdf ? QColor(198, 198, 198) : QColor(Qt::black));
    m_job.penGrid = m_job.penBoxFrame;
    m_job.penSign = Pen(Qt::black);
    m_job.penFrame = Pen(Qt::black);

    m_job.V = device.height();
}

// Gives each printed column its widest text plus the width of two "X", so 300 pixels of text with
// an "X" of 40 ask for 380. The return value is what PrintToPostScriptFile compares with the page
// width. All lists are reset first, so it can run again for another page size.
int CPrintListCtrl::layOutColumns(const TextMeasure& measure, int pageWidth)
{
    m_job.W = pageWidth;
    const int x = measure(QStringLiteral("X"));
    m_job.widths.assign(size_t(m_job.nColumns), 0);
    m_job.alignments.assign(size_t(m_job.nColumns), Qt::AlignLeft);
    m_job.headings.clear();
    for (int column = 0; column < m_job.nColumns; ++column) {
        m_job.widths[size_t(column)] = columnTextWidth(measure, column) + 2 * x;
        m_job.alignments[size_t(column)] = HorizontalAlignment(m_pList->PrintAlignment(column));
        m_job.headings << m_pList->PrintHeading(column);
    }
    return DistributePageWidth(m_job.widths, pageWidth, m_bBothSides);
}

// Gives the list's own row numbers, which may have gaps: if rows 0 and 3 of five are left out, the
// result is 1, 2, 4. Callers must pass the stored number to PrintItemRow, not its position in the
// vector.
std::vector<int> CPrintListCtrl::printedRows() const
{
    std::vector<int> rows;
    rows.reserve(size_t(std::max(0, m_job.nRows)));
    for (int row = 0; row < m_job.nRows; ++row) {
        if (IsPrintedRow(m_pList->PrintRowItem(row), m_bBothSides, m_nStatusFilter))
            rows.push_back(row);
    }
    return rows;
}

void CPrintListCtrl::BeginPrinting(QPainter& dc)
{
    // A painter that is not active has no device, so there is nothing to measure against.
    if (!m_bPrepared || !dc.device())
        return;
    const QPaintDevice& device = *dc.device();
    beginJob(device, Road::Printer);
    const QFontMetrics metrics(m_job.fontList, &device);
    layOutColumns([&](const QString& text) { return metrics.horizontalAdvance(text); }, device.width());
    // The line heights come from the job's fonts, so this has to follow beginJob.
    PrintPageGeometry geometry;
    geometry.H = GetFontHeight(m_job.fontHeader);
    geometry.L = GetFontHeight(m_job.fontList);
    geometry.F = GetFontHeight(m_job.fontFooter);
    geometry.V = m_job.V;
    // The pages are counted over the rows that are printed, not over the list's rows: ".." and
    // the rows the filter leaves out take no room on any page.
    m_rows.m_rows = printedRows();
    m_rows.m_nRowsPerPage = geometry.RowsPerPage();
}

// Pages count from 1. A number outside the range, or a call before PreparePrinting, draws nothing
// and returns false.
bool CPrintListCtrl::PrintPage(QPainter& painter, int page)
{
    if (!m_bPrepared || page < 1 || page > m_rows.PageCount())
        return false;
    PainterCanvas dc(painter, m_job);
    printPage(dc, page);
    return true;
}

void CPrintListCtrl::printPage(Canvas& dc, int page)
{
    const int headerBottom = PrintHeader(dc, 0, page);
    int y = PrintColumnHeadings(dc, headerBottom - 1);
    const int F = GetFontHeight(m_job.fontFooter);
    // The footer takes F + 4 pixels at the page's end. With a page height of 7000 and F = 60 it
    // starts at 6936, and the rows below must end by 6926, 10 pixels above it.
    const int footerTop = m_job.V - (F + 4);
    PrintFooter(dc, footerTop, page);
    int first = 0;
    int end = 0;
    // end is one past the last row of the page.
    m_rows.PageRange(page, first, end);
    for (int index = first; index < end; ++index) {
        const int next = PrintItemRow(dc, y, m_rows.m_rows[size_t(index)], footerTop - 10);
        // The row did not fit and was not drawn, and the ones after it would not fit either.
        if (next < 0)
            break;
        y = next;
    }
}

// Clears fonts, widths and rows together, so PrintPage refuses to draw until the next
// PreparePrinting.
void CPrintListCtrl::EndPrinting()
{
    m_job = Job();
    m_rows = PrintRows();
    m_bPrepared = false;
}

// Returns the number PrintPageRange reports, or 0 when the list cannot be printed or the printer
// cannot be opened. Once PreparePrinting has succeeded, each way out passes through EndPrinting.
int CPrintListCtrl::Print(QPrinter& printer, const QString& title)
{
    if (!PreparePrinting(title))
        return 0;
    QPainter dc;
    if (!dc.begin(&printer)) {
        EndPrinting();
        return 0;
    }
    // Has to run before GetPageCount: the rows and the number of rows per page are set in it.
    BeginPrinting(dc);
    const int printed = PrintPageRange(printer, GetPageCount(), [&](int page) { return PrintPage(dc, page); });
    dc.end();
    EndPrinting();
    return printed;
}

// The dialog changes the shared printer directly, so its outcome is seen in the next
// Printer().pageLayout(). The return value is 1 whether the user accepted or cancelled.
int CPrintListCtrl::PrintSetup(QWidget* parent)
{
    QPageSetupDialog dialog(&Printer(), parent);
    plat::DialogRequest request;
    request.kind = QStringLiteral("QPageSetupDialog");
    request.title = dialog.windowTitle();
    plat::execModal(dialog, request);
    return 1;
}

// Writes the list as a PDF into a temporary file and returns what release gives for it; an empty
// string means failure. The choice of sides and filter stays in the members after the call.
QString CPrintListCtrl::PrintToPostScriptFile(QWidget* owner, bool bothSides, const QString& title, int statusFilter)
{
    // Must be set before PreparePrinting, which derives the number of columns from it.
    m_bBothSides = bothSides;
    m_nStatusFilter = statusFilter;
    // PreparePrinting tests the same, but only after the work file has been made.
    if (!m_pList || m_pList->PrintColumnCount() <= 0)
        return {};
    plat::TempFile output;
    if (!output.create(QStringLiteral("ZandrelList"), QStringLiteral(".pdf")))
        return {};
    // The work file is reached through its descriptor: its path need not be one Qt can spell.
    QFile file;
    // With DontCloseHandle the descriptor remains open when the QFile closes, so it is still there
    // for output.close().
    if (!file.open(output.fd(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return {};
    if (!PreparePrinting(title))
        return {};

    // Nothing is written before the first page: a new print set-up may still change the layout.
    auto writer = std::make_unique<CListPdfWriter>(file, Printer().pageLayout(), kPdfResolution);
    const int total = beginPdfJob(*writer);
    // total is the width the columns ask for. Printing one side never asks, even when its columns
    // are too wide.
    if (m_bBothSides && total > m_job.W) {
        const QString question =
            QStringLiteral("The selected page width is not wide enough to print both views.\nYou may want to adjust "
                           "the page orientation or select the lager size of paper in Print dialog.\nDo you want to "
                           "modify Print properties?\n\nIf you select \"No\", part of the folder/file names will be "
                           "truncated.");
        if (AppMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            PrintSetup(owner);
            // The page layout is fixed when a writer is made, so a changed set-up needs a new one
            // on the same file.
            writer = std::make_unique<CListPdfWriter>(file, Printer().pageLayout(), kPdfResolution);
            // Fonts and widths belonged to the former writer and page size and are made again. The
            // new total is not tested, so the question comes once at most.
            beginPdfJob(*writer);
        }
    }
    writer->SetTitle(title);
    writer->SetCreator(QStringLiteral("Zandrel"));

    PdfPageGeometry geometry;
    geometry.H = GetFontHeight(m_job.fontHeader);
    geometry.L = GetFontHeight(m_job.fontList);
    geometry.F = GetFontHeight(m_job.fontFooter);
    geometry.V = m_job.V;

    // Made only now, when the writer is final: the canvas holds a reference to it and the numbers
    // of its fonts.
    PdfCanvas dc(*writer, m_job);
    int pages = 0;
    int y = 0;
    bool pageOpen = false;
    // Opens a page with header, headings and footer and sets y to the top of its first row. The
    // writer begins on its first page, so NewPage is called from the second on.
    const auto startPage = [&] {
        if (pages > 0)
            writer->NewPage();
        ++pages;
        y = PrintColumnHeadings(dc, PrintHeader(dc, 0, pages));
        PrintFooter(dc, geometry.FooterTop(), pages);
        pageOpen = true;
    };
    for (const int row : printedRows()) {
        if (!pageOpen)
            startPage();
        int next = PrintItemRow(dc, y, row, geometry.BottomLimit());
        if (next < 0) {
            // The row starts the next page; on a page of its own it is printed whatever its room.
            startPage();
            // With INT_MAX as the limit the test for room cannot fail, so y never becomes -1 and
            // the loop moves on even if a row is higher than the page.
            next = PrintItemRow(dc, y, row, INT_MAX);
        }
        y = next;
    }
    // A list without printable rows still gives one page, with header, headings and footer.
    if (pages == 0)
        startPage();
    // Finish comes first, as it may still write; the flush then shows whether that reached the
    // file.
    const bool written = writer->Finish() && file.flush();
    EndPrinting();
    // The QFile is closed before the temporary file whose descriptor it uses.
    file.close();
    output.close();
    if (!written)
        return {};
    return output.release();
}

int CPrintListCtrl::beginPdfJob(CListPdfWriter& writer)
{
    // The fonts of the job are made on the writer's measuring device first; the columns are then
    // measured with the writer's own text widths, which are those of QFontMetrics there.
    beginJob(writer.MeasuringDevice(), Road::Pdf);
    const int listFont = writer.AddFont(m_job.fontList);
    return layOutColumns([&](const QString& text) { return qRound(writer.TextWidth(listFont, text)); }, writer.Width());
}

// Draws the header box from y down and returns where the headings start, 20 pixels below it: with
// H = 79 and y = 0 that is 3 * 79 + 20 = 257.
int CPrintListCtrl::PrintHeader(Canvas& dc, int y, int page)
{
    const int H = GetFontHeight(m_job.fontHeader);
    const int W = m_job.W;
    // The box holds the three lines of the header font.
    const QRect box(0, y, W, 3 * H);
    if (m_bHeaderBack)
        dc.Fill(box, m_crHeaderBack);
    dc.SetFont(Canvas::FontRole::Header);
    const auto line = [&](int number, Qt::Alignment alignment, const QString& text) {
        if (!text.isEmpty())
            dc.Text(m_job.penFrame, QRect(2, y + number * H, W - 5, H), alignment, text);
    };
    // This switch decides the upper and lower line: custom texts when it is set, otherwise page
    // number and time. The title stands on the middle line in both cases.
    if (m_bFooter) {
        if (m_bCustomHeader[0])
            line(0, HorizontalAlignment(m_nCustomHeaderAlign[0]), m_strCustomHeader[0].left(512));
        if (m_bCustomHeader[1])
            line(2, HorizontalAlignment(m_nCustomHeaderAlign[1]), m_strCustomHeader[1].left(512));
    } else {
        line(0, Qt::AlignRight, PrintHeaderPageText(page));
        line(2, Qt::AlignRight, PrintHeaderTimeText(m_job.printTime));
    }
    line(1, Qt::AlignHCenter, m_strTitle);
    dc.Frame(m_job.penFrame, QRect(0, y, W - 1, 3 * H));
    return y + 3 * H + 20;
}

void CPrintListCtrl::gridLine(Canvas& dc, int x, int top, int bottom)
{
    dc.Line(m_job.penGrid, x, top, x, bottom);
}

// Draws the row of headings between two rules and returns the y of the first list row, L + 4 below
// its own.
int CPrintListCtrl::PrintColumnHeadings(Canvas& dc, int y)
{
    const int L = GetFontHeight(m_job.fontList);
    const int W = m_job.W;
    dc.SetFont(Canvas::FontRole::List);
    dc.Line(m_job.penFrame, 0, y - 3, W, y - 3);
    int end = 0;
    for (const PrintedColumn& column : PrintedColumns(m_job.widths, W, m_bClip)) {
        const int width = m_job.widths[size_t(column.column)];
        // The first column has its line at its left edge, the others 2 pixels before theirs, in
        // line with those of PrintItemRow.
        if (m_bGrid)
            gridLine(dc, column.column == 0 ? column.x : column.x - 2, y - 2, y + L + 4);
        const QString text = dc.ShortString(kFramingBlanks + m_job.headings[column.column] + kFramingBlanks, width, 2);
        dc.Text(m_job.penFrame, QRect(column.x, y, width, L), m_job.alignments[size_t(column.column)], text);
        end = column.x + width;
    }
    // Closes the grid to the right of the last column, held at W - 1 so that it stays on the page.
    if (m_bGrid && end > 0)
        gridLine(dc, std::min(end, W - 1), y - 2, y + L + 4);
    dc.Line(m_job.penFrame, 0, y + L + 3, W, y + L + 3);
    return y + L + 4;
}

void CPrintListCtrl::PrintFooter(Canvas& dc, int y, int page)
{
    const int F = GetFontHeight(m_job.fontFooter);
    const int W = m_job.W;
    // F + 4 high from y: the frame's lower edge is the page's last line.
    const QRect box(0, y, W - 1, F + 3);
    if (m_bFooterBack)
        dc.Fill(box, m_crFooterBack);
    dc.SetFont(Canvas::FontRole::Footer);
    // The two texts have separate halves and cannot overlap: for W = 1000 the left one covers 2 to
    // 499 and the right one 500 to 996.
    dc.Text(m_job.penFrame, QRect(2, y, W / 2 - 2, F + 4), Qt::AlignLeft, PrintFooterText(page));
    dc.Text(m_job.penFrame, QRect(W / 2, y, W / 2 - 3, F + 4), Qt::AlignRight, PrintFooterTimeText(m_job.printTime));
    dc.Frame(m_job.penFrame, box);
}

// Draws lines, expand box and icon of a tree cell and returns the x where its label starts. Level
// n has its vertical line half a unit before n units. With a unit of 80, a left edge of 0 and
// indent 2, the line is at 120, the icon at 161 and the label at 161 + 80 + 20 = 261. item must
// not be null; side is 0 for left and 1 for right.
int CPrintListCtrl::drawTree(Canvas& dc, const QRect& cell, const struct_TreeItem* item, int side, int sideRight)
{
    const int unit = m_job.nIndent;
    const int indent = std::max(0, item->nIndent);
    const int top = cell.top();
    // Lines run through the row's whole pitch, so that those of consecutive rows join.
    const int bottom = cell.bottom() + 4;
    const int middle = cell.top() + cell.height() / 2;
    const int iconX = indent * unit + cell.left() + 1;
    const auto levelX = [&](int level) { return cell.left() + level * unit - unit / 2; };
    // Entries with a parent find the last of their level through it; those without have to walk
    // along pNext to the end.
    const auto lastSibling = [](const struct_TreeItem* record) -> const struct_TreeItem* {
        if (record->pParent)
            return record->pParent->pLastChild;
        while (record->pNext)
            record = record->pNext;
        return record;
    };

    const QPen& tree = m_job.penTree;
    if (indent >= 1) {
        const int x = levelX(indent);
        const int horizontalEnd = std::min(iconX, sideRight);
        if (horizontalEnd > x)
            dc.Line(tree, x, middle, horizontalEnd, middle);
        const struct_TreeItem* last = lastSibling(item);
        // The last entry of a level ends its line at the middle, which forms a corner. Any other
        // lets it run on to the next sibling.
        if (!last || last == item) {
            dc.Line(tree, x, top, x, middle);
        } else {
            // Nothing above the first entry of the list connects to it, and ".." does not count as
            // a neighbour, so the line starts at the middle.
            const bool firstOfList = indent == 1 && (!item->pPrev || item->pPrev->strName == QStringLiteral(".."));
            dc.Line(tree, x, firstOfList ? middle : top, x, bottom);
        }
        // Continues the lines of outer levels through this row, up to the nameless root. A level
        // needs one only if its last entry comes further down: in row 5, an ancestor whose last
        // sibling is item 9 gets a line, one whose last sibling is item 3 gets none.
        for (const struct_TreeItem* ancestor = item->pParent; ancestor && !ancestor->strName.isEmpty();
             ancestor = ancestor->pParent) {
            const struct_TreeItem* lastOfLevel = lastSibling(ancestor);
            if (ancestor->nIndent >= 1 && lastOfLevel && lastOfLevel->nItem > item->nItem)
                dc.Line(tree, levelX(ancestor->nIndent), top, levelX(ancestor->nIndent), bottom);
        }
    }

    const bool pdf = m_job.road == Road::Pdf;
    // For a cell height and unit of 79, the PDF gets a box of 79 - 8 = 71 with an arm of 67 / 4 =
    // 16; the printer gets 39 + 3 = 42 with an arm of 10. The lower bounds keep the box visible at
    // tiny font sizes.
    const int boxSize = pdf ? std::max(3, cell.height() - 8) : unit / 2 + 3;
    const int arm = pdf ? std::max(1, (cell.height() - 12) / 4) : std::max(1, boxSize / 4);
    const int childX = levelX(indent + 1);
    if (indent >= 1 && item->bHasChildren[side]) {
        const QRect box(levelX(indent) - boxSize / 2, middle - boxSize / 2, boxSize, boxSize);
        CExpandBox(box, arm).Draw(dc, m_job.penBoxFrame, m_job.penSign, item->bExpanded[side]);
        // The children's line begins in this row, below the icon, so that it joins the line of the
        // first child row.
        if (item->bExpanded[side])
            dc.Line(tree, childX, cell.top() + (cell.height() + unit) / 2, childX, bottom);
    } else if (item->bExpanded[1 - side] && item->bHasChildren[1 - side]) {
        // Both sides share the rows. If the folder is open on the other side only, its child rows
        // follow here as well and their line needs the same start.
        dc.Line(tree, childX, cell.top() + (cell.height() + unit) / 2, childX, bottom);
    }

    // The icon, as high as the row's text.
    const int image = item->nImage[side];
    // An icon that would cross the side's right edge is left out whole, not cut. Image numbers
    // outside the list draw nothing.
    if (image >= 0 && size_t(image) < m_imageList.size() && iconX + unit <= sideRight) {
        // Centred on the row's pitch of height + 4, not on the cell: for 79 and a unit of 79 it
        // starts 41 - 39 = 2 pixels below the top.
        const int iconY = cell.top() + (cell.height() + 4) / 2 - unit / 2;
        dc.Pixmap(QRect(iconX, iconY, unit, unit), m_imageList[size_t(image)]);
    }
    // The icon's place is kept even if none was drawn, so the labels of a level line up. The limit
    // keeps the label's width from becoming negative.
    return std::min(iconX + unit + unit / 4, sideRight);
}

// Draws one row and returns the y of the next. Without room it returns -1 before anything is
// drawn, so the caller can repeat the same row on another page: y = 6850 with L = 79 needs 6929
// and does not fit a limit of 6926.
int CPrintListCtrl::PrintItemRow(Canvas& dc, int y, int row, int bottom)
{
    const int L = GetFontHeight(m_job.fontList);
    if (bottom < y + L)
        return -1;
    const int W = m_job.W;
    m_job.nIndent = L;
    const struct_TreeItem* item = m_pList->PrintRowItem(row);
    const quint32 rgb = PrintRowColor(item);
    // The colour is packed as red, green, blue from the high byte down: 0x800000 gives 128, 0, 0.
    const QPen textPen = Pen(QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)));
    dc.SetFont(Canvas::FontRole::List);
    int end = 0;
    for (const PrintedColumn& column : PrintedColumns(m_job.widths, W, m_bClip)) {
        const int width = m_job.widths[size_t(column.column)];
        const QRect cell(column.x, y, width, L);
        // From y - 3 to y + L + 1, which is where the next row's piece begins, so the grid has no
        // gaps between rows.
        if (m_bGrid)
            gridLine(dc, column.column == 0 ? column.x : column.x - 2, y - 3, y + L + 1);
        const QString text = m_pList->PrintCellText(row, column.column);
        // The tree stands in the first column of each side: with 8 columns in column 0 and, if
        // both sides are printed, in column 4. The rest get -1 and are drawn as plain text.
        const int side = column.column == 0 ? 0 : (m_bBothSides && column.column == m_job.nSideColumns ? 1 : -1);
        if (side >= 0 && item) {
            const int textLeft = drawTree(dc, cell, item, side, cell.right());
            // The label has only what drawTree left of the cell, so deep levels shorten the name
            // more.
            const QRect label(textLeft, y, cell.right() - textLeft, L);
            dc.Text(textPen, label, Qt::AlignLeft, dc.ShortString(text, label.width(), 2));
        } else {
            dc.Text(textPen, cell, m_job.alignments[size_t(column.column)],
                    dc.ShortString(kFramingBlanks + text + kFramingBlanks, width, 2));
        }
        end = column.x + width;
    }
    if (m_bGrid && end > 0)
        gridLine(dc, std::min(end, W - 1), y - 3, y + L + 1);
    y += L;
    // y is already at the end of the text here, so the rule lies in the 4-pixel gap between rows.
    if (m_bRowRule)
        dc.Line(m_job.penGrid, 0, y + 2, W, y + 2);
    // The pitch is L + 4: a row at 1000 with L = 79 is followed by one at 1083. drawTree and the
    // grid lines count on the same 4 pixels, so they must change together.
    return y + 4;
}
