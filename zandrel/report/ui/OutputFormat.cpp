/*
 * Edits the settings of the text report in a modal dialog and writes the report on OK. The same
 * choices live twice, in the controls and in m_settings: TakeValues copies them in, ShowValues
 * copies them back. A handler must therefore take before it shows, or what the user has just
 * entered is overwritten by the older settings. Opening the dialog loads the settings and builds
 * the sample from them; a click on a layout option takes the controls and rebuilds the sample. OK
 * takes the values a last time, checks the file name, saves the settings, writes the report and
 * offers to open it.
 */
#include "zandrel/report/ui/OutputFormat.h"

#include "Common/ui/FilePicker.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/text/StringTable.h"
#include "Common/ui/DialogUnits.h"
#include "platform/Paths.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kTemplateId = 145;

// The order of texts matters: the index of the chosen entry is what TakeValues stores in the
// settings.
QComboBox* comboOf(QWidget* parent, const char* name, const QStringList& texts)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(texts);
    return combo;
}

QCheckBox* checkOf(QWidget* parent, const char* name, const QString& text)
{
    auto* check = new QCheckBox(text, parent);
    check->setObjectName(QLatin1String(name));
    return check;
}

/// A combo box shows the first choice for a value it does not have.
void showIndex(QComboBox* combo, int value)
{
    // With three entries, a stored 3 or -1 selects entry 0, and the next TakeValues then puts that
    // 0 into the settings. An index of 0 on an empty combo box leaves it without a selection.
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : 0);
}

} // namespace

// Only builds and connects the controls; they hold no settings until OnInitDialog has run. The
// widgets are children of the dialog, so Qt deletes them with it and the member pointers own
// nothing.
COutputFormat::COutputFormat(ReportSource source, ViewFile viewFile, QWidget* parent)
    : QDialog(parent), m_source(std::move(source)), m_viewFile(std::move(viewFile))
{
    setWindowTitle(QStringLiteral("Output Format Preferences..."));
    m_pDiffOption = comboOf(this, "outputDiffOption", OutputDiffOptionTexts());           // 1231
    m_pEncoding = comboOf(this, "outputEncoding", OutputEncodingTexts());                  // 1232
    m_pFilenameOption = comboOf(this, "filenameOption", FilenameOptionTexts());            // 1230
    m_pOutputFile = new QLineEdit(this);                                                   // 1075
    m_pOutputFile->setObjectName(QStringLiteral("outputFile"));
    auto* browse = new QPushButton(QStringLiteral("..."), this);                           // 1052
    browse->setObjectName(QStringLiteral("browseButton"));
    m_pSample = new QLabel(this);                                                          // 1229
    m_pSample->setObjectName(QStringLiteral("sampleText"));
    // Without this the label would guess the format, and sample text that looks like markup would
    // be rendered instead of shown as it is.
    m_pSample->setTextFormat(Qt::PlainText);
    m_pSample->setFrameShape(QFrame::StyledPanel);
    m_pSample->setMinimumSize(DialogUnitsToPixels(font(), 376, 30));
    // The letters after the ampersands of these boxes (V, E, T, I, M, S, Z, B) all differ, so each
    // Alt shortcut reaches exactly one of them. Keep that when a text changes.
    m_pVersionColumn = checkOf(this, "versionColumn", QStringLiteral("&Version Column"));              // 1057
    m_pVersionLabel = checkOf(this, "versionLabel", QStringLiteral("Label \"V&ersion:\""));            // 1058
    m_pTimeColumn = checkOf(this, "timeColumn", QStringLiteral("&Timestamp Column"));                  // 1059
    m_pTimeLabel = checkOf(this, "timeLabel", QStringLiteral("Label \"T&ime:\""));                     // 1060
    m_pHhmmss = checkOf(this, "hhmmss", QStringLiteral("hh:&mm"));                                    // 1063
    m_pSizeColumn = checkOf(this, "sizeColumn", QStringLiteral("&Size Column"));                       // 1061
    m_pSizeLabel = checkOf(this, "sizeLabel", QStringLiteral("Label \"Si&ze:\""));                     // 1062
    m_pBytesLabel = checkOf(this, "bytesLabel", QStringLiteral("Label \"&bytes\""));                   // 1064
    m_pDiffStatLabel = checkOf(this, "diffStatLabel",
                               QStringLiteral("Diff Status Column, e.g. \"identical\", \"different\", \"left-only\" etc."));   // 1233
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    // Enter in the file name field presses this button.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Output Format:"), this), 0, 0);
    top->addWidget(m_pDiffOption, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Output Encoding:"), this), 0, 2);
    top->addWidget(m_pEncoding, 0, 3);
    top->addWidget(new QLabel(QStringLiteral("Filename Option:"), this), 1, 0);
    top->addWidget(m_pFilenameOption, 1, 1, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Output File:"), this), 2, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_pOutputFile);
    fileRow->addWidget(browse);
    top->addLayout(fileRow, 2, 1, 1, 3);

    auto* group = new QGroupBox(QStringLiteral("Columns and labels for printing"), this);
    // The check boxes were made as children of the dialog; adding them to the group's layout moves
    // them under the group box.
    auto* checks = new QGridLayout(group);
    checks->addWidget(m_pVersionColumn, 0, 0);
    checks->addWidget(m_pVersionLabel, 0, 1);
    checks->addWidget(m_pTimeColumn, 1, 0);
    checks->addWidget(m_pTimeLabel, 1, 1);
    checks->addWidget(m_pHhmmss, 1, 2);
    checks->addWidget(m_pSizeColumn, 2, 0);
    checks->addWidget(m_pSizeLabel, 2, 1);
    checks->addWidget(m_pBytesLabel, 2, 2);
    checks->addWidget(m_pDiffStatLabel, 3, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("Sample Output"), this));
    layout->addWidget(m_pSample);
    layout->addWidget(group);
    layout->addLayout(buttons);
    setMinimumWidth(DialogUnitsToPixels(font(), 390, 162).width());

    // clicked comes from the user only, not from setChecked. ShowValues can thus set the boxes
    // without calling the handlers again; toggled would fire in the middle of it, and TakeValues
    // would read controls that are only half updated.
    for (QCheckBox* check : {m_pVersionColumn, m_pVersionLabel, m_pTimeColumn, m_pTimeLabel, m_pHhmmss,
                             m_pSizeColumn, m_pSizeLabel, m_pBytesLabel})
        connect(check, &QCheckBox::clicked, this, [this] { OnOptionChanged(); });
    connect(m_pDiffStatLabel, &QCheckBox::clicked, this, [this] { OnDiffStatusChanged(); });
    // activated, like clicked above, is not sent by setCurrentIndex, so showIndex starts no
    // handler.
    for (QComboBox* combo : {m_pDiffOption, m_pEncoding, m_pFilenameOption})
        connect(combo, &QComboBox::activated, this, [this] { OnOptionChanged(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowseOutputFile(); });
    // Goes to OnOK and not to accept, because OnOK may keep the dialog open.
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

int COutputFormat::DoModal()
{
    // A dialog object can be run more than once; a true left from an earlier run would count as an
    // OK in this one.
    m_bTaken = false;
    OnInitDialog();
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("COutputFormat"), windowTitle(), kTemplateId),
                              m_bTaken, [this] {
                                  // The hook's answer passes the same checks as the button. The
                                  // result is false when OnOK turned back, on an empty file name
                                  // or a refused replacement.
                                  OnOK();
                                  return m_bTaken;
                              });
}

bool COutputFormat::OnInitDialog()
{
    // Loaded anew on each DoModal, so changes dropped by Cancel do not come back. It has to
    // precede BuildSample, which reads m_settings.
    m_settings.LoadSettings();
    BuildSample();
    return true;
}

// Reads every control except the sample, which is derived. OutputPath is not touched either: it
// belongs to the browse button and does not follow a typed file name.
void COutputFormat::TakeValues()
{
    OutputFormatSettings& s = m_settings;
    s.VersionColumn = m_pVersionColumn->isChecked();
    s.VersionLabel = m_pVersionLabel->isChecked();
    s.TimeColumn = m_pTimeColumn->isChecked();
    s.TimeLabel = m_pTimeLabel->isChecked();
    s.hhmmss = m_pHhmmss->isChecked();
    s.SizeColumn = m_pSizeColumn->isChecked();
    s.SizeLabel = m_pSizeLabel->isChecked();
    s.bBytesLabel = m_pBytesLabel->isChecked();
    s.bDiffStatLabel = m_pDiffStatLabel->isChecked();
    s.OutputDiffOption = m_pDiffOption->currentIndex();
    s.OutputEncoding = m_pEncoding->currentIndex();
    s.FilenameOption = m_pFilenameOption->currentIndex();
    s.OutputFile = m_pOutputFile->text();
}

void COutputFormat::ShowValues()
{
    const OutputFormatSettings& s = m_settings;
    m_pVersionColumn->setChecked(s.VersionColumn);
    m_pVersionLabel->setChecked(s.VersionLabel);
    m_pTimeColumn->setChecked(s.TimeColumn);
    m_pTimeLabel->setChecked(s.TimeLabel);
    m_pHhmmss->setChecked(s.hhmmss);
    m_pSizeColumn->setChecked(s.SizeColumn);
    m_pSizeLabel->setChecked(s.SizeLabel);
    m_pBytesLabel->setChecked(s.bBytesLabel);
    m_pDiffStatLabel->setChecked(s.bDiffStatLabel);
    showIndex(m_pDiffOption, s.OutputDiffOption);
    showIndex(m_pEncoding, s.OutputEncoding);
    showIndex(m_pFilenameOption, s.FilenameOption);
    m_pOutputFile->setText(s.OutputFile);
    // Shows the sample as last built; ShowValues alone does not bring it up to date.
    m_pSample->setText(m_strSample);
}

// Ends by writing all the controls from m_settings, so a caller reacting to a control must run
// TakeValues first.
void COutputFormat::BuildSample()
{
    m_strSample = m_settings.BuildSample();
    ShowValues();
}

void COutputFormat::OnOptionChanged()
{
    TakeValues();
    BuildSample();
}

void COutputFormat::OnDiffStatusChanged()
{
    TakeValues();
    ShowValues();
}

void COutputFormat::OnBrowseOutputFile()
{
    const QString title = QStringLiteral("Enter the Output filename");
    // The overwrite question is OK's, for a typed name as for a chosen one.
    const QString chosen = PickFile(this, {.kind = QStringLiteral("QFileDialog"),
                                           .title = title,
                                           .folder = m_settings.OutputPath,
                                           .filter = QStringLiteral("Text Files (*.txt)"),
                                           .acceptMode = QFileDialog::AcceptSave,
                                           .fileMode = QFileDialog::AnyFile,
                                           .options = QFileDialog::DontConfirmOverwrite});
    // A cancelled choice leaves both the controls and the settings as they were.
    if (chosen.isEmpty())
        return;
    // First the other controls, then the chosen name: in the opposite order TakeValues would
    // replace the chosen name by the old text of the edit field.
    TakeValues();
    m_settings.OutputFile = chosen;
    // The next browse starts in the folder of this choice.
    m_settings.OutputPath = plat::parentPath(m_settings.OutputFile);
    ShowValues();
}

// Both early returns leave m_bTaken false and the dialog open, so the user can correct the name.
void COutputFormat::OnOK()
{
    TakeValues();
    OutputFormatSettings& s = m_settings;
    if (s.OutputFile.isEmpty()) {
        AppMessageBox(QStringLiteral("The output filename cannot be empty."), MB_ICONERROR);
        return;
    }
    // Replaced only when the user agrees; the new report then takes the old one's place whole.
    if (PathExists(s.OutputFile)
        && AppMessageBox(QStringLiteral("\"%1\" already exists.\nDo you want to replace it?").arg(s.OutputFile),
                         MB_YESNO | MB_ICONEXCLAMATION)
               != IDYES)
        return;
    // Saved before the report is written, so the choices are kept even when the write fails. An
    // empty name or a refused replacement returns earlier and saves nothing.
    s.SaveSettings();
    const bool written = WriteReport(s.OutputFile, m_source, s.OutputDiffOption, s.ClampedEncoding(), s.FilenameOption,
                                     s.Columns());
    if (written) {
        const QString question = FormatString(LoadResString(322), s.OutputFile);
        // The question is asked even without a viewer; the test of m_viewFile is needed because
        // calling an empty std::function throws.
        if (AppMessageBox(question, MB_YESNO | MB_ICONQUESTION, 322) == IDYES && m_viewFile)
            m_viewFile(s.OutputFile);
    } else {
        AppMessageBox(LoadResString(327), MB_ICONEXCLAMATION, 327);
    }
    // Reached after a failed write too: the user has seen the message, and the dialog closes with
    // IDOK either way.
    m_bTaken = true;
    done(IDOK);
}
