#pragma once
// "Web Text file extensions" (template 235): the web text-file extensions added to the
// built-in list, kept in the profile value "WebTextExtsAdditional". Add puts the trimmed text
// first in the list unless it is there already (case ignored: a message says so); Apply
// writes the list and closes with OK, Close leaves the setting as it was. It asks the dialog
// answer hook first (kind "CWebTextFileExt", id 235); an answer of IDOK applies the list.
#include <QtWidgets/QDialog>

class QLabel;
class QLineEdit;
class QTreeWidget;

namespace mosquel {

class CWebTextFileExt : public QDialog {
    Q_OBJECT
public:
    explicit CWebTextFileExt(QWidget* parent);

    int DoModal();
    bool OnInitDialog();
    void OnAdd();
    void OnRemove();
    void OnRemoveAll();
    /// Writes the list; false when the registry refused (a message says so, the dialog stays).
    bool OnApply();

    /// The extensions in list order.
    QStringList Extensions() const;

    QTreeWidget* m_list;
    QLineEdit* m_edit;
    QLabel* m_explanation;
    QLabel* m_defaults;

private:
    QString m_strExtensions;
    bool m_bApplied = false;
};

} // namespace mosquel
