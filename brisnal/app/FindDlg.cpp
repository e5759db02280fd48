/*
 * Collects a search text with its options, hands them to the view and starts the first search.
 * Each choice exists twice, in a field and in a control: TakeOver copies controls to fields and
 * ShowFields copies them back, so the search and the stored settings both work from the fields.
 * The constructor loads the choices from the profile, and closing the dialog writes them back.
 * OnOK accepts only after a hit, so a miss leaves the dialog open with the text already
 * remembered.
 */
#include "brisnal/app/FindDlg.h"

#include "brisnal/app/BrisnalView.h"

#include "Common/registry/AppProfile.h"
#include "Common/registry/RegistryHelpers.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString kFind = QStringLiteral("Find");
constexpr int kMaxTexts = 20;

// Adding an item to the box's layout makes the box its parent. Radio buttons exclude each other
// per parent, so this is what splits the six buttons into three independent pairs.
QGroupBox* Group(const QString& title, std::initializer_list<QWidget*> items, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    for (QWidget* item : items)
        layout->addWidget(item);
    return box;
}

} // namespace

QString CFindDlg::MruKey()
{
    return QStringLiteral("Software\\Varrick\\Brisnal\\SearchOperation\\MRU_search");
}

CFindDlg::CFindDlg(CBrisnalView& view, QWidget* parent)
    : QDialog(parent),
      m_pSearch(new QComboBox(this)),
      m_pHex(new QRadioButton(QStringLiteral("&Hex string"), this)),
      m_pAscii(new QRadioButton(QStringLiteral("&ASCII string"), this)),
      m_pMatchCase(new QCheckBox(QStringLiteral("Match &case"), this)),
      m_pBeginning(new QRadioButton(QStringLiteral("Be&ginning"), this)),
      m_pCurrent(new QRadioButton(QStringLiteral("C&urrent Select"), this)),
      m_pBackward(new QRadioButton(QStringLiteral("&Backward"), this)),
      m_pForward(new QRadioButton(QStringLiteral("&Forward"), this)),
      m_view(view)
{
    // The side is read once, so the title and the later search refer to the same file.
    m_nSide = view.HexCtrl()->Editor().ActiveSide();
    setWindowTitle(m_nSide == 0 ? QStringLiteral("Find for Left file") : QStringLiteral("Find for Right file"));
    m_pSearch->setEditable(true);
    m_pSearch->setInsertPolicy(QComboBox::NoInsert);
    m_pSearch->setMinimumContentsLength(30);

    // Any stored value other than 0 counts as 1: a stored 7 selects ASCII, and the fields hold
    // only 0 or 1.
    m_nStringType = GetProfileInt(kFind, QStringLiteral("String Type"), 0) != 0 ? 1 : 0;
    m_nOffsetFlag = GetProfileInt(kFind, QStringLiteral("OffsetFlag"), 0) != 0 ? 1 : 0;
    m_nDirection = GetProfileInt(kFind, QStringLiteral("Direction"), 1) != 0 ? 1 : 0;
    m_bCaseSensitive = GetProfileInt(kFind, QStringLiteral("CaseSensitive"), 1) != 0;

    QStringList texts;
    RegLoadMRUList(MruKey(), texts);
    // The list arrives oldest first, so inserting each text at index 0 leaves the newest on top.
    for (const QString& text : texts)
        m_pSearch->insertItem(0, text);
    // An editable combo box takes its first inserted item into the edit field; clearing it makes
    // the dialog open with an empty text.
    if (!texts.isEmpty())
        m_pSearch->clearEditText();

    // The clicked signal comes from the user and not from setChecked, so ShowFields can set the
    // buttons without triggering this handler again.
    for (QRadioButton* radio : {m_pHex, m_pAscii, m_pBeginning, m_pCurrent, m_pBackward, m_pForward})
        connect(radio, &QRadioButton::clicked, this, [this] {
            TakeOver();
            ShowFields();
        });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &CFindDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_pSearch, 0, 0, 1, 3);
    layout->addWidget(Group(QStringLiteral("Search type"), {m_pHex, m_pAscii, m_pMatchCase}, this), 1, 0);
    layout->addWidget(Group(QStringLiteral("Starting from"), {m_pBeginning, m_pCurrent}, this), 1, 1);
    layout->addWidget(Group(QStringLiteral("Direction"), {m_pBackward, m_pForward}, this), 1, 2);
    layout->addWidget(buttons, 2, 0, 1, 3);
    // Has to follow the grouping: while the six buttons still share the dialog as parent, checking
    // one would uncheck the others.
    ShowFields();
}

CFindDlg::~CFindDlg() = default;

void CFindDlg::TakeOver()
{
    m_nStringType = m_pAscii->isChecked() ? 1 : 0;
    m_nOffsetFlag = m_pCurrent->isChecked() ? 1 : 0;
    m_nDirection = m_pBackward->isChecked() ? 0 : 1;
    m_bCaseSensitive = m_pMatchCase->isChecked();
    m_strSearch = m_pSearch->currentText();
}

void CFindDlg::ShowFields()
{
    (m_nStringType == 1 ? m_pAscii : m_pHex)->setChecked(true);
    (m_nOffsetFlag == 1 ? m_pCurrent : m_pBeginning)->setChecked(true);
    (m_nDirection == 0 ? m_pBackward : m_pForward)->setChecked(true);
    m_pMatchCase->setChecked(m_bCaseSensitive);
    // The box keeps its tick while disabled, so switching to hex and back does not lose the
    // choice.
    m_pMatchCase->setEnabled(m_nStringType == 1);
}

void CFindDlg::OnOK()
{
    TakeOver();
    const QString text = m_strSearch.trimmed();
    // A blank text leaves the dialog open, with neither the view nor the remembered texts touched.
    if (text.isEmpty())
        return;

    CHexEditCtrl* control = m_view.HexCtrl();
    m_view.m_nFindFrom = m_nOffsetFlag;
    m_view.m_nFindType = m_nStringType;
    m_view.m_nFindDirection = m_nDirection;
    m_view.m_nFindSide = m_nSide;
    m_view.m_strFindText = text;
    m_view.m_bFindMatchCase = m_bCaseSensitive;
    qint64 low = 0, high = 0;
    // A search from the beginning keeps low at 0; otherwise it starts at the lower end of the
    // selection.
    if (m_nOffsetFlag == 1)
        control->GetSel(low, high);
    m_view.m_nFindPos = low;
    m_view.m_nFindStartPos = -1;

    // Stored before the search runs, so a text that is not found is remembered too.
    RegSaveMRUEntry(MruKey(), text, kMaxTexts);
    // Counts down because removing an item shifts the ones after it. The comparison ignores case,
    // so "ab" takes the place of an older "AB".
    for (int i = m_pSearch->count() - 1; i >= 0; --i) {
        if (m_pSearch->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            m_pSearch->removeItem(i);
    }
    m_pSearch->insertItem(0, text);
    m_pSearch->setCurrentIndex(0);

    if (m_view.FindAndSelect(m_nOffsetFlag == 1, true) == 0)
        return;
    // Set only after a hit; after a miss the view keeps the -1 from above.
    m_view.m_nFindStartPos = m_view.m_nFindPos;
    m_view.UpdateCommandUI();
    accept();
}

void CFindDlg::SaveSettings()
{
    WriteProfileInt(kFind, QStringLiteral("String Type"), m_nStringType);
    WriteProfileInt(kFind, QStringLiteral("OffsetFlag"), m_nOffsetFlag);
    WriteProfileInt(kFind, QStringLiteral("Direction"), m_nDirection);
    WriteProfileInt(kFind, QStringLiteral("CaseSensitive"), m_bCaseSensitive);
    m_bSettingsSaved = true;
}

void CFindDlg::done(int result)
{
    // Both accept and reject end here, so a cancelled dialog keeps its choices as well.
    SaveSettings();
    QDialog::done(result);
}

int CFindDlg::DoModal()
{
    plat::DialogRequest request;
    request.kind = QStringLiteral("CFindDlg");
    request.title = windowTitle();
    request.id = 133;
    request.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
    const int result = plat::execModal(*this, request);
    // An answer of the hook closes the dialog without done(): the settings are kept all the same.
    if (!m_bSettingsSaved)
        SaveSettings();
    return result;
}
