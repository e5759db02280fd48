#pragma once
// CTolveryRendition: the document viewer's conversions without widgets: a document printed to
// a PostScript file, PostScript converted to PDF, a document rendered to PDF, and the batch run
// of the command line that does one of them and ends.
//
// The suite's PostScript printer is the PDF writer: a document "printed to PostScript" is its
// PDF (DocumentToPdf) turned into PostScript by Ghostscript. A PDF is rendered straight from
// the document, not through PostScript; a PDF run with "-KEEPPS" writes the PostScript too.
//
// No output is ever written over the document itself, and an existing output file is removed
// before a run, so a failed run never leaves an old file that a caller could take for its
// result.
#include "rendition/DocumentToPdf.h"

#include <QtCore/QString>

struct TolveryCommandLine;

class CTolveryRendition {
public:
    CTolveryRendition();
    explicit CTolveryRendition(DocumentToPdf converter);

    /// The document as PostScript in psPath. Messages 143 (no document), 144 (missing) and 145
    /// (no PostScript path) are shown and give false; a failed conversion gives false with
    /// m_strLastError (logged, not shown: the caller reports it).
    bool PrintToPostScript(const QString& document, const QString& psPath);
    /// -51 psPath empty, missing or empty file; -57 pdfPath empty; else xup_PS2PDF's code. The
    /// PostScript is deleted afterwards unless m_bKeepPS.
    int ConvertPsToPdf(const QString& psPath, const QString& pdfPath);
    /// The PDF path (psPath up to its last "." of the file name, then ".pdf") after
    /// ConvertPsToPdf; "" for an empty psPath.
    QString MakePdfFromPs(const QString& psPath);
    /// The document as PDF in pdfPath: 1 written; -51 the conversion failed (m_strLastError).
    int RenderToPdf(const QString& document, const QString& pdfPath);

    /// The batch run of the command line (batch flag set, document 1 given): writes the output
    /// file and says where in outputPath. False with m_strLastError logged and written to
    /// standard error when no output was written.
    bool RunBatch(const TolveryCommandLine& line, QString* outputPath = nullptr);

    DocumentToPdf m_converter;
    bool m_bKeepPS = false;
    QString m_strLastError;

private:
    bool Fail(const QString& text);
};

/// psPath with the extension of its file name replaced by ".pdf" (added when it has none).
QString PdfPathForPs(const QString& psPath);
