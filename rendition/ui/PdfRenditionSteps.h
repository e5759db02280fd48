#pragma once
// The steps the PDF rendition dialogs share: the checks of the output PDF path and its folder,
// the run of the binding engine under a progress window with Cancel, and what the user is
// offered afterwards (open the PDF, or the log after a failure).
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

#include <optional>

class QWidget;

/// The result codes of the dialogs' checks (beyond those of ps_RenderPDF).
enum PdfDialogCode : int {
    PDF_BAD_OUTPUT = 101,      ///< output path empty or an existing folder
    PDF_BAD_INPUT = 102,       ///< input text file or list unusable
    PDF_NO_OUTPUT_FOLDER = 103,
    PDF_SYNTAX_ERROR = 104,
    PDF_NO_SPACE = 105,
};

/// "" when pdfPath can be written to (its folder made when missing); else the message shown
/// (error icon) and code receives 101 or 103.
bool CheckPdfOutputPath(const QString& pdfPath, int* code);

/// The free space check before a list run: true to go on (enough space, or Retry); false when
/// the user chose Cancel.
bool EnoughSpaceForBinding(const QStringList& inputs);

/// Runs the engine under a progress window (parent owner, title caption) with Cancel.
int RunBindingWithProgress(QWidget* owner, const QString& title, const QString& inputs, const QString& pdfPath,
                           bool listMode, bool includeExtension, const QString& prefix, const QString& suffix,
                           bool keep, QStringList* skipped);

/// After a successful run: asks whether to open pdfPath and shows it (ViewPdf). skipped
/// documents are named in the question. viewerTexts: the document viewer's own wording of the
/// question and of the failed open.
void OfferToOpenPdf(const QString& pdfPath, const QStringList& skipped, bool viewerTexts = false);
/// After a failed run: offers the log when there is one, else says logging is off.
void OfferLogAfterFailure(int code);

/// Shows pdfPath for the user. The desktop is asked first which program opens PDF files
/// ("xdg-mime query default application/pdf"); when it names one, the desktop's opener is
/// started, and should it end with a failure, however late, the suite's viewer shows the file
/// then. When the desktop names none, or its opener cannot be started, or once it failed in this
/// run, the suite's viewer shows the file at once: viewer when given (the viewer's own window,
/// in Tolvery itself), else the registered Tolvery; the first time the user is told why
/// ("Therefore, it will be opened with Tolvery."). When that fails too the user is told that
/// nothing could show the file. No verdict waits on a timer. viewerTexts: the document viewer's
/// own wording of the failed open. False when nothing shows the file (as far as known when it
/// returns).
bool ViewPdf(const QString& pdfPath, const std::function<bool(const QString&)>& viewer = {}, bool viewerTexts = false);
/// ViewPdf with the registered viewer.
bool ViewRenderedPdf(const QString& pdfPath);
/// Runs the event loop until every desktop opener that ViewPdf started has ended and what its
/// failure calls for is done: for a run that ends once its dialog closes.
void FinishPendingPdfViews();

/// One run of a binding dialog's "Generate PDF", as the user chose it.
struct PdfRenditionRequest {
    QString program;            ///< the program's name: the progress window's caption
    bool listMode = true;       ///< inputs (files and folders); otherwise inputFile
    QStringList inputs;
    bool foldersOnly = false;   ///< list mode takes folders only (a file is refused)
    QString inputFile;          ///< the binding input text file
    QString pdfPath;
    bool includeExtension = true;
    QString prefix = QStringLiteral("[");
    QString suffix = QStringLiteral("]");
    bool keep = false;          ///< keep the work files
    bool viewerTexts = false;   ///< the document viewer's wording of the open question
    /// Settings only some dialogs keep, each written in its place among the others when set:
    /// "Binder Processed Path" and "Include Parent as TopLevel".
    std::optional<QString> processedPath;
    std::optional<bool> includeParent;
};

/// The steps of a run: the checks of the output path and the inputs (each failure shown),
/// the choices stored in section "PDFRendition", the syntax check of an input text file, the
/// space check of a list, the engine under a progress window, then the offer to open the PDF
/// (or the log after a failure). Returns the engine's code, or a PdfDialogCode when a check
/// failed (nothing rendered: the dialog stays for the user to mend the choices). outputFolder
/// receives the output's folder once the output path passed its checks.
int RunPdfRendition(QWidget* owner, const PdfRenditionRequest& request, QString* outputFolder);

/// The file dialog of a binding dialog's Browse buttons (save: a new or existing file to write;
/// else an existing file to read), answered through the dialog answer hook with its id. "" when
/// cancelled.
QString ChooseRenditionFile(QWidget* owner, const QString& title, const QString& filter, const QString& folder,
                            bool save, int id);
/// "Edit Input file": opens the binding input text file with the desktop's editor, or says that
/// none is chosen.
void EditBindingInputFile(const QString& inputFile);
/// "Check Syntax Error in Input Text file": the check's outcome in a message box.
void ShowBindingInputSyntax(const QString& inputFile);

/// For tests: the program that opens a file for the user (default "xdg-open") and the one that
/// tells the desktop's program of a file type (default "xdg-mime"); forgets a failed opener.
void SetDesktopOpenerForTests(const QString& program, const QString& mimeQuery = {});
