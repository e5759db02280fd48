/*
 * Reserves the whole size as address space at once and lets two calls steer which pages have
 * memory behind them: prepare widens its range at the start to a page edge, release narrows its
 * range at both ends, so no byte outside it is lost.
 */
#include "platform/base/SparseBuffer.h"

#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::int64_t pageSize()
{
    static const std::int64_t page = std::int64_t(::sysconf(_SC_PAGESIZE));
    return page;
}

} // namespace

// A size of 0 or less still maps one byte, since mmap refuses a length of 0.
SparseBuffer::SparseBuffer(std::int64_t size)
    : m_size(size), m_mapped(size > 0 ? size : 1)
{
    void* p = ::mmap(nullptr, size_t(m_mapped), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<char*>(p);
#ifdef MADV_NOHUGEPAGE
    // A huge page would back a whole 2 MiB for the first window written into it.
    ::madvise(p, size_t(m_mapped), MADV_NOHUGEPAGE);
#endif
}

SparseBuffer::~SparseBuffer()
{
    ::munmap(m_data, size_t(m_mapped));
}

void SparseBuffer::release(std::int64_t from, std::int64_t to)
{
    const std::int64_t page = pageSize();
    // With pages of 4096 bytes, release(100, 10000) gives back [4096, 8192) only.
    const std::int64_t begin = (from + page - 1) / page * page;
    const std::int64_t end = to / page * page;
    if (end > begin)
        ::madvise(m_data + begin, size_t(end - begin), MADV_DONTNEED);
}

void SparseBuffer::prepare(std::int64_t from, std::int64_t to)
{
#ifdef MADV_POPULATE_WRITE
    const std::int64_t page = pageSize();
    const std::int64_t begin = from / page * page;
    const std::int64_t end = to < m_mapped ? to : m_mapped;
    if (end > begin)
        ::madvise(m_data + begin, size_t(end - begin), MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}
