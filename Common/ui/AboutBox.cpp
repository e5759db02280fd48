#include "Common/ui/AboutBox.h"

#include "Common/files/FileHelpers.h"
#include "Common/ui/StaticLink.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>

namespace {

const char kSupportAddress[] = "support@varrick.com";

} // namespace

CAboutBox::CAboutBox(const QString& program, const QString& modulePath, int dialogId, QWidget* parent)
    : QDialog(parent), m_pVersion(new QLabel(this)), m_pLink(new CStaticLink(this)), m_nDialogId(dialogId)
{
    setWindowTitle(QStringLiteral("About ") + program);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    const QString version = GetFileVersionText(modulePath, false);
    m_pVersion->setText(version.isEmpty() ? QStringLiteral("N/A") : version);
    m_pLink->setText(QString::fromLatin1(kSupportAddress));
    m_pLink->m_link = QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(program, this), 0, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Version:"), this), 1, 1);
    layout->addWidget(m_pVersion, 1, 2);
    layout->addWidget(m_pLink, 2, 1, 1, 2);
    layout->addWidget(buttons, 3, 0, 1, 3);
}

int CAboutBox::DoModal()
{
    plat::DialogRequest request;
    request.kind = QStringLiteral("CAboutDlg");
    request.title = windowTitle();
    request.text = m_pVersion->text();
    request.id = m_nDialogId;
    request.buttons = {QStringLiteral("OK")};
    return plat::execModal(*this, request);
}
