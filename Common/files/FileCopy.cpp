#include "Common/files/FileCopy.h"

#include "Common/feedback/ProgressSink.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "platform/RenameNoReplace.h"
#include "platform/FileSystem.h"
#include "platform/PartFile.h"
#include "platform/base/LateClose.h"
#include "platform/UniqueFd.h"


#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace {

// A path split into the folder it lies in, opened (the folders above it are taken as the
// caller gave them), and its last name. "." and ".." are taken out by the text first, so that
// the name is always a real entry: "lnk/." is the link itself.
struct EntryAt {
    plat::UniqueFd folder;
    QByteArray name;
    int error = 0;
};

EntryAt openEntry(const QByteArray& path)
{
    EntryAt entry;
    const QByteArray normal = plat::encodePath(plat::absolutePath(plat::decodePath(path)));
    const qsizetype slash = normal.lastIndexOf('/');
    if (normal.isEmpty() || slash < 0 || normal == "/") {
        entry.error = normal.isEmpty() ? ENOENT : EISDIR;
        return entry;
    }
    entry.name = normal.mid(slash + 1);
    const QByteArray folder = slash == 0 ? QByteArrayLiteral("/") : normal.left(slash);
    entry.folder = plat::UniqueFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entry.folder.get() < 0)
        entry.error = errno;
    return entry;
}

int copyLink(int sourceFolder, const QByteArray& source, const struct stat& st, int targetFolder,
             const QByteArray& target, bool staleCleaned)
{
    std::vector<char> linkText(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n;
    for (;;) {
        n = ::readlinkat(sourceFolder, source.constData(), linkText.data(), linkText.size());
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) < linkText.size())
            break;
        linkText.resize(linkText.size() * 2);   // the link changed since lstat
    }
    linkText[static_cast<size_t>(n)] = '\0';

    // The link is made under a part file's name, which that part file guards while it is held
    // (a link cannot be locked itself): a copy killed meanwhile leaves nothing that stays.
    plat::PartFile guard;
    if (const int err = guard.createAt(targetFolder, staleCleaned))
        return err;
    if (const int err = guard.makeLink(QByteArray(linkText.data(), n)))
        return err;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(targetFolder, guard.linkName().constData(), times, AT_SYMLINK_NOFOLLOW);
    if (::renameat(targetFolder, guard.linkName().constData(), targetFolder, target.constData()) != 0)
        return errno;   // the guard removes the link
    guard.release();
    return 0;
}

// True while the entry name is the file that before describes, as it was then: the same file,
// of the same size, modified and changed at the same times.
bool unchangedSince(int folderFd, const QByteArray& name, const struct stat& before)
{
    struct stat now;
    return ::fstatat(folderFd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == before.st_dev
           && now.st_ino == before.st_ino && now.st_size == before.st_size
           && now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec
           && now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

} // namespace

bool IsCopyPartName(const QString& name)
{
    return plat::isPartFileName(name);
}

int CopyEntryReplacing(const QString& source, const QString& target, const CopyEntryOptions& options)
{
    return CopyEntryReplacing(plat::encodePath(source), plat::encodePath(target), options);
}

int CopyEntryReplacing(const QByteArray& src, const QByteArray& target, const CopyEntryOptions& options)
{
    const EntryAt from = openEntry(src), to = openEntry(target);
    if (from.error || to.error)
        return from.error ? from.error : to.error;
    return CopyEntryReplacingAt(from.folder.get(), from.name, to.folder.get(), to.name, options);
}

namespace {

int copyEntryReplacingAtOnce(int sourceFolderFd, const QByteArray& source, int targetFolderFd, const QByteArray& target,
                             const CopyEntryOptions& options)
{
    // The open looks at the kind first and never opens a FIFO or a device; the status it hands
    // back is the descriptor's. Most entries are files, so a link is the one looked at twice.
    struct stat st;
    int err = 0;
    const plat::UniqueFd in = plat::openForContentAt(sourceFolderFd, source.constData(), false, err, &st);
    if (in.get() < 0) {
        if (err == ELOOP) {
            if (::fstatat(sourceFolderFd, source.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno;
            if (S_ISLNK(st.st_mode))
                return copyLink(sourceFolderFd, source, st, targetFolderFd, target, options.staleCleaned);
        }
        return err == plat::kNotRegularFileError || err == EISDIR || err == ELOOP ? ENOTSUP : err;
    }

    // Written beside the target under a part file's name, held until it has the target's name.
    plat::PartFile temp;
    if ((err = temp.createAt(targetFolderFd, options.staleCleaned)) != 0)
        return err;

    const qint64 total = st.st_size;
    // The kernel copies inside itself where the file systems allow it (no trip through a
    // buffer of ours); elsewhere, or when it refuses, read and write take over from where it
    // stopped, through a buffer no bigger than the file needs.
    bool inKernel = true;
    std::unique_ptr<char[]> buffer;
    size_t bufferSize = 0;
    qint64 done = 0;
    for (;;) {
        ssize_t n;
        if (inKernel) {
            n = ::copy_file_range(in.get(), nullptr, temp.fd(), nullptr, static_cast<size_t>(kCopyChunkSize), 0);
            if (n < 0 && errno == EINTR)
                continue;
            // Refused, or nothing at the start (some files tell no size and copy nothing in
            // the kernel): read them.
            if ((n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
                           || errno == EPERM || errno == ETXTBSY))
                || (n == 0 && done == 0)) {
                inKernel = false;
                continue;
            }
            if (n < 0)
                return errno;   // temp removes the partial copy
        } else {
            if (!buffer) {
                bufferSize = static_cast<size_t>(qBound<qint64>(4096, total - done + 1, kCopyChunkSize));
                buffer.reset(new char[bufferSize]);
            }
            n = ::read(in.get(), buffer.get(), bufferSize);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (n > 0 && (err = plat::writeToDescriptor(temp.fd(), buffer.get(), n)) != 0)
                return err;
        }
        if (n == 0)
            break;
        done += n;
        if (options.sink && done < total && options.sink->ReportFileBytes(options.displayName, done, total))
            return ECANCELED;
    }
    // Cut short by another program meanwhile: the copy would pass for the whole file, with the
    // old time.
    if (done < total)
        return kSourceShrankError;
    if (options.forMove)
        plat::crossDeviceContentCopied(source);

    // Permission bits without set-user/group-id, which a copy must not hand on.
    if (::fchmod(temp.fd(), st.st_mode & 07777 & ~(S_ISUID | S_ISGID)) != 0)
        return errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(temp.fd(), times) != 0)
        return errno;
    if (options.writeThrough && ::fsync(temp.fd()) != 0)
        return errno;
    // The move removes the source as soon as the copy has its name: what was written to the
    // source since its content was read would go with it. Looked at last, so that the window
    // left is as short as can be.
    if (options.forMove && !unchangedSince(sourceFolderFd, source, st))
        return kSourceChangedError;
    // The file replaced is held through the rename and let go on the closing thread: freeing
    // its blocks there costs more than the copy did, and need not hold up the next file.
    const int replaced = plat::holdEntryAt(targetFolderFd, target.constData());
    if (::renameat(targetFolderFd, temp.name().constData(), targetFolderFd, target.constData()) != 0) {
        err = errno;
        if (replaced >= 0)
            ::close(replaced);
        return err;
    }
    temp.release();
    plat::closeLate(replaced);
    return 0;
}

} // namespace

int CopyEntryReplacingAt(int sourceFolderFd, const QByteArray& source, int targetFolderFd, const QByteArray& target,
                         const CopyEntryOptions& options)
{
    // The files replaced before this one give their room back on the closing thread: on a disk
    // that filled meanwhile the copy is tried once more after they have, also when the last of
    // them was let go between the failed write and the wait.
    const unsigned long long closedBefore = plat::lateClosesDone();
    const int err = copyEntryReplacingAtOnce(sourceFolderFd, source, targetFolderFd, target, options);
    if ((err == ENOSPC || err == EDQUOT) && plat::waitForLateCloses(closedBefore))
        return copyEntryReplacingAtOnce(sourceFolderFd, source, targetFolderFd, target, options);
    return err;
}

int MoveEntryReplacing(const QByteArray& source, const QByteArray& target)
{
    const EntryAt from = openEntry(source), to = openEntry(target);
    if (from.error || to.error)
        return from.error ? from.error : to.error;
    return MoveEntryReplacingAt(from.folder.get(), from.name, to.folder.get(), to.name);
}

int MoveEntryReplacingAt(int sourceFolderFd, const QByteArray& source, int targetFolderFd, const QByteArray& target)
{
    if (!plat::moveCrossesDevices(source)) {
        if (::renameat(sourceFolderFd, source.constData(), targetFolderFd, target.constData()) == 0)
            return 0;
        if (errno != EXDEV)
            return errno;
    }
    CopyEntryOptions options;
    options.writeThrough = true;
    options.forMove = true;
    if (const int err = CopyEntryReplacingAt(sourceFolderFd, source, targetFolderFd, target, options))
        return err;
    return ::unlinkat(sourceFolderFd, source.constData(), 0) == 0 ? 0 : errno;
}
