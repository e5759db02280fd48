/*
 * Reads a window's show state and normal rectangle into a placement record, and puts such a record
 * back on a window.
 */
#include "Common/ui/WindowPlacementUi.h"

#include <QtWidgets/QWidget>

WINDOWPLACEMENT PlacementOf(const QWidget& window)
{
    WINDOWPLACEMENT placement;
    placement.showCmd = window.isMaximized() ? SW_SHOWMAXIMIZED : (window.isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
    const QRect normal = window.normalGeometry();
    // Qt gives an empty normal rectangle for a widget that has none, a child widget for example;
    // the current geometry is taken instead.
    placement.SetNormalRect(normal.isValid() && !normal.isEmpty() ? normal : window.geometry());
    return placement;
}

void ApplyPlacement(QWidget& window, const WINDOWPLACEMENT& placement)
{
    const QRect normal = placement.NormalRect();
    if (normal.isValid() && !normal.isEmpty()) {
        if (window.isMaximized() || window.isMinimized())
            window.showNormal();
        window.setGeometry(normal);
    }
    switch (placement.showCmd) {
    case SW_HIDE:
        window.hide();
        break;
    case SW_SHOWMINIMIZED:
        window.showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        window.showMaximized();
        break;
    // Any other command, SW_SHOWNORMAL included, shows the window normally.
    default:
        window.showNormal();
        break;
    }
}
