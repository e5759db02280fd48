#pragma once
// Where the search walk is in a listed folder's tree: the folder held open, reached from the
// listed folder by names, each opened with O_NOFOLLOW | O_DIRECTORY (platform/FolderCursor.h), so
// that no path is resolved from the root again and no link below the listed folder is followed:
// a sub-folder swapped for a link fails its Enter. Two descriptors are held whatever the depth.
//
// The way back up is "..", checked against the folder the walk came from. When that folder was
// moved or swapped meanwhile, the walk goes down again from the listed folder by the names it
// took, each checked against what it was; when that fails too, the level cannot be reached
// again and the walk says so instead of going on elsewhere.
#include "platform/FolderCursor.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <memory>
#include <sys/types.h>
#include <vector>

namespace pellusk {

class FolderDescent {
public:
    /// Starts at the folder open on fd (taken over): 0 or the errno of its status.
    int Start(plat::UniqueFd fd);
    /// The descriptor of the folder the walk is in.
    int Fd() const { return m_cursor ? m_cursor->fd() : -1; }
    /// 0 at the listed folder, one more a level down.
    int Depth() const { return int(m_levels.size()) - 1; }
    /// Goes down into the sub-folder name: 0, or the errno (ELOOP or ENOTDIR: name is a link or
    /// no folder now; nothing is followed).
    int Enter(const QByteArray& name);
    /// Goes back up to depth (not below the current one): 0, or ESTALE when a folder on the way
    /// is no longer the one the walk came through (the walk stays where it was).
    int ReturnTo(int depth);
    /// The names from the listed folder down to the current folder.
    QList<QByteArray> Names() const;

private:
    struct Level {
        dev_t device;
        ino_t inode;
        QByteArray name;
    };
    bool IsLevel(int fd, int depth) const;

    std::unique_ptr<plat::FolderCursor> m_cursor;
    plat::UniqueFd m_start;
    std::vector<Level> m_levels;
};

} // namespace pellusk
