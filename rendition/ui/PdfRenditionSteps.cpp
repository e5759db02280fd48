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

#include "platform/UniqueFd.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtCore/QSocketNotifier>
#include <QtCore/QStorageInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QFileDialog>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString kStepsSection = QStringLiteral("PDFRendition");

QString g_opener = QStringLiteral("xdg-open");
QString g_mimeQuery = QStringLiteral("xdg-mime");
bool g_openFailed = false; // once the desktop could not show a PDF, the viewer opens them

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

bool OpenWith(const QString& program, const QString& path, QString* error)
{
    return !program.isEmpty() && plat::startDetached(program, {path}, {}, error);
}

// How long the desktop is given to say which program opens PDF files. Only a query that hangs
// meets it: the opener is then started all the same, and its exit decides.
constexpr int kHandlerQueryLimitMs = 30000;

/// The desktop entry that opens mimeType ("" when the desktop names none). answered is false
/// when the desktop could not be asked (the query failed to start or did not end).
QString DesktopHandlerOf(const QString& mimeType, bool* answered)
{
    int code = -1;
    QByteArray said;
    QString error;
    *answered = plat::runForOutput(g_mimeQuery, {QStringLiteral("query"), QStringLiteral("default"), mimeType},
                                   kHandlerQueryLimitMs, code, said, &error)
                && code == 0;
    if (!error.isEmpty())
        LogPrintf("Asking the desktop for the program of %s failed: %s", mimeType, error);
    for (const QByteArray& line : said.split('\n')) {
        if (line.trimmed().endsWith(".desktop"))
            return QString::fromUtf8(line.trimmed());
    }
    return {};
}

// The openers watched now (OpenerWatch).
int g_watchedOpeners = 0;

/// Watches an opener that runs on after its start, and hands its exit code over when it ends,
/// however late. Owned by the application object: it goes with it.
class OpenerWatch : public QObject {
public:
    OpenerWatch(std::unique_ptr<plat::ChildProcess> opener, std::function<void(int)> ended)
        : QObject(QCoreApplication::instance()), m_opener(std::move(opener)), m_ended(std::move(ended)),
          m_fd(int(::syscall(SYS_pidfd_open, m_opener->pid(), 0)))
    {
        ++g_watchedOpeners;
        if (m_fd.get() >= 0) {
            // The descriptor of the process becomes readable the moment it ends.
            m_notifier = new QSocketNotifier(m_fd.get(), QSocketNotifier::Read, this);
            connect(m_notifier, &QSocketNotifier::activated, this, [this] { check(); });
        } else {
            m_poll = new QTimer(this);
            connect(m_poll, &QTimer::timeout, this, [this] { check(); });
            m_poll->start(100);
        }
    }

private:
    void check()
    {
        if (m_opener->isRunning() || !m_ended)
            return;
        // What the end calls for may show a box: nothing wakes this again meanwhile.
        if (m_notifier)
            m_notifier->setEnabled(false);
        if (m_poll)
            m_poll->stop();
        const std::function<void(int)> ended = std::exchange(m_ended, {});
        deleteLater();
        ended(m_opener->exitCode());
        --g_watchedOpeners;
    }

    std::unique_ptr<plat::ChildProcess> m_opener;
    std::function<void(int)> m_ended;
    plat::UniqueFd m_fd;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_poll = nullptr;
};

/// The suite's viewer on path: viewer when given, else the registered Tolvery. Before it, the
/// user is told once why (error: what the desktop's opener came to, one sentence).
bool ViewWithTheSuitesViewer(const QString& pdfPath, const QString& error,
                             const std::function<bool(const QString&)>& viewer, bool viewerTexts)
{
    if (!g_openFailed) {
        g_openFailed = true;
        const QString failed = FormatString(viewerTexts ? "ShellExecuteEx() failed to open [%s]..."
                                                        : "ShellExecuteEx() failed with [%s]...",
                                            pdfPath);
        LogPrintf("%s %s", error, failed);
        AppMessageBox(error + u'\n' + failed + QStringLiteral("\n\nTherefore, it will be opened with Tolvery."), MB_OK);
    }
    QString startError;
    if (viewer ? viewer(pdfPath) : OpenWith(GetTolveryPath(), pdfPath, &startError))
        return true;
    LogPrintf("Opening %s with Tolvery failed: %s", pdfPath, startError);
    AppMessageBox(FormatString("%s could not be shown: the desktop has no program for PDF files, and Tolvery could "
                               "not open it either.",
                               pdfPath),
                  MB_OK | MB_ICONERROR);
    return false;
}

} // namespace

QString ChooseRenditionFile(QWidget* owner, const QString& title, const QString& filter, const QString& folder,
                            bool save, int id)
{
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
    if (inputFile.isEmpty())
        AppMessageBox(QStringLiteral("Input text filename is empty. \nPlease select the existing input file first."),
                      MB_OK);
    else
        plat::startDetached(QStringLiteral("xdg-open"), {inputFile});
}

void ShowBindingInputSyntax(const QString& inputFile)
{
    const QString result = ps_CheckInputSyntax(inputFile);
    if (result.isEmpty())
        AppMessageBox(QStringLiteral("No syntax error found!"), MB_OK | MB_ICONINFORMATION);
    else
        AppMessageBox(result + QStringLiteral("\n\nPlease correct those syntax errors in input text file before "
                                              "proceeding PDF rendition."),
                      MB_ICONERROR);
}

void SetDesktopOpenerForTests(const QString& program, const QString& mimeQuery)
{
    g_opener = program.isEmpty() ? QStringLiteral("xdg-open") : program;
    g_mimeQuery = mimeQuery.isEmpty() ? QStringLiteral("xdg-mime") : mimeQuery;
    g_openFailed = false;
}

bool CheckPdfOutputPath(const QString& pdfPath, int* code)
{
    if (pdfPath.isEmpty() || QFileInfo(pdfPath).isDir()) {
        AppMessageBox(QStringLiteral("Please check \"Output PDF filename\".\nIt is either empty or an existing folder.\n"
                                     "Enter the filename properly and try again."),
                      MB_ICONERROR);
        *code = PDF_BAD_OUTPUT;
        return false;
    }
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
    const qint64 needed = 8 * TotalSize(inputs);
    const QStorageInfo storage(QDir::tempPath());
    const qint64 free = storage.bytesAvailable();
    if (free < 0 || free >= needed)
        return true;
    const QString text = LogPrintf(
        "Not enough space.\n\n%s has %lld free bytes,\nand the required free space is %lld.\n\n", storage.rootPath(),
        (long long)free, (long long)needed);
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
    const int code =
        ps_RenderPDF(inputs, pdfPath, listMode, false, includeExtension, prefix, suffix, keep, &progress, skipped);
    progress.Hide();
    progress.DestroyWindow();
    return code;
}

int RunPdfRendition(QWidget* owner, const PdfRenditionRequest& request, QString* outputFolder)
{
    int code = PDF_BAD_OUTPUT;
    const QString& pdfPath = request.pdfPath;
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
    WriteProfileString(kStepsSection, QStringLiteral("OutputPath"), folder);
    if (request.processedPath)
        WriteProfileString(kStepsSection, QStringLiteral("Binder Processed Path"), *request.processedPath);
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
    if (request.listMode && !EnoughSpaceForBinding(request.inputs))
        return PDF_NO_SPACE;
    QStringList skipped;
    code = RunBindingWithProgress(owner, request.program,
                                  request.listMode ? request.inputs.join(u'|') : request.inputFile, pdfPath,
                                  request.listMode, request.includeExtension, request.prefix, request.suffix,
                                  request.keep, &skipped);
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
    if (!skipped.isEmpty())
        text += QStringLiteral("\n\nThese documents could not be converted and were left out:\n") + skipped.join(u'\n');
    if (AppMessageBox(text, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ViewPdf(pdfPath, {}, viewerTexts);
}

bool ViewPdf(const QString& pdfPath, const std::function<bool(const QString&)>& viewer, bool viewerTexts)
{
    if (g_openFailed)
        return ViewWithTheSuitesViewer(pdfPath, {}, viewer, viewerTexts);
    // The desktop is asked which program opens PDF files before anything is started: without
    // one its opener would only fail, sooner or later.
    bool answered = false;
    if (DesktopHandlerOf(QStringLiteral("application/pdf"), &answered).isEmpty() && answered)
        return ViewWithTheSuitesViewer(pdfPath, QStringLiteral("The desktop has no program for PDF files."), viewer,
                                       viewerTexts);
    auto opener = std::make_unique<plat::ChildProcess>();
    if (!opener->start(g_opener, {pdfPath}))
        return ViewWithTheSuitesViewer(pdfPath, opener->errorText() + u'.', viewer, viewerTexts);
    // The opener may run as long as the viewer it starts; whenever it ends with a failure, the
    // suite's viewer shows the file instead.
    new OpenerWatch(std::move(opener), [pdfPath, viewer, viewerTexts](int code) {
        if (code != 0)
            ViewWithTheSuitesViewer(pdfPath, QStringLiteral("%1 ended with %2.").arg(g_opener).arg(code), viewer,
                                    viewerTexts);
    });
    return true;
}

bool ViewRenderedPdf(const QString& pdfPath)
{
    return ViewPdf(pdfPath);
}

void FinishPendingPdfViews()
{
    while (g_watchedOpeners > 0 && QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void OfferLogAfterFailure(int code)
{
    const QString log = GetLogFileName();
    if (!log.isEmpty() && GetFileSize64(log) > 0) {
        const QString text = FormatString(
            "Rendering PDF failed with the error code[%d].\nThe detail log is stored in %s. Would you like to open the logfile?",
            code, log);
        QString error;
        if (AppMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES && !OpenWith(g_opener, log, &error))
            LogPrintf("Opening %s failed: %s", log, error);
        return;
    }
    AppMessageBox(FormatString("Rendering to PDF failed with the error code[%d].\nSince Logging is disabled, the "
                               "logfile doesn't exist.",
                               code),
                  MB_OK);
}
