#pragma once
// CWhichViewQuestion: "View Selection", which asks on which side an operation is to act:
// "&Left", "&Right", "&Both" or "&Cancel". The owner's mode decides what is offered: 0 disables
// Left and Both, 1 disables Right and Both, 2 disables Both, any other value offers all. The
// answer is 0 (left), 1 (right), 2 (both) or -1 (cancelled: Cancel, Esc or the close box).
//
// DoModal asks the dialog answer hook first (kind "CWhichViewQuestion", title "View Selection",
// the question as text, id 137, the captions of the buttons that are enabled); its answer is the
// id of the button pressed (IDC_LEFT, IDC_RIGHT, IDC_BOTH or IDCANCEL). An answer naming a
// button that is disabled or missing counts as Cancel.
#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

class CWhichViewQuestion : public QDialog {
public:
    static constexpr int IDC_LEFT = 1016;
    static constexpr int IDC_RIGHT = 1017;
    static constexpr int IDC_BOTH = 1018;

    /// owner: the asking view (the parent); question: the text shown; command: the mode.
    CWhichViewQuestion(QWidget* owner, const QString& question, int command);

    /// IDOK after Left, Right or Both, IDCANCEL after Cancel. The answer is in GetAnswer().
    int DoModal();
    int GetAnswer() const { return m_nAnswer; }

    /// Which of Left, Right and Both a mode offers.
    static void EnabledButtons(int command, bool& left, bool& right, bool& both);

    /// Enables the buttons by the mode and shows the question.
    bool OnInitDialog();
    void OnLeft();
    void OnRight();
    void OnBoth();
    void OnCancel();
    /// Esc and the close box: as Cancel.
    void reject() override;

    QString m_strText;
    int m_nCommand;

private:
    void Answer(int answer);

    int m_nAnswer = -1;
    QLabel* m_pQuestion;
    QPushButton* m_pLeft;
    QPushButton* m_pRight;
    QPushButton* m_pBoth;
    QPushButton* m_pCancel;
};
