#pragma once
// A main window's placement taken from the window and put back on it, for the stored text of
// Common/registry/WindowPlacement.h: the one apply and the one read that every program's main
// frame uses for its "Settings" value "WindowPos".
#include "Common/registry/WindowPlacement.h"

class QWidget;

/// The placement of window as it stands: minimized, maximized or normal, and its normal
/// rectangle (its geometry while it has no other). Flags 0.
WINDOWPLACEMENT PlacementOf(const QWidget& window);

/// Puts window in placement: the normal rectangle when it is a valid one (a minimized or
/// maximized window is made normal first, so the rectangle is the one restored), then the show
/// command: hidden, minimized, maximized, else shown normally.
void ApplyPlacement(QWidget& window, const WINDOWPLACEMENT& placement);
