/*
 * Lists a folder's entries with their own attributes, links not followed, and joins paths as raw
 * bytes. The overload that returns a vector drops the error code, so an unreadable folder looks
 * like an empty one.
 */
#include "Common/DirEntries.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

int ReadDirEntries(const QByteArray& folder, bool followLink, std::vector<DirEntry>& out)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    errno = 0;
    while (const dirent* d = ::readdir(dir)) {
        if (d->d_name[0] == '.' && (d->d_name[1] == '\0' || (d->d_name[1] == '.' && d->d_name[2] == '\0')))
            continue;
        DirEntry entry;
        entry.name = QByteArray(d->d_name);
        if (::fstatat(::dirfd(dir), d->d_name, &entry.st, AT_SYMLINK_NOFOLLOW) == 0)
            out.push_back(std::move(entry));
        // readdir returns null both at the end and on failure, and errno alone tells which, so a
        // failed fstatat must not leave its value behind.
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    return err;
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
