/*
 * Caps Qt's process-wide thread pool, so tasks queue behind one worker.
 */
#include "Common/ui/PaintingThreads.h"

#include <QtCore/QThreadPool>

void LimitPaintingThreads()
{
    if (QThreadPool* pool = QThreadPool::globalInstance())
        pool->setMaxThreadCount(1);
}
