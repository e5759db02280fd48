// The changing half of the local file system, and how a path is found on the disk seam.
#include "Common/files/LocalFileSystem.h"

#include "Common/feedback/ProgressSink.h"
#include "Common/files/FileCopy.h"
#include "Common/files/FolderTree.h"
#include "Common/files/TreeTransfer.h"
#include "Common/system/WorkerPool.h"
#include "platform/FileInfo.h"
#include "platform/FileRead.h"
#include "platform/FileSystem.h"
#include "platform/FolderRemoval.h"
#include "platform/PartFile.h"
#include "platform/PathEncoding.h"
#include "platform/Paths.h"
#include "platform/RenameNoReplace.h"

#include <QtCore/QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

// One root held by a job: its folder, and the folders below it whose stale part files the job
// has removed already (by device, inode and birth time, so that a folder made in place of a
// removed one is not taken for it).
class LocalFileSystem::LocalRoot final : public RootHandle {
public:
    explicit LocalRoot(plat::HeldFolder folder) : m_folder(std::move(folder)) {}
    const plat::HeldFolder& folder() const { return m_folder; }

    /// True the first time the job writes into the folder.
    bool firstWriteInto(const plat::HeldFolder& folder)
    {
        struct statx st {};
        if (::statx(folder.fd(), "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0)
            return true;
        const qint64 born = (st.stx_mask & STATX_BTIME) ? st.stx_btime.tv_sec * 1000000000LL + st.stx_btime.tv_nsec : -1;
        const Key key = QByteArray::number(st.stx_dev_major) + ':' + QByteArray::number(st.stx_dev_minor) + ':'
                        + QByteArray::number(quint64(st.stx_ino)) + ':' + QByteArray::number(born);
        std::lock_guard lock(m_mutex);
        if (m_cleaned.contains(key))
            return false;
        m_cleaned.insert(key);
        return true;
    }

private:
    using Key = QByteArray;   // device, inode and birth time
    plat::HeldFolder m_folder;
    std::mutex m_mutex;
    QSet<Key> m_cleaned;
};

namespace {

struct timespec timespecOf(plat::FileTime time)
{
    std::int64_t seconds = 0, nanoseconds = 0;
    plat::fromFileTime(time, seconds, nanoseconds);
    return {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
}

// A part file beside its target, written through its own descriptor.
class LocalTemporaryFile final : public TemporaryFile {
public:
    plat::PartFile part;
    QString folder;

    QString Path() const override { return plat::joinPath(folder, plat::decodePath(part.name())); }
    int Write(const QByteArray& bytes) override
    {
        return plat::writeToDescriptor(part.fd(), bytes.constData(), bytes.size());
    }
    int Finish(quint32 mode, const std::int64_t* timesNs) override
    {
        if (::fchmod(part.fd(), mode) != 0)
            return errno;
        if (timesNs) {
            const struct timespec times[2] = {plat::timespecOfUnixNanoseconds(timesNs[0]),
                                               plat::timespecOfUnixNanoseconds(timesNs[1])};
            if (::futimens(part.fd(), times) != 0)
                return errno;
        }
        // After the sync every write has been reported; the close has nothing more to say.
        return ::fsync(part.fd()) == 0 ? 0 : errno;
    }
    void Keep() override { part.release(); }
};

// The file copy's progress, as the sink the copy of one entry asks between its chunks.
class ChunkSink final : public ProgressSink {
public:
    explicit ChunkSink(const FileCopyProgressFn& progress) : m_progress(progress) {}
    bool ReportFileBytes(const QString&, qint64 done, qint64 total) override { return m_stopped = m_progress(done, total); }
    void SetRange(qint64, qint64, quint32) override {}
    qint64 SetPos(qint64) override { return 0; }
    bool SetText(const QString&) override { return false; }
    bool StepIt(const QString&, qint64) override { return m_stopped; }
    void PumpMessages(bool) override {}
    bool IsCancelled() const override { return m_stopped; }

private:
    const FileCopyProgressFn& m_progress;
    bool m_stopped = false;
};

} // namespace

// ---- Finding a path --------------------------------------------------------------------------

std::shared_ptr<FileSystemPrimitives::RootHandle> LocalFileSystem::OpenRootHandle(const QString& path, int& error)
{
    // A root below another is reached through that one like any path below it.
    plat::HeldFolder folder = HoldFolder(path, true, error);
    if (!folder.isValid())
        return nullptr;
    return std::make_shared<LocalRoot>(std::move(folder));
}

namespace {

// A path, made absolute and without "." and ".." by its text, as the seam finds it: ENOENT for an
// empty one, ENAMETOOLONG for one longer than the system takes (it is held to that limit as the
// path calls were, though the seam could reach further).
int fullPath(const QString& path, QString& full)
{
    full = plat::absolutePath(path);
    if (full.isEmpty())
        return ENOENT;
    return plat::encodePath(full).size() >= PATH_MAX ? ENAMETOOLONG : 0;
}

} // namespace

int LocalFileSystem::locate(const QString& path, Place& place, bool makeMissing, std::shared_ptr<LocalRoot>* root)
{
    place = {};
    QString full;
    if (const int err = fullPath(path, full))
        return err;
    int error = 0;
    if (full == QLatin1String("/")) {
        place.folder = plat::HeldFolder::openRoot(full, error);
        return error;
    }
    QString relative;
    if (auto held = std::static_pointer_cast<LocalRoot>(HeldRootAbove(full, relative, error))) {
        place.folder = held->folder().parentOf(relative, place.name, error, makeMissing);
        if (root)
            *root = std::move(held);
        return error;
    }
    if (error != 0)
        return error;
    const qsizetype slash = full.lastIndexOf(u'/');
    const QString parent = slash == 0 ? QStringLiteral("/") : full.left(slash);
    place.name = plat::encodePath(full.mid(slash + 1));
    if (makeMissing)
        plat::makeFolderPath(parent);
    place.folder = plat::HeldFolder::openRoot(parent, error);
    return error;
}

int LocalFileSystem::Locate(const QString& path, Place& place, bool makeMissing)
{
    return locate(path, place, makeMissing, nullptr);
}

plat::HeldFolder LocalFileSystem::HoldFolder(const QString& path, bool followLink, int& error)
{
    QString full;
    if ((error = fullPath(path, full)) != 0)
        return {};
    QString relative;
    if (auto held = std::static_pointer_cast<LocalRoot>(HeldRootAbove(full, relative, error)))
        return held->folder().folder(relative, error);
    if (error != 0)
        return {};
    if (followLink || full == QLatin1String("/"))
        return plat::HeldFolder::openRoot(full, error);
    // Below no root the folders above are taken as given and only the last name is not followed:
    // one open says that (the listings of a big compare open every folder this way).
    const QByteArray native = plat::encodePath(full);
    plat::UniqueFd fd(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0 && errno == EACCES)
        fd.reset(::open(native.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        error = errno;
        return {};
    }
    return plat::HeldFolder::adopt(std::move(fd), full);
}

std::shared_ptr<LocalFileSystem::LocalRoot> LocalFileSystem::rootAtOrAbove(const QString& folder)
{
    // The root above a name in the folder is the folder itself when it is one.
    QString relative;
    int error = 0;
    return std::static_pointer_cast<LocalRoot>(HeldRootAbove(plat::joinPath(folder, QStringLiteral("x")), relative, error));
}

bool LocalFileSystem::cleanBeforeWrite(const plat::HeldFolder& folder, const std::shared_ptr<LocalRoot>& root)
{
    if (!root || root->firstWriteInto(folder))
        plat::removeStalePartFilesAt(folder.fd());
    return true;
}

// ---- Changing ----------------------------------------------------------------------------------

std::unique_ptr<TemporaryFile> LocalFileSystem::CreateTemporaryFile(const QString& folder, int& error)
{
    plat::HeldFolder held = HoldFolder(folder, true, error);
    if (!held.isValid())
        return nullptr;
    auto file = std::make_unique<LocalTemporaryFile>();
    file->folder = folder;
    error = held.createPart(file->part);
    if (error != 0)
        return nullptr;
    return file;
}

int LocalFileSystem::locateRenamed(const QString& from, const QString& to, Place& source, Place& target)
{
    if (const int err = Locate(from, source))
        return err;
    if (const int err = Locate(to, target))
        return err;
    return source.name.isEmpty() || target.name.isEmpty() ? EBUSY : 0;
}

int LocalFileSystem::RenameOver(const QString& from, const QString& to)
{
    Place source, target;
    if (const int err = locateRenamed(from, to, source, target))
        return err;
    if (const int err = source.folder.renameOver(source.name, target.folder, target.name))
        return err;
    target.folder.sync();
    return 0;
}

int LocalFileSystem::MoveNoReplace(const QString& from, const QString& to)
{
    Place source, target;
    if (const int err = locateRenamed(from, to, source, target))
        return err;
    const int err = source.folder.renameNoReplace(source.name, target.folder, target.name);
    if (err != EXDEV)
        return err;
    // Another file system: a file is copied whole under the new name before the old one goes.
    struct stat st, there;
    if (const int statErr = source.folder.status(source.name, st))
        return statErr;
    if (target.folder.status(target.name, there) == 0)
        return EEXIST;
    if (!S_ISDIR(st.st_mode)) {
        CopyEntryOptions options;
        options.forMove = true;
        if (const int copyErr = CopyEntryReplacingAt(source.folder.fd(), source.name, target.folder.fd(), target.name, options))
            return copyErr;
        if (const int removeErr = source.folder.removeFile(source.name)) {
            target.folder.removeFile(target.name);
            return removeErr;
        }
        return 0;
    }
    // A folder goes file by file, and only the folders it has emptied are removed: whatever
    // could not go, or came into the folder while it moved, stays under the old name (the
    // program log names it) and the move fails.
    return MoveFolderEntryByEntryAt(source.folder.fd(), source.name, target.folder.fd(), target.name,
                                    plat::encodePath(plat::absolutePath(from)), plat::encodePath(plat::absolutePath(to)),
                                    nullptr);
}

int LocalFileSystem::removeEntry(const QString& path, bool folder)
{
    Place place;
    const int err = Locate(path, place);
    if (err == ENOENT)
        return 0;
    if (err != 0)
        return err;
    if (place.name.isEmpty())
        return folder ? EBUSY : EISDIR;
    return folder ? place.folder.removeFolder(place.name) : place.folder.removeFile(place.name);
}

int LocalFileSystem::RemoveFile(const QString& path)
{
    return removeEntry(path, false);
}

int LocalFileSystem::MakeEmptiable(const QString& path)
{
    Place place;
    if (const int err = Locate(path, place))
        return err;
    if (place.name.isEmpty())
        return EBUSY;
    const plat::UniqueFd folder(plat::openFolderToEmpty(place.folder.fd(), place.name.constData()));
    struct stat st;
    if (folder.get() < 0 || ::fstat(folder.get(), &st) != 0)
        return errno;
    if ((st.st_mode & S_IRWXU) == S_IRWXU)
        return 0;
    return ::fchmod(folder.get(), (st.st_mode & 07777) | S_IRWXU) == 0 ? 0 : errno;
}

int LocalFileSystem::RemoveFolder(const QString& path)
{
    return removeEntry(path, true);
}

int LocalFileSystem::copyFile(const QString& from, const QString& to, const FileCopyProgressFn& progress)
{
    Place source, target;
    std::shared_ptr<LocalRoot> targetRoot;
    if (const int err = Locate(from, source))
        return err;
    if (const int err = locate(to, target, true, &targetRoot))
        return err;
    if (source.name.isEmpty() || target.name.isEmpty())
        return ENOTSUP;
    CopyEntryOptions options;
    options.staleCleaned = cleanBeforeWrite(target.folder, targetRoot);
    ChunkSink sink(progress);
    if (progress)
        options.sink = &sink;
    return CopyEntryReplacingAt(source.folder.fd(), source.name, target.folder.fd(), target.name, options);
}

int LocalFileSystem::CopyFile(const QString& from, const QString& to)
{
    return copyFile(from, to, {});
}

int LocalFileSystem::ParallelCopies() const
{
    constexpr int kCopyThreads = 4;
    return std::min(kCopyThreads, WorkerPool::DefaultWorkers());
}

int LocalFileSystem::CopyFileReporting(const QString& from, const QString& to, const FileCopyProgressFn& progress)
{
    return copyFile(from, to, progress);
}

int LocalFileSystem::copyOrLinkBelow(const QString& fromRoot, const QString& fromRelative, const QString& toRoot,
                                     const QString& toRelative, bool link)
{
    int err = 0;
    const plat::HeldFolder sourceRoot = HoldFolder(fromRoot, true, err);
    if (!sourceRoot.isValid())
        return err;
    QByteArray sourceName, targetName;
    const plat::HeldFolder sourceFolder = sourceRoot.parentOf(fromRelative, sourceName, err);
    if (!sourceFolder.isValid())
        return err;
    struct stat st;
    if ((err = sourceFolder.status(sourceName, st)) != 0)
        return err;
    if (!S_ISREG(st.st_mode))
        return S_ISLNK(st.st_mode) ? ELOOP : ENOTSUP;
    const plat::HeldFolder targetRoot = HoldFolder(toRoot, true, err);
    if (!targetRoot.isValid())
        return err;
    const plat::HeldFolder targetFolder = targetRoot.parentOf(toRelative, targetName, err, true);
    if (!targetFolder.isValid())
        return err;
    // A second name is a file put into the folder as a copy is: the stale part files there go
    // first all the same.
    CopyEntryOptions options;
    options.staleCleaned = cleanBeforeWrite(targetFolder, rootAtOrAbove(toRoot));
    // linkat never follows the source when it is a link (no AT_SYMLINK_FOLLOW) and never
    // replaces what is at the target: anything there, another file system or a refusal means
    // a copy. A file that has another name already is copied: written in place through that
    // name later, it would change the kept one too.
    if (link && st.st_nlink == 1
        && ::linkat(sourceFolder.fd(), sourceName.constData(), targetFolder.fd(), targetName.constData(), 0) == 0)
        return 0;
    return CopyEntryReplacingAt(sourceFolder.fd(), sourceName, targetFolder.fd(), targetName, options);
}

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

int LocalFileSystem::MakeFolder(const QString& path)
{
    Place place;
    if (const int err = Locate(path, place))
        return err;
    if (place.name.isEmpty())
        return EEXIST;
    return place.folder.makeFolder(place.name);
}

int LocalFileSystem::CopyFolderAttributes(const QString& from, const QString& to)
{
    Place source;
    if (const int err = Locate(from, source))
        return err;
    struct stat st;
    const int statErr = source.name.isEmpty() ? source.folder.ownStatus(st)
                                              : (::fstatat(source.folder.fd(), source.name.constData(), &st, 0) == 0 ? 0 : errno);
    if (statErr != 0)
        return statErr;
    int err = 0;
    const plat::HeldFolder target = HoldFolder(to, false, err);
    if (!target.isValid())
        return err;
    KeepFolderAttributes(target.fd(), st);
    return 0;
}

int LocalFileSystem::SetTimes(const QString& path, plat::FileTime accessed, plat::FileTime modified)
{
    Place place;
    if (const int err = Locate(path, place))
        return err;
    const struct timespec times[2] = {timespecOf(accessed), timespecOf(modified)};
    if (place.name.isEmpty())
        return ::futimens(place.folder.fd(), times) == 0 ? 0 : errno;
    return place.folder.setTimes(place.name, times);
}

int LocalFileSystem::SetMode(const QString& path, quint32 mode)
{
    Place place;
    if (const int err = Locate(path, place))
        return err;
    if (place.name.isEmpty())
        return EBUSY;
    return place.folder.setMode(place.name, mode & 07777);
}
