/*
 * Asks for a side and keeps the answer as a number that the owner reads after DoModal. The mode
 * decides through EnabledButtons which buttons can be pressed, and the four buttons and reject all
 * end in Answer, which stores the number and closes the dialog. DoModal treats a reply of the hook
 * as a press of the matching button, so clicks and replies leave the same state.
 */
#include "Common/ui/WhichViewQuestion.h"

#include "Common/ui/DialogUnits.h"
#include "Common/ui/MessageBoxDialog.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
constexpr int kWhichViewTemplateId = 137;
}

CWhichViewQuestion::CWhichViewQuestion(QWidget* owner, const QString& question, int command)
    : QDialog(owner), m_strText(question), m_nCommand(command), m_pQuestion(new QLabel(this)),
      m_pLeft(new QPushButton(QStringLiteral("&Left"), this)), m_pRight(new QPushButton(QStringLiteral("&Right"), this)),
      m_pBoth(new QPushButton(QStringLiteral("&Both"), this)), m_pCancel(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setWindowTitle(QStringLiteral("View Selection"));
    m_pQuestion->setObjectName(QStringLiteral("questionText"));   // static 1019
    m_pQuestion->setTextFormat(Qt::PlainText);
    m_pQuestion->setWordWrap(true);
    m_pLeft->setObjectName(QStringLiteral("leftButton"));
    m_pRight->setObjectName(QStringLiteral("rightButton"));
    m_pBoth->setObjectName(QStringLiteral("bothButton"));
    m_pCancel->setObjectName(QStringLiteral("cancelButton"));
    connect(m_pLeft, &QPushButton::clicked, this, [this] { OnLeft(); });
    connect(m_pRight, &QPushButton::clicked, this, [this] { OnRight(); });
    connect(m_pBoth, &QPushButton::clicked, this, [this] { OnBoth(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pLeft);
    buttons->addWidget(m_pRight);
    buttons->addWidget(m_pBoth);
    buttons->addWidget(m_pCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pQuestion);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumSize(DialogUnitsToPixels(font(), 248, 58));
}

// Mode 1 gives left true, right false and both false; mode 2 leaves either side open but not Both;
// 5 matches none of the tests and offers all three.
void CWhichViewQuestion::EnabledButtons(int command, bool& left, bool& right, bool& both)
{
    left = command != 0;
    right = command != 1;
    both = command != 0 && command != 1 && command != 2;
}

bool CWhichViewQuestion::OnInitDialog()
{
    bool left, right, both;
    EnabledButtons(m_nCommand, left, right, both);
    m_pLeft->setEnabled(left);
    m_pRight->setEnabled(right);
    m_pBoth->setEnabled(both);
    m_pQuestion->setText(m_strText);
    return true;
}

void CWhichViewQuestion::Answer(int answer)
{
    // Stored before done ends the modal loop, so DoModal finds the number in place; -1 closes with
    // IDCANCEL, 0 to 2 with IDOK.
    m_nAnswer = answer;
    done(answer < 0 ? IDCANCEL : IDOK);
}

void CWhichViewQuestion::OnLeft()
{
    Answer(0);
}

void CWhichViewQuestion::OnRight()
{
    Answer(1);
}

void CWhichViewQuestion::OnBoth()
{
    Answer(2);
}

void CWhichViewQuestion::OnCancel()
{
    Answer(-1);
}

void CWhichViewQuestion::reject()
{
    OnCancel();
}

int CWhichViewQuestion::DoModal()
{
    // Clears the answer of an earlier run, since the test after execModal relies on it.
    m_nAnswer = -1;
    OnInitDialog();
    plat::DialogRequest request;
    request.kind = QStringLiteral("CWhichViewQuestion");
    request.title = windowTitle();
    request.text = m_strText;
    request.id = kWhichViewTemplateId;
    const std::pair<QPushButton*, int> buttons[] = {
        {m_pLeft, IDC_LEFT}, {m_pRight, IDC_RIGHT}, {m_pBoth, IDC_BOTH}, {m_pCancel, IDCANCEL}};
    for (const auto& [button, id] : buttons)
        if (button->isEnabled())
            request.buttons.append(button->text());
    const int result = plat::execModal(*this, request);
    // IDOK alone is not enough: the hook may reply IDOK with no button pressed, and m_nAnswer is
    // then still -1. Such a reply matches none of the ids below and ends as Cancel.
    if (result == IDOK && m_nAnswer >= 0)
        return IDOK;   // shown, and closed by Left, Right or Both
    // An answer from the hook presses its button, when that button can be pressed.
    for (const auto& [button, id] : buttons) {
        if (id == result && id != IDCANCEL && button->isEnabled()) {
            // click runs the connected handler at once, so Answer has stored the side before IDOK
            // is returned.
            button->click();
            return IDOK;
        }
    }
    OnCancel();
    return IDCANCEL;
}
