#include "Common/files/FolderTree.h"

#include "Common/files/DirEntries.h"
#include "Common/files/FileCopy.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/TreeTransfer.h"
#include "Common/log/ProgramLog.h"
#include "platform/FileSystem.h"
#include "platform/FolderCursor.h"
#include "platform/FolderRemoval.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/RenameNoReplace.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Paths inside the walks stay in the file system's bytes (DirEntries.h), so that names which
// are not valid UTF-8 are copied, moved and deleted like any other.

bool bytesStartWithNoCase(const QByteArray& name, const char* prefix)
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

// The path made absolute with "." and ".." taken out by the text before anything looks at the
// disk: "lnk/." is the link lnk itself, and "/tmp/.." is the root.
QString normalPath(const QString& path)
{
    return plat::absolutePath(path);
}

// The path with its existing part resolved (links, "..") and the rest appended.
QString resolvedPath(const QString& path)
{
    QString head = normalPath(path), rest;
    for (;;) {
        const QString canonical = plat::canonicalPath(head);
        if (!canonical.isEmpty())
            return plat::normalizePath(canonical + rest);
        const qsizetype slash = head.lastIndexOf(u'/');
        if (slash <= 0)
            return normalPath(path);
        rest = head.mid(slash) + rest;
        head.truncate(slash);
    }
}

struct stat folderStat(int fd)
{
    struct stat st {};
    ::fstat(fd, &st);
    return st;
}

bool isFolderAt(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool cancelRequested(const ProgressSink* progress)
{
    return progress && progress->IsCancelled();
}

class CopyRun : public TreeTransfer {
public:
    CopyRun(const QByteArray& source, const QByteArray& target, QString& errorText, bool skipMarkers, ProgressSink* progress,
            ProgressSink* stepSink)
        : TreeTransfer(Mode::Copy, source, target), m_errorText(errorText), m_skipMarkers(skipMarkers), m_progress(progress),
          m_stepSink(stepSink)
    {
    }

protected:
    void fail(int err, const QByteArray& path) override
    {
        ++failed;
        m_errorText += LogError(err, "%s", plat::decodePath(path)) + u'\n';
    }
    bool wanted(const DirEntry& entry) const override
    {
        return entry.isFolder() || !(m_skipMarkers && (bytesStartWithNoCase(entry.name, "$diff") || bytesStartWithNoCase(entry.name, "$mosquel")));
    }
    int transfer(const DirEntry& entry) override
    {
        const QString name = plat::decodePath(entry.name);
        if (m_stepSink && m_stepSink->StepIt(name, 0))
            return ECANCELED;
        CopyEntryOptions options;
        options.sink = m_stepSink;
        options.displayName = name;
        return CopyEntryReplacingAt(m_source.fd(), entry.name, m_target.fd(), entry.name, options);
    }
    bool stopRequested() const override { return cancelRequested(m_progress); }

private:
    QString& m_errorText;
    bool m_skipMarkers;
    ProgressSink* m_progress;   // asked for Cancel also when not stepping
    ProgressSink* m_stepSink;   // m_progress when stepping, else null
};

class MoveRun : public TreeTransfer {
public:
    using TreeTransfer::TreeTransfer;
    int firstError = 0;

protected:
    void fail(int err, const QByteArray& path) override
    {
        ++failed;
        if (firstError == 0)
            firstError = err;
        LogError(err, "MoveDirectory: Moving file (%s)", plat::decodePath(path));
    }
};

// What is left below a folder: every entry that is no folder, and every folder with nothing
// below it.
// The entries left below the folder open on folderFd (named folder), never through a link.
void entriesLeftBelow(int folderFd, const QByteArray& folder, QList<QByteArray>& left)
{
    std::vector<DirEntry> entries;
    if (ReadDirEntriesAt(folderFd, entries) != 0)
        return;
    for (const DirEntry& entry : entries) {
        const QByteArray path = ChildPath(folder, entry.name);
        const qsizetype before = left.size();
        if (entry.isFolder()) {
            const plat::UniqueFd sub(plat::openFolderNoFollow(folderFd, entry.name.constData()));
            if (sub.get() >= 0)
                entriesLeftBelow(sub.get(), path, left);
        }
        if (!entry.isFolder() || left.size() == before)
            left.append(path);
    }
}

// Moves what the open source folder holds into the open target folder entry by entry, gives a
// target root made for the move the source's attributes, and removes the source folder once it
// is empty. 0 when the source is gone; otherwise the first error, or ENOTEMPTY when all that
// stayed came in meanwhile. What stayed is logged and added to stayed (when given).
// fromParentFd and fromName: the source as its folder holds it, for its removal (AT_FDCWD and
// the path from when it was found by path).
int moveEntryByEntry(const QByteArray& from, const QByteArray& to, plat::UniqueFd sourceFd, plat::UniqueFd targetFd,
                     bool createdTarget, QStringList* stayed, int fromParentFd, const QByteArray& fromName)
{
    const struct stat sourceStat = folderStat(sourceFd.get());
    const plat::UniqueFd newRoot(createdTarget ? ::fcntl(targetFd.get(), F_DUPFD_CLOEXEC, 0) : -1);
    const plat::UniqueFd source(::fcntl(sourceFd.get(), F_DUPFD_CLOEXEC, 0));
    MoveRun run(TreeTransfer::Mode::Move, from, to);
    run.run(std::move(sourceFd), std::move(targetFd));
    if (newRoot.get() >= 0)
        KeepFolderAttributes(newRoot.get(), sourceStat);
    int err = ::unlinkat(fromParentFd, fromName.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
    LogError(err, "MoveDirectory: Deleting directory (%s)", plat::decodePath(from));
    if (err == 0 || (err == ENOENT && run.firstError == 0))
        return 0;
    if (err == EEXIST)
        err = ENOTEMPTY;
    if (run.firstError != 0)
        err = run.firstError;
    QList<QByteArray> left;
    if (source.get() >= 0)
        entriesLeftBelow(source.get(), from, left);
    for (const QByteArray& path : left) {
        LogError(err, "MoveDirectory: Staying in the source (%s)", plat::decodePath(path));
        if (stayed)
            stayed->append(plat::decodePath(path));
    }
    return err;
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

bool TargetInsideSource(const QString& source, const QString& target)
{
    const QString s = resolvedPath(source), t = resolvedPath(target);
    return t == s || s == QStringLiteral("/") || t.startsWith(s + u'/');
}

bool DeleteDirectory(const QString& path)
{
    if (path.isEmpty())
        return true;
    // "." and ".." go by the text before anything else: "<dir>/lnk/." is the link itself, and
    // "/.", "/tmp/.." or "/bin/../" are the root, which is never deleted.
    const QByteArray target = plat::encodePath(normalPath(path));
    if (target.isEmpty())
        return true;
    if (target == "/")
        return false;
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray parentPath = slash == 0 ? QByteArrayLiteral("/") : target.left(slash);
    const QByteArray name = target.mid(slash + 1);
    // The folders above the path are the caller's; from the path itself down no link is
    // followed.
    const plat::UniqueFd parent(::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0)
        return !isFolderAt(target);
    struct stat st;
    if (::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return true;
    if (!S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
        return true;
    const int err = plat::removeTreeAt(parent.get(), name.constData(), [&](int error, const QByteArray& below) {
        LogError(error, "DeleteDirectory: Deleting (%s)", plat::decodePath(ChildPath(target, below)));
    });
    if (err != 0 && err != ENOENT)
        LogError(err, "DeleteDirectory: Deleting (%s)", plat::decodePath(target));
    return !(::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode));
}

int CopyDirectory(const QString& source, const QString& target, QString& errorText, bool skipMarkerFiles,
                  ProgressSink* progress, bool stepProgress, bool topLevel)
{
    Q_UNUSED(topLevel);
    if (source.isEmpty() || !PathExists(source) || target.isEmpty())
        return COPYDIR_NONE;
    const QByteArray from = plat::encodePath(normalPath(source)), to = plat::encodePath(normalPath(target));
    if (TargetInsideSource(plat::decodePath(from), plat::decodePath(to))) {
        errorText += LogError(EINVAL, "CopyDirectory: (%s) lies inside (%s)", plat::decodePath(to), plat::decodePath(from)) + u'\n';
        return COPYDIR_NONE;
    }
    // The source folder may be given as a link to it; below it no link is followed.
    plat::UniqueFd sourceFd(::open(from.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (sourceFd.get() < 0) {
        errorText += LogError(errno == ENOTDIR ? ENOTDIR : errno, "%s", plat::decodePath(from)) + u'\n';
        return COPYDIR_NONE;
    }
    bool created = false;
    int err = 0;
    plat::UniqueFd targetFd = OpenTargetFolder(to, created, err);
    if (targetFd.get() < 0) {
        errorText += LogError(err, "%s", plat::decodePath(to)) + u'\n';
        return COPYDIR_NONE;
    }
    const struct stat sourceStat = folderStat(sourceFd.get());
    const plat::UniqueFd newRoot(created ? ::fcntl(targetFd.get(), F_DUPFD_CLOEXEC, 0) : -1);
    CopyRun run(from, to, errorText, skipMarkerFiles, progress, stepProgress ? progress : nullptr);
    run.run(std::move(sourceFd), std::move(targetFd));
    if (newRoot.get() >= 0)
        KeepFolderAttributes(newRoot.get(), sourceStat);
    if (stepProgress && cancelRequested(progress))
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
    const QByteArray from = plat::encodePath(normalPath(source)), to = plat::encodePath(normalPath(target));
    if (from == "/" || TargetInsideSource(plat::decodePath(from), plat::decodePath(to))) {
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
    if (!plat::moveCrossesDevices(from) && ::rename(from.constData(), to.constData()) == 0)
        return true;
    // Entry by entry (across file systems, or into an existing folder). Where no folder of our
    // own can stand (a file, or a link that would lead the files elsewhere) nothing is moved.
    plat::UniqueFd sourceFd(plat::openFolderNoFollow(AT_FDCWD, from.constData()));
    if (sourceFd.get() < 0) {
        LogError(errno, "MoveDirectory: Listing directory (%s)", plat::decodePath(from));
        return !PathExists(plat::decodePath(from));
    }
    bool created = false;
    int err = 0;
    plat::UniqueFd targetFd = OpenTargetFolder(to, created, err);
    if (targetFd.get() < 0) {
        LogError(err, "MoveDirectory: Creating directory (%s)", plat::decodePath(to));
        return false;
    }
    moveEntryByEntry(from, to, std::move(sourceFd), std::move(targetFd), created, nullptr, AT_FDCWD, from);
    return !PathExists(plat::decodePath(from));
}

int MoveFolderEntryByEntry(const QString& source, const QString& target, QStringList* stayed)
{
    if (source.isEmpty() || target.isEmpty())
        return ENOENT;
    const QByteArray from = plat::encodePath(normalPath(source)), to = plat::encodePath(normalPath(target));
    if (from == "/" || TargetInsideSource(plat::decodePath(from), plat::decodePath(to)))
        return EINVAL;
    plat::UniqueFd sourceFd(plat::openFolderNoFollow(AT_FDCWD, from.constData()));
    if (sourceFd.get() < 0)
        return errno == ELOOP ? ENOTDIR : errno;
    // Made here, so that the move never merges into a folder that was there.
    if (::mkdir(to.constData(), 0700) != 0)
        return errno;
    plat::UniqueFd targetFd(plat::openFolderNoFollow(AT_FDCWD, to.constData()));
    if (targetFd.get() < 0) {
        const int err = errno;
        ::rmdir(to.constData());
        return err;
    }
    return moveEntryByEntry(from, to, std::move(sourceFd), std::move(targetFd), true, stayed, AT_FDCWD, from);
}

int MoveFolderEntryByEntryAt(int fromFolderFd, const QByteArray& fromName, int toFolderFd, const QByteArray& toName,
                             const QByteArray& fromPath, const QByteArray& toPath, QStringList* stayed)
{
    plat::UniqueFd sourceFd(plat::openFolderNoFollow(fromFolderFd, fromName.constData()));
    if (sourceFd.get() < 0)
        return errno == ELOOP ? ENOTDIR : errno;
    // Made here, so that the move never merges into a folder that was there.
    if (::mkdirat(toFolderFd, toName.constData(), 0700) != 0)
        return errno;
    plat::UniqueFd targetFd(plat::openFolderNoFollow(toFolderFd, toName.constData()));
    if (targetFd.get() < 0) {
        const int err = errno;
        ::unlinkat(toFolderFd, toName.constData(), AT_REMOVEDIR);
        return err;
    }
    return moveEntryByEntry(fromPath, toPath, std::move(sourceFd), std::move(targetFd), true, stayed, fromFolderFd, fromName);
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
    return bytesStartWithNoCase(name, "$diffundo") || bytesStartWithNoCase(name, "$mosquelmosquelupdated");
}

bool IsMarkerFolderName(const QByteArray& name)
{
    return name.contains("$diffundo") || name.contains("$mosquelbu");
}

bool IsUndoBackupFileName(const QString& name)
{
    static const QString prefix = QStringLiteral("$diffundo");
    if (name.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if ((c >= u'A' && c <= u'Z' ? c + 32 : c) != prefix.at(i).unicode())
            return false;
    }
    return true;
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
