#pragma once
// Documents of the office formats made by the tests themselves, each with known words and a
// known number of pages: word processor documents (.odt, .docx) with a heading, a paragraph, a
// table and a page break; a spreadsheet (.xlsx); a presentation of two slides (.pptx); plain
// text; a PDF of three pages (made from PostScript by Ghostscript); and a broken document.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

namespace tolverytest {

struct TestDocument {
    QString name;       ///< file name in the folder
    QStringList words;  ///< phrases the PDF's text must hold
    int pages = 0;      ///< pages of its PDF
};

/// The documents above (not the broken one), written into folder; empty on failure.
std::vector<TestDocument> WriteTestDocuments(const QString& folder);
/// A .docx whose archive breaks off after its first header: no converter can read it.
QString WriteBrokenDocument(const QString& folder);
/// A .docx of the given number of pages (one heading and a paragraph per page).
QString WriteLongDocument(const QString& folder, int pages);

/// A ZIP archive of the entries (name, content), stored without compression.
QByteArray StoredZip(const std::vector<std::pair<QString, QByteArray>>& entries);

} // namespace tolverytest
