/*
 * Carries a binding dialog's "Generate PDF" from the user's choices to a finished PDF, with
 * message boxes for whatever stops it on the way. RunPdfRendition leads: it checks the paths and
 * inputs, stores the choices, checks syntax or free space, then hands over to the engine through
 * RunBindingWithProgress. Result code 1 leads to OfferToOpenPdf and from there to ViewPdf, while
 * other codes lead to OfferLogAfterFailure. The opener's name and the flag that it has failed are
 * shared by the whole process, so one failure changes how later PDFs are shown.
 */
#include "rendition/ui/PdfRenditionSteps.h"

#include "rendition/BindingInput.h"
#include "rendition/PdfBinding.h"

#include "Common/ui/FilePicker.h"
#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/SiblingPrograms.h"
#include "Common/ui/ProgressWnd.h"
#include "platform/Process.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QStorageInfo>
#include <QtWidgets/QFileDialog>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The profile section under which a run stores its choices; with another name, choices stored
// earlier would no longer be found.
const QString kStepsSection = QStringLiteral("PDFRendition");

// Used for finished PDFs and for the log file; SetDesktopOpenerForTests replaces it.
QString g_opener = QStringLiteral("xdg-open");
bool g_openFailed = false; // once the desktop's opener failed, the viewer opens the PDFs

// Adds up the bytes of the files named directly and of those at any depth below the folders named,
// hidden and system files included. An input listed twice counts twice, and a path that doesn't
// exist adds nothing.
qint64 TotalSize(const QStringList& inputs)
{
    qint64 total = 0;
    for (const QString& input : inputs) {
        const QFileInfo info(input);
        if (info.isFile()) {
            total += info.size();
            continue;
        }
        QDirIterator it(input, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            total += it.fileInfo().size();
        }
    }
    return total;
}

// True means that the program was started, not that it could show the file. An empty program name
// counts as a failure and leaves error as it was.
bool OpenWith(const QString& program, const QString& path, QString* error)
{
    return !program.isEmpty() && plat::startDetached(program, {path}, {}, error);
}

// How long the desktop's opener is given to fail. Without a viewer xdg-open ends at once; with
// one it may run as long as the viewer does.
constexpr int kOpenerVerdictMs = 2000;

// Openers still running after their verdict, reaped when they end.
std::vector<std::unique_ptr<plat::ChildProcess>>& RunningOpeners()
{
    // The list is swept each time it is asked for, so an opener that has ended stays in it until
    // the next call.
    static std::vector<std::unique_ptr<plat::ChildProcess>> openers;
    std::erase_if(openers, [](const std::unique_ptr<plat::ChildProcess>& opener) { return !opener->isRunning(); });
    return openers;
}

// The desktop's opener on path: true when it runs on or ended well.
bool OpenWithDesktop(const QString& path, QString* error)
{
    auto opener = std::make_unique<plat::ChildProcess>();
    // A failed start gives the error text at once; nothing is waited for.
    if (!opener->start(g_opener, {path})) {
        *error = opener->errorText();
        return false;
    }
    // This blocks the caller for up to two seconds. An opener still running then is taken as a
    // success, and its object moves into the list so that it outlives this call; a failure after
    // that is not noticed here.
    if (!opener->waitForFinished(kOpenerVerdictMs)) {
        RunningOpeners().push_back(std::move(opener));
        return true;
    }
    if (opener->exitCode() == 0)
        return true;
    *error = QStringLiteral("%1 ended with %2.").arg(g_opener).arg(opener->exitCode());
    return false;
}

} // namespace

QString ChooseRenditionFile(QWidget* owner, const QString& title, const QString& filter, const QString& folder,
                            bool save, int id)
{
    // One picker serves both directions: saving accepts a name that doesn't exist yet, reading
    // demands an existing file. The file dialog's own overwrite question is switched off, so a
    // caller that wants one has to ask it.
    return PickFile(owner, {.title = title,
                            .folder = folder,
                            .filter = filter,
                            .acceptMode = save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen,
                            .fileMode = save ? QFileDialog::AnyFile : QFileDialog::ExistingFile,
                            .options = QFileDialog::DontConfirmOverwrite,
                            .id = id});
}

void EditBindingInputFile(const QString& inputFile)
{
    // Only an empty name is caught here; the editor runs detached, so the dialog stays usable
    // meanwhile.
    if (inputFile.isEmpty())
        AppMessageBox(QStringLiteral("Input text filename is empty. \nPlease select the existing input file first."),
                      MB_OK);
    else
        plat::startDetached(QStringLiteral("xdg-open"), {inputFile});
}

void ShowBindingInputSyntax(const QString& inputFile)
{
    // An empty result means no errors, the same test by which RunPdfRendition decides whether to
    // go on.
    const QString result = ps_CheckInputSyntax(inputFile);
    if (result.isEmpty())
        AppMessageBox(QStringLiteral("No syntax error found!"), MB_OK | MB_ICONINFORMATION);
    else
        AppMessageBox(result + QStringLiteral("\n\nPlease correct those syntax errors in input text file before "
                                              "proceeding PDF rendition."),
                      MB_ICONERROR);
}

void SetDesktopOpenerForTests(const QString& program)
{
    // An empty name restores the default. Clearing the flag matters as well, since otherwise
    // ViewPdf would skip the new opener after an earlier failure.
    g_opener = program.isEmpty() ? QStringLiteral("xdg-open") : program;
    g_openFailed = false;
}

bool CheckPdfOutputPath(const QString& pdfPath, int* code)
{
    // code is written only on failure, so the caller's value survives a success.
    if (pdfPath.isEmpty() || QFileInfo(pdfPath).isDir()) {
        AppMessageBox(QStringLiteral("Please check \"Output PDF filename\".\nIt is either empty or an existing folder.\n"
                                     "Enter the filename properly and try again."),
                      MB_ICONERROR);
        *code = PDF_BAD_OUTPUT;
        return false;
    }
    // A relative path is resolved against the current directory here. A missing folder is created
    // with its parents, and it stays even if the run stops later.
    const QString folder = QFileInfo(pdfPath).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        AppMessageBox(FormatString("The output folder \"%s\" didn't exist.\nAttempt to creating it failed.\n"
                                   "Please create it manually and try again.",
                                   folder),
                      MB_ICONERROR);
        *code = PDF_NO_OUTPUT_FOLDER;
        return false;
    }
    return true;
}

bool EnoughSpaceForBinding(const QStringList& inputs)
{
    // The work is taken to need eight times the input size: 100 MB of documents ask for 800 MB
    // free. The volume measured is that of the temporary folder, not that of the output PDF.
    const qint64 needed = 8 * TotalSize(inputs);
    const QStorageInfo storage(QDir::tempPath());
    const qint64 free = storage.bytesAvailable();
    // Qt reports -1 when the volume can't be determined; the run then goes ahead instead of being
    // blocked by an unknown.
    if (free < 0 || free >= needed)
        return true;
    const QString text = LogPrintf(
        "Not enough space.\n\n%s has %lld free bytes,\nand the required free space is %lld.\n\n", storage.rootPath(),
        (long long)free, (long long)needed);
    // Retry returns true without measuring again, so it works as "go on anyway".
    return AppMessageBox(text + QStringLiteral("Please clean up the disk space before continue.\nClick \"Cancel\" to abort."),
                         MB_RETRYCANCEL | MB_ICONWARNING)
           == IDRETRY;
}

int RunBindingWithProgress(QWidget* owner, const QString& title, const QString& inputs, const QString& pdfPath,
                           bool listMode, bool includeExtension, const QString& prefix, const QString& suffix,
                           bool keep, QStringList* skipped)
{
    CProgressWnd progress(owner, title, true, true);
    progress.Begin(-1, QStringLiteral("PDF Binder Creation"));
    // The engine gets the progress window itself, which is how a Cancel there can end the run with
    // a code of its own.
    const int code =
        ps_RenderPDF(inputs, pdfPath, listMode, false, includeExtension, prefix, suffix, keep, &progress, skipped);
    // The window is gone before the result is returned, so the questions that follow don't appear
    // along with it.
    progress.Hide();
    progress.DestroyWindow();
    return code;
}

int RunPdfRendition(QWidget* owner, const PdfRenditionRequest& request, QString* outputFolder)
{
    int code = PDF_BAD_OUTPUT;
    const QString& pdfPath = request.pdfPath;
    // Looks ahead for the output errors that need no folder made. The full check waits until the
    // inputs have passed, so that unusable inputs don't leave a new output folder behind.
    if (pdfPath.isEmpty() || QFileInfo(pdfPath).isDir()) {
        CheckPdfOutputPath(pdfPath, &code);
        return code;
    }
    if (!request.listMode && (request.inputFile.isEmpty() || !QFileInfo(request.inputFile).isFile())) {
        AppMessageBox(QStringLiteral("Please check \"Input Text file\".\nIt is either empty or an existing folder, or "
                                     "doesn't even exist.\nPlease select the existing file using \"Browse\" button and "
                                     "try again."),
                      MB_ICONERROR);
        return PDF_BAD_INPUT;
    }
    // List mode refuses an empty list, and with foldersOnly a single file among the inputs is
    // enough to refuse them all.
    const auto isFile = [](const QString& input) { return QFileInfo(input).isFile(); };
    if (request.listMode
        && (request.inputs.isEmpty()
            || (request.foldersOnly && std::any_of(request.inputs.begin(), request.inputs.end(), isFile)))) {
        AppMessageBox(QStringLiteral("The folder name is either empty or an existing file.\nPlease select the existing "
                                     "folder using \"Browse Folder\" button and try again."),
                      MB_ICONERROR);
        return PDF_BAD_INPUT;
    }
    if (!CheckPdfOutputPath(pdfPath, &code))
        return code;
    const QString folder = QFileInfo(pdfPath).absolutePath();
    if (outputFolder)
        *outputFolder = folder;
    // The choices are stored before the syntax and space checks, so a run stopped by either still
    // remembers them. A run refused by the earlier checks stores nothing.
    WriteProfileString(kStepsSection, QStringLiteral("OutputPath"), folder);
    if (request.processedPath)
        WriteProfileString(kStepsSection, QStringLiteral("Binder Processed Path"), *request.processedPath);
    // 0 stands for a list of files and folders, 1 for an input text file.
    WriteProfileInt(kStepsSection, QStringLiteral("Binding Choice"), request.listMode ? 0 : 1);
    if (request.includeParent)
        WriteProfileInt(kStepsSection, QStringLiteral("Include Parent as TopLevel"), *request.includeParent ? 1 : 0);
    WriteProfileInt(kStepsSection, QStringLiteral("Include File Extension"), request.includeExtension ? 1 : 0);
    WriteProfileString(kStepsSection, QStringLiteral("Input TextFile"), request.inputFile);
    if (!request.listMode) {
        const QString errors = ps_CheckInputSyntax(request.inputFile);
        if (!errors.isEmpty()) {
            AppMessageBox(errors + QStringLiteral("\n\nDue to the above error(s), PDF rendition can't be performed.\n"
                                                  "Please correct any error and try again."),
                          MB_ICONERROR);
            return PDF_SYNTAX_ERROR;
        }
    }
    // Only a list can be measured this way; for a text file, inputs isn't what gets bound.
    if (request.listMode && !EnoughSpaceForBinding(request.inputs))
        return PDF_NO_SPACE;
    QStringList skipped;
    // The engine takes a single string: either the list joined with "|" or the path of the input
    // text file, told apart by listMode.
    code = RunBindingWithProgress(owner, request.program,
                                  request.listMode ? request.inputs.join(u'|') : request.inputFile, pdfPath,
                                  request.listMode, request.includeExtension, request.prefix, request.suffix,
                                  request.keep, &skipped);
    // Only 1 is success. A cancelled run therefore also ends in the offer of the log, with its
    // code in the text.
    if (code == 1)
        OfferToOpenPdf(pdfPath, skipped, request.viewerTexts);
    else
        OfferLogAfterFailure(code);
    return code;
}

void OfferToOpenPdf(const QString& pdfPath, const QStringList& skipped, bool viewerTexts)
{
    QString text = FormatString(viewerTexts ? "Rendering to PDF was successful.\nWould you like to open \"%s\"?"
                                            : "Rendering to PDF was successful.\nWould you like to open \"%s\"",
                                pdfPath);
    // The run still counts as successful when documents were left out, so this question is where
    // the user learns their names, one per line.
    if (!skipped.isEmpty())
        text += QStringLiteral("\n\nThese documents could not be converted and were left out:\n") + skipped.join(u'\n');
    if (AppMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Passes the process-wide flag by reference, so a failure here also spares later calls the
    // desktop's opener.
    ViewPdf(pdfPath, g_openFailed, {}, viewerTexts);
}

bool ViewPdf(const QString& pdfPath, bool& desktopFailed, const std::function<bool(const QString&)>& viewer,
             bool viewerTexts)
{
    QString error;
    // Once desktopFailed is set, the opener isn't tried again. With a broken opener the first PDF
    // brings the explanation and then the viewer, the second goes straight to the viewer.
    if (!desktopFailed && OpenWithDesktop(pdfPath, &error))
        return true;
    if (!desktopFailed) {
        desktopFailed = true;
        // The text that LogPrintf returns is used again for the message box, with the tab between
        // its two parts taken out.
        QString message = LogPrintf("%s\t%s", error,
                                    FormatString(viewerTexts ? "ShellExecuteEx() failed to open [%s]..."
                                                             : "ShellExecuteEx() failed with [%s]...",
                                                 pdfPath))
                          + QStringLiteral("\n\nTherefore, it will be opened with Tolvery.");
        message.remove(u'\t');
        AppMessageBox(message, MB_OK);
    }
    // A viewer passed in takes precedence and its answer is final: if it returns false, the
    // registered Tolvery isn't started as well.
    if (viewer ? viewer(pdfPath) : OpenWith(GetTolveryPath(), pdfPath, &error))
        return true;
    LogPrintf("Opening %s with Tolvery failed: %s", pdfPath, error);
    AppMessageBox(FormatString("%s could not be shown: the desktop has no program for PDF files, and Tolvery could "
                               "not open it either.",
                               pdfPath),
                  MB_OK | MB_ICONERROR);
    return false;
}

bool ViewRenderedPdf(const QString& pdfPath)
{
    return ViewPdf(pdfPath, g_openFailed);
}

void OfferLogAfterFailure(int code)
{
    const QString log = GetLogFileName();
    // A log that is missing or empty isn't worth opening, so both cases fall through to the
    // message without a question.
    if (!log.isEmpty() && GetFileSize64(log) > 0) {
        const QString text = FormatString(
            "Rendering PDF failed with the error code[%d].\nThe detail log is stored in %s. Would you like to open the logfile?",
            code, log);
        QString error;
        // The log is opened only after Yes, by the order of the conditions. A failure to open it
        // is just logged, with no further box.
        if (AppMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES && !OpenWith(g_opener, log, &error))
            LogPrintf("Opening %s failed: %s", log, error);
        return;
    }
    AppMessageBox(FormatString("Rendering to PDF failed with the error code[%d].\nSince Logging is disabled, the "
                               "logfile doesn't exist.",
                               code),
                  MB_OK);
}
