#pragma once
// Fixtures of the folder compare program's tests: two temporary roots "L" and "R", a fresh
// registry, scripted dialog answers, and a main frame built on them; plus the rows of a view as
// text lines for table comparisons, and stand-in sibling programs that write down what they
// were given.
#include "zandrel/app/MainFrame.h"
#include "zandrel/view/ZandrelView.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/TreeItem.h"

#include "testsupport/DialogAnswers.h"
#include "testsupport/StartedPrograms.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"
#include "testsupport/TreeBuilder.h"

#include "platform/Registry.h"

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
/// Messages and dialogs seen by the answers, as "kind: text".
QStringList Seen(const testsupport::DialogAnswers& answers);
/// True when a request of that kind was seen.
bool SawKind(const testsupport::DialogAnswers& answers, const QString& kind);
/// The calls the stand-in of libSync.so (tests/synclib) wrote into recordFile, each as its
/// two folders "first|second".
QStringList RecordedSyncCalls(const QString& recordFile);

/// A program that records its arguments, one per line, in a file, then ends.
class StandInProgram {
public:
    /// Writes the program into folder under name.
    StandInProgram(const QString& folder, const QString& name);
    const QString& Path() const { return m_path; }
    /// Registers it in HKLM "App Paths" as programFile ("Tabrith.exe").
    void Register(const QString& programFile) const;
    /// The arguments it received; waits up to timeoutMs for it to have run. Empty on time-out.
    QStringList Received(int timeoutMs = 10000) const;
    /// Started by this process, or its output is there (a start by a child process).
    bool HasRun() const;

private:
    QString m_path;
    QString m_output;
    std::unique_ptr<testsupport::StartedPrograms> m_starts = std::make_unique<testsupport::StartedPrograms>();
};

class ZandrelFixture : public ::testing::Test {
protected:
    ZandrelFixture();
    ~ZandrelFixture() override;

    /// A main frame over the fixture's filter, shown offscreen at a fixed size.
    std::unique_ptr<CMainFrame> MakeFrame(int width = 1000, int height = 600);
    /// Opens the left root and, when asked, the right root through the document.
    bool Open(CMainFrame& frame, bool withRight = true);
    CZandrelView& View(CMainFrame& frame) { return *frame.GetActiveView(); }

    testsupport::TempRegistry registry;
    testsupport::TempDir dir;
    testsupport::TreeBuilder left;
    testsupport::TreeBuilder right;
    DisplayFilter filter;
    testsupport::DialogAnswers answers;
};

} // namespace zandreltest
