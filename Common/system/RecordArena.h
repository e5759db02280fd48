#pragma once
// Memory for many records of one size that live and die together: the folder compare's tree of
// a few hundred thousand records. Records come from big blocks, one after the other, and a freed
// record's slot is handed out again before the blocks grow; once every record is freed the blocks
// go back to the system (but the first).
//
// Past the first, small block, a block is a huge page of its own (advised, where the kernel
// allows it): a big tree then takes one page fault per two megabytes instead of one per four
// kilobytes, which on a virtual machine costs more than the reading of the folders. Safe to use from any
// thread. Built for an address sanitizer, every record is a block of the general allocator, so
// that the sanitizer still sees each record's life.
#include <cstddef>
#include <mutex>
#include <vector>

class RecordArena {
public:
    /// Slots of recordSize bytes (at least a pointer's size) at the given alignment (a power of
    /// two, at least a pointer's).
    explicit RecordArena(std::size_t recordSize, std::size_t alignment = alignof(std::max_align_t));
    ~RecordArena();
    RecordArena(const RecordArena&) = delete;
    RecordArena& operator=(const RecordArena&) = delete;

    /// A slot of the record size; throws std::bad_alloc when no memory is to be had.
    void* Allocate();
    /// Returns a slot that Allocate gave out.
    void Free(void* slot) noexcept;

    /// Slots given out and not freed.
    std::size_t Live() const;
    /// Bytes of the blocks held (once every record is freed, only the first block's).
    std::size_t BytesHeld() const;

    /// The first block is small (a small tree stays small); every later one is one huge page.
    static constexpr std::size_t kFirstBlock = 64 * 1024;
    static constexpr std::size_t kHugeBlock = 2 * 1024 * 1024;

private:
    struct FreeSlot {
        FreeSlot* next;
    };
    struct Block {
        void* base;
        std::size_t size;
    };
    void grow();
    void release(bool keepFirst) noexcept;

    const std::size_t m_recordSize;
    mutable std::mutex m_mutex;
    std::vector<Block> m_blocks;
    FreeSlot* m_free = nullptr;
    char* m_next = nullptr;
    char* m_end = nullptr;
    std::size_t m_live = 0;
    std::size_t m_held = 0;
};
