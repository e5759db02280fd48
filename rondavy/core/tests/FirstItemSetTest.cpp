// The set of first items by key that the merge's lookups use.
#include "rondavy/core/FirstItemSet.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

struct Item {
    int key;
    int order;
};

struct KeyHash {
    size_t operator()(const Item* item) const { return std::hash<int>()(item->key); }
};
/// Every key in one home slot: each lookup walks the whole run the keys before it made.
struct OneHome {
    size_t operator()(const Item*) const { return 7; }
};
/// Keys that differ only above the bits a small table would take as its index.
struct HighBitsOnly {
    size_t operator()(const Item* item) const { return size_t(item->key) << 40; }
};
struct SameKey {
    bool operator()(const Item* a, const Item* b) const { return a->key == b->key; }
};

template <class Hash>
void CheckFirstWinsAndEveryKeyIsFound(int keys, bool reserve)
{
    std::deque<Item> items;   // stable addresses
    FirstItemSet<Item, Hash, SameKey> set;
    if (reserve)
        set.reserve(size_t(keys));
    // Each key twice, the second after all the firsts: the first stays.
    for (int round = 0; round < 2; ++round) {
        for (int key = 0; key < keys; ++key) {
            items.push_back(Item{key, round});
            const auto [held, added] = set.insert(&items.back());
            ASSERT_EQ(added, round == 0) << "key " << key;
            ASSERT_EQ(held->key, key);
            ASSERT_EQ(held->order, 0) << "key " << key;
        }
    }
    EXPECT_EQ(set.size(), size_t(keys));
    for (int key = 0; key < keys; ++key) {
        const Item probe{key, -1};
        const Item* found = set.find(&probe);
        ASSERT_NE(found, nullptr) << "key " << key;
        EXPECT_EQ(found->key, key);
        EXPECT_EQ(found->order, 0);
    }
    for (int key : {-1, keys, keys + 1000}) {
        const Item probe{key, -1};
        EXPECT_FALSE(set.contains(&probe)) << "key " << key;
    }
}

TEST(FirstItemSetTest, KeepsTheFirstOfEqualItemsAndFindsEveryKey)
{
    // Across growth from empty and with room made first; with a spread hash, with every hash
    // alike (the probe must go on past other keys) and with hashes alike in their low bits.
    for (bool reserve : {false, true}) {
        SCOPED_TRACE(reserve ? "reserved" : "grown");
        CheckFirstWinsAndEveryKeyIsFound<KeyHash>(5000, reserve);
        CheckFirstWinsAndEveryKeyIsFound<OneHome>(300, reserve);
        CheckFirstWinsAndEveryKeyIsFound<HighBitsOnly>(5000, reserve);
    }
}

TEST(FirstItemSetTest, AnEmptySetFindsNothing)
{
    FirstItemSet<Item, KeyHash, SameKey> set;
    const Item probe{1, 0};
    EXPECT_EQ(set.find(&probe), nullptr);
    EXPECT_EQ(set.size(), 0u);
    set.reserve(10);
    EXPECT_FALSE(set.contains(&probe));
}

} // namespace
