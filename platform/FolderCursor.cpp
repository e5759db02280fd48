/*
 * Keeps a walk's position as a stack of levels beside one open descriptor: start() records the
 * starting folder's device and inode, enter() pushes those of the folder entered, and leave()
 * reopens the parent and pops only once its identity matches the record. enter() and leave()
 * change the stack and m_fd only after their system calls have succeeded, so a failed step leaves
 * the cursor where it was.
 */
#include "platform/FolderCursor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace plat {

int openFolderNoFollow(int folderFd, const char* name)
{
    return ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

int FolderCursor::start(UniqueFd fd)
{
    m_levels.clear();
    m_fd.reset();
    m_start.reset();
    struct stat st;
    if (fd.get() < 0)
        return EBADF;
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    m_levels.push_back({st.st_dev, st.st_ino, {}});
    // A failure of this duplicate is not reported: leave() then has no second way up and returns
    // the error of opening "..".
    m_start.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    m_fd = std::move(fd);
    return 0;
}

int FolderCursor::enter(UniqueFd folder, const QByteArray& name)
{
    if (folder.get() < 0)
        return EBADF;
    struct stat st;
    if (::fstat(folder.get(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    m_levels.push_back({st.st_dev, st.st_ino, name});
    m_fd = std::move(folder);
    return 0;
}

int FolderCursor::enter(const QByteArray& name)
{
    UniqueFd folder(openFolderNoFollow(m_fd.get(), name.constData()));
    if (folder.get() < 0)
        return errno;
    return enter(std::move(folder), name);
}

bool FolderCursor::isLevel(int fd, size_t index) const
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_dev == m_levels[index].device && st.st_ino == m_levels[index].inode;
}

int FolderCursor::leave()
{
    if (m_levels.size() < 2)
        return EINVAL;
    const size_t parent = m_levels.size() - 2;
    UniqueFd up(::openat(m_fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (up.get() < 0 && errno == EACCES && m_start.get() >= 0) {
        // A folder that may be listed but not searched has no way up of its own: down again
        // from the start, each level checked.
        up.reset(::fcntl(m_start.get(), F_DUPFD_CLOEXEC, 0));
        // With levels start, a, b the parent is index 1, so only a is opened here; index 0 is the
        // start, already held in up.
        for (size_t i = 1; i <= parent && up.get() >= 0; ++i) {
            up.reset(openFolderNoFollow(up.get(), m_levels[i].name.constData()));
            if (up.get() >= 0 && !isLevel(up.get(), i))
                return ESTALE;
        }
    }
    if (up.get() < 0)
        return errno;
    if (!isLevel(up.get(), parent))
        return ESTALE;
    m_levels.pop_back();
    m_fd = std::move(up);
    return 0;
}

QByteArray FolderCursor::relativePath(const QByteArray& name) const
{
    QByteArray path;
    // Level 0 is skipped because the start has no name: levels start, a, b and name c give
    // "a/b/c".
    for (size_t i = 1; i < m_levels.size(); ++i) {
        if (!path.isEmpty())
            path += '/';
        path += m_levels[i].name;
    }
    if (name.isEmpty())
        return path;
    return path.isEmpty() ? name : path + '/' + name;
}

} // namespace plat
