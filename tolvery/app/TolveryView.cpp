/*
 * Shows a document's PDF as scrolling pages and carries out the commands on it. Print and Copy
 * work on the PDF the document has already loaded, while Render to PDF goes back to the document's
 * path and converts it afresh. OnRenderToPdf settles the output name and the overwrite question,
 * then RenderToPdfFile does the work and reports the result. The print set-up and the converter
 * belong to the app, so what is changed on them here outlives the command unless it is put back.
 */
#include "tolvery/app/TolveryView.h"

#include "tolvery/app/MainFrame.h"
#include "tolvery/app/TolveryApp.h"
#include "tolvery/app/TolveryDoc.h"

#include "rendition/Ghostscript.h"
#include "rendition/ui/PdfRenditionSteps.h"

#include "Common/ui/FilePicker.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/ui/ProgressWnd.h"
#include "platform/Process.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QFileInfo>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfPageNavigator>
#include <QtPdf/QPdfSelection>
#include <QtPrintSupport/QPageSetupDialog>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QFileDialog>

namespace {

const QString kBinding = QStringLiteral("BindingPDF");
const QString kOutputPath = QStringLiteral("PDFOutputPath");

} // namespace

CTolveryView::CTolveryView(CTolveryDoc& document, QWidget* parent) : QPdfView(parent), m_doc(document)
{
    setDocument(document.Pdf());
    setPageMode(QPdfView::PageMode::MultiPage);
    setZoomMode(QPdfView::ZoomMode::FitToWidth);
    connect(pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, &CTolveryView::PageChanged);
}

int CTolveryView::CurrentPage() const
{
    return pageNavigator()->currentPage();
}

void CTolveryView::ZoomBy(qreal factor)
{
    // The result is held between 0.1 and 8.0: a factor of 1.25 at zoom 7.0 would give 8.75 and
    // ends at 8.0. The step starts from the stored zoom factor, which fit-to-width does not
    // update.
    const qreal zoom = qBound(0.1, zoomFactor() * factor, 8.0);
    setZoomMode(QPdfView::ZoomMode::Custom);
    setZoomFactor(zoom);
}

bool CTolveryView::PrintTo(QPrinter& printer)
{
    QPdfDocument* pdf = m_doc.Pdf();
    if (pdf->pageCount() <= 0)
        return false;
    QPainter painter;
    printer.setDocName(QStringLiteral("ZANDREL_PRINT"));
    if (!painter.begin(&printer)) {
        LogPrintf("Failed to print %s.", m_doc.GetPathName());
        return false;
    }
    for (int page = 0; page < pdf->pageCount(); ++page) {
        // Beginning the painter has already opened the first sheet; a new page here as well would
        // put a blank one in front.
        if (page > 0)
            printer.newPage();
        const QRect area = painter.viewport();
        const QSizeF points = pdf->pagePointSize(page);
        QSizeF target = points;
        // The page is fitted into the printable area in device dots without distortion, so one
        // side may stay shorter than the paper.
        target.scale(area.size(), Qt::KeepAspectRatio);
        // 300 dots per inch are enough on paper; a printer's own resolution can make one page
        // an image of hundreds of megabytes.
        const QSizeF enough = points * (300.0 / 72.0);
        // The smaller of the two sizes is rendered, and the drawing below stretches it to the
        // target. A page of 612 x 792 points on an area of 5100 x 6600 dots is rendered at 2550 x
        // 3300 and drawn at twice that size. On an area of 850 x 1100 dots the target is the
        // smaller one and is rendered as it is.
        const QSize pixels = (enough.width() < target.width() ? enough : target).toSize();
        const QImage image = pdf->render(page, pixels);
        // Centred across the paper but kept at its top edge.
        painter.drawImage(QRectF(area.x() + (area.width() - target.width()) / 2, area.y(), target.width(), target.height()),
                          image);
    }
    painter.end();
    return true;
}

void CTolveryView::OnFilePrint()
{
    if (m_doc.GetPathName().isEmpty())
        return;
    // A reference to the app's printer, so what the dialog changes is also there for the next
    // print and for Print Setup.
    QPrinter& printer = CTolveryApp::Get()->PrintSetup();
    QPrintDialog dialog(&printer, this);
    plat::DialogRequest request;
    request.kind = QStringLiteral("CPrintDialog");
    request.title = dialog.windowTitle();
    if (plat::execModal(dialog, request) != QDialog::Accepted)
        return;
    PrintTo(printer);
}

void CTolveryView::OnFilePrintSetup()
{
    QPageSetupDialog dialog(&CTolveryApp::Get()->PrintSetup(), this);
    plat::DialogRequest request;
    request.kind = QStringLiteral("CPrintDialog");
    request.title = dialog.windowTitle();
    plat::execModal(dialog, request);
}

bool CTolveryView::CanCopy() const
{
    // The same two conditions as in OnEditCopy. A page that is just a scanned image has no text
    // and cannot be copied.
    return m_doc.Pdf()->pageCount() > 0 && !m_doc.Pdf()->getAllText(CurrentPage()).text().isEmpty();
}

bool CTolveryView::OnEditCopy()
{
    if (m_doc.Pdf()->pageCount() <= 0)
        return false;
    const QString text = m_doc.Pdf()->getAllText(CurrentPage()).text();
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

QString CTolveryView::WithPdfExtension(const QString& name)
{
    // "report.PDF" stays as it is; "report.v2" becomes "report.v2.pdf".
    return name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".pdf");
}

void CTolveryView::OnRenderToPdf()
{
    CTolveryApp* app = CTolveryApp::Get();
    if (m_doc.GetPathName().isEmpty() || !app->CanRenderPdf())
        return;
    QString folder = GetProfileString(kBinding, kOutputPath);
    if (folder.isEmpty())
        folder = QFileInfo(m_doc.GetPathName()).path();
    // Only a No to the overwrite question comes round again; an empty pick, a Cancel and a
    // finished rendering all leave.
    for (;;) {
        const QString picked = PickFile(this, {.title = QStringLiteral("Type the Output PDF file name"),
                                               .folder = folder,
                                               .filter = QStringLiteral("PDF Files (*.pdf)"),
                                               .acceptMode = QFileDialog::AcceptSave,
                                               .fileMode = QFileDialog::AnyFile,
                                               .options = QFileDialog::DontConfirmOverwrite,
                                               .id = 132});
        if (picked.isEmpty())
            return;
        const QString chosen = WithPdfExtension(picked);
        // Remembered before the overwrite question, so the folder is kept even after a Cancel. A
        // No shows the picker again with the folder read before the loop.
        WriteProfileString(kBinding, kOutputPath, QFileInfo(chosen).path());
        // Asked here and not by the picker, because the name may just have gained its extension:
        // for "report" typed, it is "report.pdf" that would be replaced.
        if (PathExists(chosen)) {
            const int answer = AppMessageBox(
                FormatString("The output file, %s,\nalready exist. Overwrite it?", chosen), MB_YESNOCANCEL | MB_ICONQUESTION, 133);
            if (answer == IDCANCEL)
                return;
            if (answer == IDNO)
                continue;
        }
        RenderToPdfFile(chosen);
        return;
    }
}

int CTolveryView::RenderToPdfFile(const QString& pdfPath)
{
    CTolveryApp* app = CTolveryApp::Get();
    CProgressWnd progress(this, QStringLiteral("Tolvery"), true, true);
    progress.Begin(-1, QStringLiteral("Processing the native file..."));
    // Shown for the whole conversion, so that its Cancel can be pressed.
    progress.Show();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The app's own converter, not a copy as in CTolveryDoc::OnOpenDocument, so the pump has to be
    // taken off again below.
    CTolveryRendition& rendition = app->m_rendition;
    // Cancel stops the converter; the time limits stop one that never ends.
    rendition.m_converter.pump = [&progress] {
        progress.PumpMessages();
        return !progress.IsCancelled();
    };
    progress.SetText(QStringLiteral("Rendering the native file to PDF..."));
    int result = rendition.RenderToPdf(m_doc.GetPathName(), pdfPath);
    // The PostScript is made from the finished PDF. If that fails, the partial file is deleted and
    // the result of the PDF stands.
    if (result == 1 && rendition.m_bKeepPS) {
        QString error;
        const QString psPath = MakeTempPSFileName(m_doc.GetPathName());
        if (xup_PDF2PS(rendition.m_converter.gsProgram(), pdfPath, psPath, &error) != 1)
            DeleteFileForce(psPath);
    }
    // The pump refers to the local progress window; left in place, a later conversion would call
    // into a destroyed object.
    rendition.m_converter.pump = nullptr;
    QGuiApplication::restoreOverrideCursor();
    progress.Hide();
    // Looked at before the result, so a cancelled run ends with a log line and neither the success
    // question nor the failure message.
    if (progress.IsCancelled()) {
        LogPrintf("Rendering %s to PDF was cancelled.", m_doc.GetPathName());
        return result;
    }

    // Code 1 is not enough: an empty or absent output file goes on to the failure message.
    if (result == 1 && GetFileSize64(pdfPath) > 0) {
        const QString question =
            QStringLiteral("Rendering to PDF was successful.\nWould you like to open \"%1\"?").arg(pdfPath);
        if (AppMessageBox(question, MB_YESNO | MB_ICONQUESTION, 138) != IDYES)
            return result;
        // The desktop's viewer, else a window of this program.
        ViewPdf(pdfPath, [app](const QString& path) { return app->GetMainFrame()->OpenDocument(path); }, true);
        return result;
    }
    const QString reason = rendition.m_strLastError.isEmpty() ? QString() : QStringLiteral("\n\n") + rendition.m_strLastError;
    if (!g_bLogEnabled) {
        AppMessageBox(FormatString("Rendering to PDF failed with the error code[%d].\nSince Logging is disabled, the "
                                   "logfile doesn't exist.", result) + reason,
                      MB_ICONERROR, 142);
    } else if (AppMessageBox(FormatString("Rendering PDF failed with the error code[%d].\nThe detail log is stored in "
                                          "%s. Would you like to open the logfile?", result, GetLogFileName()) + reason,
                             MB_YESNO | MB_ICONERROR, 141) == IDYES) {
        plat::startDetached(QStringLiteral("xdg-open"), {GetLogFileName()});
    }
    return result;
}
