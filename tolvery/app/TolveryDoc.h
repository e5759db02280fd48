#pragma once
// CTolveryDoc: one document window's document: the document's full path (its title) and the
// PDF the window shows: the document itself when it is a PDF, else its conversion in a work
// file of the private temporary folder, removed with the document. The title shows the path as
// the suite shows names (a byte that is not UTF-8 as "\xFE").
#include "platform/TempFolder.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <memory>

class QPdfDocument;

class CTolveryDoc {
public:
    CTolveryDoc();
    ~CTolveryDoc();
    CTolveryDoc(const CTolveryDoc&) = delete;
    CTolveryDoc& operator=(const CTolveryDoc&) = delete;

    /// Converts path (with a progress window whose Cancel stops the converter) and loads the PDF.
    /// False with the reason in errorText when the document cannot be shown (anything but a
    /// regular file is refused, never waited on).
    bool OnOpenDocument(const QString& path, QString* errorText);

    const QString& GetPathName() const { return m_strPath; }
    QString GetTitle() const;
    /// The PDF shown (owned by the document).
    QPdfDocument* Pdf() const { return m_pdf; }
    /// The file of the PDF shown.
    const QString& PdfPath() const { return m_strPdfPath; }

private:
    QString m_strPath;
    QString m_strPdfPath;
    plat::TempFile m_workPdf;
    /// The PDF shown, open for as long as it is shown (Qt's PDF reader reads it as it needs).
    QFile m_pdfFile;
    QPdfDocument* m_pdf;
};
