#include "rendition/Ghostscript.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/text/FileTextFormat.h"
#include "Common/text/TextFile.h"
#include "platform/AtomicFile.h"
#include "platform/CommandTemplate.h"
#include "platform/PathEncoding.h"
#include "platform/PlainNameLink.h"
#include "platform/Process.h"
#include "platform/TempFolder.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString kDefaultGsArgumentTemplate = QStringLiteral(
    "-dCompatibilityLevel#1.4 -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE#pdfwrite -sOutputFile#%PDFFILENAME% "
    "-dCOLORSCREEN -dDOINTERPOLATE -f %PSFILENAME% ");

namespace {

// A test's own time limit of one run, in milliseconds; 0: the setting's.
int g_testTimeLimitMs = 0;

} // namespace

int GhostscriptTimeLimitMs()
{
    if (g_testTimeLimitMs > 0)
        return g_testTimeLimitMs;
    const int seconds = GetProfileInt(QStringLiteral("Settings"), QString::fromUtf16(kGsTimeLimitSetting),
                                      kGsDefaultTimeLimitSeconds);
    return std::clamp(seconds, 1, 24 * 3600) * 1000;
}

namespace {

/// The line a run prints after its input when asked for the pages it made.
const QString kPageCountMark = QStringLiteral("ZandrelPageCount: ");

/// The pages a run printed (kPageCountMark), -1 when it printed none.
int PrintedPageCount(const QString& output)
{
    const qsizetype at = output.lastIndexOf(kPageCountMark);
    if (at < 0)
        return -1;
    bool number = false;
    const int pages = output.mid(at + kPageCountMark.size()).section(u'\n', 0, 0).trimmed().toInt(&number);
    return number ? pages : -1;
}

const QString kGsProgram = QStringLiteral("gs");
const QString kSafer = QStringLiteral("-dSAFER");

/// What a run of Ghostscript came to.
struct GsRun {
    int code = 1;          // 1 ended with 0; 11 not started; 12 time limit; 14 exit code not 0; 15 stopped
    QString commandLine;   // the program and its arguments as one line, for messages
    QString errorText;     // why it was not started
    QString output;        // what it wrote to standard output and standard error
};

QString CommandLineText(const QString& program, const QStringList& arguments)
{
    QStringList parts{plat::quoteCommandArgument(program)};
    for (const QString& argument : arguments)
        parts << plat::quoteCommandArgument(argument);
    return parts.join(u' ');
}

/// Runs Ghostscript with the arguments, its output gathered into a work file, for at most
/// limitMs (0: the time limit of one run). pump (when given) is called about ten times a second
/// while it runs; returning false stops it.
GsRun RunGhostscript(const QString& gsPath, const QStringList& arguments, const std::function<bool()>& pump = {},
                     int limitMs = 0)
{
    if (limitMs <= 0)
        limitMs = GhostscriptTimeLimitMs();
    GsRun run;
    run.commandLine = CommandLineText(gsPath, arguments);
    plat::TempFile output;
    plat::ProcessOptions options;
    options.endWithStarter = true;
    if (output.create(QStringLiteral("gsout_"), QStringLiteral(".txt")))
        options.outputFd = output.fd();
    plat::ChildProcess process;
    if (!process.start(gsPath, arguments, options)) {
        run.code = 11;
        run.errorText = process.errorText();
        return run;
    }
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(pump ? std::min(100, limitMs) : limitMs)) {
        if (clock.elapsed() >= limitMs) {
            process.terminate();
            run.code = 12;
            LogPrintf("Ghostscript was stopped after %d seconds: %s", limitMs / 1000, run.commandLine);
            return run;
        }
        if (!pump()) {
            process.terminate();
            run.code = 15;
            return run;
        }
    }
    if (output.isValid()) {
        QFile file(output.path());
        if (file.open(QIODevice::ReadOnly))
            run.output = QString::fromLocal8Bit(file.read(64 * 1024)).trimmed();
    }
    run.code = process.exitCode() == 0 ? 1 : 14;
    if (run.code == 14)
        LogPrintf("Ghostscript ended with the exit code %d: %s", process.exitCode(), run.output);
    return run;
}

/// True when a template argument turns the sandbox off.
bool TurnsSaferOff(const QString& argument)
{
    const QString upper = argument.toUpper().replace(u'#', u'=');
    return upper == u"-DNOSAFER" || upper.startsWith(u"-DNOSAFER=") || upper == u"-DDELAYSAFER"
        || upper.startsWith(u"-DDELAYSAFER=") || upper == u"-DSAFER=FALSE" || upper == u"-DSAFER=0";
}

/// The arguments with ".setpdfwrite" (and its "-c") left out, and "-dSAFER" first.
QStringList Sanitised(const QStringList& arguments)
{
    QStringList result{kSafer};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.compare(kSafer, Qt::CaseInsensitive) == 0)
            continue;
        if (argument == u"-c" && i + 1 < arguments.size() && arguments[i + 1] == u".setpdfwrite") {
            ++i;
            continue;
        }
        if (argument == u".setpdfwrite")
            continue;
        result << argument;
    }
    return result;
}

/// A path that Ghostscript cannot take for a switch: absolute.
QString AsOperand(const QString& path)
{
    return QDir::isAbsolutePath(path) ? path : QDir::cleanPath(QDir::currentPath() + u'/' + path);
}

/// A template file that root or this user made and no one else may change.
bool IsTrustedTemplateFile(const QString& path)
{
    struct stat st {};
    if (::stat(plat::encodePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st.st_uid != 0 && st.st_uid != ::getuid())
        return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

/// The name for a copy of the PostScript beside pdfPath: its extension (of the file name only)
/// replaced by "ps", then "_2", "_3", ... before it until a name is free; "" when none is, with
/// error (when given) set to the errno of the last name tried. The file is created exclusively,
/// so nothing of the user's is overwritten.
QString FreePostScriptCopyName(const QString& pdfPath, int* error = nullptr)
{
    const QFileInfo info(pdfPath);
    QString base = info.fileName();
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot > 0)
        base.truncate(dot);
    const QString folder = info.path();
    for (int number = 1; number < 1000; ++number) {
        const QString name = number == 1 ? base : base + u'_' + QString::number(number);
        const QString path = folder + u'/' + name + QStringLiteral(".ps");
        const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (error)
            *error = errno;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    return ::stat(plat::encodePath(a).constData(), &sa) == 0 && ::stat(plat::encodePath(b).constData(), &sb) == 0
        && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool LooksLikePdf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

} // namespace

int SetGhostscriptTimeLimitForTests(int milliseconds)
{
    return std::exchange(g_testTimeLimitMs, std::max(milliseconds, 0));
}

QString psu_FindGhostscript()
{
    const QString path = plat::findProgram(kGsProgram);
    if (path.isEmpty())
        LogPrintf("INFO: %s doesn't exist.", kGsProgram);
    else
        LogPrintf("INFO: %s found.", path);
    return path;
}

QStringList GsArgumentsForPdf(const QString& templateText, const QString& templateSource, const QString& psPath,
                              const QString& pdfPath)
{
    const QString psPlaceholder = QString::fromUtf16(kGsPsFilePlaceholder);
    const QString pdfPlaceholder = QString::fromUtf16(kGsPdfFilePlaceholder);
    std::optional<QStringList> arguments = plat::splitCommandTemplate(templateText);
    const auto holds = [&](const QString& placeholder) {
        return arguments && std::any_of(arguments->begin(), arguments->end(),
                                        [&](const QString& a) { return a.contains(placeholder); });
    };
    const bool unsafe = arguments && std::any_of(arguments->begin(), arguments->end(), TurnsSaferOff);
    if (!holds(pdfPlaceholder) || !holds(psPlaceholder) || unsafe) {
        LogPrintf("%s was modified by the user,\nand the critical information is missing.\n\nOptions in _GSRC are "
                  "ignored, and the default options will be used instead.",
                  templateSource);
        arguments = plat::splitCommandTemplate(kDefaultGsArgumentTemplate);
    }
    QStringList filled = plat::fillCommandTemplate(*arguments, pdfPlaceholder, AsOperand(pdfPath));
    filled = plat::fillCommandTemplate(filled, psPlaceholder, AsOperand(psPath));
    return Sanitised(filled);
}

QString GsArgumentTemplateFor(const QString& gsPath, QString* source)
{
    const QString path = QFileInfo(gsPath).path() + u'/' + QString::fromUtf16(kGsTemplateFileName);
    if (source)
        *source = path;
    if (!PathExists(path))
        return kDefaultGsArgumentTemplate;
    if (!IsTrustedTemplateFile(path)) {
        LogPrintf("%s may be changed by other users; it is ignored.", path);
        return kDefaultGsArgumentTemplate;
    }
    const QString text = ReadTextFile(path);
    return text.isEmpty() ? kDefaultGsArgumentTemplate : text;
}

int xup_PS2PDF(const QString& gsPath, const QString& psPath, const QString& pdfPath)
{
    LogPrintf("xup_PS2PDF:: Entering...");
    if (gsPath.isEmpty()) {
        const QString text = LogPrintf(
            "xup_PS2PDF::Error: gswin32c.exe couldn't be located.\n\nPlease note that you need to install GhostScript "
            "first, \nwhich can be downloaded from %s. \n\nAborting \"Rendering PDF\" operation...",
            QStringLiteral("your distribution as the package \"ghostscript\""));
        AppMessageBox(text, MB_OK);
        return 10;
    }
    if (psPath.isEmpty()) {
        LogPrintf("xup_PS2PDF::Error: the postscript filename is empty.");
        AppMessageBox(QStringLiteral("Error: the postscript filename is empty."), MB_OK, 7012);
        return -1;
    }
    plat::FileStat status;
    if (!plat::statPath(psPath, status)) {
        LogPrintf("xup_PS2PDF::Error: the postscript file %s doesn't exist.", psPath);
        AppMessageBox(FormatString("Error: the postscript file %s doesn't exist.", psPath), MB_OK, 7013);
        return -1;
    }
    if (pdfPath.isEmpty()) {
        LogPrintf("xup_PS2PDF::Error: the PDF filename is empty.");
        AppMessageBox(QStringLiteral("Error: the PDF filename is empty."), MB_OK, 7014);
        return -1;
    }

    QString templateSource;
    const QString templateText = GsArgumentTemplateFor(gsPath, &templateSource);
    // Ghostscript writes into a work file of our own; a stale PDF at the target never counts.
    plat::TempFile work;
    if (!work.create(QStringLiteral("PSTMP"), QStringLiteral(".PDF"))) {
        LogPrintf("xup_PS2PDF::Error: no work file: %s", work.errorText());
        AppMessageBox(FormatString("xup_PS2PDF::Error: Failed to create %s. [Error code=%d]", pdfPath, -1), MB_ICONERROR);
        return 12;
    }
    work.close();
    DeleteFileForce(pdfPath);
    // Ghostscript reads its arguments as UTF-8 and drops the bytes that are not.
    const plat::PlainNameLink input(AsOperand(psPath));
    if (!input.errorText().isEmpty())
        LogPrintf("xup_PS2PDF::Error: no link to hand %s to Ghostscript: %s", psPath, input.errorText());
    const QStringList arguments = GsArgumentsForPdf(templateText, templateSource, input.path(), work.path());
    LogPrintf("xup_PS2PDF:: Calling CreateProcess() with %s...", CommandLineText(gsPath, arguments));
    const GsRun run = RunGhostscript(gsPath, arguments);
    if (run.code == 11) {
        LogPrintf("xup_PS2PDF::Error: Spawning %s failed. %s", gsPath, run.errorText);
        AppMessageBox(FormatString("Error: Spawning %s failed.\nReason:%s", gsPath, run.errorText), MB_ICONERROR, 7015);
        return 11;
    }
    if (run.code == 12) {
        const QString text = LogPrintf("xup_PS2PDF::Error: Failed to create %s. [Error code=%d]", pdfPath, -1);
        AppMessageBox(text, MB_ICONERROR);
        return 12;
    }
    LogPrintf("xup_PS2PDF:: CreateProcess() finished.");
    if (run.code == 1 && GetFileSize64(work.path()) > 0 && LooksLikePdf(work.path())) {
        QString error;
        if (plat::copyFileAtomically(work.path(), pdfPath, &error)) {
            LogPrintf("xup_PS2PDF:: %s created...", pdfPath);
            return 1;
        }
        // The work file is the only copy of the result now: keep it for the user.
        const QString kept = work.release();
        const QString text = LogPrintf("xup_PS2PDF::Error: CopyFileEx2() from %s to %s failed. %s", kept, pdfPath, error)
            + u'\n' + FormatString("Therefore, copy %s manually to the desired location after seeing the error message.", kept);
        AppMessageBox(text, MB_ICONERROR);
        return 13;
    }
    // No PDF: the user keeps the PostScript beside the requested PDF, under a name that was free.
    QString copy;
    int copyError = 0;
    const QFileInfo target(pdfPath);
    const QString beside = target.path() + u'/' + target.completeBaseName() + QStringLiteral(".ps");
    const QString candidate = SameFile(beside, psPath) ? QString() : FreePostScriptCopyName(pdfPath, &copyError);
    if (candidate.isEmpty() && SameFile(beside, psPath)) {
        copy = psPath;
    } else if (!candidate.isEmpty()) {
        if (CopyFileEx2(psPath, candidate)) {
            copy = candidate;
        } else {
            copyError = errno;
            DeleteFileForce(candidate);
        }
    }
    QString text = FormatString("xup_PS2PDF::Error: the following command failed to generate the PDF:\n%s\n\nFailed "
                                "to create %s.\n\n",
                                run.commandLine, pdfPath);
    // Where no copy could be made, the user is told so, and why, rather than pointed at nothing.
    if (!copy.isEmpty()) {
        text += FormatString("The temporary PS file is copied to \"%s\"", copy);
    } else {
        text += FormatString("The temporary PS file could not be copied to \"%s\": %s",
                             candidate.isEmpty() ? beside : candidate,
                             FormatSystemError(copyError ? copyError : EIO).trimmed());
    }
    LogPrintf("%s", text);
    AppMessageBox(text, MB_ICONERROR);
    return 14;
}

int GsConvertFile(const QString& gsPath, const QString& device, const QString& input, const QString& output,
                  QString* errorText, const std::function<bool()>& pump, int* pages)
{
    const auto fail = [&](int code, const QString& text) {
        LogPrintf("GsConvertFile::Error: %s", text);
        if (errorText)
            *errorText = text;
        return code;
    };
    if (gsPath.isEmpty())
        return fail(10, QStringLiteral("Ghostscript is not installed (the package \"ghostscript\")."));
    if (input.isEmpty() || !PathExists(input))
        return fail(-1, FormatString("the file %s doesn't exist.", input));
    if (output.isEmpty())
        return fail(-1, QStringLiteral("the output filename is empty."));
    plat::TempFile work;
    if (!work.create(QStringLiteral("PSTMP"), QStringLiteral(".out")))
        return fail(13, FormatString("no work file: %s", work.errorText()));
    work.close();
    // Ghostscript reads its arguments as UTF-8 and drops the bytes that are not.
    const plat::PlainNameLink operand(AsOperand(input));
    if (!operand.errorText().isEmpty())
        return fail(13, FormatString("no link to hand %s to Ghostscript: %s", input, operand.errorText()));
    QStringList arguments{kSafer, QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                          QStringLiteral("-sDEVICE=") + device, QStringLiteral("-sOutputFile=") + work.path(),
                          QStringLiteral("-f"), operand.path()};
    // The output device counts the pages it made: told after the input, on a line of its own.
    if (pages)
        arguments << QStringLiteral("-c")
                  << QStringLiteral("(\n%1) print currentpagedevice /PageCount get == flush").arg(kPageCountMark);
    LogPrintf("GsConvertFile:: Running %s...", CommandLineText(gsPath, arguments));
    const GsRun run = RunGhostscript(gsPath, arguments, pump);
    if (run.code == 11)
        return fail(11, FormatString("Spawning %s failed.\nReason:%s", gsPath, run.errorText));
    if (run.code == 12)
        return fail(12, FormatString("Ghostscript did not finish %s in time.", output));
    if (run.code == 15)
        return fail(15, FormatString("The conversion of %s was cancelled.", input));
    if (run.code != 1 || GetFileSize64(work.path()) <= 0)
        return fail(14, FormatString("Ghostscript could not convert %s.\n%s", input, run.output));
    if (pages) {
        *pages = PrintedPageCount(run.output);
        // A device writes one blank page for an input that showed none: that is no rendition.
        if (*pages == 0)
            return fail(16, FormatString("%s has no page: there is nothing to render.", input));
    }
    QString copyError;
    if (!plat::copyFileAtomically(work.path(), output, &copyError))
        return fail(13, FormatString("Copying the result to %s failed: %s", output, copyError));
    LogPrintf("GsConvertFile:: %s created...", output);
    return 1;
}

int GsRunArguments(const QString& gsPath, const QStringList& arguments, QString* output,
                   const std::function<bool()>& pump, int limitMs)
{
    if (gsPath.isEmpty())
        return 10;
    LogPrintf("GsRunArguments:: Running %s...", CommandLineText(gsPath, arguments));
    const GsRun run = RunGhostscript(gsPath, arguments, pump, limitMs);
    if (output)
        *output = run.code == 11 ? run.errorText : run.output;
    return run.code;
}

int xup_PDF2PS(const QString& gsPath, const QString& pdfPath, const QString& psPath, QString* errorText)
{
    return GsConvertFile(gsPath, QStringLiteral("ps2write"), pdfPath, psPath, errorText);
}

int GsPdfPageCount(const QString& gsPath, const QString& pdfPath)
{
    if (gsPath.isEmpty() || pdfPath.isEmpty())
        return -1;
    const plat::PlainNameLink operand(AsOperand(pdfPath));
    if (!operand.errorText().isEmpty())
        return -1;
    // The name goes into the PostScript as a hex string: its bytes exactly, whatever they are.
    const QString name = u'<' + QString::fromLatin1(plat::encodePath(operand.path()).toHex()) + u'>';
    const QStringList arguments{kSafer, QStringLiteral("-q"), QStringLiteral("-dNODISPLAY"), QStringLiteral("-dBATCH"),
                                QStringLiteral("--permit-file-read=") + operand.path(), QStringLiteral("-c"),
                                name + QStringLiteral(" (r) file runpdfbegin (\n%1) print pdfpagecount == flush quit")
                                           .arg(kPageCountMark)};
    const GsRun run = RunGhostscript(gsPath, arguments);
    const int pages = run.code == 1 ? PrintedPageCount(run.output) : -1;
    if (pages < 0)
        LogPrintf("GsPdfPageCount:: the pages of %s could not be counted (%d): %s", pdfPath, run.code, run.output);
    return pages;
}

QString GhostscriptVersion(const QString& gsPath)
{
    if (gsPath.isEmpty())
        return {};
    int code = -1;
    QByteArray said;
    if (!plat::runForOutput(gsPath, {QStringLiteral("--version")}, 30000, code, said, nullptr, 256) || code != 0)
        return {};
    return QString::fromLocal8Bit(said).trimmed();
}

int psu_SetDefaultPSPrinter(int kind)
{
    switch (kind) {
    case 1:
        LogPrintf("psu_SetDefaultPSPrinter:: the PostScript printer is the suite's own; the default printer stays.");
        return 2;
    case 2:
        return 0;
    default:
        AppMessageBox(QStringLiteral("Fatal unknown error..."), MB_ICONERROR, 7017);
        return 0;
    }
}

bool psu_IsPSPrinterInstalled()
{
    return true;
}
