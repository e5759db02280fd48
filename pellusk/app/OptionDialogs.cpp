/*
 * Builds and runs the modal dialogs that edit the search options. Each constructor lays out the
 * controls, and each DoModal goes through RunOkDialog with a lambda that calls OnOK, the method
 * the OK button also reaches through AddOkCancel. OnOK copies the input into public members or the
 * profile, sets m_bTaken and calls accept; where it refuses the input it returns false first, so
 * the dialog stays open and nothing is stored. CExceptDir runs two of the others, ExceptDirManual
 * and CExclusionMru, and moves their results into its own list, which becomes m_arrFolders at OK.
 */
#include "pellusk/app/OptionDialogs.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/ui/BrowseForFolder.h"
#include "platform/ui/ModalDialog.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace pellusk {

namespace {

// OK and Cancel at the bottom right; OK runs onOk, which closes the dialog when it succeeds.
void AddOkCancel(QDialog* dialog, QBoxLayout* layout, const std::function<bool()>& onOk)
{
    auto* ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    // The lambda copies onOk, because the parameter refers to a temporary of the caller that is
    // gone when the button is clicked. The returned bool can be ignored here: on success onOk has
    // already called accept itself.
    QObject::connect(ok, &QPushButton::clicked, dialog, [onOk] { onOk(); });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

// Clears taken before each run, so that a success from an earlier run of the same dialog object is
// not taken for one of this run. taken is the dialog's own m_bTaken, which its OnOK sets.
int RunOkDialog(QDialog& dialog, const QString& kind, int id, bool& taken, const std::function<bool()>& onOk)
{
    taken = false;
    return plat::execOkDialog(dialog, plat::okCancelRequest(kind, dialog.windowTitle(), id), taken, onOk);
}

// A flat table that allows several selected rows. CExceptDir needs that for removing rows in bulk;
// CExclusionMru has to check for a single row itself.
QTreeWidget* ReportList(QWidget* parent, const QStringList& columns)
{
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setHeaderLabels(columns);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setAllColumnsShowFocus(true);
    return list;
}

} // namespace

// ---- AdvSearchOptions --------------------------------------------------------------------------

AdvSearchOptions::AdvSearchOptions(QWidget* parent, const CriteriaChoice& criteria)
    : QDialog(parent), m_criteria(criteria)
{
    setWindowTitle(QStringLiteral("File Criteria"));
    // The item order is part of the data: the index is stored as nDateMode, and UpdateEnabling and
    // OnOK compare it with fixed numbers (1 today, 2 range, 3 start only, 4 end only). A new entry
    // may only go at the end.
    m_pDateMode = new QComboBox(this);
    m_pDateMode->addItems({QStringLiteral("Any Date"), QStringLiteral("Today"), QStringLiteral("Specify Date Range"),
                           QStringLiteral("Specify Start Date"), QStringLiteral("Specify End Date")});
    m_pFrom = new QDateEdit(QDate::currentDate(), this);
    m_pFrom->setCalendarPopup(true);
    m_pTo = new QDateEdit(QDate::currentDate(), this);
    m_pTo->setCalendarPopup(true);
    m_pFromLabel = new QLabel(QStringLiteral("&from"), this);
    m_pFromLabel->setBuddy(m_pFrom);
    m_pToLabel = new QLabel(QStringLiteral("&to"), this);
    m_pToLabel->setBuddy(m_pTo);
    // Both radio buttons have the same parent, so Qt keeps them exclusive. Checking "Any size"
    // therefore also toggles m_pSizeRange, which is why connecting that one button is enough.
    m_pAnySize = new QRadioButton(QStringLiteral("&Any size"), this);
    m_pSizeRange = new QRadioButton(QStringLiteral("&Specify Size Range"), this);
    m_pMinSize = new QLineEdit(this);
    m_pMaxSize = new QLineEdit(this);
    // Both unit boxes share this list, and the index (0 for Byte up to 3 for GB) is what the
    // criteria store.
    const QStringList units{QStringLiteral("Byte"), QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")};
    m_pMinUnit = new QComboBox(this);
    m_pMinUnit->addItems(units);
    m_pMaxUnit = new QComboBox(this);
    m_pMaxUnit->addItems(units);
    m_pAttribute = new QComboBox(this);
    m_pAttribute->addItems({QStringLiteral("Any file"), QStringLiteral("Only Readonly files"),
                            QStringLiteral("Only NON-Readonly files")});

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Modification date:"), m_pDateMode);
    auto* dates = new QHBoxLayout;
    dates->addWidget(m_pFromLabel);
    dates->addWidget(m_pFrom);
    dates->addWidget(m_pToLabel);
    dates->addWidget(m_pTo);
    form->addRow(QString(), dates);
    auto* sizeMode = new QHBoxLayout;
    sizeMode->addWidget(m_pAnySize);
    sizeMode->addWidget(m_pSizeRange);
    form->addRow(QStringLiteral("File size:"), sizeMode);
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(new QLabel(QStringLiteral("Min:"), this));
    sizes->addWidget(m_pMinSize);
    sizes->addWidget(m_pMinUnit);
    sizes->addWidget(new QLabel(QStringLiteral("Max:"), this));
    sizes->addWidget(m_pMaxSize);
    sizes->addWidget(m_pMaxUnit);
    form->addRow(QString(), sizes);
    form->addRow(QStringLiteral("Attribute:"), m_pAttribute);
    layout->addLayout(form);
    AddOkCancel(this, layout, [this] { return OnOK(); });

    m_pDateMode->setCurrentIndex(m_criteria.nDateMode);
    // A date is taken over only when the mode uses it and it is valid; otherwise the box keeps
    // today's date from its construction.
    if ((m_criteria.nDateMode == 2 || m_criteria.nDateMode == 3) && m_criteria.stFrom.isValid())
        m_pFrom->setDate(m_criteria.stFrom);
    if ((m_criteria.nDateMode == 2 || m_criteria.nDateMode == 4) && m_criteria.stTo.isValid())
        m_pTo->setDate(m_criteria.stTo);
    (m_criteria.nSizeMode == 1 ? m_pSizeRange : m_pAnySize)->setChecked(true);
    m_pMinSize->setText(QString::number(m_criteria.nMinSize));
    m_pMaxSize->setText(QString::number(m_criteria.nMaxSize));
    m_pMinUnit->setCurrentIndex(m_criteria.nMinSizeUnit);
    m_pMaxUnit->setCurrentIndex(m_criteria.nMaxSizeUnit);
    m_pAttribute->setCurrentIndex(m_criteria.nAttributeMode);
    // The signals are connected after the controls are filled, so the first enabling has to be
    // done by hand.
    UpdateEnabling();
    connect(m_pDateMode, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
    connect(m_pAttribute, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
    connect(m_pSizeRange, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
}

int AdvSearchOptions::DoModal()
{
    return RunOkDialog(*this, QStringLiteral("AdvSearchOptions"), 1258, m_bTaken, [this] { return OnOK(); });
}

// Follows the chosen modes: a date range (2) opens both dates, a start date (3) only "from", an
// end date (4) only "to", and modes 0 and 1 neither. The size fields are open only while a size
// range is chosen. Disabled fields keep their contents.
void AdvSearchOptions::UpdateEnabling()
{
    const int mode = m_pDateMode->currentIndex();
    m_pFromLabel->setEnabled(mode == 2 || mode == 3);
    m_pFrom->setEnabled(mode == 2 || mode == 3);
    m_pToLabel->setEnabled(mode == 2 || mode == 4);
    m_pTo->setEnabled(mode == 2 || mode == 4);
    const bool range = m_pSizeRange->isChecked();
    for (QWidget* widget : {static_cast<QWidget*>(m_pMinSize), static_cast<QWidget*>(m_pMaxSize),
                            static_cast<QWidget*>(m_pMinUnit), static_cast<QWidget*>(m_pMaxUnit)})
        widget->setEnabled(range);
}

// Collects the input in a local copy, so that a refusal leaves m_criteria as it was; the copy is
// stored only after the checks have passed.
bool AdvSearchOptions::OnOK()
{
    CriteriaChoice c;
    c.nDateMode = m_pDateMode->currentIndex();
    c.nSizeMode = m_pSizeRange->isChecked() ? 1 : 0;
    // toLongLong gives 0 for text that is not a whole number, so an empty or unreadable minimum
    // counts as 0.
    c.nMinSize = m_pMinSize->text().trimmed().toLongLong();
    // An empty maximum becomes -1, which keeps it apart from a typed 0. Unreadable text such as
    // "abc" still becomes 0.
    c.nMaxSize = m_pMaxSize->text().trimmed().isEmpty() ? -1 : m_pMaxSize->text().trimmed().toLongLong();
    c.nMinSizeUnit = m_pMinUnit->currentIndex();
    c.nMaxSizeUnit = m_pMaxUnit->currentIndex();
    c.nAttributeMode = m_pAttribute->currentIndex();
    // For "Today" the start date is the day on which OK is pressed, not the one in the disabled
    // box.
    c.stFrom = c.nDateMode == 1 ? QDate::currentDate() : m_pFrom->date();
    c.stTo = m_pTo->date();
    switch (CheckCriteria(c)) {
    case CriteriaCheck::MaxSizeZero: AppMessageBox(kMaxSizeZeroText, MB_OK | MB_ICONERROR); return false;
    case CriteriaCheck::RangeIsAnySize:
        // Yes returns to the dialog so that the range can be changed; with another answer the
        // search goes on with any size.
        if (AppMessageBox(kRangeIsAnySizeText, MB_YESNO | MB_ICONQUESTION) == IDYES)
            return false;
        m_pAnySize->setChecked(true);
        c.nSizeMode = 0;
        // CheckCriteria reports one result per call, so reversed dates may have been hidden behind
        // the size result. They are checked again now that the size no longer counts.
        if (CheckCriteria(c) == CriteriaCheck::DatesReversed) {
            AppMessageBox(kDatesReversedText, MB_OK | MB_ICONERROR);
            return false;
        }
        break;
    case CriteriaCheck::DatesReversed: AppMessageBox(kDatesReversedText, MB_OK | MB_ICONERROR); return false;
    case CriteriaCheck::Ok: break;
    }
    m_criteria = c;
    m_bTaken = true;
    accept();
    return true;
}

// ---- CExceptDir --------------------------------------------------------------------------------

QString ExclusionAddRefusal(const QStringList& rows, const QString& name)
{
    // The first row that conflicts decides the message. Comparing with a slash added keeps the
    // match on whole path parts: with the row "src/gen", the name "src" is refused as its parent,
    // while "sr" is accepted.
    for (const QString& row : rows) {
        if (row.compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("The sub-folder \"%1\" already exists.").arg(name);
        if (row.startsWith(name + u'/', Qt::CaseInsensitive))
            return QStringLiteral("The current sub-folder \"%1\" is a parent of the existing \"%2\",\nso it can't be "
                                  "added.\n\nIt can be added once the existing parent is removed first.")
                .arg(name, row);
        // The opposite direction: with the row "src", the name "SRC/gen" is refused because it
        // lies below that row, but "src2" is not.
        if (name.startsWith(row + u'/', Qt::CaseInsensitive))
            return QStringLiteral("The parent of the he current sub-folder \"%1\" already exists.\nIts parent is \"%2\".")
                .arg(name, row);
    }
    return {};
}

// folderText is the text of the search dialog's folder box and may name several folders separated
// by "|". It is shown read-only and gives the browser its starting folder; the list itself starts
// from folders.
CExceptDir::CExceptDir(QWidget* parent, const QString& folderText, const QStringList& folders, bool immediateOnly)
    : QDialog(parent), m_arrFolders(folders), m_bExclImmedOnly(immediateOnly), m_strFolderText(folderText)
{
    setWindowTitle(QStringLiteral("Folders To Exclude"));
    auto* folder = new QLineEdit(folderText, this);
    folder->setReadOnly(true);
    // Puts the cursor at the end, so that a long text shows its last part.
    folder->setCursorPosition(folderText.size());
    m_pList = ReportList(this, {QStringLiteral("Sub-folder")});
    m_pList->setObjectName(QStringLiteral("exclusions"));
    for (const QString& name : folders)
        new QTreeWidgetItem(m_pList, {name});
    m_pImmediateOnly = new QCheckBox(QStringLiteral("E&xclude only immediate folders."), this);
    m_pImmediateOnly->setChecked(immediateOnly);
    // With several folders the box cannot be changed, but it keeps the state passed in, and OnOK
    // still reads it.
    m_pImmediateOnly->setEnabled(!folderText.contains(u'|'));
    auto* browse = new QPushButton(QStringLiteral("&Add Folder Using Browser..."), this);
    m_pRemove = new QPushButton(QStringLiteral("&Remove"), this);
    m_pClearAll = new QPushButton(QStringLiteral("&Clear All"), this);
    auto* manual = new QPushButton(QStringLiteral("Enter Any &Foldername..."), this);
    auto* load = new QPushButton(QStringLiteral("&Load exclusion list..."), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(folder);
    auto* middle = new QHBoxLayout;
    middle->addWidget(m_pList, 1);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {browse, m_pRemove, m_pClearAll, manual, load})
        buttons->addWidget(button);
    buttons->addStretch();
    middle->addLayout(buttons);
    layout->addLayout(middle);
    layout->addWidget(m_pImmediateOnly);
    AddOkCancel(this, layout, [this] { return OnOK(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnAddFolderUsingBrowser(); });
    connect(manual, &QPushButton::clicked, this, [this] { OnEnterFolderName(); });
    connect(load, &QPushButton::clicked, this, [this] { OnLoadExclusionList(); });
    connect(m_pRemove, &QPushButton::clicked, this, [this] {
        // Deleting an item also takes it out of the tree. selectedItems returns a separate list,
        // so the loop is not disturbed by the rows that vanish.
        qDeleteAll(m_pList->selectedItems());
        // Called directly because "Clear All" depends on the number of rows, which the selection
        // signal does not report.
        UpdateButtons();
    });
    connect(m_pClearAll, &QPushButton::clicked, this, [this] {
        m_pList->clear();
        UpdateButtons();
    });
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
    UpdateButtons();
}

int CExceptDir::DoModal()
{
    return RunOkDialog(*this, QStringLiteral("CExceptDir"), 1249, m_bTaken, [this] { return OnOK(); });
}

void CExceptDir::UpdateButtons()
{
    m_pRemove->setEnabled(!m_pList->selectedItems().isEmpty());
    m_pClearAll->setEnabled(m_pList->topLevelItemCount() > 0);
}

QStringList CExceptDir::Rows() const
{
    QStringList rows;
    for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
        rows << m_pList->topLevelItem(i)->text(0);
    return rows;
}

bool CExceptDir::AddFolderName(const QString& name)
{
    if (const QString refusal = ExclusionAddRefusal(Rows(), name); !refusal.isEmpty()) {
        AppMessageBox(refusal, MB_OK | MB_ICONERROR);
        return false;
    }
    new QTreeWidgetItem(m_pList, {name});
    UpdateButtons();
    return true;
}

void CExceptDir::OnAddFolderUsingBrowser()
{
    // Browsing starts at the last folder listed: for "/a|/b" that is "/b".
    const QStringList listed = m_strFolderText.split(u'|', Qt::SkipEmptyParts);
    QString chosen = listed.isEmpty() ? QString() : listed.back().trimmed();
    if (!BrowseForFolder(this, QStringLiteral("Select a folder."), chosen))
        return;
    // Trailing slashes would leave an empty last part. The length test keeps a lone "/" from being
    // chopped to nothing.
    while (chosen.size() > 1 && chosen.endsWith(u'/'))
        chosen.chop(1);
    // Only the last part of the path goes on the list: "/home/src/" is cut to "/home/src" and
    // gives "src". Choosing "/" gives an empty name, so nothing is added.
    const QString name = chosen.mid(chosen.lastIndexOf(u'/') + 1);
    if (!name.isEmpty())
        AddFolderName(name);
}

void CExceptDir::OnEnterFolderName()
{
    ExceptDirManual manual(this);
    if (manual.DoModal() != IDOK)
        return;
    // One input may hold several names, each of which gets its own row: "bin, obj" adds two.
    for (const QString& name : SplitTypedFolderNames(manual.m_strText))
        new QTreeWidgetItem(m_pList, {name});
    UpdateButtons();
}

void CExceptDir::OnLoadExclusionList()
{
    CExclusionMru history(this);
    // A null choice means that nothing was picked. An empty but non-null one is a real history
    // entry and goes on to replace the list.
    if (history.DoModal() != IDOK || history.m_strChosen.isNull())
        return;
    // The loaded entry replaces the current rows instead of being merged with them. Until OK this
    // changes only the list, so Cancel still keeps m_arrFolders.
    m_pList->clear();
    for (const QString& name : SplitExclusionEntry(history.m_strChosen))
        new QTreeWidgetItem(m_pList, {name});
    UpdateButtons();
}

bool CExceptDir::OnOK()
{
    m_arrFolders.clear();
    for (const QString& row : Rows()) {
        if (!row.trimmed().isEmpty())
            m_arrFolders << row.trimmed();
    }
    // The list goes into the history as one entry joined with ";", for example "bin;obj".
    // CPelluskDlg::LoadSettings starts from the latest such entry, so this call is what carries
    // the exclusions over to the next run.
    SaveHistory(History::FolderException, m_arrFolders.join(u';'));
    m_bExclImmedOnly = m_pImmediateOnly->isChecked();
    m_bTaken = true;
    accept();
    return true;
}

// ---- ExceptDirManual ---------------------------------------------------------------------------

QStringList SplitTypedFolderNames(const QString& text)
{
    QStringList names;
    // Works on a copy because replace changes the string in place. Turning ";" into "," first
    // leaves one separator to split at: "bin; obj,,tmp" gives bin, obj and tmp.
    for (const QString& piece : QString(text).replace(u';', u',').split(u',')) {
        if (!piece.trimmed().isEmpty())
            names << piece.trimmed();
    }
    return names;
}

ExceptDirManual::ExceptDirManual(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Folder To Exclude"));
    m_pEdit = new QLineEdit(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pEdit);
    AddOkCancel(this, layout, [this] { return OnOK(); });
    // textEdited reports only the user's edits, not setText, so writing the cleaned text back does
    // not call this handler again. After a correction the cursor stands at the end, wherever the
    // edit was made.
    connect(m_pEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString clean = RemoveIllegalFileNameChars(text, true);
        if (clean != text) {
            m_pEdit->setText(clean);
            m_pEdit->setCursorPosition(clean.size());
        }
    });
}

int ExceptDirManual::DoModal()
{
    return RunOkDialog(*this, QStringLiteral("ExceptDirManual"), 1257, m_bTaken, [this] { return OnOK(); });
}

// Checks the whole text again, since the filter above sees only edits made by the user. "," and
// ";" are not among the refused characters, as SplitTypedFolderNames needs them as separators. An
// empty text passes and yields no names.
bool ExceptDirManual::OnOK()
{
    const QString text = m_pEdit->text();
    static const QString illegal = QStringLiteral("\\/:*?\"<>|");
    for (QChar c : text) {
        if (illegal.contains(c)) {
            AppMessageBox(QStringLiteral("Folder name includes at least one of the illegal characters, i.e. "
                                         "\\/:*?\"<>|\nTry again."),
                          MB_OK | MB_ICONERROR);
            return false;
        }
    }
    m_strText = text;
    m_bTaken = true;
    accept();
    return true;
}

// ---- CExclusionMru -----------------------------------------------------------------------------

CExclusionMru::CExclusionMru(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Load Sub-folder Exclusion"));
    m_pList = ReportList(this, {QStringLiteral("#"), QStringLiteral("Exclusion sub-folder")});
    m_pList->setObjectName(QStringLiteral("history"));
    m_pList->setColumnWidth(0, 50);
    m_pList->setColumnWidth(1, 500);
    QStringList entries;
    RegLoadMRUList(ProfileSectionPath(kOptionsSection) + u'\\' + HistoryName(History::FolderException), entries);
    for (int i = 0; i < entries.size(); ++i) {
        // Pads the number to two digits, so the first entry is "01" and the twelfth "12".
        auto* item = new QTreeWidgetItem(m_pList, {QString::asprintf("%.2d", i + 1), entries[i]});
        item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    }
    // With no history the index is -1 and topLevelItem returns null, so nothing is selected.
    // Otherwise the last entry is preselected and OK can be pressed at once.
    if (QTreeWidgetItem* last = m_pList->topLevelItem(m_pList->topLevelItemCount() - 1)) {
        m_pList->setCurrentItem(last);
        m_pList->scrollToItem(last);
    }
    m_pList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* item = m_pList->itemAt(pos);
        if (!item)
            return;
        QMenu menu(this);
        if (menu.addAction(QStringLiteral("Copy to Clipboard")) == menu.exec(m_pList->viewport()->mapToGlobal(pos)))
            QGuiApplication::clipboard()->setText(item->text(1));
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pList);
    AddOkCancel(this, layout, [this] { return OnOK(); });
    resize(620, 300);
}

int CExclusionMru::DoModal()
{
    return RunOkDialog(*this, QStringLiteral("CExclusionMru"), 1253, m_bTaken, [this] { return OnOK(); });
}

bool CExclusionMru::OnOK()
{
    const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
    // The list allows several selected rows, but only one entry can be loaded. An empty selection
    // is refused here too.
    if (selected.size() != 1) {
        AppMessageBox(QStringLiteral("Only 1 selected item is allowed."), MB_OK);
        return false;
    }
    m_strChosen = selected.front()->text(1);
    // The text of an empty row may be a null string. It is turned into an empty one because
    // CExceptDir reads null as "nothing chosen".
    if (m_strChosen.isNull())
        m_strChosen = QStringLiteral("");
    m_bTaken = true;
    accept();
    return true;
}

// ---- Extensions2Skip ---------------------------------------------------------------------------

QString NormalizedSkipExtensions(const QString& text)
{
    // Blanks go everywhere, not just at the ends: " .EXE, .Dll" becomes ".exe,.dll".
    QString result;
    for (QChar c : text) {
        if (!c.isSpace())
            result += c.toLower();
    }
    return result;
}

Extensions2Skip::Extensions2Skip(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("List of File Extensions to Skip"));
    m_pEdit = new QLineEdit(GetProfileString(kOptionsSection, QStringLiteral("SkipFileExtensions")), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pEdit);
    AddOkCancel(this, layout, [this] { return OnOK(); });
    resize(560, 90);
}

int Extensions2Skip::DoModal()
{
    return RunOkDialog(*this, QStringLiteral("Extensions2Skip"), 1254, m_bTaken, [this] { return OnOK(); });
}

bool Extensions2Skip::OnOK()
{
    // The result goes straight to the profile and not into a member; CPelluskDlg::OnSkipExtensions
    // reads it back from there after OK.
    WriteProfileString(kOptionsSection, QStringLiteral("SkipFileExtensions"), NormalizedSkipExtensions(m_pEdit->text()));
    m_bTaken = true;
    accept();
    return true;
}

} // namespace pellusk
