#pragma once
// CEditReplaceDlg: the editor's modal Replace dialog (template 221 "Replace"), opened by the
// editing view for Ctrl+H. It keeps the found hit and the positions between button presses
// until Cancel. Its Replace All also runs without a window (WithoutControls) for a
// replacement the program is given on its command line: nothing is then read from controls,
// no history is stored and no message is shown.
//
// With scope Selection the search stays between the block start and end, which move with
// every replacement made before them, line breaks in the replacement included.
#include "editlib/ui/FindTextDlg.h"

class CSlateEditView;

class CEditReplaceDlg : public QDialog {
public:
    static constexpr int IDD = 221;
    static constexpr int kHistoryEntries = 20;
    static QString ReplaceHistorySection() { return QStringLiteral("Files\\ReplaceWithInFile"); }
    enum Controls { WithControls, WithoutControls };

    explicit CEditReplaceDlg(CSlateEditView* view, Controls controls = WithControls, QWidget* parent = nullptr);
    ~CEditReplaceDlg() override;

    /// The record's options from bits (match case 0x1, whole word 0x2, regular expression
    /// 0x4, do not wrap 0x200) and back; the direction plays no part in a replacement.
    void SetOptionsFromFlags(unsigned flags);
    unsigned FlagsFromOptions() const;

    /// Loads the record into the values and shows the dialog modally (through the dialog
    /// answer hook).
    int DoModal();

    void OnInitDialog();
    void UpdateControls();
    bool UpdateData(bool save);
    void OnFindNext();
    void OnReplace();
    /// Replaces every hit from the search start, all searches under one bound; the number
    /// made is kept in m_replaceCount, and m_stoppedEarly tells when the searches gave up
    /// before the end (hits may be left).
    void OnReplaceAll();
    void OnCancel();
    void SaveLastSearch();
    void LoadLastSearch();
    /// Searches from the current position in the scope and selects the hit; false (message
    /// 18033 when showMessage) when there is none.
    bool DoFindReplace(bool showMessage);

    bool HasControls() const { return m_findCombo != nullptr; }
    CSuperComboBox* FindCombo() const { return m_findCombo; }
    CSuperComboBox* ReplaceCombo() const { return m_replaceCombo; }
    QRadioButton* SelectionScopeButton() const { return m_selectionButton; }
    QCheckBox* RegExpBox() const { return m_regExpBox; }
    /// "&Find Next" or "&Replace", whichever Enter presses.
    QPushButton* DefaultButton() const;

    CSlateEditView* m_view;
    bool m_found = false;
    TextPosition m_currentPos{0, 0};
    bool m_selectionAvailable = true;
    TextPosition m_searchStart{0, 0};
    TextPosition m_blockBegin{0, 0};
    TextPosition m_blockEnd{0, 0};
    FindLastSearch m_lastSearch;
    int m_replaceCount = 0;
    bool m_stoppedEarly = false;

    // exchanged values
    bool m_matchCase = false;
    bool m_wholeWord = false;
    bool m_regExp = false;
    QString m_text;
    QString m_newText;
    int m_scope = -1;   ///< 0 selection, 1 whole file
    bool m_noWrap = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    /// Replaces the selected hit; false when the view could not (nothing changed). hitEnd
    /// gets the end of the hit as it was.
    bool ReplaceHit(TextPosition& hitEnd);
    /// Moves the current position past the hit just handled; false when an empty hit on the
    /// last line leaves nowhere to go.
    bool MoveOn(bool emptyHit, TextPosition after);
    /// The loop of Replace All, as one undo step.
    void ReplaceAllHits();
    void StoreHistories();
    void SetDefaultButton(bool replace);

    CSuperComboBox* m_findCombo = nullptr;
    CSuperComboBox* m_replaceCombo = nullptr;
    QCheckBox* m_wholeWordBox = nullptr;
    QCheckBox* m_matchCaseBox = nullptr;
    QCheckBox* m_regExpBox = nullptr;
    QCheckBox* m_noWrapBox = nullptr;
    QRadioButton* m_selectionButton = nullptr;
    QRadioButton* m_wholeFileButton = nullptr;
    QPushButton* m_findNextButton = nullptr;
    QPushButton* m_replaceButton = nullptr;
    QPushButton* m_replaceAllButton = nullptr;
    bool m_initialised = false;
};
