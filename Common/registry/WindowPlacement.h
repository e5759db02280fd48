#pragma once
// A main window's placement as the programs keep it in their "Settings" value "WindowPos":
// "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d" = flags, show command, minimized position x and y, maximized
// position x and y, normal rectangle left, top, right, bottom.
#include <QtCore/QRect>
#include <QtCore/QString>

/// Show commands, numbered as the window placement stores them.
enum ShowCommand : unsigned {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_RESTORE = 9,
};

struct WINDOWPLACEMENT {
    unsigned flags = 0;
    unsigned showCmd = SW_SHOWNORMAL;
    int ptMinPositionX = -1, ptMinPositionY = -1;
    int ptMaxPositionX = -1, ptMaxPositionY = -1;
    /// Right and bottom lie just outside the rectangle.
    int rcNormalLeft = 0, rcNormalTop = 0, rcNormalRight = 0, rcNormalBottom = 0;

    QRect NormalRect() const { return QRect(QPoint(rcNormalLeft, rcNormalTop), QPoint(rcNormalRight - 1, rcNormalBottom - 1)); }
    void SetNormalRect(const QRect& rect);
    bool operator==(const WINDOWPLACEMENT&) const = default;
};

/// The stored text of a placement.
QString FormatWindowPlacement(const WINDOWPLACEMENT& placement);
/// Reads a stored text; false (placement unchanged) when it is empty or does not hold exactly
/// ten numbers of that form.
bool ParseWindowPlacement(const QString& text, WINDOWPLACEMENT& placement);
