/*
 * Turns a document into a PDF or PostScript file and reports failures through m_strLastError and
 * the log. RunBatch takes a parsed command line, chooses the output names and calls
 * PrintToPostScript or RenderToPdf. Both clear the last error, refuse to write over the document
 * itself, delete an old output and remove what a failed conversion leaves. ConvertPsToPdf and
 * MakePdfFromPs go the other way, from a PostScript file that already exists.
 */
#include "tolvery/core/TolveryRendition.h"

#include "tolvery/core/TolveryCommandLine.h"

#include "rendition/Ghostscript.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "platform/AtomicFile.h"
#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

// Compares device and inode, so a link or another spelling of the path is still recognised. False
// when either file cannot be found, as with an output that does not exist yet.
bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return ::stat(plat::encodePath(a).constData(), &sa) == 0 && ::stat(plat::encodePath(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

QString PdfPathForPs(const QString& psPath)
{
    if (psPath.isEmpty())
        return {};
    const qsizetype slash = psPath.lastIndexOf(u'/');
    const qsizetype dot = psPath.lastIndexOf(u'.');
    // Only a dot inside the file name, and not at its start, begins an extension: /t/a.b.ps gives
    // /t/a.b.pdf, /t.d/a gives /t.d/a.pdf and /t/.ps gives /t/.ps.pdf.
    return (dot > slash + 1 ? psPath.left(dot) : psPath) + QStringLiteral(".pdf");
}

CTolveryRendition::CTolveryRendition() = default;

CTolveryRendition::CTolveryRendition(DocumentToPdf converter) : m_converter(std::move(converter)) {}

// Returns false so that a caller can record the error and leave in one statement.
bool CTolveryRendition::Fail(const QString& text)
{
    m_strLastError = text;
    LogPrintf("%s", text);
    return false;
}

bool CTolveryRendition::PrintToPostScript(const QString& document, const QString& psPath)
{
    m_strLastError.clear();
    if (document.isEmpty()) {
        const QString text = LogPrintf("Native Filename is empty.\nCan't create a PS file...");
        AppMessageBox(text, MB_ICONERROR, 143);
        m_strLastError = text;
        return false;
    }
    if (!PathExists(document)) {
        const QString text = LogPrintf("File %s doesn't exist.\nCan't create a PS file...", document);
        AppMessageBox(text, MB_ICONERROR, 144);
        m_strLastError = text;
        return false;
    }
    if (psPath.isEmpty()) {
        const QString text = LogPrintf("Postscript Filename is empty.\nCan't create a PS file...");
        AppMessageBox(text, MB_ICONERROR, 145);
        m_strLastError = text;
        return false;
    }
    // Must come before the deletion below, which would otherwise destroy the user's document.
    if (SameFile(document, psPath))
        return Fail(FormatString("Failed to create %s: it is the document itself.", psPath));
    DeleteFileForce(psPath);
    if (psu_SetDefaultPSPrinter(1) == 0)
        return false;

    ConversionResult result;
    if (DocumentKindOf(document) == DocumentKind::PostScript) {
        QString error;
        // PostScript needs no conversion, so the copy has the document's own bytes.
        result.ok = plat::copyFileAtomically(document, psPath, &error);
        if (!result.ok)
            result.error = FormatString("Failed to create %s: %s", psPath, error);
    } else {
        plat::TempFile pdf;
        if (!pdf.create(QStringLiteral("PSTMP"), QStringLiteral(".pdf")))
            return Fail(FormatString("Failed to create %s: %s", psPath, pdf.errorText()));
        // The file stays on disk for the converter to fill through its path. The object has to
        // live until xup_PDF2PS has read the result.
        pdf.close();
        result = m_converter.Convert(document, pdf.path());
        if (result.ok && xup_PDF2PS(m_converter.gsProgram(), pdf.path(), psPath, &result.error) != 1)
            result.ok = false;
    }
    if (!result.ok) {
        DeleteFileForce(psPath);
        return Fail(FormatString("Failed to create %s.\n%s", psPath, result.error));
    }
    LogPrintf("%s created...", psPath);
    return true;
}

// Returns -51 for a PostScript file that is missing or empty, -57 without an output path, else the
// converter's own result. Unless m_bKeepPS is set, the source is deleted whatever that result is.
int CTolveryRendition::ConvertPsToPdf(const QString& psPath, const QString& pdfPath)
{
    if (psPath.isEmpty() || !PathExists(psPath) || GetFileSize64(psPath) <= 0)
        return -51;
    if (pdfPath.isEmpty())
        return -57;
    const int result = xup_PS2PDF(m_converter.gsProgram(), psPath, pdfPath);
    if (!m_bKeepPS)
        DeleteFileForce(psPath);
    return result;
}

QString CTolveryRendition::MakePdfFromPs(const QString& psPath)
{
    if (psPath.isEmpty())
        return {};
    const QString pdfPath = PdfPathForPs(psPath);
    ConvertPsToPdf(psPath, pdfPath);
    return pdfPath;
}

// Returns 1 for success and -51 for every failure; the reason is in m_strLastError.
int CTolveryRendition::RenderToPdf(const QString& document, const QString& pdfPath)
{
    m_strLastError.clear();
    if (!document.isEmpty() && SameFile(document, pdfPath)) {
        Fail(FormatString("Failed to create %s: it is the document itself.", pdfPath));
        return -51;
    }
    DeleteFileForce(pdfPath);
    const ConversionResult result = m_converter.Convert(document, pdfPath);
    if (!result.ok) {
        DeleteFileForce(pdfPath);
        Fail(FormatString("Failed to create %s.\n%s", pdfPath, result.error));
        return -51;
    }
    LogPrintf("%s created...", pdfPath);
    return 1;
}

// Runs without boxes for a PDF and gives the name of the written file only on success.
bool CTolveryRendition::RunBatch(const TolveryCommandLine& line, QString* outputPath)
{
    const QString document = AbsoluteArgumentPath(line.document1);
    const QString out = AbsoluteArgumentPath(line.out);
    bool ok = false;
    QString written;
    if (!line.pdf) {
        written = out.isEmpty() ? MakeTempPSFileName(document) : out;
        ok = PrintToPostScript(document, written);
    } else {
        // Without an output path the PDF goes beside the work PostScript name, in the private
        // temporary folder.
        QString psPath = out.isEmpty() || line.keepPs ? MakeTempPSFileName(document) : QString();
        // With neither -OUT nor KEEPPS, a work name such as /t/x.ps gives /t/x.pdf. With -OUT
        // alone, psPath stays empty and no PostScript name is needed.
        written = out.isEmpty() ? PdfPathForPs(psPath) : out;
        ok = RenderToPdf(document, written) == 1;
        if (ok && line.keepPs) {
            QString error;
            // The kept PostScript is made from the finished PDF. Clearing the name takes it out of
            // the clean-up below; a failure is only logged, and the PDF still counts as success.
            if (xup_PDF2PS(m_converter.gsProgram(), written, psPath, &error) == 1)
                psPath.clear();
            else
                LogPrintf("The PostScript of %s was not kept: %s", document, error);
        }
        if (!psPath.isEmpty() && GetFileSize64(psPath) == 0)
            DeleteFileForce(psPath);
    }
    if (!ok) {
        // Some failures set no text, such as a missing PostScript printer, and the message needs a
        // reason.
        if (m_strLastError.isEmpty())
            m_strLastError = FormatString("Failed to create %s.", written);
        const QString text = FormatString("Tolvery: converting %s failed: %s", document, m_strLastError);
        LogPrintf("%s", text);
        // Standard error is where the caller of a batch run finds the reason, since the log may be
        // switched off.
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return false;
    }
    if (outputPath)
        *outputPath = written;
    return true;
}
