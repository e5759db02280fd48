#pragma once
// Fixtures of the folder compare program's tests: the folder view's test base (two temporary
// roots "L" and "R", a fresh registry, scripted dialog answers, the rows as text lines) with
// the program's main frame built on it, and stand-in sibling programs that write down what they
// were given.
#include "zandrel/app/MainFrame.h"
#include "zandrel/view/ZandrelView.h"
#include "zandrel/view/tests/FolderViewTestBase.h"
#include "zandrel/view/tests/StandInProgram.h"

#include "platform/Registry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <memory>

namespace zandreltest {

/// The calls the stand-in of libSync.so (tests/synclib) wrote into recordFile, each as its
/// two folders "first|second".
QStringList RecordedSyncCalls(const QString& recordFile);

class ZandrelFixture : public FolderViewTestBase {
protected:
    /// A main frame over the fixture's filter, shown offscreen at a fixed size.
    std::unique_ptr<CMainFrame> MakeFrame(int width = 1000, int height = 600)
    {
        return MakeShownFrame<CMainFrame>(width, height);
    }
    /// Opens the left root and, when asked, the right root through the document.
    bool Open(CMainFrame& frame, bool withRight = true) { return OpenRoots(frame, withRight); }
    /// Opens both roots, makes the frame the active window and gives its view the keyboard
    /// focus, as a user's keys find it; false when a step fails.
    bool OpenForKeys(CMainFrame& frame)
    {
        if (!Open(frame))
            return false;
        frame.activateWindow();
        if (!QTest::qWaitForWindowActive(&frame))
            return false;
        View(frame).setFocus();
        return true;
    }
    CZandrelView& View(CMainFrame& frame) { return *frame.GetActiveView(); }
};

} // namespace zandreltest
