#pragma once
// CWMGotoDlg: the small modal dialog (template 215, "Go To (Line #)") in which the compare
// pane asks for a line number and the side to go to. It only exchanges the two values with
// its controls: the line text is returned as typed, unchecked.
#include <QtWidgets/QDialog>

class QLineEdit;
class QRadioButton;

class CWMGotoDlg : public QDialog {
public:
    static constexpr int IDD = 215;

    explicit CWMGotoDlg(QWidget* parent = nullptr);
    ~CWMGotoDlg() override;

    /// Values to the controls (save false) or from them (save true).
    void UpdateData(bool save);
    /// Shows the dialog modally (through the dialog answer hook) with the values in the
    /// controls; after OK they hold what the user entered.
    int DoModal();
    void OnOK();

    QLineEdit* LineEdit() const { return m_lineEdit; }
    QRadioButton* LeftButton() const { return m_leftButton; }
    QRadioButton* RightButton() const { return m_rightButton; }

    QString m_lineText;
    int m_side = -1;   ///< 0 left view, 1 right view, -1 none

private:
    QLineEdit* m_lineEdit = nullptr;
    QRadioButton* m_leftButton = nullptr;
    QRadioButton* m_rightButton = nullptr;
};
