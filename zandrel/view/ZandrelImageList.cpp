/*
 * Paints the folder list's small images with QPainter, so no picture files are loaded. Each image
 * starts as a transparent pixmap on which a folder or page shape is drawn, varied by flags and an
 * accent colour. The order of the calls in CreateZandrelImageList fixes each image's index.
 */
#include "zandrel/view/ZandrelImageList.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygon>

namespace {

const QColor kFolderFill(0xF5, 0xCD, 0x5A);
const QColor kFolderFront(0xFB, 0xE3, 0x92);
const QColor kFolderLine(0x9C, 0x74, 0x1C);
const QColor kPageLine(0x60, 0x60, 0x60);
const QColor kAbsentLine(0xB8, 0xB8, 0xB8);

QPixmap blank()
{
    QPixmap pixmap(kImageListSize, kImageListSize);
    // A new QPixmap has undefined contents, so it must be cleared before anything is drawn on it.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void drawFolder(QPainter& p, bool open, bool absent)
{
    const QPolygon back({QPoint(1, 4), QPoint(5, 4), QPoint(6, 5), QPoint(13, 5), QPoint(13, 13), QPoint(1, 13)});
    p.setPen(absent ? QPen(kAbsentLine, 1, Qt::DotLine) : QPen(kFolderLine));
    p.setBrush(absent ? Qt::NoBrush : QBrush(kFolderFill));
    p.drawPolygon(back);
    // The front flap leans right to x = 15, the last pixel column. An absent folder stays a bare
    // outline even if open is set.
    if (open && !absent) {
        p.setBrush(kFolderFront);
        p.drawPolygon(QPolygon({QPoint(3, 8), QPoint(15, 8), QPoint(13, 13), QPoint(1, 13)}));
    }
}

// A page with a folded corner; accent fills a band across it (invalid: none).
void drawPage(QPainter& p, const QColor& accent, bool absent)
{
    const QPolygon page({QPoint(3, 2), QPoint(10, 2), QPoint(13, 5), QPoint(13, 13), QPoint(3, 13)});
    p.setPen(absent ? QPen(kAbsentLine, 1, Qt::DotLine) : QPen(kPageLine));
    p.setBrush(absent ? Qt::NoBrush : QBrush(Qt::white));
    p.drawPolygon(page);
    if (absent)
        return;
    p.drawPolyline(QPolygon({QPoint(10, 2), QPoint(10, 5), QPoint(13, 5)}));
    if (accent.isValid()) {
        // Covers columns 5 to 11 and rows 7 to 11, the same area as the three text lines at rows
        // 7, 9 and 11 below.
        p.fillRect(QRect(5, 7, 7, 5), accent);
    } else {
        p.setPen(QColor(0xA0, 0xA0, 0xA0));
        for (int y = 7; y <= 11; y += 2)
            p.drawLine(5, y, 11, y);
    }
}

} // namespace

std::vector<QPixmap> CreateZandrelImageList()
{
    std::vector<QPixmap> images;
    images.reserve(kImageListCount);
    auto make = [&](auto&& draw) {
        QPixmap pixmap = blank();
        QPainter painter(&pixmap);
        draw(painter);
        // Painting ends before the pixmap is copied into the vector; Qt would make a deep copy of
        // one still being painted.
        painter.end();
        images.push_back(pixmap);
    };
    // Appended in index order: a call moved or inserted here shifts every later image to another
    // number.
    make([](QPainter& p) { drawFolder(p, false, false); });
    make([](QPainter& p) { drawFolder(p, true, false); });
    make([](QPainter& p) { drawPage(p, QColor(0x40, 0x40, 0x40), false); });
    make([](QPainter& p) { drawPage(p, QColor(0xE0, 0x20, 0x20), false); });
    make([](QPainter& p) { drawPage(p, QColor(0x00, 0x9B, 0x00), false); });
    make([](QPainter& p) { drawPage(p, QColor(0x20, 0x40, 0xF0), false); });
    make([](QPainter& p) { drawFolder(p, false, true); });
    make([](QPainter& p) { drawPage(p, QColor(), true); });
    make([](QPainter& p) { drawPage(p, QColor(), false); });
    return images;
}
