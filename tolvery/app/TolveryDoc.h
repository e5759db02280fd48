#pragma once
// CTolveryDoc: one document window's document: the document's full path (its title) and the
// PDF the window shows: the document itself when it is a PDF, else its conversion in a work
// file of the private temporary folder, removed with the document.
#include "platform/TempFolder.h"

#include <QtCore/QString>

class QPdfDocument;

class CTolveryDoc {
public:
    CTolveryDoc();
    ~CTolveryDoc();
    CTolveryDoc(const CTolveryDoc&) = delete;
    CTolveryDoc& operator=(const CTolveryDoc&) = delete;

    /// Converts path (with a progress window) and loads the PDF. False with the reason in
    /// errorText when the document cannot be shown.
    bool OnOpenDocument(const QString& path, QString* errorText);

    const QString& GetPathName() const { return m_strPath; }
    QString GetTitle() const { return m_strPath; }
    /// The PDF shown (owned by the document).
    QPdfDocument* Pdf() const { return m_pdf; }
    /// The file of the PDF shown.
    const QString& PdfPath() const { return m_strPdfPath; }

private:
    QString m_strPath;
    QString m_strPdfPath;
    plat::TempFile m_workPdf;
    QPdfDocument* m_pdf;
};
