#include "tolvery/app/AboutDlg.h"

#include "zandrel/report/Ghostscript.h"

#include "Common/feedback/Messages.h"
#include "Common/files/FileHelpers.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

CAboutDlg::CAboutDlg(const QString& modulePath, const QString& gsPath, QWidget* parent)
    : QDialog(parent), m_pVersion(new QLabel(this)), m_pGnuCaption(new QLabel(QStringLiteral("GNU Version: "), this)),
      m_pGnuVersion(new QLabel(this)), m_pReadMore(new QPushButton(QStringLiteral("&Read more about GNU"), this))
{
    setWindowTitle(QStringLiteral("About Tolvery"));
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    m_pVersion->setText(GetFileVersionText(modulePath, false));
    const QString gsVersion = GhostscriptVersion(gsPath);
    m_pGnuVersion->setText(gsVersion);
    const bool withGs = !gsPath.isEmpty() && !gsVersion.isEmpty();
    m_pGnuCaption->setVisible(withGs);
    m_pGnuVersion->setVisible(withGs);
    m_pReadMore->setVisible(withGs);
    connect(m_pReadMore, &QPushButton::clicked, this, [] { ShowGhostscriptNote(); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(QStringLiteral("Version: "), this), 0, 1);
    layout->addWidget(m_pVersion, 0, 2);
    layout->addWidget(m_pGnuCaption, 1, 1);
    layout->addWidget(m_pGnuVersion, 1, 2);
    layout->addWidget(m_pReadMore, 2, 1, 1, 2);
    layout->addWidget(buttons, 3, 0, 1, 3);
}

int CAboutDlg::DoModal()
{
    plat::DialogRequest request = plat::okCancelRequest(QStringLiteral("CAboutDlg"), windowTitle(), IDD,
                                                        m_pVersion->text() + u'\n' + m_pGnuVersion->text());
    request.buttons = {QStringLiteral("OK")};
    return plat::execModal(*this, request);
}

void CAboutDlg::ShowGhostscriptNote()
{
    AppMessageBox(QStringLiteral("The engine that turns PostScript into PDF is GNU Ghostscript. It is free software: "
                                 "get it from your distribution (the package \"ghostscript\") or from its project's "
                                 "own site rather than from a copy passed on. The setup of this program carries no "
                                 "copy of it."),
                  MB_ICONINFORMATION, 130, QStringLiteral("About GNU Ghostscript"));
}
