#include "FolderReader.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plat {

FolderReader::FolderReader(const QByteArray& path, bool followLink) : FolderReader(AT_FDCWD, path.constData(), followLink) {}

FolderReader::FolderReader(int folderFd, const char* name, bool followLink)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        m_openError = errno;
    else
        adopt(fd);
}

FolderReader FolderReader::ofDescriptor(int folderFd)
{
    FolderReader reader;
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        reader.m_openError = errno;
        return reader;
    }
    // The caller's descriptor may name anything, or be open for nothing but its path.
    struct stat st;
    const int flags = ::fcntl(fd, F_GETFL);
    int refused = 0;
    if (flags < 0 || ::fstat(fd, &st) != 0)
        refused = errno;
    else if (!S_ISDIR(st.st_mode))
        refused = ENOTDIR;
    else if ((flags & O_PATH) == O_PATH || (flags & O_ACCMODE) == O_WRONLY)
        refused = EBADF;
    if (refused) {
        ::close(fd);
        reader.m_openError = refused;
        return reader;
    }
    reader.adopt(fd);
    // A duplicate shares its offset with the caller's descriptor, which may have been read.
    ::lseek(fd, 0, SEEK_SET);
    return reader;
}

FolderReader::FolderReader(FolderReader&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_buffer(std::move(other.m_buffer)), m_filled(other.m_filled),
      m_next(other.m_next), m_openError(other.m_openError), m_readError(other.m_readError),
      m_sawDotDot(other.m_sawDotDot)
{
}

namespace {
constexpr int kListingBufferSize = 32 * 1024;
// The listing buffer a thread keeps between two readers. A walk opens tens of thousands of
// folders one after the other: a fresh block for each went through the allocator's slow path
// every time and, freed again, was split up for the small blocks that followed, so that the next
// folder's block had to come from fresh pages.
thread_local std::unique_ptr<char[]> t_spareBuffer;
static_assert(sizeof(dirent::d_ino) == 8 && sizeof(dirent::d_off) == 8 && offsetof(dirent, d_reclen) == 16
                  && offsetof(dirent, d_type) == 18 && offsetof(dirent, d_name) == 19,
              "dirent is the kernel's 64-bit listing record");
} // namespace

FolderReader::~FolderReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_buffer && !t_spareBuffer)
        t_spareBuffer = std::move(m_buffer);
}

void FolderReader::adopt(int fd)
{
    m_buffer = std::move(t_spareBuffer);
    if (!m_buffer)
        m_buffer.reset(new (std::nothrow) char[kListingBufferSize]);
    if (!m_buffer) {
        m_openError = ENOMEM;
        ::close(fd);
        return;
    }
    m_fd = fd;
}

const dirent* FolderReader::next()
{
    if (m_fd < 0)
        return nullptr;
    for (;;) {
        if (m_next >= m_filled) {
            if (m_readError)
                return nullptr;
            const ssize_t got = ::getdents64(m_fd, m_buffer.get(), kListingBufferSize);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                m_readError = got < 0 ? errno : 0;
                m_filled = m_next = 0;
                return nullptr;
            }
            m_filled = int(got);
            m_next = 0;
        }
        // The kernel's 64-bit records are laid out as the C library's dirent on this platform.
        const auto* entry = reinterpret_cast<const dirent*>(m_buffer.get() + m_next);
        m_next += entry->d_reclen;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            if (name[1] == '.')
                m_sawDotDot = true;
            continue;
        }
        return entry;
    }
}

int FolderReader::isFolder(const dirent* entry) const
{
    if (entry->d_type == DT_DIR)
        return 1;
    if (entry->d_type != DT_UNKNOWN)
        return 0;
    struct stat st;
    if (::fstatat(fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return -1;
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

QByteArray FolderReader::nameOf(const dirent* entry)
{
    return QByteArray::fromRawData(entry->d_name, qsizetype(std::strlen(entry->d_name)));
}

} // namespace plat
