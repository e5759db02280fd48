#pragma once
// BigEdit: "Big Edit", the window that shows a long report of the synchronisation's previews in
// a monospaced, scrolling edit (what is typed there is discarded) under a label, with a Close
// button. The window's title is "List of file(s) found".
//
// DoModal asks the dialog answer hook first (kind "BigEdit", the title, the report as text, id
// 1042).
#include <QtWidgets/QDialog>

class QLabel;
class QPlainTextEdit;

class BigEdit : public QDialog {
public:
    explicit BigEdit(const QString& text, QWidget* parent = nullptr);

    int DoModal();
    /// Sets the font, the title, the label and the text.
    bool OnInitDialog();

    QString m_strText;
    QString m_strTitle;
    QString m_strLabel;

private:
    QLabel* m_pLabel;
    QPlainTextEdit* m_pEdit;
};
