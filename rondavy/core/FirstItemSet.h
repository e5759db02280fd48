#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

/// An open table of slots, each the hash of an entry and a Value that finds it (a pointer to
/// it, or a number in the owner's own list; a value-initialised Value marks a free slot), probed
/// in a line from a home slot. A lookup reads one run of slots and only the entries whose hash
/// matches, where a table of linked nodes visits a node allocated apart for every entry; on a
/// large list most of a lookup's time is spent waiting on memory, so the fewer places it reads
/// the better. Entries are added, never removed; the table keeps at most half its slots full.
template <class Value>
class HashSlots {
public:
    /// Room for count entries without a rehash.
    void reserve(size_t count)
    {
        if (count * 2 > m_slots.size())
            rehash(count * 2);
    }

    /// The value of the first entry with this hash that matches(value) accepts; Value() when none.
    template <class Matches>
    Value find(size_t hash, const Matches& matches) const
    {
        if (m_slots.empty())
            return Value();
        for (size_t i = home(hash);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.value == Value())
                return Value();
            if (slot.hash == hash && matches(slot.value))
                return slot.value;
        }
    }

    /// Adds an entry (not Value()); the caller has made sure no equal one is held.
    void add(size_t hash, Value value)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            rehash(m_slots.size() < 8 ? 16 : m_slots.size() * 2);
        place(hash, value);
        ++m_size;
    }

    size_t size() const { return m_size; }

private:
    struct Slot {
        size_t hash = 0;
        Value value = Value();
    };

    /// The first slot to look at: the high bits of the hash times 2^64 / phi, so that a hash
    /// whose low bits vary little still spreads over the table.
    size_t home(size_t hash) const { return size_t((std::uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> m_shift); }

    void place(size_t hash, Value value)
    {
        size_t i = home(hash);
        while (!(m_slots[i].value == Value()))
            i = (i + 1) & m_mask;
        m_slots[i] = Slot{hash, value};
    }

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
        for (const Slot& slot : old)
            if (!(slot.value == Value()))
                place(slot.hash, slot.value);
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_size = 0;
};

/// A set of items held by pointer, by a key that Hash and Equal read from the items; the first
/// of equal items stays. The slots hold the items themselves.
template <class T, class Hash, class Equal>
class FirstItemSet {
public:
    /// Room for count items without a rehash.
    void reserve(size_t count) { m_slots.reserve(count); }

    /// Adds item when no equal item is held: {item, true}; else {the item held, false}.
    std::pair<const T*, bool> insert(const T* item)
    {
        const size_t hash = Hash()(item);
        if (const T* held = m_slots.find(hash, [item](const T* other) { return Equal()(other, item); }))
            return {held, false};
        m_slots.add(hash, item);
        return {item, true};
    }

    /// The item held equal to key, null when none is.
    const T* find(const T* key) const
    {
        return m_slots.find(Hash()(key), [key](const T* other) { return Equal()(other, key); });
    }

    bool contains(const T* key) const { return find(key) != nullptr; }
    size_t size() const { return m_slots.size(); }

private:
    HashSlots<const T*> m_slots;
};
