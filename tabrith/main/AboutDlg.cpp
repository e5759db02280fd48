/*
 * Builds the About box and runs it modally. The constructor fills the labels and places them in a
 * two-column grid, and DoModal reads the title and version text back from those widgets into the
 * request it passes to plat::execModal together with the dialog. The widgets are children of the
 * dialog, which deletes them.
 */
#include "tabrith/main/AboutDlg.h"

#include "Common/files/FileHelpers.h"
#include "Common/ui/StaticLink.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>

namespace {

const char kSupportAddress[] = "support@varrick.com";

} // namespace

CTabrithAboutDlg::CTabrithAboutDlg(const QString& modulePath, QWidget* parent)
    : QDialog(parent), m_pVersion(new QLabel(this)), m_pLink(new CStaticLink(this))
{
    setWindowTitle(QStringLiteral("About Tabrith"));
    m_pVersion->setText(GetFileVersionText(modulePath, false));
    m_pLink->setText(QString::fromLatin1(kSupportAddress));
    // The visible text is the bare address; only the link target carries the mailto scheme.
    m_pLink->m_link = QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tabrith"), this), 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Version:"), this), 1, 0);
    layout->addWidget(m_pVersion, 1, 1);
    layout->addWidget(m_pLink, 2, 0, 1, 2);
    layout->addWidget(buttons, 3, 0, 1, 2);
}

int CTabrithAboutDlg::DoModal()
{
    plat::DialogRequest request;
    request.kind = QStringLiteral("CAboutDlg");
    request.title = windowTitle();
    request.text = m_pVersion->text();
    request.id = 102;
    request.buttons = {QStringLiteral("OK")};
    return plat::execModal(*this, request);
}
