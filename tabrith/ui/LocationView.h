#pragma once
// The location pane: a narrow strip that shows both files at once, scaled to its height: one bar
// per side cut into runs of lines coloured like the panes' difference lines, the current
// difference framed, and a marker beside the bars for the lines the panes show. A click or a
// drag scrolls both panes to the line under the mouse.
//
// CLocationView draws and takes the clicks; CLocationBar is the strip that holds it (40 pixels
// wide to start with). LocationGeometry is the arithmetic of both, without widgets: a strip too
// small for bars (10 pixels high or less) or files without lines give no bars, no marker and no
// click zone.
#include <QtWidgets/QWidget>

class CTabrithEditView;

struct LocationGeometry {
    int width = 0;
    int height = 0;
    int lineCount = 0;          ///< the smaller line count of the two panes, ghost lines counted
    int barWidth = 0;
    int gap = 0;
    int leftBarLeft = 0, leftBarRight = 0, rightBarLeft = 0, rightBarRight = 0;
    double pixelsPerLine = 0;   ///< at most 4
    double linesPerPixel = 0;
    int barsBottom = 0;         ///< the y where the bars end
    bool hasBars = false;

    static LocationGeometry Compute(int width, int height, int lineCount);
    /// The y where line starts (the bars begin 5 pixels below the top).
    int LineY(int line) const;
    /// 1 left bar, 2 right bar, 3 elsewhere across the strip, 0 outside every zone.
    int ZoneAt(int x, int y) const;
    /// The apparent line under y (inside the bars' height).
    int LineAt(int y) const;
};

class CLocationView : public QWidget {
public:
    explicit CLocationView(QWidget* parent = nullptr);
    ~CLocationView() override;

    /// Links the view with the document's two panes (either may be null) and redraws it all.
    void OnUpdate(CTabrithEditView* leftPane, CTabrithEditView* rightPane);
    /// Unlinks both panes (they no longer report to this view).
    void Unlink();
    /// A pane that goes away forgets this view and this view the pane.
    void ForgetPane(CTabrithEditView* pane);
    /// The panes show lines from top on (-1: the right pane's top line). The bottom is not used:
    /// the number of lines shown is always the right pane's.
    void UpdateVisibleArea(int top, int bottom);
    /// Handles a point of the strip; false when it lies outside every zone or nothing is linked.
    bool OnClickAt(int x, int y);

    /// The runs of lines the bars are cut into: the next run after last (-1 before the first);
    /// false when there are none left. Ignored differences join the unchanged runs around them.
    bool NextRun(int& first, int& last) const;
    LocationGeometry Geometry() const;
    int MarkerTop() const { return m_markerTop; }
    int MarkerBottom() const { return m_markerBottom; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool IsLoaded() const;
    /// The marker's y extent for the panes shown from top on (-1: the right pane's top line);
    /// false when no marker is drawn.
    bool MarkerExtent(int top, int& y1, int& y2) const;
    void UpdateMarkerStrips(int top, int bottom);

    CTabrithEditView* m_leftPane = nullptr;
    CTabrithEditView* m_rightPane = nullptr;
    int m_markerTop = -1;
    int m_markerBottom = -1;
    bool m_capturing = false;
    bool m_skipIgnored = true;
    /// Where the search for the next run's block goes on.
    mutable int m_runBlock = 0;
};

/// The strip that holds the location view, at the left edge of the compare area.
class CLocationBar : public QWidget {
public:
    static constexpr int kDefaultWidth = 40;

    explicit CLocationBar(QWidget* parent = nullptr);
    CLocationView* GetView() const { return m_view; }
    QSize sizeHint() const override;

private:
    CLocationView* m_view;
};
