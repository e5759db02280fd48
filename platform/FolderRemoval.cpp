#include "platform/FolderRemoval.h"

#include "platform/FolderReader.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace plat {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct Entry {
    QByteArray name;
    bool isFolder;
};

// One folder of the walk: who it is, its name in its parent, what is left to remove in it.
struct Level {
    dev_t device;
    ino_t inode;
    QByteArray name;
    std::vector<Entry> entries;
    size_t next = 0;
};

// A folder whose own bits keep its owner from listing or emptying it gets them.
void makeEmptiable(int folderFd, const struct stat& st)
{
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(folderFd, (st.st_mode & 07777) | S_IRWXU);
}

// The entries of the open folder; false (errno in error) when the listing failed.
bool listFolder(int folderFd, std::vector<Entry>& entries, int& error)
{
    FolderReader reader = FolderReader::ofDescriptor(folderFd);
    if (!reader.isOpen()) {
        error = reader.openError();
        return false;
    }
    while (const dirent* d = reader.next()) {
        const int folder = reader.isFolder(d);
        if (folder >= 0)
            entries.push_back({QByteArray(d->d_name), folder == 1});
    }
    error = reader.readError();
    return error == 0;
}

QByteArray relativePath(const std::vector<Level>& levels, const QByteArray& name)
{
    QByteArray path;
    for (size_t i = 1; i < levels.size(); ++i)
        path += levels[i].name + '/';
    return path + name;
}

bool enter(std::vector<Level>& levels, UniqueFd& current, UniqueFd next, const QByteArray& name, int& error)
{
    struct stat st;
    if (::fstat(next.get(), &st) != 0) {
        error = errno;
        return false;
    }
    makeEmptiable(next.get(), st);
    Level level{st.st_dev, st.st_ino, name, {}};
    if (!listFolder(next.get(), level.entries, error) && level.entries.empty())
        return false;
    levels.push_back(std::move(level));
    current = std::move(next);
    return true;
}

} // namespace

int openFolderToEmpty(int folderFd, const char* name)
{
    int fd = ::openat(folderFd, name, kFolderFlags);
    if (fd < 0 && errno == EACCES) {
        struct stat st;
        if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)
            && ::fchmodat(folderFd, name, (st.st_mode & 07777) | S_IRWXU, 0) == 0)
            fd = ::openat(folderFd, name, kFolderFlags);
        else
            errno = EACCES;
    }
    return fd;
}

bool removeFolderContents(int folderFd, const RemovalFailure& onFailure)
{
    const auto fail = [&](int error, const std::vector<Level>& levels, const QByteArray& name) {
        if (onFailure)
            onFailure(error, relativePath(levels, name));
    };
    std::vector<Level> levels;
    UniqueFd current;
    UniqueFd top(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    int error = top.get() < 0 ? errno : 0;
    if (top.get() < 0 || !enter(levels, current, std::move(top), {}, error)) {
        fail(error, levels, {});
        return false;
    }
    bool complete = true;
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next < level.entries.size()) {
            const Entry& entry = level.entries[level.next++];
            if (!entry.isFolder) {
                if (::unlinkat(current.get(), entry.name.constData(), 0) != 0 && errno != ENOENT) {
                    complete = false;
                    fail(errno, levels, entry.name);
                }
                continue;
            }
            UniqueFd sub(openFolderToEmpty(current.get(), entry.name.constData()));
            if (sub.get() < 0 && errno == ENOTDIR) {
                // Replaced by a file or a link since the listing: removed as what it is now.
                if (::unlinkat(current.get(), entry.name.constData(), 0) != 0 && errno != ENOENT) {
                    complete = false;
                    fail(errno, levels, entry.name);
                }
                continue;
            }
            if (sub.get() < 0 || !enter(levels, current, std::move(sub), entry.name, error)) {
                if (sub.get() < 0)
                    error = errno;
                if (error != ENOENT) {
                    complete = false;
                    fail(error, levels, entry.name);
                }
            }
            continue;
        }
        if (levels.size() == 1)
            break;
        // Back up to the parent, which must still be the folder the walk came from.
        const QByteArray name = level.name;
        levels.pop_back();
        const Level& parent = levels.back();
        UniqueFd up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (up.get() < 0 || ::fstat(up.get(), &st) != 0 || st.st_dev != parent.device || st.st_ino != parent.inode) {
            fail(up.get() < 0 ? errno : ESTALE, levels, name);
            return false;
        }
        current = std::move(up);
        if (::unlinkat(current.get(), name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            complete = false;
            fail(errno, levels, name);
        }
    }
    return complete;
}

} // namespace plat
