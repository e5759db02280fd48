/*
 * Opens a file for reading only when it is a regular file, checking its kind by name before the
 * open and on the descriptor after it.
 */
#include "platform/base/ContentOpen.h"

#include <fcntl.h>
#include <unistd.h>

namespace plat {

int contentKindError(mode_t mode)
{
    if (S_ISREG(mode))
        return 0;
    return S_ISDIR(mode) ? EISDIR : kNotRegularFileError;
}

bool checkOpenedContent(UniqueFd& fd, struct stat& st, int& error)
{
    if (fd.get() < 0) {
        // Relies on errno from the caller's open, so nothing may run in between.
        error = errno;
        return false;
    }
    if (::fstat(fd.get(), &st) != 0) {
        error = errno;
        fd.reset();
        return false;
    }
    if ((error = contentKindError(st.st_mode)) != 0) {
        fd.reset();
        return false;
    }
    return true;
}

UniqueFd openForContentAt(int folderFd, const char* name, bool followLink, int& error, struct stat* status)
{
    struct stat st;
    if (::fstatat(folderFd, name, &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return UniqueFd();
    }
    if (!followLink && S_ISLNK(st.st_mode)) {
        error = ELOOP;
        return UniqueFd();
    }
    if ((error = contentKindError(st.st_mode)) != 0)
        return UniqueFd();
    // The name may have become a FIFO since the check; O_NONBLOCK keeps the open from waiting for
    // a writer.
    UniqueFd fd(::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (followLink ? 0 : O_NOFOLLOW)));
    if (!checkOpenedContent(fd, st, error))
        return fd;
    // Filled on success only, from the opened file.
    if (status)
        *status = st;
    return fd;
}

} // namespace plat
