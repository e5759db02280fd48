// The worker thread's events and its cooperative Stop, and a search stopped in the middle: no
// row of it reaches the consumer afterwards, and no file it was replacing is left half done.
#include "Common/files/DirEntries.h"
#include "pellusk/core/walk/SearchWorker.h"
#include "pellusk/core/walk/WorkerThread.h"
#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

using pellusk::CWorkerThread;
using pellusk::SearchEvent;
using pellusk::SearchParams;
using pellusk::SearchResults;
using pellusk::SearchWorker;

// A door a worker waits at until the test opens it; the test can wait until someone knocked.
class Gate {
public:
    // The knock is counted and announced before the wait, so WaitForKnock can return while the
    // knocker is still held. The gate never shuts again: a Knock after Open is counted and returns
    // at once.
    void Knock()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_knocks;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void WaitForKnock()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count is tested, so a knock made before this call lets it through as well.
        m_changed.wait(lock, [this] { return m_knocks > 0; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, or a knocker could find it false, miss the notification and then
        // sleep for good.
        m_open = true;
        m_changed.notify_all();
    }
    int Knocks()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_knocks;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_knocks = 0;
    bool m_open = false;
};

// Stop gives true both before the first Start and after the thread has ended; Start refuses while
// a thread is there.
TEST(WorkerThreadTest, StopWithoutAThreadOrTwiceReturnsTrue)
{
    CWorkerThread worker;
    EXPECT_TRUE(worker.Stop());
    ASSERT_TRUE(worker.Start());
    EXPECT_FALSE(worker.Start()) << "one thread at a time";
    EXPECT_TRUE(worker.Stop());
    EXPECT_TRUE(worker.Stop());
}

TEST(WorkerThreadTest, SignalsWhileACallbackRunsMakeOneMoreRunAndStopWinsOverThem)
{
    Gate gate;
    std::atomic<int> runs{0};
    CWorkerThread worker;
    const int event = worker.AddEntry({[&](void*) {
        // The old value is 0 for the first run alone, so only that run is held at the gate.
        if (runs++ == 0)
            gate.Knock();
        return 0;
    }, nullptr});
    worker.Start();
    worker.SetEvent(event);
    // The first run must have begun, and so have reset the event, before the next two signals;
    // otherwise they could merge with the first one and runs would end at 1.
    gate.WaitForKnock();
    worker.SetEvent(event);
    worker.SetEvent(event);
    gate.Open();
    worker.WaitIdle();
    EXPECT_EQ(runs.load(), 2) << "an event resets as its callback starts: two signals while it ran make one run";

    Gate second;
    runs = 0;
    CWorkerThread stopped;
    const int blocked = stopped.AddEntry({[&](void*) {
        ++runs;
        second.Knock();
        return 0;
    }, nullptr});
    stopped.Start();
    stopped.SetEvent(blocked);
    second.WaitForKnock();
    stopped.SetEvent(blocked);
    // Both events are pending when the held callback returns, and the stop event was signalled
    // last, so the single run shows that the order of the signals does not decide.
    stopped.SetEvent(0);
    second.Open();
    stopped.WaitIdle();
    EXPECT_EQ(runs.load(), 1) << "the stop event, entry 0, wins over a pending signal";
}

TEST(WorkerThreadTest, StopNeverKillsARunningCallback)
{
    // The callback outlives Stop's wait: Stop returns, the callback runs to its end, and the
    // next thread runs nothing before it has.
    Gate gate;
    // The flags and the gate are declared before the worker and so destroyed after it, as the
    // callbacks hold references to them.
    std::atomic<bool> finished{false};
    std::atomic<bool> ranAfterFinish{false};
    CWorkerThread worker;
    const int slow = worker.AddEntry({[&](void*) {
        gate.Knock();
        finished = true;
        return 0;
    }, nullptr});
    worker.Start();
    worker.SetEvent(slow);
    gate.WaitForKnock();
    // The gate is still shut, so the callback cannot end and Stop has to give up its wait.
    EXPECT_FALSE(worker.Stop()) << "still running after the wait";
    worker.Reset();
    const int next = worker.AddEntry({[&](void*) {
        ranAfterFinish = finished.load();
        return 0;
    }, nullptr});
    worker.Start();
    // Signalled while the old callback is still held: a thread that ran this entry too early would
    // store false, as finished is not set yet.
    worker.SetEvent(next);
    gate.Open();
    worker.WaitIdle();
    EXPECT_TRUE(ranAfterFinish.load());
}

// Builds 300 files spread over the folders f0 to f6 by i % 7, so file 9 is f2/file9.txt. Each test
// stops a search over them while its first row is being handed on.
class StoppedSearchTest : public ::testing::Test {
protected:
    StoppedSearchTest() : tree(dir.path())
    {
        for (int i = 0; i < kFiles; ++i)
            tree.file(QStringLiteral("f%1/file%2.txt").arg(i % 7).arg(i), Original(i));
    }
    // Each content carries its own number and two different line ends, so a mixed-up file or a
    // changed line end matches neither Original nor Replaced.
    static QByteArray Original(int i) { return QByteArray("key line ").append(QByteArray::number(i)).append("\nkey\r\nend"); }
    static QByteArray Replaced(int i) { return QByteArray("new line ").append(QByteArray::number(i)).append("\nnew\r\nend"); }

    // Folder list and search root are the same folder, so a backup keeps the file's relative path
    // below the backup folder.
    SearchParams Params() const
    {
        SearchParams params;
        params.strFolderList = dir.path();
        params.strSearchRoot = dir.path();
        params.arrFileSpecs = QStringList{"*.txt"};
        params.strSearchKey = QStringLiteral("key");
        return params;
    }

    static constexpr int kFiles = 300;
    // Must stay before tree, which is constructed from its path: members are constructed in the
    // order they are declared.
    testsupport::TempDir dir;
    testsupport::TreeBuilder tree;
};

TEST_F(StoppedSearchTest, NothingOfAStoppedSearchReachesTheConsumer)
{
    Gate gate;
    std::atomic<bool> holding{true};
    SearchResults results([&] {
        if (holding)
            gate.Knock();   // the search is held right after its first row
    });
    {
        SearchWorker worker(results, 3);
        const quint64 stoppedGeneration = worker.Find(Params());
        gate.WaitForKnock();
        // Stop comes before the gate opens; the other way round, the search could run to its end
        // first.
        worker.Stop();
        holding = false;
        gate.Open();
        EXPECT_TRUE(results.Take().empty()) << "the stopped search's first row is gone with it";
        EXPECT_NE(results.Generation(), stoppedGeneration);

        // The next search runs only after the stopped one has ended, and alone fills the list.
        const quint64 next = worker.Find(Params());
        worker.WaitIdle();
        EXPECT_EQ(results.Generation(), next);
        int rows = 0, finished = 0;
        for (const SearchEvent& event : results.Take()) {
            // A comparison adds 1 or 0, so events of other kinds, such as notes, count in neither
            // sum.
            rows += event.kind == SearchEvent::Row;
            finished += event.kind == SearchEvent::Finished;
        }
        EXPECT_EQ(rows, kFiles);
        EXPECT_EQ(finished, 1);
    }
    EXPECT_TRUE(results.Take().empty());
}

TEST_F(StoppedSearchTest, AReplaceStoppedMidwayLeavesEachFileWholeAndRecoverable)
{
    Gate gate;
    std::atomic<bool> holding{true};
    SearchResults results([&] {
        if (holding)
            gate.Knock();
    });
    SearchParams params = Params();
    params.bReplace = true;
    params.bBackupBeforeReplace = true;
    params.strReplaceText = QStringLiteral("new");
    {
        SearchWorker worker(results, 4);
        worker.Find(params);
        // A replaced file's row is finished only when its batch is committed, so a first row means
        // that at least one file is already in place. The lower bound on replaced rests on this.
        gate.WaitForKnock();
        worker.Stop();
        holding = false;
        gate.Open();
    }   // the stopped search has ended once the worker is gone
    EXPECT_TRUE(results.Take().empty());

    int replaced = 0;
    for (int i = 0; i < kFiles; ++i) {
        const QString relative = QStringLiteral("f%1/file%2.txt").arg(i % 7).arg(i);
        const QByteArray now = tree.read(relative);
        // A file passes only with its complete new or its complete old bytes; one written halfway
        // equals neither. Only a replaced file must have a backup, and that has to hold the old
        // bytes.
        if (now == Replaced(i)) {
            ++replaced;
            EXPECT_EQ(tree.read(QStringLiteral("_$pelluskbackup/") + relative), Original(i)) << relative.toStdString();
        } else {
            EXPECT_EQ(now, Original(i)) << relative.toStdString() << " is neither old nor new";
        }
    }
    EXPECT_GE(replaced, 1);
    EXPECT_LT(replaced, kFiles) << "the stop came before the end";
    // Nothing but the files and their backups: no temporary file left behind.
    for (int f = 0; f < 7; ++f) {
        const std::vector<DirEntry> entries = ReadDirEntries(plat::encodePath(tree.path(QStringLiteral("f%1").arg(f))), false);
        for (const DirEntry& entry : entries)
            EXPECT_TRUE(entry.name.startsWith("file") && entry.name.endsWith(".txt")) << entry.name.toStdString();
    }
}

} // namespace
