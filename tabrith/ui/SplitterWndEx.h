#pragma once
// The splitter that holds the two compare panes side by side. While keepProportions is set, a
// resize gives the columns half of the width each, or nearly all of it to the left column
// (wideLeft, 14 pixels kept for the right one's edge) or all of it to the right (wideRight);
// with rows, every row but the last gets the average height. lockBars stops the bar being dragged.
//
// Each pane has its own scroll bars here and follows its sibling itself (the panes' own
// synchronised scrolling), so the splitter keeps no shared scroll bars in step.
#include <QtWidgets/QSplitter>

class CSplitterWndEx : public QSplitter {
public:
    explicit CSplitterWndEx(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    void SetLockBars(bool lock);
    bool GetLockBars() const { return m_lockBars; }
    void SetKeepProportions(bool keep) { m_keepProportions = keep; }
    bool GetKeepProportions() const { return m_keepProportions; }
    /// The frame's choice of a wide left or right pane (both false: halves).
    void SetWide(bool wideLeft, bool wideRight);
    /// The column (or row) layout that a resize applies while keepProportions is set.
    void LayoutProportions();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_lockBars = false;
    bool m_keepProportions = false;
    bool m_wideLeft = false;
    bool m_wideRight = false;
};
