/*
 * Builds the About box in the constructor and then runs it modally. The constructor fills the
 * version label from the program file it is given and sets all widgets into one grid. DoModal
 * reads the window title and that label back for its request, so what it passes on is what the
 * dialog shows.
 */
#include "zandrel/app/AboutDlg.h"

#include "Common/files/FileHelpers.h"
#include "Common/ui/StaticLink.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>

CAboutDlg::CAboutDlg(const QString& modulePath, QWidget* parent)
    : QDialog(parent), m_pVersion(new QLabel(this)), m_pContact(new QLabel(this)), m_pMailLink(new CStaticLink(this))
{
    setWindowTitle(QStringLiteral("About Zandrel"));
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    m_pVersion->setText(GetFileVersionText(modulePath, false));
    m_pContact->setText(QStringLiteral("For Bug Report or technical support, contact "));
    const QString address = QString::fromUtf16(kSupportMailAddress);
    m_pMailLink->setText(address);
    // The shown text is the bare address, while the link target needs the mailto: scheme in front
    // to open a mail program.
    m_pMailLink->m_link = QStringLiteral("mailto:") + address;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The icon spans rows 0 to 2 beside the three text rows, which leaves row 3 free for the
    // buttons across the full width.
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(QStringLiteral("Version:"), this), 0, 1);
    layout->addWidget(m_pVersion, 0, 2);
    layout->addWidget(m_pContact, 1, 1, 1, 2);
    layout->addWidget(m_pMailLink, 2, 1, 1, 2);
    layout->addWidget(buttons, 3, 0, 1, 3);
}

int CAboutDlg::DoModal()
{
    plat::DialogRequest request;
    request.kind = QStringLiteral("CAboutDlg");
    request.title = windowTitle();
    request.text = m_pVersion->text();
    request.id = 100;
    request.buttons = {QStringLiteral("OK")};
    return plat::execModal(*this, request);
}
