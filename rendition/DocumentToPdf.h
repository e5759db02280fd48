#pragma once
// DocumentToPdf: turns a document into a PDF without any window, for viewing and for the batch
// runs. A PDF is taken as it is; PostScript goes through Ghostscript; every other document
// (word processor, spreadsheet, presentation, plain text, ...) through the office suite's
// converter run without a GUI ("soffice --headless --convert-to pdf").
//
// Each converter run gets a profile folder of its own in the private temporary folder: a
// folder is locked (flock) for the length of a run, so runs at once never share one, and it is
// kept for the next run of this user, which then starts warm. The user's own settings of the
// office suite are never touched. A run has a time limit; when it is over, the converter and
// the processes it started are stopped.
#include "platform/UniqueFd.h"

#include <QtCore/QString>

#include <functional>

enum class DocumentKind {
    Pdf,        ///< begins "%PDF-"
    PostScript, ///< begins "%!"
    Other,      ///< for the office converter
};

/// The kind of the file by its first bytes (Other when it cannot be read, or is no regular file).
DocumentKind DocumentKindOf(const QString& path);

/// Opens a document for reading. Only a regular file (through a link too) is a document: the open
/// never waits (a FIFO without a writer cannot stall a viewer or a binding), and the kind is read
/// from the descriptor. On failure no descriptor, and errorText says why ("File %s doesn't
/// exist.", a folder, not a regular file, or the system's reason).
plat::UniqueFd OpenDocumentFile(const QString& path, QString* errorText);

/// Where the converter's messages and the output go when a run fails.
struct ConversionResult {
    bool ok = false;
    QString error; ///< why it failed, one or more lines for the log and the user
};

class DocumentToPdf {
public:
    /// The converter programs found on this system (FindDocumentConverter, psu_FindGhostscript).
    DocumentToPdf();
    DocumentToPdf(QString officeProgram, QString gsProgram);

    /// Writes the PDF of document to pdfPath (replacing a file there only when the conversion
    /// succeeded). A document that does not exist, a folder, anything but a regular file, an
    /// empty file or one that renders to no page (nothing to render), a converter that is
    /// missing, fails, writes nothing or runs out of time give ok = false and the reason.
    ConversionResult Convert(const QString& document, const QString& pdfPath) const;

    /// Called about ten times a second while a converter runs; returning false stops it.
    std::function<bool()> pump;
    /// Time limit of one run, in milliseconds.
    int timeLimitMs = 5 * 60 * 1000;

    const QString& officeProgram() const { return m_office; }
    const QString& gsProgram() const { return m_gs; }

private:
    ConversionResult ConvertOffice(const QString& document, const QString& pdfPath) const;

    QString m_office;
    QString m_gs;
};

/// Gives a new converter profile folder its one setting before its first run: the version it
/// last ran, set high, so that the converter skips what it does at the first start of a new
/// version (graphics self-tests of about ten seconds of processor time), which a profile used
/// only without a GUI would otherwise redo at every start. A profile that has settings is left
/// as it is. False when the settings could not be written.
bool SeedConverterProfile(const QString& profileFolder);

/// The text the user is told when the office converter is missing: what to install.
QString DocumentConverterMissingText();
