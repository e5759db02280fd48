#include "Common/files/DirEntries.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads the folder open on fd, which it takes over and closes.
int readOwnedFd(int fd, std::vector<DirEntry>& out, bool* sawDotDot)
{
    if (sawDotDot)
        *sawDotDot = false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    // A duplicated descriptor shares its offset with the caller's, which may have been read.
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] == '.' && (d->d_name[1] == '\0' || (d->d_name[1] == '.' && d->d_name[2] == '\0'))) {
            if (d->d_name[1] == '.' && sawDotDot)
                *sawDotDot = true;
            continue;
        }
        DirEntry entry;
        entry.name = QByteArray(d->d_name);
        if (::fstatat(::dirfd(dir), d->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) == 0)
            out.push_back(std::move(entry));
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    return err;
}

} // namespace

int ReadDirEntries(const QByteArray& folder, bool followLink, std::vector<DirEntry>& out)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return errno;
    return readOwnedFd(fd, out, nullptr);
}

int ReadDirEntriesAt(int folderFd, std::vector<DirEntry>& out, bool* sawDotDot)
{
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    return readOwnedFd(fd, out, sawDotDot);
}

std::vector<DirEntry> ReadDirEntries(const QByteArray& folder, bool followLink)
{
    std::vector<DirEntry> entries;
    ReadDirEntries(folder, followLink, entries);
    return entries;
}

QByteArray ChildPath(const QByteArray& folder, const QByteArray& name)
{
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}
