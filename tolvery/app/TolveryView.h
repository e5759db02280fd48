#pragma once
// CTolveryView: the view of one document: its PDF shown page under page with zoom, and the
// commands Print, Print Setup, Copy (the text of the page shown) and Render to PDF (Ctrl+D).
#include <QtPdfWidgets/QPdfView>

class CTolveryDoc;

class CTolveryView : public QPdfView {
    Q_OBJECT
public:
    CTolveryView(CTolveryDoc& document, QWidget* parent = nullptr);

    CTolveryDoc& GetDocument() const { return m_doc; }

    /// Prints every page on printer (already set up). False when nothing could be printed.
    bool PrintTo(class QPrinter& printer);
    /// Print: the print dialog with the run's print set-up, then PrintTo.
    void OnFilePrint();
    /// Print Setup: the page set-up dialog of the run's print set-up.
    void OnFilePrintSetup();
    /// Copy: the text of the page shown onto the clipboard. False when the page has none.
    bool OnEditCopy();
    bool CanCopy() const;
    /// Render to PDF: asks for the output file, then RenderToPdfFile.
    void OnRenderToPdf();
    /// Renders the document to pdfPath with progress, then the question to open it or the
    /// failure message. The result code (1 success).
    int RenderToPdfFile(const QString& pdfPath);
    /// The output name as chosen: ".pdf" appended unless it ends so (any case).
    static QString WithPdfExtension(const QString& name);

    void ZoomBy(qreal factor);
    int CurrentPage() const;

signals:
    void PageChanged();

private:
    CTolveryDoc& m_doc;
};
