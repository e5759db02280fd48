#include "Common/ui/WindowPlacementUi.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

TEST(WindowPlacementUi, APlacementPutOnAWindowIsReadBackFromIt)
{
    const QRect normal(40, 50, 300, 200);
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
        QWidget window;
        window.showMaximized(); // a window that was maximized gets the stored rectangle back
        QApplication::processEvents();
        WINDOWPLACEMENT placement;
        placement.showCmd = c.showCmd;
        placement.SetNormalRect(normal);
        ApplyPlacement(window, placement);
        QApplication::processEvents();
        EXPECT_EQ(window.isVisible(), c.visible) << c.showCmd;
        const WINDOWPLACEMENT read = PlacementOf(window);
        EXPECT_EQ(read.showCmd, c.readBack) << c.showCmd;
        EXPECT_EQ(read.NormalRect(), normal) << c.showCmd;
    }
}
