/*
 * Keeps a file open and mapped read-only, with a stamp of its identity and a list of its large
 * holes. Open fills this state, Close resets it and a move hands it over, so one object owns
 * mapping and descriptor. The descriptor outlives the mapping call because ChangedSinceOpen and
 * ReadAt use it. HoleAt searches the list FindHoles built, for ZerosAt and ZerosBefore.
 */
#include "brisnal/core/MappedFile.h"

#include "platform/FileRead.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <sys/stat.h>

#include <utility>

namespace brisnal {

MappedFile::~MappedFile()
{
    Close();
}

// The source is left without mapping or descriptor, so its destructor releases nothing that moved
// here.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_fd(std::exchange(other.m_fd, -1)), m_opened(std::exchange(other.m_opened, Stamp())),
      m_holes(std::move(other.m_holes))
{
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_fd = std::exchange(other.m_fd, -1);
        m_opened = std::exchange(other.m_opened, Stamp());
        m_holes = std::move(other.m_holes);
    }
    return *this;
}

bool MappedFile::Open(const QString& path, QString* errorText)
{
    Close();
    int error = 0;
    plat::UniqueFd fd = plat::openForContent(path, true, error);
    struct stat status {};
    if (fd.get() >= 0 && ::fstat(fd.get(), &status) != 0)
        error = errno;
    if (fd.get() < 0 || error != 0) {
        if (errorText)
            *errorText = plat::contentErrorText(error);
        return false;
    }
    // mmap rejects a length of 0, so an empty file gets no mapping, yet keeps its descriptor and
    // stamp for ChangedSinceOpen.
    if (status.st_size == 0) {
        m_opened = StampOf(fd.get());
        m_fd = fd.release();
        return true;
    }
    // The file's pages are read as they are looked at.
    void* data = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) {
        if (errorText)
            *errorText = plat::contentErrorText(errno);
        return false;
    }
    m_data = static_cast<unsigned char*>(data);
    m_size = status.st_size;
    FindHoles(fd.get());
    m_opened = StampOf(fd.get());
    m_fd = fd.release();
    return true;
}

MappedFile::Stamp MappedFile::StampOf(int fd)
{
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0)
        return Stamp();
    return StampOf(status);
}

MappedFile::Stamp MappedFile::StampOf(const struct ::stat& status)
{
    Stamp stamp;
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
    stamp.size = qint64(status.st_size);
    // Nanoseconds in one number: 5 s and 20 ns give 5000000020.
    stamp.modified = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.valid = true;
    return stamp;
}

bool MappedFile::ChangedSinceOpen(Stamp* now) const
{
    if (m_fd < 0)
        return false;
    const Stamp stamp = StampOf(m_fd);
    if (now)
        *now = stamp;
    // Device and inode are not compared, because the descriptor keeps naming the same file even
    // when another takes over the path.
    return !stamp.valid || stamp.size != m_opened.size || stamp.modified != m_opened.modified;
}

void MappedFile::ReadAt(qint64 offset, unsigned char* dest, qint64 count) const
{
    while (count > 0) {
        const ssize_t got = ::pread(m_fd, dest, size_t(count), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // An error or the end of the file fills the rest with zeros: of 100 bytes asked with
            // 60 readable, the last 40 become 0. The caller is not told.
            std::memset(dest, 0, size_t(count));
            return;
        }
        dest += got;
        offset += got;
        count -= got;
    }
}

void MappedFile::FindHoles(int fd)
{
    // Only holes worth skipping are kept, and not without end: a file of countless small
    // holes is read as any other.
    constexpr qint64 kSmallestHole = 1 << 20;
    constexpr std::size_t kMostHoles = 4096;
    for (qint64 offset = 0; offset < m_size && m_holes.size() < kMostHoles;) {
        const off_t hole = ::lseek(fd, offset, SEEK_HOLE);
        if (hole < 0 || hole >= m_size)
            break;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0)
            data = m_size; // no data after the hole: it reaches the end
        if (data - hole >= kSmallestHole)
            m_holes.push_back({qint64(hole), qint64(data)});
        // Going on from the end of the hole keeps the list sorted and without overlaps, as HoleAt
        // needs.
        offset = data;
    }
}

const MappedFile::Hole* MappedFile::HoleAt(qint64 offset) const
{
    // Finds the first hole starting after offset; the one before it is the sole candidate. With
    // holes at 2..4 and 6..8 MiB, 5 MiB picks 2..4 and fails on its end.
    const auto it = std::upper_bound(m_holes.begin(), m_holes.end(), offset,
                                     [](qint64 value, const Hole& hole) { return value < hole.start; });
    if (it == m_holes.begin() || offset >= (it - 1)->end)
        return nullptr;
    return &*(it - 1);
}

qint64 MappedFile::ZerosAt(qint64 offset) const
{
    const Hole* hole = HoleAt(offset);
    return hole ? hole->end - offset : 0;
}

qint64 MappedFile::ZerosBefore(qint64 offset) const
{
    // Looks at the byte before offset, so at the end of a 2..4 MiB hole the answer is 2 MiB; at
    // offset 0 no hole matches.
    const Hole* hole = HoleAt(offset - 1);
    return hole ? offset - hole->start : 0;
}

void MappedFile::Close()
{
    // munmap needs the old size, so the fields are reset last; a second Close then releases
    // nothing.
    if (m_data)
        ::munmap(m_data, size_t(m_size));
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_opened = Stamp();
    m_data = nullptr;
    m_size = 0;
    m_holes.clear();
}

} // namespace brisnal
