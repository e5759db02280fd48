/*
 * Shows a message box as a Qt dialog and can remember the user's answer in the registry. DoModal
 * first looks for a stored answer that fits the question and returns it without building anything;
 * otherwise OnInitDialog builds the controls and plat::execModal runs the box. The style bits
 * decide the button set, icon, check box and placement. Buttons, Esc, the close box and a count
 * that runs out unlocked all meet in EndDialog, which stores the answer and closes. m_aButtons and
 * m_buttonCtrls are filled in the same order and matched by index, so they must stay in step.
 */
#include "Common/registry/AppProfile.h"
#include "Common/ui/MessageBoxDialog.h"

#include "Common/feedback/Messages.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/system/Shortcuts.h"
#include "Common/text/PrintfFormat.h"
#include "Common/text/StringTable.h"
#include "platform/Registry.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QTimerEvent>
#include <QtGui/QCloseEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

using plat::RegRoot;
using plat::RegValue;

namespace {

// The count-down ticks once a second, on a timer whose id Qt hands out.
constexpr int kCountdownIntervalMs = 1000;

// An empty group gives the MessageBoxes section itself; group "Export" gives the key "Export"
// below it.
QString messageBoxesPath(const QString& group)
{
    QString path = ProfileSectionPath(QStringLiteral("MessageBoxes"));
    if (!group.isEmpty())
        path += u'\\' + group;
    return path;
}

// Name of the value beside an answer that records which text the answer was given for.
QString textHashValueName(const QString& key)
{
    // Key "66" keeps its text record under "66_TextSHA256", next to the answer in "66".
    return key + QStringLiteral("_TextSHA256");
}

} // namespace

// Installs a handler that shows this dialog for the program's default message boxes. The handler's
// help id becomes the message id, and so also the registry key when the style remembers answers.
void UseSuiteMessageBox()
{
    SetDefaultAppMessageBox([](const QString& text, const QString& title, unsigned style, int helpId) {
        // Widgets need a QApplication. With only a QCoreApplication, or none, the answer hook is
        // asked directly and 0 is returned when it gives no answer.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return plat::askDialogAnswerHook({.kind = QStringLiteral("CMessageBoxDialog"), .title = title,
                                              .text = text, .style = style, .id = helpId})
                .value_or(0);
        // activeWindow() may be null; the box is then application modal and centred on the primary
        // screen.
        CMessageBoxDialog box(QApplication::activeWindow(), text, title, style, static_cast<unsigned>(helpId));
        return box.DoModal();
    });
}

// Deletes answers and their text records together. An empty group names the parent section, so the
// answers of all groups below it go too.
void ResetMessageBoxes(const QString& group)
{
    plat::Registry::deleteTree(RegRoot::CurrentUser, messageBoxesPath(group));
}

// Only stores its arguments, with the application name standing in for an empty title. Controls
// are created later in OnInitDialog, so settings such as the count-down can still be made between
// construction and DoModal.
CMessageBoxDialog::CMessageBoxDialog(QWidget* parent, const QString& text, const QString& title, unsigned style,
                                     unsigned messageId)
    : QDialog(parent)
    , m_strMessage(text)
    , m_strTitle(title.isEmpty() ? QCoreApplication::applicationName() : title)
    , m_nStyle(style)
    , m_nMessageId(messageId)
{
}

// The group changes nothing but the registry path from SectionPath: the same message key in two
// groups keeps two separate answers.
CMessageBoxDialog::CMessageBoxDialog(QWidget* parent, const QString& group, const QString& text,
                                     const QString& title, unsigned style, unsigned messageId)
    : CMessageBoxDialog(parent, text, title, style, messageId)
{
    m_strGroup = group;
}

CMessageBoxDialog::~CMessageBoxDialog() = default;

QString CMessageBoxDialog::CaptionText(unsigned stringId)
{
    return LoadResString(static_cast<int>(stringId));
}

// Call this before DoModal: CreateButtons measures the captions with the starting count, and
// showEvent starts the timer only if the count is above 0. With bDisable the controls are unlocked
// when the count reaches 0; without it the box then ends with its default button.
void CMessageBoxDialog::SetCountdown(unsigned seconds, bool bDisable)
{
    m_nCountdown = seconds;
    m_bDisableWhileCounting = bDisable;
}

QString CMessageBoxDialog::GetMessageKey()
{
    // The key is worked out once and kept, so the lookup in DoModal and the write in StoreAnswer
    // use the same value name.
    if (!m_strMessageKey.isEmpty())
        return m_strMessageKey;
    if (m_nMessageId != 0) {
        // The id is written as a signed number: 0xFFFFFFFF becomes "-1".
        m_strMessageKey = QString::number(static_cast<int>(m_nMessageId));
    } else {
        // Unsigned arithmetic wraps like the signed 32-bit sum it stands for.
        quint32 sum = 0;
        // Each UTF-16 unit is weighted by its position: "AB" gives 65*0 + 66*1 = 66. The first
        // character counts for nothing, so "CB" gives 66 as well; this is why an answer also
        // records a hash of its text.
        for (qsizetype i = 0; i < m_strMessage.size(); ++i)
            sum += static_cast<quint32>(m_strMessage.at(i).unicode()) * static_cast<quint32>(i);
        m_strMessageKey = QString::number(static_cast<qint32>(sum));
    }
    return m_strMessageKey;
}

// Either flag turns on the whole mechanism: the lookup in DoModal, the check box and the store.
bool CMessageBoxDialog::RemembersAnswers() const
{
    return (m_nStyle & (MBF_REMEMBER_MESSAGE | MBF_REMEMBER_QUESTION)) != 0;
}

QString CMessageBoxDialog::SectionPath() const
{
    return messageBoxesPath(m_strGroup);
}

// Hashes the UTF-8 form of the message and returns 64 hex digits, compared as text with the record
// beside a stored answer.
QString CMessageBoxDialog::TextHash() const
{
    return QString::fromLatin1(
        QCryptographicHash::hash(m_strMessage.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Keeps DoModal from returning a stored number that the present style does not offer, such as
// IDYES for a box with only an OK button. It may run before the dialog is built, hence GetButtons,
// which defines the set on demand.
bool CMessageBoxDialog::HasButton(int id)
{
    if (id == IDHELP)
        return false; // Help never closes a box, so it is never an answer
    for (const tagMSGBOXBTN& button : GetButtons()) {
        if (button.nID == id)
            return true;
    }
    return false;
}

// Returns the remembered answer if it still fits, -1 if the dialog cannot be set up, and otherwise
// the result of the modal run.
int CMessageBoxDialog::DoModal()
{
    if (RemembersAnswers()) {
        const QString key = GetMessageKey();
        RegValue value;
        if (plat::Registry::queryValue(RegRoot::CurrentUser, SectionPath(), key, value) == plat::RegOk
            && value.type == plat::RegType::DWord) {
            // A stored 0xFFFFFFFF turns into -1 here, which the test below treats as no answer.
            const int answer = static_cast<int>(static_cast<quint32>(value.number));
            // A text-derived key is shared by different texts, and by the identifier of the same
            // number: the record beside the answer decides whose answer it is.
            RegValue hash;
            const bool hasHash = plat::Registry::queryValue(RegRoot::CurrentUser, SectionPath(),
                                                            textHashValueName(key), hash)
                                     == plat::RegOk
                                 && !hash.text.isEmpty();
            // Without an id the recorded hash must exist and match this text. With an id there
            // must be no hash, since StoreAnswer writes an empty record for ids; a filled one
            // shows that the number came from a text whose sum happens to equal the id.
            const bool sameQuestion = m_nMessageId == 0 ? hasHash && hash.text == TextHash() : !hasHash;
            if (answer != -1 && sameQuestion && HasButton(answer))
                return answer;
        }
    }

    // The controls are built once; a second DoModal on the same object reuses them.
    if (!m_bInitialised && !OnInitDialog())
        return -1;

    plat::DialogRequest request;
    request.kind = QStringLiteral("CMessageBoxDialog");
    request.title = m_strTitle;
    request.text = m_strMessage;
    request.style = m_nStyle;
    request.id = static_cast<int>(m_nMessageId);
    // m_aButtons is filled by OnInitDialog, so the captions can only be collected after it. They
    // go in button order, Help included.
    for (const tagMSGBOXBTN& button : m_aButtons)
        request.buttons.append(CaptionText(button.nCaption));

    // Cleared before the run so that afterwards it tells whether EndDialog was reached. EndDialog
    // stores the answer itself, and storing it again below would be a second write.
    m_bEnded = false;
    const int result = plat::execModal(*this, request);
    if (!m_bEnded)
        StoreAnswer(result); // answered by the hook: the same as pressing that button
    return result;
}

// Writes only when the check box exists and is ticked. For an id the empty text record is written
// rather than skipped: it overwrites a hash left under the same number by a text-derived key,
// which would otherwise make DoModal refuse this answer.
void CMessageBoxDialog::StoreAnswer(int result)
{
    if (!m_pCheckBox || !m_pCheckBox->isChecked() || !RemembersAnswers())
        return;
    const QString key = GetMessageKey();
    plat::RegistryBatch batch; // the answer and the text it was given for
    plat::Registry::setValue(RegRoot::CurrentUser, SectionPath(), key,
                             RegValue::fromDWord(static_cast<quint32>(result)));
    // An identifier's answer serves every text of that question: it records no text.
    plat::Registry::setValue(RegRoot::CurrentUser, SectionPath(), textHashValueName(key),
                             RegValue::fromString(m_nMessageId == 0 ? TextHash() : QString()));
}

// The common end of the dialog. The timer is stopped first so that no later tick can end the box
// again, and m_bEnded is set before done() because closeEvent and DoModal both read it.
void CMessageBoxDialog::EndDialog(int result)
{
    if (m_nTimer != 0) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
    m_bEnded = true;
    StoreAnswer(result);
    done(result);
}

// Defines the buttons on first use, so the set can be asked for before the dialog is built.
const QList<CMessageBoxDialog::tagMSGBOXBTN>& CMessageBoxDialog::GetButtons()
{
    if (!m_bButtonsDefined)
        DefineButtons();
    return m_aButtons;
}

int CMessageBoxDialog::GetDefaultButton()
{
    // Called for its side effect: the default id is not settled until DefineButtons has run.
    GetButtons();
    return m_nDefaultButton;
}

int CMessageBoxDialog::GetCancelButton()
{
    GetButtons();
    return m_nCancelButton;
}

// The order of calls is the order on screen and the index that MB_DEFMASK counts by. A later call
// with bDefault or bCancel replaces the earlier choice.
void CMessageBoxDialog::AddButton(int id, unsigned caption, bool bDefault, bool bCancel)
{
    m_aButtons.append({id, caption});
    if (bDefault)
        m_nDefaultButton = id;
    if (bCancel)
        m_nCancelButton = id;
}

// Turns the style bits into the button list, the default and cancel ids (-1 for none) and the icon
// flag. Sets without a cancel button, such as Yes/No, leave Esc without effect and the window
// without a close box.
void CMessageBoxDialog::DefineButtons()
{
    // This can run twice, first through HasButton in DoModal and then in OnInitDialog; without the
    // reset the buttons would be doubled.
    m_aButtons.clear();
    m_nDefaultButton = -1;
    m_nCancelButton = -1;

    const bool yesAll = (m_nStyle & MBF_YES_ALL) != 0;
    const bool noAll = (m_nStyle & MBF_NO_ALL) != 0;
    switch (m_nStyle & MB_TYPEMASK) {
    case MB_OKCANCEL:
        AddButton(IDOK, 9001, true);
        AddButton(IDCANCEL, 9002, false, true);
        break;
    case MB_ABORTRETRYIGNORE:
        AddButton(IDABORT, 9003, true);
        AddButton(IDRETRY, 9004);
        AddButton(IDIGNORE, 9005);
        break;
    case MB_YESNOCANCEL:
    // The "all" variants sit right after their plain button: MB_YESNO with MBF_YES_ALL gives Yes,
    // Yes to all, No. The two flags have no effect in the other sets.
    case MB_YESNO:
        AddButton(IDYES, 9007, true);
        if (yesAll)
            AddButton(ID_YES_ALL, 9008);
        AddButton(IDNO, 9009);
        if (noAll)
            AddButton(ID_NO_ALL, 9010);
        if ((m_nStyle & MB_TYPEMASK) == MB_YESNOCANCEL)
            AddButton(IDCANCEL, 9002, false, true);
        break;
    case MB_RETRYCANCEL:
        AddButton(IDRETRY, 9004, true);
        AddButton(IDCANCEL, 9002, false, true);
        break;
    case MB_CANCELTRYCONTINUE:
        // Cancel is both the default and the cancel button here, so Enter and Esc lead to the same
        // answer at first.
        AddButton(IDCANCEL, 9002, true, true);
        AddButton(IDTRYAGAIN, 9004);
        AddButton(IDCONTINUE, 9011);
        break;
    case MBF_CONTINUE_ABORT:
        AddButton(IDCONTINUE, 9011, true);
        AddButton(IDABORT, 9003);
        break;
    case MBF_SKIP_SKIPALL_CANCEL:
        AddButton(ID_SKIP, 9012, true);
        AddButton(ID_SKIP_ALL, 9013);
        AddButton(IDCANCEL, 9002, false, true);
        break;
    case MBF_IGNORE_IGNOREALL_CANCEL:
        AddButton(IDIGNORE, 9005, true);
        AddButton(ID_IGNORE_ALL, 9006);
        AddButton(IDCANCEL, 9002, false, true);
        break;
    default: // MB_OK and every value above 9
        // OK doubles as the cancel button, so Esc and the close box return IDOK.
        AddButton(IDOK, 9001, true, true);
        break;
    }
    // Added last so that it does not shift the indices of the answer buttons.
    if (m_nStyle & MB_HELP)
        AddButton(IDHELP, 9014);

    // MB_DEFBUTTON2 is 0x100, giving index 1: No in a plain Yes/No box, but Yes to all when that
    // button stands between them. Index 0 keeps the default of the set, and an index past the last
    // button is ignored.
    const int defaultIndex = static_cast<int>((m_nStyle & MB_DEFMASK) >> 8);
    if (defaultIndex >= 1 && defaultIndex <= 5 && defaultIndex < m_aButtons.size())
        m_nDefaultButton = m_aButtons.at(defaultIndex).nID;

    // Only these four icon values switch the icon on; a flag that is already set is left alone.
    if (!m_bHasIcon) {
        const unsigned icon = m_nStyle & MB_ICONMASK;
        m_bHasIcon = icon == MB_ICONHAND || icon == MB_ICONQUESTION || icon == MB_ICONEXCLAMATION
                     || icon == MB_ICONASTERISK;
    }
    m_bButtonsDefined = true;
}

// Converts with a scale in thousandths of a pixel, computed on the first call and then kept, so a
// later font change has no effect. A horizontal unit is a quarter of the average letter width, a
// vertical one an eighth of the font height. If the 52 letters are 364 pixels wide, the average is
// (364/26 + 1)/2 = 7 and the scale (7000 + 2)/4 = 1750, so 8 units are 14 pixels. The 64-bit
// product avoids overflow.
int CMessageBoxDialog::DialogUnitsToPixelsX(int n)
{
    if (m_unitScale.isEmpty()) {
        // Dialog base units of the dialog's font, as the platform's dialog manager takes them.
        const QFontMetrics fm(font());
        const int avgWidth =
            (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1)
            / 2;
        m_unitScale = QSize((1000 * avgWidth + 2) / 4, (1000 * fm.height() + 4) / 8);
    }
    return static_cast<int>(static_cast<qint64>(n) * m_unitScale.width() / 1000);
}

int CMessageBoxDialog::DialogUnitsToPixelsY(int n)
{
    // The call is made only to fill m_unitScale; its result is not needed.
    if (m_unitScale.isEmpty())
        DialogUnitsToPixelsX(0);
    return static_cast<int>(static_cast<qint64>(n) * m_unitScale.height() / 1000);
}

// The order matters: the button list and icon flag come first, the text width depends on the
// icon's size, and LayoutDialog needs the sizes that the four Create methods leave behind.
bool CMessageBoxDialog::OnInitDialog()
{
    setWindowTitle(m_strTitle);
    setObjectName(QStringLiteral("CMessageBoxDialog"));

    DefineButtons();
    CreateIconControl();
    CreateMessageText();
    CreateCheckBox();
    CreateButtons();
    LayoutDialog();

    // CustomizeWindowHint drops the default title bar buttons, so a close box appears only if it
    // is added below.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (m_nCancelButton != -1)
        flags |= Qt::WindowCloseButtonHint; // without a cancel button the box cannot be closed
    if (m_nStyle & MB_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    // Window modality needs a parent to block; without one the box blocks the whole application.
    setWindowModality((m_nStyle & MB_SYSTEMMODAL) || !parentWidget() ? Qt::ApplicationModal : Qt::WindowModal);

    // Must follow the creation of the controls, since it works on the finished button list and
    // check box.
    if (IsCountingDisabled())
        SetControlsEnabled(false);

    for (int i = 0; i < m_aButtons.size(); ++i) {
        if (m_aButtons.at(i).nID == m_nDefaultButton) {
            m_buttonCtrls.at(i)->setDefault(true);
            m_buttonCtrls.at(i)->setFocus();
        }
    }
    m_bInitialised = true;
    return true;
}

// Leaves m_pIconCtrl null when there is no icon; the text measuring and the layout test that
// pointer.
void CMessageBoxDialog::CreateIconControl()
{
    if (!m_bHasIcon)
        return;
    QStyle::StandardPixmap which = QStyle::SP_MessageBoxInformation;
    switch (m_nStyle & MB_ICONMASK) {
    case MB_ICONHAND:
        which = QStyle::SP_MessageBoxCritical;
        break;
    case MB_ICONQUESTION:
        which = QStyle::SP_MessageBoxQuestion;
        break;
    case MB_ICONEXCLAMATION:
        which = QStyle::SP_MessageBoxWarning;
        break;
    default:
        break;
    }
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_pIconCtrl = new QLabel(this);
    m_pIconCtrl->setPixmap(style()->standardIcon(which, nullptr, this).pixmap(size, size));
    m_sIcon = QSize(size, size);
}

// Measures the wrapped text against a width limit taken from the parent's screen, then creates the
// label with the size that was found.
void CMessageBoxDialog::CreateMessageText()
{
    const QScreen* screen = parentWidget() && parentWidget()->screen() ? parentWidget()->screen()
                                                                       : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 1024;
    // On a 1920 pixel screen with 8 units at 14 pixels the limit is 960 + 100 - 28 = 1032, less 48
    // for an icon of that size = 984. It never falls below 50.
    int side = screenWidth / 2 + 100 - 2 * DialogUnitsToPixelsX(8);
    if (m_pIconCtrl)
        side -= m_sIcon.width();
    side = qMax(side, 50);

    const QFontMetrics fm(font());
    const QRect measured =
        fm.boundingRect(QRect(0, 0, side, side), Qt::TextWordWrap | Qt::TextExpandTabs, m_strMessage);
    // One spare pixel each way keeps the label from re-wrapping on rounding.
    m_sMessage = QSize(measured.width() + 1, measured.height() + 1);

    m_pMessageCtrl = new QLabel(this);
    m_pMessageCtrl->setObjectName(QStringLiteral("messageText"));
    // Plain text keeps Qt from reading markup in a message, so "<b>" is shown as typed.
    m_pMessageCtrl->setTextFormat(Qt::PlainText);
    m_pMessageCtrl->setWordWrap(true);
    m_pMessageCtrl->setText(m_strMessage);
    m_pMessageCtrl->setAlignment(((m_nStyle & MB_RIGHT) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    if (m_nStyle & MB_RTLREADING)
        m_pMessageCtrl->setLayoutDirection(Qt::RightToLeft);
}

void CMessageBoxDialog::CreateCheckBox()
{
    if (!RemembersAnswers())
        return;
    // The message wording wins when both remember flags are set.
    const QString caption = CaptionText((m_nStyle & MBF_REMEMBER_MESSAGE) ? 9015 : 9016);
    const QFontMetrics fm(font());
    const QSize text = fm.size(Qt::TextShowMnemonic, caption);
    m_pCheckBox = new QCheckBox(caption, this);
    m_pCheckBox->setObjectName(QStringLiteral("rememberCheckBox"));
    m_pCheckBox->setChecked((m_nStyle & MBF_CHECKED) != 0);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, m_pCheckBox)
                          + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, m_pCheckBox);
    // Leaves room for the box beside the caption: at 1.75 pixels a unit, 14 units are 24 pixels,
    // but an indicator of 20 with 6 of spacing needs 28, so 28 is added.
    m_sCheckBox = QSize(text.width() + qMax(DialogUnitsToPixelsX(14), indicator + 2),
                        qMax(text.height(), m_pCheckBox->sizeHint().height()));
    // The focused child receives keys before the dialog does; the filter lets HandleKey see them
    // first.
    m_pCheckBox->installEventFilter(this);
}

// Gives all buttons one size, that of the widest and tallest caption but at least 40 by 14 units
// before padding.
void CMessageBoxDialog::CreateButtons()
{
    const QFontMetrics fm(font());
    int width = DialogUnitsToPixelsX(40);
    int height = DialogUnitsToPixelsY(14);
    for (const tagMSGBOXBTN& button : m_aButtons) {
        const QString caption = CaptionText(button.nCaption);
        QString measured = caption;
        // Measured with the starting count, which has the most digits: "OK = 10" still fits when
        // it becomes "OK = 9". Any button may be the default, so each is measured this way.
        if (m_nCountdown > 0)
            measured = FormatText("%s = %d", caption, static_cast<int>(m_nCountdown));
        const QSize size = fm.size(Qt::TextShowMnemonic, measured);
        width = qMax(width, size.width());
        height = qMax(height, size.height());

        auto* ctrl = new QPushButton(caption, this);
        ctrl->setObjectName(QStringLiteral("button%1").arg(button.nID));
        ctrl->setAutoDefault(true);
        // A copy for the lambda, which outlives the loop's reference.
        const int id = button.nID;
        connect(ctrl, &QPushButton::clicked, this, [this, id] { OnButton(id); });
        ctrl->installEventFilter(this);
        m_buttonCtrls.append(ctrl);
    }
    width += 2 * DialogUnitsToPixelsX(4);
    height += 2 * DialogUnitsToPixelsX(1);
    m_sButton = QSize(width, height);
    // Needs the finished button list; it puts the starting count into the default button's
    // caption.
    UpdateDefaultCaption();
}

// Places icon and text at the top, the check box under the text and the buttons in a row below.
// With x8 = 14, y8 = 16, y4 = 8 and a 200 by 40 message the size starts at 242 by 80; a 48 pixel
// icon makes it 304 by 96 and moves the text to x = 76.
void CMessageBoxDialog::LayoutDialog()
{
    const int x8 = DialogUnitsToPixelsX(8);
    const int y8 = DialogUnitsToPixelsY(8);
    const int y4 = DialogUnitsToPixelsY(4);

    int textLeft = x8;
    int width = 3 * x8 + m_sMessage.width();
    int height = 2 * y8 + y4 + m_sMessage.height();
    if (m_pIconCtrl) {
        m_pIconCtrl->setGeometry(QRect(QPoint(x8, y8), m_sIcon));
        textLeft = 2 * x8 + m_sIcon.width();
        width = 4 * x8 + m_sIcon.width() + m_sMessage.width();
        height = qMax(height, 3 * y8 + m_sIcon.height());
    }
    m_pMessageCtrl->setGeometry(QRect(QPoint(textLeft, y8), m_sMessage));

    if (m_pCheckBox) {
        const int top = 2 * y8 + y4 + m_sMessage.height();
        m_pCheckBox->setGeometry(QRect(QPoint(textLeft, top), m_sCheckBox));
        width = qMax(width, textLeft + m_sCheckBox.width() + x8);
        height = qMax(height, top + m_sCheckBox.height() + y8);
    }

    const int count = static_cast<int>(m_buttonCtrls.size());
    const int gap = DialogUnitsToPixelsX(4);
    // Three buttons of 80 with gaps of 7 make 254. In a width of 304 the row starts at (304 -
    // 254)/2 = 25 when centred, or at 304 - 254 - 14 = 36 with MBF_BUTTONS_RIGHT.
    const int row = count * m_sButton.width() + (count - 1) * gap;
    width = qMax(width, row + 2 * x8);
    const int top = height;
    height += y8 + m_sButton.height();
    int left = (m_nStyle & MBF_BUTTONS_RIGHT) ? width - row - x8 : (width - row) / 2;
    for (QPushButton* ctrl : m_buttonCtrls) {
        ctrl->setGeometry(QRect(QPoint(left, top), m_sButton));
        left += m_sButton.width() + gap;
    }

    setFixedSize(width, height);
    // Centres on the parent's top-level window, else on the primary screen's free area.
    const QRect around = parentWidget() ? parentWidget()->window()->frameGeometry()
                         : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                            : QRect(0, 0, width, height);
    move(around.center() - QPoint(width / 2, height / 2));
}

// The count starts when the box appears, not when it is built. The test for a running timer keeps
// a repeated show from starting a second one, which would count at double speed.
void CMessageBoxDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!(m_nStyle & MBF_SILENT) && (m_nStyle & MB_ICONMASK))
        QApplication::beep();
    if (m_nStyle & MB_SETFOREGROUND) {
        raise();
        activateWindow();
    }
    if (m_nCountdown > 0 && m_nTimer == 0)
        m_nTimer = startTimer(kCountdownIntervalMs);
}

void CMessageBoxDialog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nTimer)
        OnTimer();
    else
        QDialog::timerEvent(event);
}

// Takes one second off the count. A count of 3 reaches 0 on the third tick, which stops the timer
// and either unlocks the controls or ends the box with the default button.
void CMessageBoxDialog::OnTimer()
{
    if (m_nCountdown == 0)
        return;
    --m_nCountdown;
    if (m_nCountdown == 0) {
        if (m_nTimer != 0) {
            killTimer(m_nTimer);
            m_nTimer = 0;
        }
        if (m_bDisableWhileCounting) {
            SetControlsEnabled(true);
        } else {
            // Removes the count from the caption before the box ends; the return then skips the
            // shared update below.
            UpdateDefaultCaption();
            EndDialog(m_nDefaultButton);
            return;
        }
    }
    UpdateDefaultCaption();
}

// Only the default button shows the count, as in "OK = 5". The caption is rebuilt from the string
// table each time, so counts never pile up in it.
void CMessageBoxDialog::UpdateDefaultCaption()
{
    for (int i = 0; i < m_aButtons.size() && i < m_buttonCtrls.size(); ++i) {
        if (m_aButtons.at(i).nID != m_nDefaultButton)
            continue;
        const QString caption = CaptionText(m_aButtons.at(i).nCaption);
        m_buttonCtrls.at(i)->setText(
            m_nCountdown > 0
                ? FormatText("%s = %d", caption, static_cast<int>(m_nCountdown))
                : caption);
    }
}

void CMessageBoxDialog::SetControlsEnabled(bool enabled)
{
    for (QPushButton* ctrl : m_buttonCtrls)
        ctrl->setEnabled(enabled);
    if (m_pCheckBox)
        m_pCheckBox->setEnabled(enabled);
}

// Help opens its page and leaves the box open; any other button ends it with its id.
void CMessageBoxDialog::OnButton(int id)
{
    if (id == IDHELP) {
        OpenOnlineHelp(QCoreApplication::applicationName() + QStringLiteral(".htm"), QString());
        return;
    }
    EndDialog(id);
}

// Returning true stops a handled key here, so a focused button does not act on the same Enter
// again.
bool CMessageBoxDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void CMessageBoxDialog::keyPressEvent(QKeyEvent* event)
{
    if (!HandleKey(event))
        QDialog::keyPressEvent(event);
}

// Returns true when the key is used up. Esc counts as used even without a cancel button; otherwise
// the base class would go on to handle it.
bool CMessageBoxDialog::HandleKey(QKeyEvent* event)
{
    if (IsCountingDisabled())
        return true; // every key waits for the count to end
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Cancel:
        if (m_nCancelButton != -1)
            EndDialog(m_nCancelButton);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The focused button becomes the default; on the check box the default stays.
        int id = m_nDefaultButton;
        // With the focus moved to No, Enter answers No although Yes may be the default.
        // m_nDefaultButton itself is unchanged, so a running count still ends with the original
        // default.
        const QWidget* focused = focusWidget();
        for (int i = 0; i < m_buttonCtrls.size(); ++i) {
            if (m_buttonCtrls.at(i) == focused)
                id = m_aButtons.at(i).nID;
        }
        if (id != -1)
            OnButton(id);
        return true;
    }
    default:
        return false;
    }
}

// Closing the window is turned into pressing Cancel: the event is refused and EndDialog closes the
// box with the cancel id. Once the box has ended or is hidden the event is accepted, so that
// closing can complete.
void CMessageBoxDialog::closeEvent(QCloseEvent* event)
{
    if (m_bEnded || !isVisible()) {
        event->accept();
        return;
    }
    event->ignore();
    if (!IsCountingDisabled() && m_nCancelButton != -1)
        EndDialog(m_nCancelButton);
}

// Replaces QDialog's own reject, which would finish with QDialog::Rejected and bypass StoreAnswer
// and the timer cleanup in EndDialog.
void CMessageBoxDialog::reject()
{
    if (!IsCountingDisabled() && m_nCancelButton != -1)
        EndDialog(m_nCancelButton);
}
