#pragma once
// CFindTextDlg: the editor's modal Find dialog (template 220 "Find"). The text view opens it
// for Ctrl+F and also uses a dialog object that is never shown to repeat a search
// (FindNext): the view then fills the last-search record and the current position itself.
// The find-what box keeps its history under "Files\FindInFile" (20 entries).
#include "editlib/buffer/TextPosition.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>

class CSlateTextView;
class CSuperComboBox;
class QPushButton;
class QRadioButton;

/// What a find or replace dialog remembers of its last search.
struct FindLastSearch {
    bool directionDown = true;
    bool noWrap = false;
    bool matchCase = false;
    QString text;
    bool wholeWord = false;
    bool regExp = false;

    /// The options from bits (match case 0x1, whole word 0x2, regular expression 0x4, up 0x10,
    /// do not wrap 0x200); the text stays, and so does the direction unless withDirection.
    void SetFromFlags(unsigned flags, bool withDirection);
    /// The option bits; up is among them only withDirection.
    unsigned Flags(bool withDirection) const;

    /// The text and options from a find or replace dialog's exchanged values (m_text,
    /// m_matchCase, m_wholeWord, m_regExp, m_noWrap), and back; the direction is the
    /// dialog's own.
    template <class Dialog>
    void SaveFrom(const Dialog& dialog)
    {
        noWrap = dialog.m_noWrap;
        matchCase = dialog.m_matchCase;
        text = dialog.m_text;
        wholeWord = dialog.m_wholeWord;
        regExp = dialog.m_regExp;
    }
    template <class Dialog>
    void LoadInto(Dialog& dialog) const
    {
        dialog.m_noWrap = noWrap;
        dialog.m_matchCase = matchCase;
        dialog.m_text = text;
        dialog.m_wholeWord = wholeWord;
        dialog.m_regExp = regExp;
    }
};

/// A regular expression has no whole-word form: with regExp the option goes off and its box
/// is cleared and disabled; without, the box is enabled again.
void ApplyRegExpRule(bool regExp, bool& wholeWord, QCheckBox& wholeWordBox);

/// The find-what box of a find or replace dialog about to show: it has the keyboard focus and
/// its text (the word at the caret or the last one searched for) is selected, so that what the
/// user types replaces it.
void SelectFindText(QComboBox& findCombo);

/// Wires a find or replace dialog's find-what box and regular-expression box: an edited text
/// (once the dialog is initialised) reads the values and updates the controls; a click on the
/// box also writes the values back, so the whole-word box shows the rule at once.
template <class Dialog>
void ConnectSearchControls(Dialog& dialog, QComboBox& findCombo, QCheckBox& regExpBox, const bool& initialised)
{
    QObject::connect(&findCombo, &QComboBox::editTextChanged, &dialog, [&dialog, &initialised] {
        if (!initialised)
            return;
        dialog.UpdateData(true);
        dialog.UpdateControls();
    });
    QObject::connect(&regExpBox, &QCheckBox::clicked, &dialog, [&dialog] {
        dialog.UpdateData(true);
        dialog.UpdateControls();
        dialog.UpdateData(false);
    });
}

class CFindTextDlg : public QDialog {
public:
    static constexpr int IDD = 220;
    static constexpr int kHistoryEntries = 20;
    static QString FindHistorySection() { return QStringLiteral("Files\\FindInFile"); }

    explicit CFindTextDlg(CSlateTextView* view, QWidget* parent = nullptr);
    ~CFindTextDlg() override;

    /// The last-search record from option bits (match case 0x1, whole word 0x2, regular
    /// expression 0x4, up 0x10, do not wrap 0x200); the text stays.
    void SetOptionsFromFlags(unsigned flags);
    /// The option bits of the last-search record.
    unsigned FlagsFromOptions() const;

    /// Loads the record into the controls and shows the dialog modally (through the dialog
    /// answer hook); the result of the dialog.
    int DoModal();

    void OnInitDialog();
    void UpdateControls();
    /// Values to the controls (save false) or from them (save true); false when they cannot
    /// be read.
    bool UpdateData(bool save);
    void OnOK();
    void OnCancel();
    void SaveLastSearch();
    void LoadLastSearch();
    /// Searches from the current position with the record's options, selects and reports the
    /// hit in the view; its position, or x -1 when there is none.
    TextPosition FindNext();

    CSuperComboBox* FindCombo() const { return m_findCombo; }
    QCheckBox* WholeWordBox() const { return m_wholeWordBox; }
    QCheckBox* RegExpBox() const { return m_regExpBox; }
    QPushButton* FindNextButton() const { return m_findNextButton; }

    CSlateTextView* m_view;
    TextPosition m_currentPos{0, 0};
    FindLastSearch m_lastSearch;

    // exchanged values
    int m_direction = 1;   ///< 0 up, 1 down
    bool m_matchCase = false;
    QString m_text;
    bool m_wholeWord = false;
    bool m_regExp = false;
    bool m_noWrap = false;

private:
    CSuperComboBox* m_findCombo = nullptr;
    QCheckBox* m_wholeWordBox = nullptr;
    QCheckBox* m_matchCaseBox = nullptr;
    QCheckBox* m_regExpBox = nullptr;
    QCheckBox* m_noWrapBox = nullptr;
    QRadioButton* m_upButton = nullptr;
    QRadioButton* m_downButton = nullptr;
    QPushButton* m_findNextButton = nullptr;
    bool m_initialised = false;
};
