#pragma once
// CFilesAssociation ("Files Association"): edits one of the two extension lists of the text
// compare program and applies it, in open mode ("ExtsForOpen": files with these extensions open
// in the program when double-clicked) or view mode ("ExtsForView": an "Edit with Tabrith" entry
// in the file manager's menu). The lists are stored in the form the folder compare program's
// shell registration reads (every extension followed by ";").
//
// Applying writes the registry entries and the user's desktop files through
// Common/system/DesktopIntegration.h and takes away only what was applied before.
//
// DoModal asks the dialog answer hook first (kind "CFilesAssociation", the title, the
// explanation as text, id 235); an answer of IDOK applies the rows as they stand.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class QLabel;
class QLineEdit;
class QTreeWidget;

/// The main frame's association modes.
enum class AssociationMode { Open = 1, View = 2 };

/// Applies newList in place of previousList (both in the stored form) and stores newList;
/// see CFilesAssociation. An empty new list removes the stored value.
void ApplyFileAssociations(const QString& newList, const QString& previousList, bool openMode);

class CFilesAssociation : public QDialog {
public:
    static constexpr int kTemplateId = 235;
    explicit CFilesAssociation(AssociationMode mode, QWidget* parent = nullptr);

    /// IDOK (applied) or IDCANCEL.
    int DoModal();

    bool OnInitDialog();
    /// Adds the typed extension as the first row, unless it is empty, no valid extension or
    /// already listed (the last two with a message).
    void OnAddExtension();
    void OnRemoveSelected();
    void OnRemoveAll();
    void OnResetDefaults();
    void OnHelp();
    /// Applies the rows and closes with IDOK.
    void OnApply();

    /// The rows in order.
    QStringList Rows() const;
    QString StoredList() const { return m_strStoredList; }
    QLineEdit* ExtensionEdit() const { return m_pEdit; }
    QTreeWidget* List() const { return m_pList; }
    QString Explanation() const;

private:
    bool m_bOpenMode;
    QString m_strStoredList;
    QLabel* m_pExplanation;
    QTreeWidget* m_pList;
    QLineEdit* m_pEdit;
    bool m_bApplied = false;
};
