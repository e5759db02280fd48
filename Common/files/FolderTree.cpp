#include "Common/files/FolderTree.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileCopy.h"
#include "Common/files/FileHelpers.h"
#include "Common/log/ProgramLog.h"
#include "platform/PathEncoding.h"
#include "platform/UniqueFd.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Paths inside the walks stay in the file system's bytes (DirEntries.h), so that names which
// are not valid UTF-8 are copied, moved and deleted like any other.

bool startsWithNoCase(const QByteArray& name, const char* prefix)
{
    const qsizetype length = static_cast<qsizetype>(qstrlen(prefix));
    return name.size() >= length && qstrnicmp(name.constData(), prefix, length) == 0;
}

// The path without its trailing "/"s (never turning "/" into ""): a link given as "link/" or
// "link//" would otherwise be resolved to the folder it leads to.
QByteArray trimmedPath(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        RemoveTrailingBackslash(p);
    return plat::encodePath(p);
}

// The path with its existing part resolved (links, "..") and the rest appended.
QString resolvedPath(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString head = absolute, rest;
    for (;;) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + rest);
        const qsizetype slash = head.lastIndexOf(u'/');
        if (slash <= 0)
            return absolute;
        rest = head.mid(slash) + rest;
        head.truncate(slash);
    }
}

// True when target is source or lies below it: copying or moving a tree into itself would
// walk into its own copy without end.
bool targetInsideSource(const QString& source, const QString& target)
{
    const QString s = resolvedPath(source), t = resolvedPath(target);
    return t == s || s == QStringLiteral("/") || t.startsWith(s + u'/');
}

// Permission bits and times of a copied or moved folder, set once its content is in (adding
// entries changes a folder's time; a read-only mode would refuse them).
void keepFolderAttributes(const QByteArray& target, const struct stat& source)
{
    ::chmod(target.constData(), source.st_mode & 07777 & ~(S_ISUID | S_ISGID));
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::utimensat(AT_FDCWD, target.constData(), times, 0);
}

// A folder whose own bits keep its owner from listing or emptying it gets them (a delete
// removes it anyway, as deleting a read-only folder on other systems does).
void makeEmptiable(int folderFd)
{
    struct stat st;
    if (::fstat(folderFd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(folderFd, (st.st_mode & 07777) | S_IRWXU);
}

int openFolderForDelete(int parentFd, const char* name)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parentFd, name, flags);
    if (fd < 0 && errno == EACCES) {
        struct stat st;
        if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)
            && ::fchmodat(parentFd, name, (st.st_mode & 07777) | S_IRWXU, 0) == 0)
            fd = ::openat(parentFd, name, flags);
    }
    return fd;
}

// Removes everything below an open folder, relative to its descriptor, so that a folder
// swapped for a link meanwhile is never followed.
void deleteContents(int folderFd)
{
    makeEmptiable(folderFd);
    std::vector<DirEntry> entries;
    ReadDirEntriesAt(folderFd, entries);
    for (const DirEntry& entry : entries) {
        if (entry.isFolder()) {
            plat::UniqueFd sub(openFolderForDelete(folderFd, entry.name.constData()));
            if (sub.get() >= 0)
                deleteContents(sub.get());
            ::unlinkat(folderFd, entry.name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folderFd, entry.name.constData(), 0);
        }
    }
}

bool isFolderAt(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool cancelRequested()
{
    return g_pProgressWnd && g_pProgressWnd->IsCancelled();
}

struct CopyRun {
    QString& errorText;
    bool skipMarkers;
    ProgressSink* stepSink;   // g_pProgressWnd when stepping, else null
    qint64 copied = 0;
    qint64 failed = 0;
    bool stoppedEarly = false;

    void fail(int err, const QByteArray& path)
    {
        ++failed;
        errorText += LogError(err, "%s", plat::decodePath(path)) + u'\n';
    }
};

// Makes the target folder of a copy or move; created tells whether it is new (only a new
// folder takes the source's mode and times: one merged into keeps its own).
bool makeTargetFolder(const QByteArray& path, bool withParents, bool& created)
{
    errno = 0;
    created = false;
    if (isFolderAt(path))
        return true;
    if (withParents) {
        created = QDir().mkpath(plat::decodePath(path)) && isFolderAt(path);
        return created;
    }
    // Private while it fills; it gets the source's bits at the end.
    if (::mkdir(path.constData(), 0700) == 0) {
        created = true;
        return true;
    }
    return errno == EEXIST && isFolderAt(path);
}

void copyFolder(CopyRun& run, const QByteArray& source, const QByteArray& target, const struct stat& sourceStat,
                bool isRoot)
{
    bool created = false;
    if (!makeTargetFolder(target, isRoot, created)) {
        run.fail(errno != 0 ? errno : EEXIST, target);
        return;
    }
    if (!isRoot)
        ++run.copied;
    std::vector<DirEntry> entries;
    if (const int err = ReadDirEntries(source, isRoot, entries)) {
        run.fail(err, source);
        return;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const DirEntry& entry = entries[i];
        const QByteArray from = ChildPath(source, entry.name), to = ChildPath(target, entry.name);
        if (entry.isFolder()) {
            copyFolder(run, from, to, entry.st, false);
        } else if (!(run.skipMarkers && (startsWithNoCase(entry.name, "$diff") || startsWithNoCase(entry.name, "$mosquel")))) {
            const QString name = plat::decodePath(entry.name);
            bool cancelled = run.stepSink && run.stepSink->StepIt(name, 0);
            if (!cancelled) {
                CopyEntryOptions options;
                options.sink = run.stepSink;
                options.displayName = name;
                const int err = CopyEntryReplacing(from, to, options);
                if (err == 0)
                    ++run.copied;
                else if (err == ECANCELED)
                    cancelled = true;
                else
                    run.fail(err, from);
            }
            if (cancelled) {
                run.stoppedEarly = true;
                break;
            }
        }
        if (cancelRequested()) {
            if (i + 1 < entries.size())
                run.stoppedEarly = true;
            break;
        }
    }
    if (created)
        keepFolderAttributes(target, sourceStat);
}

void moveFolder(const QByteArray& source, const QByteArray& target, bool isRoot)
{
    struct stat sourceStat;
    const bool haveStat = ::stat(source.constData(), &sourceStat) == 0;
    // Created first, so that empty folders reach the target too. Where no folder of our own can
    // stand (a file, or a link that would lead the files elsewhere) nothing is moved: the source
    // folder stays whole.
    bool created = false;
    if (!makeTargetFolder(target, isRoot, created)) {
        LogError(errno != 0 ? errno : EEXIST, "MoveDirectory: Creating directory (%s)", plat::decodePath(target));
        return;
    }
    std::vector<DirEntry> entries;
    if (const int err = ReadDirEntries(source, isRoot, entries))
        LogError(err, "MoveDirectory: Listing directory (%s)", plat::decodePath(source));
    for (const DirEntry& entry : entries) {
        const QByteArray from = ChildPath(source, entry.name), to = ChildPath(target, entry.name);
        if (entry.isFolder()) {
            moveFolder(from, to, false);
        } else if (const int err = MoveEntryReplacing(from, to)) {
            LogError(err, "MoveDirectory: Moving file (%s)", plat::decodePath(from));
        }
    }
    if (haveStat && created)
        keepFolderAttributes(target, sourceStat);
    const int err = ::rmdir(source.constData()) == 0 ? 0 : errno;
    LogError(err, "MoveDirectory: Deleting directory (%s)", plat::decodePath(source));
}

qint64 folderSize(const QByteArray& path, bool isRoot, qint64& count, bool recursive, bool countFolders)
{
    std::vector<DirEntry> entries;
    if (ReadDirEntries(path, isRoot, entries) != 0)
        return 0;
    qint64 size = 0;
    for (const DirEntry& entry : entries) {
        if (entry.isFolder()) {
            if (countFolders)
                ++count;
            if (recursive)
                size += folderSize(ChildPath(path, entry.name), false, count, recursive, countFolders);
        } else if (!IsMarkerFileName(entry.name)) {
            ++count;
            size += entry.st.st_size;
        }
    }
    return size;
}

} // namespace

bool DeleteDirectory(const QString& path)
{
    if (!PathExists(path))
        return true;
    const QByteArray target = trimmedPath(path);
    struct stat st;
    if (::lstat(target.constData(), &st) != 0)
        return true;
    if (S_ISLNK(st.st_mode)) {
        ::unlink(target.constData());   // the link itself, never what it leads to
        return !isFolderAt(target);
    }
    if (!S_ISDIR(st.st_mode))
        return true;
    if (target == "/")
        return false;   // never the whole file system, whatever went wrong above the call
    {
        plat::UniqueFd fd(openFolderForDelete(AT_FDCWD, target.constData()));
        if (fd.get() >= 0)
            deleteContents(fd.get());
    }
    ::rmdir(target.constData());
    return !isFolderAt(target);
}

int CopyDirectory(const QString& source, const QString& target, QString& errorText, bool skipMarkerFiles,
                  bool stepProgress, bool topLevel)
{
    Q_UNUSED(topLevel);
    if (source.isEmpty() || !PathExists(source) || target.isEmpty())
        return COPYDIR_NONE;
    const QByteArray from = trimmedPath(source), to = trimmedPath(target);
    if (targetInsideSource(plat::decodePath(from), plat::decodePath(to))) {
        errorText += LogError(EINVAL, "CopyDirectory: (%s) lies inside (%s)", plat::decodePath(to), plat::decodePath(from)) + u'\n';
        return COPYDIR_NONE;
    }
    struct stat sourceStat;
    if (::stat(from.constData(), &sourceStat) != 0 || !S_ISDIR(sourceStat.st_mode)) {
        errorText += LogError(errno != 0 ? errno : ENOTDIR, "%s", plat::decodePath(from)) + u'\n';
        return COPYDIR_NONE;
    }
    CopyRun run{errorText, skipMarkerFiles, stepProgress ? g_pProgressWnd : nullptr};
    copyFolder(run, from, to, sourceStat, true);
    if (stepProgress && cancelRequested())
        return COPYDIR_CANCELLED;
    if (run.failed == 0 && !run.stoppedEarly)
        return COPYDIR_ALL;
    return run.copied > 0 ? COPYDIR_SOME : COPYDIR_NONE;
}

bool MoveDirectory(const QString& source, const QString& target, bool topLevel)
{
    Q_UNUSED(topLevel);
    if (source.isEmpty() || !PathExists(source) || target.isEmpty())
        return true;
    const QByteArray from = trimmedPath(source), to = trimmedPath(target);
    if (targetInsideSource(plat::decodePath(from), plat::decodePath(to))) {
        LogError(EINVAL, "MoveDirectory: (%s) lies inside (%s)", plat::decodePath(to), plat::decodePath(from));
        return false;
    }
    struct stat st;
    if (::lstat(from.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        // A link (or a file) given as the folder moves as one entry.
        if (const int err = MoveEntryReplacing(from, to))
            LogError(err, "MoveDirectory: Moving file (%s)", plat::decodePath(from));
        return !PathExists(plat::decodePath(from));
    }
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    moveFolder(from, to, true);
    return !PathExists(plat::decodePath(from));
}

qint64 GetFolderSize(const QString& path, qint64& count, bool recursive, bool countFolders)
{
    if (path.isEmpty())
        return 0;
    return folderSize(trimmedPath(path), true, count, recursive, countFolders);
}

qint64 GetPathsTotalSize(const QString& paths, qint64& count, bool countFolders)
{
    qint64 total = 0;
    for (const QString& path : paths.split(u'|', Qt::SkipEmptyParts)) {
        if (IsDirectory(path)) {
            total += GetFolderSize(path, count, true, countFolders);
        } else {
            const qint64 size = GetFileSize64(path);
            if (size > 0)
                total += size;
        }
    }
    return total;
}

// Undo backups and the FTP compare program's markers: never counted as content.
bool IsMarkerFileName(const QByteArray& name)
{
    return startsWithNoCase(name, "$diffundo") || startsWithNoCase(name, "$mosquelmosquelupdated");
}

bool IsMarkerFolderName(const QByteArray& name)
{
    return name.contains("$diffundo") || name.contains("$mosquelbu");
}

bool FolderHasItems(const QString& path)
{
    if (path.endsWith(u':'))
        return true;
    if (GetPathType(path) != 0)
        return false;
    std::vector<DirEntry> entries;
    if (ReadDirEntries(trimmedPath(path), true, entries) != 0)
        return false;
    for (const DirEntry& entry : entries) {
        if (entry.isFolder()) {
            if (!IsMarkerFolderName(entry.name))
                return true;
        } else if (!IsMarkerFileName(entry.name)) {
            return true;
        }
    }
    return false;
}
