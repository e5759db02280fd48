#pragma once
// What every test of the folder view starts from, whatever window holds the view: two
// temporary roots "L" and "R", a fresh registry, the live display filter and scripted dialog
// answers; plus the rows of a view as text lines for table comparisons. The frame around the
// view is the subclass's: a stand-in (FolderViewFixture) or a program's main window.
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"
#include "zandrel/view/ZandrelView.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace zandreltest {

/// One line per row: indent (two blanks each), left text "|" right text, " s" status, and
/// " +" / " -" per side with an expander box (closed / open).
QStringList RowLines(const CZandrelView& view);
/// The row showing a record of that name (left or right text), -1 when none.
int RowOf(const CZandrelView& view, const QString& name);
/// Checks that every row's record carries its row number.
void ExpectNumbered(const CZandrelView& view);
/// Messages and dialogs seen by the answers, as "kind: text".
QStringList Seen(const testsupport::DialogAnswers& answers);
/// True when a request of that kind was seen.
bool SawKind(const testsupport::DialogAnswers& answers, const QString& kind);

class FolderViewTestBase : public ::testing::Test {
protected:
    /// Settings go to the folder compare program's keys in the temporary registry.
    FolderViewTestBase();
    ~FolderViewTestBase() override;

    /// A frame of that kind over the fixture's filter, shown offscreen at a fixed size.
    template <class Frame>
    std::unique_ptr<Frame> MakeShownFrame(int width, int height)
    {
        auto frame = std::make_unique<Frame>(filter);
        frame->resize(width, height);
        frame->show();
        QCoreApplication::processEvents();
        return frame;
    }
    /// Opens the left root and, when asked, the right root through the frame's document.
    template <class Frame>
    bool OpenRoots(Frame& frame, bool withRight)
    {
        bool opened = frame.OpenDocument(left.root());
        if (withRight)
            opened = frame.OpenDocument(right.root()) && opened;
        QCoreApplication::processEvents();
        return opened;
    }

    testsupport::TempRegistry registry;
    testsupport::TempDir dir;
    testsupport::TreeBuilder left;
    testsupport::TreeBuilder right;
    DisplayFilter filter;
    testsupport::DialogAnswers answers;
};

} // namespace zandreltest
