/*
 * Fills the About box with the Ghostscript version and a button that opens a note on it. The
 * constructor asks for the version once and shows or hides the Ghostscript widgets by the result.
 * DoModal later reads the same labels to build the text of its dialog request.
 */
#include "tolvery/app/AboutDlg.h"

#include "rendition/Ghostscript.h"

#include "Common/feedback/Messages.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

CAboutDlg::CAboutDlg(const QString& modulePath, const QString& gsPath, QWidget* parent)
    : CAboutBox(QStringLiteral("Tolvery"), modulePath, IDD, parent),
      m_pGnuCaption(new QLabel(QStringLiteral("GNU Version: "), this)),
      m_pGnuVersion(new QLabel(this)),
      m_pReadMore(new QPushButton(QStringLiteral("&Read more about GNU"), this))
{
    const QString gsVersion = GhostscriptVersion(gsPath);
    m_pGnuVersion->setText(gsVersion);
    // Both tests count: a path whose program yields no version hides the caption, the version and
    // the button just as an empty path does.
    const bool withGs = !gsPath.isEmpty() && !gsVersion.isEmpty();
    m_pGnuCaption->setVisible(withGs);
    m_pGnuVersion->setVisible(withGs);
    m_pReadMore->setVisible(withGs);
    connect(m_pReadMore, &QPushButton::clicked, this, [] { ShowGhostscriptNote(); });
    AddRow(m_pGnuCaption, m_pGnuVersion);
    AddRow(nullptr, m_pReadMore);
}

int CAboutDlg::DoModal()
{
    // The label is read even while hidden, so with an empty version the text ends in the line
    // break.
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
