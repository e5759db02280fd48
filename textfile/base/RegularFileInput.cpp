/*
 * Opens a path, classifies what it names, and reads a regular file whole or by offset. Both
 * constructors end in takeStatus, which sets the state the reads check and the size and time that
 * unchangedSinceOpen compares against. Whole reads move the descriptor's own offset, while readAt
 * and unchangedSinceOpen use pread and leave it alone.
 */
#include "textfile/base/RegularFileInput.h"

#include "platform/base/ContentOpen.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

plat::UniqueFd openPath(const std::string& path, int& error)
{
    if (path.empty()) {
        error = ENOENT;
        return plat::UniqueFd();
    }
    return plat::openForContentAt(AT_FDCWD, path.c_str(), true, error);
}

} // namespace

RegularFileInput::RegularFileInput(const std::string& path)
{
    m_fd = openPath(path, m_error);
    takeStatus();
}

RegularFileInput::RegularFileInput(std::pair<plat::UniqueFd, int> opened)
    : m_error(opened.second), m_fd(std::move(opened.first))
{
    takeStatus();
}

void RegularFileInput::takeStatus()
{
    // The kind is known before any open: opening a FIFO would release a writer waiting on it.
    if (m_error == EISDIR) {
        // With the error cleared, error() gives 0 for a folder, and read and readAt fail with
        // EBADF.
        m_error = 0;
        m_state = State::Folder;
        return;
    }
    if (m_error == plat::kNotRegularFileError) {
        m_error = 0;
        m_state = State::NotRegular;
        return;
    }
    // The state stays Failed and m_error keeps the errno of the open.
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

void RegularFileInput::populate(char* data, std::int64_t size)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::int64_t kWorthIt = 1 << 20;
    if (size < kWorthIt)
        return;
    const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    // Rounds inward to whole pages inside the buffer: with 4096-byte pages, data at 4196 and
    // 1048576 bytes give 8192 to 1052672.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(size)) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

int RegularFileInput::rewind() const
{
    // An earlier whole read leaves the offset at its end, so a second one would otherwise start
    // there.
    return ::lseek(m_fd.get(), 0, SEEK_SET) < 0 ? errno : 0;
}

std::int64_t RegularFileInput::readSome(char* out, std::int64_t count) const
{
    for (;;) {
        const ssize_t got = ::read(m_fd.get(), out, size_t(count));
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 ? -std::int64_t(errno) : std::int64_t(got);
    }
}

int RegularFileInput::read(std::int64_t maxBytes, plat::ByteBuffer& out, std::size_t spare, const ByteSink& sink)
{
    // Filling a local buffer keeps a partial read out of the caller's, which stays empty on
    // failure.
    out.clear();
    plat::ByteBuffer buffer;
    const int error = readWhole(maxBytes, buffer, spare, sink);
    if (error == 0)
        out = std::move(buffer);
    return error;
}

int RegularFileInput::readAt(std::int64_t offset, char* out, std::int64_t count) const
{
    if (m_state != State::Open)
        return m_error != 0 ? m_error : EBADF;
    // pread may deliver less than asked: after 4 of 10 bytes, the next round asks for 6 at offset
    // + 4.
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

bool RegularFileInput::unchangedSinceOpen() const
{
    if (m_state != State::Open)
        return false;
    struct stat st;
    if (::fstat(m_fd.get(), &st) != 0 || std::int64_t(st.st_size) != m_size || std::int64_t(st.st_mtim.tv_sec) != m_modified
        || std::int64_t(st.st_mtim.tv_nsec) != m_modifiedNanoseconds)
        return false;
    // The reported size alone is not proof, as files under /proc can report 0 and still hold data.
    // A failed read also counts as changed.
    char beyond;
    ssize_t got;
    while ((got = ::pread(m_fd.get(), &beyond, 1, off_t(m_size))) < 0 && errno == EINTR) {
    }
    return got == 0;
}
