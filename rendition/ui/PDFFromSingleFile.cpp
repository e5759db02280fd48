/*
 * Renders one document to PDF by running a separate viewer program and judging the result by the
 * file it leaves. The constructor builds the form and lets OnInitDialog propose an output name. OK
 * leads to OnOK, which checks the converter and the output path, stores the settings, starts the
 * viewer with the list from ViewerArguments and waits for it, asking the user at intervals whether
 * to go on. The dialog closes when OnOK returns true, which means that the attempt is over, not
 * that it succeeded.
 */
#include "rendition/ui/PDFFromSingleFile.h"

#include "rendition/ui/OivtDownload.h"
#include "rendition/ui/PdfRenditionSteps.h"

#include "Common/ui/FilePicker.h"
#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "platform/Process.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

const QString kSingleFileSection = QStringLiteral("PDFRendition");
constexpr int kWaitStepMs = 100;
// 300,000 ms, which is 3,000 wait steps of 100 ms. The count is reset after each question, so the
// next one comes after as many steps again.
constexpr int kAskAfterMs = 5 * 60 * 1000;

} // namespace

cPDFFromSingleFile::cPDFFromSingleFile(const QString& document, const QString& viewerPath, QWidget* parent)
    : QDialog(parent), m_strDocument(document), m_strViewer(viewerPath)
{
    setWindowTitle(QStringLiteral("Rendering a file to PDF"));
    m_pDocument = new QLineEdit(this);
    m_pOutput = new QLineEdit(this);
    m_pRemember = new QCheckBox(QStringLiteral("Remember this output location for future PDF rendition."), this);
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("A Filename for PDF Rendition:"), this), 0, 0, 1, 2);
    layout->addWidget(m_pDocument, 1, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Output PDF Filename:"), this), 2, 0);
    layout->addWidget(browse, 2, 1);
    layout->addWidget(m_pOutput, 3, 0, 1, 2);
    layout->addWidget(m_pRemember, 4, 0, 1, 2);
    layout->addWidget(buttons, 5, 0, 1, 2);
    resize(560, 200);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (OnOK())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, [this] {
        // The picker is told not to ask about an existing file. The chosen name only goes into the
        // edit field, and OnOK checks whatever stands there when OK is pressed.
        const QString chosen = PickFile(this, {.title = QStringLiteral("Enter the Output PDF filename"),
                                               .folder = m_strOutputFolder,
                                               .filter = QStringLiteral("PDF Files (*.pdf)"),
                                               .acceptMode = QFileDialog::AcceptSave,
                                               .fileMode = QFileDialog::AnyFile,
                                               .options = QFileDialog::DontConfirmOverwrite,
                                               .id = 9054});
        if (chosen.isEmpty())
            return;
        m_pOutput->setText(chosen);
        m_strOutputFolder = QFileInfo(m_pOutput->text()).absolutePath();
    });
    OnInitDialog();
}

bool cPDFFromSingleFile::OnInitDialog()
{
    m_pDocument->setText(m_strDocument);
    m_pRemember->setChecked(GetProfileInt(kSingleFileSection, QStringLiteral("UsePrevOutputPath"), 1) == 1);
    m_strOutputFolder = GetProfileString(kSingleFileSection, QStringLiteral("OutputPath"));
    if (m_strOutputFolder.isEmpty())
        m_strOutputFolder = QFileInfo(m_strDocument).absolutePath();
    QString name = QFileInfo(m_strDocument).fileName();
    // The first dot decides whether to cut, the last one where: "report.v2.docx" proposes
    // "report.v2.pdf". A name with no dot, or starting with one, is kept whole, so ".profile"
    // becomes ".profile.pdf".
    const qsizetype firstDot = name.indexOf(u'.');
    if (firstDot > 0)
        name.truncate(name.lastIndexOf(u'.'));
    m_pOutput->setText(m_strOutputFolder + u'/' + name + QStringLiteral(".pdf"));
    return true;
}

// Takes the document from the edit field, so a name changed by the user counts, and makes it
// absolute. The arguments stay a list, so a path with spaces remains one argument without added
// quotes.
QStringList cPDFFromSingleFile::ViewerArguments(const QString& pdfPath, bool keepPS) const
{
    QStringList arguments{QStringLiteral("-PDF"), QFileInfo(m_pDocument->text()).absoluteFilePath(),
                          QStringLiteral("-OUT:") + pdfPath};
    if (keepPS)
        arguments << QStringLiteral("-KEEPPS");
    return arguments;
}

bool cPDFFromSingleFile::OnOK()
{
    if (ShowOivtDownloadIfMissing(this))
        return false;
    const QString output = m_pOutput->text().trimmed();
    int code = 0;
    if (!CheckPdfOutputPath(output, &code))
        return false;
    // Taken from the checked name, as the user may have typed another folder. Both settings are
    // stored before the run and so persist even if it fails.
    m_strOutputFolder = QFileInfo(output).absolutePath();
    WriteProfileString(kSingleFileSection, QStringLiteral("OutputPath"), m_strOutputFolder);
    WriteProfileInt(kSingleFileSection, QStringLiteral("UsePrevOutputPath"), m_pRemember->isChecked() ? 1 : 0);
    const bool keepPS = GetProfileInt(kSingleFileSection, QStringLiteral("KeepPS"), 0) == 1;
    // Override cursors stack in Qt, so each way out below has to restore this one exactly once:
    // the failed start and the end of the wait loop.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An old file of that name must not pass for the result of this run.
    QFile::remove(output);
    const QStringList arguments = ViewerArguments(output, keepPS);
    plat::ChildProcess viewer;
    // An empty viewer path counts as a failed start without trying one. The failure goes to the
    // log, and the dialog closes.
    if (m_strViewer.isEmpty() || !viewer.start(m_strViewer, arguments)) {
        LogPrintf("Command [%s %s] failed... %s", m_strViewer, arguments.join(u' '), viewer.errorText());
        QApplication::restoreOverrideCursor();
        return true;
    }
    int waited = 0;
    bool asked = false;
    while (!viewer.waitForFinished(kWaitStepMs)) {
        // Lets the windows repaint during the wait. User input is held back, so a second click on
        // OK cannot enter OnOK while this run is going on.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        waited += kWaitStepMs;
        if (waited < kAskAfterMs)
            continue;
        waited = 0;
        const QString text = FormatString(
            "%s:\n\n%s\n\n%s", m_pDocument->text(),
            asked ? QStringLiteral("Another 5 minitues passed to generate a postscript file.")
                  : QStringLiteral("5 minitues passed to generate a postscript file."),
            QStringLiteral("Do you want to wait another 5 more minutes?\n\nIf you click \"No\", this file will be "
                           "skipped for PDF rendition."));
        asked = true;
        if (AppMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES)
            continue;
        // Tested again because the viewer may have ended by itself while the question was on the
        // screen. Either way, the output file below decides the outcome.
        if (viewer.isRunning()) {
            viewer.terminate();
            LogPrintf("Error: Tolvery.exe possibly running infinitely.");
        }
        break;
    }
    QApplication::restoreOverrideCursor();
    // The viewer's exit code is not consulted. Because the old file was removed before the start,
    // a non-empty file here is taken as this run's result, and an empty one as failure.
    if (GetFileSize64(output) > 0) {
        // Calls the hook only if one is set and the PDF landed in the document's own folder,
        // compared without regard to case. It runs before the offer to open the PDF.
        if (QFileInfo(m_pDocument->text()).absolutePath().compare(m_strOutputFolder, Qt::CaseInsensitive) == 0
            && onWrittenBesideDocument)
            onWrittenBesideDocument();
        OfferToOpenPdf(output, {});
    } else {
        AppMessageBox(FormatString("Rendering PDF failed to create the following file:\n%s", output), MB_ICONERROR);
    }
    return true;
}

int cPDFFromSingleFile::DoModal()
{
    return plat::execModal(*this, plat::okCancelRequest(QStringLiteral("cPDFFromSingleFile"), windowTitle(), IDD));
}
