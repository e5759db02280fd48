#pragma once
// The fixture of the folder view's own behaviour: the view in a stand-in frame (StandInFrame)
// over the fixture's filter, with the roots "L" and "R" opened through its document. Tests of
// what a program's main frame adds around the view use that program's fixture instead; the
// calls are the same (MakeFrame, Open, View), so a test reads alike in either.
#include "FolderViewTestBase.h"
#include "StandInFrame.h"

#include <memory>

namespace zandreltest {

class FolderViewFixture : public FolderViewTestBase {
protected:
    /// A stand-in frame over the fixture's filter, shown offscreen at a fixed size.
    std::unique_ptr<StandInFrame> MakeFrame(int width = 1000, int height = 600)
    {
        return MakeShownFrame<StandInFrame>(width, height);
    }
    /// Opens the left root and, when asked, the right root through the document.
    bool Open(StandInFrame& frame, bool withRight = true) { return OpenRoots(frame, withRight); }
    CZandrelView& View(StandInFrame& frame) { return *frame.view; }
};

} // namespace zandreltest
