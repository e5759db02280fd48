#pragma once
// CMessageBoxDialog: the suite's message box, built at run time from a text, a title, the
// message-box style flags and an optional message identifier. Beside the standard button sets
// it offers extra buttons, a right-aligned button row, a count-down on the default button and a
// check box with which the user asks not to be asked again; the pressed button is then kept in
// the program's profile section "MessageBoxes" and returned at once by later boxes that ask the
// same thing.
//
// A remembered answer is keyed by the message identifier or, without one, by a weighted sum of
// the text (GetMessageKey). Such sums collide, so beside the answer the box keeps a SHA-256 of
// the text it was given for, and a text-keyed answer is only used by a box with the same text;
// an identifier's answer keeps no text, so it never answers a text-keyed box nor the reverse.
// An answer is also only used by a box that has a button with that id. Otherwise the box shows.
//
// DoModal asks the dialog answer hook (platform/DialogHook.h) before showing anything, with kind
// "CMessageBoxDialog", the title, text, style, identifier and the button captions in order. An
// answer from the hook counts as a press of that button: with the check box ticked from the
// start (MBF_CHECKED) it is remembered like a press by the user.
#include "Common/feedback/MessageBoxConstants.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

/// Makes CMessageBoxDialog the default box of AppMessageBox (Common/feedback/Messages.h): a
/// program with widgets calls it at start, so that a box without a program handler still gets
/// every button set and flag of its style. In a process without a QApplication the box cannot
/// show and only the dialog answer hook answers (0 without an answer).
void UseSuiteMessageBox();

/// Deletes the program's remembered answers: HKCU profile key + "\MessageBoxes" with everything
/// below it, or with a group name only "MessageBoxes\<group>".
void ResetMessageBoxes(const QString& group = QString());

class CMessageBoxDialog : public QDialog {
public:
    struct tagMSGBOXBTN {
        int nID;          // command id, the dialog's result when pressed
        unsigned nCaption; // caption string id
    };

    /// An empty title becomes the application's name.
    CMessageBoxDialog(QWidget* parent, const QString& text, const QString& title, unsigned style = MB_OK,
                      unsigned messageId = 0);
    /// The same, keeping remembered answers in "MessageBoxes\<group>".
    CMessageBoxDialog(QWidget* parent, const QString& group, const QString& text, const QString& title,
                      unsigned style, unsigned messageId);
    ~CMessageBoxDialog() override;

    /// Counts down seconds on the default button and then presses it, or, with bDisable, keeps
    /// every button and the check box disabled until the count ends. Call before DoModal.
    void SetCountdown(unsigned seconds, bool bDisable = false);

    /// Value name of the remembered answer: the message identifier in decimal, or without one
    /// the sum of each UTF-16 code unit times its 0-based position (signed 32-bit, wrapping).
    QString GetMessageKey();

    /// Returns a remembered answer without showing anything, else runs the dialog and returns
    /// the id of the pressed button (the cancel button's id for Esc and the close box).
    int DoModal();

    /// Every way of closing ends here: stores the answer when the check box asks for it.
    void EndDialog(int result);

    /// The buttons the box offers for its style, in order (available before DoModal).
    const QList<tagMSGBOXBTN>& GetButtons();
    int GetDefaultButton();
    int GetCancelButton();

    /// Caption of a button or check-box string id from the string table ("&Yes" for 9007);
    /// empty for an id the table lacks.
    static QString CaptionText(unsigned stringId);

protected:
    bool OnInitDialog();
    void DefineButtons();
    void CreateIconControl();
    void CreateMessageText();
    void CreateCheckBox();
    void CreateButtons();
    void LayoutDialog();
    void AddButton(int id, unsigned caption, bool bDefault = false, bool bCancel = false);
    int DialogUnitsToPixelsX(int n);
    int DialogUnitsToPixelsY(int n);
    /// One tick of the count-down.
    void OnTimer();

    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool HandleKey(QKeyEvent* event);
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    void OnButton(int id);
    void SetControlsEnabled(bool enabled);
    bool RemembersAnswers() const;
    QString SectionPath() const;
    QString TextHash() const;
    bool HasButton(int id);
    void StoreAnswer(int result);
    void UpdateDefaultCaption();
    bool IsCountingDisabled() const { return m_nCountdown > 0 && m_bDisableWhileCounting; }

    QString m_strMessage;
    QString m_strTitle;
    unsigned m_nStyle = 0;
    unsigned m_nMessageId = 0;
    QString m_strGroup;
    bool m_bHasIcon = false;
    unsigned m_nCountdown = 0;
    bool m_bDisableWhileCounting = false;
    int m_nTimer = 0;
    QString m_strMessageKey;
    QList<tagMSGBOXBTN> m_aButtons;
    bool m_bButtonsDefined = false;
    int m_nDefaultButton = -1;
    int m_nCancelButton = -1;
    bool m_bInitialised = false;
    bool m_bEnded = false;

    QLabel* m_pIconCtrl = nullptr;
    QLabel* m_pMessageCtrl = nullptr;
    QCheckBox* m_pCheckBox = nullptr;
    QList<QPushButton*> m_buttonCtrls;

    QSize m_unitScale;     // pixels of 1000 x 1000 dialog units, measured once
    QSize m_sIcon, m_sMessage, m_sCheckBox, m_sButton;
};
