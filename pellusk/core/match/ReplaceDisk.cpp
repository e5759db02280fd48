/*
 * Carries out the disk steps of a replace with plain system calls. For one file the order is
 * CreateTemp, Write, Finish, then Rename: the new content is complete and synced under a temporary
 * name before it takes the place of the old.
 */
#include "pellusk/core/match/ReplaceDisk.h"

#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace pellusk {

int ReplaceDisk::Status(const QString& path, struct stat& status)
{
    return ::lstat(plat::encodePath(path).constData(), &status) == 0 ? 0 : errno;
}

int ReplaceDisk::MakeFolder(const QString& path)
{
    return ::mkdir(plat::encodePath(path).constData(), 0777) == 0 ? 0 : errno;
}

int ReplaceDisk::CreateTemp(const QString& folder, plat::PartFile& temp)
{
    return temp.create(folder);
}

int ReplaceDisk::Write(plat::PartFile& temp, const QByteArray& bytes)
{
    return plat::writeToDescriptor(temp.fd(), bytes.constData(), bytes.size());
}

int ReplaceDisk::Finish(plat::PartFile& temp, mode_t mode, const struct timespec* times)
{
    // Set on the open descriptor, where the umask does not apply. The times come after all
    // writing, since a later write would change the modification time again, and before the sync,
    // so that it covers them.
    if (::fchmod(temp.fd(), mode) != 0)
        return errno;
    if (times && ::futimens(temp.fd(), times) != 0)
        return errno;
    // After the sync every write has been reported; the close has nothing more to say.
    if (::fsync(temp.fd()) != 0)
        return errno;
    return 0;
}

int ReplaceDisk::Rename(const QString& from, const QString& to)
{
    if (::rename(plat::encodePath(from).constData(), plat::encodePath(to).constData()) != 0)
        return errno;
    // The new name is an entry in the folder, so the folder is synced too. The rename has already
    // happened by now, and a failure here does not change the result.
    const int folder = ::open(plat::encodePath(plat::parentPath(to)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

ReplaceDisk& ReplaceDisk::Local()
{
    static ReplaceDisk disk;
    return disk;
}

} // namespace pellusk
