#include "brisnal/core/HexSave.h"

#include "Common/system/SaveTarget.h"
#include "platform/FileRead.h"
#include "platform/PartFile.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace brisnal {

namespace {

SaveResult Fail(SaveReport& report, int error, const QString& reason)
{
    report.errorText = reason;
    report.errorCode = error;
    return SaveResult::Failed;
}

/// Writes count bytes at offset of fd. 0 or the errno of the failure.
int WriteAt(int fd, const unsigned char* data, qint64 count, qint64 offset)
{
    while (count > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(std::min<qint64>(count, qint64(1) << 30)), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        data += n;
        count -= n;
        offset += n;
    }
    return 0;
}

/// Copies count bytes of data (no holes in between) from offset from of in to offset to of out:
/// in the kernel where it can, else through a buffer of bounded size. 0 or the errno.
int CopyData(int in, qint64 from, int out, qint64 to, qint64 count)
{
    bool kernel = true;
    std::unique_ptr<unsigned char[]> buffer;
    constexpr qint64 kBuffer = 1 << 20;
    while (count > 0) {
        if (kernel) {
            loff_t inOffset = from;
            loff_t outOffset = to;
            const ssize_t n = ::copy_file_range(in, &inOffset, out, &outOffset, size_t(std::min<qint64>(count, qint64(1) << 30)), 0);
            if (n > 0) {
                from += n;
                to += n;
                count -= n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0)
                return EIO; // the file ends before the bytes that were loaded
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
                return errno;
            kernel = false;
        }
        if (!buffer)
            buffer = std::make_unique<unsigned char[]>(size_t(kBuffer));
        const ssize_t got = ::pread(in, buffer.get(), size_t(std::min(count, kBuffer)), off_t(from));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? errno : EIO;
        if (const int error = WriteAt(out, buffer.get(), got, to))
            return error;
        from += got;
        to += got;
        count -= got;
    }
    return 0;
}

/// Copies count bytes from offset from of the file in to offset to of out, leaving out what
/// lies in holes of in (out is a new file, so what is not written stays a hole there).
int CopyKeepingHoles(int in, qint64 from, int out, qint64 to, qint64 count)
{
    const qint64 end = from + count;
    for (qint64 at = from; at < end;) {
        off_t data = ::lseek(in, off_t(at), SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // only a hole is left up to the end of the file
            data = off_t(at); // no hole can be learnt here: everything is data
        }
        if (data >= end)
            break;
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > end)
            hole = off_t(end);
        if (const int error = CopyData(in, data, out, to + (data - from), hole - data))
            return error;
        at = hole;
    }
    return 0;
}

/// Writes every piece of bytes to fd, which is a new empty file, and gives it its size.
int WritePieces(const PieceBuffer& bytes, int fd)
{
    const MappedFile* file = bytes.File();
    qint64 to = 0;
    for (const PieceBuffer::Extent& extent : bytes.Extents()) {
        const int error = extent.fileOffset >= 0 && file
                              ? CopyKeepingHoles(file->Descriptor(), extent.fileOffset, fd, to, extent.size)
                              : WriteAt(fd, extent.data, extent.size, to);
        if (error)
            return error;
        to += extent.size;
    }
    // The end may lie in a hole, which nothing above wrote.
    if (::ftruncate(fd, off_t(to)) != 0)
        return errno;
    return 0;
}

/// True when some of the bytes still come from the file they were loaded from.
bool ReadsFromFile(const PieceBuffer& bytes)
{
    if (!bytes.File())
        return false;
    const std::vector<PieceBuffer::Extent> extents = bytes.Extents();
    return std::any_of(extents.begin(), extents.end(), [](const PieceBuffer::Extent& e) { return e.fileOffset >= 0; });
}

} // namespace

SaveResult SaveBytes(const PieceBuffer& bytes, const QString& path, const MappedFile::Stamp* expected,
                     SaveReport& report)
{
    report = SaveReport();
    // The bytes not edited are read from the loaded file: if it was changed in place they are
    // not the bytes loaded, and no file gets them, here or under another name.
    if (ReadsFromFile(bytes) && bytes.File()->ChangedSinceOpen(&report.sourceNow)) {
        report.source = bytes.File()->Opened();
        return SaveResult::SourceChanged;
    }

    // The look, the new file and the rename all go through the held folder of the target, so
    // that they concern the same folder whatever is done to the path meanwhile; nothing is ever
    // written through a link.
    SaveTarget target;
    if (const int error = target.Open(path))
        return Fail(report, error, qt_error_string(error));
    auto isExpected = [&](const struct stat* now) {
        if (!expected)
            return true;
        if (!expected->valid)
            return now == nullptr;
        return now && expected->SameFile(MappedFile::StampOf(*now));
    };
    auto notTheLoadedFile = [&](const struct stat* now) {
        report.found = LookAtPath(path, now != nullptr);
        report.foundNow = now ? MappedFile::StampOf(*now) : MappedFile::Stamp();
        return SaveResult::NotTheLoadedFile;
    };

    struct stat status {};
    bool exists = false;
    if (const int error = target.Look(status, exists))
        return Fail(report, error, qt_error_string(error));
    if (!isExpected(exists ? &status : nullptr))
        return notTheLoadedFile(exists ? &status : nullptr);
    mode_t mode = plat::newFileMode();
    if (exists && !S_ISLNK(status.st_mode)) {
        if (!S_ISREG(status.st_mode))
            return Fail(report, plat::kNotRegularFileError, plat::contentErrorText(plat::kNotRegularFileError));
        // Saving a read-only file clears its read-only mark.
        mode = (status.st_mode & 07777) | S_IWUSR;
    }

    // The part file owns the name (removed on failure) and is held until it has the target's
    // name, so that a save killed meanwhile leaves nothing the next write there keeps. The bytes
    // go through a duplicate of its descriptor, whose close is checked; the sync before it has
    // reported every write.
    plat::PartFile temp;
    if (const int error = target.CreatePart(temp))
        return Fail(report, error, temp.errorText().isEmpty() ? qt_error_string(error) : temp.errorText());
    report.tempCreated = true;
    plat::UniqueFd fd(::fcntl(temp.fd(), F_DUPFD_CLOEXEC, 0));
    if (fd.get() < 0)
        return Fail(report, errno, qt_error_string(errno));
    if (const int error = WritePieces(bytes, fd.get()))
        return Fail(report, error, qt_error_string(error));
    if (::fchmod(fd.get(), mode) != 0 || ::fsync(fd.get()) != 0)
        return Fail(report, errno, qt_error_string(errno));
    const MappedFile::Stamp written = MappedFile::StampOf(fd.get());
    if (::close(fd.release()) != 0)
        return Fail(report, errno, qt_error_string(errno));

    // Writing a large file takes a while: the target is looked at again just before it goes.
    if (const int error = target.PutInPlace(temp, isExpected)) {
        if (error != kSaveTargetChanged)
            return Fail(report, error, qt_error_string(error));
        const int lookError = target.Look(status, exists);
        return notTheLoadedFile(lookError == 0 && exists ? &status : nullptr);
    }
    report.written = written;
    return SaveResult::Saved;
}

} // namespace brisnal
