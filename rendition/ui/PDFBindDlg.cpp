/*
 * Lets the user assemble many documents into one PDF and starts the run. Input comes either from
 * the file list or from an input text file; m_nChoice says which, and SetChoice keeps the radio
 * buttons and the enabled controls in step with it. The constructor creates the widgets, connects
 * them and then calls OnInitDialog, which loads the stored settings and proposes an output name.
 * Generate goes through OnGeneratePDF, which checks the choices, and RenderPDF, which packs them
 * into a request for RunPdfRendition; the returned code decides whether the dialog closes.
 */
#include "rendition/ui/PDFBindDlg.h"

#include "rendition/ui/OivtDownload.h"
#include "rendition/ui/PdfRenditionSteps.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/Shortcuts.h"
#include "Common/ui/FileDropListCtrl.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSizeGrip>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// The single-file dialog uses a section of the same name, so "UsePrevOutputPath" and "OutputPath"
// are shared: a folder stored by one dialog is proposed by the other.
const QString kSection = QStringLiteral("PDFRendition");

// Cuts at the last dot only, and not at a dot that starts the name: "D:/in/tree.v2.txt" gives
// "tree.v2", while ".txt" stays ".txt" instead of becoming an empty title.
QString TitleWithoutExtension(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    return name;
}

} // namespace

cPDFBindDlg::cPDFBindDlg(QWidget* parent, const QString& paths, bool keepPS, bool standAlone)
    : QDialog(parent), m_strPaths(paths), m_bKeepPS(keepPS), m_bStandAlone(standAlone)
{
    // Paths handed in by the caller settle the choice here. Otherwise it stays -1, which tells
    // OnInitDialog to take the stored one.
    if (!paths.isEmpty())
        m_nChoice = 0;
    // The log is switched before anything else is set up and switched back in the destructor. Both
    // test m_bStandAlone, so that flag must not change during the dialog's life.
    if (!m_bStandAlone)
        m_strSavedLog = SwitchLogFile(false, QStringLiteral("PDF"), QStringLiteral("txt"));
    setWindowTitle(QStringLiteral("Custom PDF Rendition"));
    setObjectName(QStringLiteral("cPDFBindDlg"));

    m_pUseList = new QRadioButton(
        QStringLiteral("Use the file list below: (Drag and drop files/folders from Explorer or Zandrel)"), this);
    m_pUseFile = new QRadioButton(QStringLiteral("Use &Input Text file containing the folder tree information."), this);
    m_pIncludeExt = new QCheckBox(QStringLiteral("Include the file extensions in PDF bookmark."), this);
    m_pInputFile = new QLineEdit(this);
    m_pBrowseInput = new QPushButton(QStringLiteral("&Browse..."), this);
    m_pEditInput = new QPushButton(QStringLiteral("E&dit Input file"), this);
    m_pCheckSyntax = new QPushButton(QStringLiteral("Check Synta&x Error in Input Text file"), this);
    m_pList = new CFileDropListCtrl(this);
    m_pList->InsertColumn(0, QStringLiteral("Filename"));
    m_pList->InsertColumn(1, QStringLiteral("Path"));
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The index in these two arrays is also the argument of MoveSelection: 0 top, 1 up, 2 down, 3
    // bottom. Reordering them means changing the switch there as well.
    const QStyle::StandardPixmap icons[4] = {QStyle::SP_MediaSkipBackward, QStyle::SP_ArrowUp, QStyle::SP_ArrowDown,
                                             QStyle::SP_MediaSkipForward};
    const char* tips[4] = {"Move to the top", "Move up", "Move down", "Move to the bottom"};
    for (int i = 0; i < 4; ++i) {
        m_pMove[i] = new QPushButton(style()->standardIcon(icons[i]), QString(), this);
        m_pMove[i]->setToolTip(QString::fromLatin1(tips[i]));
        // The index is captured by value, because the loop variable is gone by the time a button
        // is clicked.
        connect(m_pMove[i], &QPushButton::clicked, this, [this, i] { MoveSelection(i); });
    }
    m_pOutput = new QLineEdit(this);
    m_pBrowseOutput = new QPushButton(QStringLiteral("Browse &PDF File..."), this);
    m_pRemember = new QCheckBox(QStringLiteral("&Remember this output location for future PDF rendition."), this);
    m_pGenerate = new QPushButton(QStringLiteral("&Generate PDF"), this);
    m_pCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_pGenerate->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("A single PDF will be generated using multiple files."), this));
    layout->addWidget(m_pUseList);
    layout->addWidget(m_pUseFile);
    auto* inputRow = new QHBoxLayout;
    auto* inputLabel = new QLabel(QStringLiteral("Input TextFile:"), this);
    inputLabel->setBuddy(m_pInputFile);
    inputRow->addWidget(inputLabel);
    inputRow->addWidget(m_pInputFile, 1);
    inputRow->addWidget(m_pBrowseInput);
    layout->addLayout(inputRow);
    auto* inputButtons = new QHBoxLayout;
    inputButtons->addWidget(m_pEditInput);
    inputButtons->addWidget(m_pCheckSyntax);
    auto* sample = new QPushButton(QStringLiteral("View &sample file"), this);
    connect(sample, &QPushButton::clicked, this,
            [] { OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("__input_text_file")); });
    inputButtons->addWidget(sample);
    // Kept as a member so that EnableForChoice can switch it off along with the other input file
    // controls.
    m_pSample = sample;
    inputButtons->addStretch(1);
    layout->addLayout(inputButtons);
    layout->addWidget(m_pIncludeExt);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_pList, 1);
    auto* moveColumn = new QVBoxLayout;
    for (QPushButton* button : m_pMove)
        moveColumn->addWidget(button);
    moveColumn->addStretch(1);
    listRow->addLayout(moveColumn);
    layout->addLayout(listRow, 1);
    auto* outputRow = new QHBoxLayout;
    auto* outputLabel = new QLabel(QStringLiteral("Output PDF filename:"), this);
    outputLabel->setBuddy(m_pOutput);
    outputRow->addWidget(outputLabel);
    outputRow->addWidget(m_pOutput, 1);
    outputRow->addWidget(m_pBrowseOutput);
    layout->addLayout(outputRow);
    layout->addWidget(m_pRemember);
    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    connect(help, &QPushButton::clicked, this,
            [] { OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("_5.4_renderPDF")); });
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(m_pGenerate);
    buttons->addWidget(m_pCancel);
    buttons->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addLayout(buttons);
    resize(640, 520);

    // The handlers listen to clicked, which setChecked does not emit, so the setChecked calls
    // inside SetChoice cannot call it again.
    connect(m_pUseList, &QRadioButton::clicked, this, [this] { SetChoice(0); });
    connect(m_pUseFile, &QRadioButton::clicked, this, [this] { SetChoice(1); });
    connect(m_pBrowseInput, &QPushButton::clicked, this, [this] { BrowseInput(); });
    connect(m_pEditInput, &QPushButton::clicked, this, [this] { EditBindingInputFile(m_pInputFile->text()); });
    connect(m_pCheckSyntax, &QPushButton::clicked, this, [this] { OnCheckSyntax(); });
    connect(m_pBrowseOutput, &QPushButton::clicked, this, [this] { BrowseOutput(); });
    connect(m_pGenerate, &QPushButton::clicked, this, [this] { OnGeneratePDF(); });
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { ShowContextMenu(at); });
    // Comes last because it fills widgets and, through SetChoice, enables or disables nearly all
    // of them; each must exist by now.
    OnInitDialog();
}

cPDFBindDlg::~cPDFBindDlg()
{
    if (!m_bStandAlone)
        SwitchLogFile(true, QStringLiteral("PDF"), QStringLiteral("txt"));
}

bool cPDFBindDlg::OnInitDialog()
{
    const bool remember = GetProfileInt(kSection, QStringLiteral("UsePrevOutputPath"), 1) == 1;
    m_pRemember->setChecked(remember);
    if (remember)
        m_strOutputFolder = GetProfileString(kSection, QStringLiteral("OutputPath"));
    // Reached with an empty folder in two cases: the user does not want the last location
    // remembered, or none is stored yet.
    if (m_strOutputFolder.isEmpty())
        m_strOutputFolder = GetLogFolder();
    // Only a stored 1 selects the input text file; any other value falls back to the list, so
    // m_nChoice is 0 or 1 from here on.
    if (m_nChoice < 0)
        m_nChoice = GetProfileInt(kSection, QStringLiteral("Binding Choice"), 0) == 1 ? 1 : 0;
    m_pIncludeExt->setChecked(GetProfileInt(kSection, QStringLiteral("Include File Extension"), 1) != 0);
    m_pInputFile->setText(GetProfileString(kSection, QStringLiteral("Input TextFile")));
    // Writing back what was just read puts the defaults into the profile on a first start. With
    // the remember box off, the folder written is the log folder chosen above.
    WriteProfileInt(kSection, QStringLiteral("UsePrevOutputPath"), remember ? 1 : 0);
    WriteProfileString(kSection, QStringLiteral("OutputPath"), m_strOutputFolder);
    WriteProfileInt(kSection, QStringLiteral("Binding Choice"), m_nChoice);
    WriteProfileInt(kSection, QStringLiteral("Include Parent as TopLevel"),
                    GetProfileInt(kSection, QStringLiteral("Include Parent as TopLevel"), 0));
    WriteProfileInt(kSection, QStringLiteral("Include File Extension"), m_pIncludeExt->isChecked() ? 1 : 0);
    WriteProfileString(kSection, QStringLiteral("Input TextFile"), m_pInputFile->text());
    SetChoice(m_nChoice);

    // The proposed name follows the input text file if that is the chosen source: "tree.txt" gives
    // "tree.pdf" in the output folder. In list mode, or with no input file stored, it is
    // "Temp.pdf".
    QString title = QStringLiteral("Temp");
    if (m_nChoice == 1 && !m_pInputFile->text().isEmpty())
        title = TitleWithoutExtension(m_pInputFile->text());
    else if (m_nChoice == 0 && !m_strPaths.isEmpty())
        AddRows(m_strPaths.split(u'|', Qt::SkipEmptyParts));
    m_pOutput->setText(m_strOutputFolder + u'/' + title + QStringLiteral(".pdf"));
    return true;
}

void cPDFBindDlg::AddRows(const QStringList& paths)
{
    QStringList ordered = paths;
    // OnDropFiles inserts each at the same row, which reverses them.
    std::reverse(ordered.begin(), ordered.end());
    m_pList->OnDropFiles(ordered);
}

// Joins the Path column and the Filename column without adding a separator, so the Path text has
// to end with its own slash. The row order becomes the order of the inputs in the request.
QStringList cPDFBindDlg::ListPaths() const
{
    QStringList paths;
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
        paths << m_pList->GetItemText(row, 1) + m_pList->GetItemText(row, 0);
    return paths;
}

// Sets both buttons, since the order of the two calls does not matter: Qt refuses to uncheck the
// checked button of an exclusive pair, but checking the other one clears it.
void cPDFBindDlg::SetChoice(int choice)
{
    m_nChoice = choice;
    m_pUseList->setChecked(choice == 0);
    m_pUseFile->setChecked(choice == 1);
    EnableForChoice();
}

// The two groups are exact opposites: what serves the list is on for choice 0, what serves the
// input text file is on otherwise. A new control that belongs to one source needs a line here.
void cPDFBindDlg::EnableForChoice()
{
    const bool list = m_nChoice == 0;
    m_pList->setEnabled(list);
    m_pIncludeExt->setEnabled(list);
    for (QPushButton* button : m_pMove)
        button->setEnabled(list);
    m_pInputFile->setEnabled(!list);
    m_pBrowseInput->setEnabled(!list);
    m_pEditInput->setEnabled(!list);
    m_pCheckSyntax->setEnabled(!list);
    m_pSample->setEnabled(!list);
}

void cPDFBindDlg::BrowseInput()
{
    const QString chosen = ChooseRenditionFile(this, QStringLiteral("Select the Input Text file"),
                                               QStringLiteral("Text Files (*.txt)"),
                                               QFileInfo(m_pInputFile->text()).absolutePath(), false, 9049);
    if (chosen.isEmpty())
        return;
    m_pInputFile->setText(chosen);
    // Picking another input file replaces the output name too, including one the user typed, but
    // keeps the current output folder.
    m_pOutput->setText(m_strOutputFolder + u'/' + TitleWithoutExtension(chosen) + QStringLiteral(".pdf"));
}

void cPDFBindDlg::BrowseOutput()
{
    const QString chosen = ChooseRenditionFile(this, QStringLiteral("Enter the Output PDF filename"),
                                               QStringLiteral("PDF Files (*.pdf)"), m_strOutputFolder, true, 9054);
    if (chosen.isEmpty())
        return;
    m_pOutput->setText(chosen);
    // Remembered so that the next browse starts there and BrowseInput proposes its PDF in the same
    // folder.
    m_strOutputFolder = QFileInfo(chosen).absolutePath();
}

void cPDFBindDlg::OnCheckSyntax()
{
    ShowBindingInputSyntax(m_pInputFile->text());
}

void cPDFBindDlg::ShowContextMenu(const QPoint& at)
{
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("Delete from the list"));
    remove->setEnabled(!m_pList->selectedItems().isEmpty());
    QAction* clear = menu.addAction(QStringLiteral("Clear all"));
    menu.addSeparator();
    menu.addAction(QStringLiteral("Cancel"));
    // The position arrives in viewport coordinates, hence the mapping through the viewport.
    // Dismissing the menu returns null and "Cancel" matches neither branch, so both leave the list
    // alone.
    QAction* chosen = menu.exec(m_pList->viewport()->mapToGlobal(at));
    if (chosen == clear) {
        m_pList->DeleteAllItems();
    } else if (chosen == remove) {
        int first = -1;
        // Runs from the bottom up so that a deletion does not shift the rows still to be tested.
        // It also leaves the topmost deleted row in "first".
        for (int row = m_pList->GetItemCount() - 1; row >= 0; --row) {
            if (m_pList->topLevelItem(row)->isSelected()) {
                m_pList->DeleteItem(row);
                first = row;
            }
        }
        const int count = m_pList->GetItemCount();
        if (count > 0 && first >= 0) {
            // Selects the row that moved into the gap, or the last row if the gap was at the end.
            // Deleting rows 2 and 4 of five leaves three rows and first = 2, so min(2, 2) picks
            // the former row 3.
            QTreeWidgetItem* item = m_pList->topLevelItem(std::min(first, count - 1));
            item->setSelected(true);
            m_pList->setCurrentItem(item);
        }
    }
}

// Moves the selected rows as one block and keeps their order. An empty selection, or a block
// already at the edge it would move towards, changes nothing.
void cPDFBindDlg::MoveSelection(int where)
{
    const int count = m_pList->GetItemCount();
    std::vector<int> selected;
    for (int row = 0; row < count; ++row) {
        if (m_pList->topLevelItem(row)->isSelected())
            selected.push_back(row);
    }
    if (selected.empty())
        return;
    const int first = selected.front();
    const int last = selected.back();
    // Rows were collected in ascending order, so they are adjacent exactly when the span equals
    // their number. Rows 2, 3 and 5 span four rows but are three, and are refused.
    if (last - first + 1 != int(selected.size())) {
        AppMessageBox(QStringLiteral("Items selected must be consecutive."), MB_ICONERROR);
        return;
    }
    const int size = last - first + 1;
    // The target is the row of the block's first item after the move. With six rows and rows 2 and
    // 3 selected, it is 0 for top, 1 for up, 3 for down and 4 for bottom.
    int target = first;
    switch (where) {
    case 0: target = 0; break;
    case 1: target = first - 1; break;
    case 2: target = first + 1; break;
    default: target = count - size; break;
    }
    // Catches moves past either end: rows 4 and 5 of six moved down give target 5, and 5 + 2
    // exceeds 6.
    if (target < 0 || target + size > count || target == first)
        return;
    // Each removal pulls the next row of the block up to index "first", so the same index is taken
    // every time. The items belong to this function until they are inserted again, so no return
    // may come between. Taking C and D out of A B C D E F and inserting at 3 gives A B E C D F.
    QList<QTreeWidgetItem*> block;
    for (int i = 0; i < size; ++i)
        block << m_pList->takeTopLevelItem(first);
    m_pList->insertTopLevelItems(target, block);
    // The selection is set again on the moved rows, so that repeated clicks keep moving the same
    // block.
    m_pList->clearSelection();
    for (QTreeWidgetItem* item : block)
        item->setSelected(true);
    // Shows the end of the block that leads the movement: its first row when going up, its last
    // when going down.
    m_pList->scrollToItem(where <= 1 ? block.front() : block.back());
}

// Each early return leaves the dialog open with its contents. The order matters: the converter
// test comes first, and the question about overwriting is asked only for a name that is not empty.
void cPDFBindDlg::OnGeneratePDF()
{
    if (ShowOivtDownloadIfMissing(this))
        return;
    const bool listMode = m_nChoice == 0;
    WriteProfileInt(kSection, QStringLiteral("Binding Choice"), m_nChoice);
    // RenderPDF splits this string at "|" again, so a path must not contain that character. In
    // file mode m_strPaths keeps its earlier value, and listMode tells the run which source
    // counts.
    if (listMode)
        m_strPaths = ListPaths().join(u'|');
    const QString output = m_pOutput->text().trimmed();
    if (output.isEmpty()) {
        AppMessageBox(QStringLiteral("The output file name is empty."), MB_ICONERROR);
        return;
    }
    if (PathExists(output)
        && AppMessageBox(FormatString("The following output file already exists:\n%s\n\nDo you want to overwrite it?",
                                      output),
                         MB_YESNO | MB_ICONQUESTION)
               != IDYES)
        return;
    WriteProfileInt(kSection, QStringLiteral("UsePrevOutputPath"), m_pRemember->isChecked() ? 1 : 0);
    const int code = RenderPDF(m_strPaths, m_pInputFile->text(), output, listMode, m_pIncludeExt->isChecked(),
                               QStringLiteral("["), QStringLiteral("]"), m_bKeepPS);
    // The range test relies on the codes of the failed checks lying together between these two
    // constants. Any other code, an engine failure included, counts as a finished run and closes
    // the dialog.
    if (code >= PDF_BAD_OUTPUT && code <= PDF_NO_SPACE)
        return; // the user can mend the choices: the dialog and its list stay
    m_bDone = true;
    accept();
}

int cPDFBindDlg::RenderPDF(const QString& inputs, const QString& inputFile, const QString& pdfPath, bool listMode,
                           bool includeExtension, const QString& prefix, const QString& suffix, bool keepPS)
{
    PdfRenditionRequest request;
    request.program = QStringLiteral("Zandrel");
    request.listMode = listMode;
    request.inputs = inputs.split(u'|', Qt::SkipEmptyParts);
    request.inputFile = inputFile;
    request.pdfPath = pdfPath;
    request.includeExtension = includeExtension;
    request.prefix = prefix;
    request.suffix = suffix;
    request.keep = keepPS;
    // The output folder goes in by address, so the run works on the dialog's own member and not on
    // a copy.
    return RunPdfRendition(this, request, &m_strOutputFolder);
}

int cPDFBindDlg::DoModal()
{
    return plat::execModal(*this, plat::okCancelRequest(QStringLiteral("cPDFBindDlg"), windowTitle(), IDD));
}
