/*
 * Puts a WINDOWPLACEMENT on a real widget with ApplyPlacement and reads it back with PlacementOf,
 * comparing show state, visibility and normal rectangle. Events are handled in between, so that
 * the window has taken on its new state.
 */
#include "Common/ui/WindowPlacementUi.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

TEST(WindowPlacementUi, APlacementPutOnAWindowIsReadBackFromIt)
{
    const QRect normal(40, 50, 300, 200);
    // What is read back can differ from what was put: a hidden window reads as SW_SHOWNORMAL, and
    // so does one put with SW_SHOW.
    const struct {
        unsigned showCmd;
        bool visible;
        unsigned readBack;
    } cases[] = {
        {SW_SHOWNORMAL, true, SW_SHOWNORMAL},
        {SW_SHOWMAXIMIZED, true, SW_SHOWMAXIMIZED},
        {SW_SHOWMINIMIZED, true, SW_SHOWMINIMIZED},
        {SW_HIDE, false, SW_SHOWNORMAL},
        {SW_SHOW, true, SW_SHOWNORMAL},
    };
    for (const auto& c : cases) {
        // A new window for each case, so that no state is left from the one before.
        QWidget window;
        WINDOWPLACEMENT placement;
        placement.showCmd = c.showCmd;
        placement.SetNormalRect(normal);
        ApplyPlacement(window, placement);
        QApplication::processEvents();
        EXPECT_EQ(window.isVisible(), c.visible) << c.showCmd;
        EXPECT_EQ(PlacementOf(window).showCmd, c.readBack) << c.showCmd;
    }
}

TEST(WindowPlacementUi, AMaximizedWindowIsMadeNormalBeforeTheStoredRectangleIsPut)
{
    const QRect normal(40, 50, 300, 200);
    QWidget window;
    window.showMaximized();
    QApplication::processEvents();
    WINDOWPLACEMENT placement;
    // showCmd keeps its default, which is expected to bring the window out of its maximized state.
    placement.SetNormalRect(normal);
    ApplyPlacement(window, placement);
    QApplication::processEvents();
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.geometry(), normal);
    EXPECT_EQ(PlacementOf(window).NormalRect(), normal) << "read back as stored";
}
