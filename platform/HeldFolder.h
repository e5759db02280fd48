#pragma once
// The one way to the disk: a folder held open by a descriptor, and every name below it reached
// from that descriptor without following a symbolic link at any step.
//
// Usage. A job opens the folders it works below once, as the user gave them (openRoot: the
// compared folders, the searched folder, the sync pair, a save target's folder; a link on the
// way to a root is followed then, once). Everything below a root is reached through the held
// folder: folder()/parentOf() resolve a relative path name by name (openat2 with
// RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH, or step by step with O_NOFOLLOW where the kernel has
// no openat2), and the calls on one entry take a single name in that folder and never follow a
// link there either. So a folder swapped for a link while a job runs is refused (ELOOP where a
// link stands, ENOTDIR where a file stands), never followed, and no path is resolved again from
// the root between a check and the write that follows it.
//
//     int err = 0;
//     plat::HeldFolder root = plat::HeldFolder::openRoot(searchedFolder, err);
//     QByteArray name;
//     plat::HeldFolder folder = root.parentOf(u"sub/file.txt"_s, name, err);   // no link on the way
//     plat::PartFile part;
//     err = folder.createPart(part);            // marked as the suite's, held while written
//     ... part.write(bytes) ...
//     err = folder.renameOver(part.name(), folder, name);   // then part.releaseRenamed()
//
// Names are the file system's bytes (PathEncoding.h turns text into them); a relative path is
// text with "/" between names. "." and ".." are refused (EINVAL) wherever a name is taken, so a
// relative path never leaves its folder by its text. Every int result is 0 or an errno.
// Copies of a HeldFolder share the one descriptor, which is closed with the last of them; a
// HeldFolder may be used from several threads at once.
#include "platform/FolderRemoval.h"
#include "platform/UniqueFd.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>
#include <sys/stat.h>
#include <vector>

struct timespec;

namespace plat {

class PartFile;

/// One entry of a held folder's listing: its name and its kind without following a link
/// (S_IFDIR, S_IFLNK, S_IFREG, ...; 0 when the file system did not say and the entry vanished).
struct HeldEntry {
    QByteArray name;
    mode_t type = 0;
};

class HeldFolder {
public:
    /// Holds nothing (isValid() false).
    HeldFolder() = default;

    /// Opens the folder at path as a root: taken as given, so a link on the way to it (the path
    /// itself included) is followed. error: 0, ENOTDIR when path is no folder, or the errno.
    static HeldFolder openRoot(const QString& path, int& error);
    /// The folder open on fd (taken over), named path in messages.
    static HeldFolder adopt(UniqueFd fd, const QString& path);

    bool isValid() const { return m_fd != nullptr; }
    /// The descriptor (the HeldFolder's own: do not close); -1 when nothing is held.
    int fd() const { return m_fd ? m_fd->get() : -1; }
    /// The path it was reached by (root and relative path): for messages, never opened again.
    const QString& path() const { return m_path; }
    /// path() + "/" + the name or relative path, for messages.
    QString pathOf(const QString& relative) const;
    QString pathOf(const QByteArray& name) const;

    // ---- Below it: no link at any step ----------------------------------------------------------
    /// The folder at relative below this one ("" is this folder itself). ELOOP when a name on
    /// the way is a symbolic link, ENOTDIR when it is something else that is no folder or the
    /// last name is no folder (a link there included), ENOENT when it is missing, EINVAL for
    /// "." or ".." in relative.
    HeldFolder folder(const QString& relative, int& error) const;
    HeldFolder folderBytes(const QByteArray& relative, int& error) const;
    /// folder(), making the folders missing on the way (mode 0777 less the creation mask).
    HeldFolder makeFolders(const QString& relative, int& error) const;
    /// The folder that holds the last name of relative (made on the way with makeMissing), and
    /// that name in name. EINVAL for an empty relative path.
    HeldFolder parentOf(const QString& relative, QByteArray& name, int& error, bool makeMissing = false) const;
    HeldFolder parentOfBytes(const QByteArray& relative, QByteArray& name, int& error, bool makeMissing = false) const;

    // ---- Its own entries: one name each, a link never followed ----------------------------------
    /// The status of the folder itself.
    int ownStatus(struct stat& st) const;
    /// The status of the entry name itself (a link is described, not followed).
    int status(const QByteArray& name, struct stat& st) const;
    /// The entries but "." and ".." in the order the file system lists them.
    int list(std::vector<HeldEntry>& entries) const;
    /// Opens the regular file name for reading (never a link: ELOOP; a folder: EISDIR; a pipe,
    /// socket or device: ENOTSUP, never opened); status (when given) receives the opened
    /// file's. Holds no descriptor on failure.
    UniqueFd openRead(const QByteArray& name, int& error, struct stat* status = nullptr) const;
    /// The text of the symbolic link name (EINVAL when it is no link).
    int readLink(const QByteArray& name, QByteArray& target) const;
    /// Makes the folder name (its mode 0777 less the creation mask); EEXIST when the name is taken.
    int makeFolder(const QByteArray& name) const;
    /// Creates a new part file here (PartFile.h): created exclusively with mode 0600, marked as
    /// the suite's and held by an advisory lock; the stale part files here are removed first.
    /// The part file holds a descriptor of this folder of its own.
    int createPart(PartFile& part) const;
    /// Renames name to toName in the folder to, only when toName is free: EEXIST otherwise
    /// (RenameNoReplace.h: without RENAME_NOREPLACE by a second link, never a plain rename).
    int renameNoReplace(const QByteArray& name, const HeldFolder& to, const QByteArray& toName) const;
    /// Renames name over toName in the folder to, replacing a file or link there in one step.
    int renameOver(const QByteArray& name, const HeldFolder& to, const QByteArray& toName) const;
    /// Removes the file or link name (never a folder: EISDIR); 0 when it was missing too.
    int removeFile(const QByteArray& name) const;
    /// Removes the empty folder name (never a link: ENOTDIR); ENOTEMPTY when something is in it;
    /// 0 when it was missing.
    int removeFolder(const QByteArray& name) const;
    /// Removes name with everything below it, never following a link (FolderRemoval.h); 0 when
    /// it was missing.
    int removeTree(const QByteArray& name, const RemovalFailure& onFailure = {}) const;
    /// Sets the access and modification times of name itself (a link's own); times as utimensat
    /// takes them (UTIME_OMIT leaves one).
    int setTimes(const QByteArray& name, const struct timespec times[2]) const;
    /// Sets the permission bits of name; a link has none to set (EOPNOTSUPP), and none is followed.
    int setMode(const QByteArray& name, mode_t mode) const;
    /// Syncs the folder's entries (a rename into it, a file made or removed) to the disk.
    int sync() const;

private:
    HeldFolder(std::shared_ptr<UniqueFd> fd, QString path) : m_fd(std::move(fd)), m_path(std::move(path)) {}
    /// The folder of the first count names; lastIsEnd: the last of them ends the path (a link
    /// there is no folder, ENOTDIR), else it is on the way to a name (ELOOP).
    HeldFolder resolve(const QList<QByteArray>& names, qsizetype count, bool makeMissing, bool lastIsEnd,
                       int& error) const;

    std::shared_ptr<UniqueFd> m_fd;
    QString m_path;
};

/// Splits a relative path ("/" between names; empty names skipped) into its names, in the file
/// system's bytes: 0, or EINVAL for "." or ".." among them or an empty path.
int splitRelativePath(const QString& relative, QList<QByteArray>& names);

/// For tests: the step-by-step resolution that stands in for openat2 where the kernel has none
/// (true: used from now on; false: openat2 again where there is one).
void resolveStepByStepForTests(bool stepByStep);

} // namespace plat
