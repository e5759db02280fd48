#pragma once
// The search option dialogs opened from the search dialog: AdvSearchOptions ("File Criteria"),
// CExceptDir ("Folders To Exclude") with ExceptDirManual and CExclusionMru, and
// Extensions2Skip ("List of File Extensions to Skip"). OK stores, Cancel leaves everything as
// it was. DoModal asks the dialog answer hook first (kind = the class name); an answer of IDOK
// takes the controls as they are, as the OK button does.
#include "pellusk/app/PelluskSettings.h"

#include <QtWidgets/QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace pellusk {

class AdvSearchOptions : public QDialog {
public:
    AdvSearchOptions(QWidget* parent, const CriteriaChoice& criteria);
    int DoModal();
    /// The OK button: checks, then stores into m_criteria; false keeps the dialog open.
    bool OnOK();
    void UpdateEnabling();

    CriteriaChoice m_criteria;
    QComboBox* m_pDateMode;
    QDateEdit* m_pFrom;
    QDateEdit* m_pTo;
    QRadioButton* m_pAnySize;
    QRadioButton* m_pSizeRange;
    QLineEdit* m_pMinSize;
    QLineEdit* m_pMaxSize;
    QComboBox* m_pMinUnit;
    QComboBox* m_pMaxUnit;
    QComboBox* m_pAttribute;

private:
    bool m_bTaken = false;
    QLabel* m_pFromLabel;
    QLabel* m_pToLabel;
};

/// The refusal of a sub-folder name for the exclusion list ("" when it may be added): equal to
/// a row, the parent of a row, or below a row, each compared without regard to case.
QString ExclusionAddRefusal(const QStringList& rows, const QString& name);

class CExceptDir : public QDialog {
public:
    CExceptDir(QWidget* parent, const QString& folderText, const QStringList& folders, bool immediateOnly);
    int DoModal();
    bool OnOK();
    /// Adds name after ExclusionAddRefusal (which shows its refusal); true when added.
    bool AddFolderName(const QString& name);
    void OnAddFolderUsingBrowser();
    void OnEnterFolderName();
    void OnLoadExclusionList();
    QStringList Rows() const;

    QStringList m_arrFolders;
    bool m_bExclImmedOnly = false;
    QTreeWidget* m_pList;
    QCheckBox* m_pImmediateOnly;
    QPushButton* m_pRemove;
    QPushButton* m_pClearAll;

private:
    void UpdateButtons();
    QString m_strFolderText;
    bool m_bTaken = false;
};

/// The folder names typed in ExceptDirManual: split at "," and ";", trimmed, empty ones dropped.
QStringList SplitTypedFolderNames(const QString& text);

class ExceptDirManual : public QDialog {
public:
    explicit ExceptDirManual(QWidget* parent);
    int DoModal();
    bool OnOK();
    QString m_strText;
    QLineEdit* m_pEdit;

private:
    bool m_bTaken = false;
};

class CExclusionMru : public QDialog {
public:
    explicit CExclusionMru(QWidget* parent);
    int DoModal();
    bool OnOK();
    QString m_strChosen;
    QTreeWidget* m_pList;

private:
    bool m_bTaken = false;
};

/// The stored form of a typed skip list: blanks removed, lower case.
QString NormalizedSkipExtensions(const QString& text);

class Extensions2Skip : public QDialog {
public:
    explicit Extensions2Skip(QWidget* parent);
    int DoModal();
    bool OnOK();
    QLineEdit* m_pEdit;

private:
    bool m_bTaken = false;
};

} // namespace pellusk
