#pragma once
// Runs a modal dialog through the dialog answer hook (platform/DialogHook.h).
#include "platform/DialogHook.h"

class QDialog;

namespace plat {

/// Asks the hook first; shows the dialog with exec() only when the hook has no answer.
/// Under test (ZANDREL_TESTING set) a dialog that no hook answers is a test fault: it is
/// reported on standard error and the process aborts rather than block a headless run.
int execModal(QDialog& dialog, const DialogRequest& request);

} // namespace plat
