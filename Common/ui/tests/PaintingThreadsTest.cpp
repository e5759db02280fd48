#include "Common/ui/PaintingThreads.h"

#include <QtCore/QDir>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <gtest/gtest.h>

namespace {

// A tall gradient fill through a clip of many pieces per row: the kind of fill Qt hands to its
// thread pool in pieces.
QImage paintedGradient()
{
    QImage image(300, 400, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QRegion clip;
    for (int x = 0; x < 300; x += 20)
        clip += QRect(x, 0, 12, 400);
    painter.setClipRegion(clip);
    QLinearGradient gradient(0, 0, 0, 400);
    gradient.setColorAt(0, QColor(250, 250, 250));
    gradient.setColorAt(1, QColor(200, 190, 180));
    painter.fillRect(QRect(0, 0, 300, 400), gradient);
    return image;
}

int threadsOfThisProcess()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

} // namespace

TEST(PaintingThreads, OneHelperThreadPaintsTheSamePixels)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int before = pool->maxThreadCount();
    const QImage parallel = paintedGradient();
    // No pool thread left over from the fill above (or from any other test).
    pool->waitForDone();
    const int threads = threadsOfThisProcess();
    LimitPaintingThreads();
    EXPECT_EQ(pool->maxThreadCount(), 1);
    const QImage limited = paintedGradient();
    EXPECT_EQ(limited, parallel);
    EXPECT_LE(threadsOfThisProcess(), threads + 1) << "one helper thread at most";
    pool->waitForDone();
    pool->setMaxThreadCount(before);
}
