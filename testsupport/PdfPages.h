#pragma once
// What a PDF file holds, seen through the PDF tools of poppler-utils, for tests of the PDF
// files the programs write: the pages rendered as images (pdftoppm), and the text of each page
// (pdftotext, in reading order).
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace testsupport {

/// True when pdftoppm and pdftotext are installed.
bool havePdfTools();
/// The number of pages pdftoppm renders of the file (at a low resolution, into a temporary
/// folder removed after); -1 when it fails.
int renderedPdfPages(const QString& path);
/// The text of each page, in page order; empty when pdftotext fails.
QStringList pdfPageTexts(const QString& path);

} // namespace testsupport
