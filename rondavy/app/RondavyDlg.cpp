/*
 * Runs the resource compare dialog: it gathers two files and an operation, has the engine write a
 * result to a temp file and offers to show it. Settings are loaded in the constructor; UpdateData
 * then moves widget state into the members and ShowData moves it back, so a handler that changes
 * members reads first and shows last. OnOK leads through CheckInputs, which also picks the output
 * path, and BuildOptions to the engine call. The free functions name outputs, recognise them again
 * and delete old ones, all by one shared prefix.
 */
#include "rondavy/app/RondavyDlg.h"

#include "rondavy/app/DropEdit.h"
#include "rondavy/app/RondavyStrings.h"
#include "rondavy/core/RcsEngine.h"
#include "rondavy/core/RcsHelpers.h"

#include "Common/ui/FilePicker.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/Shortcuts.h"
#include "Common/system/SiblingPrograms.h"
#include "Common/text/FileTextFormat.h"
#include "Common/ui/AboutBox.h"
#include "platform/FileInfo.h"
#include "platform/FolderReader.h"
#include "platform/HeldFolder.h"
#include "platform/PathEncoding.h"
#include "platform/Process.h"
#include "platform/TempFolder.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

#include <sys/stat.h>

namespace rondavy {

namespace {

const QString kSection = QStringLiteral("ResourceOperation");
// MakeRcsOutputPath puts this at the start of a name, and IsOpenableRcsOutput and
// CleanupOldRcsOutputs look for it there. Outputs written under an earlier prefix would be neither
// opened nor cleaned up.
const QString kOutputPrefix = QStringLiteral("RcsCmp_");

// Indexed by m_nOperation, so the order must match the labels in the constructor and the button
// ids made from them.
const std::uint32_t kOperationBits[5] = {RcsOptCheckFormat, RcsOptMissingIds, RcsOptStringValues, RcsOptMerge,
                                         RcsOptExtract};

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

/// The folder part of a path ("" when it has none).
QString FolderOf(const QString& path)
{
    // "/a/b.rc" gives "/a", "/b.rc" gives "/" and "b.rc" gives "". The root case is apart because
    // left(0) would make it look like a path without a folder.
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

bool IsFolder(const QString& path)
{
    struct stat st {};
    return ::stat(plat::encodePath(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

/// A stored folder cut back at its last "/" until it exists; empty: the program's folder.
QString ExistingFolder(QString folder)
{
    // "/a/gone/deep" is tried, then "/a/gone", then "/a". A cut at the leading slash or no slash
    // at all empties the string and ends the loop, so "/gone" falls back to the program's folder
    // and not to "/".
    while (!folder.isEmpty() && !IsFolder(folder)) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        folder = slash <= 0 ? QString() : folder.left(slash);
    }
    return folder.isEmpty() ? ProgramFolder() : folder;
}

} // namespace

// Operations 0 to 2 in summary mode produce a text report. Merge, extract and side-by-side output
// keep the extension of Rcs #1 when its format is known, so "a.rc" with operation 3 gives an "rc"
// file and with operation 1 a "txt" file. An unknown format gives "txt" throughout. CheckInputs
// treats an empty result as failure.
QString MakeRcsOutputPath(const QString& rcs1Path, int operation, int displayMode)
{
    QString extension = QStringLiteral("txt");
    const bool report = displayMode == 1 && operation < 3;
    if (!report && IsKnownResourceFormat(rcs1Path))
        extension = FileExtension(rcs1Path).mid(1);
    return MakeTempFileNameWithPrefix(kOutputPrefix + GetDateTimeStamp() + u'_', extension);
}

// Decides by the path alone whether OnOK may pass a file to the desktop: directly in the private
// temp folder, with the output prefix, and with a .txt or known resource extension. A file in a
// subfolder fails, because its folder part is not equal to the temp folder.
bool IsOpenableRcsOutput(const QString& path)
{
    const QString folder = plat::privateTempFolder();
    if (folder.isEmpty() || FolderOf(path) != folder)
        return false;
    // The comparison above proved that the folder and one slash lead the path, so skipping size +
    // 1 characters leaves the bare name.
    const QString name = path.mid(folder.size() + 1);
    if (!name.startsWith(kOutputPrefix))
        return false;
    return FileExtension(path).compare(u".txt", Qt::CaseInsensitive) == 0 || IsKnownResourceFormat(path);
}

// Returns how many files were removed. A folder that is absent or cannot be listed counts as
// nothing to do, and a file that cannot be removed is left out of the count without stopping the
// loop.
int CleanupOldRcsOutputs(qint64 maxAgeSeconds)
{
    const QString folder = plat::privateTempFolder();
    if (folder.isEmpty())
        return 0;
    // The folder is held, and each entry looked at and removed by its name there, never
    // through a link.
    int error = 0;
    const plat::HeldFolder held = plat::HeldFolder::openRoot(folder, error);
    std::vector<plat::HeldEntry> entries;
    if (error != 0 || held.list(entries) != 0)
        return 0;
    const QByteArray prefix = plat::encodePath(kOutputPrefix);
    // Seconds become nanoseconds to match the file stamps. With a clock of 1,700,000,000 s and an
    // age of 86,400 s the limit is 1,699,913,600 s times 1,000,000,000, which still fits 64 bits.
    const std::int64_t limit = (QDateTime::currentSecsSinceEpoch() - maxAgeSeconds) * 1000000000;
    int removed = 0;
    for (const plat::HeldEntry& entry : entries) {
        struct stat st {};
        // The name is tested first, so files of other programs are not even looked up. A file
        // stamped exactly at the limit is kept; only older ones go.
        if (!entry.name.startsWith(prefix) || held.status(entry.name, st) != 0 || !S_ISREG(st.st_mode)
            || plat::fileStampOf(st).modifiedNs >= limit)
            continue;
        if (held.removeFile(entry.name) == 0)
            ++removed;
    }
    return removed;
}

// Asks for the comment character, the delimiter and the format-specifier signs of a format the
// program does not know. The edits start with the caller's values, and the dialog changes nothing
// until OnOK.
AddtlParameters::AddtlParameters(QString& comment, QString& delimiter, QString& sign1, QString& sign2, QWidget* parent)
    : QDialog(parent), m_comment(comment), m_delimiter(delimiter), m_sign1(sign1), m_sign2(sign2)
{
    setWindowTitle(QStringLiteral("Additional Info for Unknown Format Resource-file"));
    auto* grid = new QGridLayout(this);
    m_pComment = new QLineEdit(comment, this);
    m_pDelimiter = new QLineEdit(delimiter, this);
    m_pSign1 = new QLineEdit(sign1, this);
    m_pSign2 = new QLineEdit(sign2, this);
    grid->addWidget(new QLabel(QStringLiteral("Commen&t character:"), this), 0, 0);
    grid->addWidget(m_pComment, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Id/Value De&limiter:"), this), 1, 0);
    grid->addWidget(m_pDelimiter, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("&Format-specifier:"), this), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("1st sign"), this), 2, 1);
    grid->addWidget(m_pSign1, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("2nd sign if pair"), this), 3, 1);
    grid->addWidget(m_pSign2, 3, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    grid->addWidget(buttons, 4, 0, 1, 3);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The only place where the edits are read back, so Cancel leaves the previous values standing.
// m_bTaken is set before accept() so that DoModal can tell that the values were already taken.
void AddtlParameters::OnOK()
{
    m_comment = m_pComment->text();
    m_delimiter = m_pDelimiter->text();
    m_sign1 = m_pSign1->text();
    m_sign2 = m_pSign2->text();
    m_bTaken = true;
    accept();
}

int AddtlParameters::DoModal()
{
    // The lambda runs the same OnOK as the button, so an OK given by either way stores the edits.
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("AddtlParameters"), windowTitle(), 103),
                              m_bTaken, [this] {
                                  OnOK();
                                  return true;
                              });
}

// Builds the widgets, connects them and only then loads the settings, because UpdateControls and
// ShowData reach into the radio buttons, labels, boxes and edits made here.
CRondavyDlg::CRondavyDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Resource File Comparison"));
    setWindowIcon(QApplication::windowIcon());
    auto* layout = new QVBoxLayout(this);

    auto* warning = new QLabel(QStringLiteral("WARNING:"), this);
    warning->setStyleSheet(QStringLiteral("font-weight: bold"));
    layout->addWidget(warning);
    layout->addWidget(new QLabel(QStringLiteral("Two 8-bit resource files of different code pages must first be "
                                                "converted to Unicode\nbefore they are compared or merged."),
                                 this));

    auto* files = new QGridLayout;
    m_pLabel1 = new QLabel(this);
    m_pLabel2 = new QLabel(this);
    m_pRcs1 = new CDropEdit(this);
    m_pRcs2 = new CDropEdit(this);
    m_pRcs1->setMinimumWidth(420);
    auto* browse1 = new QPushButton(QStringLiteral("Browse Rcs #&1..."), this);
    auto* browse2 = new QPushButton(QStringLiteral("Browse Rcs #&2..."), this);
    files->addWidget(m_pLabel1, 0, 0, 1, 2);
    files->addWidget(m_pRcs1, 1, 0);
    files->addWidget(browse1, 1, 1);
    files->addWidget(m_pLabel2, 2, 0, 1, 2);
    files->addWidget(m_pRcs2, 3, 0);
    files->addWidget(browse2, 3, 1);
    auto* swap = new QPushButton(QStringLiteral("&Swap Rcs #1 and Rcs #2 Files"), this);
    files->addWidget(swap, 4, 0, 1, 2, Qt::AlignLeft);
    layout->addLayout(files);

    auto* display = new QGroupBox(this);
    auto* displayLayout = new QVBoxLayout(display);
    m_pSideBySide = new QRadioButton(QStringLiteral("Sort Control IDs and compare them side-by-side. (Reference Rcs #2 in "
                                                    "Left and Target translated Rcs #1 in Right)"),
                                     display);
    m_pSummary = new QRadioButton(QStringLiteral("Compare both files and display the summary in a single file."), display);
    displayLayout->addWidget(m_pSideBySide);
    displayLayout->addWidget(m_pSummary);
    // The ids 0 and 1 are the values of m_nDisplayMode and go straight to SetDisplayMode. The
    // operations get a group of their own, so choosing one does not uncheck the display mode.
    auto* displayGroup = new QButtonGroup(this);
    displayGroup->addButton(m_pSideBySide, 0);
    displayGroup->addButton(m_pSummary, 1);

    auto* operations = new QWidget(display);
    auto* operationLayout = new QVBoxLayout(operations);
    operationLayout->setContentsMargins(24, 0, 0, 0);
    static const char* const labels[5] = {"Detect mismatching &Format-specifiers / double-quotes.",
                                          "Detect any missing resource &IDs.",
                                          "Find any difference of the string &values in entire strings.",
                                          "&Merge resources from Rcs #2 to Rcs #1.",
                                          "E&xtract additional controls which only exist in Rcs #2"};
    auto* operationGroup = new QButtonGroup(this);
    // The loop index becomes the button id, the slot in m_pOperation and the number kept in the
    // settings. Reordering the labels would change the meaning of a stored choice.
    for (int i = 0; i < 5; ++i) {
        m_pOperation[i] = new QRadioButton(QString::fromLatin1(labels[i]), operations);
        operationGroup->addButton(m_pOperation[i], i);
        operationLayout->addWidget(m_pOperation[i]);
        // The check box sits right below the merge choice it belongs to; the one added after the
        // loop belongs to extract, the last choice, in the same way.
        if (i == 3) {
            m_pKeepRcs1Only = new QCheckBox(QStringLiteral("&Keep the strings which only exist in Rcs #1."), operations);
            m_pKeepRcs1Only->setContentsMargins(24, 0, 0, 0);
            operationLayout->addWidget(m_pKeepRcs1Only);
        }
    }
    m_pDisplayObsolete = new QCheckBox(QStringLiteral("Displa&y the obsolete ones in Rcs #1 as well."), operations);
    operationLayout->addWidget(m_pDisplayObsolete);
    displayLayout->addWidget(operations);
    layout->addWidget(display);

    auto* buttons = new QHBoxLayout;
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    // The system menu's About item of the original window lives beside Help here.
    auto* about = new QPushButton(LoadRondavyString(101), this);
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    ok->setDefault(true);
    buttons->addWidget(help);
    buttons->addWidget(about);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(browse1, &QPushButton::clicked, this, [this] { OnBrowse(1); });
    connect(browse2, &QPushButton::clicked, this, [this] { OnBrowse(2); });
    connect(swap, &QPushButton::clicked, this, [this] { OnSwap(); });
    connect(about, &QPushButton::clicked, this, [this] {
        CAboutBox box(QStringLiteral("Rondavy"), QCoreApplication::applicationFilePath(), 100, this);
        box.DoModal();
    });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("_7.2_adv_resource")); });
    // idClicked comes from clicks and not from setChecked, so UpdateControls can check buttons
    // without calling back into these handlers. UpdateData runs first to bring the members level
    // with whatever else was typed or ticked.
    connect(operationGroup, &QButtonGroup::idClicked, this, [this](int id) {
        UpdateData();
        SetOperation(id);
    });
    connect(displayGroup, &QButtonGroup::idClicked, this, [this](int id) {
        UpdateData();
        SetDisplayMode(id);
    });

    LoadSettings();
    UpdateControls();
    ShowData();
}

// Saves the four values that AddtlParameters edits; SaveSettings does not write them. They are
// kept however the dialog was closed, including after a comparison that failed.
CRondavyDlg::~CRondavyDlg()
{
    WriteProfileString(kSection, QStringLiteral("RcsComment"), m_strComment);
    WriteProfileString(kSection, QStringLiteral("RcsDelimiter"), m_strDelimiter);
    WriteProfileString(kSection, QStringLiteral("FormatSpecifier1"), m_strSign1);
    WriteProfileString(kSection, QStringLiteral("FormatSpecifier2"), m_strSign2);
}

int CRondavyDlg::DoModal()
{
    return plat::execModal(*this, plat::okCancelRequest(QStringLiteral("CRondavyDlg"), windowTitle(), 102));
}

// Reads each setting, brings it into range and writes it back, so the stored section is complete
// after the first start. The members hold usable values from here on, above all an operation that
// is a valid index.
void CRondavyDlg::LoadSettings()
{
    // A stored 9 becomes 4 and a stored -1 becomes 0; without this the number would index past
    // m_pOperation and kOperationBits.
    m_nOperation = std::clamp(GetProfileInt(kSection, QStringLiteral("OperationOption"), 0), 0, 4);
    WriteProfileInt(kSection, QStringLiteral("OperationOption"), m_nOperation);
    m_strComment = GetProfileString(kSection, QStringLiteral("RcsComment"), QStringLiteral(";"));
    m_strDelimiter = GetProfileString(kSection, QStringLiteral("RcsDelimiter"), QStringLiteral("="));
    m_strSign1 = GetProfileString(kSection, QStringLiteral("FormatSpecifier1"), QStringLiteral("%"));
    m_strSign2 = GetProfileString(kSection, QStringLiteral("FormatSpecifier2"), QString());
    // The folder may have been deleted or unmounted since the last run. The nearest parent that
    // still exists is used and stored.
    m_strRcs1Folder = ExistingFolder(GetProfileString(kSection, QStringLiteral("PathRC1Processed"), ProgramFolder()));
    WriteProfileString(kSection, QStringLiteral("PathRC1Processed"), m_strRcs1Folder);
    m_strRcs2Folder = ExistingFolder(GetProfileString(kSection, QStringLiteral("PathRC2Processed"), ProgramFolder()));
    WriteProfileString(kSection, QStringLiteral("PathRC2Processed"), m_strRcs2Folder);
    // Only 1 switches the option on. The number goes back as it was read, so a stored 2 counts as
    // off and stays 2 until SaveSettings writes 0.
    const int keep = GetProfileInt(kSection, QStringLiteral("MergeAddIfMissingInDst"), 1);
    m_bKeepRcs1Only = keep == 1;
    WriteProfileInt(kSection, QStringLiteral("MergeAddIfMissingInDst"), keep);
    const int obsolete = GetProfileInt(kSection, QStringLiteral("DisplayObsoleteControls"), 1);
    m_bDisplayObsolete = obsolete == 1;
    WriteProfileInt(kSection, QStringLiteral("DisplayObsoleteControls"), obsolete);
    m_nDisplayMode = GetProfileInt(kSection, QStringLiteral("SortControlID_Display2Files"), 0) == 1 ? 1 : 0;
    WriteProfileInt(kSection, QStringLiteral("SortControlID_Display2Files"), m_nDisplayMode);
}

// Writes the members, not the widgets, so UpdateData has to run first. A path that is empty or has
// no folder part leaves the folder stored earlier in place.
void CRondavyDlg::SaveSettings()
{
    WriteProfileInt(kSection, QStringLiteral("OperationOption"), m_nOperation);
    if (!FolderOf(m_strRcs1).isEmpty())
        WriteProfileString(kSection, QStringLiteral("PathRC1Processed"), FolderOf(m_strRcs1));
    if (!FolderOf(m_strRcs2).isEmpty())
        WriteProfileString(kSection, QStringLiteral("PathRC2Processed"), FolderOf(m_strRcs2));
    WriteProfileInt(kSection, QStringLiteral("MergeAddIfMissingInDst"), m_bKeepRcs1Only ? 1 : 0);
    WriteProfileInt(kSection, QStringLiteral("DisplayObsoleteControls"), m_bDisplayObsolete ? 1 : 0);
    WriteProfileInt(kSection, QStringLiteral("SortControlID_Display2Files"), m_nDisplayMode);
}

// Brings checks, labels and enabled states in line with m_nOperation and m_nDisplayMode. It leaves
// the path edits and the ticks of the two check boxes alone; those belong to ShowData.
void CRondavyDlg::UpdateControls()
{
    m_pOperation[m_nOperation]->setChecked(true);
    (m_nDisplayMode == 0 ? m_pSideBySide : m_pSummary)->setChecked(true);
    const bool summary = m_nDisplayMode == 1;
    // Operations 0 to 2 in summary mode get one pair of labels; merge, extract and side-by-side
    // share the other.
    const bool shortLabels = summary && m_nOperation <= 2;
    m_pLabel1->setText(LoadRondavyString(shortLabels ? 131 : 129));
    m_pLabel2->setText(LoadRondavyString(shortLabels ? 132 : 130));
    m_pKeepRcs1Only->setEnabled(summary && m_nOperation == 3);
    m_pDisplayObsolete->setEnabled(summary && m_nOperation == 4);
    // Disabled buttons keep their check, so the chosen operation survives a switch to side-by-side
    // and back.
    for (QRadioButton* radio : m_pOperation)
        radio->setEnabled(summary);
}

// Copies the widgets into the members. Handlers call it before they work with paths or options,
// since typing in an edit does not touch the members.
void CRondavyDlg::UpdateData()
{
    m_strRcs1 = m_pRcs1->Path().trimmed();
    m_strRcs2 = m_pRcs2->Path().trimmed();
    // If no button is checked, m_nOperation keeps its earlier value and so stays a valid index.
    for (int i = 0; i < 5; ++i)
        if (m_pOperation[i]->isChecked())
            m_nOperation = i;
    m_nDisplayMode = m_pSideBySide->isChecked() ? 0 : 1;
    m_bKeepRcs1Only = m_pKeepRcs1Only->isChecked();
    m_bDisplayObsolete = m_pDisplayObsolete->isChecked();
}

// Overwrites the edits and check boxes with the members. Anything typed since the last UpdateData
// is lost, so a handler reads before it shows.
void CRondavyDlg::ShowData()
{
    m_pRcs1->SetPath(m_strRcs1);
    m_pRcs2->SetPath(m_strRcs2);
    m_pKeepRcs1Only->setChecked(m_bKeepRcs1Only);
    m_pDisplayObsolete->setChecked(m_bDisplayObsolete);
    UpdateControls();
}

void CRondavyDlg::SetOperation(int operation)
{
    m_nOperation = std::clamp(operation, 0, 4);
    UpdateControls();
}

void CRondavyDlg::SetDisplayMode(int mode)
{
    m_nDisplayMode = mode == 0 ? 0 : 1;
    UpdateControls();
}

// Picks a file for side 1 or 2; any number but 1 counts as side 2. A cancelled picker changes
// neither the path nor the stored settings.
void CRondavyDlg::OnBrowse(int side)
{
    UpdateData();
    const bool mergeOrExtract = m_nOperation == 3 || m_nOperation == 4;
    const int title = side == 1 ? (mergeOrExtract ? 145 : 146) : (mergeOrExtract ? 147 : 148);
    // A reference, so the assignment after the picker lands in the member of the chosen side.
    QString& path = side == 1 ? m_strRcs1 : m_strRcs2;
    // With a path already entered the picker starts in its folder; the folder loaded from the
    // settings serves only an empty edit.
    const QString start = path.isEmpty() ? (side == 1 ? m_strRcs1Folder : m_strRcs2Folder) : FolderOf(path);
    const QString chosen = PickFile(this, {.title = LoadRondavyString(title),
                                           .folder = start,
                                           .filter = QStringLiteral("All Files (*)"),
                                           .options = QFileDialog::ReadOnly,
                                           .id = title});
    if (chosen.isEmpty())
        return;
    path = chosen;
    SaveSettings();
    ShowData();
}

void CRondavyDlg::OnSwap()
{
    // Typed text must reach the members before they are swapped; otherwise ShowData would put
    // older paths over it.
    UpdateData();
    std::swap(m_strRcs1, m_strRcs2);
    SaveSettings();
    ShowData();
}

// Checks the members that UpdateData filled, stops at the first problem with a message and sets
// m_strOutput as its last step. OnOK may call the engine only after true, since the output path is
// not fresh before that.
bool CRondavyDlg::CheckInputs()
{
    // Saved before the checks, so the choices are remembered even when the input is turned down.
    SaveSettings();
    const QString* paths[2] = {&m_strRcs1, &m_strRcs2};
    for (int side = 1; side <= 2; ++side) {
        const QString& path = *paths[side - 1];
        if (path.isEmpty()) {
            AppMessageBox(FormatString(LoadRondavyString(133), side), MB_ICONERROR);
            return false;
        }
        if (!PathExists(path)) {
            AppMessageBox(FormatString(LoadRondavyString(134), side, path), MB_ICONERROR);
            return false;
        }
    }
    const QString ext1 = FileExtension(m_strRcs1);
    const QString ext2 = FileExtension(m_strRcs2);
    // Case does not count: "a.RC" and "b.rc" match, "a.rc" and "b.resx" do not.
    if (ext1.compare(ext2, Qt::CaseInsensitive) != 0) {
        AppMessageBox(FormatString("Error!\nThe resource files have different file-extensions (%s vs %s).\nTo determine the "
                                   "file-format, their file-extensions should be same.",
                                   ext1, ext2),
                      MB_ICONERROR);
        return false;
    }
    const bool resx = ext1.compare(u".resx", Qt::CaseInsensitive) == 0;
    // A notice, not a question: the run goes on whatever the box returns. The code sum of a fixed
    // name is the key under which the box is remembered, so changing that name would bring the
    // notice back for a user who had dismissed it.
    if (resx && m_nDisplayMode == 1)
        AppMessageBox(QStringLiteral("Warning: After comparison, both RESX files will be sorted by ID and\n the sorted RESX "
                                     "files will be saved with _UTF8 in the filename, e.g. filename_utf8.resx"),
                      MB_ICONINFORMATION | MBF_REMEMBER_MESSAGE, GetStringCodeSum(QStringLiteral("Resx_utf8_warning")));
    // One file of unknown format is enough to ask. Cancel ends the whole run, while OK leaves the
    // new values in the members that OnOK hands to the engine.
    if (!IsKnownResourceFormat(m_strRcs1) || !IsKnownResourceFormat(m_strRcs2)) {
        AddtlParameters parameters(m_strComment, m_strDelimiter, m_strSign1, m_strSign2, this);
        if (parameters.DoModal() != QDialog::Accepted)
            return false;
    }
    // Made last, so a run given up in one of the steps above uses no output name.
    m_strOutput = MakeRcsOutputPath(m_strRcs1, m_nOperation, m_nDisplayMode);
    if (m_strOutput.isEmpty()) {
        AppMessageBox(LoadRondavyString(143), MB_ICONERROR);
        return false;
    }
    return true;
}

// Side-by-side ignores the operation and sends no operation bit. Summary mode adds exactly one
// from the table, and Rcs1Extras only where the matching box applies: merge with "keep" ticked
// gives EvenQuotesOk, ResxUtf8Copy, Merge and Rcs1Extras, while operation 1 ignores both boxes.
std::uint32_t CRondavyDlg::BuildOptions() const
{
    if (m_nDisplayMode == 0)
        return RcsOptSideBySide | RcsOptEvenQuotesOk | RcsOptResxUtf8Copy;
    std::uint32_t options = RcsOptEvenQuotesOk | RcsOptResxUtf8Copy | kOperationBits[m_nOperation];
    if ((m_nOperation == 3 && m_bKeepRcs1Only) || (m_nOperation == 4 && m_bDisplayObsolete))
        options |= RcsOptRcs1Extras;
    return options;
}

// Reads the widgets, checks them, runs the engine and shows the outcome. The dialog is not closed
// here, so another comparison can follow with the same files.
void CRondavyDlg::OnOK()
{
    UpdateData();
    if (!CheckInputs())
        return;
    const std::uint32_t options = BuildOptions();
    // Qt stacks override cursors, so each way out from here must restore exactly once: the
    // side-by-side branch before its return, the other after the switch.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool merge = m_nDisplayMode == 1 && (m_nOperation == 3 || m_nOperation == 4);
    // The argument order differs: a merge takes Rcs #2 first and Rcs #1 second, a comparison the
    // reverse. The format-specifier signs go only to the comparison.
    const int result = merge ? MergeResourceFiles(m_strRcs2, m_strRcs1, m_strComment, m_strDelimiter, m_strOutput, options)
                             : CompareResourceFiles(m_strRcs1, m_strRcs2, m_strComment, m_strDelimiter, m_strSign1,
                                                    m_strSign2, m_strOutput, options);
    m_nLastResult = result;
    if (m_nDisplayMode == 0) {
        QApplication::restoreOverrideCursor();
        const QString tabrith = GetTabrithPath();
        if (!tabrith.isEmpty() && (result == RcsReadOk || result == RcsReadWithComments)) {
            // The reference on the left, the target on the right.
            QStringList args{QStringLiteral("--")};
            // Each name is added only when there is one, so the list may hold a single file. The
            // second file goes first because that order decides which side it appears on.
            const QString processed2 = GetProcessedFileName2(m_strOutput);
            const QString processed1 = GetProcessedFileName1(m_strOutput);
            if (!processed2.isEmpty())
                args += processed2;
            if (!processed1.isEmpty())
                args += processed1;
            QString error;
            if (!plat::startDetached(tabrith, args, {}, &error))
                LogPrintf("Starting %s failed: %s", tabrith, error);
        } else if (result == 10) {
            AppMessageBox(LoadRondavyString(143), MB_ICONERROR);
        }
        return;
    }
    // 0 ends with a plain notice; 1 and 99 mean that there is an output to offer; 10 shows the
    // same text as a failed output path in CheckInputs. Other results show no box here and remain
    // readable in m_nLastResult.
    switch (result) {
    case 0:
        AppMessageBox(LoadRondavyString(merge ? 137 : 136), MB_ICONINFORMATION);
        break;
    case 1:
    case 99: {
        // Merge names both inputs and the output, extract only Rcs #1 and the output, and the
        // three comparisons just the output.
        QString text = m_nOperation == 3   ? FormatString(LoadRondavyString(138), m_strRcs1, m_strRcs2, m_strOutput)
                       : m_nOperation == 4 ? FormatString(LoadRondavyString(139), m_strRcs1, m_strOutput)
                                           : FormatString(LoadRondavyString(140), m_strOutput);
        // 99 is handled like 1 with a further text naming both inputs, placed before the question
        // whether to open the output.
        if (result == 99)
            text += FormatString(LoadRondavyString(141), m_strRcs1, m_strRcs2);
        text += QStringLiteral("\n\n") + LoadRondavyString(142);
        if (AppMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            // Only a report or resource file this program wrote is handed to the opener.
            if (IsOpenableRcsOutput(m_strOutput)) {
                QString error;
                if (!plat::startDetached(QStringLiteral("xdg-open"), {m_strOutput}, {}, &error))
                    LogPrintf("Opening %s failed: %s", m_strOutput, error);
            }
        }
        break;
    }
    case 10:
        AppMessageBox(LoadRondavyString(143), MB_ICONERROR);
        break;
    default:
        break;
    }
    QApplication::restoreOverrideCursor();
}

} // namespace rondavy
