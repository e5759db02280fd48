#pragma once
// Runs a modal dialog through the dialog answer hook (platform/DialogHook.h).
#include "platform/DialogHook.h"

#include <functional>

class QDialog;

namespace plat {

/// Asks the hook first; shows the dialog with exec() only when the hook has no answer.
/// Under test (ZANDREL_TESTING set) a dialog that no hook answers is a test fault: it is
/// reported on standard error and the process aborts rather than block a headless run.
int execModal(QDialog& dialog, const DialogRequest& request);

/// The request of an OK / Cancel dialog: kind (its class name), title, template id, text.
DialogRequest okCancelRequest(const QString& kind, const QString& title, int id, const QString& text = {});

/// Runs a dialog whose OK button does its work and sets taken: through execModal, and when an
/// answer of the hook (IDOK) closed it without that button, onOk does the button's work and
/// says whether the dialog was taken. IDOK when it was, else IDCANCEL.
int execOkDialog(QDialog& dialog, const DialogRequest& request, const bool& taken, const std::function<bool()>& onOk);

} // namespace plat
