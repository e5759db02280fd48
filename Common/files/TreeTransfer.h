#pragma once
// The walk under every copy and move of a folder tree: the tree below one open folder is
// copied (or moved) into another from descriptor to descriptor (platform/FolderCursor.h), so
// no symbolic link below either folder is followed (a link is copied as a link), a folder
// swapped for a link meanwhile is never entered, and the walk holds two folder descriptors per
// side whatever the depth. Folders it creates are private while they fill and get the source's
// permission bits and times once their content is in. Entries whose status cannot be read are
// told as failures, never passed over.
#include "Common/files/DirEntries.h"
#include "Common/system/WorkerPool.h"
#include "platform/FolderCursor.h"
#include "platform/UniqueFd.h"

#include <QtCore/QByteArray>

#include <memory>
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
    /// Threads that copy the small files of a folder side by side (kParallelCopyMax bytes at
    /// most: whole in one chunk, so no progress is asked while one is copied). 1: every entry
    /// goes through transfer() on the walk's thread, as a move always does.
    virtual int copyThreads() const { return 1; }
    /// On the walk's thread, before a small file is handed to another thread, in the entries'
    /// order: 0 to copy it, or the error it ends with (ECANCELED stops the walk).
    virtual int beforeParallelCopy(const DirEntry&) { return 0; }
    /// On the walk's thread, in the entries' order, for each small file copied on another one.
    virtual void afterParallelCopy(const DirEntry&) {}
    /// Files up to this size are copied side by side when copyThreads() allows.
    static constexpr qint64 kParallelCopyMax = 1 << 20;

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
    /// Hands a small file to the copy threads, to be copied from and into the current folders.
    void queueCopy(const DirEntry& entry);
    /// Waits for the files handed over and tells each one's outcome, in their order: before the
    /// walk leaves or enters a folder, copies a big file, or ends.
    void finishQueuedCopies();
    bool enterFolder(const DirEntry& entry);
    bool leaveFolder();

    Mode m_mode;
    QByteArray m_sourceRoot, m_targetRoot;
    std::vector<Level> m_levels;
    bool m_stopped = false;
    struct QueuedCopy {
        DirEntry entry;
        int error = 0;
    };
    std::vector<QueuedCopy> m_queued;   // never grows past its reserve: the threads write into it
    std::unique_ptr<WorkerPool> m_pool;   // goes first, its threads joined, before m_queued
};

/// Sets the permission bits (without set-user/group-id) and times of source on the open
/// folder.
void KeepFolderAttributes(int targetFd, const struct stat& source);

/// The target folder at path (absolute, "." and ".." already taken out), opened without
/// following a link at it; when missing it is created with the folders above it (created
/// true). A file or a link at the path gives EEXIST. -1 descriptor and error on failure.
plat::UniqueFd OpenTargetFolder(const QByteArray& path, bool& created, int& error);
