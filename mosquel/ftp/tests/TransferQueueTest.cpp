// The rows of the transfer queue: ids, progress text, ending rows, the context commands'
// enabling, the column widths, and eight threads changing rows at once.
#include "mosquel/ftp/TransferQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(TransferQueueTest, PercentTextByTotalAndDone)
{
    // The second decimal begins at a total of 16777216: one byte less still gives "33.3 %", though
    // done is 5592405 in both rows. A done of 0 gives no text at all rather than "0.0 %", and so
    // does a total of 0.
    struct Case {
        qint64 total;
        qint64 done;
        const char* text;
    } cases[] = {
        {1000, 0, ""},
        {1000, 125, "12.5 %"},
        {16777215, 16777215 / 3, "33.3 %"},
        {16777216, 16777216 / 3, "33.33 %"},
        {50, 50, "100.0 %"}, // a total below 100 bytes counts exactly
        {50, 25, "50.0 %"},
        {0, 0, ""},
    };
    for (const Case& c : cases) {
        CTransferQueue queue;
        const int id = queue.Progress_Init(c.total, "f", "/l", "/r", "DOWNLOAD", "Waiting...");
        // Without a step the row stays as Progress_Init left it, which is the state the cases with
        // a done of 0 are about.
        if (c.done > 0)
            queue.Progress_Step(id, c.done);
        EXPECT_EQ(queue.snapshot()[0].percentText(), QString::fromLatin1(c.text)) << c.total << " " << c.done;
    }
}

// One continuous story on a single queue: each step relies on the rows and the id counter the
// earlier ones left, so the order of the calls matters.
TEST(TransferQueueTest, IdsStepsRewindAndEndingRows)
{
    CTransferQueue queue;
    const int a = queue.Progress_Init(1000, "a", "/l", "/r/", "UPLOAD", "Waiting...");
    const int b = queue.Progress_Init(1000, "b", "/l", "/r/", "UPLOAD", "Waiting...");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(queue.activeCount(), 2);
    // The result of Progress_Step tells whether the row was cancelled, not whether it is finished:
    // false here, true for b after OnCancel.
    EXPECT_FALSE(queue.Progress_Step(a, 600));
    // 600 + 600 would be 1200; done is held at the total of 1000.
    EXPECT_FALSE(queue.Progress_Step(a, 600)) << "done stops at the total";
    EXPECT_EQ(queue.snapshot()[0].done, 1000);
    // Going back 1500 from 1000 stops at 0 instead of turning negative.
    queue.Progress_Rewind(a, 1500);
    EXPECT_EQ(queue.snapshot()[0].done, 0);
    EXPECT_FALSE(queue.Progress_Step(42, 1)) << "an unknown id is no row";

    queue.OnCancel({1});
    EXPECT_TRUE(queue.Progress_IsCancelled(b));
    EXPECT_TRUE(queue.Progress_Step(b, 10));
    EXPECT_EQ(queue.snapshot()[1].done, 0) << "a cancelled row counts nothing";

    // The last two arguments set the message and the status; the four empty ones leave their cells
    // alone. The texts are set before Progress_Deinit, while both rows are still in the list.
    queue.Progress_UpdateText(a, QString(), QString(), QString(), QString(), "Complete.", "Completed");
    queue.Progress_UpdateText(b, QString(), QString(), QString(), QString(), "Cancelled.", "Cancelled");
    // Both rows end with the same flag, so the different outcome comes from how each one ended:
    // completed or cancelled.
    queue.Progress_Deinit(a, true);
    queue.Progress_Deinit(b, true);
    EXPECT_EQ(queue.activeCount(), 0);
    ASSERT_EQ(queue.snapshot().size(), 1u) << "the completed row goes, the cancelled one stays";
    EXPECT_EQ(queue.snapshot()[0].fileName, QStringLiteral("b"));
    EXPECT_EQ(queue.snapshot()[0].operation, QStringLiteral("UPLOAD")) << "empty texts keep the cell";
    EXPECT_EQ(queue.AddThis("c", "/l", "/r", "DELETE", "x", "Failed"), 2) << "the counter goes on";
    // These are ids, not positions: b (id 1) now stands at index 0 and the row with id 2 at index
    // 1. Both must go for the list to be empty and the counter to start over.
    queue.OnDelete({b, 2});
    EXPECT_EQ(queue.AddThis("d", "/l", "/r", "DELETE", "x", "Failed"), 0) << "an emptied list starts at 0";
}

TEST(TransferQueueTest, FailureRecordsKeepSemicolons)
{
    CTransferQueue queue;
    // Each of the three fields holds a semicolon, so any joining and splitting of the record at
    // semicolons would shift the cells compared below.
    const FailedTransfer failed{"a;b.txt", "/home/u/x;y/", "/srv;1/", "Failed to upload file."};
    queue.AddFailed(failed, "UPLOAD");
    const TransferEntry row = queue.snapshot()[0];
    EXPECT_EQ(row.fileName, failed.name);
    EXPECT_EQ(row.localPath, failed.localFolder);
    EXPECT_EQ(row.ftpPath, failed.remoteFolder);
    EXPECT_EQ(row.status, QStringLiteral("Failed"));
    EXPECT_FALSE(row.isActive());
}

TEST(TransferQueueTest, MenuCommandsFollowTheSelection)
{
    // The rows are added in this order so that their ids run from 0 to 3, the numbers the cases
    // select by.
    CTransferQueue queue;
    queue.Progress_Init(10, "w", "/l", "/r", "DOWNLOAD", "Waiting...");          // 0 waiting
    queue.AddThis("c", "/l", "/r", "DOWNLOAD", "Complete.", "Completed");        // 1 completed
    queue.AddThis("f", "/l", "/r", "UPLOAD", "Failed to upload file.", "Failed"); // 2 failed
    queue.AddThis("g", "/l", "", "DELETE", "Failed to delete.", "Failed");        // 3 failed, no FTP path
    // One waiting row is enough to allow cancelling and to forbid deleting, as {0, 1} shows.
    // Resubmitting needs every selected row to qualify: {2} passes, but row 3 without an FTP path
    // or the completed row 1 blocks it for the whole selection. An empty selection enables
    // nothing.
    struct Case {
        QVector<int> rows;
        bool del, cancel, resubmit;
    } cases[] = {
        {{0, 1}, false, true, false},
        {{2}, true, false, true},
        {{2, 3}, true, false, false},
        {{1, 2}, true, false, false},
        {{}, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(queue.CanDelete(c.rows), c.del);
        EXPECT_EQ(queue.CanCancel(c.rows), c.cancel);
        EXPECT_EQ(queue.CanResubmit(c.rows), c.resubmit);
    }
}

TEST(TransferQueueTest, ColumnWidths)
{
    // Six valid numbers are taken as they stand; the window width of 900 plays no part.
    EXPECT_EQ(CTransferQueue::ColumnWidths("10,20,30,40,50,60", 900, 1), (QVector<int>{10, 20, 30, 40, 50, 60}));
    // W = 607 - 7 = 600, S = 100.
    const QVector<int> defaults{100, 100, 200, 140, 80, 100};
    EXPECT_EQ(CTransferQueue::ColumnWidths(QString(), 607, 1), defaults);
    // One bad number discards the whole text, and so does a wrong count below: the good numbers
    // are not kept beside default ones.
    EXPECT_EQ(CTransferQueue::ColumnWidths("1,2,x,4,5,6", 607, 1), defaults);
    EXPECT_EQ(CTransferQueue::ColumnWidths("1,2,3", 607, 1), defaults);
    // Writes the same comma form that ColumnWidths reads.
    EXPECT_EQ(CTransferQueue::FormatWidths({1, 2, 3, 4, 5, 6}), QStringLiteral("1,2,3,4,5,6"));
}

// Eight threads add, step, rewind, cancel and end rows at once: ids stay unique, every count
// adds up, and the sanitizers see no race.
TEST(TransferQueueTest, EightThreadsAtOnce)
{
    CTransferQueue queue;
    constexpr int kThreads = 8;
    constexpr int kRowsEach = 200;
    std::atomic<int> cancelledSeen{0};
    std::vector<std::thread> threads;
    std::vector<std::vector<int>> ids(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRowsEach; ++i) {
                const int id = queue.Progress_Init(1000, "f", "/l", "/r", "DOWNLOAD", "Waiting...");
                ids[size_t(t)].push_back(id);
                queue.Progress_UpdateText(id, QString(), QString(), QString(), QString(), "In Progress.", QString());
                for (int k = 0; k < 10; ++k)
                    if (queue.Progress_Step(id, 100))
                        ++cancelledSeen;
                // Ten steps of 100 have filled the row; this takes it to 900 and the next step
                // back to 1000. Both must come before OnCancel, since a cancelled row counts no
                // more steps.
                queue.Progress_Rewind(id, 100);
                queue.Progress_Step(id, 100);
                // Threads 0, 2, 4 and 6 cancel their rows, the odd ones complete theirs.
                if (t % 2 == 0)
                    queue.OnCancel({id});
                const bool cancelled = queue.Progress_IsCancelled(id);
                queue.Progress_UpdateText(id, QString(), QString(), QString(), QString(), cancelled ? "Cancelled." : "Complete.",
                                          cancelled ? "Cancelled" : "Completed");
                queue.Progress_Deinit(id, true);
                // The result is dropped on purpose: the call makes a reader run against the other
                // threads' changes.
                queue.snapshot();
            }
        });
    }
    // The totals below hold only once every writer has ended.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(queue.activeCount(), 0);
    const auto rows = queue.snapshot();
    // 8 / 2 * 200 = 800 rows.
    EXPECT_EQ(rows.size(), size_t(kThreads / 2 * kRowsEach)) << "completed rows went, cancelled ones stayed";
    // Ids start again at 0 whenever the list empties, so only the rows standing together must
    // have ids of their own.
    std::vector<int> standing;
    for (const TransferEntry& row : rows)
        standing.push_back(row.id);
    // Sorting puts equal ids side by side, the only place adjacent_find looks.
    std::sort(standing.begin(), standing.end());
    EXPECT_EQ(std::adjacent_find(standing.begin(), standing.end()), standing.end()) << "no id twice among the rows";
    for (const TransferEntry& row : rows) {
        EXPECT_EQ(row.status, QStringLiteral("Cancelled"));
        // Cancelled rows keep the full count because they were cancelled after their last step.
        EXPECT_EQ(row.done, 1000);
        EXPECT_FALSE(row.hasBar);
    }
}

} // namespace
