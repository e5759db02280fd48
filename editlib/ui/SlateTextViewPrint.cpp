// CSlateTextView: printing the text page by page (fixed 11-point font, line colour marks, page
// margins from the registry, optional header and a "Page %d/%d" footer) and the page setup
// dialog that stores those margins.
#include "editlib/ui/SlateTextView.h"

#include "Common/registry/RegKeyClasses.h"
#include "Common/ui/PrintPageRange.h"
#include "platform/ui/ModalDialog.h"

#include <QtGui/QPainter>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include <algorithm>

namespace {

// Both ReadPageValues and OnFilePageSetup use this key, so the margins the setup dialog stores are
// the ones the next layout reads.
const QString kPrintEditorKey = QStringLiteral("Software\\Varrick\\Tabrith\\Editor");
constexpr std::uint32_t kDefaultMargin = 1000; // hundredths of a millimetre
// A minimum, not a limit: OnPrint pads shorter lines to this many characters and leaves longer
// ones as they are.
constexpr int kPadColumns = 100;

struct PageValues {
    std::uint32_t left = kDefaultMargin;
    std::uint32_t right = kDefaultMargin;
    std::uint32_t top = kDefaultMargin;
    std::uint32_t bottom = kDefaultMargin;
    std::uint32_t width = 0;  ///< 0: not stored
    std::uint32_t height = 0;
};

// When the key does not open, the defaults of the struct come back: margins of 10 mm and no paper
// size. LayoutPages calls this for each layout, so changed margins take effect without restarting
// the editor.
PageValues ReadPageValues()
{
    PageValues values;
    CEditorRegKey key;
    if (key.Open(HKEY_CURRENT_USER, kPrintEditorKey)) {
        key.LoadDword(QStringLiteral("PageLeft"), values.left);
        key.LoadDword(QStringLiteral("PageRight"), values.right);
        key.LoadDword(QStringLiteral("PageTop"), values.top);
        key.LoadDword(QStringLiteral("PageBottom"), values.bottom);
        key.LoadDword(QStringLiteral("PageWidth"), values.width);
        key.LoadDword(QStringLiteral("PageHeight"), values.height);
    }
    return values;
}

// An inch is 2540 hundredths of a millimetre. The default margin of 1000 at 600 dpi gives 600000 /
// 2540 = 236 dots, the fraction being cut off. The product is taken in 64 bits because a large
// stored value times the resolution can pass 32 bits.
int HundredthsOfMmToDots(std::uint32_t value, int dpi)
{
    return int(qint64(value) * dpi / 2540);
}

/// The page font: 11 points at the printer's resolution, in a fixed-pitch face.
QFont PageFont(int dpiY)
{
    QFont font(QStringLiteral("FixedSys"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    // A point is 1/72 inch, so 600 dpi gives 11 * 600 / 72 = 91 pixels. The lower bound of 1
    // matters because Qt does not accept a pixel size of zero.
    font.setPixelSize(std::max(1, 11 * dpiY / 72));
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

// A COLORREF keeps red in its lowest byte and blue in the third, the reverse of the usual RRGGBB
// notation: 0x0000FF is pure red here.
QColor ToColor(COLORREF color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

} // namespace

// With an empty text DrawPageHeader draws nothing, yet LayoutPages still reserves the header band
// whenever m_printHeader is set. An override returns the text for the given page, counted from 1.
QString CSlateTextView::GetPageHeaderText(int page) const
{
    Q_UNUSED(page);
    return {};
}

// The total comes from LayoutPages, which must have run before any footer is drawn; OnPrint sees
// to that.
QString CSlateTextView::GetPageFooterText(int page) const
{
    return QString::asprintf("Page %d/%d", page, m_pageCount);
}

// Returns the height of one line in the painter's current font, so the page font has to be set
// first. An empty line is measured as if it held an "X" and so takes up a normal row.
int CSlateTextView::MeasurePrintLine(QPainter& dc, int line)
{
    QString text;
    const int length = GetLineLength(line);
    if (length > 0)
        ExpandForDisplay(GetLineChars(line), 0, length, text, 0);
    else
        text = QStringLiteral("X");
    // Large margins can leave the text area without any height; the bound of 1 keeps the measuring
    // rectangle valid.
    const QRect area(m_pageTextRect.left(), 0, m_pageTextRect.width(), std::max(1, m_pageTextRect.height()));
    return dc.boundingRect(area, Qt::AlignLeft | Qt::TextSingleLine, text).height();
}

// Works out the text area and the page breaks. The painter must already carry the page font, since
// every height is measured with it. Afterwards m_pageStarts[p - 1] is the first line of page p,
// and m_pageCount equals the size of that list. The result stays in force until EndPrinting.
void CSlateTextView::LayoutPages(QPainter& dc, const QRect& pageRect)
{
    m_printDrawRect = pageRect.normalized();
    // The metrics are taken for the printer device, because the same font measured for the screen
    // would give a height in screen pixels.
    m_printLineHeight = QFontMetrics(dc.font(), dc.device()).height();
    const PageValues values = ReadPageValues();
    const int dpiX = dc.device()->logicalDpiX();
    const int dpiY = dc.device()->logicalDpiY();
    m_pageTextRect = m_printDrawRect;
    m_pageTextRect.setLeft(m_pageTextRect.left() + HundredthsOfMmToDots(values.left, dpiX));
    m_pageTextRect.setRight(m_pageTextRect.right() - HundredthsOfMmToDots(values.right, dpiX));
    m_pageTextRect.setTop(m_pageTextRect.top() + HundredthsOfMmToDots(values.top, dpiY));
    m_pageTextRect.setBottom(m_pageTextRect.bottom() - HundredthsOfMmToDots(values.bottom, dpiY));
    // A header or footer takes one and a half lines: 60 dots for a line height of 40.
    // DrawPageHeader and DrawPageFooter compute the same band, and the three must agree or the
    // text would overlap them.
    const int band = m_printLineHeight + m_printLineHeight / 2;
    if (m_printHeader)
        m_pageTextRect.setTop(m_pageTextRect.top() + band);
    if (m_printFooter)
        m_pageTextRect.setBottom(m_pageTextRect.bottom() - band);

    // Page 1 exists even for a text without content. The list is therefore never empty after a
    // layout, which is how OnPrint recognises that one has been made.
    m_pageStarts.assign(1, 0);
    m_pageCount = 1;
    // QRect::bottom() is the last row inside the rectangle, so one more gives the first row below
    // the text area.
    const int textBottom = m_pageTextRect.bottom() + 1;
    int y = m_pageTextRect.top() + MeasurePrintLine(dc, 0);
    const int lineCount = GetLineCount();
    for (int line = 1; line < lineCount; ++line) {
        const int height = MeasurePrintLine(dc, line);
        y += height;
        if (y > textBottom) {
            m_pageStarts.push_back(line);
            ++m_pageCount;
            y = m_pageTextRect.top() + height;
        }
    }
}

void CSlateTextView::DrawPageHeader(QPainter& dc, int page)
{
    const QString text = GetPageHeaderText(page);
    if (text.isEmpty())
        return;
    const int band = m_printLineHeight + m_printLineHeight / 2;
    const QRect rect(m_pageTextRect.left(), m_pageTextRect.top() - band, m_pageTextRect.width(), band);
    dc.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
}

void CSlateTextView::DrawPageFooter(QPainter& dc, int page)
{
    const QString text = GetPageFooterText(page);
    if (text.isEmpty())
        return;
    const int band = m_printLineHeight + m_printLineHeight / 2;
    const QRect rect(m_pageTextRect.left(), m_pageTextRect.bottom() + 1, m_pageTextRect.width(), band);
    dc.drawText(rect, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, text);
}

// Draws one page, counted from 1, and returns false for a page outside the layout. The painter's
// state is restored on both ways out, so line colours and font do not leak to the caller.
bool CSlateTextView::OnPrint(QPainter& dc, const QRect& pageRect, int page)
{
    dc.save();
    dc.setFont(PageFont(dc.device()->logicalDpiY()));
    // Only the first page without a layout pays for one; PrintTo has made it beforehand. It has to
    // follow setFont, as the measuring uses the painter's font.
    if (m_pageStarts.empty())
        LayoutPages(dc, pageRect);
    if (page < 1 || page > m_pageCount) {
        dc.restore();
        return false;
    }
    const int firstLine = m_pageStarts[page - 1];
    const int endLine = page < m_pageCount ? m_pageStarts[page] : GetLineCount();
    dc.setPen(Qt::black);
    dc.setBackground(Qt::white);
    if (m_printHeader)
        DrawPageHeader(dc, page);
    if (m_printFooter)
        DrawPageFooter(dc, page);

    const int textBottom = m_pageTextRect.bottom() + 1;
    int y = m_pageTextRect.top();
    // A painter is transparent by default and would ignore the background brush behind text;
    // opaque mode makes the line colours appear on paper.
    dc.setBackgroundMode(Qt::OpaqueMode);
    for (int line = firstLine; line < endLine; ++line) {
        QString text;
        const int length = GetLineLength(line);
        if (length > 0)
            ExpandForDisplay(GetLineChars(line), 0, length, text, 0);
        // The background is painted only behind characters, so the added spaces extend a colour
        // mark beyond a short line and make it visible on an empty one.
        if (text.size() < kPadColumns)
            text = text.leftJustified(kPadColumns, QLatin1Char(' '));
        COLORREF background, foreground;
        bool drawWhitespace;
        GetLineColors(line, background, foreground, drawWhitespace);
        // A line without colours of its own prints black on white.
        dc.setPen(ToColor(foreground == kNoColor ? 0 : foreground));
        dc.setBackground(ToColor(background == kNoColor ? 0xFFFFFF : background));
        const QRect rect(m_pageTextRect.left(), y, m_pageTextRect.width(), std::max(0, textBottom - y));
        QRect used;
        // Without TextDontClip a line wider than the text area is cut at its right edge.
        dc.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text, &used);
        y += used.height();
    }
    dc.restore();
    return true;
}

// Drops the layout, so that the next OnPrint measures again with the margins, font and text of
// that moment.
void CSlateTextView::EndPrinting()
{
    m_pageStarts.clear();
    m_pageCount = 0;
    m_printLineHeight = 0;
}

// Returns what PrintPageRange reports as printed, or 0 when the painter cannot start on the
// printer; OnFilePrint treats 0 as failure.
int CSlateTextView::PrintTo(QPrinter& printer)
{
    // The registry margins are the page's margins: the drawing area is all the device can print.
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    QPainter dc;
    if (!dc.begin(&printer))
        return 0;
    EndPrinting();
    const QRect pageRect(0, 0, printer.width(), printer.height());
    // The layout is made with the page font, before the first page, so that the page range
    // of the dialog can be clipped to it.
    dc.save();
    dc.setFont(PageFont(printer.logicalDpiY()));
    LayoutPages(dc, pageRect);
    dc.restore();
    const int printed = PrintPageRange(printer, m_pageCount, [&](int page) { return OnPrint(dc, pageRect, page); });
    dc.end();
    EndPrinting();
    return printed;
}

bool CSlateTextView::OnFilePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (plat::execModal(dialog, {.kind = QStringLiteral("QPrintDialog"), .title = dialog.windowTitle()})
        != QDialog::Accepted)
        return false;
    return PrintTo(printer) > 0;
}

bool CSlateTextView::OnFilePageSetup()
{
    QPrinter printer(QPrinter::HighResolution);
    const PageValues values = ReadPageValues();
    // The paper size is applied only when both sides are stored; otherwise the printer's own
    // default remains.
    if (values.width > 0 && values.height > 0)
        printer.setPageSize(QPageSize(QSizeF(values.width / 100.0, values.height / 100.0), QPageSize::Millimeter));
    printer.setPageMargins(QMarginsF(values.left / 100.0, values.top / 100.0, values.right / 100.0,
                                     values.bottom / 100.0),
                           QPageLayout::Millimeter);
    QPageSetupDialog dialog(&printer, this);
    if (plat::execModal(dialog, {.kind = QStringLiteral("QPageSetupDialog"), .title = dialog.windowTitle()})
        != QDialog::Accepted)
        return false;
    const QPageLayout layout = printer.pageLayout();
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    const QSizeF paper = layout.fullRect(QPageLayout::Millimeter).size();
    // Converts back to the stored unit, rounding to the nearest: 12.7 mm becomes 1270. Negative
    // lengths become 0, since the stored values are unsigned.
    const auto hundredths = [](qreal mm) { return std::uint32_t(std::max<qreal>(0, mm) * 100 + 0.5); };
    CEditorRegKey key;
    if (!key.Create(HKEY_CURRENT_USER, kPrintEditorKey))
        return false;
    // The chain stops at the first value that cannot be written; the ones before it stay stored.
    return key.SaveDword(QStringLiteral("PageLeft"), hundredths(margins.left()))
           && key.SaveDword(QStringLiteral("PageRight"), hundredths(margins.right()))
           && key.SaveDword(QStringLiteral("PageTop"), hundredths(margins.top()))
           && key.SaveDword(QStringLiteral("PageBottom"), hundredths(margins.bottom()))
           && key.SaveDword(QStringLiteral("PageWidth"), hundredths(paper.width()))
           && key.SaveDword(QStringLiteral("PageHeight"), hundredths(paper.height()));
}
