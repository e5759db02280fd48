#include "Common/system/RecordArena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// Each live slot carries its own number in every byte-sized word, so that two addresses that overlap
// or a slot handed out twice show as a changed pattern.
struct Live {
    void* slot;
    std::uint32_t tag;
};

void fill(void* slot, std::size_t size, std::uint32_t tag)
{
    auto* words = static_cast<std::uint32_t*>(slot);
    for (std::size_t i = 0; i < size / sizeof(std::uint32_t); ++i)
        words[i] = tag;
}

bool intact(const Live& live, std::size_t size)
{
    const auto* words = static_cast<const std::uint32_t*>(live.slot);
    for (std::size_t i = 0; i < size / sizeof(std::uint32_t); ++i) {
        if (words[i] != live.tag)
            return false;
    }
    return true;
}

} // namespace

// Slots made and freed in a random order, through several huge blocks: every live slot is aligned,
// apart from every other and keeps what was written to it; a freed slot is handed out again
// before the blocks grow, and once every slot is freed only the first block is held.
TEST(RecordArena, RandomLivesKeepEverySlotApartAndGiveTheBlocksBack)
{
    struct Case {
        std::size_t size;
        std::size_t alignment;
    };
    for (const Case c : {Case{264, 8}, Case{40, 16}, Case{3, 8}}) {
        SCOPED_TRACE(c.size);
        RecordArena arena(c.size, c.alignment);
        std::mt19937 random(static_cast<unsigned>(c.size));
        std::vector<Live> live;
        std::uint32_t nextTag = 1;
        // Through a few huge blocks for records of a real size; small addresses stop earlier.
        const std::size_t target = std::min<std::size_t>(3 * RecordArena::kHugeBlock / std::max<std::size_t>(c.size, 8) + 1000, 40000);
        for (int round = 0; round < 4; ++round) {
            while (live.size() < target) {
                void* slot = arena.Allocate();
                ASSERT_EQ(reinterpret_cast<std::uintptr_t>(slot) % c.alignment, 0u);
                fill(slot, std::max<std::size_t>(c.size, 4), nextTag);
                live.push_back({slot, nextTag++});
            }
            EXPECT_EQ(arena.Live(), live.size());
            const std::size_t heldFull = arena.BytesHeld();
            std::shuffle(live.begin(), live.end(), random);
            for (std::size_t i = 0; i < live.size() / 2; ++i)
                arena.Free(live[i].slot);
            live.erase(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(live.size() / 2));
            // As many again as were freed: the freed addresses serve them, the blocks do not grow.
            while (live.size() < target) {
                void* slot = arena.Allocate();
                fill(slot, std::max<std::size_t>(c.size, 4), nextTag);
                live.push_back({slot, nextTag++});
            }
            EXPECT_EQ(arena.BytesHeld(), heldFull);
            std::vector<void*> addresses;
            for (const Live& one : live) {
                ASSERT_TRUE(intact(one, std::max<std::size_t>(c.size, 4))) << one.tag;
                addresses.push_back(one.slot);
            }
            std::sort(addresses.begin(), addresses.end());
            EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
        }
        for (const Live& one : live)
            arena.Free(one.slot);
        EXPECT_EQ(arena.Live(), 0u);
        EXPECT_LE(arena.BytesHeld(), RecordArena::kFirstBlock);
        void* again = arena.Allocate();
        fill(again, std::max<std::size_t>(c.size, 4), 7);
        arena.Free(again);
    }
}

// Threads that make and free addresses at once never get one slot twice.
TEST(RecordArena, ThreadsShareOneArena)
{
    RecordArena arena(64, 8);
    constexpr int kThreads = 4;
    constexpr int kSlots = 20000;
    std::vector<std::thread> threads;
    std::vector<char> ok(kThreads, 0);   // one byte per thread: a bit vector would share words
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&arena, &ok, t] {
            std::vector<Live> mine;
            for (int i = 0; i < kSlots; ++i) {
                void* slot = arena.Allocate();
                const auto tag = static_cast<std::uint32_t>(t * kSlots + i + 1);
                fill(slot, 64, tag);
                mine.push_back({slot, tag});
                if (i % 3 == 2) {
                    arena.Free(mine[mine.size() - 2].slot);
                    mine.erase(mine.end() - 2);
                }
            }
            ok[static_cast<size_t>(t)] = std::all_of(mine.begin(), mine.end(), [](const Live& one) { return intact(one, 64); });
            for (const Live& one : mine)
                arena.Free(one.slot);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(ok[static_cast<size_t>(t)]) << t;
    EXPECT_EQ(arena.Live(), 0u);
}
