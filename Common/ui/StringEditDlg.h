#pragma once
// CStringEditDlg: "String Edit Dialog", which asks for one line of text under a prompt. OK
// leaves the edited text in the owner's text (the folder view's m_strEditedText); Cancel leaves
// it as it was.
//
// DoModal asks the dialog answer hook first (kind "CStringEditDlg", the title, the prompt as
// text, id 156); an answer of IDOK takes the text as the edit field holds it.
#include <QtWidgets/QDialog>

class QLabel;
class QLineEdit;

class CStringEditDlg : public QDialog {
public:
    /// editedText is the owner's text that OK fills; it may be null.
    CStringEditDlg(const QString& prompt, const QString& text, QString* editedText, QWidget* parent = nullptr);

    /// IDOK or IDCANCEL.
    int DoModal();

    /// Shows the prompt and the initial text.
    bool OnInitDialog();
    /// Takes the edited text into m_strText and the owner's text and closes with IDOK.
    void OnOK();
    /// Esc and the close box: as Cancel.
    void reject() override;

    QString m_strPrompt;
    QString m_strText;

private:
    QLabel* m_pPrompt;
    QLineEdit* m_pEdit;
    QString* m_pEditedText;
    bool m_bTaken = false;
};
