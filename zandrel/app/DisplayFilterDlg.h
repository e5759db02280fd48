#pragma once
// CFilter: "File Display Filter", which sets the program's live display filter (the
// application's DisplayFilter): which differences are shown, which extensions, whether every
// folder is read at once, and whether folders take the diluted colours.
//
// The dialog opens with the choices last confirmed ("FilterDialog" "Flags" and "ExpandAll")
// and the stored extension lists (HKCU "Software\Varrick\Zandrel\FilterDialog\MRU_ext_inclusion"
// and "...\MRU_ext_exclusion", newest first). OK applies the choices to the live filter and
// stores them; "Save current settings as default" also stores them as the start-up defaults
// (section "Filter", with the extension list under "Filter\MRU_ext_inclusion" or
// "Filter\MRU_ext_exclusion", which the start-up reads); Reset switches the filter off and
// stores that as the default.
//
// DoModal asks the dialog answer hook first (kind "CFilter", id 365); an answer of IDOK takes
// the values the controls hold, as the OK button does.
#include <QtWidgets/QDialog>

class CZandrelView;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
struct DisplayFilter;

class CFilter : public QDialog {
public:
    /// view is the folder view that opened the dialog (its diluted-colour choice and its
    /// read-whole-tree flag); live is the program's live filter, which the dialog changes.
    CFilter(CZandrelView* view, DisplayFilter& live);

    /// IDOK when the live filter was set by OK, else IDCANCEL.
    int DoModal();

    bool OnInitDialog();
    /// The extension controls are enabled while a difference filter is chosen.
    void UpdateControls();
    /// The values the controls hold into the members.
    void TakeValues();
    /// The members into the controls.
    void ShowValues();
    /// Applies the members to the live filter; false (with a message) when an extension mode
    /// is chosen with an empty field, and the dialog stays.
    bool ApplyFilter();
    void OnOK();
    void OnSaveAsDefault();
    void OnReset();
    void OnHelp();

    CZandrelView* m_pView;
    int m_nDiffMode = 0;   ///< 0 off, 1 both sides different, 2 any difference
    int m_nExtMode = 0;    ///< 0 all extensions, 1 inclusion, 2 exclusion
    QString m_strIncluded;
    QString m_strExcluded;
    int m_bExpandAll = 0;
    int m_bDiluted = 0;

    /// The choices last confirmed, read when the dialog opens.
    bool m_bFilterSaved = false;
    quint32 m_nFilterFlagsSaved = 0;
    bool m_bExpandAllSaved = false;

    QComboBox* IncludedCombo() const { return m_wndIncluded; }
    QComboBox* ExcludedCombo() const { return m_wndExcluded; }

private:
    /// Stores the extension text as the newest entry of the list key and moves it to the top of
    /// the combo box.
    void storeExtensionText(const QString& text, const QString& keyPath, QComboBox* combo);
    void writeDialogChoices();
    void loadCombo(QComboBox* combo, const QString& keyPath, QString& text);

    DisplayFilter& m_live;
    QButtonGroup* m_diffGroup;
    QButtonGroup* m_extGroup;
    QCheckBox* m_chkExpandAll;
    QCheckBox* m_chkDiluted;
    QGroupBox* m_extBox;
    QComboBox* m_wndIncluded;
    QComboBox* m_wndExcluded;
    QLabel* m_hintIncluded;
    QLabel* m_hintExcluded;
    bool m_bTaken = false;
};
