/*
 * Lays out an About dialog on a three-column grid and runs it through plat::execModal. The
 * constructor fills rows 0 to 3 and puts the OK button in row 4; SetContactText and AddRow then
 * change the layout, and DoModal reports the title and version shown at that moment.
 */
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
    : QDialog(parent),
      m_pVersion(new QLabel(this)),
      m_pContact(new QLabel(this)),
      m_pLink(new CStaticLink(this)),
      m_nDialogId(dialogId),
      m_pGrid(new QGridLayout(this)),
      m_pButtons(new QDialogButtonBox(QDialogButtonBox::Ok, this))
{
    setWindowTitle(QStringLiteral("About ") + program);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    const QString version = GetFileVersionText(modulePath, false);
    m_pVersion->setText(version.isEmpty() ? QStringLiteral("N/A") : version);
    // Row 2 stays hidden until SetContactText gives it a text; an empty text hides it again.
    m_pContact->hide();
    m_pLink->setText(QString::fromLatin1(kSupportAddress));
    m_pLink->m_link = QStringLiteral("mailto:") + QString::fromLatin1(kSupportAddress);
    connect(m_pButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // The icon spans the four rows beside the texts, which leaves row 4 to the button.
    m_pGrid->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    m_pGrid->addWidget(new QLabel(program, this), 0, 1, 1, 2);
    m_pGrid->addWidget(new QLabel(QStringLiteral("Version:"), this), 1, 1);
    m_pGrid->addWidget(m_pVersion, 1, 2);
    m_pGrid->addWidget(m_pContact, 2, 1, 1, 2);
    m_pGrid->addWidget(m_pLink, 3, 1, 1, 2);
    m_pGrid->addWidget(m_pButtons, 4, 0, 1, 3);
}

void CAboutBox::SetContactText(const QString& text)
{
    m_pContact->setText(text);
    m_pContact->setVisible(!text.isEmpty());
}

void CAboutBox::AddRow(QWidget* caption, QWidget* value)
{
    // The button row is the last one, so the new row takes its place: with five rows the value
    // goes into row 4 and the button moves to row 5. Adding something below the button would break
    // this.
    const int row = m_pGrid->rowCount() - 1;
    m_pGrid->removeWidget(m_pButtons);
    if (caption)
        m_pGrid->addWidget(caption, row, 1);
    // Without a caption the value starts in column 1 and spans both text columns.
    m_pGrid->addWidget(value, row, caption ? 2 : 1, 1, caption ? 1 : 2);
    m_pGrid->addWidget(m_pButtons, row + 1, 0, 1, 3);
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
