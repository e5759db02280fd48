/*
 * Shows a short list of outside programs as a dialog, lets the user change it, and later starts
 * the chosen one on a file. DoModal fills the list from the profile store through OnInitDialog.
 * Each edit then changes the list widget first and writes the whole list back with SaveList, so
 * the widget holds the working state. OnOK checks the selected entry, hands it to the owner's
 * string and sets m_bTaken, which DoModal reads as its outcome. StartFavoriteCommand needs no
 * dialog: it takes the stored command text and a path.
 */
#include "zandrel/view/FavoriteApps.h"

#include "Common/ui/FilePicker.h"
#include "Common/registry/AppProfile.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/system/Shortcuts.h"
#include "Common/text/StringTable.h"
#include "Common/ui/DialogUnits.h"
#include "Common/ui/StringEditDlg.h"
#include "platform/CommandTemplate.h"
#include "platform/FileInfo.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kTemplateId = 136;
const QString kSection = QStringLiteral("FavoriteApps");
const QString kPlaceholder = QStringLiteral("%1");

QString valueName(int position)
{
    // Here %1 is QString's own marker and not the file placeholder above: position 3 gives "App3".
    return QStringLiteral("App%1").arg(position);
}

} // namespace

CFavoriteApps::CFavoriteApps(QWidget* owner, QString* favoriteCommand)
    : QDialog(owner), m_pFavoriteCommand(favoriteCommand), m_wndList(new QListWidget(this)),
      m_btnAdd(new QPushButton(QStringLiteral("&Add Application..."), this)),
      m_btnOptions(new QPushButton(QStringLiteral("Add commandline option(s)"), this)),
      m_btnDelete(new QPushButton(QStringLiteral("&Delete from List"), this)),
      m_btnOK(new QPushButton(QStringLiteral("OK"), this))
{
    setWindowTitle(QStringLiteral("My Favorite Applications"));
    m_wndList->setObjectName(QStringLiteral("appList"));   // 1013
    m_btnAdd->setObjectName(QStringLiteral("addButton"));  // 1014
    m_btnOptions->setObjectName(QStringLiteral("optionsButton"));   // 1052
    m_btnDelete->setObjectName(QStringLiteral("deleteButton"));     // 1015
    m_btnOK->setObjectName(QStringLiteral("okButton"));
    m_btnOK->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);

    connect(m_btnAdd, &QPushButton::clicked, this, [this] { OnAddApplication(); });
    connect(m_btnOptions, &QPushButton::clicked, this, [this] { OnAddOptions(); });
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDeleteFromList(); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    // Selecting by mouse, by keyboard or from code all pass through this signal, so the buttons
    // follow the selection without each caller asking for it.
    connect(m_wndList, &QListWidget::itemSelectionChanged, this, [this] { EnableButtons(); });
    connect(m_wndList, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });

    auto* side = new QVBoxLayout;
    for (QPushButton* button : {m_btnAdd, m_btnOptions, m_btnDelete, help})
        side->addWidget(button);
    side->addStretch();
    side->addWidget(m_btnOK);
    side->addWidget(cancel);
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Please select one of my favorite applications added previously:"), this));
    left->addWidget(m_wndList);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(side);
    setMinimumSize(DialogUnitsToPixels(font(), 370, 159));
}

int CFavoriteApps::DoModal()
{
    // Cleared for each run, since the same object can be shown again and a choice from an earlier
    // run must not count as taken. The list is filled before the request is built, because the
    // request carries the entries as text.
    m_bTaken = false;
    OnInitDialog();
    return plat::execOkDialog(
        *this,
        plat::okCancelRequest(QStringLiteral("CFavoriteApps"), windowTitle(), kTemplateId, Entries().join(u'\n')),
        m_bTaken, [this] {
            // OnOK can refuse (nothing selected, or the program is gone). The flag tells whether
            // it really took an entry, so a refused OK is not reported as a choice.
            OnOK();
            return m_bTaken;
        });
}

bool CFavoriteApps::OnInitDialog()
{
    // Emptied before anything is chosen, so a cancelled dialog leaves the owner without a
    // favourite command instead of with the previous one.
    if (m_pFavoriteCommand)
        m_pFavoriteCommand->clear();
    m_wndList->clear();
    // Empty positions are skipped, so rows and stored numbers can differ: App0 and App3 appear as
    // rows 0 and 1, and the next SaveList stores them as App0 and App1.
    for (int position = 0; position < kMaxEntries; ++position) {
        const QString entry = GetProfileString(kSection, valueName(position));
        if (!entry.isEmpty())
            m_wndList->addItem(entry);
    }
    m_nCount = m_wndList->count();
    EnableButtons();
    return true;
}

QStringList CFavoriteApps::Entries() const
{
    QStringList entries;
    for (int i = 0; i < m_wndList->count(); ++i)
        entries.append(m_wndList->item(i)->text());
    return entries;
}

void CFavoriteApps::EnableButtons()
{
    m_nCount = m_wndList->count();
    // Both tests are needed: a QListWidget can keep a current row while nothing is selected, for
    // instance after the selection was cleared.
    const bool selected = m_wndList->currentRow() >= 0 && !m_wndList->selectedItems().isEmpty();
    m_btnAdd->setEnabled(m_nCount < kMaxEntries);
    m_btnDelete->setEnabled(selected);
    m_btnOptions->setEnabled(selected);
    m_btnOK->setEnabled(selected);
}

void CFavoriteApps::SaveList()
{
    plat::RegistryBatch batch;
    // The old section goes first because the writes below touch only the positions still in use.
    // With three entries cut to two, App2 would otherwise survive and come back at the next
    // opening.
    plat::Registry::deleteTree(plat::RegRoot::CurrentUser, ProfileSectionPath(kSection));
    const QStringList entries = Entries();
    for (int position = 0; position < entries.size(); ++position)
        WriteProfileString(kSection, valueName(position), entries[position]);
}

void CFavoriteApps::OnAddApplication()
{
    // Programs here carry no ".exe": the picker offers every file.
    // OK without a file chosen adds nothing, with its message.
    QString chosen;
    if (!PickFile(this, {.title = QStringLiteral("Add Application"), .filter = QStringLiteral("Executable Files (*)")},
                  &chosen))
        return;
    AddApplication(chosen);
}

// Adds a program in four steps: refuse an empty path, refuse a duplicate, append and select the
// row, then save. It does not count the entries itself. The limit rests on EnableButtons disabling
// Add at kMaxEntries, and OnInitDialog reads back no more than that many.
bool CFavoriteApps::AddApplication(const QString& program)
{
    if (program.isEmpty()) {
        AppMessageBox(LoadResString(262, QStringLiteral("Empty Application name.\nTry again.")), MB_ICONHAND);
        return false;
    }
    // An entry for the same program, with or without options after it.
    for (const QString& entry : Entries()) {
        if (ProgramOfEntry(entry).compare(program, Qt::CaseInsensitive) == 0) {
            AppMessageBox(program + QStringLiteral("\n\n") + LoadResString(263, QStringLiteral("Same item already exists.")),
                          MB_ICONHAND);
            return false;
        }
    }
    // The path in quotation marks even when it needs none, as every entry shows it.
    m_wndList->addItem(plat::quoteCommandArgument(program, true));
    m_wndList->setCurrentRow(m_wndList->count() - 1);
    SaveList();
    EnableButtons();
    return true;
}

// Offers the entire entry for editing, program path included, and not just the options. The result
// arrives in edited and is used only when the edit dialog ends with IDOK; its text is not checked
// until OnOK.
void CFavoriteApps::OnAddOptions()
{
    const int row = m_wndList->currentRow();
    if (row < 0)
        return;
    QString edited;
    CStringEditDlg edit(LoadResString(264, QStringLiteral("Please enter the command-line option(s) the application "
                                                          "needs.\n\"%1\" is replaced by the file name.\n"
                                                          "Example: \"/usr/bin/editor\" --line 1 \"%1\"")),
                        m_wndList->item(row)->text(), &edited, parentWidget() ? parentWidget() : this);
    if (edit.DoModal() != IDOK)
        return;
    ReplaceSelectedEntry(edited);
}

void CFavoriteApps::ReplaceSelectedEntry(const QString& text)
{
    const int row = m_wndList->currentRow();
    if (row < 0)
        return;
    m_wndList->item(row)->setText(text);
    m_wndList->setCurrentRow(row);
    SaveList();
    EnableButtons();
}

void CFavoriteApps::OnDeleteFromList()
{
    const int row = m_wndList->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_wndList->takeItem(row);
    // Selects the entry that moved into the gap, or the new last one: deleting row 2 of three
    // entries leaves two, and qMin(2, 1) selects row 1.
    if (m_wndList->count() > 0)
        m_wndList->setCurrentRow(qMin(row, m_wndList->count() - 1));
    SaveList();
    EnableButtons();
}

QString CFavoriteApps::ProgramOfEntry(const QString& entry)
{
    const std::optional<QStringList> arguments = plat::splitCommandTemplate(entry);
    return arguments && !arguments->isEmpty() ? arguments->first() : QString();
}

// Leaving early keeps the dialog open with m_bTaken still false, so the user can pick again.
void CFavoriteApps::OnOK()
{
    const int row = m_wndList->currentRow();
    if (row < 0 || m_wndList->selectedItems().isEmpty()) {
        AppMessageBox(LoadResString(265, QStringLiteral("No item selected.\nPlease select one and click OK.")),
                      MB_ICONHAND);
        return;
    }
    QString entry = m_wndList->item(row)->text();
    const QString program = ProgramOfEntry(entry);
    plat::FileStat info;
    // An entry that cannot be split has an empty program and is handled like one whose program is
    // missing.
    if (program.isEmpty() || !plat::statPath(program, info)) {
        AppMessageBox(FormatString(LoadResString(266, QStringLiteral("%s does not exist.\nIt is being deleted from the "
                                                                     "list.\n\nPlease select other one or add a new one.")),
                                   program),
                      MB_ICONHAND);
        // Takes the row off the widget without saving; the stored list follows at the next
        // SaveList.
        delete m_wndList->takeItem(row);
        EnableButtons();
        return;
    }
    // The file's path is always passed: an entry without the placeholder gets it at the end.
    const std::optional<QStringList> arguments = plat::splitCommandTemplate(entry);
    // The placeholder may sit inside an argument: --file=%1 is left alone, while "/usr/bin/editor"
    // alone becomes "/usr/bin/editor" "%1". Joining with a line break keeps an argument ending in
    // % and a following one starting with 1 from looking like a placeholder.
    if (!arguments || !arguments->join(u'\n').contains(kPlaceholder))
        entry += QStringLiteral(" \"%1\"");
    m_strChosen = entry;
    if (m_pFavoriteCommand)
        *m_pFavoriteCommand = entry;
    // Writes the rows as shown, so a placeholder appended above reaches the owner but not the
    // stored entry.
    SaveList();
    m_bTaken = true;
    done(IDOK);
}

void CFavoriteApps::OnHelp()
{
    OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("_6.5_fav_app"));
}

bool StartFavoriteCommand(const QString& command, const QString& path, QString* errorText)
{
    const std::optional<QStringList> arguments = plat::splitCommandTemplate(command);
    if (!arguments || arguments->isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("The command cannot be read: %1").arg(command);
        return false;
    }
    // A file named -v.txt becomes ./-v.txt, which names the same file relative to the current
    // folder.
    const QString file = path.startsWith(u'-') ? QStringLiteral("./") + path : path;
    // The command was split before the path goes in, so blanks or quotation marks in the path
    // cannot create further arguments: "/tmp/a b.txt" stays one.
    QStringList filled = plat::fillCommandTemplate(*arguments, kPlaceholder, file);
    const QString program = filled.takeFirst();
    return plat::startDetached(program, filled, QString(), errorText);
}
