#pragma once
// CAttribChanges, "Properties" of the selected result rows: how many files and folders they
// hold, their common location and total size, and for one program file its version; the
// read-only box (three states) changes the attribute on every row and everything inside the
// selected folders at OK. Hidden is shown (a name beginning with ".") but cannot be changed.
// Progress goes to the search dialog's status line. DoModal asks the dialog answer hook first
// (kind "CAttribChanges"); an answer of IDOK applies the boxes as they are.
#include "pellusk/app/AttribSummary.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace pellusk {

class CPelluskDlg;

class CAttribChanges : public QDialog {
public:
    explicit CAttribChanges(CPelluskDlg* parent);
    int DoModal();
    bool OnInitDialog();
    bool OnOK();

    QStringList m_paths;
    AttribSummary m_summary;
    QPlainTextEdit* m_pSummary;
    QLabel* m_pLocation;
    QLabel* m_pSize;
    QCheckBox* m_pReadOnly;
    QCheckBox* m_pHidden;

private:
    CPelluskDlg* m_pParent;
    int m_nInitialReadOnly = 0;
    bool m_bTaken = false;
};

} // namespace pellusk
