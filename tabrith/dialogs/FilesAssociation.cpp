/*
 * Edits a list of file extensions and turns it into registry associations, for either opening or
 * viewing. OnInitDialog loads the stored list as both the visible rows and the baseline; the add,
 * remove and reset buttons then change rows alone, so closing the dialog discards their work.
 * Applying compares the rows with the baseline, so that dropped extensions are taken out of the
 * registry, and stores the new list last. DoModal ties this together and applies the rows itself
 * if the run ended with IDOK without OnApply having been called.
 */
#include "tabrith/dialogs/FilesAssociation.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/log/ProgramLog.h"
#include "Common/system/DesktopIntegration.h"
#include "Common/system/Shortcuts.h"
#include "Common/system/SiblingPrograms.h"
#include "Common/ui/MessageBoxDialog.h"
#include "platform/Registry.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

namespace DI = DesktopIntegration;
using plat::RegRoot;
using plat::RegValue;

namespace {

// Both texts end with a colon and a line break because Explanation() appends the mode's default
// list to them.
const QString kOpenText = QStringLiteral(
    "The file extensions in the list will update the registry so that when you double-click a file, Tabrith will "
    "open the file. For example, if you add \"bat\" to the list, double-clicking the BAT file will result in being "
    "opened by Tabrith, instead of executing the batch command.\n\nThe default extensions set by \"Reset\" are:\n");
const QString kViewText = QStringLiteral(
    "The file extensions in the list will update the registry so that when you right-click on a file, \"View With "
    "Tabrith\" menu will be available.\n\nThe default extensions set by \"Reset\" are:\n");
const QString kApplicationCommandKey = QStringLiteral("Applications\\Tabrith.exe\\shell\\open\\command");

// The text compare program: its registration, else this program (the dialog runs inside it).
QString TabrithProgram()
{
    const QString registered = GetTabrithPath();
    return registered.isEmpty() ? QCoreApplication::applicationFilePath() : registered;
}

QString DefaultList(bool openMode)
{
    return QString::fromUtf16(openMode ? DI::kDefaultOpenExtensions : DI::kDefaultViewExtensions);
}

void StoreList(bool openMode, const QString& list)
{
    const QString name = QString::fromUtf16(openMode ? DI::kExtsForOpen : DI::kExtsForView);
    if (!list.isEmpty()) {
        DI::StoreExtensionListValue(name, list);
        return;
    }
    // An empty list means what a missing value means; leave none behind.
    const QString key = QString::fromUtf16(DI::kTabrithSettingsKey);
    // The value goes first, since the pruning that follows is meant for keys that have been left
    // empty.
    plat::Registry::deleteValue(RegRoot::CurrentUser, key, name);
    DI::PruneEmptyKeys(RegRoot::CurrentUser, key);
}

// The open command of the view verbs: kept under the program's application key, made from
// its path when missing. Empty (logged) when it cannot be written.
QString ViewCommand()
{
    RegValue value;
    // A command already registered wins over a newly built one and is cut to 1024 characters; an
    // empty one counts as missing.
    if (plat::Registry::queryValue(RegRoot::ClassesRoot, kApplicationCommandKey, QString(), value) == plat::RegOk
        && !value.text.isEmpty())
        return value.text.left(1024);
    // The quotes keep a path with spaces in one piece: C:\My Tools\Tabrith.exe becomes "C:\My
    // Tools\Tabrith.exe" "%1". The %1 must stay literal, as the shell puts the file name there, so
    // this string must not go through QString::arg.
    const QString command = u'"' + TabrithProgram() + QStringLiteral("\" \"%1\"");
    const long result = plat::Registry::setValue(RegRoot::ClassesRoot, kApplicationCommandKey, QString(),
                                                 RegValue::fromString(command));
    if (result != plat::RegOk) {
        LogErrorText(result, QStringLiteral("Fail to create %1").arg(kApplicationCommandKey));
        return QString();
    }
    return command;
}

} // namespace

// Works out what to withdraw by subtracting the new list from the previous one, so extensions in
// neither list are not passed on. For example, previous "c;h;bat;" and new "c;h;txt;" give c, h
// and txt as current and bat as removed. The previous list must therefore be what was last
// applied, or old entries stay behind.
void ApplyFileAssociations(const QString& newList, const QString& previousList, bool openMode)
{
    const QStringList current = DI::ParseExtensionList(newList);
    QStringList removed;
    for (const QString& extension : DI::ParseExtensionList(previousList)) {
        if (!current.contains(extension))
            removed.append(extension);
    }
    if (openMode) {
        DI::ApplyOpenAssociations(current, current, removed, TabrithProgram());
    } else {
        const QString command = ViewCommand();
        // Leaving here skips StoreList too, so the stored list still names what was applied
        // earlier and a later attempt can compute the removals from it.
        if (command.isEmpty())
            return;
        DI::ApplyViewAssociations(current, current, removed, command, TabrithProgram());
    }
    StoreList(openMode, DI::JoinExtensionList(current));
}

// Builds the widgets and wires the buttons, but loads no data: the explanation, column and rows
// come from OnInitDialog, which DoModal runs each time. Close goes to reject(), which yields a
// result other than IDOK.
CFilesAssociation::CFilesAssociation(AssociationMode mode, QWidget* parent)
    : QDialog(parent), m_bOpenMode(mode == AssociationMode::Open)
{
    setWindowTitle(QStringLiteral("Files Association"));
    m_pExplanation = new QLabel(this);
    m_pExplanation->setWordWrap(true);
    m_pList = new QTreeWidget(this);
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pEdit = new QLineEdit(this);

    auto* removeSelected = new QPushButton(QStringLiteral("&Remove selected extension(s)"), this);
    auto* removeAll = new QPushButton(QStringLiteral("Remove A&ll"), this);
    auto* add = new QPushButton(QStringLiteral("&Add this extension"), this);
    auto* reset = new QPushButton(QStringLiteral("Reset using &Default"), this);
    auto* apply = new QPushButton(QStringLiteral("A&pply"), this);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    connect(removeSelected, &QPushButton::clicked, this, &CFilesAssociation::OnRemoveSelected);
    connect(removeAll, &QPushButton::clicked, this, &CFilesAssociation::OnRemoveAll);
    connect(add, &QPushButton::clicked, this, &CFilesAssociation::OnAddExtension);
    connect(reset, &QPushButton::clicked, this, &CFilesAssociation::OnResetDefaults);
    connect(apply, &QPushButton::clicked, this, &CFilesAssociation::OnApply);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &CFilesAssociation::OnHelp);

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_pExplanation, 0, 0, 1, 3);
    grid->addWidget(m_pList, 1, 0, 4, 1);
    grid->addWidget(removeSelected, 1, 1);
    grid->addWidget(removeAll, 2, 1);
    grid->addWidget(m_pEdit, 3, 1);
    grid->addWidget(add, 4, 1);
    grid->addWidget(reset, 5, 1);
    grid->addWidget(apply, 1, 2);
    grid->addWidget(close, 2, 2);
    grid->addWidget(help, 3, 2);
}

QString CFilesAssociation::Explanation() const
{
    return (m_bOpenMode ? kOpenText : kViewText) + DefaultList(m_bOpenMode);
}

bool CFilesAssociation::OnInitDialog()
{
    // This is the baseline OnApply hands over as the previous list. It is not touched while rows
    // are edited, and reading it anew for each run picks up what the last apply stored.
    m_strStoredList = DI::ReadExtensionListValue(QString::fromUtf16(m_bOpenMode ? DI::kExtsForOpen : DI::kExtsForView));
    m_pExplanation->setText(Explanation());
    m_pList->clear();
    // Needed on every run, because OnApply sets the column count to 0.
    m_pList->setColumnCount(1);
    m_pList->setHeaderLabels({QStringLiteral("File Extensions")});
    m_pList->setColumnWidth(0, 155);
    for (const QString& extension : DI::ParseExtensionList(m_strStoredList))
        m_pList->addTopLevelItem(new QTreeWidgetItem(QStringList{extension}));
    return true;
}

QStringList CFilesAssociation::Rows() const
{
    QStringList rows;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        rows.append(m_pList->topLevelItem(i)->text(0));
    return rows;
}

// Uses the message as the verdict: while it is empty the extension is accepted. Trimming comes
// before both checks and case is ignored for duplicates, so " BAT " is refused when "bat" is
// listed. The input box is cleared whether the entry was accepted or refused.
void CFilesAssociation::OnAddExtension()
{
    const QString typed = m_pEdit->text();
    if (typed.isEmpty())
        return;
    const QString extension = typed.trimmed();
    QString message;
    if (!DI::IsValidExtension(extension)) {
        message = QStringLiteral("\"%1\" is not a file extension: use at most %2 letters, digits, \"_\", \"+\" or "
                                 "\"-\", without a dot. Ignored...")
                      .arg(extension)
                      .arg(DI::kMaxExtensionLength);
    } else {
        for (const QString& row : Rows()) {
            if (row.compare(extension, Qt::CaseInsensitive) == 0)
                message = QStringLiteral("\"%1\" already exists in the list. Ignored...").arg(extension);
        }
    }
    if (message.isEmpty())
        m_pList->insertTopLevelItem(0, new QTreeWidgetItem(QStringList{extension}));
    else
        CMessageBoxDialog(this, message, QString(), MB_OK).DoModal();
    m_pEdit->clear();
}

void CFilesAssociation::OnRemoveSelected()
{
    // Runs from the last row down because taking a row shifts those after it. With rows 1 and 2
    // selected, an upward loop would take row 1, see the old row 2 move into its place, and step
    // past it.
    for (int i = m_pList->topLevelItemCount() - 1; i >= 0; --i) {
        // takeTopLevelItem() gives up ownership of the item, so it has to be deleted here.
        if (m_pList->topLevelItem(i)->isSelected())
            delete m_pList->takeTopLevelItem(i);
    }
}

void CFilesAssociation::OnRemoveAll()
{
    m_pList->clear();
}

void CFilesAssociation::OnResetDefaults()
{
    m_pList->clear();
    for (const QString& extension : DI::ParseExtensionList(DefaultList(m_bOpenMode)))
        m_pList->addTopLevelItem(new QTreeWidgetItem(QStringList{extension}));
}

void CFilesAssociation::OnHelp()
{
    OpenOnlineHelp(QStringLiteral("Tabrith.htm"), QStringLiteral("_6.4.1_files_assoc"));
}

void CFilesAssociation::OnApply()
{
    // The rows must be read before the list is cleared below; otherwise an empty list would be
    // applied and every earlier association withdrawn.
    ApplyFileAssociations(DI::JoinExtensionList(Rows()), m_strStoredList, m_bOpenMode);
    // Tells DoModal that the work is done. Without it, DoModal would call OnApply again on the
    // emptied list.
    m_bApplied = true;
    m_pList->clear();
    m_pList->setColumnCount(0);
    done(IDOK);
}

int CFilesAssociation::DoModal()
{
    m_bApplied = false;
    OnInitDialog();
    plat::DialogRequest request;
    request.kind = QStringLiteral("CFilesAssociation");
    request.title = windowTitle();
    request.text = Explanation();
    request.id = kTemplateId;
    request.buttons = {QStringLiteral("A&pply"), QStringLiteral("&Close"), QStringLiteral("&Help")};
    const int result = plat::execModal(*this, request);
    if (result != IDOK) {
        m_pList->clear();
        return IDCANCEL;
    }
    // Reached with the flag still false when IDOK came from the answer hook rather than from the
    // Apply button.
    if (!m_bApplied)
        OnApply();
    return IDOK;
}
