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
    m_pdf->close();
    delete m_pdf;
}

QString CTolveryDoc::GetTitle() const
{
    return plat::displayPath(m_strPath);
}

bool CTolveryDoc::OnOpenDocument(const QString& path, QString* errorText)
{
    CTolveryApp* app = CTolveryApp::Get();
    m_strPath = path;
    QString pdfPath = path;
    if (DocumentKindOf(path) != DocumentKind::Pdf) {
        if (!m_workPdf.create(QStringLiteral("view_"), QStringLiteral(".pdf"))) {
            *errorText = m_workPdf.errorText();
            return false;
        }
        m_workPdf.close();
        DocumentToPdf converter = app ? app->m_rendition.m_converter : DocumentToPdf();
        CProgressWnd progress(nullptr, QStringLiteral("Tolvery"), true, false);
        progress.Begin(-1, QStringLiteral("Processing the native file..."));
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        converter.pump = [&progress] {
            progress.PumpMessages();
            return true;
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
    }
    m_strPdfPath = pdfPath;
    m_pdfName = std::make_unique<plat::PlainNameLink>(pdfPath);
    if (m_pdf->load(m_pdfName->path()) != QPdfDocument::Error::None) {
        *errorText = FormatString("%s cannot be shown: its PDF does not open.", path);
        LogPrintf("%s", *errorText);
        return false;
    }
    return true;
}
