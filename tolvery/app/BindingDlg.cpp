/*
 * Runs the dialog that turns a folder tree, or a text file describing one, into a single PDF. The
 * constructor builds and connects the widgets, then OnInitDialog fills them from the profile.
 * m_nChoice (0 folder, 1 text file) decides which group is enabled and which source names the PDF;
 * m_strOutputFolder is where that PDF is proposed. OnGeneratePDF hands the entries to
 * RunPdfRendition through RenderPDF, and the returned code decides whether the dialog closes.
 */
#include "tolvery/app/BindingDlg.h"

#include "platform/FileInfo.h"

#include "rendition/ui/PdfRenditionSteps.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/Shortcuts.h"
#include "Common/ui/BrowseForFolder.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDirIterator>
#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

namespace tolvery {
namespace {

const QString kSection = QStringLiteral("PDFRendition");

// Counts files in the folder and its subfolders, hidden ones included, and gives up once the count
// has passed stopAfter. With stopAfter 10, a folder of 500 files returns 11, which says "more than
// 10" but not how many. Linked folders are not entered.
int CountFiles(const QString& folder, int stopAfter)
{
    int count = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext() && count <= stopAfter) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

// The group layouts move their widgets into the group boxes, but the two radio buttons stay direct
// children of the dialog. Sharing that parent is what makes Qt treat them as an exclusive pair.
cPDFBindDlg::cPDFBindDlg(QWidget* parent, const QString& folder, bool keepPS) : QDialog(parent), m_bKeepPS(keepPS)
{
    setWindowTitle(QStringLiteral("Custom PDF Rendition"));
    m_pUseFolder = new QRadioButton(QStringLiteral("Use the &existing folder structure."), this);
    m_pUseFile = new QRadioButton(QStringLiteral("Use &Input Text file containing the folder tree information."), this);
    m_pFolder = new QLineEdit(folder, this);
    m_pBrowseFolder = new QPushButton(QStringLiteral("Browse &Folder..."), this);
    m_pTopLevel = new QCheckBox(QStringLiteral("Use the above folder as a &top-level PDF bookmark."), this);
    m_pIncludeExt = new QCheckBox(QStringLiteral("Include the file extensions in PDF bookmark."), this);
    m_pSurround = new QCheckBox(QStringLiteral("Surround Folder names other than \"[\" and \"]\" with"), this);
    m_pSurround1 = new QLineEdit(this);
    m_pSurround2 = new QLineEdit(this);
    m_pInputFile = new QLineEdit(this);
    m_pBrowseInput = new QPushButton(QStringLiteral("&Browse..."), this);
    m_pEditInput = new QPushButton(QStringLiteral("E&dit Input file"), this);
    m_pCheckSyntax = new QPushButton(QStringLiteral("Check Synta&x Error in Input Text file"), this);
    m_pOutput = new QLineEdit(this);
    m_pBrowseOutput = new QPushButton(QStringLiteral("Browse &PDF File..."), this);
    m_pRemember = new QCheckBox(QStringLiteral("&Remember this output location for future PDF rendition."), this);
    m_pGenerate = new QPushButton(QStringLiteral("&Generate PDF"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_pGenerate->setDefault(true);

    auto* layout = new QGridLayout(this);
    int row = 0;
    layout->addWidget(new QLabel(QStringLiteral("A single PDF will be generated using a multiple files."), this), row++, 0, 1, 4);
    layout->addWidget(m_pUseFolder, row++, 0, 1, 4);
    auto* folderGroup = new QGroupBox(QStringLiteral("Using the existing folder structure"), this);
    auto* folderLayout = new QGridLayout(folderGroup);
    folderLayout->addWidget(new QLabel(QStringLiteral("Folder Name:"), folderGroup), 0, 0);
    folderLayout->addWidget(m_pFolder, 0, 1, 1, 2);
    folderLayout->addWidget(m_pBrowseFolder, 0, 3);
    folderLayout->addWidget(m_pTopLevel, 1, 0, 1, 4);
    folderLayout->addWidget(m_pIncludeExt, 2, 0, 1, 4);
    folderLayout->addWidget(m_pSurround, 3, 0);
    folderLayout->addWidget(m_pSurround1, 3, 1);
    folderLayout->addWidget(new QLabel(QStringLiteral("&&"), folderGroup), 3, 2);
    folderLayout->addWidget(m_pSurround2, 3, 3);
    layout->addWidget(folderGroup, row++, 0, 1, 4);
    layout->addWidget(m_pUseFile, row++, 0, 1, 4);
    auto* fileGroup = new QGroupBox(QStringLiteral("Using Input Text file"), this);
    auto* fileLayout = new QGridLayout(fileGroup);
    fileLayout->addWidget(new QLabel(QStringLiteral("Input Text file for Binding Information:"), fileGroup), 0, 0, 1, 3);
    fileLayout->addWidget(m_pInputFile, 1, 0, 1, 2);
    fileLayout->addWidget(m_pBrowseInput, 1, 2);
    fileLayout->addWidget(m_pEditInput, 2, 0);
    fileLayout->addWidget(m_pCheckSyntax, 2, 1, 1, 2);
    auto* sample = new QPushButton(QStringLiteral("View &sample file"), fileGroup);
    connect(sample, &QPushButton::clicked, this,
            [] { OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("__input_text_file")); });
    fileLayout->addWidget(sample, 3, 0);
    layout->addWidget(fileGroup, row++, 0, 1, 4);
    layout->addWidget(new QLabel(QStringLiteral("Output PDF filename:"), this), row, 0);
    layout->addWidget(m_pOutput, row, 1, 1, 2);
    layout->addWidget(m_pBrowseOutput, row++, 3);
    layout->addWidget(m_pRemember, row++, 0, 1, 4);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    connect(help, &QPushButton::clicked, this,
            [] { OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("_5.4_renderPDF")); });
    layout->addWidget(help, row, 0);
    layout->addWidget(m_pGenerate, row, 2);
    layout->addWidget(cancel, row, 3);

    // setChecked does not emit clicked, so SetChoice can tick the buttons without being called
    // again.
    connect(m_pUseFolder, &QRadioButton::clicked, this, [this] { SetChoice(0); });
    connect(m_pUseFile, &QRadioButton::clicked, this, [this] { SetChoice(1); });
    connect(m_pBrowseFolder, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
    connect(m_pBrowseInput, &QPushButton::clicked, this, [this] {
        const QString chosen = ChooseRenditionFile(this, QStringLiteral("Select the Input Text file"),
                                                   QStringLiteral("Text Files (*.txt)"),
                                                   QFileInfo(m_pInputFile->text()).absolutePath(), false, 147);
        if (!chosen.isEmpty()) {
            m_pInputFile->setText(chosen);
            ProposeOutput();
        }
    });
    connect(m_pEditInput, &QPushButton::clicked, this, [this] { EditBindingInputFile(m_pInputFile->text()); });
    connect(m_pCheckSyntax, &QPushButton::clicked, this, [this] { ShowBindingInputSyntax(m_pInputFile->text()); });
    connect(m_pBrowseOutput, &QPushButton::clicked, this, [this] {
        const QString chosen = ChooseRenditionFile(this, QStringLiteral("Enter the Output PDF filename"),
                                                   QStringLiteral("PDF Files (*.pdf)"), m_strOutputFolder, true, 152);
        if (!chosen.isEmpty()) {
            m_pOutput->setText(chosen);
            // Makes the next ProposeOutput stay in the folder just picked.
            m_strOutputFolder = QFileInfo(chosen).absolutePath();
        }
    });
    connect(m_pGenerate, &QPushButton::clicked, this, [this] { OnGeneratePDF(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A folder from the caller settles the choice: OnInitDialog reads the stored one only while
    // m_nChoice is negative.
    if (!folder.isEmpty())
        m_nChoice = 0;
    // Has to follow the creation of the widgets, because it fills, ticks and enables them.
    OnInitDialog();
}

bool cPDFBindDlg::OnInitDialog()
{
    if (m_pFolder->text().isEmpty())
        m_pFolder->setText(GetProfileString(kSection, QStringLiteral("Binder Processed Path")));
    // A missing entry counts as 1, so remembering starts switched on. A stored value other than 1
    // switches it off and is written back below as 0.
    const bool remember = GetProfileInt(kSection, QStringLiteral("UsePrevOutputPath"), 1) == 1;
    m_pRemember->setChecked(remember);
    // The output folder is the stored path if remembering is on, else the source folder, else the
    // program's folder; each fallback applies only while the string is empty. With remembering off
    // and the source "/data/in", the PDF is proposed in "/data/in".
    if (remember)
        m_strOutputFolder = GetProfileString(kSection, QStringLiteral("OutputPath"));
    if (m_strOutputFolder.isEmpty())
        m_strOutputFolder = m_pFolder->text();
    if (m_strOutputFolder.isEmpty())
        m_strOutputFolder = QCoreApplication::applicationDirPath();
    if (m_nChoice < 0)
        m_nChoice = GetProfileInt(kSection, QStringLiteral("Binding Choice"), 0) == 1 ? 1 : 0;
    m_pTopLevel->setChecked(GetProfileInt(kSection, QStringLiteral("Include Parent as TopLevel"), 0) != 0);
    m_pIncludeExt->setChecked(GetProfileInt(kSection, QStringLiteral("Include File Extension"), 1) != 0);
    m_pSurround->setChecked(GetProfileInt(kSection, QStringLiteral("NonDefault Surround FolderName"), 0) != 0);
    m_pSurround1->setText(GetProfileString(kSection, QStringLiteral("SurroundString1")));
    m_pSurround2->setText(GetProfileString(kSection, QStringLiteral("SurroundString2")));
    m_pInputFile->setText(GetProfileString(kSection, QStringLiteral("Input TextFile")));
    SetChoice(m_nChoice);
    // The values in effect are stored before the user confirms anything, so they stay in the
    // profile, defaults included, even after Cancel.
    WriteProfileInt(kSection, QStringLiteral("UsePrevOutputPath"), remember ? 1 : 0);
    WriteProfileString(kSection, QStringLiteral("OutputPath"), m_strOutputFolder);
    WriteProfileString(kSection, QStringLiteral("Binder Processed Path"), m_pFolder->text());
    WriteProfileInt(kSection, QStringLiteral("Binding Choice"), m_nChoice);
    WriteProfileInt(kSection, QStringLiteral("Include Parent as TopLevel"), m_pTopLevel->isChecked() ? 1 : 0);
    WriteProfileInt(kSection, QStringLiteral("Include File Extension"), m_pIncludeExt->isChecked() ? 1 : 0);
    WriteProfileInt(kSection, QStringLiteral("NonDefault Surround FolderName"), m_pSurround->isChecked() ? 1 : 0);
    WriteProfileString(kSection, QStringLiteral("SurroundString1"), m_pSurround1->text());
    WriteProfileString(kSection, QStringLiteral("SurroundString2"), m_pSurround2->text());
    WriteProfileString(kSection, QStringLiteral("Input TextFile"), m_pInputFile->text());
    // Comes last because the name depends on the choice, the output folder and the source fields
    // set above.
    ProposeOutput();
    return true;
}

// Builds the output path from the source's name and overwrites the field, typed text included.
// Source folder "/data/Reports" and output folder "/out" give "/out/Reports.pdf". If the source
// has no name, the field is left alone.
void cPDFBindDlg::ProposeOutput()
{
    QString name;
    if (m_nChoice == 0) {
        // cleanPath drops a trailing slash; without it, fileName() of "/data/Reports/" would be
        // empty and nothing would be proposed.
        name = QFileInfo(QDir::cleanPath(m_pFolder->text())).fileName();
    } else {
        name = QFileInfo(m_pInputFile->text()).fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        // Cuts the last extension only: "tree.v2.txt" becomes "tree.v2". A name whose only dot
        // comes first, such as ".txt", is kept whole rather than emptied.
        if (dot > 0)
            name.truncate(dot);
    }
    if (!name.isEmpty())
        m_pOutput->setText(m_strOutputFolder + u'/' + name + QStringLiteral(".pdf"));
}

// Keeps m_nChoice, the ticks and the enabled groups in step. It does not touch the output field,
// so a switch leaves the earlier proposal there until a source is browsed.
void cPDFBindDlg::SetChoice(int choice)
{
    m_nChoice = choice;
    m_pUseFolder->setChecked(choice == 0);
    m_pUseFile->setChecked(choice == 1);
    EnableForChoice();
}

// Disabled widgets keep their contents, so switching back shows the earlier entries, and
// OnGeneratePDF passes on both sources whatever the choice.
void cPDFBindDlg::EnableForChoice()
{
    const bool folder = m_nChoice == 0;
    for (QWidget* widget : std::initializer_list<QWidget*>{m_pFolder, m_pBrowseFolder, m_pTopLevel, m_pIncludeExt,
                                                          m_pSurround, m_pSurround1, m_pSurround2})
        widget->setEnabled(folder);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_pInputFile, m_pBrowseInput, m_pEditInput, m_pCheckSyntax})
        widget->setEnabled(!folder);
}

void cPDFBindDlg::OnBrowseFolder()
{
    // Works on a copy, so the field changes only once the folder is picked and any question about
    // its size is answered with yes.
    QString folder = m_pFolder->text();
    if (!BrowseForFolder(this, QStringLiteral("Select a folder to be used as a PDF source."), folder))
        return;
    // This count stops at 11, so a huge folder is not walked in full just to learn that the
    // question is needed. Exactly 10 files raise no question; from 11 on, a second, full walk gets
    // the number for the message.
    const int files = CountFiles(folder, 10);
    if (files > 10) {
        const int exact = CountFiles(folder, INT_MAX);
        const QString text = FormatString(
            "You just chose the folder\n[%s].\n\nHowever, it contains more than 10 files (exactly %d files).\nThis will "
            "cause the PDF rendition to take very long.\n\nAre you sure you want to continue?\nTo choose a different "
            "folder,\nanswer \"No\" and click \"Browse Folder...\".",
            folder, exact);
        if (AppMessageBox(text, MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
    }
    m_pFolder->setText(folder);
    ProposeOutput();
}

void cPDFBindDlg::OnGeneratePDF()
{
    // The brackets apply unless the tick replaces both marks; an empty custom field then gives an
    // empty mark, not a bracket.
    QString prefix = QStringLiteral("[");
    QString suffix = QStringLiteral("]");
    if (m_pSurround->isChecked()) {
        prefix = m_pSurround1->text();
        suffix = m_pSurround2->text();
    }
    // Saved before the question and the run, so these four settings survive both a No and a failed
    // rendition.
    WriteProfileInt(kSection, QStringLiteral("UsePrevOutputPath"), m_pRemember->isChecked() ? 1 : 0);
    WriteProfileInt(kSection, QStringLiteral("NonDefault Surround FolderName"), m_pSurround->isChecked() ? 1 : 0);
    WriteProfileString(kSection, QStringLiteral("SurroundString1"), m_pSurround1->text());
    WriteProfileString(kSection, QStringLiteral("SurroundString2"), m_pSurround2->text());
    const QString output = m_pOutput->text().trimmed();
    // An existing PDF is the user's: it is replaced only after a yes.
    plat::FileStat existing;
    // Only an existing file raises the question; an empty path or a folder goes straight on to
    // RenderPDF. A No leaves the dialog open with its entries.
    if (!output.isEmpty() && plat::statPath(output, existing) && !existing.isDir
        && AppMessageBox(FormatString("The following output file already exists:\n%s\n\nDo you want to overwrite it?",
                                      output),
                         MB_YESNO | MB_ICONQUESTION)
               != IDYES)
        return;
    const int code = RenderPDF(m_pFolder->text(), m_pInputFile->text(), output, m_nChoice == 0,
                               m_pIncludeExt->isChecked(), prefix, suffix, m_bKeepPS);
    // Codes in this range keep the dialog open so that the entries can be changed; others set
    // m_bDone and close it. The test relies on the order of the constants, so adding or moving one
    // can change which results close the dialog.
    if (code >= PDF_BAD_OUTPUT && code <= PDF_NO_SPACE)
        return;
    m_bDone = true;
    accept();
}

// Packs the entries into a request and returns the code of RunPdfRendition unchanged. Not
// everything comes from the arguments: the top-level tick is read from the dialog and
// m_strOutputFolder is passed by address. listMode is true for the folder choice and false for the
// text file.
int cPDFBindDlg::RenderPDF(const QString& folder, const QString& inputFile, const QString& pdfPath, bool listMode,
                           bool includeExtension, const QString& prefix, const QString& suffix, bool keepPS)
{
    PdfRenditionRequest request;
    request.program = QStringLiteral("Tolvery");
    request.listMode = listMode;
    // An empty folder adds no entry, instead of an empty string in the list.
    if (!folder.isEmpty())
        request.inputs << folder;
    request.foldersOnly = true;
    request.inputFile = inputFile;
    request.pdfPath = pdfPath;
    request.includeExtension = includeExtension;
    request.prefix = prefix;
    request.suffix = suffix;
    request.keep = keepPS;
    request.viewerTexts = true;
    request.processedPath = folder;
    request.includeParent = m_pTopLevel->isChecked();
    return RunPdfRendition(this, request, &m_strOutputFolder);
}

// The constructor has already filled the widgets, so this only runs the dialog; a second call
// starts with the entries the first one left.
int cPDFBindDlg::DoModal()
{
    return plat::execModal(*this, plat::okCancelRequest(QStringLiteral("cPDFBindDlg"), windowTitle(), IDD));
}

} // namespace tolvery
