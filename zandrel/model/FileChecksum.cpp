#include "zandrel/model/FileChecksum.h"

#include "Common/files/FileHelpers.h"
#include "platform/PathEncoding.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// A cache of a few hundred thousand files is a few tens of megabytes; beyond a million entries
// it starts again rather than grow without end.
constexpr qsizetype kMaxCacheEntries = 1000000;

class PosixOpenedFile final : public OpenedFile {
public:
    explicit PosixOpenedFile(int fd) : m_fd(fd) {}
    ~PosixOpenedFile() override { ::close(m_fd); }
    PosixOpenedFile(const PosixOpenedFile&) = delete;
    PosixOpenedFile& operator=(const PosixOpenedFile&) = delete;

    bool Identify(FileIdentity& identity) override
    {
        struct stat st;
        if (::fstat(m_fd, &st) != 0)
            return false;
        identity.size = st.st_size;
        identity.modified = plat::toFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        identity.changed = plat::toFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
        identity.inode = st.st_ino;
        return true;
    }

    qint64 Read(char* buffer, qint64 size) override
    {
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, static_cast<size_t>(size));
            if (got >= 0)
                return got;
            if (errno != EINTR)
                return -errno;
        }
    }

private:
    int m_fd;
};

} // namespace

std::unique_ptr<OpenedFile> CompareFileSource::OpenForRead(const QString& path, int& error)
{
    // Without O_NONBLOCK the open of a pipe waits for a writer; a pipe or a device (a link to
    // /dev/zero) has no content to compare anyway, so only a regular file is read.
    const int fd = ::open(plat::encodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return nullptr;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    error = 0;
    return std::make_unique<PosixOpenedFile>(fd);
}

QString CompareFileSource::FileVersionText(const QString& path, bool productVersion)
{
    return GetFileVersionText(path, productVersion);
}

CompareFileSource& DefaultCompareFileSource()
{
    static CompareFileSource source;
    return source;
}

namespace {

int checksumOpenFile(OpenedFile& file, bool firstBlocksOnly, qint64 expectedSize, quint32& crc)
{
    const qint64 limit = firstBlocksOnly ? kCrcFirstBlocksBytes : -1;
    const qint64 expected = expectedSize < 0 ? -1 : (limit < 0 ? expectedSize : qMin(expectedSize, limit));
    static constexpr qint64 kChunk = 64 * 1024;
    char buffer[kChunk];
    uLong sum = ::crc32(0L, Z_NULL, 0);
    qint64 total = 0;
    for (;;) {
        const qint64 want = limit < 0 ? kChunk : qMin(kChunk, limit - total);
        if (want <= 0)
            break;
        const qint64 got = file.Read(buffer, want);
        if (got < 0)
            return static_cast<int>(-got);
        if (got == 0)
            break;
        sum = ::crc32(sum, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
        total += got;
    }
    // A file that ended before the size it had when it was opened was cut short while it was
    // read (or the read stopped early): its checksum would not be the file's.
    if (expected >= 0 && total < expected)
        return EIO;
    crc = static_cast<quint32>(sum);
    return 0;
}

} // namespace

int ComputeFileCRC32(CompareFileSource& source, const QString& path, bool firstBlocksOnly, quint32& crc)
{
    ChecksumCache once;
    return once.Compute(source, path, firstBlocksOnly, crc);
}

int GetFileCRC32(const QString& path, quint32& crc)
{
    return ComputeFileCRC32(DefaultCompareFileSource(), path, false, crc);
}

int GetFileCRC32FirstBlocks(const QString& path, quint32& crc)
{
    return ComputeFileCRC32(DefaultCompareFileSource(), path, true, crc);
}

int ChecksumCache::Compute(CompareFileSource& source, const QString& path, bool firstBlocksOnly, quint32& crc)
{
    crc = 0;
    int error = 0;
    std::unique_ptr<OpenedFile> file = source.OpenForRead(path, error);
    if (!file)
        return error ? error : ENOENT;
    FileIdentity identity;
    const bool identified = file->Identify(identity);
    if (identified) {
        const auto found = m_entries.constFind(path);
        if (found != m_entries.cend() && found->identity == identity) {
            if (firstBlocksOnly && found->hasFirst) {
                crc = found->first;
                return 0;
            }
            if (!firstBlocksOnly && found->hasWhole) {
                crc = found->whole;
                return 0;
            }
        }
    }
    quint32 sum = 0;
    const int result = checksumOpenFile(*file, firstBlocksOnly, identified ? identity.size : -1, sum);
    if (result != 0)
        return result;
    crc = sum;
    if (identified) {
        if (m_entries.size() >= kMaxCacheEntries)
            m_entries.clear();
        Entry& entry = m_entries[path];
        if (!(entry.identity == identity))
            entry = Entry{identity};
        if (firstBlocksOnly) {
            entry.hasFirst = true;
            entry.first = sum;
        } else {
            entry.hasWhole = true;
            entry.whole = sum;
        }
    }
    return 0;
}
