#include "FolderReader.h"

#include <cerrno>
#include <cstring>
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
    reader.adopt(fd);
    // A duplicate shares its offset with the caller's descriptor, which may have been read.
    if (reader.m_dir)
        ::rewinddir(reader.m_dir);
    return reader;
}

FolderReader::FolderReader(FolderReader&& other) noexcept
    : m_dir(std::exchange(other.m_dir, nullptr)), m_openError(other.m_openError), m_readError(other.m_readError),
      m_sawDotDot(other.m_sawDotDot)
{
}

FolderReader::~FolderReader()
{
    if (m_dir)
        ::closedir(m_dir);
}

void FolderReader::adopt(int fd)
{
    m_dir = ::fdopendir(fd);
    if (!m_dir) {
        m_openError = errno;
        ::close(fd);
    }
}

int FolderReader::fd() const
{
    return m_dir ? ::dirfd(m_dir) : -1;
}

const dirent* FolderReader::next()
{
    if (!m_dir)
        return nullptr;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(m_dir);
        if (!entry) {
            m_readError = errno;
            return nullptr;
        }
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
