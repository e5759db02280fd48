#pragma once
// A place in a folder tree held by one descriptor, whatever the depth: the walks that delete,
// copy or move a tree go down with openat(O_NOFOLLOW | O_DIRECTORY), so that no symbolic link
// below the starting folder is ever followed, and come back up through "..", checked against
// the device and inode of the folder they came from, so that a folder moved away meanwhile
// stops the walk instead of leading it elsewhere. It holds two descriptors (the current folder
// and the start) whatever the depth, so a tree deeper than the process may hold descriptors is
// walked like any other, and no path longer than the system's limit is built.
#include "platform/UniqueFd.h"

#include <QtCore/QByteArray>

#include <sys/types.h>
#include <vector>

namespace plat {

/// O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC: a folder below a walk's start.
int openFolderNoFollow(int folderFd, const char* name);

class FolderCursor {
public:
    FolderCursor() = default;
    FolderCursor(const FolderCursor&) = delete;
    FolderCursor& operator=(const FolderCursor&) = delete;

    /// Starts at the folder open on fd (taken over). Returns 0 or the errno of its status.
    int start(UniqueFd fd);
    /// The descriptor of the current folder (the cursor's own); -1 before start.
    int fd() const { return m_fd.get(); }
    /// 0 at the start folder, one more per enter().
    size_t depth() const { return m_levels.empty() ? 0 : m_levels.size() - 1; }

    /// Goes down into the folder open on folder (taken over), which the caller opened as name
    /// relative to fd() (openFolderNoFollow or a variant of it). Returns 0 or the errno.
    int enter(UniqueFd folder, const QByteArray& name);
    /// enter() of openFolderNoFollow(fd(), name).
    int enter(const QByteArray& name);
    /// Goes back up to the parent. Returns 0, the errno of the open, or ESTALE when ".." is no
    /// longer the folder the cursor came from (the cursor then stays where it was).
    int leave();
    /// The path of name in the current folder relative to the start ("a/b/name"); without a
    /// name, of the current folder ("" at the start).
    QByteArray relativePath(const QByteArray& name = {}) const;
    /// The name of the current folder in its parent ("" at the start).
    QByteArray name() const { return m_levels.empty() ? QByteArray() : m_levels.back().name; }

private:
    struct Level {
        dev_t device;
        ino_t inode;
        QByteArray name;
    };
    bool isLevel(int fd, size_t index) const;

    UniqueFd m_fd;
    UniqueFd m_start;   // the way back up from a folder that cannot be searched
    std::vector<Level> m_levels;
};

} // namespace plat
