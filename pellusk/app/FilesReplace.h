#pragma once
// CFilesReplace, "Replace in Selected Files": replaces a text in the files of the search
// dialog's selected result rows, on the user-interface thread under a wait cursor. It makes no
// backups and searches no folder; each file is rewritten whole or not at all
// (pellusk/core/match/ReplaceInFile.h). DoModal asks the dialog answer hook first (kind
// "CFilesReplace"); an answer of IDOK runs "Replace all" with the controls as they are.
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace pellusk {

class CPelluskDlg;

/// Replaces in each path in order: binary files and links are passed over, a file that cannot
/// be read or written adds nothing, and a file on which a regular expression needs more work
/// than allowed (pellusk/core/match/MatchWork.h, one allowance for the whole selection), or
/// whose encoding cannot store the replacement, is left as it was and named in givenUp (when
/// given) with why. Returns the number of replacements;
/// filesChanged receives the number of files changed.
int ReplaceInSelectedFiles(const QStringList& paths, const QString& preparedText, const QString& replaceText,
                           int flags, int& filesChanged, QStringList* givenUp = nullptr);

class CFilesReplace : public QDialog {
public:
    explicit CFilesReplace(CPelluskDlg* parent);
    int DoModal();
    /// "Replace &all": false when the dialog stays open (a question declined, a bad pattern).
    bool OnOK();
    void UpdateEnabling();

    QComboBox* m_pFind;
    QComboBox* m_pReplace;
    QCheckBox* m_pWholeWord;
    QCheckBox* m_pMatchCase;
    QCheckBox* m_pRegex;
    QPushButton* m_pOk;
    /// The totals of the last "Replace all" (replacements, files).
    int m_nReplaced = 0;
    int m_nFiles = 0;

private:
    CPelluskDlg* m_pParent;
    bool m_bTaken = false;
};

} // namespace pellusk
