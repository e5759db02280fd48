// The folder view's text report and Perforce commands inside the program's frame: the File
// menu's command writes the report of the rows the list shows and opens it in the text compare
// program; the context menu offers Perforce when its client is there and runs it on the
// clicked side's selected files.
#include "ZandrelTestSupport.h"

#include "zandrel/report/TextReport.h"
#include "testsupport/PerforceStandIn.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/AppProfile.h"
#include "Common/system/SealedSecret.h"
#include "platform/FileRead.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace zandreltest {
namespace {

QAction* FileMenuAction(CMainFrame& frame, const QString& text)
{
    for (QAction* top : frame.menuBar()->actions()) {
        if (top->text() != QStringLiteral("&File") || !top->menu())
            continue;
        for (QAction* action : top->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

// Separators are left out, so that the list holds only entries that can be chosen.
QStringList MenuTexts(const QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator())
            texts << action->text();
    }
    return texts;
}

class ReportCommandsTest : public ZandrelFixture {
protected:
    ReportCommandsTest() : tabrith(dir.file("bin"), "tabrith") { tabrith.Register("Tabrith.exe"); }

    QPoint CellPoint(const CZandrelView& view, int row, int side)
    {
        // The columns of the left side come first, then as many for the right: with 3 a side, side
        // 1 starts at column 3.
        return view.visualRect(view.ListModel()->index(row, side * view.m_nColumnsPerSide)).center();
    }

    StandInProgram tabrith;
};

TEST_F(ReportCommandsTest, SaveOutputAsTextWritesTheListAndOpensIt)
{
    left.file("a.txt", "1").file("same.txt", "s").folder("sub").file("sub/inner.txt", "i");
    right.file("a.txt", "22").file("same.txt", "s").folder("sub").file("sub/inner.txt", "i");
    const QString report = dir.file("out/report.txt");
    // Writing a file there makes sure that the output folder exists.
    testsupport::writeFile(dir.file("out/placeholder"), "");
    WriteProfileString("OutputFormat", "OutputPath", dir.file("out"));
    WriteProfileString("OutputFormat", "OutputFile", report);
    WriteProfileInt("OutputFormat", "OutputDiffOption", 6);
    WriteProfileInt("OutputFormat", "OutputEncoding", 3);
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    QAction* command = FileMenuAction(*frame, QStringLiteral("&Save Output as Text file..."));
    ASSERT_TRUE(command);
    EXPECT_TRUE(command->isEnabled());

    // Two questions come in this order: the format dialog, then whether to open the finished
    // report. Yes to the second is what starts the text compare program.
    answers.answer(IDOK, "COutputFormat").answer(IDYES, "CMessageBoxDialog", "has been successfully created");
    command->trigger();
    // Zero means that both questions were really asked.
    EXPECT_EQ(answers.unusedAnswers(), 0) << qPrintable(Seen(answers).join('\n'));
    QByteArray written;
    ASSERT_TRUE(plat::readWholeFile(report, written));
    const ReportSource rows = view.ReportRows();
    // The four rows are "..", sub, a.txt and same.txt.
    EXPECT_EQ(rows.rows.size(), 4u) << "the closed folder's file is not a row";
    ReportColumns columns;
    columns.versionLabel = "Version: ";
    columns.timeLabel = "Time: ";
    columns.sizeLabel = "Size: ";
    columns.bytesLabel = " bytes";
    // The expected text is built from the view's own rows, with the same option 6 that was stored
    // above, so the labels set here must match those the command uses.
    EXPECT_EQ(written, BuildReportText(rows, 6, 0, columns).toUtf8());
    EXPECT_TRUE(written.contains("./a.txt\t")) << written.constData();
    EXPECT_FALSE(written.contains("inner.txt")) << written.constData();
    EXPECT_EQ(tabrith.Received(), (QStringList{"--", report}));
}

// Starts two frames, one without a Perforce client and one with it, because the start decides
// whether the menu is offered. The click is on the right side, so only selected files that exist
// there are passed on.
TEST_F(ReportCommandsTest, PerforceIsOfferedWithItsClientAndRunsOnTheClickedSide)
{
    left.file("a.txt", "1").file("b.txt", "1");
    right.file("a.txt", "22");
    {
        auto frame = MakeFrame();
        ASSERT_TRUE(Open(*frame));
        CZandrelView& view = View(*frame);
        view.SelectOnlyRow(RowOf(view, "a.txt"));
        QMenu menu;
        ASSERT_TRUE(view.BuildContextMenu(menu, CellPoint(view, RowOf(view, "a.txt"), 1)));
        EXPECT_FALSE(MenuTexts(menu).contains("Perforce Checkout")) << "no p4 on the search path";
    }

    // Has to exist before the second frame is made, or that start would switch the menu off again.
    reporttest::PerforceStandIn p4;
    // The start without a client stored the menu as off; the user switches it on again.
    EXPECT_EQ(GetProfileInt("Settings", "EnablePerforceMenu", -1), 0);
    WriteProfileInt("Settings", "EnablePerforceMenu", 1);
    // The semicolon is not passed on: the client is run with P4CLIENT=ws.
    WriteProfileString("Settings", "P4CLIENT", "ws;");
    WriteProfileString("Settings", "P4USER", "jo");
    // Stored sealed, yet the client gets the plain "pw" in its environment.
    WriteProfileString("Settings", "P4PASSWD", SealSecret("pw"));
    auto frame = MakeFrame();
    ASSERT_TRUE(Open(*frame));
    CZandrelView& view = View(*frame);
    // Select adds to the selection, so both files are selected once the next call is done.
    view.selectionModel()->select(view.ListModel()->index(RowOf(view, "a.txt"), 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->select(view.ListModel()->index(RowOf(view, "b.txt"), 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QMenu menu;
    ASSERT_TRUE(view.BuildContextMenu(menu, CellPoint(view, RowOf(view, "a.txt"), 1)));
    const QStringList texts = MenuTexts(menu);
    ASSERT_TRUE(texts.contains("Perforce Checkout")) << qPrintable(texts.join('|'));
    ASSERT_TRUE(texts.contains("Perforce Checkin"));

    answers.answer(IDOK, "Perforce");
    for (QAction* action : menu.actions()) {
        if (action->text() == "Perforce Checkout")
            action->trigger();
    }
    EXPECT_EQ(answers.unusedAnswers(), 0) << qPrintable(Seen(answers).join('\n'));
    // The calls run on a thread of their own; their output then opens in the text compare
    // program, told through this thread's events.
    QElapsedTimer waited;
    waited.start();
    while (!tabrith.HasRun() && waited.elapsed() < 10000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    const QStringList received = tabrith.Received();
    ASSERT_EQ(received.size(), 2) << qPrintable(received.join('|'));
    const QList<reporttest::PerforceStandIn::Call> calls = p4.calls();
    ASSERT_EQ(calls.size(), 1) << "b.txt is not on the right";
    EXPECT_EQ(calls[0].arguments, (QList<QByteArray>{"edit", plat::encodePath(right.path("a.txt"))}));
    // P4PORT was not stored, so the client sees it as unset and not as an empty value.
    EXPECT_EQ(calls[0].environment, (QList<QByteArray>{"P4CLIENT=ws", "P4PORT=<unset>", "P4USER=jo", "P4PASSWD=pw"}));
}

} // namespace
} // namespace zandreltest
