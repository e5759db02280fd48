#include "Common/files/FileCleanup.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "platform/PathEncoding.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

bool matchesFilePattern(const QString& name, const QString& pattern)
{
    if (matchesWildcard(name, pattern))
        return true;
    // As the Windows shell reads it: "x.*" also matches "x".
    return pattern.endsWith(QStringLiteral(".*")) && !name.contains(u'.')
        && matchesWildcard(name, QStringView(pattern).chopped(2));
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

} // namespace

bool ShellDeleteSilently(const QString& path)
{
    if (path.isEmpty())
        return false;
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = path.mid(slash + 1);
    if (!isWildcard(name)) {
        struct stat st;
        const QByteArray file = plat::encodePath(path);
        if (::lstat(file.constData(), &st) != 0 || S_ISDIR(st.st_mode))
            return false;
        return ::unlink(file.constData()) == 0;
    }
    const QByteArray folder = plat::encodePath(slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash));
    bool matched = false, allGone = true;
    for (const DirEntry& entry : ReadDirEntries(folder, true)) {
        if (entry.isFolder() || !matchesFilePattern(plat::decodePath(entry.name), name))
            continue;
        matched = true;
        if (::unlink(ChildPath(folder, entry.name).constData()) != 0 && errno != ENOENT)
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

// Returns whether the folder is gone.
bool removeIfEmpty(const QByteArray& folder, bool recursive)
{
    bool empty = true;
    for (const DirEntry& entry : ReadDirEntries(folder, false)) {
        if (!entry.isFolder())
            empty = false;
        else if (!recursive || !removeIfEmpty(ChildPath(folder, entry.name), true))
            empty = false;
    }
    if (empty)
        ::rmdir(folder.constData());
    struct stat st;
    return !(::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode));
}

void deleteInTree(const QByteArray& folder, const QString& pattern, bool isRoot)
{
    for (const DirEntry& entry : ReadDirEntries(folder, isRoot)) {
        if (entry.isFolder())
            deleteInTree(ChildPath(folder, entry.name), pattern, false);
    }
    ShellDeleteSilently(plat::decodePath(folder) + u'/' + pattern);
}

} // namespace

bool RemoveEmptyFolders(const QString& folder, bool recursive)
{
    if (folder.isEmpty() || !PathExists(folder))
        return true;
    if (!IsDirectory(folder))
        return true;
    QString trimmed = folder;
    RemoveTrailingBackslash(trimmed);
    const QByteArray path = plat::encodePath(trimmed);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;   // a link to a folder: the link is content of its own, never emptied
    return removeIfEmpty(path, recursive);
}

bool DeleteFilesByPatternInTree(const QString& folder, const QString& pattern)
{
    if (folder.isEmpty() || pattern.isEmpty() || !IsDirectory(folder))
        return true;
    QString trimmed = folder;
    RemoveTrailingBackslash(trimmed);
    deleteInTree(plat::encodePath(trimmed), pattern, true);
    return true;
}
