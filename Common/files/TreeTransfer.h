#pragma once
// The walk under every copy and move of a folder tree: the tree below one open folder is
// copied (or moved) into another from descriptor to descriptor (platform/FolderCursor.h), so
// no symbolic link below either folder is followed (a link is copied as a link), a folder
// swapped for a link meanwhile is never entered, and the walk holds two folder descriptors per
// side whatever the depth. Folders it creates are private while they fill and get the source's
// permission bits and times once their content is in. Entries whose status cannot be read are
// told as failures, never passed over.
#include "Common/files/DirEntries.h"
#include "platform/FolderCursor.h"
#include "platform/UniqueFd.h"

#include <QtCore/QByteArray>

#include <sys/stat.h>
#include <vector>

class TreeTransfer {
public:
    enum class Mode { Copy, Move };
    TreeTransfer(Mode mode, const QByteArray& sourceRoot, const QByteArray& targetRoot)
        : m_mode(mode), m_sourceRoot(sourceRoot), m_targetRoot(targetRoot)
    {
    }
    virtual ~TreeTransfer() = default;

    /// Walks the tree below the two open folders (both taken over). The roots name them in
    /// the failures told.
    void run(plat::UniqueFd source, plat::UniqueFd target);

    qint64 copied = 0;
    qint64 failed = 0;
    bool stoppedEarly = false;

protected:
    /// Told of each entry that could not be copied or moved (path in the file system's bytes).
    virtual void fail(int err, const QByteArray& path) = 0;
    /// False: the entry (a folder with everything below it) is left out.
    virtual bool wanted(const DirEntry&) const { return true; }
    /// Copies one entry that is no folder; 0, ECANCELED, or the errno.
    virtual int transfer(const DirEntry& entry);
    /// True when the walk is to stop after the current entry.
    virtual bool stopRequested() const { return false; }

    /// The path of name in the current source folder, from the source root given.
    QByteArray sourcePath(const QByteArray& name) const { return ChildPath(m_sourceRoot, m_source.relativePath(name)); }
    /// The same on the target side.
    QByteArray targetPath(const QByteArray& name) const { return ChildPath(m_targetRoot, m_target.relativePath(name)); }
    /// Ends the walk after the current entry.
    void stop() { m_stopped = true; }

    plat::FolderCursor m_source, m_target;

private:
    struct Level {
        std::vector<DirEntry> entries;
        size_t next = 0;
        bool created = false;
        struct stat sourceStat;
    };
    void list(Level& level);
    bool enterFolder(const DirEntry& entry);
    bool leaveFolder();

    Mode m_mode;
    QByteArray m_sourceRoot, m_targetRoot;
    std::vector<Level> m_levels;
    bool m_stopped = false;
};

/// Sets the permission bits (without set-user/group-id) and times of source on the open
/// folder.
void KeepFolderAttributes(int targetFd, const struct stat& source);

/// The target folder at path (absolute, "." and ".." already taken out), opened without
/// following a link at it; when missing it is created with the folders above it (created
/// true). A file or a link at the path gives EEXIST. -1 descriptor and error on failure.
plat::UniqueFd OpenTargetFolder(const QByteArray& path, bool& created, int& error);
