#include "platform/RenameNoReplace.h"

#include "platform/PathEncoding.h"
#include "platform/ProcessHook.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace plat {

namespace {

int renameat2NoReplace(int fromFd, const char* from, int toFd, const char* to)
{
#ifdef SYS_renameat2
    return ::syscall(SYS_renameat2, fromFd, from, toFd, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
#else
    return ::renameat2(fromFd, from, toFd, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
#endif
}

ProcessHook<CrossDeviceHook>& crossDeviceHook()
{
    static ProcessHook<CrossDeviceHook> hook;
    return hook;
}

ProcessHook<CrossDeviceCopyHook>& crossDeviceCopyHook()
{
    static ProcessHook<CrossDeviceCopyHook> hook;
    return hook;
}

} // namespace

CrossDeviceHook setCrossDeviceHook(CrossDeviceHook hook)
{
    return crossDeviceHook().set(std::move(hook));
}

bool moveCrossesDevices(const QByteArray& source)
{
    if (!crossDeviceHook().isSet())
        return false;
    const CrossDeviceHook hook = crossDeviceHook().get();
    return hook && hook(source);
}

CrossDeviceCopyHook setCrossDeviceCopyHook(CrossDeviceCopyHook hook)
{
    return crossDeviceCopyHook().set(std::move(hook));
}

void crossDeviceContentCopied(const QByteArray& source)
{
    if (!crossDeviceCopyHook().isSet())
        return;
    if (const CrossDeviceCopyHook hook = crossDeviceCopyHook().get())
        hook(source);
}

int renameNoReplaceByLinkAt(int fromFd, const QByteArray& from, int toFd, const QByteArray& to)
{
    struct stat st;
    if (::fstatat(fromFd, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISDIR(st.st_mode)) {
        // mkdir claims the name or fails on an existing one; renaming a folder over an empty
        // folder replaces only that placeholder, and fails should anything have entered it.
        if (::mkdirat(toFd, to.constData(), 0700) != 0)
            return errno;
        if (::renameat(fromFd, from.constData(), toFd, to.constData()) != 0) {
            const int err = errno;
            ::unlinkat(toFd, to.constData(), AT_REMOVEDIR);
            return err == ENOTEMPTY ? EEXIST : err;
        }
        return 0;
    }
    // link() fails on an existing name and does not follow a link given as from.
    if (::linkat(fromFd, from.constData(), toFd, to.constData(), 0) != 0)
        return errno;
    if (::unlinkat(fromFd, from.constData(), 0) != 0) {
        const int err = errno;
        ::unlinkat(toFd, to.constData(), 0);
        return err;
    }
    return 0;
}

int renameNoReplaceByLink(const QByteArray& from, const QByteArray& to)
{
    return renameNoReplaceByLinkAt(AT_FDCWD, from, AT_FDCWD, to);
}

int renameNoReplaceAt(int fromFd, const QByteArray& from, int toFd, const QByteArray& to)
{
    if (from.isEmpty() || to.isEmpty())
        return ENOENT;
    if (moveCrossesDevices(from))
        return EXDEV;
    const int err = renameat2NoReplace(fromFd, from.constData(), toFd, to.constData());
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // A folder moved into itself answers EINVAL too; the rename of the way by link refuses
        // it the same (the kernel looks at the two folders, not at their names).
        return renameNoReplaceByLinkAt(fromFd, from, toFd, to);
    }
    return err;
}

int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (from.isEmpty() || to.isEmpty())
        return ENOENT;
    if (moveCrossesDevices(from))
        return EXDEV;
    const int err = renameat2NoReplace(AT_FDCWD, from.constData(), AT_FDCWD, to.constData());
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // EINVAL also answers a folder moved into itself: that stays refused.
        struct stat st;
        if (::lstat(from.constData(), &st) == 0 && S_ISDIR(st.st_mode)
            && (to.startsWith(from + '/') || to == from))
            return EINVAL;
        return renameNoReplaceByLink(from, to);
    }
    return err;
}

int renameNoReplace(const QString& from, const QString& to)
{
    return renameNoReplace(encodePath(from), encodePath(to));
}

} // namespace plat
