#pragma once
// Whether the document converter that renders office documents to PDF (for the PDF rendition
// and the viewing of non-text files) is installed: the office suite's program "soffice", run
// without a window, found on the program search path. When it is missing, the PDF dialogs and
// the document viewer show the notice OivtDownload.
#include <QtCore/QString>
#include <QtCore/QStringList>

/// File name of the document converter's program.
inline constexpr char16_t kDocumentConverterProgram[] = u"soffice";

/// The full path of the document converter's program on PATH; empty when it is not installed.
QString FindDocumentConverter();
/// True when FindDocumentConverter finds it.
bool IsDocumentConverterInstalled();
/// The distribution's packages that install the document converter.
QStringList DocumentConverterPackages();
