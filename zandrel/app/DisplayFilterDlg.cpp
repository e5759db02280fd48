/*
 * Runs the dialog that edits the live display filter. Stored choices are read into members,
 * members are shown in the controls, and the controls are read back into the members before
 * anything is applied. Code that changes a member must therefore show it, and code that acts on a
 * click must take the control values first. Applying copies the members into the live filter, and
 * the flags are then stored from that filter, so storing has to follow a successful apply.
 * Confirming, saving as default and resetting share this path and differ in what they store and
 * whether the dialog closes.
 */
#include "zandrel/app/DisplayFilterDlg.h"

#include "Common/registry/AppProfile.h"
#include "zandrel/view/ZandrelView.h"
#include "zandrel/model/DisplayFilter.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/feedback/Messages.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/system/Shortcuts.h"
#include "Common/ui/DialogUnits.h"
#include "platform/Registry.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kTemplateId = 365;
constexpr int kMruSize = 20;
// Two profile sections are kept apart: this one holds what the dialog shows when it next opens,
// the next one holds the defaults. The same two list names below are used under both.
const QString kDialogSection = QStringLiteral("FilterDialog");
const QString kDefaultSection = QStringLiteral("Filter");
const QString kInclusion = QStringLiteral("MRU_ext_inclusion");
const QString kExclusion = QStringLiteral("MRU_ext_exclusion");

// Joins the section's registry path and the list name with one backslash, so "FilterDialog" and
// "MRU_ext_inclusion" give a path ending in FilterDialog\MRU_ext_inclusion.
QString listKey(const QString& section, const QString& list)
{
    return ProfileSectionPath(section) + u'\\' + list;
}

// Works on its own copy of the text, so the caller's string keeps its blanks. Only the space
// character goes: "jpg, png" becomes "jpg,png", while a tab would stay.
QString withoutBlanks(QString text)
{
    return text.remove(u' ');
}

// The id given to the group is the mode number that TakeValues reads back and ShowValues looks up,
// so it has to match the values of m_nDiffMode or m_nExtMode. The parent owns the button; the
// group just keeps the choice exclusive.
QRadioButton* addRadio(QButtonGroup* group, int id, const QString& text, const QString& name, QWidget* parent)
{
    auto* radio = new QRadioButton(text, parent);
    radio->setObjectName(name);
    group->addButton(radio, id);
    return radio;
}

} // namespace

// Builds the controls and connects them, but loads no values: that is left to OnInitDialog, which
// DoModal runs before showing. The live filter is held by reference, so it has to outlive the
// dialog.
CFilter::CFilter(CZandrelView* view, DisplayFilter& live)
    : QDialog(view), m_pView(view), m_live(live), m_diffGroup(new QButtonGroup(this)),
      m_extGroup(new QButtonGroup(this)),
      m_chkExpandAll(new QCheckBox(QStringLiteral("E&xpand all folders when the filter is enabled."), this)),
      m_chkDiluted(
          new QCheckBox(QStringLiteral("&Use the diluted colors for folders to make the diff files stand out."), this)),
      m_extBox(new QGroupBox(QStringLiteral("File extension filter"), this)), m_wndIncluded(new QComboBox(this)),
      m_wndExcluded(new QComboBox(this)),
      m_hintIncluded(new QLabel(QStringLiteral("Separate the extensions by commas, e.g. jpg,jpeg,png,gif"), this)),
      m_hintExcluded(new QLabel(QStringLiteral("Separate the extensions by commas, e.g. jpg,jpeg,png,gif"), this))
{
    setWindowTitle(QStringLiteral("File Display Filter"));
    m_chkExpandAll->setObjectName(QStringLiteral("expandAll"));   // 1094
    m_chkDiluted->setObjectName(QStringLiteral("diluted"));       // 1195
    m_wndIncluded->setObjectName(QStringLiteral("included"));     // 1182
    m_wndExcluded->setObjectName(QStringLiteral("excluded"));     // 1184
    // Without NoInsert, Qt would add typed text to the box on Enter. Entries are added by
    // storeExtensionText instead, once the text has been accepted.
    for (QComboBox* combo : {m_wndIncluded, m_wndExcluded}) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
    }

    auto* options = new QGroupBox(QStringLiteral("Filter Option"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(
        new QLabel(QStringLiteral("This filter allows you to view the files that you are interested in only."), options));
    optionsLayout->addWidget(addRadio(m_diffGroup, 0, QStringLiteral("&DISABLE the filter, i.e. display all files / folders."),
                                      QStringLiteral("diffOff"), options));
    optionsLayout->addWidget(addRadio(m_diffGroup, 1,
                                      QStringLiteral("Display &BOTH different files. (Different on both views)"),
                                      QStringLiteral("diffBoth"), options));
    optionsLayout->addWidget(
        addRadio(m_diffGroup, 2, QStringLiteral("Display AN&Y different files."), QStringLiteral("diffAny"), options));
    // Adding the check boxes to this layout moves them into the options group. They therefore stay
    // outside m_extBox, and UpdateControls has to switch the expand box by itself.
    optionsLayout->addWidget(m_chkExpandAll);
    optionsLayout->addWidget(m_chkDiluted);

    auto* extLayout = new QVBoxLayout(m_extBox);
    extLayout->addWidget(addRadio(m_extGroup, 0, QStringLiteral("Display the files with &all file-extensions."),
                                  QStringLiteral("extAll"), m_extBox));
    extLayout->addWidget(addRadio(m_extGroup, 1,
                                  QStringLiteral("Display the files with the specified file-extensions. (&Inclusion)"),
                                  QStringLiteral("extInclude"), m_extBox));
    extLayout->addWidget(m_wndIncluded);
    extLayout->addWidget(m_hintIncluded);
    extLayout->addWidget(addRadio(m_extGroup, 2,
                                  QStringLiteral("Do not display the files with the specified file-extensions. (&Exclusion)"),
                                  QStringLiteral("extExclude"), m_extBox));
    extLayout->addWidget(m_wndExcluded);
    extLayout->addWidget(m_hintExcluded);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* saveDefault = new QPushButton(QStringLiteral("&Save current settings as default"), this);
    saveDefault->setObjectName(QStringLiteral("saveDefault"));
    auto* reset = new QPushButton(QStringLiteral("&Reset"), this);
    reset->setObjectName(QStringLiteral("reset"));
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(saveDefault, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
    connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    // idClicked comes from a user's click and not from setChecked, so ShowValues does not set this
    // off again. The values are taken first because UpdateControls reads m_nDiffMode, and because
    // ShowValues would otherwise put older text over what the user has typed.
    connect(m_diffGroup, &QButtonGroup::idClicked, this, [this] {
        TakeValues();
        UpdateControls();
        ShowValues();
    });

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {saveDefault, reset, help})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addWidget(m_extBox);
    layout->addLayout(buttons);
    setMinimumWidth(DialogUnitsToPixels(font(), 300, 10).width());
}

// m_bTaken is cleared first because the same object could be run twice, and a success left over
// from the earlier run would count for this one. The callback reports m_bTaken rather than plain
// success, since OnOK returns without closing when an extension field is empty.
int CFilter::DoModal()
{
    m_bTaken = false;
    OnInitDialog();
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("CFilter"), windowTitle(), kTemplateId),
                              m_bTaken, [this] {
                                  OnOK();
                                  return m_bTaken;
                              });
}

// Fills the box from a stored list and hands the entry on top back through text. Entries are
// inserted at the front one after another, so the last one loaded ends up first: a, b, c in the
// list shows as c, b, a, and text becomes c.
void CFilter::loadCombo(QComboBox* combo, const QString& keyPath, QString& text)
{
    QStringList list;
    RegLoadMRUList(keyPath, list);
    combo->clear();
    for (const QString& entry : list) {
        if (!entry.isEmpty())
            combo->insertItem(0, entry);
    }
    // An empty list still gets one blank entry, so that index 0 exists for the selection below.
    if (list.isEmpty())
        combo->addItem(QString());
    combo->setCurrentIndex(0);
    text = combo->currentText();
}

// Reads the stored choices, turns the flag bits into the two radio modes, then loads the lists and
// shows the result. When the stored flags do not count as a filter that is on, both modes stay 0,
// whatever extension bits were stored.
bool CFilter::OnInitDialog()
{
    // The choices last confirmed; a stored extension mode whose list is empty shows all.
    m_nFilterFlagsSaved = static_cast<quint32>(GetProfileInt(kDialogSection, QStringLiteral("Flags"), 0));
    m_bFilterSaved = IsFilterOnFlags(m_nFilterFlagsSaved);
    m_bExpandAllSaved = GetProfileInt(kDialogSection, QStringLiteral("ExpandAll"), 0) == 1;
    if (m_bFilterSaved) {
        // Looks at the last entry because that is the one loadCombo puts on top. If it is missing
        // or empty, the mode's bit is replaced by FILTER_ALL_EXTENSIONS: stored inclusion flags
        // with no list open the dialog in extension mode 0 instead of 1.
        auto checkList = [this](FilterFlags mode, const QString& list) {
            QStringList values;
            RegLoadMRUList(listKey(kDialogSection, list), values);
            if (values.isEmpty() || values.last().isEmpty())
                m_nFilterFlagsSaved = (m_nFilterFlagsSaved & ~quint32(mode)) | FILTER_ALL_EXTENSIONS;
        };
        if (m_nFilterFlagsSaved & FILTER_INCLUDE_EXTENSIONS)
            checkList(FILTER_INCLUDE_EXTENSIONS, kInclusion);
        else if (m_nFilterFlagsSaved & FILTER_EXCLUDE_EXTENSIONS)
            checkList(FILTER_EXCLUDE_EXTENSIONS, kExclusion);
    }

    m_nDiffMode = 0;
    m_nExtMode = 0;
    if (m_bFilterSaved) {
        m_nDiffMode = (m_nFilterFlagsSaved & FILTER_BOTH_DIFFERENT) ? 1 : 2;
        // The all-extensions bit is tested first, so it wins over an inclusion bit; exclusion is
        // what remains when neither is set.
        m_nExtMode = (m_nFilterFlagsSaved & FILTER_ALL_EXTENSIONS)       ? 0
                     : (m_nFilterFlagsSaved & FILTER_INCLUDE_EXTENSIONS) ? 1
                                                                         : 2;
    }
    m_bExpandAll = m_bExpandAllSaved ? 1 : 0;
    m_bDiluted = m_pView && m_pView->m_bUseDilutedColor ? 1 : 0;
    loadCombo(m_wndIncluded, listKey(kDialogSection, kInclusion), m_strIncluded);
    loadCombo(m_wndExcluded, listKey(kDialogSection, kExclusion), m_strExcluded);
    UpdateControls();
    ShowValues();
    return true;
}

// Reads the member and not the radio buttons, so m_nDiffMode must be current before the call. The
// diluted colours stay available with the filter off, as they are a setting of the view.
void CFilter::UpdateControls()
{
    const bool on = m_nDiffMode != 0;
    for (QWidget* control : std::initializer_list<QWidget*>{m_extBox, m_wndIncluded, m_wndExcluded, m_hintIncluded,
                                                            m_hintExcluded, m_chkExpandAll})
        control->setEnabled(on);
    m_chkDiluted->setEnabled(true);
}

void CFilter::TakeValues()
{
    // checkedId gives -1 when no button is checked; qMax turns that into mode 0, which keeps the
    // later button lookups valid.
    m_nDiffMode = qMax(0, m_diffGroup->checkedId());
    m_nExtMode = qMax(0, m_extGroup->checkedId());
    m_strIncluded = m_wndIncluded->currentText();
    m_strExcluded = m_wndExcluded->currentText();
    m_bExpandAll = m_chkExpandAll->isChecked() ? 1 : 0;
    m_bDiluted = m_chkDiluted->isChecked() ? 1 : 0;
}

// Both modes must lie in 0 to 2, the ids given in the constructor: for another value the group
// returns a null button, which is dereferenced here.
void CFilter::ShowValues()
{
    m_diffGroup->button(m_nDiffMode)->setChecked(true);
    m_extGroup->button(m_nExtMode)->setChecked(true);
    m_wndIncluded->setEditText(m_strIncluded);
    m_wndExcluded->setEditText(m_strExcluded);
    m_chkExpandAll->setChecked(m_bExpandAll != 0);
    m_chkDiluted->setChecked(m_bDiluted != 0);
}

// Saves the text, then brings the box into line without reloading it. Equal entries are removed
// before the insert, so the text appears once, on top. The comparison respects case, so "JPG" and
// "jpg" stay separate entries.
void CFilter::storeExtensionText(const QString& text, const QString& keyPath, QComboBox* combo)
{
    RegSaveMRUEntry(keyPath, text, kMruSize);
    // Runs from the end so that a removal does not shift the entries still to be looked at.
    for (int i = combo->count() - 1; i >= 0; --i) {
        if (combo->itemText(i) == text)
            combo->removeItem(i);
    }
    combo->insertItem(0, text);
    combo->setCurrentIndex(0);
}

// Works on the members, so callers run TakeValues first. The mode flags are set after the
// extension check has passed, and they are rebuilt from zero, so no bit of an earlier choice
// survives.
bool CFilter::ApplyFilter()
{
    m_strIncluded = m_strIncluded.trimmed();
    m_strExcluded = m_strExcluded.trimmed();
    m_live.m_bExpandAll = m_bExpandAll != 0;
    if (m_pView)
        m_pView->m_bUseDilutedColor = m_bDiluted != 0;

    if (m_nExtMode == 1 || m_nExtMode == 2) {
        const bool inclusion = m_nExtMode == 1;
        // The field was trimmed above and now loses its inner blanks too: " jpg, png " becomes
        // "jpg,png". A field of nothing but blanks counts as empty and is refused.
        const QString text = withoutBlanks(inclusion ? m_strIncluded : m_strExcluded);
        if (text.isEmpty()) {
            AppMessageBox(inclusion ? QStringLiteral("Although you select \"Display the files with the specified "
                                                     "file-extensions. (Inclusion)\"\nthe file-extension field is empty.")
                                    : QStringLiteral("Although you select \"Do not display the files with the specified "
                                                     "file-extensions. (Exclusion)\"\nthe file-extension field is empty."),
                          MB_ICONERROR);
            return false;
        }
        storeExtensionText(text, listKey(kDialogSection, inclusion ? kInclusion : kExclusion),
                           inclusion ? m_wndIncluded : m_wndExcluded);
        (inclusion ? m_strIncluded : m_strExcluded) = text;
        // Only a list taken from the dialog is normalised: the kept one already is.
        m_live.m_strFilterExt = NormalizeFilterExtensions(text);
    }

    m_live.m_bFilterOn = true;
    quint32 flags = 0;
    // Mode 0 leaves the difference bits at 0 and also drops the model's whole-tree flag. The
    // extension bits are still added below, so whether the filter is on is told by m_bFilterOn,
    // not by flags being nonzero.
    switch (m_nDiffMode) {
    case 0:
        m_live.m_bFilterOn = false;
        if (m_pView)
            m_pView->Model().m_bReadWholeTree = false;
        break;
    case 1:
        flags = FILTER_BOTH_DIFFERENT;
        break;
    default:
        flags = FILTER_ANY_DIFFERENT;
        break;
    }
    flags |= m_nExtMode == 0 ? FILTER_ALL_EXTENSIONS : m_nExtMode == 1 ? FILTER_INCLUDE_EXTENSIONS : FILTER_EXCLUDE_EXTENSIONS;
    m_live.m_nFilterFlags = flags;
    return true;
}

// Stores what the live filter holds, not the members, so it must run after ApplyFilter has
// returned true.
void CFilter::writeDialogChoices()
{
    WriteProfileInt(kDialogSection, QStringLiteral("Flags"), static_cast<int>(m_live.m_nFilterFlags));
    WriteProfileInt(kDialogSection, QStringLiteral("ExpandAll"), m_live.m_bExpandAll ? 1 : 0);
}

// A refused filter returns before m_bTaken is set and before done, which leaves the dialog open
// for a correction.
void CFilter::OnOK()
{
    TakeValues();
    if (!ApplyFilter())
        return;
    writeDialogChoices();
    m_bTaken = true;
    done(IDOK);
}

// Applies the choices to the live filter at once and leaves the dialog open. A later Cancel does
// not take this back, which is why the caller compares the filter before and after rather than
// relying on the dialog's result.
void CFilter::OnSaveAsDefault()
{
    TakeValues();
    if (!ApplyFilter())
        return;
    // Declared ahead of the writes so that its scope covers both sections and the extension list.
    plat::RegistryBatch batch;
    writeDialogChoices();
    WriteProfileInt(kDefaultSection, QStringLiteral("Flags"), static_cast<int>(m_live.m_nFilterFlags));
    WriteProfileInt(kDefaultSection, QStringLiteral("ExpandAll"), m_live.m_bExpandAll ? 1 : 0);
    WriteProfileInt(kDefaultSection, QStringLiteral("UseDilutedColor"), m_pView && m_pView->m_bUseDilutedColor ? 1 : 0);
    // The default's extension list goes where the start-up reads it, so that a default with an
    // extension mode starts with its list.
    if (m_nExtMode == 1)
        RegSaveMRUEntry(listKey(kDefaultSection, kInclusion), m_strIncluded, kMruSize);
    else if (m_nExtMode == 2)
        RegSaveMRUEntry(listKey(kDefaultSection, kExclusion), m_strExcluded, kMruSize);
}

// Taking the values first keeps the diluted-colour choice, the one setting not cleared here.
// ShowValues must come before OnSaveAsDefault, which reads the controls again and would otherwise
// bring the old choices back. With extension mode 0 the two emptied fields raise no message, and
// the flags end up as FILTER_ALL_EXTENSIONS, not 0.
void CFilter::OnReset()
{
    TakeValues();
    m_strIncluded.clear();
    m_strExcluded.clear();
    m_nDiffMode = 0;
    m_nExtMode = 0;
    m_bExpandAll = 0;
    m_live.m_bFilterOn = false;
    m_live.m_nFilterFlags = 0;
    m_live.m_bExpandAll = false;
    m_bFilterSaved = false;
    m_nFilterFlagsSaved = 0;
    m_bExpandAllSaved = false;
    UpdateControls();
    ShowValues();
    OnSaveAsDefault();
}

void CFilter::OnHelp()
{
    OpenOnlineHelp(QStringLiteral("Zandrel.htm"), QStringLiteral("_5.6_Filter"));
}
