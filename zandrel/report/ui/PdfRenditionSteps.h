#pragma once
// The steps the PDF rendition dialogs share: the checks of the output PDF path and its folder,
// the run of the binding engine under a progress window with Cancel, and what the user is
// offered afterwards (open the PDF, or the log after a failure).
#include <QtCore/QString>
#include <QtCore/QStringList>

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

/// After a successful run: asks whether to open pdfPath and opens it with the desktop's
/// opener; when that cannot start, says so and opens it with the document viewer. skipped
/// documents are named in the question.
/// viewerTexts: the document viewer's own wording of the question and of the failed open.
void OfferToOpenPdf(const QString& pdfPath, const QStringList& skipped, bool viewerTexts = false);
/// After a failed run: offers the log when there is one, else says logging is off.
void OfferLogAfterFailure(int code);

/// For tests: the program that opens a file for the user (default "xdg-open").
void SetDesktopOpenerForTests(const QString& program);
