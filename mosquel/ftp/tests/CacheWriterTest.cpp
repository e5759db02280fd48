#include "mosquel/ftp/CacheWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Jobs posted faster than they run, through a queue of one or of many: each runs once, in the
// order posted, off the posting thread, and all have run when the writer is gone.
TEST(CacheWriterTest, RunsEveryJobInOrderBeforeItGoes)
{
    for (const size_t room : {size_t(1), size_t(4), size_t(32)}) {
        SCOPED_TRACE(room);
        std::vector<int> done; // written by the writer's thread only, read after it has gone
        std::atomic<bool> onPoster{false};
        const std::thread::id poster = std::this_thread::get_id();
        {
            CacheWriter writer(room);
            for (int i = 0; i < 200; ++i) {
                writer.post([&done, &onPoster, poster, i] {
                    if (std::this_thread::get_id() == poster)
                        onPoster = true;
                    if (i % 50 == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the queue fills
                    done.push_back(i);
                });
            }
        }
        ASSERT_EQ(done.size(), 200u);
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(done[size_t(i)], i);
        EXPECT_FALSE(onPoster);
    }
}

} // namespace
