/*
 * Answers path questions and creates folders through direct POSIX calls. Paths go through
 * encodePath on the way to the system and results come back through decodePath, so callers handle
 * only QString. The functions share no state. The queries report failure as an empty string,
 * makeFolderPath as false with errno set.
 */
#include "platform/FileSystem.h"

#include "platform/PathEncoding.h"
#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

// stat follows links, so a link to a folder counts as one; a failed stat counts as no folder.
bool isFolder(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

QString currentFolder()
{
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return decodePath(QByteArray(buffer.data()));
        // ERANGE means only that the buffer is too small; another error would not go away with a
        // larger one.
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

QString absolutePath(const QString& path)
{
    if (path.isEmpty())
        return path;
    return normalizePath(path.startsWith(kPathSep) ? path : currentFolder() + kPathSep + path);
}

QString canonicalPath(const QString& path)
{
    const QByteArray native = encodePath(path);
    if (native.isEmpty())
        return {};
    // Given a null buffer, realpath allocates the result, which must be freed here.
    char* resolved = ::realpath(native.constData(), nullptr);
    if (!resolved)
        return {};
    const QString result = decodePath(QByteArray(resolved));
    std::free(resolved);
    return result;
}

QString linkTarget(const QString& path)
{
    const QByteArray native = encodePath(path);
    struct stat st;
    if (native.isEmpty() || ::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    // One byte more than the reported length, so that a full buffer shows a cut-off target: for
    // length 10 the buffer holds 11, and a result of 10 is complete. A reported size of 0 starts
    // at 256.
    std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    for (;;) {
        const ssize_t n = ::readlink(native.constData(), buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (size_t(n) < buffer.size())
            return decodePath(QByteArray(buffer.data(), n));
        buffer.resize(buffer.size() * 2);   // the link changed since the lstat
    }
}

bool makeFolderPath(const QString& path)
{
    const QByteArray native = encodePath(path);
    if (native.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    if (isFolder(native))
        return true;
    // Each level in turn; one that another process makes at the same moment is fine.
    for (qsizetype slash = native.indexOf('/', 1); ; slash = native.indexOf('/', slash + 1)) {
        const QByteArray level = slash < 0 ? native : native.left(slash);
        // "a//b" gives "a", "a/" and "a//b"; the middle one is skipped. An existing level may fail
        // with something other than EEXIST, such as on a read-only disk, hence the isFolder check.
        if (!level.isEmpty() && !level.endsWith('/') && ::mkdir(level.constData(), 0777) != 0 && errno != EEXIST
            && !isFolder(level))
            return false;
        if (slash < 0)
            break;
    }
    // EEXIST also comes from a plain file at that name, so only this check proves success.
    if (isFolder(native))
        return true;
    errno = ENOTDIR;
    return false;
}

} // namespace plat
