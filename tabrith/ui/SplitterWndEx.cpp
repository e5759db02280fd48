/*
 * Shares out the splitter's space by rule instead of by the user's last drag. SetWide and
 * resizeEvent both lead to LayoutProportions, provided that m_keepProportions is set.
 */
#include "tabrith/ui/SplitterWndEx.h"

#include <numeric>

CSplitterWndEx::CSplitterWndEx(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    // setSizes can bring a pane to 0 only if it may collapse; otherwise it would keep its minimum
    // size.
    setChildrenCollapsible(true);
}

void CSplitterWndEx::SetLockBars(bool lock)
{
    m_lockBars = lock;
    // Qt keeps handle 0 hidden, so the bars start at 1.
    for (int i = 1; i < count(); ++i)
        handle(i)->setEnabled(!lock);
}

void CSplitterWndEx::SetWide(bool wideLeft, bool wideRight)
{
    m_wideLeft = wideLeft;
    m_wideRight = wideRight;
    if (m_keepProportions)
        LayoutProportions();
}

void CSplitterWndEx::LayoutProportions()
{
    QList<int> sizes = this->sizes();
    if (sizes.size() < 2)
        return;
    if (orientation() == Qt::Horizontal) {
        const int total = sizes[0] + sizes[1];
        // If both flags are set, the left one wins.
        if (m_wideLeft) {
            sizes[0] = std::max(0, total - 14);
            sizes[1] = 0;
        } else if (m_wideRight) {
            sizes[0] = 0;
            sizes[1] = total;
        } else {
            sizes[0] = total / 2;
            // The odd pixel goes right: 601 gives 300 and 301.
            sizes[1] = total - total / 2;
        }
    } else {
        const int total = std::accumulate(sizes.begin(), sizes.end(), 0);
        const int average = total / int(sizes.size());
        for (int i = 0; i + 1 < sizes.size(); ++i)
            sizes[i] = average;
        // The last row takes the remainder: 100 over three rows gives 33, 33 and 34.
        sizes.back() = total - average * int(sizes.size() - 1);
    }
    setSizes(sizes);
}

void CSplitterWndEx::resizeEvent(QResizeEvent* event)
{
    QSplitter::resizeEvent(event);
    if (m_keepProportions)
        LayoutProportions();
}
