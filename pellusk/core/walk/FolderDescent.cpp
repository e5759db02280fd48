/*
 * Moves a cursor through a folder tree and keeps beside it a list of levels, each with the device,
 * inode and name of a folder on the way down. Enter and ReturnTo change both, and Start must have
 * succeeded before them. When the cursor cannot go up, ReturnTo uses that list to retrace the way.
 */
#include "pellusk/core/walk/FolderDescent.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace pellusk {

int FolderDescent::Start(plat::UniqueFd fd)
{
    m_levels.clear();
    m_cursor.reset();
    struct stat st;
    if (fd.get() < 0)
        return EBADF;
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    // Duplicated before fd is moved into the cursor: ReturnTo needs a descriptor of the listed
    // folder of its own.
    m_start.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (m_start.get() < 0)
        return errno;
    m_cursor = std::make_unique<plat::FolderCursor>();
    if (const int error = m_cursor->start(std::move(fd)))
        return error;
    m_levels.push_back({st.st_dev, st.st_ino, {}});
    return 0;
}

bool FolderDescent::IsLevel(int fd, int depth) const
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && st.st_dev == m_levels[size_t(depth)].device
           && st.st_ino == m_levels[size_t(depth)].inode;
}

int FolderDescent::Enter(const QByteArray& name)
{
    if (!m_cursor)
        return EBADF;
    if (const int error = m_cursor->enter(name))
        return error;
    struct stat st;
    if (::fstat(m_cursor->fd(), &st) != 0) {
        const int error = errno;
        // Without its status the folder cannot be recorded as a level, so the cursor goes back up.
        m_cursor->leave();
        return error;
    }
    m_levels.push_back({st.st_dev, st.st_ino, name});
    return 0;
}

int FolderDescent::ReturnTo(int depth)
{
    if (!m_cursor || depth < 0 || depth > Depth())
        return EINVAL;
    while (Depth() > depth) {
        if (m_cursor->leave() != 0)
            break;
        m_levels.pop_back();
    }
    if (Depth() == depth)
        return 0;
    // The way up is gone: down again from the listed folder, each level the one it was.
    auto cursor = std::make_unique<plat::FolderCursor>();
    if (cursor->start(plat::UniqueFd(::fcntl(m_start.get(), F_DUPFD_CLOEXEC, 0))) != 0)
        return ESTALE;
    for (int level = 1; level <= depth; ++level) {
        if (cursor->enter(m_levels[size_t(level)].name) != 0 || !IsLevel(cursor->fd(), level))
            return ESTALE;
    }
    // The new cursor is taken only once each level has been checked. Depth 2 then keeps three
    // levels, 0 to 2.
    m_cursor = std::move(cursor);
    m_levels.resize(size_t(depth) + 1);
    return 0;
}

QList<QByteArray> FolderDescent::Names() const
{
    QList<QByteArray> names;
    for (size_t level = 1; level < m_levels.size(); ++level)
        names.append(m_levels[level].name);
    return names;
}

} // namespace pellusk
