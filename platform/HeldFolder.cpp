#include "platform/HeldFolder.h"

#include "platform/FolderCursor.h"
#include "platform/FolderReader.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "platform/RenameNoReplace.h"
#include "platform/base/ContentOpen.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

namespace {

std::atomic<bool> g_stepByStep{false};

bool isDotName(const QByteArray& name)
{
    return name == "." || name == "..";
}

bool isOneName(const QByteArray& name)
{
    return !name.isEmpty() && !isDotName(name) && !name.contains('/');
}

// A folder below a held one, for listing and for the *at calls on its entries. A folder that
// may be searched but not read is held all the same (O_PATH), so that what lies below it can
// still be reached; only its listing fails then.
int openFolderStep(int folderFd, const char* name, bool last)
{
    int fd = openFolderNoFollow(folderFd, name);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(folderFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOTDIR && !last) {
        // A link on the way answers ENOTDIR to O_DIRECTORY | O_NOFOLLOW: told as a link, as
        // openat2 tells it (a link at the end is no folder to either).
        struct stat st;
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            errno = ELOOP;
        else
            errno = ENOTDIR;
    }
    return fd;
}

// The whole relative path in one call: the kernel refuses a link at any step and any way out of
// the folder. -1 with errno ENOSYS where the kernel has no openat2.
int openFolderBeneath(int folderFd, const QByteArray& relative, bool pathOnly)
{
    struct open_how how {};
    how.flags = (pathOnly ? O_PATH : O_RDONLY) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0;; ++attempt) {
        const long fd = ::syscall(SYS_openat2, folderFd, relative.constData(), &how, sizeof how);
        // EAGAIN: a rename elsewhere raced the walk; the kernel asks for another try.
        if (fd < 0 && errno == EAGAIN && attempt < 8)
            continue;
        return static_cast<int>(fd);
    }
}

} // namespace

int splitRelativePath(const QString& relative, QList<QByteArray>& names)
{
    names.clear();
    for (const QByteArray& name : encodePath(relative).split('/')) {
        if (name.isEmpty())
            continue;
        if (isDotName(name))
            return EINVAL;
        names.append(name);
    }
    return 0;
}

void resolveStepByStepForTests(bool stepByStep)
{
    g_stepByStep.store(stepByStep);
}

HeldFolder HeldFolder::openRoot(const QString& path, int& error)
{
    const QByteArray native = encodePath(path.isEmpty() ? QStringLiteral(".") : path);
    UniqueFd fd(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 && errno == EACCES)
        fd.reset(::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = errno;
        return {};
    }
    error = 0;
    return adopt(std::move(fd), path);
}

HeldFolder HeldFolder::adopt(UniqueFd fd, const QString& path)
{
    if (fd.get() < 0)
        return {};
    return HeldFolder(std::make_shared<UniqueFd>(std::move(fd)), path);
}

QString HeldFolder::pathOf(const QString& relative) const
{
    if (relative.isEmpty())
        return m_path;
    return (m_path.endsWith(u'/') ? m_path : m_path + u'/') + relative;
}

QString HeldFolder::pathOf(const QByteArray& name) const
{
    return pathOf(decodePath(name));
}

HeldFolder HeldFolder::resolve(const QList<QByteArray>& names, qsizetype count, bool makeMissing, bool lastIsEnd,
                               int& error) const
{
    error = 0;
    if (!isValid()) {
        error = EBADF;
        return {};
    }
    QByteArray relative;
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            relative += '/';
        relative += names[i];
    }
    const QString path = pathOf(decodePath(relative));
    if (count == 0)
        return HeldFolder(m_fd, m_path);
    if (!makeMissing && !g_stepByStep.load(std::memory_order_relaxed)) {
        int opened = openFolderBeneath(fd(), relative, false);
        if (opened < 0 && errno == EACCES)
            opened = openFolderBeneath(fd(), relative, true);
        if (opened >= 0)
            return adopt(UniqueFd(opened), path);
        // ENOTDIR from a link at the end, where the end is on the way to a name: the way name
        // by name tells it as a link.
        if (errno != ENOSYS && (errno != ENOTDIR || lastIsEnd)) {
            // RESOLVE_BENEATH tells a way out as EXDEV: only ".." could take one, refused above.
            error = errno == EXDEV ? EINVAL : errno;
            return {};
        }
    }
    // Name by name, each opened without following a link, made where missing when asked.
    UniqueFd current(::fcntl(fd(), F_DUPFD_CLOEXEC, 0));
    if (current.get() < 0) {
        error = errno;
        return {};
    }
    for (qsizetype i = 0; i < count; ++i) {
        const bool last = lastIsEnd && i + 1 == count;
        int next = openFolderStep(current.get(), names[i].constData(), last);
        if (next < 0 && errno == ENOENT && makeMissing) {
            if (::mkdirat(current.get(), names[i].constData(), 0777) != 0 && errno != EEXIST) {
                error = errno;
                return {};
            }
            next = openFolderStep(current.get(), names[i].constData(), last);
        }
        if (next < 0) {
            error = errno;
            return {};
        }
        current.reset(next);
    }
    return adopt(std::move(current), path);
}

HeldFolder HeldFolder::folder(const QString& relative, int& error) const
{
    QList<QByteArray> names;
    if ((error = splitRelativePath(relative, names)) != 0)
        return {};
    return resolve(names, names.size(), false, true, error);
}

HeldFolder HeldFolder::folderBytes(const QByteArray& relative, int& error) const
{
    return folder(decodePath(relative), error);
}

HeldFolder HeldFolder::makeFolders(const QString& relative, int& error) const
{
    QList<QByteArray> names;
    if ((error = splitRelativePath(relative, names)) != 0)
        return {};
    return resolve(names, names.size(), true, true, error);
}

HeldFolder HeldFolder::parentOf(const QString& relative, QByteArray& name, int& error, bool makeMissing) const
{
    QList<QByteArray> names;
    if ((error = splitRelativePath(relative, names)) != 0)
        return {};
    if (names.isEmpty()) {
        error = EINVAL;
        return {};
    }
    name = names.back();
    return resolve(names, names.size() - 1, makeMissing, false, error);
}

HeldFolder HeldFolder::parentOfBytes(const QByteArray& relative, QByteArray& name, int& error, bool makeMissing) const
{
    return parentOf(decodePath(relative), name, error, makeMissing);
}

int HeldFolder::ownStatus(struct stat& st) const
{
    if (!isValid())
        return EBADF;
    return ::fstat(fd(), &st) == 0 ? 0 : errno;
}

int HeldFolder::status(const QByteArray& name, struct stat& st) const
{
    if (!isOneName(name))
        return EINVAL;
    return ::fstatat(fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int HeldFolder::list(std::vector<HeldEntry>& entries) const
{
    if (!isValid())
        return EBADF;
    FolderReader reader = FolderReader::ofDescriptor(fd());
    if (!reader.isOpen())
        return reader.openError();
    while (const dirent* d = reader.next()) {
        HeldEntry entry;
        entry.name = QByteArray(d->d_name);
        if (d->d_type != DT_UNKNOWN) {
            entry.type = DTTOIF(d->d_type);
        } else {
            struct stat st;
            if (::fstatat(fd(), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                entry.type = st.st_mode & S_IFMT;
            else if (errno == ENOENT)
                continue;
        }
        entries.push_back(std::move(entry));
    }
    return reader.readError();
}

UniqueFd HeldFolder::openRead(const QByteArray& name, int& error, struct stat* status) const
{
    if (!isOneName(name)) {
        error = EINVAL;
        return UniqueFd();
    }
    return openForContentAt(fd(), name.constData(), false, error, status);
}

int HeldFolder::readLink(const QByteArray& name, QByteArray& target) const
{
    if (!isOneName(name))
        return EINVAL;
    QByteArray buffer(256, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::readlinkat(fd(), name.constData(), buffer.data(), size_t(buffer.size()));
        if (n < 0)
            return errno;
        if (n < buffer.size()) {
            target = buffer.left(n);
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int HeldFolder::makeFolder(const QByteArray& name) const
{
    if (!isOneName(name))
        return EINVAL;
    return ::mkdirat(fd(), name.constData(), 0777) == 0 ? 0 : errno;
}

int HeldFolder::createPart(PartFile& part) const
{
    if (!isValid())
        return EBADF;
    UniqueFd own(::fcntl(fd(), F_DUPFD_CLOEXEC, 0));
    if (own.get() < 0)
        return errno;
    return part.createIn(std::move(own), m_path);
}

int HeldFolder::renameNoReplace(const QByteArray& name, const HeldFolder& to, const QByteArray& toName) const
{
    if (!isOneName(name) || !isOneName(toName))
        return EINVAL;
    return renameNoReplaceAt(fd(), name, to.fd(), toName);
}

int HeldFolder::renameOver(const QByteArray& name, const HeldFolder& to, const QByteArray& toName) const
{
    if (!isOneName(name) || !isOneName(toName))
        return EINVAL;
    return ::renameat(fd(), name.constData(), to.fd(), toName.constData()) == 0 ? 0 : errno;
}

int HeldFolder::removeFile(const QByteArray& name) const
{
    if (!isOneName(name))
        return EINVAL;
    if (::unlinkat(fd(), name.constData(), 0) == 0 || errno == ENOENT)
        return 0;
    return errno;
}

int HeldFolder::removeFolder(const QByteArray& name) const
{
    if (!isOneName(name))
        return EINVAL;
    struct stat st;
    if (::fstatat(fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (::unlinkat(fd(), name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT)
        return 0;
    return errno == EEXIST ? ENOTEMPTY : errno;
}

int HeldFolder::removeTree(const QByteArray& name, const RemovalFailure& onFailure) const
{
    if (!isOneName(name))
        return EINVAL;
    const int err = removeTreeAt(fd(), name.constData(), onFailure);
    return err == ENOENT ? 0 : err;
}

int HeldFolder::setTimes(const QByteArray& name, const struct timespec times[2]) const
{
    if (!isOneName(name))
        return EINVAL;
    return ::utimensat(fd(), name.constData(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

int HeldFolder::setMode(const QByteArray& name, mode_t mode) const
{
    if (!isOneName(name))
        return EINVAL;
    struct stat st;
    if (::fstatat(fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return EOPNOTSUPP;
    // Through a descriptor of the entry itself, so that nothing put at the name since the look
    // is changed: O_PATH opens without reading, and the kind is checked again on it.
    const UniqueFd entry(::openat(fd(), name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.get() < 0)
        return errno;
    if (::fstat(entry.get(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return EOPNOTSUPP;
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(entry.get());
    if (::chmod(procPath.constData(), mode) == 0)
        return 0;
    // Without /proc: by name, which the look above found to be no link.
    if (errno == ENOENT)
        return ::fchmodat(fd(), name.constData(), mode, 0) == 0 ? 0 : errno;
    return errno;
}

int HeldFolder::sync() const
{
    if (!isValid())
        return EBADF;
    if (::fsync(fd()) == 0)
        return 0;
    // A folder held only for its path (it may be searched, not read) cannot be synced itself.
    return errno == EBADF ? 0 : errno;
}

} // namespace plat
