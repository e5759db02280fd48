/*
 * Runs the dialog in which two folders are synchronised or earlier backups are restored or cleaned
 * up. Input flows from the controls through UpdateData(true) into the members, UpdateControls
 * derives from them what is enabled and whether something is pending, and UpdateData(false) shows
 * them again. OnApply remembers the applied values, runs the operation for the current mode and
 * stores its result, which OnOK leaves in place and OnCancel replaces by -2. Previews and
 * synchronisation take their options from CurrentOptions and run on a worker.
 */
#include "sync/ui/SyncMergeDir.h"

#include "sync/engine/SyncBackupStore.h"
#include "sync/engine/SyncEngine.h"
#include "sync/ui/BigEdit.h"
#include "sync/ui/DropEdit.h"
#include "sync/ui/MRUDlg.h"
#include "sync/ui/SyncApp.h"
#include "sync/ui/SyncProgressWnd.h"
#include "sync/ui/SyncWorker.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/LocalFileSystem.h"
#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/system/Shortcuts.h"
#include "Common/text/PrintfFormat.h"
#include "Common/ui/BrowseForFolder.h"
#include "Common/ui/ReportListCtrl.h"
#include "platform/DialogHook.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kMergeDirTemplateId = 1001;

QString Section()
{
    return QString::fromUtf16(kSyncMergeSection);
}

// A text that is not an existing folder stands for the folder it lies in.
QString FolderOfText(const QString& text)
{
    if (text.isEmpty() || IsDirectory(text))
        return text;
    // Only the last part is cut: "/a/b.txt" has its last slash at 2 and gives "/a". The result is
    // not checked here; CheckFolders does that when a command needs the folders.
    const qsizetype slash = text.lastIndexOf(u'/');
    if (slash < 0)
        return text;
    // For "/x" the slash is at 0 and left(0) would give an empty text, so the root is named
    // outright.
    return slash == 0 ? QStringLiteral("/") : text.left(slash);
}

const QString kFoldersMissing =
    QStringLiteral("Either folder name is empty or it is not a folder.\nSet it first and try again.");

// Short reports go to a message box by their kind, long ones to the scrolling window. The call
// returns once the user has closed it.
void ShowReport(const SyncReport& report, QWidget* parent)
{
    switch (report.kind) {
    case SyncReport::Information:
        AppMessageBox(report.text, MB_ICONINFORMATION);
        break;
    case SyncReport::Error:
        AppMessageBox(report.text, MB_ICONERROR);
        break;
    case SyncReport::Long: {
        BigEdit edit(report.text, parent);
        edit.DoModal();
        break;
    }
    }
}

} // namespace

// Both folder texts are reduced to folders before they are stored. Without fs the local file
// system is used, and with an empty backupBase the store picks its own base. The store is built on
// m_fs, so the class must declare m_fs before m_store.
CSyncMergeDir::CSyncMergeDir(const QString& folder1, const QString& folder2, QWidget* parent, FileSystem* fs,
                             const QString& backupBase)
    : QDialog(parent), m_strFolder1(FolderOfText(folder1)), m_strFolder2(FolderOfText(folder2)),
      m_fs(fs ? *fs : LocalFileSystem::Instance()),
      m_store(backupBase.isEmpty() ? std::make_unique<SyncBackupStore>(m_fs)
                                   : std::make_unique<SyncBackupStore>(m_fs, backupBase))
{
    buildControls();
}

CSyncMergeDir::~CSyncMergeDir() = default;

// Creates the controls, names each one that the code looks up after its id, and connects them. No
// values are loaded here; OnInitDialog does that, with the connections already live.
void CSyncMergeDir::buildControls()
{
    setWindowTitle(QStringLiteral("Synchronize Folders"));
    // The decimal id becomes the object name, which is what Control searches for.
    const auto named = [](QWidget* widget, int id) {
        widget->setObjectName(QString::number(id));
        return widget;
    };
    auto* intro = new QLabel(
        QStringLiteral("This synchronizes two different folders using the file's timestamp, i.e. when there are files "
                       "with the same name in both folders, the newer files will replace the old ones. Note that "
                       "sometimes the old file(s) may be what you want to keep."),
        this);
    named(intro, 1002);
    intro->setWordWrap(true);

    m_pModes = new QButtonGroup(this);
    const char16_t* modeTexts[3] = {u"&Synchronize Folders", u"&Restore Previously Synchronized Folders",
                                    u"&Cleanup Previously Synchronized Folders"};
    auto* modeRow = new QHBoxLayout;
    for (int mode = 0; mode < 3; ++mode) {
        auto* radio = new QRadioButton(QString::fromUtf16(modeTexts[mode]), this);
        // The ids of the three mode buttons must follow one another from IDC_MODE_SYNC, and the
        // group id is the mode number that OnModeChanged receives.
        named(radio, IDC_MODE_SYNC + mode);
        m_pModes->addButton(radio, mode);
        modeRow->addWidget(radio);
    }
    // idClicked comes from clicks, not from setChecked, so the handler can check a button itself
    // without being called again.
    connect(m_pModes, &QButtonGroup::idClicked, this, [this](int mode) { OnModeChanged(mode); });

    m_pFolder1 = new CDropEdit(this);
    m_pFolder2 = new CDropEdit(this);
    auto* folders = new QGridLayout;
    for (int which = 1; which <= 2; ++which) {
        CDropEdit* edit = which == 1 ? m_pFolder1 : m_pFolder2;
        named(edit, which == 1 ? IDC_FOLDER1 : IDC_FOLDER2);
        auto* label = new QLabel(which == 1 ? QStringLiteral("Folder &1") : QStringLiteral("Folder &2"), this);
        named(label, which == 1 ? IDC_LABEL1 : IDC_LABEL2);
        label->setBuddy(edit);
        auto* browse = new QPushButton(which == 1 ? QStringLiteral("Browse 1...") : QStringLiteral("Browse 2..."), this);
        named(browse, which == 1 ? IDC_BROWSE1 : IDC_BROWSE2);
        auto* recent = new QPushButton(QStringLiteral("From Recent List..."), this);
        named(recent, which == 1 ? IDC_RECENT1 : IDC_RECENT2);
        // textChanged also fires when the program sets the text, which is why OnFolderEdited looks
        // at m_bShowingData.
        connect(edit, &QLineEdit::textChanged, this, [this] { OnFolderEdited(); });
        // The edit has already changed its text by now, so the handler only has to record the
        // folder.
        edit->m_onFolderDropped = [this](const QString& folder) { SaveRecentFolder(folder); };
        connect(browse, &QPushButton::clicked, this, [this, which] { OnBrowse(which); });
        connect(recent, &QPushButton::clicked, this, [this, which] { OnRecentList(which); });
        folders->addWidget(label, which - 1, 0);
        folders->addWidget(edit, which - 1, 1);
        folders->addWidget(browse, which - 1, 2);
        folders->addWidget(recent, which - 1, 3);
    }

    m_pBackup = new QCheckBox(
        QStringLiteral("&Backup files which will be overwritten during synchronization for future Restore"), this);
    named(m_pBackup, IDC_BACKUP);

    auto* directionBox = new QGroupBox(QStringLiteral("Sync Direction"), this);
    named(directionBox, IDC_DIRECTION_GROUP);
    m_pDirections = new QButtonGroup(this);
    const char16_t* directionTexts[3] = {u"Both Direction", u"Folder 1 to Folder 2", u"Folder 2 to Folder 1"};
    auto* directionRow = new QHBoxLayout(directionBox);
    for (int direction = 0; direction < 3; ++direction) {
        auto* radio = new QRadioButton(QString::fromUtf16(directionTexts[direction]), directionBox);
        // IDC_BOTH and the two ids after it must stay in the order of the texts; the loop's number
        // is also the value stored as the direction: 0 both, 1 from folder 1 to 2, 2 from folder 2
        // to 1.
        named(radio, IDC_BOTH + direction);
        m_pDirections->addButton(radio, direction);
        directionRow->addWidget(radio);
    }
    connect(m_pDirections, &QButtonGroup::idClicked, this, [this](int direction) { OnDirectionChanged(direction); });
    auto* previewOverwrites = new QPushButton(QStringLiteral("Show me what would be over&written Now!"), this);
    named(previewOverwrites, IDC_PREVIEW_OVERWRITES);
    directionRow->addWidget(previewOverwrites);

    m_pOneSide = new QCheckBox(QStringLiteral("Also copy the files &existing in only one folder to the other folder."), this);
    named(m_pOneSide, IDC_ONE_SIDE);
    auto* previewOneSide = new QPushButton(QStringLiteral("Show me what they are &Now!"), this);
    named(previewOneSide, IDC_PREVIEW_ONE_SIDE);
    auto* oneSideRow = new QHBoxLayout;
    oneSideRow->addWidget(m_pOneSide, 1);
    oneSideRow->addWidget(previewOneSide);

    m_pExclude = new QCheckBox(QStringLiteral("Exclude the files whose extension containing:"), this);
    named(m_pExclude, IDC_EXCLUDE);
    auto* delimiter = new QLabel(QStringLiteral("Use comma to delimit, e.g. \"tmp, ncb\""), this);
    m_pExcludeText = new QLineEdit(this);
    named(m_pExcludeText, IDC_EXCLUDE_TEXT);
    auto* defaults = new QPushButton(QStringLiteral("Reset to default extensions"), this);
    named(defaults, IDC_DEFAULT_EXTENSIONS);
    auto* excludeRow = new QGridLayout;
    excludeRow->addWidget(m_pExclude, 0, 0);
    excludeRow->addWidget(delimiter, 0, 1);
    excludeRow->addWidget(m_pExcludeText, 1, 0, 1, 2);
    excludeRow->addWidget(defaults, 1, 2);

    // toggled, like textChanged, also reports changes made by the program; OnOptionChanged filters
    // them out.
    connect(m_pBackup, &QCheckBox::toggled, this, [this] { OnOptionChanged(); });
    connect(m_pOneSide, &QCheckBox::toggled, this, [this] { OnOptionChanged(); });
    connect(m_pExclude, &QCheckBox::toggled, this, [this] { OnOptionChanged(); });
    connect(m_pExcludeText, &QLineEdit::textChanged, this, [this] { OnOptionChanged(); });
    connect(previewOverwrites, &QPushButton::clicked, this, [this] { OnPreviewOverwrites(); });
    connect(previewOneSide, &QPushButton::clicked, this, [this] { OnPreviewOneSide(); });
    connect(defaults, &QPushButton::clicked, this, [this] { OnResetExtensions(); });

    m_pViewBackup = new QPushButton(QStringLiteral("View the selected backup fol&der"), this);
    named(m_pViewBackup, IDC_VIEW_BACKUP);
    connect(m_pViewBackup, &QPushButton::clicked, this, [this] { OnViewBackupFolder(); });
    m_pList = new ReportListCtrl(this);
    named(m_pList, IDC_BACKUP_LIST);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { OnBackupListChanged(); });

    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    named(help, IDC_HELP);
    m_pOK = new QPushButton(QStringLiteral("&OK"), this);
    named(m_pOK, IDOK);
    m_pOK->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    named(cancel, IDCANCEL);
    m_pApply = new QPushButton(QStringLiteral("&Apply"), this);
    named(m_pApply, IDC_APPLY);
    connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    connect(m_pOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_pApply, &QPushButton::clicked, this, [this] { OnApply(); });
    m_pStatus = new QLabel(this);
    named(m_pStatus, IDC_STATUS);
    // Plain text keeps a file name that looks like markup from being rendered as such.
    m_pStatus->setTextFormat(Qt::PlainText);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pStatus, 1);
    for (QPushButton* button : {help, m_pOK, cancel, m_pApply})
        buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(modeRow);
    layout->addLayout(folders);
    layout->addWidget(m_pBackup);
    layout->addWidget(directionBox);
    layout->addLayout(oneSideRow);
    layout->addLayout(excludeRow);
    layout->addWidget(m_pViewBackup, 0, Qt::AlignLeft);
    layout->addWidget(m_pList, 1);
    layout->addLayout(buttons);
    resize(860, 640);
}

QWidget* CSyncMergeDir::Control(int id) const
{
    // The search covers nested children too, such as the radio buttons inside the direction box,
    // and gives null for an id that no control bears.
    return findChild<QWidget*>(QString::number(id));
}

// ---- Opening, data, control states ------------------------------------------------------------

bool CSyncMergeDir::OnInitDialog()
{
    const QString section = Section();
    // Reads a number and writes it straight back, so a value that was missing is stored as 0 from
    // the first opening on.
    const auto readBack = [&section](const char* name) {
        const int value = GetProfileInt(section, QString::fromLatin1(name), 0);
        WriteProfileInt(section, QString::fromLatin1(name), value);
        return value;
    };
    // The value names must stay spelled exactly as in RunSynchronize, or the settings saved there
    // would not be found again.
    m_bBackup = readBack("Create Bacup") != 0;
    m_nDirection = readBack("Sync Direction");
    m_bOneSide = readBack("Include Missing Files") != 0;
    m_bExclude = readBack("Exclude Sepcified File Extensions") != 0;
    m_strExcludeExt = GetProfileString(section, QStringLiteral("File Ext to exclude"));
    // The last folders are used only when the caller gave neither. With one given, the other stays
    // empty, so that a given folder is not paired with an old one.
    if (m_strFolder1.isEmpty() && m_strFolder2.isEmpty()) {
        m_strFolder1 = GetProfileString(section, QStringLiteral("Last Sync Folder1"));
        m_strFolder2 = GetProfileString(section, QStringLiteral("Last Sync Folder2"));
    }
    m_nMode = kSynchronize;
    m_pModes->button(kSynchronize)->setChecked(true);
    // The group has buttons 0 to 2 only and button() gives null for another number, so a stored
    // value other than 1 or 2 checks the first button.
    const int directionButton = m_nDirection == 2 ? 2 : m_nDirection == 1 ? 1 : 0;
    m_pDirections->button(directionButton)->setChecked(true);

    FillBackupList();
    UpdateControls();
    UpdateData(false);
    return true;
}

// Moves the data between controls and members: true reads the controls, false shows the members.
// The mode and the direction are not covered; their click handlers set them.
void CSyncMergeDir::UpdateData(bool bSave)
{
    if (bSave) {
        m_strFolder1 = m_pFolder1->text();
        m_strFolder2 = m_pFolder2->text();
        m_bBackup = m_pBackup->isChecked();
        m_bOneSide = m_pOneSide->isChecked();
        m_bExclude = m_pExclude->isChecked();
        m_strExcludeExt = m_pExcludeText->text();
        // The previews write their progress straight into the label. Reading it back keeps a later
        // UpdateData(false) from replacing it with an older text.
        m_strStatus = m_pStatus->text();
        return;
    }
    // Showing the data is no edit of the user's: the change handlers leave it alone.
    m_bShowingData = true;
    // setText moves the cursor even to the same text; a text that is shown already stays put.
    if (m_pFolder1->text() != m_strFolder1)
        m_pFolder1->setText(m_strFolder1);
    if (m_pFolder2->text() != m_strFolder2)
        m_pFolder2->setText(m_strFolder2);
    m_pBackup->setChecked(m_bBackup);
    m_pOneSide->setChecked(m_bOneSide);
    m_pExclude->setChecked(m_bExclude);
    if (m_pExcludeText->text() != m_strExcludeExt)
        m_pExcludeText->setText(m_strExcludeExt);
    m_pStatus->setText(m_strStatus);
    m_bShowingData = false;
}

// Compares the members with what OnApply last stored. The folder texts are lower-cased because
// OnApply stores them that way.
bool CSyncMergeDir::SyncAppliedValuesDiffer() const
{
    return m_strFolder1.toLower() != m_strLastFolder1 || m_strFolder2.toLower() != m_strLastFolder2
           || m_nDirection != m_nLastDirection || m_bBackup != m_bLastBackup || m_bOneSide != m_bLastOneSide
           || m_bExclude != m_bLastExclude
           // The applied list is normalised and lower-cased; the text is compared in that form, so
           // that the Apply that normalised it does not count as a change.
           || NormaliseExtensionText(m_strExcludeExt).toLower() != m_strLastExtList;
}

// Works from the members, not from the controls, so a handler must call UpdateData(true) first
// when the user may have changed something.
void CSyncMergeDir::UpdateControls()
{
    const bool sync = m_nMode == kSynchronize;
    for (const int id : {IDC_LABEL1, IDC_LABEL2, IDC_FOLDER1, IDC_FOLDER2, IDC_BROWSE1, IDC_BROWSE2, IDC_RECENT1,
                         IDC_RECENT2, IDC_BACKUP, IDC_DIRECTION_GROUP, IDC_BOTH, IDC_ONE_TO_TWO, IDC_TWO_TO_ONE,
                         IDC_PREVIEW_OVERWRITES, IDC_ONE_SIDE, IDC_PREVIEW_ONE_SIDE}) {
        if (QWidget* control = Control(id))
            control->setEnabled(sync);
    }
    // The extension text and its reset button follow the check box in every mode, not the mode
    // itself.
    m_pExcludeText->setEnabled(m_bExclude);
    Control(IDC_DEFAULT_EXTENSIONS)->setEnabled(m_bExclude);
    m_pList->setEnabled(!sync);

    if (sync) {
        m_pViewBackup->setEnabled(false);
    } else {
        if (m_nMode == kRestore) {
            // One row at most: the first selected one stays.
            const std::vector<int> rows = SelectedBackupRows();
            m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
            if (rows.size() > 1) {
                // Without the blocker, clearing and selecting would each call OnBackupListChanged
                // while the selection is half changed. With rows 2, 4 and 5 selected, only row 2
                // is left.
                const QSignalBlocker blocker(m_pList);
                m_pList->clearSelection();
                m_pList->topLevelItem(rows.front())->setSelected(true);
            }
        } else {
            m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
        // Read again, because the restore branch may just have cut the selection down to one row.
        const std::vector<int> rows = SelectedBackupRows();
        m_pViewBackup->setEnabled(rows.size() == 1);
        m_pList->setFocus();
        // NoUpdate makes the row current for the keyboard without touching the selection; a plain
        // setCurrentItem could drop the other rows selected for a cleanup.
        if (!rows.empty())
            m_pList->setCurrentItem(m_pList->topLevelItem(rows.front()), 0, QItemSelectionModel::NoUpdate);
    }

    // In the backup modes a selected row is what makes OK and Apply available. In synchronise mode
    // an empty folder rules them out, and a first synchronisation or a changed value brings them
    // in. When no branch applies, m_bPending keeps its value, so OnApply has to clear it itself.
    if (!sync) {
        m_bPending = !SelectedBackupRows().empty();
    } else if (m_strFolder1.isEmpty() || m_strFolder2.isEmpty()) {
        m_bPending = false;
    } else if (m_nApplied != kSynchronize) {
        m_bPending = true;
    } else if (SyncAppliedValuesDiffer()) {
        m_bPending = true;
    }
    m_pApply->setEnabled(m_bPending);
    m_pOK->setEnabled(m_bPending);
}

// ---- Commands -----------------------------------------------------------------------------

void CSyncMergeDir::OnModeChanged(int mode)
{
    // The controls are read first, since the UpdateData(false) at the end would otherwise put
    // older member values over them.
    UpdateData(true);
    m_nMode = mode;
    // Has no effect after a click, but keeps the buttons right when the method is called directly.
    m_pModes->button(mode)->setChecked(true);
    UpdateControls();
    UpdateData(false);
}

void CSyncMergeDir::OnDirectionChanged(int direction)
{
    UpdateData(true);
    m_nDirection = direction;
    m_pDirections->button(direction)->setChecked(true);
    UpdateControls();
    UpdateData(false);
}

// An empty folder is not recorded, and the list is held to kSyncRecentFoldersMax entries.
void CSyncMergeDir::SaveRecentFolder(const QString& folder)
{
    if (!folder.isEmpty())
        RegSaveMRUEntry(QString::fromUtf16(kSyncRecentFoldersKey), folder, kSyncRecentFoldersMax);
}

void CSyncMergeDir::OnBrowse(int which)
{
    UpdateData(true);
    QString& folder = which == 1 ? m_strFolder1 : m_strFolder2;
    // The browser works on a copy, so the member changes only when a folder was really chosen.
    QString chosen = folder;
    if (BrowseForFolder(this, FormatText("Select folder #%d", which), chosen)) {
        folder = chosen;
        SaveRecentFolder(folder);
    }
    UpdateControls();
    UpdateData(false);
}

void CSyncMergeDir::OnRecentList(int which)
{
    UpdateData(true);
    CMRUDlg recent(which == 1 ? QStringLiteral("Select the FIRST folder.") : QStringLiteral("Select the SECOND folder."),
                   QString::fromUtf16(kSyncRecentFoldersKey), m_strSelectedFolder, this);
    // CMRUDlg clears m_strSelectedFolder when it opens and sets it only on a successful OK, so
    // after IDCANCEL it must not be copied into the folder.
    if (recent.DoModal() != IDCANCEL) {
        (which == 1 ? m_strFolder1 : m_strFolder2) = m_strSelectedFolder;
        SaveRecentFolder(m_strSelectedFolder);
    }
    UpdateControls();
    UpdateData(false);
}

void CSyncMergeDir::OnFolderEdited()
{
    // UpdateData(false) sets the controls one after the other. Reading them all back in the middle
    // would overwrite members not yet shown with the old texts.
    if (m_bShowingData)
        return;
    // Typing does not fill the recent-folders list: a folder goes there when it is applied,
    // browsed to or dropped.
    UpdateData(true);
    UpdateControls();
}

void CSyncMergeDir::OnOptionChanged()
{
    // The same guard as in OnFolderEdited, here for the check boxes and the extension text.
    if (m_bShowingData)
        return;
    UpdateData(true);
    UpdateControls();
}

// Builds the options from the members, for the previews as well as for the run, so callers bring
// the members up to date first.
SyncOptions CSyncMergeDir::CurrentOptions() const
{
    SyncOptions options;
    options.folder1 = m_strFolder1;
    options.folder2 = m_strFolder2;
    options.backup = m_bBackup;
    options.direction = m_nDirection;
    options.oneSide = m_bOneSide;
    options.exclude = m_bExclude;
    // The list Apply would apply, so that a preview shows what Apply then does.
    options.excludedExtensions = NormaliseExtensionText(m_strExcludeExt).toLower();
    return options;
}

// Asks the disk at the moment of the command, since a folder can vanish after it was typed. On
// failure the user has been told already, and callers just return.
bool CSyncMergeDir::CheckFolders()
{
    if (!m_strFolder1.isEmpty() && !m_strFolder2.isEmpty() && IsDirectory(m_strFolder1) && IsDirectory(m_strFolder2))
        return true;
    AppMessageBox(kFoldersMissing, MB_ICONERROR);
    return false;
}

void CSyncMergeDir::OnPreviewOverwrites()
{
    ShowPreview(PreviewOverwrites);
}

void CSyncMergeDir::OnPreviewOneSide()
{
    ShowPreview(FindOneSideFiles);
}

// Both previews are made from the plan a synchronisation with the current controls would follow,
// made on a worker while the status line shows its progress.
void CSyncMergeDir::ShowPreview(SyncReport (*preview)(FileSystem&, const SyncOptions&, ProgressSink*, int))
{
    // Previews work on what the controls show now, applied or not, and neither store settings nor
    // change what counts as applied.
    UpdateData(true);
    if (!CheckFolders())
        return;
    const SyncOptions options = CurrentOptions();
    SyncReport report;
    SyncStatusLineView status([this](const QString& text) { m_pStatus->setText(text); });
    // The disabled dialog keeps the user from starting a second command or changing values while
    // the worker runs.
    setEnabled(false);
    // The worker's function uses report and options by reference, so it relies on RunOnWorker
    // returning only after the work is done.
    RunOnWorker([&](ProgressSink& sink) { report = preview(m_fs, options, &sink, 200); }, status);
    setEnabled(true);
    ShowReport(report, this);
}

void CSyncMergeDir::OnResetExtensions()
{
    m_strExcludeExt = DefaultExcludedExtensions();
    // The defaults are stored at once and do not wait for Apply.
    WriteProfileString(Section(), QStringLiteral("File Ext to exclude"), m_strExcludeExt);
    UpdateData(false);
    // Needed here because OnOptionChanged ignores the text change made by UpdateData(false); the
    // new list may make Apply available.
    UpdateControls();
}

void CSyncMergeDir::OnHelp()
{
    OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("_5.1_sync"));
}

// ---- Apply, OK, Cancel ----------------------------------------------------------------------

void CSyncMergeDir::OnApply()
{
    // OnOK checks the same flag, so an operation already applied does not run a second time on OK.
    if (!m_bPending)
        return;
    UpdateData(true);
    // The applied values are recorded before the operation and whatever its result. After a failed
    // synchronisation Apply therefore comes back only when a value or the mode changes.
    m_nApplied = m_nMode;
    m_strLastFolder1 = m_strFolder1.toLower();
    m_strLastFolder2 = m_strFolder2.toLower();
    // The normalised text becomes the shown one through the UpdateData(false) below, while
    // m_strLastExtList holds its lower-cased form for comparing and storing.
    m_strExcludeExt = NormaliseExtensionText(m_strExcludeExt);
    m_strLastExtList = m_strExcludeExt.toLower();
    m_nLastDirection = m_nDirection;
    m_bLastExclude = m_bExclude;
    m_bLastBackup = m_bBackup;
    m_bLastOneSide = m_bOneSide;
    UpdateData(false);

    const int result = RunOperation();
    // Must come before UpdateControls, which does not clear the flag after a synchronisation. In
    // the backup modes it sets the flag anew from the rows still selected.
    m_bPending = false;
    UpdateControls();
    // Stored after every Apply, so the last operation's result is the one that remains.
    WriteSyncStat(result);
    UpdateData(false);
}

int CSyncMergeDir::RunOperation()
{
    return m_nMode == kSynchronize ? RunSynchronize() : RunBackupOperation();
}

// Checks the folders, saves the settings, runs the synchronisation and reports it. The return
// value is the engine's result, or -1 when the folders are missing or the new backup could not be
// listed.
int CSyncMergeDir::RunSynchronize()
{
    if (!CheckFolders())
        return -1;
    const QString section = Section();
    // The settings are saved before the run, so they are kept even when the run fails. With
    // missing folders nothing is saved.
    WriteProfileInt(section, QStringLiteral("Create Bacup"), m_bBackup ? 1 : 0);
    WriteProfileInt(section, QStringLiteral("Sync Direction"), m_nDirection);
    WriteProfileInt(section, QStringLiteral("Include Missing Files"), m_bOneSide ? 1 : 0);
    WriteProfileInt(section, QStringLiteral("Exclude Sepcified File Extensions"), m_bExclude ? 1 : 0);
    WriteProfileString(section, QStringLiteral("Last Sync Folder1"), m_strFolder1);
    WriteProfileString(section, QStringLiteral("Last Sync Folder2"), m_strFolder2);
    WriteProfileString(section, QStringLiteral("File Ext to exclude"), m_strLastExtList);
    SaveRecentFolder(m_strFolder1);
    SaveRecentFolder(m_strFolder2);

    const SyncOptions options = CurrentOptions();
    SyncResult run;
    {
        // The inner block destroys the progress window before the summary is shown.
        CSyncProgressWnd progress(this);
        RunOnWorker([&](ProgressSink& sink) { run = SyncFolders(m_fs, *m_store, options, &sink); }, progress);
    }
    m_strStamp = run.stamp;
    // This result gets no summary, as no synchronisation took place that could be summed up.
    if (run.result != kSyncFoldersMissing)
        ShowReport(SyncSummary(options, run), this);
    int result = run.result;
    // A run that backed up nothing gets no row in the backup list. With 3 files backed up a row is
    // added; if that fails, the outcome is -1 although the files were synchronised.
    if (run.backedUp >= 1 && !AddRunRow(run.stamp, run.backedUp))
        result = -1;
    return result;
}

void CSyncMergeDir::OnOK()
{
    // Brings the members up to date before OnApply runs on them.
    UpdateData(true);
    // The operation's own result stays the outcome: a failed one is not turned into success.
    if (m_bPending)
        OnApply();
    m_pList->DeleteAllItems();
    m_pList->setColumnCount(0);
    m_bTaken = true;
    // The dialog closes with IDOK even when the operation failed; the failure is told by the
    // stored "Sync Stat".
    done(IDOK);
}

void CSyncMergeDir::OnCancel()
{
    // Replaces the result of an earlier Apply as well: after an Apply that stored 0, Cancel leaves
    // -2.
    WriteSyncStat(-2);
    done(IDCANCEL);
}

// Escape and the window's close button end in QDialog's reject; sending them through OnCancel
// makes them store -2 like the button.
void CSyncMergeDir::reject()
{
    OnCancel();
}

int CSyncMergeDir::DoModal()
{
    m_bTaken = false;
    // Loaded before the hook is asked, so that an answered OK works on the same data as a shown
    // dialog.
    OnInitDialog();
    plat::DialogRequest request;
    request.kind = QStringLiteral("CSyncMergeDir");
    request.title = windowTitle();
    request.id = kMergeDirTemplateId;
    request.buttons = QStringList{QStringLiteral("OK"), QStringLiteral("Cancel"), QStringLiteral("Apply")};
    if (const std::optional<int> answer = plat::answerBeforeShowing(request)) {
        // An answer other than IDOK counts as Cancel, Apply included, and stores -2.
        if (*answer == IDOK)
            OnOK();
        else
            OnCancel();
        // OnOK and OnCancel set result() through done(), so both ways out of DoModal return one of
        // the same two values.
        return result() == IDOK ? IDOK : IDCANCEL;
    }
    return exec() == IDOK ? IDOK : IDCANCEL;
}
