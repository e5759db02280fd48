/*
 * Joins the caller's text to fixed wording for AppMessageBox.
 */
#include "zandrel/view/NotAvailable.h"

#include "Common/feedback/Messages.h"

void ShowNotAvailableYet(const QString& what)
{
    AppMessageBox(what + QStringLiteral(" is not available yet."), MB_ICONINFORMATION);
}
