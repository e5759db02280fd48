#include "platform/FileStartRead.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

namespace {

// Rings turned off by a test, or found not to work on this system (then no thread tries again).
std::atomic<bool> g_enabled{true};
std::atomic<bool> g_unavailable{false};

constexpr unsigned kEntries = 4;   // one file's open, read and close at a time
constexpr uint64_t kOpenTag = 1, kReadTag = 2, kCloseTag = 3;

int ringSetup(unsigned entries, io_uring_params* params)
{
    return static_cast<int>(::syscall(__NR_io_uring_setup, entries, params));
}

int ringEnter(int fd, unsigned submit, unsigned complete)
{
    return static_cast<int>(::syscall(__NR_io_uring_enter, fd, submit, complete, IORING_ENTER_GETEVENTS, nullptr, 0));
}

/// One thread's ring with one registered file slot and a buffer the reads go to. Every request
/// is reaped before read() returns; the buffer and the ring live as long as the thread. A ring
/// that failed in a way that may leave a request under way is never used again and is left as
/// it is (nothing of it is freed), so that nothing the kernel still writes lands in freed memory.
class FileStartRing {
public:
    FileStartRing() { m_usable = setUp(); }
    ~FileStartRing()
    {
        if (m_abandoned)
            return;
        if (m_entries != MAP_FAILED)
            ::munmap(m_entries, m_entriesSize);
        if (m_sqRing != MAP_FAILED)
            ::munmap(m_sqRing, m_sqRingSize);
        if (m_fd >= 0)
            ::close(m_fd);
        std::free(m_buffer);
    }
    FileStartRing(const FileStartRing&) = delete;
    FileStartRing& operator=(const FileStartRing&) = delete;

    bool usable() const { return m_usable; }

    long read(int dirFd, const char* name, size_t size, const char** data)
    {
        if (!m_usable)
            return -ENOSYS;
        if (size > m_bufferSize) {
            char* grown = static_cast<char*>(std::realloc(m_buffer, size));
            if (!grown)
                return -ENOMEM;
            m_buffer = grown;
            m_bufferSize = size;
        }
        // Open into the registered slot, read from it, close it: one chain. The close is hard
        // linked, so that it runs after a failed (or short) read too.
        io_uring_sqe* open = nextEntry();
        open->opcode = IORING_OP_OPENAT;
        open->fd = dirFd;
        open->addr = reinterpret_cast<uintptr_t>(name);
        open->open_flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;   // no O_CLOEXEC: in no table
        open->file_index = 1;   // slot 0
        open->flags = IOSQE_IO_LINK;
        open->user_data = kOpenTag;
        io_uring_sqe* read = nextEntry();
        read->opcode = IORING_OP_READ;
        read->fd = 0;
        read->flags = IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
        read->addr = reinterpret_cast<uintptr_t>(m_buffer);
        read->len = static_cast<uint32_t>(size);
        read->off = 0;
        read->user_data = kReadTag;
        io_uring_sqe* close = nextEntry();
        close->opcode = IORING_OP_CLOSE;
        close->file_index = 1;
        close->user_data = kCloseTag;
        __atomic_store_n(m_sqTail, m_tail, __ATOMIC_RELEASE);

        int submitted = -1;
        do {
            submitted = ringEnter(m_fd, 3, 3);
        } while (submitted < 0 && errno == EINTR);
        if (submitted != 3) {
            // Not taken (the kernel refuses, or took only part): the entries left would be sent
            // with the next file's. This ring is done with.
            m_usable = false;
            if (submitted <= 0) {
                if (submitted < 0 && (errno == ENOSYS || errno == EPERM))
                    g_unavailable.store(true, std::memory_order_relaxed);
                return -ENOSYS;
            }
            if (!reap(submitted, nullptr, nullptr))
                m_abandoned = true;
            return -ENOSYS;
        }
        long opened = 0, got = -EIO;
        if (!reap(3, &opened, &got)) {
            m_usable = false;
            m_abandoned = true;
            return -ENOSYS;
        }
        if (opened == -EINVAL) {
            // A kernel that opens into no registered slot: no ring here.
            m_usable = false;
            g_unavailable.store(true, std::memory_order_relaxed);
            return -ENOSYS;
        }
        if (opened < 0)
            return opened;
        *data = m_buffer;
        return got;
    }

private:
    bool setUp()
    {
        io_uring_params params{};
        // One thread submits and reaps: the kernel may then leave out its own locking and run the
        // completions when they are asked for.
        params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
        m_fd = ringSetup(kEntries, &params);
        if (m_fd < 0 && errno == EINVAL) {
            params = io_uring_params{};
            m_fd = ringSetup(kEntries, &params);
        }
        if (m_fd < 0) {
            if (errno == ENOSYS || errno == EPERM)
                g_unavailable.store(true, std::memory_order_relaxed);
            return false;
        }
        // Both rings in one mapping: every kernel that opens into a registered slot (which the
        // reads need) maps them so.
        if (!(params.features & IORING_FEAT_SINGLE_MMAP)) {
            g_unavailable.store(true, std::memory_order_relaxed);
            return false;
        }
        m_sqRingSize = std::max(params.sq_off.array + params.sq_entries * sizeof(unsigned),
                                params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe));
        m_sqRing = ::mmap(nullptr, m_sqRingSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd, IORING_OFF_SQ_RING);
        if (m_sqRing == MAP_FAILED)
            return false;
        char* cq = static_cast<char*>(m_sqRing);
        m_entriesSize = params.sq_entries * sizeof(io_uring_sqe);
        m_entries = ::mmap(nullptr, m_entriesSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd, IORING_OFF_SQES);
        if (m_entries == MAP_FAILED)
            return false;
        char* sq = static_cast<char*>(m_sqRing);
        m_sqTail = reinterpret_cast<unsigned*>(sq + params.sq_off.tail);
        m_sqMask = *reinterpret_cast<unsigned*>(sq + params.sq_off.ring_mask);
        m_sqArray = reinterpret_cast<unsigned*>(sq + params.sq_off.array);
        m_cqHead = reinterpret_cast<unsigned*>(cq + params.cq_off.head);
        m_cqTail = reinterpret_cast<unsigned*>(cq + params.cq_off.tail);
        m_cqMask = *reinterpret_cast<unsigned*>(cq + params.cq_off.ring_mask);
        m_cqes = reinterpret_cast<io_uring_cqe*>(cq + params.cq_off.cqes);
        m_tail = *m_sqTail;
        // One slot for the file under way, empty until an open fills it.
        const int empty = -1;
        if (::syscall(__NR_io_uring_register, m_fd, IORING_REGISTER_FILES, &empty, 1) < 0)
            return false;
        m_bufferSize = 16 * 1024;
        m_buffer = static_cast<char*>(std::malloc(m_bufferSize));
        return m_buffer != nullptr;
    }

    io_uring_sqe* nextEntry()
    {
        const unsigned index = m_tail & m_sqMask;
        io_uring_sqe* entry = static_cast<io_uring_sqe*>(m_entries) + index;
        std::memset(entry, 0, sizeof *entry);
        m_sqArray[index] = index;
        ++m_tail;
        return entry;
    }

    /// Takes count completions off the ring, waiting for them as needed; the open's and the
    /// read's results go to opened and got. False when waiting failed for another reason than a
    /// signal (the requests may still be under way).
    bool reap(int count, long* opened, long* got)
    {
        int seen = 0;
        while (seen < count) {
            unsigned head = *m_cqHead;
            const unsigned tail = __atomic_load_n(m_cqTail, __ATOMIC_ACQUIRE);
            for (; head != tail; ++head, ++seen) {
                const io_uring_cqe& done = m_cqes[head & m_cqMask];
                if (done.user_data == kOpenTag && opened)
                    *opened = done.res;
                else if (done.user_data == kReadTag && got)
                    *got = done.res;
            }
            __atomic_store_n(m_cqHead, head, __ATOMIC_RELEASE);
            if (seen >= count)
                break;
            if (ringEnter(m_fd, 0, static_cast<unsigned>(count - seen)) < 0 && errno != EINTR)
                return false;
        }
        return true;
    }

    int m_fd = -1;
    void* m_sqRing = MAP_FAILED;   // the submissions and the completions
    size_t m_sqRingSize = 0;
    void* m_entries = MAP_FAILED;
    size_t m_entriesSize = 0;
    unsigned* m_sqTail = nullptr;
    unsigned m_sqMask = 0;
    unsigned* m_sqArray = nullptr;
    unsigned* m_cqHead = nullptr;
    unsigned* m_cqTail = nullptr;
    unsigned m_cqMask = 0;
    io_uring_cqe* m_cqes = nullptr;
    unsigned m_tail = 0;
    char* m_buffer = nullptr;
    size_t m_bufferSize = 0;
    bool m_usable = false;
    bool m_abandoned = false;
};

FileStartRing* threadRing()
{
    if (!g_enabled.load(std::memory_order_relaxed) || g_unavailable.load(std::memory_order_relaxed))
        return nullptr;
    thread_local FileStartRing ring;
    return ring.usable() ? &ring : nullptr;
}

} // namespace

long readFileStartAt(int dirFd, const char* name, size_t size, const char** data)
{
    FileStartRing* ring = threadRing();
    return ring ? ring->read(dirFd, name, size, data) : -ENOSYS;
}

void setFileStartRingsEnabled(bool enabled)
{
    g_enabled.store(enabled, std::memory_order_relaxed);
}

bool fileStartRingAvailable()
{
    return threadRing() != nullptr;
}

} // namespace plat
