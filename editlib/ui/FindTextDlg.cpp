// CFindTextDlg: controls, value exchange and the search it drives in the view.
#include "editlib/ui/FindTextDlg.h"

#include "editlib/ui/HistoryComboBox.h"
#include "editlib/ui/SlateTextView.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

// Collects a search text and options, keeps them in a last-search record and drives the view's
// search from that record. In the shown dialog the data goes from controls to exchanged values to
// record, and OnOK then calls FindNext, which reads only the record and m_currentPos. That is why
// FindNext also works on a dialog that was never shown, once those two are filled. The free
// functions and the record's flag conversion hold the behaviour shared with the Replace dialog.
CFindTextDlg::CFindTextDlg(CSlateTextView* view, QWidget* parent)
    : QDialog(parent ? parent : view)
    , m_view(view)
{
    setWindowTitle(QStringLiteral("Find"));
    auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
    m_findCombo = new CSuperComboBox(this);
    label->setBuddy(m_findCombo);
    m_wholeWordBox = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    m_matchCaseBox = new QCheckBox(QStringLiteral("Match &case"), this);
    m_regExpBox = new QCheckBox(QStringLiteral("Regular &expression"), this);
    m_noWrapBox = new QCheckBox(QStringLiteral("D&on't wrap EOF (End of File)"), this);
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    m_upButton = new QRadioButton(QStringLiteral("&Up"), direction);
    m_downButton = new QRadioButton(QStringLiteral("&Down"), direction);
    auto* directionLayout = new QHBoxLayout(direction);
    directionLayout->addWidget(m_upButton);
    directionLayout->addWidget(m_downButton);
    m_findNextButton = new QPushButton(QStringLiteral("&Find Next"), this);
    m_findNextButton->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_findCombo, 0, 1, 1, 2);
    grid->addWidget(m_findNextButton, 0, 3);
    grid->addWidget(m_wholeWordBox, 1, 0, 1, 2);
    grid->addWidget(cancel, 1, 3);
    grid->addWidget(m_matchCaseBox, 2, 0, 1, 2);
    grid->addWidget(direction, 2, 2, 2, 1);
    grid->addWidget(m_regExpBox, 3, 0, 1, 2);
    grid->addWidget(m_noWrapBox, 4, 0, 1, 2);

    connect(m_findNextButton, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    ConnectSearchControls(*this, *m_findCombo, *m_regExpBox, m_initialised);
}

CFindTextDlg::~CFindTextDlg() = default;

// Each option is overwritten, so a missing bit turns it off. 0x205 gives match case, regular
// expression and no wrap, and clears whole word; with withDirection it also means down, as 0x10 is
// absent.
void FindLastSearch::SetFromFlags(unsigned flags, bool withDirection)
{
    matchCase = flags & CSlateTextView::kFindMatchCase;
    wholeWord = flags & CSlateTextView::kFindWholeWord;
    regExp = flags & CSlateTextView::kFindRegExp;
    if (withDirection)
        directionDown = !(flags & CSlateTextView::kFindUp);
    noWrap = flags & CSlateTextView::kFindNoWrap;
}

unsigned FindLastSearch::Flags(bool withDirection) const
{
    unsigned flags = 0;
    if (matchCase)
        flags |= CSlateTextView::kFindMatchCase;
    if (wholeWord)
        flags |= CSlateTextView::kFindWholeWord;
    if (regExp)
        flags |= CSlateTextView::kFindRegExp;
    // Down has no bit of its own: it is the absence of the up bit.
    if (withDirection && !directionDown)
        flags |= CSlateTextView::kFindUp;
    if (noWrap)
        flags |= CSlateTextView::kFindNoWrap;
    return flags;
}

void ApplyRegExpRule(bool regExp, bool& wholeWord, QCheckBox& wholeWordBox)
{
    if (regExp) {
        // The caller's value is cleared along with the box, or the next search would still ask for
        // whole words. Turning the regular expression off later enables the box but does not tick
        // it again.
        wholeWord = false;
        wholeWordBox.setChecked(false);
        wholeWordBox.setEnabled(false);
    } else {
        wholeWordBox.setEnabled(true);
    }
}

void CFindTextDlg::SetOptionsFromFlags(unsigned flags)
{
    m_lastSearch.SetFromFlags(flags, true);
}

unsigned CFindTextDlg::FlagsFromOptions() const
{
    return m_lastSearch.Flags(true);
}

int CFindTextDlg::DoModal()
{
    // Has to come before OnInitDialog, which shows the values loaded here.
    LoadLastSearch();
    OnInitDialog();
    plat::DialogRequest request;
    request.kind = QStringLiteral("CFindTextDlg");
    request.title = windowTitle();
    request.id = IDD;
    return plat::execModal(*this, request);
}

void CFindTextDlg::OnInitDialog()
{
    m_findCombo->LoadState(FindHistorySection(), kHistoryEntries);
    // Runs after LoadState so that the record's text, not the loaded history's, ends up in the
    // box.
    UpdateData(false);
    UpdateControls();
    SelectFindText(*m_findCombo);
    // Until this is set, text changes are ignored; the one made by UpdateData(false) would
    // otherwise read the unfilled boxes back over the values.
    m_initialised = true;
}

void SelectFindText(QComboBox& findCombo)
{
    findCombo.setFocus(Qt::OtherFocusReason);
    // A combo box that is not editable has no line edit and only gets the focus.
    if (QLineEdit* edit = findCombo.lineEdit())
        edit->selectAll();
}

void CFindTextDlg::UpdateControls()
{
    m_findNextButton->setEnabled(!m_text.isEmpty());
    ApplyRegExpRule(m_regExp, m_wholeWord, *m_wholeWordBox);
}

bool CFindTextDlg::UpdateData(bool save)
{
    if (save) {
        m_text = m_findCombo->currentText();
        m_wholeWord = m_wholeWordBox->isChecked();
        // Anything but Up counts as down, even if neither button is on.
        m_direction = m_upButton->isChecked() ? 0 : 1;
        m_matchCase = m_matchCaseBox->isChecked();
        m_regExp = m_regExpBox->isChecked();
        m_noWrap = m_noWrapBox->isChecked();
    } else {
        m_findCombo->setEditText(m_text);
        m_wholeWordBox->setChecked(m_wholeWord);
        m_upButton->setChecked(m_direction == 0);
        m_downButton->setChecked(m_direction == 1);
        m_matchCaseBox->setChecked(m_matchCase);
        m_regExpBox->setChecked(m_regExp);
        m_noWrapBox->setChecked(m_noWrap);
    }
    return true;
}

void CFindTextDlg::SaveLastSearch()
{
    m_lastSearch.SaveFrom(*this);
    // SaveFrom leaves the direction alone because the Replace dialog has none, so it is stored
    // here.
    m_lastSearch.directionDown = m_direction == 1;
}

void CFindTextDlg::LoadLastSearch()
{
    m_lastSearch.LoadInto(*this);
    m_direction = m_lastSearch.directionDown ? 1 : 0;
}

void CFindTextDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    // FindNext reads the record, so the values must be saved before it runs.
    SaveLastSearch();
    m_view->SetSearchForward(m_direction == 1);
    // After a failed search this stores {-1, -1} as the last found position. The dialog closes as
    // accepted either way.
    m_view->SetLastFoundPos(FindNext());
    done(QDialog::Accepted);
}

void CFindTextDlg::OnCancel()
{
    // The typed text and options survive Cancel: they are shown again when the dialog next loads
    // its record.
    UpdateData(true);
    SaveLastSearch();
    done(QDialog::Rejected);
}

TextPosition CFindTextDlg::FindNext()
{
    // One bound for the search and the one that passes over a hit already selected.
    const CSlateTextView::SearchScope scope(*m_view);
    // Wrapping is passed to the search as its own argument, so its bit is taken out of the flags.
    unsigned flags = FlagsFromOptions() & ~CSlateTextView::kFindNoWrap;
    const bool up = flags & CSlateTextView::kFindUp;
    const bool wrap = !m_lastSearch.noWrap;
    const QString& text = m_lastSearch.text;
    // A dialog that was never shown has not loaded its history, and saving its box would write
    // that unloaded state to the section.
    if (m_initialised)
        m_findCombo->SaveState(FindHistorySection(), kHistoryEntries);
    TextPosition found;
    if (!m_view->SearchWholeText(text, m_currentPos, flags, wrap, found)) {
        m_view->ShowFindStatus(text, flags, false);
        // The next search from this dialog object starts at the top unless the caller sets another
        // position.
        m_currentPos = {0, 0};
        return {-1, -1};
    }
    // The hit the user already has selected is passed over.
    const bool again = found.y == m_currentPos.y && wrap
                       && (up ? found.x >= m_currentPos.x - int(text.size()) : found.x <= m_currentPos.x);
    // Downwards from {5,3}, a hit at {5,3} is the old one and the search goes on from {6,3}.
    // Upwards from {10,3} with a text of 3 characters, a hit at {7,3} is the old one and the
    // search goes on from {6,3}.
    if (again) {
        // The column is held at 0 so that a hit at the start of a line does not give a negative
        // one.
        const TextPosition from = up ? TextPosition{std::max(0, found.x - 1), found.y}
                                     : TextPosition{found.x + 1, found.y};
        // Wrapping is simply true here, because again is set only when it is allowed.
        if (!m_view->SearchWholeText(text, from, flags, true, found)) {
            m_view->ShowFindStatus(text, flags, false);
            return {-1, -1};
        }
    }
    m_view->SetLastFoundPos(found);
    m_view->ShowFindStatus(text, flags, true);
    m_view->SelectMatch(found, m_view->GetLastMatchLength(), found.x < m_currentPos.x, true);
    return found;
}
