/*
 * Turns a path into a loaded PDF. A PDF is read straight from the descriptor that was opened;
 * another kind is first converted into a work file, which is then opened in its place. Either way
 * the descriptor passes to m_pdfFile, and m_pdf loads from that file. The file must therefore stay
 * open as long as the PDF is in use.
 */
#include "tolvery/app/TolveryDoc.h"

#include "tolvery/app/TolveryApp.h"
#include "rendition/DocumentToPdf.h"

#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/ui/ProgressWnd.h"
#include "platform/PathEncoding.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtPdf/QPdfDocument>

CTolveryDoc::CTolveryDoc() : m_pdf(new QPdfDocument()) {}

CTolveryDoc::~CTolveryDoc()
{
    // The reader goes first: it still reads from m_pdfFile, so closing the file earlier would pull
    // the data from under it.
    m_pdf->close();
    delete m_pdf;
    m_pdfFile.close();
}

QString CTolveryDoc::GetTitle() const
{
    return plat::displayPath(m_strPath);
}

bool CTolveryDoc::OnOpenDocument(const QString& path, QString* errorText)
{
    CTolveryApp* app = CTolveryApp::Get();
    // Set before any check, so a refused document still has its path and title.
    m_strPath = path;
    // Only a regular file is a document: the open does not wait on a FIFO, and what is read is
    // what was opened.
    plat::UniqueFd document = OpenDocumentFile(path, errorText);
    if (document.get() < 0) {
        LogPrintf("%s", *errorText);
        return false;
    }
    QString pdfPath = path;
    if (DocumentKindOf(path) != DocumentKind::Pdf) {
        document.reset();
        if (!m_workPdf.create(QStringLiteral("view_"), QStringLiteral(".pdf"))) {
            *errorText = m_workPdf.errorText();
            return false;
        }
        m_workPdf.close();
        // A copy: the pump set below refers to the local progress window and must not stay behind
        // in the app's own converter.
        DocumentToPdf converter = app ? app->m_rendition.m_converter : DocumentToPdf();
        CProgressWnd progress(nullptr, QStringLiteral("Tolvery"), true, true);
        progress.Begin(-1, QStringLiteral("Processing the native file..."));
        // Shown for the whole conversion, so that its Cancel can be pressed.
        progress.Show();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        converter.pump = [&progress] {
            progress.PumpMessages();
            return !progress.IsCancelled();
        };
        const ConversionResult result = converter.Convert(path, m_workPdf.path());
        QGuiApplication::restoreOverrideCursor();
        progress.Hide();
        if (!result.ok) {
            *errorText = result.error;
            LogPrintf("%s", result.error);
            return false;
        }
        pdfPath = m_workPdf.path();
        document = OpenDocumentFile(pdfPath, errorText);
        if (document.get() < 0)
            return false;
    }
    m_strPdfPath = pdfPath;
    // The PDF is read from the file opened: its name is never resolved again.
    if (!m_pdfFile.open(document.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *errorText = FormatString("%s cannot be shown: %s", path, m_pdfFile.errorString());
        return false;
    }
    // Loading from a device returns nothing, so the outcome is read from error().
    m_pdf->load(&m_pdfFile);
    if (m_pdf->error() != QPdfDocument::Error::None) {
        *errorText = FormatString("%s cannot be shown: its PDF does not open.", path);
        LogPrintf("%s", *errorText);
        return false;
    }
    return true;
}
