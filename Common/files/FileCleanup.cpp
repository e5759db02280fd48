#include "Common/files/FileCleanup.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "platform/FileSystem.h"
#include "platform/FolderCursor.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <functional>
#include <vector>

namespace {

// "*" any run of characters, "?" any one character, everything else itself.
bool matchesWildcard(QStringView name, QStringView pattern)
{
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

bool isWildcard(const QString& name)
{
    return name.contains(u'*') || name.contains(u'?');
}

// True when the file opens for reading and no other opener holds it exclusively.
bool isFreeForReading(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// The folder at path ("." and ".." taken out by the text) opened as a folder; followLink: a
// link at the path itself may lead to it.
plat::UniqueFd openFolder(const QString& path, bool followLink)
{
    const QByteArray native = plat::encodePath(plat::absolutePath(path));
    if (native.isEmpty())
        return plat::UniqueFd();
    return plat::UniqueFd(followLink ? ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                     : plat::openFolderNoFollow(AT_FDCWD, native.constData()));
}

} // namespace

bool MatchesFilePattern(const QString& name, const QString& pattern)
{
    if (matchesWildcard(name, pattern))
        return true;
    // As the Windows shell reads it: "x.*" also matches "x".
    return pattern.endsWith(QStringLiteral(".*")) && !name.contains(u'.')
        && matchesWildcard(name, QStringView(pattern).chopped(2));
}

bool ShellDeleteSilently(const QString& givenPath)
{
    if (givenPath.isEmpty())
        return false;
    // "." and ".." go by the text: "lnk/../x" is x beside lnk, not beside where lnk leads.
    const QString path = plat::absolutePath(givenPath);
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    if (!isWildcard(name)) {
        struct stat st;
        const QByteArray file = plat::encodePath(path);
        if (::lstat(file.constData(), &st) != 0 || S_ISDIR(st.st_mode))
            return false;
        return ::unlink(file.constData()) == 0;
    }
    const plat::UniqueFd folder = openFolder(slash == 0 ? QStringLiteral("/") : path.left(slash), true);
    std::vector<DirEntry> entries;
    if (folder.get() < 0 || ReadDirEntriesAt(folder.get(), entries) != 0)
        return false;
    bool matched = false, allGone = true;
    for (const DirEntry& entry : entries) {
        if (entry.isFolder() || !MatchesFilePattern(plat::decodePath(entry.name), name))
            continue;
        matched = true;
        if (::unlinkat(folder.get(), entry.name.constData(), 0) != 0 && errno != ENOENT)
            allGone = false;
    }
    return matched && allGone;
}

void DeleteFileWithRetry(bool doDelete, const QString& path)
{
    if (!doDelete || path.isEmpty() || !PathExists(path))
        return;
    const QByteArray file = plat::encodePath(path);
    if (!isFreeForReading(file))
        return;
    if (::unlink(file.constData()) == 0)
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    ::unlink(file.constData());
}

namespace {

// Told of each folder of a walk once the folders below it are done, with the cursor in it, its
// entries, and whether every sub-folder it held is gone. Returns whether the folder is to go
// (its parent removes it).
using FolderVisit = std::function<bool(const plat::FolderCursor&, const std::vector<DirEntry>&, bool subFoldersGone)>;

// Walks the tree below the open folder deepest first from descriptor to descriptor, never
// through a link. Without recursive no sub-folder is entered (and none counts as gone).
// Returns what visit said of the folder itself.
bool walkDeepestFirst(int folderFd, bool recursive, const FolderVisit& visit)
{
    struct Level {
        std::vector<DirEntry> entries;
        size_t next = 0;
        bool subFoldersGone = true;
    };
    plat::FolderCursor cursor;
    if (cursor.start(plat::UniqueFd(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0))) != 0)
        return false;
    std::vector<Level> levels(1);
    if (ReadDirEntriesAt(cursor.fd(), levels.back().entries) != 0)
        return false;
    for (;;) {
        Level& level = levels.back();
        if (level.next < level.entries.size()) {
            const DirEntry& entry = level.entries[level.next++];
            if (!entry.isFolder())
                continue;
            if (!recursive || cursor.enter(entry.name) != 0) {
                level.subFoldersGone = false;
                continue;
            }
            levels.emplace_back();
            if (ReadDirEntriesAt(cursor.fd(), levels.back().entries) != 0)
                levels.back().subFoldersGone = false;
            continue;
        }
        const bool goes = visit(cursor, level.entries, level.subFoldersGone);
        if (cursor.depth() == 0)
            return goes;
        const QByteArray name = cursor.name();
        if (cursor.leave() != 0)
            return false;
        levels.pop_back();
        if (!goes || ::unlinkat(cursor.fd(), name.constData(), AT_REMOVEDIR) != 0)
            levels.back().subFoldersGone = false;
    }
}

} // namespace

bool RemoveEmptyFolders(const QString& folder, bool recursive)
{
    if (folder.isEmpty() || !PathExists(folder))
        return true;
    if (!IsDirectory(folder))
        return true;
    const QString normal = plat::absolutePath(folder);
    if (normal == QStringLiteral("/"))
        return false;
    // A link to a folder is content of its own, never emptied.
    const plat::UniqueFd fd = openFolder(normal, false);
    if (fd.get() < 0)
        return false;
    const bool empty = walkDeepestFirst(fd.get(), recursive, [](const plat::FolderCursor&, const std::vector<DirEntry>& entries, bool subFoldersGone) {
        return subFoldersGone && std::all_of(entries.begin(), entries.end(), [](const DirEntry& e) { return e.isFolder(); });
    });
    const QByteArray path = plat::encodePath(normal);
    if (empty)
        ::rmdir(path.constData());
    struct stat st;
    return !(::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode));
}

bool DeleteFilesByPatternInTree(const QString& folder, const QString& pattern)
{
    if (folder.isEmpty() || pattern.isEmpty() || !IsDirectory(folder))
        return true;
    const plat::UniqueFd fd = openFolder(folder, true);
    if (fd.get() < 0)
        return true;
    walkDeepestFirst(fd.get(), true, [&](const plat::FolderCursor& cursor, const std::vector<DirEntry>& entries, bool) {
        for (const DirEntry& entry : entries) {
            if (!entry.isFolder() && MatchesFilePattern(plat::decodePath(entry.name), pattern))
                ::unlinkat(cursor.fd(), entry.name.constData(), 0);
        }
        return false;
    });
    return true;
}
