#include "FolderViewFixture.h"

#include <QtCore/QCoreApplication>

namespace zandreltest {

std::unique_ptr<StandInFrame> FolderViewFixture::MakeFrame(int width, int height)
{
    auto frame = std::make_unique<StandInFrame>(filter);
    frame->resize(width, height);
    frame->show();
    QCoreApplication::processEvents();
    return frame;
}

bool FolderViewFixture::Open(StandInFrame& frame, bool withRight)
{
    bool opened = frame.OpenDocument(left.root());
    if (withRight)
        opened = frame.OpenDocument(right.root()) && opened;
    QCoreApplication::processEvents();
    return opened;
}

} // namespace zandreltest
