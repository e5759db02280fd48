/*
 * Checks that the view's list follows a TraceLines object: earlier lines, new lines, a worker's
 * lines and a clearing.
 */
#include "mosquel/ftp/ui/CTraceView.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QColor>

#include <thread>

namespace {

TEST(CTraceViewTest, FollowsTheLinesWithTheirColours)
{
    TraceLines lines;
    lines.AddTraceLine(2, QStringLiteral("before the view"));
    CTraceView view(&lines);
    CColorListBox* list = view.listBox();
    ASSERT_EQ(list->count(), 1);
    lines.AddTraceLine(3, QStringLiteral("failed"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(list->item(0)->foreground().color(), QColor(0, 130, 0));
    EXPECT_EQ(list->currentRow(), 1) << "the newest line is selected";

    // A worker's lines arrive once the user-interface thread runs its events.
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i)
            lines.AddTraceLine(1, QStringLiteral("from a worker %1").arg(i));
    });
    // Joined first, so all 300 lines are waiting before the events run.
    worker.join();
    QCoreApplication::processEvents();
    // Two lines plus 300 make 302; the list keeps the newest 256.
    EXPECT_EQ(list->count(), 256);
    EXPECT_TRUE(list->item(255)->text().endsWith(QStringLiteral("from a worker 299")));
    EXPECT_EQ(list->item(255)->foreground().color(), QColor(0, 0, 255));

    // Called on the view's own thread, so the list empties without running events.
    lines.ClearTrace();
    EXPECT_EQ(list->count(), 0);
}

} // namespace
