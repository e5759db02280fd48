// Programs of the suite write the same hive at once; none may lose another's values.
#include "platform/Registry.h"
#include "platform/RegistryHive.h"
#include "testsupport/TempRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace plat;

namespace {

constexpr RegRoot kUser = RegRoot::CurrentUser;
const QString kKey = QStringLiteral("Software\\Shared");

// Each writer has names of its own, such as "w2-v7" for writer 2 and i 7. Writers therefore never
// overwrite one another, and a name missing at the end points to a lost write.
QString valueName(int writer, int i)
{
    return QStringLiteral("w%1-v%2").arg(writer).arg(i);
}

constexpr int kGroup = 10;

// Writes count values of one writer, alone or in batches of kGroup; true when every write
// (and every batch's rewrite) succeeded.
bool writeValues(int writer, int count, bool inBatches = false)
{
    // The registry call stands left of "&& ok" so that it still runs after a failure; the other
    // way round, the first failure would skip the writes that remain.
    bool ok = true;
    for (int first = 0; first < count; first += kGroup) {
        // The optional lives for one pass of the loop, so each group of ten gets a batch of its
        // own: 200 values make 20 batches.
        std::optional<RegistryBatch> batch;
        if (inBatches)
            batch.emplace();
        for (int i = first; i < std::min(first + kGroup, count); ++i)
            ok = Registry::setValue(kUser, kKey, valueName(writer, i), RegValue::fromDWord(quint32(i))) == RegOk && ok;
        if (batch)
            ok = batch->commit() == RegOk && ok;
    }
    return ok;
}

void expectAllValues(int writers, int count)
{
    // Without the reset a tree kept in this process could answer instead of the file. The count
    // also catches values that should not be there.
    Registry::resetCache();
    EXPECT_EQ(Registry::enumValues(kUser, kKey).size(), writers * count);
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < count; ++i) {
            RegValue v;
            ASSERT_EQ(Registry::queryValue(kUser, kKey, valueName(w, i), v), RegOk) << valueName(w, i).toStdString();
            EXPECT_EQ(v, RegValue::fromDWord(quint32(i)));
        }
    }
}

class RegistryConcurrency : public ::testing::TestWithParam<bool> {};

TEST_P(RegistryConcurrency, ProcessesWritingAtOnceLoseNothing)
{
    testsupport::TempRegistry registry;
    const bool inBatches = GetParam();
    constexpr int kWriters = 4, kValues = 200;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        // The child must close its copy of the write end: read() sees the end of the pipe only
        // when no process holds that end open, so a child keeping it would wait for itself.
        if (pid == 0) {
            // Only registry calls in the child, then out without running the parent's exit code.
            ::close(start[1]);
            char byte;
            (void)!::read(start[0], &byte, 1); // returns when the parent closes its end: all go
            ::_exit(writeValues(w, kValues, inBatches) ? 0 : 1);
        }
        // EXPECT and break, not ASSERT: the pipe must still be closed and the children already
        // started must be waited for. The size check after the loop then ends the test.
        EXPECT_GT(pid, 0);
        if (pid < 0)
            break;
        children.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_EQ(int(children.size()), kWriters);
    expectAllValues(kWriters, kValues);
}

TEST_P(RegistryConcurrency, ThreadsWritingAtOnceLoseNothing)
{
    testsupport::TempRegistry registry;
    const bool inBatches = GetParam();
    constexpr int kWriters = 4, kValues = 50;
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    const quint64 rewrites = reg::hiveRewrites();
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([w, inBatches, &failures] {
            if (!writeValues(w, kValues, inBatches))
                ++failures;
            for (int i = 0; i < kValues; ++i) // reads race with the other writers
                Registry::enumValues(kUser, kKey);
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    // Alone, 4 * 50 = 200 values take 200 rewrites; in batches of ten they take 200 / 10 = 20.
    EXPECT_EQ(reg::hiveRewrites() - rewrites, quint64(inBatches ? kWriters * kValues / kGroup : kWriters * kValues));
    expectAllValues(kWriters, kValues);
}

INSTANTIATE_TEST_SUITE_P(AloneAndInBatches, RegistryConcurrency, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "InBatches" : "Alone"; });

} // namespace
