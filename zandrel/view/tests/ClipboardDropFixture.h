#pragma once
// ClipboardDropFixture: the drag and drop helpers of the clipboard and drop tests (a row's cell,
// a URI list, a drag as the mouse starts it, a drop on a widget, a file named by its bytes), over
// either frame around the view: the stand-in of the view's own tests (FolderViewFixture) or a
// program's main frame, whose status bar, path bars and keys its own tests drive. Fixture is the
// base that makes the frame (MakeFrame, Open, View).
#include "zandrel/view/ZandrelView.h"

#include <QtCore/QMimeData>
#include <QtGui/QCursor>
#include <QtGui/QDrag>
#include <QtGui/QDropEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace zandreltest {

template <class Fixture>
class ClipboardDropFixture : public Fixture {
protected:
    static QPoint cellPoint(const CZandrelView& view, int row, int side)
    {
        return view.visualRect(view.ListModel()->index(row, side * view.m_nColumnsPerSide)).center();
    }
    static QMimeData* uriList(const QByteArray& text)
    {
        auto* data = new QMimeData;
        data->setData("text/uri-list", text);
        return data;
    }
    // A drag of a row as the mouse starts it: the button pressed on the row's cell and the
    // pointer moved beyond the drag distance.
    static void dragRow(CZandrelView& view, int row, int side, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint at = cellPoint(view, row, side);
        QCursor::setPos(view.viewport()->mapToGlobal(at));
        const auto send = [&](QEvent::Type type, const QPoint& point, Qt::MouseButtons buttons) {
            QMouseEvent event(type, QPointF(point), QPointF(view.viewport()->mapToGlobal(point)),
                              type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
            QApplication::sendEvent(view.viewport(), &event);
        };
        send(QEvent::MouseButtonPress, at, button);
        send(QEvent::MouseMove, at + QPoint(1, 0), button);
        send(QEvent::MouseMove, at + QPoint(QApplication::startDragDistance() + 4, 0), button);
        send(QEvent::MouseButtonRelease, at + QPoint(QApplication::startDragDistance() + 4, 0), Qt::NoButton);
    }
    // Drops the dragged data on a point of widget, as the pointer let go over it; the drop's
    // action.
    static Qt::DropAction dropOn(QWidget* widget, const QPoint& at, QDrag& drag)
    {
        QDragEnterEvent enter(at, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(widget, &enter);
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDropEvent drop(at, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(widget, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
    // A file whose name is given as bytes (not always valid UTF-8).
    static void writeRawName(const QByteArray& path)
    {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "raw\n", 4), 4);
        ::close(fd);
    }
};

} // namespace zandreltest
