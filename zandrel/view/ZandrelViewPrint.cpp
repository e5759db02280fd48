// CZandrelView: printing the list, its print preview and the PDF of the list (File > Print,
// Print Preview, Save Output as PDF file), all through the list printer m_printCtrl.
#include "zandrel/view/ZandrelView.h"

#include "zandrel/view/FolderListModel.h"
#include "zandrel/view/ZandrelImageList.h"
#include "zandrel/model/RootFolders.h"
#include "rendition/ui/PdfRenditionSteps.h"

#include "Common/ui/FilePicker.h"
#include "Common/feedback/Messages.h"
#include "Common/files/LocalFileSystem.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/text/StringTable.h"
#include "platform/AtomicFile.h"
#include "platform/FileInfo.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/ui/ModalDialog.h"

#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrintPreviewDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>

#include <unistd.h>

namespace {

// The same profile section from which CustomPDFRendition reads KeepPS; the key holds the folder of
// the last chosen PDF.
const QString kPdfSection = QStringLiteral("PDFRendition");
const QString kOutputPath = QStringLiteral("OutputPath");

} // namespace

void CZandrelView::setUpPrintCtrl()
{
    // The fixed look of the printout. What changes from job to job is set by preparePrintJob.
    m_printCtrl.m_bClip = true;
    m_printCtrl.m_bGrid = true;
    m_printCtrl.m_bRowRule = true;
    m_printCtrl.m_strHeaderFont = QStringLiteral("Arial");
    m_printCtrl.m_strListFont = QStringLiteral("Arial");
    m_printCtrl.m_nFontSize = 9;
    m_printCtrl.m_strFooterFont = QStringLiteral("Times New Roman");
    m_printCtrl.m_nFooterFontSize = 9;
    m_printCtrl.SetOrientation(false);
}

void CZandrelView::preparePrintJob(int statusFilter)
{
    // Rows, roots and filter may have changed since the last job, so each print, preview or PDF
    // run calls this before using m_printCtrl.
    m_printCtrl.m_pList = ListModel();
    // The images are built for the first job and reused by later ones.
    if (m_hSmallImages.empty())
        m_hSmallImages = CreateZandrelImageList();
    m_printCtrl.m_imageList = m_hSmallImages;
    m_printCtrl.m_strTitle = PrintListTitle();
    m_printCtrl.m_bBothSides = !IsRightSideBlank();
    m_printCtrl.m_nStatusFilter = statusFilter;
}

QString CZandrelView::PrintListTitle() const
{
    const RootFolders* roots = m_model.GetRootFolders();
    if (!roots)
        return {};
    return PrintTitle(roots->m_strFiles[0], roots->m_strFiles[1]);
}

bool CZandrelView::CanPrintList() const
{
    const RootFolders* roots = m_model.GetRootFolders();
    // A left root is enough to print; the right one is not tested here, and preparePrintJob turns
    // m_bBothSides off when the right side is blank.
    return roots && !roots->m_strFiles[0].isEmpty() && m_bPostScriptPrinter;
}

bool CZandrelView::CanSaveDiffsAsPDF() const
{
    return CanPrintList() && CountAnyDiffItems() > 0;
}

bool CZandrelView::OnFilePrint()
{
    // Tested again here because the menu's state is not a sufficient guard: AddPrintCommands
    // enables the print action whenever the menu closes, so Ctrl+P can arrive with nothing to
    // print.
    if (!CanPrintList())
        return false;
    preparePrintJob(m_nOutputDiffOption);
    // The dialog and Print share this one printer object, which is how the user's choices in the
    // dialog reach the job.
    QPrinter& printer = m_printCtrl.Printer();
    QPrintDialog dialog(&printer, this);
    plat::DialogRequest request;
    request.kind = QStringLiteral("QPrintDialog");
    request.title = dialog.windowTitle();
    if (plat::execModal(dialog, request) != QDialog::Accepted)
        return false;
    // Cancelling gives false above; an accepted dialog gives true if Print returns a positive
    // result.
    return m_printCtrl.Print(printer, PrintListTitle()) > 0;
}

void CZandrelView::OnFilePrintPreview()
{
    if (!CanPrintList())
        return;
    preparePrintJob(m_nOutputDiffOption);
    QPrintPreviewDialog dialog(&m_printCtrl.Printer(), this);
    const QString title = PrintListTitle();
    // The preview asks for its pages through this signal and may do so repeatedly, for instance
    // after a change of page layout, so the handler must be able to print the list again from the
    // start. The title is captured once and stays the same for all of these runs.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this, title](QPrinter* printer) { m_printCtrl.Print(*printer, title); });
    plat::DialogRequest request;
    request.kind = QStringLiteral("QPrintPreviewDialog");
    request.title = dialog.windowTitle();
    plat::execModal(dialog, request);
}

bool CZandrelView::SaveOutputAsPDF(int option)
{
    const QString title = PrintListTitle();
    const QString folder = GetProfileString(kPdfSection, kOutputPath);
    QString pdfPath;
    // The picker starts in the remembered folder if that still exists, else no folder is given.
    // The filter resource has the form "label|pattern|", of which the part before the first '|' is
    // used: "PDF Files (*.pdf)|*.pdf|" becomes "PDF Files (*.pdf)".
    if (!PickFile(this,
                  {.title = LoadResString(9028, QStringLiteral("Enter the Output PDF filename")),
                   .folder = !folder.isEmpty() && plat::isDirectory(folder) ? folder : QString(),
                   .filter = LoadResString(9055, QStringLiteral("PDF Files (*.pdf)|*.pdf|")).section(u'|', 0, 0),
                   .acceptMode = QFileDialog::AcceptSave,
                   .fileMode = QFileDialog::AnyFile,
                   .defaultSuffix = QStringLiteral("pdf")},
                  &pdfPath))
        return false;
    if (pdfPath.isEmpty() || plat::isDirectory(pdfPath))
        return false;
    // Stored before the PDF is made, so the next picker starts in this folder even if the run
    // fails.
    WriteProfileString(kPdfSection, kOutputPath, plat::parentPath(pdfPath));

    preparePrintJob(option);
    const QString workFile = m_printCtrl.PrintToPostScriptFile(this, !IsRightSideBlank(), title, option);
    // An empty name is the list printer's sign of failure and is reported. A name whose file does
    // not exist ends the run below without a message.
    if (workFile.isEmpty()) {
        AppMessageBox(LoadResString(9029, QStringLiteral("Error occurred during PDF creation...")), MB_OK);
        return false;
    }
    if (!plat::pathExists(workFile))
        return false;
    // The work file already is the PDF: it goes into place in one step, so that a failed write
    // leaves a file that was there before as it was; the work file goes whatever the result.
    QByteArray pdf;
    QString error;
    // The write is not attempted when the read fails, so error describes the step that stopped the
    // run.
    const bool written = plat::readWholeFile(workFile, pdf, &error) && plat::writeFileAtomically(pdfPath, pdf, &error);
    LocalFileSystem::Instance().RemoveFile(workFile);
    if (!written) {
        // The log gets the detailed reason, the user a general message.
        LogPrintf("Writing [%s] failed: %s", pdfPath, error);
        AppMessageBox(LoadResString(9029, QStringLiteral("Error occurred during PDF creation...")), MB_OK);
        return false;
    }
    const QString done =
        FormatString(LoadResString(9030, QStringLiteral("PDF file %s has been successfully created...\nDo you want to view it?")),
                     plat::displayPath(pdfPath));
    // Shown by the desktop's viewer, else by Tolvery; the user is told when neither can.
    if (AppMessageBox(done, MB_YESNO | MB_ICONQUESTION) == IDYES)
        ViewRenderedPdf(pdfPath);
    // The PDF is in place by now, so the result is true whether or not the user wants to view it.
    return true;
}

bool CZandrelView::OnSaveDiffsAsPDF()
{
    m_nOutputDiffOption = PRINT_DIFFERENT_FILES;
    // The question is asked when the two counts show that there is more than differing files. With
    // 5 differing items of which 3 are different files it appears; with 3 and 3 it is skipped and
    // the narrower filter stays.
    if (CountAnyDiffItems() != CountDifferentFiles()
        && AppMessageBox(QStringLiteral("Do you also want to output the item(s) existing in only one folder(s)?"),
                         MB_YESNO | MB_ICONQUESTION)
               == IDYES)
        m_nOutputDiffOption = PRINT_ALL_BUT_IDENTICAL;
    const bool written = SaveOutputAsPDF(m_nOutputDiffOption);
    // OnFilePrint and OnFilePrintPreview take their filter from this same member, so it goes back
    // to all rows; otherwise the next printout would still be limited to differences.
    m_nOutputDiffOption = PRINT_ALL_ROWS;
    return written;
}

void CZandrelView::AddPrintCommands(QMenu* file)
{
    // Read before anything is inserted, so that the new entries land above the action that was
    // last, with separators around them. In an empty menu it is null, and Qt then appends them
    // instead.
    QAction* last = file->actions().isEmpty() ? nullptr : file->actions().last();
    auto* print = new QAction(QStringLiteral("&Print...\tCtrl+P"), file);
    print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(print, &QAction::triggered, this, [this] { OnFilePrint(); });
    auto* preview = new QAction(QStringLiteral("Print Pre&view..."), file);
    connect(preview, &QAction::triggered, this, &CZandrelView::OnFilePrintPreview);
    auto* pdfMenu = new QMenu(QStringLiteral("Save Output as PD&F file"), file);
    // The filter is set explicitly, so this entry does not depend on what an earlier command left
    // in the member.
    QAction* pdfAll = pdfMenu->addAction(QStringLiteral("&All"), this, [this] {
        m_nOutputDiffOption = PRINT_ALL_ROWS;
        SaveOutputAsPDF(m_nOutputDiffOption);
    });
    QAction* pdfDiffs = pdfMenu->addAction(QStringLiteral("Only &Differences"), this, [this] { OnSaveDiffsAsPDF(); });
    file->insertSeparator(last);
    file->insertAction(last, print);
    file->insertAction(last, preview);
    file->insertMenu(last, pdfMenu);
    file->insertSeparator(last);

    // What can be printed changes with the roots and rows, so the states are worked out each time
    // the menu opens. The action pointers are captured by value because the local variables are
    // gone by then; the objects themselves belong to the menu.
    connect(file, &QMenu::aboutToShow, this, [=, this] {
        print->setEnabled(CanPrintList());
        preview->setEnabled(CanPrintList());
        pdfMenu->setEnabled(CanPrintList());
        pdfAll->setEnabled(CanPrintList());
        pdfDiffs->setEnabled(CanSaveDiffsAsPDF());
    });
    // A disabled action takes no key: Ctrl+P is enabled again once the menu closes.
    connect(file, &QMenu::aboutToHide, this, [print] { print->setEnabled(true); });
}
