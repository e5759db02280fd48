/*
 * Fills the suite's About box for Pellusk and adds one button, whose click goes through
 * OnResetMessageBoxes to forget the remembered message box answers.
 */
#include "pellusk/app/AboutDlg.h"

#include "Common/ui/MessageBoxDialog.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>

namespace pellusk {

CAboutDlg::CAboutDlg(QWidget* parent)
    : CAboutBox(QStringLiteral("Pellusk"), QCoreApplication::applicationFilePath(), 1260, parent)
{
    auto* reset = new QPushButton(QStringLiteral("Display the previously suppressed message boxes "), this);
    reset->setObjectName(QStringLiteral("resetMessageBoxes"));
    // Keeps Enter in a dialog from pressing this button by default.
    reset->setAutoDefault(false);
    AddRow(nullptr, reset);
    connect(reset, &QPushButton::clicked, this, [this] { OnResetMessageBoxes(); });
}

void CAboutDlg::OnResetMessageBoxes()
{
    ResetMessageBoxes();
}

} // namespace pellusk
