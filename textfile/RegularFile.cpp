#include "textfile/RegularFile.h"

#include "platform/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Bytes asked of each read: a piece stays in the cache while the sink looks at it.
constexpr std::int64_t kPiece = 128 * 1024;

/// Asks the system for the pages of a large buffer in one call, ahead of the reads that fill
/// it: cheaper than taking them one fault at a time as the copy reaches them. Only a hint;
/// a system that does not know the request ignores it.
void populate(char* data, std::int64_t size)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::int64_t kWorthIt = 1 << 20;
    if (size < kWorthIt)
        return;
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

} // namespace

RegularFileReader::RegularFileReader(const QString& path)
    : m_fd(plat::openForContent(path, true, m_error))
{
    // The kind is known before any open: opening a FIFO would release a writer waiting on it.
    if (m_error == EISDIR) {
        m_error = 0;
        m_state = State::Folder;
        return;
    }
    if (m_error == plat::kNotRegularFileError) {
        m_error = 0;
        m_state = State::NotRegular;
        return;
    }
    if (m_fd.get() < 0)
        return;
    struct stat st;
    if (::fstat(m_fd.get(), &st) != 0) {
        m_error = errno;
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        m_state = State::Folder;
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_state = State::NotRegular;
        return;
    }
    m_state = State::Open;
    m_size = std::int64_t(st.st_size);
    m_modified = std::int64_t(st.st_mtim.tv_sec);
    m_modifiedNanoseconds = std::int64_t(st.st_mtim.tv_nsec);
}

int RegularFileReader::readAt(std::int64_t offset, char* out, std::int64_t count) const
{
    if (m_state != State::Open)
        return m_error != 0 ? m_error : EBADF;
    while (count > 0) {
        const ssize_t got = ::pread(m_fd.get(), out, size_t(count), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return kEndedEarly;
        out += got;
        offset += got;
        count -= got;
    }
    return 0;
}

bool RegularFileReader::unchangedSinceOpen() const
{
    if (m_state != State::Open)
        return false;
    struct stat st;
    if (::fstat(m_fd.get(), &st) != 0 || std::int64_t(st.st_size) != m_size || std::int64_t(st.st_mtim.tv_sec) != m_modified
        || std::int64_t(st.st_mtim.tv_nsec) != m_modifiedNanoseconds)
        return false;
    char beyond;
    ssize_t got;
    while ((got = ::pread(m_fd.get(), &beyond, 1, off_t(m_size))) < 0 && errno == EINTR) {
    }
    return got == 0;
}

int RegularFileReader::read(std::int64_t maxBytes, QByteArray& out, qsizetype spare, const PieceSink& sink)
{
    out.clear();
    if (m_state != State::Open)
        return m_error != 0 ? m_error : EBADF;
    if (::lseek(m_fd.get(), 0, SEEK_SET) < 0)
        return errno;
    const std::int64_t limit = std::max<std::int64_t>(maxBytes, 0);
    // One byte more than the size lets the first round see the end of the file.
    std::int64_t room = std::min(m_size + 1, limit);
    QByteArray buffer(qsizetype(room + spare), Qt::Uninitialized);
    populate(buffer.data(), room);
    std::int64_t used = 0;
    while (used < limit) {
        if (used == room) {
            room = std::min(limit, room + std::max<std::int64_t>(room, kPiece));
            buffer.resize(qsizetype(room + spare));
        }
        const std::int64_t want = std::min<std::int64_t>(room - used, kPiece);
        const ssize_t got = ::read(m_fd.get(), buffer.data() + used, size_t(want));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            break;
        if (sink)
            sink(buffer.constData() + used, qsizetype(got));
        used += got;
    }
    buffer.resize(qsizetype(used));   // the capacity, spare included, stays
    out = std::move(buffer);
    return 0;
}
