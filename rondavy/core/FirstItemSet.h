#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

/// A set of items held by pointer, by a key that Hash and Equal read from the items; the first
/// of equal items stays. An open table of slots (the hash and the item), probed in a line: a
/// lookup reads one run of slots and only the items whose hash matches, where a table of linked
/// nodes visits a node allocated apart for every entry. On a large list most of a lookup's time
/// is spent waiting on memory, so the fewer places it reads the better. Items are added, never
/// removed.
template <class T, class Hash, class Equal>
class FirstItemSet {
public:
    /// Room for count items without a rehash.
    void reserve(size_t count)
    {
        if (count * 2 > m_slots.size())
            rehash(count * 2);
    }

    /// Adds item when no equal item is held: {item, true}; else {the item held, false}.
    std::pair<const T*, bool> insert(const T* item)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            rehash(std::max<size_t>(16, m_slots.size() * 2));
        const size_t hash = Hash()(item);
        size_t i = home(hash);
        for (;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (!slot.item)
                break;
            if (slot.hash == hash && Equal()(slot.item, item))
                return {slot.item, false};
        }
        m_slots[i] = Slot{hash, item};
        ++m_size;
        return {item, true};
    }

    /// The item held equal to key, null when none is.
    const T* find(const T* key) const
    {
        if (m_slots.empty())
            return nullptr;
        const size_t hash = Hash()(key);
        for (size_t i = home(hash);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (!slot.item)
                return nullptr;
            if (slot.hash == hash && Equal()(slot.item, key))
                return slot.item;
        }
    }

    bool contains(const T* key) const { return find(key) != nullptr; }
    size_t size() const { return m_size; }

private:
    struct Slot {
        size_t hash = 0;
        const T* item = nullptr;
    };

    /// The first slot to look at: the high bits of the hash times 2^64 / phi, so that a hash
    /// whose low bits vary little still spreads over the table.
    size_t home(size_t hash) const { return size_t((std::uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> m_shift); }

    void rehash(size_t wanted)
    {
        size_t capacity = 16;
        int bits = 4;
        while (capacity < wanted) {
            capacity *= 2;
            ++bits;
        }
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(capacity));
        m_mask = capacity - 1;
        m_shift = 64 - bits;
        for (const Slot& slot : old) {
            if (!slot.item)
                continue;
            size_t i = home(slot.hash);
            while (m_slots[i].item)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_size = 0;
};
