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
// the text it was given for, and a text-keyed answer is only used by a box with the same text.
// An answer is also only used by a box that has a button with that id. Otherwise the box shows.
//
// DoModal asks the dialog answer hook (platform/DialogHook.h) before showing anything, with kind
// "CMessageBoxDialog", the title, text, style, identifier and the button captions in order. An
// answer from the hook counts as a press of that button: with the check box ticked from the
// start (MBF_CHECKED) it is remembered like a press by the user.
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

// Style flags, numbered as the Windows message box numbers them.
inline constexpr unsigned MB_OK = 0x00000000;
inline constexpr unsigned MB_OKCANCEL = 0x00000001;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr unsigned MB_YESNOCANCEL = 0x00000003;
inline constexpr unsigned MB_YESNO = 0x00000004;
inline constexpr unsigned MB_RETRYCANCEL = 0x00000005;
inline constexpr unsigned MB_CANCELTRYCONTINUE = 0x00000006;
inline constexpr unsigned MB_ICONHAND = 0x00000010;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONERROR = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x00000020;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x00000030;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONASTERISK = 0x00000040;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_DEFBUTTON1 = 0x00000000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x00000100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x00000200;
inline constexpr unsigned MB_DEFBUTTON4 = 0x00000300;
inline constexpr unsigned MB_SYSTEMMODAL = 0x00001000;
inline constexpr unsigned MB_HELP = 0x00004000;
inline constexpr unsigned MB_SETFOREGROUND = 0x00010000;
inline constexpr unsigned MB_TOPMOST = 0x00040000;
inline constexpr unsigned MB_RIGHT = 0x00080000;
inline constexpr unsigned MB_RTLREADING = 0x00100000;
inline constexpr unsigned MB_TYPEMASK = 0x0000000F;
inline constexpr unsigned MB_ICONMASK = 0x000000F0;
inline constexpr unsigned MB_DEFMASK = 0x00000F00;

// The suite's own button sets and flags.
inline constexpr unsigned MBF_CONTINUE_ABORT = 0x00000007;
inline constexpr unsigned MBF_SKIP_SKIPALL_CANCEL = 0x00000008;
inline constexpr unsigned MBF_IGNORE_IGNOREALL_CANCEL = 0x00000009;
inline constexpr unsigned MBF_DEFBUTTON5 = 0x00000400;
inline constexpr unsigned MBF_DEFBUTTON6 = 0x00000500;
inline constexpr unsigned MBF_REMEMBER_MESSAGE = 0x01000000;
inline constexpr unsigned MBF_REMEMBER_QUESTION = 0x02000000;
inline constexpr unsigned MBF_YES_ALL = 0x04000000;
inline constexpr unsigned MBF_NO_ALL = 0x08000000;
inline constexpr unsigned MBF_CHECKED = 0x10000000;
inline constexpr unsigned MBF_BUTTONS_RIGHT = 0x20000000;
inline constexpr unsigned MBF_SILENT = 0x40000000;

// Results: the command id of the pressed button.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;
inline constexpr int ID_YES_ALL = 14;
inline constexpr int ID_NO_ALL = 15;
inline constexpr int ID_SKIP = 16;
inline constexpr int ID_SKIP_ALL = 17;
inline constexpr int ID_IGNORE_ALL = 18;
/// Control id of the "don't ask again" check box.
inline constexpr int IDC_MBF_CHECKBOX = 19;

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

    /// Caption of a button or check-box string id ("&Yes" for 9007), empty for other ids.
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
    /// One tick of the count-down (timer 2201).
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
