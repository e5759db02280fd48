/*
 * Carries out the undo engine's disk operations on the local file system, answering with 0 or an
 * errno value where a call can fail. Moves try a rename that never replaces and fall back to copy
 * and delete across file systems. The helpers above the methods do the recursive work on encoded
 * byte paths: one removes folder trees that hold no file, the other tells whether a folder holds
 * nothing but copies. The engine relies on the exact codes, EEXIST above all, which makes it try
 * the next backup name.
 */
#include "zandrel/undo/UndoDisk.h"

#include "zandrel/undo/UndoRecord.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FolderTree.h"
#include "platform/FileInfo.h"
#include "platform/PathEncoding.h"
#include "platform/RenameNoReplace.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Callers set errno to 0 first, so a helper that fails without setting it yields the fallback
// instead of 0, which would read as success.
int errnoOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

// Empty folders go bottom up; rmdir refuses a folder that anything entered meanwhile.
int removeFoldersWithoutFiles(const QByteArray& folder)
{
    struct stat st;
    // lstat does not follow a link, so a link to a folder ends in ENOTDIR below. A folder that is
    // already gone counts as removed.
    if (::lstat(folder.constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    std::vector<DirEntry> entries;
    if (const int err = ReadDirEntries(folder, false, entries))
        return err;
    int result = 0;
    for (const DirEntry& entry : entries) {
        // The loop goes on after an error, so empty sub-folders still go. With an empty "a" and a
        // file "f.txt" inside, "a" is removed and the folder itself stays with ENOTEMPTY.
        const int err = entry.isFolder() ? removeFoldersWithoutFiles(ChildPath(folder, entry.name)) : ENOTEMPTY;
        if (err != 0 && result == 0)
            result = err;
    }
    if (result != 0)
        return result;
    if (::rmdir(folder.constData()) == 0 || errno == ENOENT)
        return 0;
    // Systems may report a filled folder with either code; callers get one.
    return errno == EEXIST ? ENOTEMPTY : errno;
}

// Compares type, size and modification time down to the nanosecond; the contents are not read.
bool sameEntry(const struct stat& a, const struct stat& b)
{
    return (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool holdsOnlyCopies(const QByteArray& folder, const QList<QByteArray>& originals)
{
    std::vector<DirEntry> entries;
    if (ReadDirEntries(folder, false, entries) != 0)
        return false;
    for (const DirEntry& entry : entries) {
        if (IsUndoBackupFileName(plat::decodePath(entry.name)))
            continue;   // the engine knows which backups are its own
        QList<QByteArray> below;
        for (const QByteArray& original : originals)
            below.append(ChildPath(original, entry.name));
        if (entry.isFolder()) {
            if (!holdsOnlyCopies(ChildPath(folder, entry.name), below))
                return false;
            continue;
        }
        bool copy = false;
        for (const QByteArray& original : below) {
            struct stat st;
            copy = copy || (::lstat(original.constData(), &st) == 0 && sameEntry(entry.st, st));
        }
        if (!copy)
            return false;
    }
    return true;
}

} // namespace

int RealUndoDisk::Kind(const QString& path)
{
    plat::FileStat st;
    if (path.isEmpty() || !plat::statPath(path, st, false))
        return -1;
    // A link to a folder is kind 1, so a caller that deletes by kind removes the link and does not
    // walk into a tree.
    return st.isDir && !st.isSymlink ? 0 : 1;
}

int RealUndoDisk::MoveNoReplace(const QString& from, const QString& to)
{
    const int err = plat::renameNoReplace(from, to);
    if (err != EXDEV)
        return err;
    // Another file system: the item is copied whole under the new name before the old one goes.
    const int kind = Kind(from);
    if (kind < 0)
        return ENOENT;
    // Keeps the no-replace rule on the copying path too, with the same code that setAside takes as
    // the sign to try another name.
    if (Kind(to) >= 0)
        return EEXIST;
    if (kind == 1) {
        errno = 0;
        if (!CopyFileEx2(from, to))
            return errnoOr(EIO);
        errno = 0;
        if (!DeleteFileForce(from)) {
            // Saved before the copy is withdrawn, since that second delete can change errno.
            // Withdrawing it leaves the item at its old place only.
            const int removeErr = errnoOr(EIO);
            DeleteFileForce(to);
            return removeErr;
        }
        return 0;
    }
    QString errors;
    // The source is not touched until the whole tree has been copied; a copy that is not complete
    // is deleted again.
    if (CopyDirectory(from, to, errors, false, false) != COPYDIR_ALL) {
        DeleteDirectory(to);
        return EIO;
    }
    // What the source still holds after a failed delete is a leftover; the whole item is at to.
    DeleteDirectory(from);
    return 0;
}

int RealUndoDisk::RemoveFile(const QString& path)
{
    errno = 0;
    return DeleteFileForce(path) ? 0 : errnoOr(EIO);
}

int RealUndoDisk::RemoveTree(const QString& path)
{
    errno = 0;
    return DeleteDirectory(path) ? 0 : errnoOr(EIO);
}

int RealUndoDisk::RemoveFolderWithoutFiles(const QString& path)
{
    return removeFoldersWithoutFiles(plat::encodePath(path));
}

int RealUndoDisk::CopyFile(const QString& from, const QString& to)
{
    errno = 0;
    return CopyFileEx2(from, to) ? 0 : errnoOr(EIO);
}

int RealUndoDisk::CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial)
{
    QString errors;
    const int result = CopyDirectory(from, to, errors, skipMarkers, false);
    // Tells the caller that something may lie at the target: either the copy reports a part, or it
    // failed and a folder stands there.
    if (partial)
        *partial = result == COPYDIR_SOME || (result != COPYDIR_ALL && Kind(to) == 0);
    return result == COPYDIR_ALL ? 0 : EIO;
}

int RealUndoDisk::MakeFolder(const QString& path)
{
    // A name that is taken gives EEXIST, by which copyAside claims a folder of its own before it
    // copies.
    return ::mkdir(plat::encodePath(path).constData(), 0777) == 0 ? 0 : errno;
}

bool RealUndoDisk::HoldsOnlyCopiesOf(const QString& folder, const QStringList& originals)
{
    QList<QByteArray> encoded;
    for (const QString& original : originals) {
        // The engine passes an empty backup path when the copy replaced nothing; it must not be
        // searched as a folder.
        if (!original.isEmpty())
            encoded.append(plat::encodePath(original));
    }
    return holdsOnlyCopies(plat::encodePath(folder), encoded);
}
