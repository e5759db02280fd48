/*
 * Fills a tool bar with the palette's button colour, draws the style's handle on top only when the
 * bar can be moved, and swallows right clicks and context menu requests while passing other mouse
 * buttons on to QToolBar.
 */
#include "tabrith/ui/ToolBarXPThemes.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionToolBar>

ToolBarXPThemes::ToolBarXPThemes(QWidget* parent) : QToolBar(parent)
{
    setContextMenuPolicy(Qt::PreventContextMenu);
}

ToolBarXPThemes::ToolBarXPThemes(const QString& title, QWidget* parent) : QToolBar(title, parent)
{
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void ToolBarXPThemes::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    if (!isMovable())
        return;
    QStyleOptionToolBar option;
    initStyleOption(&option);
    // subElementRect narrows the option to the handle's area, which the style's handle drawing
    // then uses; an invalid rectangle means there is none to draw.
    option.rect = style()->subElementRect(QStyle::SE_ToolBarHandle, &option, this);
    if (option.rect.isValid())
        style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &option, &painter, this);
}

void ToolBarXPThemes::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QToolBar::mousePressEvent(event);
}

void ToolBarXPThemes::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QToolBar::mouseReleaseEvent(event);
}

void ToolBarXPThemes::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}
