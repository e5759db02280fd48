#pragma once
// CFindDlg: the hex compare's Find dialog. It asks for a byte string (hex digits or text) to
// look for in the side of the control's active area, from the beginning or from the selection,
// forwards or backwards, with or without regard to case; keeps the last 20 texts in the
// registry; hands the find to the view, runs its first search and closes on a hit (it stays
// open when nothing was found). Settings: section "Find" ("String Type", "OffsetFlag",
// "Direction", "CaseSensitive"); texts: the values "MRU01".. (oldest first) of HKCU
// "Software\Varrick\Brisnal\SearchOperation\MRU_search".
#include <QtWidgets/QDialog>

class CBrisnalView;
class QCheckBox;
class QComboBox;
class QRadioButton;

class CFindDlg : public QDialog {
    Q_OBJECT

public:
    CFindDlg(CBrisnalView& view, QWidget* parent = nullptr);
    ~CFindDlg() override;

    /// Runs the dialog through the dialog answer hook (kind "CFindDlg", id 133); a test fills
    /// the controls and presses OK (OnOK) before it answers.
    int DoModal();
    /// OK: takes the controls over, stores the find in the view and searches; closes on a hit.
    void OnOK();

    /// The key of the remembered texts.
    static QString MruKey();

    int m_nStringType = 0;
    int m_nOffsetFlag = 0;
    int m_nDirection = 1;
    int m_nSide = 0;
    bool m_bCaseSensitive = true;
    QString m_strSearch;

    QComboBox* m_pSearch;
    QRadioButton* m_pHex;
    QRadioButton* m_pAscii;
    QCheckBox* m_pMatchCase;
    QRadioButton* m_pBeginning;
    QRadioButton* m_pCurrent;
    QRadioButton* m_pBackward;
    QRadioButton* m_pForward;

protected:
    void done(int result) override;

private:
    /// Controls to fields (a radio click takes the whole state over).
    void TakeOver();
    /// Fields to controls; the case box only for a text search.
    void ShowFields();
    /// Closing: the four "Find" values from the fields.
    void SaveSettings();

    CBrisnalView& m_view;
    bool m_bSettingsSaved = false;
};
