/*
 * Asks for one line of text and hands it back only when OK is taken. DoModal fills the widgets
 * from m_strPrompt and m_strText, then runs the dialog through the platform helper. A click on OK
 * and an accepting answer from the hook both go through OnOK, which does the copying. Cancel, Esc
 * and the close box reach reject, which changes neither m_strText nor the owner's text.
 */
#include "Common/ui/StringEditDlg.h"

#include "Common/ui/DialogUnits.h"
#include "Common/ui/MessageBoxDialog.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
constexpr int kTemplateId = 156;
}

CStringEditDlg::CStringEditDlg(const QString& prompt, const QString& text, QString* editedText, QWidget* parent)
    : QDialog(parent), m_strPrompt(prompt), m_strText(text), m_pPrompt(new QLabel(this)),
      m_pEdit(new QLineEdit(this)), m_pEditedText(editedText)
{
    setWindowTitle(QStringLiteral("String Edit Dialog"));
    m_pPrompt->setObjectName(QStringLiteral("promptText"));   // static 1110
    // A prompt that contains markup characters is shown literally instead of being taken as rich
    // text.
    m_pPrompt->setTextFormat(Qt::PlainText);
    m_pPrompt->setWordWrap(true);
    m_pEdit->setObjectName(QStringLiteral("textEdit"));       // edit 1075
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pPrompt);
    layout->addWidget(m_pEdit);
    layout->addStretch();
    layout->addLayout(buttons);
    setMinimumSize(DialogUnitsToPixels(font(), 252, 74));
}

bool CStringEditDlg::OnInitDialog()
{
    m_pPrompt->setText(m_strPrompt);
    m_pEdit->setText(m_strText);
    m_pEdit->selectAll();
    m_pEdit->setFocus();
    return true;
}

void CStringEditDlg::OnOK()
{
    m_strText = m_pEdit->text();
    if (m_pEditedText)
        *m_pEditedText = m_strText;
    // Set only here, so DoModal can tell a run that took the text from one that was cancelled.
    m_bTaken = true;
    done(IDOK);
}

void CStringEditDlg::reject()
{
    done(IDCANCEL);
}

int CStringEditDlg::DoModal()
{
    // The same object may be run again; a flag left from an earlier OK must not count for this
    // run.
    m_bTaken = false;
    OnInitDialog();
    return plat::execOkDialog(
        *this, plat::okCancelRequest(QStringLiteral("CStringEditDlg"), windowTitle(), kTemplateId, m_strPrompt),
        m_bTaken, [this] {
            OnOK();
            return m_bTaken;
        });
}
