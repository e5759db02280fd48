#include "Common/system/RecordArena.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define RECORD_ARENA_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RECORD_ARENA_PLAIN 1
#endif
#endif
#ifndef RECORD_ARENA_PLAIN
#define RECORD_ARENA_PLAIN 0
#endif

namespace {

std::size_t slotSize(std::size_t recordSize, std::size_t alignment)
{
    alignment = std::max(alignment, alignof(void*));
    const std::size_t size = std::max(recordSize, sizeof(void*));
    return (size + alignment - 1) / alignment * alignment;
}

// A mapping of size bytes aligned to kHugeBlock when huge, so that the kernel can back it with
// one huge page; null when none is to be had.
void* mapBlock(std::size_t size, bool huge)
{
    if (!huge) {
        void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return base == MAP_FAILED ? nullptr : base;
    }
    const std::size_t mapped = size + RecordArena::kHugeBlock;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + RecordArena::kHugeBlock - 1) & ~(RecordArena::kHugeBlock - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + size;
    if (start + mapped > tail)
        ::munmap(reinterpret_cast<void*>(tail), start + mapped - tail);
    void* base = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the block works the same, page by page.
    ::madvise(base, size, MADV_HUGEPAGE);
    return base;
}

} // namespace

RecordArena::RecordArena(std::size_t recordSize, std::size_t alignment)
    : m_recordSize(slotSize(recordSize, alignment))
{
}

RecordArena::~RecordArena()
{
    release(false);
}

void* RecordArena::Allocate()
{
    if (RECORD_ARENA_PLAIN) {
        void* slot = ::operator new(m_recordSize);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_live;
        return slot;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    void* slot = nullptr;
    if (m_free) {
        slot = m_free;
        m_free = m_free->next;
    } else {
        if (static_cast<std::size_t>(m_end - m_next) < m_recordSize)
            grow();
        slot = m_next;
        m_next += m_recordSize;
    }
    ++m_live;
    return slot;
}

void RecordArena::Free(void* slot) noexcept
{
    if (!slot)
        return;
    if (RECORD_ARENA_PLAIN) {
        ::operator delete(slot);
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_live;
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto* freed = static_cast<FreeSlot*>(slot);
    freed->next = m_free;
    m_free = freed;
    if (--m_live == 0)
        release(true);
}

std::size_t RecordArena::Live() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_live;
}

std::size_t RecordArena::BytesHeld() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

void RecordArena::grow()
{
    // The rest of the current block, too small for a record, stays unused. After the first
    // block every one is a huge page: blocks doubling up to one would cost a page fault for each
    // of their 4 KiB pages, about five hundred for the first two megabytes of records.
    const bool huge = !m_blocks.empty();
    const std::size_t size = huge ? kHugeBlock : kFirstBlock;
    m_blocks.reserve(m_blocks.size() + 1);   // may throw before anything is mapped
    void* base = mapBlock(size, huge);
    if (!base)
        throw std::bad_alloc();
    m_blocks.push_back({base, size});
    m_held += size;
    m_next = static_cast<char*>(base);
    m_end = m_next + size;
}

void RecordArena::release(bool keepFirst) noexcept
{
    // The first block stays for the next records: a record made and freed again and again
    // would otherwise map and fault in a block each time.
    const std::size_t kept = keepFirst && !m_blocks.empty() ? 1 : 0;
    for (std::size_t i = kept; i < m_blocks.size(); ++i)
        ::munmap(m_blocks[i].base, m_blocks[i].size);
    m_blocks.resize(kept);
    m_free = nullptr;
    m_held = kept ? m_blocks.front().size : 0;
    m_next = kept ? static_cast<char*>(m_blocks.front().base) : nullptr;
    m_end = kept ? m_next + m_held : nullptr;
}
