#include "Common/files/LocalFileSystem.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/DirEntries.h"
#include "Common/files/FileHelpers.h"
#include "Common/files/FileCopy.h"
#include "Common/files/FolderTree.h"
#include "Common/files/TreeTransfer.h"
#include "Common/log/ProgramLog.h"
#include "Common/system/WorkerPool.h"
#include "platform/AtomicFile.h"
#include "platform/FileInfo.h"
#include "platform/FileSystem.h"
#include "platform/FolderCursor.h"
#include "platform/FileRead.h"
#include "platform/FolderRemoval.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/RenameNoReplace.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int errnoOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

// Empty folders go bottom up; rmdir refuses a folder that anything entered meanwhile.
int removeFoldersWithoutFiles(const QByteArray& folder)
{
    struct stat st;
    if (::lstat(folder.constData(), &st) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    std::vector<DirEntry> entries;
    if (const int err = ReadDirEntries(folder, false, entries))
        return err;
    int result = 0;
    for (const DirEntry& entry : entries) {
        const int err = entry.isFolder() ? removeFoldersWithoutFiles(ChildPath(folder, entry.name)) : ENOTEMPTY;
        if (err != 0 && result == 0)
            result = err;
    }
    if (result != 0)
        return result;
    if (::rmdir(folder.constData()) == 0 || errno == ENOENT)
        return 0;
    return errno == EEXIST ? ENOTEMPTY : errno;
}

bool sameTypeSizeAndTime(const struct stat& a, const struct stat& b)
{
    return (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_size == b.st_size
           && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool isDiskCopyOfOne(const struct stat& item, const QList<QByteArray>& originals)
{
    for (const QByteArray& original : originals) {
        struct stat st;
        if (::lstat(original.constData(), &st) == 0 && sameTypeSizeAndTime(item, st))
            return true;
    }
    return false;
}

bool diskHoldsOnlyCopies(const QByteArray& folder, const QList<QByteArray>& originals)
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
        if (entry.isFolder() ? !diskHoldsOnlyCopies(ChildPath(folder, entry.name), below) : !isDiskCopyOfOne(entry.st, below))
            return false;
    }
    return true;
}

bool nameStartsWithNoCase(const QByteArray& name, const char* prefix)
{
    const qsizetype length = static_cast<qsizetype>(qstrlen(prefix));
    return name.size() >= length && qstrnicmp(name.constData(), prefix, length) == 0;
}

// The engine's folder copy: CopyDirectory's walk and rules (no link below the source followed,
// each file whole or not at all, folders private until filled, a cancelled progress window
// stops it after the file under way), telling a progress function how far it is. The sink it
// hands the file copy asks only for the bytes of a big file.
constexpr int kCopyThreads = 4;

class ReportingTreeCopy : public TreeTransfer, private ProgressSink {
public:
    ReportingTreeCopy(const QByteArray& source, const QByteArray& target, bool skipMarkers,
                      const TreeCopyProgressFn& progress, const ProgressSink* window)
        : TreeTransfer(Mode::Copy, source, target), m_skipMarkers(skipMarkers), m_progress(progress), m_window(window)
    {
    }
    /// The progress function asked for the stop.
    bool stopAsked = false;
    /// Tells the totals once the walk is over.
    void finish()
    {
        if (m_progress && !stopAsked)
            tell(QString(), 0);
    }

protected:
    void fail(int err, const QByteArray& path) override
    {
        ++failed;
        LogError(err, "%s", plat::decodePath(path));
    }
    bool wanted(const DirEntry& entry) const override
    {
        return entry.isFolder() || !(m_skipMarkers && (nameStartsWithNoCase(entry.name, "$diff") || nameStartsWithNoCase(entry.name, "$mosquel")));
    }
    int transfer(const DirEntry& entry) override
    {
        CopyEntryOptions options;
        if (m_progress) {
            options.sink = this;
            options.displayName = plat::decodePath(entry.name);
            if (tell(options.displayName, 0))
                return ECANCELED;
        }
        const int err = CopyEntryReplacingAt(m_source.fd(), entry.name, m_target.fd(), entry.name, options);
        if (err == 0) {
            ++m_files;
            if (S_ISREG(entry.st.st_mode))
                m_bytes += entry.st.st_size;
        }
        return err;
    }
    bool stopRequested() const override { return stopAsked || (m_window && m_window->IsCancelled()); }
    // The small files of a folder are copied a few at a time: one thread alone waits on the
    // kernel's copy of each file in turn.
    int copyThreads() const override { return std::min(kCopyThreads, WorkerPool::DefaultWorkers()); }
    int beforeParallelCopy(const DirEntry& entry) override
    {
        return m_progress && tell(plat::decodePath(entry.name), 0) ? ECANCELED : 0;
    }
    void afterParallelCopy(const DirEntry& entry) override
    {
        ++m_files;
        m_bytes += entry.st.st_size;
    }

private:
    bool tell(const QString& name, qint64 partDone)
    {
        if (m_progress({m_files, m_bytes + partDone, name}))
            stopAsked = true;
        return stopAsked;
    }
    bool ReportFileBytes(const QString& name, qint64 done, qint64) override { return tell(name, done); }
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return false; }
    bool StepIt(const QString&, qint64) override { return stopAsked; }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return stopAsked; }

    bool m_skipMarkers;
    const TreeCopyProgressFn& m_progress;
    const ProgressSink* m_window;
    qint64 m_files = 0;
    qint64 m_bytes = 0;
};

// A part file beside its target, written through its own descriptor.
class LocalTemporaryFile final : public TemporaryFile {
public:
    plat::PartFile part;

    QString Path() const override { return part.path(); }
    int Write(const QByteArray& bytes) override
    {
        return plat::writeToDescriptor(part.fd(), bytes.constData(), bytes.size());
    }
    int Finish(quint32 mode, const std::int64_t* timesNs) override
    {
        if (::fchmod(part.fd(), mode) != 0)
            return errno;
        if (timesNs) {
            struct timespec times[2];
            for (int i = 0; i < 2; ++i) {
                times[i].tv_sec = timesNs[i] / 1000000000;
                times[i].tv_nsec = timesNs[i] % 1000000000;
                if (times[i].tv_nsec < 0) {
                    times[i].tv_nsec += 1000000000;
                    --times[i].tv_sec;
                }
            }
            if (::futimens(part.fd(), times) != 0)
                return errno;
        }
        // After the sync every write has been reported; the close has nothing more to say.
        return ::fsync(part.fd()) == 0 ? 0 : errno;
    }
    void Keep() override { part.release(); }
};

} // namespace

int LocalFileSystem::ItemStamp(const QString& path, plat::FileStamp& stamp, quint32& type)
{
    return plat::itemStamp(path, stamp, type);
}

std::unique_ptr<TemporaryFile> LocalFileSystem::CreateTemporaryFile(const QString& folder, int& error)
{
    auto file = std::make_unique<LocalTemporaryFile>();
    error = file->part.create(folder);
    if (error != 0)
        return nullptr;
    return file;
}

int LocalFileSystem::RenameOver(const QString& from, const QString& to)
{
    if (::rename(plat::encodePath(from).constData(), plat::encodePath(to).constData()) != 0)
        return errno;
    plat::syncFolder(plat::parentPath(to));
    return 0;
}

int LocalFileSystem::MoveNoReplace(const QString& from, const QString& to)
{
    const int err = plat::renameNoReplace(from, to);
    if (err != EXDEV)
        return err;
    // Another file system: a file is copied whole under the new name before the old one goes.
    const int kind = Kind(from);
    if (kind < 0)
        return ENOENT;
    if (Kind(to) >= 0)
        return EEXIST;
    if (kind == 1) {
        CopyEntryOptions options;
        options.forMove = true;
        if (const int err = CopyEntryReplacing(from, to, options))
            return err;
        errno = 0;
        if (!DeleteFileForce(from)) {
            const int removeErr = errnoOr(EIO);
            DeleteFileForce(to);
            return removeErr;
        }
        return 0;
    }
    // A folder goes file by file, and only the folders it has emptied are removed: whatever
    // could not go, or came into the folder while it moved, stays under the old name (the
    // program log names it) and the move fails.
    return MoveFolderEntryByEntry(from, to, nullptr);
}

int LocalFileSystem::RemoveFile(const QString& path)
{
    errno = 0;
    return DeleteFileForce(path) ? 0 : errnoOr(EIO);
}

int LocalFileSystem::MakeEmptiable(const QString& path)
{
    const plat::UniqueFd folder(plat::openFolderToEmpty(AT_FDCWD, plat::encodePath(path).constData()));
    struct stat st;
    if (folder.get() < 0 || ::fstat(folder.get(), &st) != 0)
        return errno;
    if ((st.st_mode & S_IRWXU) == S_IRWXU)
        return 0;
    return ::fchmod(folder.get(), (st.st_mode & 07777) | S_IRWXU) == 0 ? 0 : errno;
}

int LocalFileSystem::RemoveTree(const QString& path)
{
    errno = 0;
    return DeleteDirectory(path) ? 0 : errnoOr(EIO);
}

int LocalFileSystem::RemoveFolder(const QString& path)
{
    if (::rmdir(plat::encodePath(path).constData()) == 0 || errno == ENOENT)
        return 0;
    return errno == EEXIST ? ENOTEMPTY : errno;
}

int LocalFileSystem::RemoveFolderWithoutFiles(const QString& path)
{
    return removeFoldersWithoutFiles(plat::encodePath(path));
}

int LocalFileSystem::CopyFile(const QString& from, const QString& to)
{
    errno = 0;
    return CopyFileEx2(from, to) ? 0 : errnoOr(EIO);
}

namespace {

// Opens the folder that holds the last name of relative below root, going down name by name
// with O_NOFOLLOW, so that a link anywhere below root stops the walk (ELOOP or ENOTDIR);
// makeMissing makes the folders that are not there. name receives the last name.
int openFolderBelow(const QString& root, const QString& relative, bool makeMissing, plat::UniqueFd& folder,
                    QByteArray& name)
{
    const QList<QByteArray> names = plat::encodePath(relative).split('/');
    folder.reset(::open(plat::encodePath(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return errno;
    qsizetype last = names.size() - 1;
    while (last >= 0 && names[last].isEmpty())
        --last;
    if (last < 0)
        return EINVAL;
    for (qsizetype i = 0; i <= last; ++i) {
        if (names[i] == "." || names[i] == "..")
            return EINVAL;   // would leave the root by the text alone
    }
    for (qsizetype i = 0; i < last; ++i) {
        if (names[i].isEmpty())
            continue;
        int next = plat::openFolderNoFollow(folder.get(), names[i].constData());
        if (next < 0 && errno == ENOENT && makeMissing) {
            if (::mkdirat(folder.get(), names[i].constData(), 0777) != 0 && errno != EEXIST)
                return errno;
            next = plat::openFolderNoFollow(folder.get(), names[i].constData());
        }
        if (next < 0)
            return errno;
        folder.reset(next);
    }
    name = names[last];
    return 0;
}

} // namespace

namespace {

// CopyFileBelow, or with link a hard link where one can be made.
int copyOrLinkBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                    const QString& toRelative, bool link)
{
    plat::UniqueFd sourceFolder, targetFolder;
    QByteArray sourceName, targetName;
    if (const int err = openFolderBelow(fromRoot, fromRelative, false, sourceFolder, sourceName))
        return err;
    struct stat st;
    if (::fstatat(sourceFolder.get(), sourceName.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return S_ISLNK(st.st_mode) ? ELOOP : ENOTSUP;
    if (const int err = openFolderBelow(toRoot, toRelative, true, targetFolder, targetName))
        return err;
    // linkat never follows the source when it is a link (no AT_SYMLINK_FOLLOW) and never
    // replaces what is at the target: anything there, another file system or a refusal means
    // a copy. A file that has another name already is copied: written in place through that
    // name later, it would change the kept one too.
    if (link && st.st_nlink == 1 && ::linkat(sourceFolder.get(), sourceName.constData(), targetFolder.get(), targetName.constData(), 0) == 0)
        return 0;
    return CopyEntryReplacingAt(sourceFolder.get(), sourceName, targetFolder.get(), targetName);
}

} // namespace

int LocalFileSystem::CopyFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                                   const QString& toRelative)
{
    return copyOrLinkBelow(fromRoot, fromRelative, toRoot, toRelative, false);
}

int LocalFileSystem::KeepFileBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                                   const QString& toRelative)
{
    return copyOrLinkBelow(fromRoot, fromRelative, toRoot, toRelative, true);
}

int LocalFileSystem::CopyTree(const QString& from, const QString& to, bool skipMarkers, bool* partial,
                              const TreeCopyProgressFn& progress, const ProgressSink* window)
{
    int result = COPYDIR_NONE;
    bool stopped = false;
    if (!from.isEmpty() && PathExists(from) && !to.isEmpty()) {
        const QByteArray source = plat::encodePath(plat::absolutePath(from));
        const QByteArray target = plat::encodePath(plat::absolutePath(to));
        if (TargetInsideSource(plat::decodePath(source), plat::decodePath(target))) {
            LogError(EINVAL, "CopyDirectory: (%s) lies inside (%s)", plat::decodePath(target), plat::decodePath(source));
        } else {
            // The source folder may be given as a link to it; below it no link is followed.
            plat::UniqueFd sourceFd(::open(source.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            bool created = false;
            int err = sourceFd.get() < 0 ? (errno == ENOTDIR ? ENOTDIR : errno) : 0;
            plat::UniqueFd targetFd = err ? plat::UniqueFd() : OpenTargetFolder(target, created, err);
            if (err) {
                LogError(err, "%s", plat::decodePath(sourceFd.get() < 0 ? source : target));
            } else {
                struct stat sourceStat {};
                ::fstat(sourceFd.get(), &sourceStat);
                const plat::UniqueFd newRoot(created ? ::fcntl(targetFd.get(), F_DUPFD_CLOEXEC, 0) : -1);
                ReportingTreeCopy run(source, target, skipMarkers, progress, window);
                run.run(std::move(sourceFd), std::move(targetFd));
                if (newRoot.get() >= 0)
                    KeepFolderAttributes(newRoot.get(), sourceStat);
                run.finish();
                stopped = run.stopAsked;
                if (run.failed == 0 && !run.stoppedEarly)
                    result = COPYDIR_ALL;
                else
                    result = run.copied > 0 ? COPYDIR_SOME : COPYDIR_NONE;
            }
        }
    }
    if (partial)
        *partial = result == COPYDIR_SOME || (result != COPYDIR_ALL && Kind(to) == 0);
    if (result == COPYDIR_ALL)
        return 0;
    return stopped ? ECANCELED : EIO;
}

int LocalFileSystem::MakeFolder(const QString& path)
{
    return ::mkdir(plat::encodePath(path).constData(), 0777) == 0 ? 0 : errno;
}

int LocalFileSystem::CopyFolderAttributes(const QString& from, const QString& to)
{
    struct stat st;
    if (::stat(plat::encodePath(from).constData(), &st) != 0)
        return errno;
    const plat::UniqueFd folder(::open(plat::encodePath(to).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return errno;
    KeepFolderAttributes(folder.get(), st);
    return 0;
}

int LocalFileSystem::SetTimes(const QString& path, plat::FileTime accessed, plat::FileTime modified)
{
    struct timespec times[2] {};
    std::int64_t seconds = 0, nanoseconds = 0;
    plat::fromFileTime(accessed, seconds, nanoseconds);
    times[0] = {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
    plat::fromFileTime(modified, seconds, nanoseconds);
    times[1] = {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
    return ::utimensat(AT_FDCWD, plat::encodePath(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool LocalFileSystem::HoldsOnlyCopiesOf(const QString& item, const QStringList& originals)
{
    QList<QByteArray> encoded;
    for (const QString& original : originals) {
        if (!original.isEmpty())
            encoded.append(plat::encodePath(original));
    }
    const QByteArray path = plat::encodePath(item);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) ? diskHoldsOnlyCopies(path, encoded) : isDiskCopyOfOne(st, encoded);
}
