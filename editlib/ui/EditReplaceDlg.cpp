// CEditReplaceDlg: controls, value exchange, and Find Next, Replace and Replace All in the
// editing view.
#include "editlib/ui/EditReplaceDlg.h"

#include "Common/feedback/Messages.h"
#include "Common/text/StringTable.h"
#include "editlib/ui/HistoryComboBox.h"
#include "editlib/ui/SlateEditView.h"
#include "platform/ui/ModalDialog.h"

#include <climits>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace {

// Runs a find-and-replace session against an edit view and keeps its state between button presses:
// whether a hit is selected, where the next search starts, and the block that limits a selection
// search. The search handlers read the controls into the exchanged values, copy those to the
// last-search record, then work from the values. DoFindReplace searches and selects, ReplaceHit
// replaces the selection, and MoveOn picks the place to continue from. Positions compare by line,
// then column, and stored ones are carried over each replacement so that they still mark the same
// text.
bool Before(TextPosition a, TextPosition b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

/// Moves a position at or after the end of a replaced range to where the same text lies now
/// that [start, oldEnd) became [start, newEnd).
void ShiftAfterReplacement(TextPosition& position, TextPosition oldEnd, TextPosition newEnd)
{
    // A position before the old end stays put, even one inside the replaced range. The end itself
    // counts as after, so a block that ends exactly with the hit grows or shrinks with it.
    if (Before(position, oldEnd))
        return;
    // Only text on the line where the range ended changes column. If a range ending at {5,5} now
    // ends at {1,6}, then {9,5} becomes {5,6}, while {2,8} keeps its column and becomes {2,9}.
    if (position.y == oldEnd.y)
        position = {newEnd.x + position.x - oldEnd.x, newEnd.y};
    else
        position.y += newEnd.y - oldEnd.y;
}

} // namespace

CEditReplaceDlg::CEditReplaceDlg(CSlateEditView* view, Controls controls, QWidget* parent)
    : QDialog(parent ? parent : view)
    , m_view(view)
{
    setWindowTitle(QStringLiteral("Replace"));
    // Returning here leaves m_findCombo null, which is what HasControls tests; code that touches a
    // control has to check that first.
    if (controls == WithoutControls)
        return;
    auto* findLabel = new QLabel(QStringLiteral("Fi&nd what:"), this);
    m_findCombo = new CSuperComboBox(this);
    findLabel->setBuddy(m_findCombo);
    auto* replaceLabel = new QLabel(QStringLiteral("Re&place with:"), this);
    m_replaceCombo = new CSuperComboBox(this);
    replaceLabel->setBuddy(m_replaceCombo);
    m_wholeWordBox = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    m_matchCaseBox = new QCheckBox(QStringLiteral("Match &case"), this);
    m_regExpBox = new QCheckBox(QStringLiteral("Regular &expression"), this);
    m_noWrapBox = new QCheckBox(QStringLiteral("&Don't wrap EOF (End of File)"), this);
    auto* scope = new QGroupBox(QStringLiteral("Replace in"), this);
    m_selectionButton = new QRadioButton(QStringLiteral("&Selection"), scope);
    m_wholeFileButton = new QRadioButton(QStringLiteral("Wh&ole file"), scope);
    auto* scopeLayout = new QVBoxLayout(scope);
    scopeLayout->addWidget(m_selectionButton);
    scopeLayout->addWidget(m_wholeFileButton);
    m_findNextButton = new QPushButton(QStringLiteral("&Find Next"), this);
    m_replaceButton = new QPushButton(QStringLiteral("&Replace"), this);
    m_replaceAllButton = new QPushButton(QStringLiteral("Replace &All"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // An auto-default button becomes the default when it gets the focus, which would override the
    // choice made by SetDefaultButton and read back by DefaultButton.
    for (QPushButton* button : {m_findNextButton, m_replaceButton, m_replaceAllButton, cancel})
        button->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(findLabel, 0, 0);
    grid->addWidget(m_findCombo, 0, 1, 1, 2);
    grid->addWidget(m_findNextButton, 0, 3);
    grid->addWidget(replaceLabel, 1, 0);
    grid->addWidget(m_replaceCombo, 1, 1, 1, 2);
    grid->addWidget(m_replaceButton, 1, 3);
    grid->addWidget(m_wholeWordBox, 2, 0, 1, 2);
    grid->addWidget(m_replaceAllButton, 2, 3);
    grid->addWidget(m_matchCaseBox, 3, 0, 1, 2);
    grid->addWidget(scope, 3, 2, 3, 1);
    grid->addWidget(cancel, 3, 3);
    grid->addWidget(m_regExpBox, 4, 0, 1, 2);
    grid->addWidget(m_noWrapBox, 5, 0, 1, 2);
    SetDefaultButton(false);

    connect(m_findNextButton, &QPushButton::clicked, this, [this] { OnFindNext(); });
    connect(m_replaceButton, &QPushButton::clicked, this, [this] { OnReplace(); });
    connect(m_replaceAllButton, &QPushButton::clicked, this, [this] { OnReplaceAll(); });
    connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    // m_initialised is passed by reference and read at each edit, so edits start to count when
    // OnInitDialog sets it.
    ConnectSearchControls(*this, *m_findCombo, *m_regExpBox, m_initialised);
}

CEditReplaceDlg::~CEditReplaceDlg() = default;

// The record's bits are the find flags; the view's replace flags share their values.
static_assert(CSlateEditView::kFlagMatchCase == CSlateTextView::kFindMatchCase
              && CSlateEditView::kFlagWholeWord == CSlateTextView::kFindWholeWord
              && CSlateEditView::kFlagRegExp == CSlateTextView::kFindRegExp
              && CSlateEditView::kFlagNoWrap == CSlateTextView::kFindNoWrap);

// Changes the record only; the exchanged values that a search reads follow when LoadLastSearch
// runs.
void CEditReplaceDlg::SetOptionsFromFlags(unsigned flags)
{
    m_lastSearch.SetFromFlags(flags, false);
}

unsigned CEditReplaceDlg::FlagsFromOptions() const
{
    return m_lastSearch.Flags(false);
}

int CEditReplaceDlg::DoModal()
{
    // The record has to reach the values before OnInitDialog, which copies them to the controls.
    LoadLastSearch();
    OnInitDialog();
    plat::DialogRequest request;
    request.kind = QStringLiteral("CEditReplaceDlg");
    request.title = windowTitle();
    request.id = IDD;
    return plat::execModal(*this, request);
}

void CEditReplaceDlg::OnInitDialog()
{
    if (!HasControls())
        return;
    m_findCombo->LoadState(CFindTextDlg::FindHistorySection(), kHistoryEntries);
    m_replaceCombo->LoadState(ReplaceHistorySection(), kHistoryEntries);
    // The record holds no replacement text, so it is taken from the loaded history; otherwise
    // UpdateData(false) would put the old m_newText over it.
    m_newText = m_replaceCombo->currentText();
    UpdateData(false);
    UpdateControls();
    m_selectionButton->setEnabled(m_selectionAvailable);
    SelectFindText(*m_findCombo);
    // With no hit pending, the first Find Next or Replace starts from m_searchStart.
    m_found = false;
    // Set last: filling the find box emits editTextChanged, and handling that early would read the
    // other controls back before they are filled.
    m_initialised = true;
}

// Works from m_text and m_regExp, not from the controls, so after an edit UpdateData(true) has to
// run first.
void CEditReplaceDlg::UpdateControls()
{
    if (!HasControls())
        return;
    const bool any = !m_text.isEmpty();
    m_findNextButton->setEnabled(any);
    m_replaceButton->setEnabled(any);
    m_replaceAllButton->setEnabled(any);
    ApplyRegExpRule(m_regExp, m_wholeWord, *m_wholeWordBox);
}

bool CEditReplaceDlg::UpdateData(bool save)
{
    // Without controls the values set by the caller stand, and the handlers carry on as if they
    // had been read.
    if (!HasControls())
        return true;
    if (save) {
        m_text = m_findCombo->currentText();
        m_newText = m_replaceCombo->currentText();
        m_wholeWord = m_wholeWordBox->isChecked();
        m_matchCase = m_matchCaseBox->isChecked();
        m_regExp = m_regExpBox->isChecked();
        m_noWrap = m_noWrapBox->isChecked();
        // -1 means that neither button is on; DoFindReplace treats anything but 0 as the whole
        // file.
        m_scope = m_selectionButton->isChecked() ? 0 : m_wholeFileButton->isChecked() ? 1 : -1;
    } else {
        m_findCombo->setEditText(m_text);
        m_replaceCombo->setEditText(m_newText);
        m_wholeWordBox->setChecked(m_wholeWord);
        m_matchCaseBox->setChecked(m_matchCase);
        m_regExpBox->setChecked(m_regExp);
        m_noWrapBox->setChecked(m_noWrap);
        m_selectionButton->setChecked(m_scope == 0);
        m_wholeFileButton->setChecked(m_scope == 1);
    }
    return true;
}

void CEditReplaceDlg::SaveLastSearch()
{
    m_lastSearch.SaveFrom(*this);
}

void CEditReplaceDlg::LoadLastSearch()
{
    m_lastSearch.LoadInto(*this);
}

void CEditReplaceDlg::StoreHistories()
{
    if (!HasControls())
        return;
    // The find history uses the Find dialog's section, so both dialogs offer the same entries.
    m_findCombo->SaveState(CFindTextDlg::FindHistorySection(), kHistoryEntries);
    m_replaceCombo->SaveState(ReplaceHistorySection(), kHistoryEntries);
}

QPushButton* CEditReplaceDlg::DefaultButton() const
{
    return m_replaceButton && m_replaceButton->isDefault() ? m_replaceButton : m_findNextButton;
}

void CEditReplaceDlg::SetDefaultButton(bool replace)
{
    if (!HasControls())
        return;
    m_findNextButton->setDefault(!replace);
    m_replaceButton->setDefault(replace);
}

// Takes its options from the exchanged values, not from the record. A hit becomes m_currentPos,
// and the caller has to move that on before searching again or the same hit comes back. m_noWrap
// matters only for the whole file.
bool CEditReplaceDlg::DoFindReplace(bool showMessage)
{
    unsigned flags = 0;
    if (m_matchCase)
        flags |= CSlateEditView::kFlagMatchCase;
    if (m_wholeWord)
        flags |= CSlateEditView::kFlagWholeWord;
    if (m_regExp)
        flags |= CSlateEditView::kFlagRegExp;
    TextPosition hit;
    const bool found = m_scope == 0
                           ? m_view->SearchBlock(m_text, m_currentPos, m_blockBegin, m_blockEnd, flags, false, hit)
                           : m_view->SearchWholeText(m_text, m_currentPos, flags, !m_noWrap, hit);
    if (found) {
        m_currentPos = hit;
        m_view->SelectMatch(hit, m_view->GetLastMatchLength(), false, true);
        return true;
    }
    // A search that gave up proves nothing about the rest of the text, so it gets its own message
    // instead of "Cannot find string".
    if (showMessage && HasControls() && m_view->SearchStoppedEarly())
        AppMessageBox(QStringLiteral("The search for string \"%1\" was stopped before it was done.").arg(m_text),
                      MB_OK | MB_ICONINFORMATION);
    else if (showMessage && HasControls())
        AppMessageBox(LoadResString(18033, QStringLiteral("Cannot find string")) + u'"' + m_text + u'"',
                      MB_OK | MB_ICONINFORMATION, 18033);
    // Replacements may have moved the block, so the next fresh search starts from where the block
    // begins now.
    if (m_scope == 0)
        m_searchStart = m_blockBegin;
    return false;
}

// An empty hit, such as a regular expression matching a line start, would be found again at the
// same place, so the search continues at column 0 of the next line and ignores after.
bool CEditReplaceDlg::MoveOn(bool emptyHit, TextPosition after)
{
    if (!emptyHit) {
        m_currentPos = after;
        return true;
    }
    if (m_currentPos.y + 1 >= m_view->GetLineCount()) {
        m_found = false;
        return false;
    }
    m_currentPos = {0, m_currentPos.y + 1};
    return true;
}

void CEditReplaceDlg::OnFindNext()
{
    if (!UpdateData(true))
        return;
    StoreHistories();
    SaveLastSearch();
    if (m_found) {
        if (m_view->GetLastMatchLength() != 0) {
            // Steps one character, not the whole match, so overlapping hits are found: "aa" in
            // "aaaa" is hit at columns 0, 1 and 2.
            ++m_currentPos.x;
        } else if (!MoveOn(true, m_currentPos)) {
            return;
        }
    } else {
        m_currentPos = m_searchStart;
    }
    m_found = DoFindReplace(true);
    // After a hit Enter means Replace; after a failed search it means Find Next again.
    SetDefaultButton(m_found);
}

bool CEditReplaceDlg::ReplaceHit(TextPosition& hitEnd)
{
    TextPosition hitStart;
    // Read before replacing, since the old end is needed to shift positions and, if the
    // replacement fails, to step past the hit.
    m_view->GetSelection(hitStart, hitEnd);
    if (!m_view->ReplaceSelection(m_newText, m_regExp ? CSlateEditView::kFlagRegExp : 0))
        return false;
    const TextPosition newEnd = m_view->GetCursorPos();
    // The block is kept up to date whatever the scope is, so switching to Selection later still
    // covers the same text.
    if (m_selectionAvailable) {
        ShiftAfterReplacement(m_blockBegin, hitEnd, newEnd);
        ShiftAfterReplacement(m_blockEnd, hitEnd, newEnd);
    }
    return true;
}

void CEditReplaceDlg::OnReplace()
{
    if (!UpdateData(true))
        return;
    StoreHistories();
    SaveLastSearch();
    // Without a pending hit this press only finds and selects one; the next press replaces it and
    // looks for another.
    if (!m_found) {
        m_currentPos = m_searchStart;
        m_found = DoFindReplace(true);
        SetDefaultButton(m_found);
        return;
    }
    // Asked before the replacement, while the hit is still the view's last match.
    const bool emptyHit = m_view->GetLastMatchLength() == 0;
    TextPosition hitEnd;
    const bool replaced = ReplaceHit(hitEnd);
    // Continuing after the inserted text keeps it from being searched: with "a" replaced by "aa",
    // the new letters are not hit in turn.
    if (!MoveOn(emptyHit, replaced ? m_view->GetCursorPos() : hitEnd))
        return;
    m_found = DoFindReplace(true);
    SetDefaultButton(m_found);
}

void CEditReplaceDlg::OnReplaceAll()
{
    if (!UpdateData(true))
        return;
    StoreHistories();
    SaveLastSearch();
    m_replaceCount = 0;
    {
        // All the searches share one bound; the count is shown once it has ended.
        const CSlateTextView::SearchScope scope(*m_view);
        ReplaceAllHits();
    }
    m_stoppedEarly = m_view->SearchStoppedEarly();
    // A caller without a window reads the outcome from m_replaceCount and m_stoppedEarly.
    if (!HasControls())
        return;
    QString message = LoadResString(18032, QStringLiteral("Replaced %1 string(s).")).replace(QStringLiteral("%1"),
                                                                                     QString::number(m_replaceCount));
    if (m_stoppedEarly)
        message += QStringLiteral(" The search was stopped before it was done.");
    AppMessageBox(message, MB_OK | MB_ICONINFORMATION, 18032);
}

void CEditReplaceDlg::ReplaceAllHits()
{
    bool wrapped = false;
    // A hit that is already selected is the first to be replaced; otherwise the search begins at
    // m_searchStart.
    if (!m_found) {
        m_currentPos = m_searchStart;
        m_found = DoFindReplace(false);
    }
    // Marks where the round began, so that a wrapping search can tell when it is back there.
    TextPosition first = m_currentPos;
    // Every replacement below joins one undo step.
    m_view->BeginGroup();
    m_view->BeginBatch();
    while (m_found) {
        const bool emptyHit = m_view->GetLastMatchLength() == 0;
        TextPosition hitEnd;
        const bool replaced = ReplaceHit(hitEnd);
        const TextPosition after = replaced ? m_view->GetCursorPos() : hitEnd;
        // A hit the view could not replace is not counted and is stepped over by its old end.
        if (replaced) {
            ++m_replaceCount;
            // Replacements made before the first hit after wrapping move it, so the stop mark has
            // to move too.
            ShiftAfterReplacement(first, hitEnd, after);
        }
        if (!MoveOn(emptyHit, after))
            break;
        m_found = DoFindReplace(false);
        if (!m_found)
            break;
        // A hit before the place the search started from can only come from wrapping. With the
        // first hit at {4,2}, a wrapped search still handles {1,0}, but stops at {4,2} or later,
        // where text has already been replaced.
        if (Before(m_currentPos, after))
            wrapped = true;
        if (wrapped && !Before(m_currentPos, first))
            break;
    }
    // The loop is left by break and not by return, so the batch and the undo group are closed on
    // each way out, the inner one first.
    m_view->EndBatch();
    m_view->CloseGroup();
}

void CEditReplaceDlg::OnCancel()
{
    // Edited values are kept in the record even on Cancel, but the histories are not stored.
    UpdateData(true);
    SaveLastSearch();
    done(QDialog::Rejected);
}

void CEditReplaceDlg::keyPressEvent(QKeyEvent* event)
{
    if (HasControls() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // Calls the handler directly and accepts the event, so QDialog does not press its default
        // button as well.
        if (DefaultButton() == m_findNextButton)
            OnFindNext();
        else
            OnReplace();
        return event->accept();
    }
    // QDialog would reject on Escape without saving the record, so the key goes through OnCancel.
    if (event->key() == Qt::Key_Escape) {
        OnCancel();
        return event->accept();
    }
    QDialog::keyPressEvent(event);
}
