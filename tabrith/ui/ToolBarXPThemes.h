#pragma once
// The main frame's tool bar: painted flat on the button-face colour with the style's plain
// handle (no themed background), and without a context menu: right mouse clicks do nothing.
#include <QtWidgets/QToolBar>

class ToolBarXPThemes : public QToolBar {
public:
    explicit ToolBarXPThemes(QWidget* parent = nullptr);
    explicit ToolBarXPThemes(const QString& title, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
