/*
 * Shows a text in a modal window with one Close button. DoModal fills the controls through
 * OnInitDialog and then hands the window to the modal helper, so the public strings must be set
 * before DoModal is called. The members keep the text as it was given; only the copy put into the
 * edit is changed.
 */
#include "sync/ui/BigEdit.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/ui/DialogUnits.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {
constexpr int kTemplateId = 1042;
}

BigEdit::BigEdit(const QString& text, QWidget* parent)
    : QDialog(parent), m_strText(text), m_strTitle(QStringLiteral("List of file(s) found")), m_pLabel(new QLabel(this)),
      m_pEdit(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Big Edit"));
    m_pLabel->setObjectName(QStringLiteral("1043"));
    m_pLabel->setTextFormat(Qt::PlainText);
    m_pEdit->setObjectName(QStringLiteral("1044"));
    m_pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("1"));
    close->setDefault(true);
    // Close ends with IDOK, so reading the report to its end counts as OK.
    connect(close, &QPushButton::clicked, this, [this] { done(IDOK); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pLabel);
    layout->addWidget(m_pEdit, 1);
    layout->addLayout(buttons);
    resize(DialogUnitsToPixels(font(), 400, 260));
}

bool BigEdit::OnInitDialog()
{
    // A monospaced face of 12 pixels keeps the numbered columns of the reports aligned.
    QFont mono(QStringLiteral("Courier New"));
    // The hint lets Qt pick another monospaced face where Courier New is not installed.
    mono.setStyleHint(QFont::Monospace);
    mono.setFixedPitch(true);
    mono.setPixelSize(12);
    mono.setWeight(QFont::Normal);
    m_pEdit->setFont(mono);
    setWindowTitle(m_strTitle);
    m_pLabel->setText(m_strLabel);
    // Without a label text the label is hidden and leaves its room to the edit.
    m_pLabel->setVisible(!m_strLabel.isEmpty());
    // The reports come with CR LF line ends; the edit takes LF.
    QString shown = m_strText;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_pEdit->setPlainText(shown);
    return true;
}

int BigEdit::DoModal()
{
    // The title has to be set before the request below reads windowTitle(); the constructor's
    // title is only a placeholder.
    OnInitDialog();
    return plat::execModal(*this, plat::okCancelRequest(QStringLiteral("BigEdit"), windowTitle(), kTemplateId, m_strText));
}
