// The transfer queue pane: rows changed by worker threads reach the list on the window thread
// only, the bar drawn in the Status cell, the context menu's enabling and commands, and the
// column widths kept in "XferWidths".
#include "mosquel/ftp/ui/CTextProgressDelegate.h"
#include "mosquel/ftp/ui/CTransferListView.h"
#include "mosquel/ftp/ui/TransferListModel.h"

#include "Common/registry/AppProfile.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>

#include <atomic>
#include <thread>

namespace {

// Passed to Progress_UpdateText in place of each text a call has no new value for, so the calls
// below name just the message and, at the end of a transfer, the status that follows it.
const QString kNone;

// Makes the given row numbers, which are positions in the list and not ids, the whole selection.
// The old selection is cleared first, since the Select flag adds to what is there; the Rows flag
// widens the one index in column 0 to its full row.
void select(CTransferListView& view, const QVector<int>& rows)
{
    view.clearSelection();
    for (int row : rows)
        view.selectionModel()->select(view.model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The enabled state of the three menu entries in menu order. The defaulted comparison lets a whole
// state be checked with one EXPECT_EQ.
struct MenuState {
    bool del, cancel, resubmit;
    bool operator==(const MenuState&) const = default;
};

// Builds a fresh menu for the current selection and reads its state back. There must be a
// selection, as BuildContextMenu returns false without one. The checks are EXPECTs because gtest's
// ASSERT macros need a function returning void.
MenuState menuState(CTransferListView& view)
{
    QMenu menu;
    EXPECT_TRUE(view.BuildContextMenu(menu));
    const QList<QAction*> actions = menu.actions();
    EXPECT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("&Delete"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(actions[2]->text(), QStringLiteral("&Resubmit"));
    return {actions[0]->isEnabled(), actions[1]->isEnabled(), actions[2]->isEnabled()};
}

// Triggers a menu entry by its position: 0 Delete, 1 Cancel, 2 Resubmit. A failed ASSERT leaves
// this helper but not the calling test, which goes on to its own checks.
void runMenuCommand(CTransferListView& view, int which)
{
    QMenu menu;
    ASSERT_TRUE(view.BuildContextMenu(menu));
    menu.actions()[which]->trigger();
}

// Eight workers add, step, cancel and end rows while the window thread runs its events: the
// list's rows change on the window thread only, and once the workers are done the list shows
// exactly the queue's rows.
TEST(CTransferListViewTest, WorkersReachTheListOnTheWindowThreadOnly)
{
    // Declared before the view that is given its address, so it is destroyed after the view.
    CTransferQueue queue;
    CTransferListView view(&queue);
    CTransferListModel* model = view.listModel();
    // Atomic because, in the case the test is there to catch, the slots below would run on several
    // workers at once.
    std::atomic<int> foreignSignals{0};
    QThread* const windowThread = QThread::currentThread();
    auto onWindowThread = [&] {
        if (QThread::currentThread() != windowThread)
            ++foreignSignals;
    };
    // Connected without a receiver object, so the lambda runs directly on whichever thread emits
    // the signal. A context object living on the window thread would queue the call there and hide
    // a foreign emission.
    QObject::connect(model, &QAbstractItemModel::rowsInserted, onWindowThread);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, onWindowThread);
    QObject::connect(model, &QAbstractItemModel::dataChanged, onWindowThread);

    constexpr int kThreads = 8;
    constexpr int kRowsEach = 150;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kRowsEach; ++i) {
                // The row's name carries worker and round, such as "f2-17" for worker 2 in round
                // 17, so a row in the wrong place shows up in the name comparison at the end.
                const int id = queue.Progress_Init(4096, QStringLiteral("f%1-%2").arg(t).arg(i), "/l", "/r/",
                                                   "DOWNLOAD", "Waiting...");
                queue.Progress_UpdateText(id, kNone, kNone, kNone, kNone, "In Progress.", kNone);
                // Eight steps of 512 bytes add up to the 4096 announced, so a row is at its full
                // size before it is cancelled, failed or completed.
                for (int k = 0; k < 8; ++k)
                    queue.Progress_Step(id, 512);
                if (i % 3 == 1)
                    queue.OnCancel({id});
                // Rounds go in threes: i % 3 of 0 completes, 1 is cancelled just above, 2 fails.
                // The mark is read back from the queue before the final texts are chosen, and the
                // texts are set before Progress_Deinit ends the row.
                const bool cancelled = queue.Progress_IsCancelled(id);
                const bool failed = !cancelled && i % 3 == 2;
                queue.Progress_UpdateText(id, kNone, kNone, kNone, kNone,
                                          cancelled ? "Cancelled." : failed ? "Failed to download file." : "Complete.",
                                          cancelled ? "Cancelled" : failed ? "Failed" : "Completed");
                queue.Progress_Deinit(id, true);
            }
            // Counted down last, after all of this worker's queue calls, so a running of 0 means
            // that no further change will come.
            --running;
        });
    }
    // The window thread has to run its events while the workers are busy. Joining first would
    // block it for the whole run, and no update could reach the list while rows were still
    // changing.
    while (running > 0)
        QCoreApplication::processEvents();
    // running may reach 0 while a thread is still returning from its function, and destroying a
    // std::thread that is still joinable ends the program.
    for (std::thread& worker : workers)
        worker.join();
    // Handles what was posted after the loop's last round; refresh() then brings the model level
    // with the queue, so the comparison does not depend on timing.
    QCoreApplication::processEvents();
    model->refresh();

    EXPECT_EQ(foreignSignals, 0);
    const std::vector<TransferEntry> rows = queue.snapshot();
    // An ASSERT, because the loop below uses the model's row numbers as indexes into the snapshot.
    ASSERT_EQ(model->rowCount(), int(rows.size()));
    // Each worker's 150 rounds give 50 completed, 50 cancelled and 50 failed rows. The last two
    // kinds stay, 100 a worker and 800 in all.
    EXPECT_EQ(rows.size(), size_t(kThreads * 100)) << "completed rows went, failed and cancelled ones stayed";
    for (int r = 0; r < model->rowCount(); ++r) {
        EXPECT_EQ(model->entry(r).id, rows[size_t(r)].id);
        EXPECT_EQ(model->data(model->index(r, CTransferListModel::ColFilename)).toString(), rows[size_t(r)].fileName);
        EXPECT_EQ(model->data(model->index(r, CTransferListModel::ColStatus)).toString(), rows[size_t(r)].status);
        EXPECT_EQ(model->data(model->index(r, CTransferListModel::ColMessage)).toString(), rows[size_t(r)].message);
        EXPECT_FALSE(model->data(model->index(r, CTransferListModel::ColStatus), CTransferListModel::HasBarRole).toBool());
    }
    EXPECT_FALSE(view.HasActiveTransfers());
}

// A row removed and a new row of the same id (the list emptied in between) are two rows to the
// list: the old one goes, the new one comes, and a selection does not pass from one to the other.
TEST(CTransferListViewTest, ANewRowOfAnOldIdIsANewRow)
{
    CTransferQueue queue;
    CTransferListView view(&queue);
    const int first = queue.AddThis("old", "/l", "/r", "DELETE", "Failed to delete.", "Failed");
    view.listModel()->refresh();
    select(view, {0});
    // This empties the queue, which starts the ids again at 0. The model is not refreshed until
    // the new row exists, so it meets both changes at once and cannot tell the rows apart by id
    // alone.
    queue.OnDelete({first});
    const int second = queue.AddThis("new", "/l", "/r", "DELETE", "Failed to delete.", "Failed");
    // The premise of the test: with different ids the checks below would prove nothing.
    EXPECT_EQ(first, second);
    view.listModel()->refresh();
    ASSERT_EQ(view.model()->rowCount(), 1);
    EXPECT_EQ(view.model()->index(0, 0).data().toString(), QStringLiteral("new"));
    EXPECT_TRUE(view.SelectedIds().isEmpty());
}

TEST(CTransferListViewTest, CellTipsShowTheFirst78Characters)
{
    CTransferQueue queue;
    CTransferListView view(&queue);
    // 205 characters long, so the expected tip is "/srv/" followed by 73 of the 200 x's.
    const QString longPath = QStringLiteral("/srv/") + QString(200, u'x');
    queue.AddThis("a", longPath, "", "UPLOAD", "Failed to upload file.", "Failed");
    view.listModel()->refresh();
    EXPECT_EQ(view.model()->index(0, CTransferListModel::ColLocalPath).data(Qt::ToolTipRole).toString(),
              longPath.left(78));
    EXPECT_FALSE(view.model()->index(0, CTransferListModel::ColFtpPath).data(Qt::ToolTipRole).isValid())
        << "an empty cell has no tip";
}

// The bar covers the Status cell and follows it when a column before it is resized; at 0 % it
// is the background colour alone, without figures.
TEST(CTransferListViewTest, BarDrawnInTheStatusCell)
{
    // The widths add up to 700 and fit the view's 800 pixels. Filename takes the first 100, so the
    // Status cell begins there and is 300 wide.
    ASSERT_TRUE(WriteProfileString("Settings", "XferWidths", "100,300,100,100,60,40"));
    CTransferQueue queue;
    CTransferListView view(&queue);
    view.resize(800, 200);
    view.show();
    EXPECT_EQ(view.ColumnWidthsNow(), (QVector<int>{100, 300, 100, 100, 60, 40}));
    // The style may mark the first row (the one the keyboard would start on): the bars are below it.
    queue.AddThis("first", "/l", "/r", "DELETE", "Failed to delete.", "Failed");
    const int half = queue.Progress_Init(1000, "half", "/l", "/r", "DOWNLOAD", "In Progress.");
    queue.Progress_Step(half, 500);
    queue.Progress_Init(1000, "zero", "/l", "/r", "DOWNLOAD", "Waiting...");
    view.listModel()->refresh();
    const QColor bar = view.palette().color(QPalette::Highlight);
    const QColor background = CTextProgressDelegate::BackgroundColor();

    // Draws the list and compares pixels of rows 1 and 2, then returns row 1's Status cell so that
    // the caller can compare positions. Events run first so that a pending layout or repaint is
    // done before the grab.
    auto check = [&](const char* when) -> QRect {
        QCoreApplication::processEvents();
        const QImage image = view.viewport()->grab().toImage();
        const QRect cell = view.visualRect(view.model()->index(1, CTransferListModel::ColStatus));
        const int y = cell.center().y();
        // The bar stands at 500 of 1000, so it ends near the middle of the cell. The samples at 10
        // % and 95 %, 30 and 285 pixels into a 300 pixel cell, lie well to either side of that
        // end.
        EXPECT_EQ(image.pixelColor(cell.left() + cell.width() / 10, y), bar) << when;
        EXPECT_EQ(image.pixelColor(cell.left() + cell.width() * 95 / 100, y), background) << when;
        const QRect idle = view.visualRect(view.model()->index(2, CTransferListModel::ColStatus));
        // Counts along the whole centre line of the cell, which any figures drawn there would
        // cross.
        int otherPixels = 0;
        for (int x = idle.left(); x <= idle.right(); ++x)
            otherPixels += image.pixelColor(x, idle.center().y()) != background;
        EXPECT_EQ(otherPixels, 0) << when << ": a bar at 0 % shows no figures";
        return cell;
    };
    const QRect before = check("as set");
    view.setColumnWidth(CTransferListModel::ColOperation, 150);
    EXPECT_EQ(check("Operation resized"), before) << "a column after Status leaves the bar in place";
    view.setColumnWidth(CTransferListModel::ColFilename, 180);
    // Filename went from 100 to 180, which moves the Status cell 80 pixels to the right.
    EXPECT_EQ(check("Filename resized").left(), before.left() + 80) << "the bar follows its cell";

    // Cancelled before it is ended, so the row stays in the list. If it left, index 1 would be the
    // "zero" row, which still has a bar.
    queue.OnCancel({half});
    queue.Progress_Deinit(half, true);
    view.listModel()->refresh();
    EXPECT_FALSE(view.model()->index(1, 1).data(CTransferListModel::HasBarRole).toBool()) << "an ended row has no bar";
}

// The rows are picked by position. One active row in the selection leaves just Cancel enabled;
// Resubmit needs each selected row to be unfinished business with an FTP path, so a single unfit
// row turns it off for all of them.
TEST(CTransferListViewTest, MenuFollowsTheSelection)
{
    CTransferQueue queue;
    CTransferListView view(&queue);
    queue.Progress_Init(10, "w", "/l", "/r", "DOWNLOAD", "Waiting...");           // 0 waiting
    queue.AddThis("c", "/l", "/r", "DOWNLOAD", "Complete.", "Completed");         // 1 completed
    queue.AddThis("f", "/l", "/r/f", "UPLOAD", "Failed to upload file.", "Failed"); // 2 failed
    queue.AddThis("g", "/l", "", "DELETE", "Failed to delete.", "Failed");         // 3 failed, no FTP path
    const int running = queue.Progress_Init(10, "r", "/l", "/r", "UPLOAD", "Waiting...");
    queue.Progress_UpdateText(running, kNone, kNone, kNone, kNone, "In Progress.", kNone); // 4 running
    view.listModel()->refresh();

    struct Case {
        QVector<int> rows;
        MenuState state;
        const char* why;
    } cases[] = {
        {{0, 1}, {false, true, false}, "a waiting row: cancel only"},
        {{2}, {true, false, true}, "a failed row with its FTP path"},
        {{2, 3}, {true, false, false}, "a failed row without an FTP path"},
        {{1, 2}, {true, false, false}, "a completed row is not sent again"},
        {{4}, {false, true, false}, "a running row"},
    };
    for (const Case& c : cases) {
        select(view, c.rows);
        EXPECT_EQ(menuState(view), c.state) << c.why;
    }
    view.clearSelection();
    // A false result also means that nothing was added to the menu.
    QMenu empty;
    EXPECT_FALSE(view.BuildContextMenu(empty));
    EXPECT_TRUE(empty.actions().isEmpty());
}

TEST(CTransferListViewTest, MenuCommands)
{
    CTransferQueue queue;
    CTransferListView view(&queue);
    // The first row of a new queue, so the ids here equal the row numbers: 0 for this one, then 1,
    // 2 and 3.
    const int waiting = queue.Progress_Init(10, "w", "/l", "/r", "DOWNLOAD", "Waiting...");
    // The semicolons have to arrive in the signal unchanged, as the check of handed[0] shows.
    queue.AddThis("a;1", "/home/u/a;1", "/srv;x/a;1", "UPLOAD", "Failed to upload file.", "Failed");
    queue.AddThis("b", "/home/u/b", "/srv/b", "DOWNLOAD", "Cancelled.", "Cancelled");
    queue.AddThis("c", "/home/u/c", "/srv/c", "DOWNLOAD", "Complete.", "Completed");
    view.listModel()->refresh();

    // Cancel marks the row; its job sees the mark at its next step.
    select(view, {0});
    runMenuCommand(view, 1);
    EXPECT_TRUE(queue.Progress_IsCancelled(waiting));
    // True is the queue's word to the job to stop. The row itself stays active until the job ends
    // it with Progress_Deinit.
    EXPECT_TRUE(queue.Progress_Step(waiting, 1));

    // Resubmit hands the rows over in list order with their texts as they stand.
    struct Resubmitted {
        int id;
        QStringList texts;
    };
    std::vector<Resubmitted> handed;
    QObject::connect(&view, &CTransferListView::resubmitTransfer,
                     [&](int id, const QString& name, const QString& local, const QString& ftp, const QString& operation,
                         const QString& message) { handed.push_back({id, {name, local, ftp, operation, message}}); });
    // Selected as 2 and then 1, yet handed over as 1 and then 2.
    select(view, {2, 1});
    runMenuCommand(view, 2);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].id, 1);
    EXPECT_EQ(handed[0].texts,
              (QStringList{"a;1", "/home/u/a;1", "/srv;x/a;1", "UPLOAD", "Failed to upload file."}));
    EXPECT_EQ(handed[1].id, 2);

    // Deleting some rows keeps the counter; a waiting row is never deleted.
    select(view, {0, 3});
    // Row 0 is marked as cancelled by now but still counts as active, and that one row keeps the
    // completed row 3 from being deleted with it.
    view.OnDelete();
    EXPECT_EQ(view.model()->rowCount(), 4) << "Delete with an active row selected does nothing";
    select(view, {3});
    runMenuCommand(view, 0);
    // Holds without a refresh() here: the Delete command brings the list up to date itself.
    EXPECT_EQ(view.model()->rowCount(), 3);
    // Id 3 has just been freed but is not given out again while other rows remain.
    EXPECT_EQ(queue.AddThis("d", "/l", "/r", "DELETE", "x", "Failed"), 4);

    // Deleting every row starts the ids again at 0.
    queue.Progress_UpdateText(waiting, kNone, kNone, kNone, kNone, "Cancelled.", "Cancelled");
    queue.Progress_Deinit(waiting, true);
    view.listModel()->refresh();
    view.selectAll();
    runMenuCommand(view, 0);
    EXPECT_EQ(view.model()->rowCount(), 0);
    EXPECT_EQ(queue.AddThis("e", "/l", "/r", "DELETE", "x", "Failed"), 0);
}

TEST(CTransferListViewTest, ColumnWidthsKeptInXferWidths)
{
    ASSERT_TRUE(WriteProfileString("Settings", "XferWidths", "10,20,30,40,50,60"));
    CTransferQueue queue;
    {
        CTransferListView view(&queue);
        view.OnInitialUpdate();
        EXPECT_EQ(view.ColumnWidthsNow(), (QVector<int>{10, 20, 30, 40, 50, 60}));
        // Local path is the third column, so the third number of the stored text is the one that
        // changes.
        view.setColumnWidth(CTransferListModel::ColLocalPath, 333);
        ASSERT_TRUE(view.SaveColumnWidths());
    }
    EXPECT_EQ(GetProfileString("Settings", "XferWidths"), QStringLiteral("10,20,333,40,50,60"));

    // A damaged value gives the widths of the list's width.
    ASSERT_TRUE(WriteProfileString("Settings", "XferWidths", "10,20,oops"));
    CTransferListView view(&queue);
    view.resize(640, 200);
    // Shown before the widths are read, because they are derived from the viewport's width.
    view.show();
    const QVector<int> widths = view.ColumnWidthsNow();
    EXPECT_EQ(widths, CTransferQueue::ColumnWidths(QString(), view.viewport()->width(), CTransferListView::kBorderWidth));
    // Whole pixels: a viewport 638 wide would give 631 / 6 = 105.
    EXPECT_EQ(widths[0], (view.viewport()->width() - 7) / 6);
}

} // namespace
