#pragma once
// Every dialog of a program takes the keyboard focus when it is shown. Under a window manager
// that prevents focus stealing a new window is mapped without the focus unless it asks for it,
// and the keys of a dialog the user just opened (the display filter, the sync preview) went to
// the window behind it until the user clicked. The start-up installs this once for the whole
// process (Common/ui/AppStart.h), so no dialog has to remember it.
#include <functional>

class QWidget;

/// Watches the application: each dialog (a QDialog that is a window), modal or not, message
/// boxes included, is activated and raised once it is shown. A second call does nothing.
void ActivateDialogsWhenShown();

/// What is done with a dialog that was shown: activateWindow() and raise(). A test replaces it
/// to see the requests; an empty function puts the default back. Returns the previous one.
using DialogActivator = std::function<void(QWidget& dialog)>;
DialogActivator SetDialogActivator(DialogActivator activator);
