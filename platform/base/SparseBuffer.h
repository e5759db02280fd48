#pragma once
// A buffer of fixed size that takes memory only where it is written: an anonymous private
// mapping, whose pages the system backs on the first write. Pages given back read as zero
// bytes again and cost nothing until written anew. The line reader reads a file into one at
// the file's own offsets and gives back the parts it no longer needs.
#include <cstdint>

class SparseBuffer {
public:
    /// Throws std::bad_alloc when the address space cannot be had.
    explicit SparseBuffer(std::int64_t size);
    ~SparseBuffer();
    SparseBuffer(const SparseBuffer&) = delete;
    SparseBuffer& operator=(const SparseBuffer&) = delete;

    char* data() const { return m_data; }
    std::int64_t size() const { return m_size; }

    /// Gives back the pages that lie wholly inside [from, to). Bytes in the pages at either
    /// edge stay as they are.
    void release(std::int64_t from, std::int64_t to);
    /// Asks for the pages of [from, to) in one call ahead of writes that fill them: cheaper
    /// than one fault per page. Only a hint.
    void prepare(std::int64_t from, std::int64_t to);

private:
    char* m_data = nullptr;
    std::int64_t m_size = 0;
    std::int64_t m_mapped = 0;
};
