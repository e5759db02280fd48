#include "pellusk/core/replace/ReplaceDisk.h"

#include "platform/FileRead.h"
#include "platform/FolderCursor.h"
#include "platform/PathEncoding.h"
#include "platform/base/LateClose.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pellusk {

namespace {

int openedFolder(plat::UniqueFd fd, const QString& path, HeldFolder& out)
{
    if (fd.get() < 0)
        return errno;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    out.fd = std::move(fd);
    out.path = path;
    out.device = st.st_dev;
    return 0;
}

} // namespace

QString HeldFolder::PathOf(const QByteArray& name) const
{
    return (path.endsWith(u'/') ? path : path + u'/') + plat::decodePath(name);
}

ReplaceDisk& ReplaceDisk::Local()
{
    static ReplaceDisk disk;
    return disk;
}

int ReplaceDisk::OpenGivenFolder(const QString& path, HeldFolder& out)
{
    return openedFolder(plat::UniqueFd(::open(plat::encodePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                        path, out);
}

int ReplaceDisk::OpenFolder(const HeldFolder& folder, const QByteArray& name, HeldFolder& out)
{
    return openedFolder(plat::UniqueFd(plat::openFolderNoFollow(folder.fd.get(), name.constData())),
                        folder.PathOf(name), out);
}

int ReplaceDisk::MakeFolder(const HeldFolder& folder, const QByteArray& name)
{
    return ::mkdirat(folder.fd.get(), name.constData(), 0777) == 0 ? 0 : errno;
}

int ReplaceDisk::Stamp(const HeldFolder& folder, const QByteArray& name, struct stat& st)
{
    return ::fstatat(folder.fd.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int ReplaceDisk::CreatePart(const HeldFolder& folder, plat::PartFile& part)
{
    return part.createAt(folder.fd.get());
}

int ReplaceDisk::WritePart(plat::PartFile& part, const QByteArray& bytes)
{
    const unsigned long long closedBefore = plat::lateClosesDone();
    int error = plat::writeToDescriptor(part.fd(), bytes.constData(), bytes.size());
    // The files replaced before this one free their room on the closing threads: a disk that
    // seemed full may have room once they are through.
    if ((error == ENOSPC || error == EDQUOT) && plat::waitForLateCloses(closedBefore)) {
        if (::ftruncate(part.fd(), 0) != 0 || ::lseek(part.fd(), 0, SEEK_SET) != 0)
            return errno;
        error = plat::writeToDescriptor(part.fd(), bytes.constData(), bytes.size());
    }
    return error;
}

int ReplaceDisk::FinishPart(plat::PartFile& part, mode_t mode, const std::int64_t* timesNs)
{
    if (::fchmod(part.fd(), mode) != 0)
        return errno;
    if (!timesNs)
        return 0;
    struct timespec times[2];
    for (int i = 0; i < 2; ++i) {
        times[i].tv_sec = timesNs[i] / 1000000000;
        times[i].tv_nsec = timesNs[i] % 1000000000;
        if (times[i].tv_nsec < 0) {
            times[i].tv_nsec += 1000000000;
            --times[i].tv_sec;
        }
    }
    return ::futimens(part.fd(), times) == 0 ? 0 : errno;
}

int ReplaceDisk::SyncFileSystem(const HeldFolder& folder)
{
    return ::syncfs(folder.fd.get()) == 0 ? 0 : errno;
}

int ReplaceDisk::Rename(const HeldFolder& folder, const QByteArray& from, const QByteArray& to, bool noReplace)
{
    const int fd = folder.fd.get();
    if (!noReplace)
        return ::renameat(fd, from.constData(), fd, to.constData()) == 0 ? 0 : errno;
    if (::syscall(SYS_renameat2, fd, from.constData(), fd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a second name, then the first one goes.
    if (::linkat(fd, from.constData(), fd, to.constData(), 0) != 0)
        return errno;
    ::unlinkat(fd, from.constData(), 0);
    return 0;
}

int OpenFolderBelow(ReplaceDisk& disk, const HeldFolder& start, const QList<QByteArray>& names, HeldFolder& out,
                    QString* errorText)
{
    const HeldFolder* at = &start;
    HeldFolder next;
    for (const QByteArray& name : names) {
        HeldFolder opened;
        int error = disk.OpenFolder(*at, name, opened);
        if (error == ENOENT) {
            error = disk.MakeFolder(*at, name);
            if (error == 0 || error == EEXIST)
                error = disk.OpenFolder(*at, name, opened);
        }
        if (error != 0) {
            if (errorText)
                *errorText = at->PathOf(name) + QStringLiteral(": ")
                    + (error == ELOOP ? QStringLiteral("a symbolic link, not a folder") : qt_error_string(error));
            return error;
        }
        next = std::move(opened);
        at = &next;
    }
    if (at == &start) {
        out.fd.reset(::fcntl(start.fd.get(), F_DUPFD_CLOEXEC, 0));
        if (out.fd.get() < 0)
            return errno;
        out.path = start.path;
        out.device = start.device;
        return 0;
    }
    out = std::move(next);
    return 0;
}

} // namespace pellusk
